#include "ss7/tup/tup_codec.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "e1/pcm/pcm_link_table.h"
#include "frame/events/app_events.h"
#include "frame/api/last_error.h"
#include "platform/debug_output.h"
#include "platform/format.h"
#include "ss7/client/ss7_client.h"
#include "ss7/tup/tup_config.h"
#include "ss7/tup/tup_tables.h"

namespace vxq {

namespace {

constexpr uint8_t kInitialSio = 0x84;
constexpr uint16_t kCicAt = 7;
constexpr uint16_t kDataAt = 10;

// The four send templates: general, heading only, ACM and GRQ.
uint8_t g_general[kTupMsuMax];
uint8_t g_simple[10];
uint8_t g_acm[11];
uint8_t g_grq[11];

struct HeadingName {
  uint8_t code;
  const char* name;
};
constexpr HeadingName kHeadingNames[] = {
    {6, "ANU"},   {17, "IAM"},  {18, "GSM"},  {19, "GRQ"},  {20, "ACM"},  {21, "SEC"},  {22, "ANC"},  {23, "RLG"},
    {24, "MGB"},  {26, "ACC"},  {29, "OPR"},  {30, "SLB"},  {31, "MAL"},  {33, "IAI"},  {36, "CHG"},  {37, "CGC"},
    {38, "ANN"},  {39, "BLO"},  {40, "MBA"},  {44, "MPM"},  {46, "STB"},  {49, "SAM"},  {50, "COT"},  {53, "NNC"},
    {54, "CBK"},  {55, "BLA"},  {56, "MGU"},  {65, "SAO"},  {66, "CCF"},  {69, "ADI"},  {70, "CLF"},  {71, "UBL"},
    {72, "MUA"},  {85, "CFL"},  {86, "RAN"},  {87, "UBA"},  {88, "HGB"},  {101, "SSB"}, {102, "FOT"}, {103, "CCR"},
    {104, "HBA"}, {117, "UNN"}, {118, "CCL"}, {119, "RSC"}, {120, "HGU"}, {133, "LOS"}, {136, "HUA"}, {149, "SST"},
    {152, "GRS"}, {165, "ACB"}, {168, "GRA"}, {181, "DPN"}, {184, "SGB"}, {200, "SBA"}, {216, "SGU"}, {232, "SUA"},
    {245, "EUM"},
};
// Internal events 256..288; the ones without a name are null.
constexpr const char* kInternalNames[] = {
    "E_MTP3_Usable",
    "E_MTP3_Unavailable",
    "E_PCM_RcvGRA",
    "E_PCM_Rcv2GRS",
    "E_PCM_RcvMGB",
    "E_PCM_RcvMGU",
    "E_PCM_RcvHGB",
    "E_PCM_RcvHGU",
    "E_PCM_RcvSGB",
    "E_PCM_RcvSGU",
    "E_PCM_ClrLclBlckFlg",
    "E_APP_LocalPickup",
    "E_APP_LocalHangup",
    "E_APP_AutoDial",
    "E_APP_SearchIdleCh",
    "E_APP_AppendPhoNum",
    "E_APP_SetBckStpMsg",
    "E_APP_BlockCircuit",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "E_TIMER",
    "E_ErrorSendMsu",
    "E_TUPPCM_SyncLos",
    "E_TUPPCM_Sync",
};

uint16_t Word(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
void PutWord(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
uint32_t Packed(uint32_t digits) { return (digits + 1) / 2; }
uint8_t CodeAt(const uint8_t* packed, uint32_t i) { return uint8_t((packed[i / 2] >> (4 * (i & 1))) & 15); }

// Characters into packed codes; false at the first character without code.
bool PackDigits(const char* digits, uint32_t count, uint8_t* out) {
  std::memset(out, 0, Packed(count));
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t code = TupDigitToCode(digits[i]);
    if (code == kTupNoCode) return false;
    out[i / 2] |= uint8_t(code << (4 * (i & 1)));
  }
  return true;
}

// Received codes appended as characters; codes whose entry is 0 or 15 drop out.
uint32_t AppendDigits(char* text, uint32_t have, uint32_t max, const uint8_t* packed, uint32_t count) {
  for (uint32_t i = 0; i < count && have < max; ++i) {
    const char c = TupCodeToDigit(CodeAt(packed, i));
    if (c != 0) text[have++] = c;
  }
  return have;
}

void Trace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Trace(const char* fmt, ...) {
  if (!plat::DebugOutputWanted()) return;
  char line[256];
  va_list args;
  va_start(args, fmt);
  const int n = plat::FormatTextV(line, sizeof line - 1, fmt, args);
  va_end(args);
  line[n] = '\n';
  line[n + 1] = '\0';
  plat::OutputDebugStringA(line);
}

void FillHead(uint8_t* msu, uint16_t cic, uint8_t heading) {
  PutWord(msu + kCicAt, cic);
  msu[kTupHeadingAt] = heading;
}

// ---- the fields of received messages, every read within the MSU ----

struct DigitField {
  bool present = false;
  uint8_t octet = 0;
  uint32_t count = 0;
  const uint8_t* packed = nullptr;
};

// Reads an octet (count in the high nibble) and its packed digits at *at.
bool ReadDigitField(const uint8_t* msu, uint16_t length, uint16_t* at, bool zeroIsSixteen, DigitField* f) {
  if (*at >= length) return false;
  f->present = true;
  f->octet = msu[*at];
  f->count = f->octet >> 4;
  if (f->count == 0 && zeroIsSixteen) f->count = 16;
  const uint32_t bytes = Packed(f->count);
  if (uint32_t(*at) + 1 + bytes > length) return false;
  f->packed = msu + *at + 1;
  *at = uint16_t(*at + 1 + bytes);
  return true;
}

struct IamFields {
  uint8_t category = 0;
  uint16_t indicators = 0;
  uint32_t count = 0;
  const uint8_t* called = nullptr;
  DigitField calling2, calling4, orig;
};

bool ParseIam(const uint8_t* msu, uint16_t length, IamFields* f) {
  if (length < 13) return false;
  f->category = msu[10];
  f->indicators = Word(msu + 11);
  f->count = f->indicators >> 12;
  f->called = msu + 13;
  uint16_t at = uint16_t(13 + Packed(f->count));
  if (at > length) return false;
  if (msu[kTupHeadingAt] != TUP_IAI) return true;
  if (at >= length) return false;
  const uint8_t first = msu[at++];
  if ((first & 4) != 0 && !ReadDigitField(msu, length, &at, false, &f->calling2)) return false;
  if ((first & 16) != 0 && !ReadDigitField(msu, length, &at, true, &f->calling4)) return false;
  if ((first & 32) != 0 && !ReadDigitField(msu, length, &at, false, &f->orig)) return false;
  return true;
}

struct GsmFields {
  uint8_t response = 0;
  bool hasCategory = false;
  uint8_t category = 0;
  DigitField calling, orig;
};

bool ParseGsm(const uint8_t* msu, uint16_t length, GsmFields* f) {
  if (length < 11) return false;
  f->response = msu[10];
  uint16_t at = 11;
  if ((f->response & 1) != 0) {
    if (at >= length) return false;
    f->hasCategory = true;
    f->category = msu[at++];
  }
  if ((f->response & 2) != 0 && !ReadDigitField(msu, length, &at, false, &f->calling)) return false;
  if ((f->response & 4) != 0) {
    // A further address field no operation reads: skipped by its own lengths.
    if (at >= length) return false;
    const uint8_t octet = msu[at++];
    const uint32_t skip = (octet & 15) != 1 ? Packed(octet >> 4) : 3;
    if (uint32_t(at) + skip >= length) return false;
    at = uint16_t(at + skip);
    const uint32_t tail = msu[at++];
    if (uint32_t(at) + tail > length) return false;
    at = uint16_t(at + tail);
  }
  if ((f->response & 8) != 0 && !ReadDigitField(msu, length, &at, false, &f->orig)) return false;
  return true;
}

bool GroupWellFormed(const uint8_t* msu, uint16_t length) {
  if (length < 11) return false;
  switch (msu[kTupHeadingAt]) {
    case TUP_GRS:
      return true;
    default:
      return uint32_t(length) >= 11 + TupStatusBytes(msu[10]);
  }
}

void PostNumber(const TupCicRecord* cic, uint32_t count) {
  if (EventOutputOn() && cic->Ch != nullptr && cic->Ch->AppCh >= 0) PostEvent(E_CHG_RxPhoNumBuf, cic->Ch->AppCh, count);
}

void KeepOriginalCalled(TupCicRecord* cic, const DigitField& f) {
  cic->RxOrigCalledOctet = f.octet;
  std::memset(cic->RxOrigCalled, 0, sizeof cic->RxOrigCalled);
  const uint32_t bytes = Packed(f.count) < sizeof cic->RxOrigCalled ? Packed(f.count) : sizeof cic->RxOrigCalled;
  std::memcpy(cic->RxOrigCalled, f.packed, bytes);
  CallDataBlock& d = cic->CallData;
  d.FirstPhoNumLen = AppendDigits(d.FirstPhoNum, 0, kTupRxNumberMax, f.packed, f.count);
  d.FirstPhoNum[d.FirstPhoNumLen] = '\0';
}

void SetCallingNumber(TupCicRecord* cic, const DigitField& f, bool append) {
  CallDataBlock& d = cic->CallData;
  cic->RxCallingOctet = f.octet;
  const uint32_t have = append ? d.CallerIdLen : 0;
  d.CallerIdLen = AppendDigits(d.CallerId, have, kTupCallerIdTextMax, f.packed, f.count);
  d.CallerId[d.CallerIdLen] = '\0';
}

bool Malformed(const TupCicRecord* cic, const char* what) {
  Trace("<TUP@TupOnRcv%s> ERROR: pcm_%u ts_%u rcv a %s cut short, dropped!", what, unsigned(cic->Pcm),
        unsigned(cic->Ts), what);
  return false;
}

// Appends received codes to the called number and cuts surplus digits where
// the rule or the fixed length says so.
void AppendCalled(TupCicRecord* cic, const uint8_t* packed, uint32_t count) {
  CallDataBlock& d = cic->CallData;
  auto have = uint32_t(d.RxPhoNumLen < 0 ? 0 : d.RxPhoNumLen);
  if (have > kTupRxNumberMax) have = kTupRxNumberMax;
  have = AppendDigits(d.RxPhoNum, have, kTupRxNumberMax, packed, count);
  const uint32_t expected = cic->Call.ExpectedLength;
  if (expected != 0 && have >= expected) {
    bool cut = false;
    if (TupConfig.DefaultRcvPhoNumLen == 0) {
      const int32_t rule = TupMatchPhoNumRule(d.RxPhoNum, have);
      cut = rule >= 0 && TupConfig.Rules[rule].DropSurplus != 0 && TupConfig.Rules[rule].HoldForApp == 0;
    } else {
      cut = TupConfig.RcvPhoNumCfgLen != 0;
    }
    if (cut) have = expected;
  }
  d.RxPhoNumLen = int32_t(have);
  if (have < sizeof d.RxPhoNum) d.RxPhoNum[have] = '\0';
  PostNumber(cic, have);
}

}  // namespace

const char* TupEventName(uint16_t event, char* text) {
  const char* name = nullptr;
  if (event < 256) {
    for (const HeadingName& h : kHeadingNames) {
      if (h.code == event) name = h.name;
    }
  } else if (event - 256u < sizeof kInternalNames / sizeof kInternalNames[0]) {
    name = kInternalNames[event - 256];
  }
  if (name != nullptr) {
    plat::CopyText(text, 32, name);
  } else {
    plat::FormatText(text, 32, "undefined E=%d", int(event));
  }
  return text;
}

// ---- sending ----

void TupPrepareTemplates() {
  std::memset(g_general, 0, sizeof g_general);
  std::memset(g_simple, 0, sizeof g_simple);
  std::memset(g_acm, 0, sizeof g_acm);
  std::memset(g_grq, 0, sizeof g_grq);
  g_acm[kTupHeadingAt] = TUP_ACM;
  g_grq[kTupHeadingAt] = TUP_GRQ;
  SetTupTemplateSio(kInitialSio);
}

void SetTupTemplateSio(uint8_t sio) { g_general[0] = g_simple[0] = g_acm[0] = g_grq[0] = sio; }
uint8_t TupTemplateSio() { return g_general[0]; }

uint32_t TupSendMsu(uint16_t length, uint8_t* msu) {
  const uint32_t pcm = GetCicPcm(Word(msu + kCicAt));
  const PcmLinkRecord* r = PcmAt(int32_t(pcm));
  if (r == nullptr || r->CicPcm == 0xFFFF) {
    char text[96];
    plat::FormatText(text, sizeof text, "<TUP@TupSendMsu> ERROR: CicPcm for LocalPcm[%d] undefined", int(pcm));
    Trace("%s", text);
    SetLastError(ERR_STATE, "%s", text);
    return 0;
  }
  if (length > kTupMsuMax || r->DpcIndex >= kMaxDpc) {
    SetLastError(ERR_STATE, "Ss7 sending-MSU-buffer is full");
    return 0;
  }
  PutWord(msu + kCicAt, SetCicPcm(Word(msu + kCicAt), r->CicPcm));
  const DpcRecord& d = DpcList[r->DpcIndex];
  std::memcpy(msu + 1, d.Dpc, 3);
  std::memcpy(msu + 4, d.Opc, 3);
  return Ss7QueueMsu(length, msu, r->DpcIndex);
}

uint32_t SendTupIam(TupCicRecord* cic, const char* digits, uint32_t count) {
  TupCallFields& call = cic->Call;
  const bool calling = call.TxCallerCount >= 1;
  const bool orig = call.TxOrigCalledCount > 0;
  const uint8_t heading = TupConfig.ConnectReqMsg == 1   ? TUP_IAM
                          : TupConfig.ConnectReqMsg == 2 ? TUP_IAI
                          : calling || orig              ? TUP_IAI
                                                         : TUP_IAM;
  uint8_t* m = g_general;
  if (count > 15 || !PackDigits(digits, count, m + 13)) {
    SetLastError(ERR_PARAM, "PhoneNumber must be 0..9! pcm==%u ts=%u", unsigned(cic->Pcm), unsigned(cic->Ts));
    return 0;
  }
  FillHead(m, cic->Cic, heading);
  m[10] = cic->TxCategory;
  uint16_t indicators = uint16_t(cic->TxMsgIndicators & 0x0EFF);
  if (heading == TUP_IAI && orig) indicators |= 0x0100;
  PutWord(m + 11, uint16_t(indicators | ((count & 15) << 12)));
  uint16_t p = uint16_t(13 + Packed(count));
  if (heading == TUP_IAI) {
    // The calling-line field goes only with digits: a count of 0 reads as 16.
    m[p++] = uint8_t((calling ? TupConfig.CallingIndicatorBit : 0) | (orig ? 32 : 0));
    if (calling) {
      const uint32_t n = call.TxCallerCount > 16 ? 16 : call.TxCallerCount;
      m[p++] = uint8_t(((n & 15) << 4) | (cic->CallerNature & 15));
      std::memcpy(m + p, call.TxCaller, Packed(n));
      p = uint16_t(p + Packed(n));
    }
    if (orig) {
      const uint32_t n = call.TxOrigCalledCount > 15 ? 15 : call.TxOrigCalledCount;
      m[p++] = uint8_t((n << 4) | (call.TxOrigCalledNature & 15));
      std::memcpy(m + p, call.TxOrigCalled, Packed(n));
      p = uint16_t(p + Packed(n));
    }
  }
  const uint32_t queued = TupSendMsu(p, m);
  if (queued != 0 && heading == TUP_IAI) call.TxOrigCalledCount = 0;
  return queued;
}

uint32_t SendTupSam(TupCicRecord* cic, const char* digits, uint32_t count) {
  uint8_t* m = g_general;
  uint8_t packed[8];
  if (count > 15 || !PackDigits(digits, count, packed)) {
    SetLastError(ERR_PARAM, "Error: phone number must be 0..9! pcm=%u ts=%u", unsigned(cic->Pcm), unsigned(cic->Ts));
    return 0;
  }
  if (count == 1) {
    FillHead(m, cic->Cic, TUP_SAO);
    m[10] = packed[0];
    return TupSendMsu(11, m);
  }
  FillHead(m, cic->Cic, TUP_SAM);
  m[10] = uint8_t(count << 4);
  std::memcpy(m + 11, packed, Packed(count));
  return TupSendMsu(uint16_t(11 + Packed(count)), m);
}

uint32_t SendTupGsm(TupCicRecord* cic, uint8_t request) {
  uint8_t* m = g_general;
  FillHead(m, cic->Cic, TUP_GSM);
  uint8_t response = 0;
  uint16_t p = 11;
  if ((request & 1) != 0) {
    response |= 1;
    m[p++] = cic->TxCategory;
  }
  if ((request & 2) != 0) {
    response |= 2;
    const uint32_t n = cic->Call.TxCallerCount > 16 ? 16 : cic->Call.TxCallerCount;
    m[p++] = uint8_t(((n & 15) << 4) | (cic->CallerNature & 15));
    std::memcpy(m + p, cic->Call.TxCaller, Packed(n));
    p = uint16_t(p + Packed(n));
  }
  m[10] = response;
  return TupSendMsu(p, m);
}

uint32_t SendTupGrq(TupCicRecord*, uint16_t cicWord, uint8_t request) {
  PutWord(g_grq + kCicAt, cicWord);
  g_grq[10] = request;
  return TupSendMsu(sizeof g_grq, g_grq);
}

uint32_t SendTupAcm(TupCicRecord*, uint16_t cicWord, uint8_t indicators) {
  PutWord(g_acm + kCicAt, cicWord);
  g_acm[10] = indicators;
  return TupSendMsu(sizeof g_acm, g_acm);
}

uint32_t SendTupSimpleMsg(TupCicRecord*, uint16_t cicWord, uint8_t heading) {
  FillHead(g_simple, cicWord, heading);
  return TupSendMsu(sizeof g_simple, g_simple);
}

uint32_t SendTupEum(uint16_t cicWord, const uint8_t five[5]) {
  FillHead(g_general, cicWord, five[0]);
  std::memcpy(g_general + 10, five + 1, 4);
  return TupSendMsu(14, g_general);
}

uint32_t SendTupGroupMsg(uint32_t pcm, uint8_t heading, uint32_t firstTs, uint8_t range, const uint8_t* status) {
  uint8_t* m = g_general;
  FillHead(m, SetCicPcm(SetCicTs(0, firstTs), pcm), heading);
  m[10] = range;
  if (status == nullptr) return TupSendMsu(11, m);
  m[11] = status[0];
  m[12] = status[1];
  return TupSendMsu(13, m);
}

uint32_t SendTupGroupRun(uint32_t pcm, uint8_t heading, uint32_t firstTs, uint8_t range) {
  uint8_t* m = g_general;
  FillHead(m, SetCicPcm(SetCicTs(0, firstTs), pcm), heading);
  m[10] = range;
  const uint32_t bytes = TupStatusBytes(range);
  for (uint32_t b = 0; b < bytes; ++b) {
    uint8_t v = 0;
    for (uint32_t k = 0; k < 8; ++k) {
      if (8 * b + k <= range) v |= uint8_t(1u << k);
    }
    m[11 + b] = v;
  }
  return TupSendMsu(uint16_t(11 + bytes), m);
}

uint32_t SendTupGra(const TupPcmRecord* pcm, const uint8_t* grs, uint16_t length) {
  if (length < 11) return 0;
  uint8_t* m = g_general;
  const uint32_t first = GetCicTs(Word(grs + kCicAt));
  const uint8_t range = grs[10];
  FillHead(m, SetCicPcm(SetCicTs(0, first), pcm->Pcm), TUP_GRA);
  m[10] = range;
  const uint32_t bytes = TupStatusBytes(range);
  const uint32_t map = PcmLinkTable[pcm->Pcm].Ss7CircuitMap;
  for (uint32_t b = 0; b < bytes; ++b) {
    uint8_t v = 0;
    for (uint32_t k = 0; k < 8; ++k) {
      const uint32_t ts = first + 8 * b + k;
      if (ts <= first + range && ts <= 31 && (map & (1u << ts)) == 0) v |= uint8_t(1u << k);
    }
    m[11 + b] = v;
  }
  return TupSendMsu(uint16_t(11 + bytes), m);
}

uint32_t SendTupGroupAck(uint8_t heading, const TupPcmRecord* pcm, const uint8_t* msu, uint16_t length) {
  if (length < 11) return 0;
  uint8_t* m = g_general;
  const uint8_t range = msu[10];
  FillHead(m, SetCicPcm(SetCicTs(0, GetCicTs(Word(msu + kCicAt))), pcm->Pcm), heading);
  m[10] = range;
  const uint32_t bytes = TupStatusBytes(range);
  for (uint32_t b = 0; b < bytes; ++b) m[11 + b] = 11u + b < length ? msu[11 + b] : 0;
  return TupSendMsu(uint16_t(11 + bytes), m);
}

// ---- receiving ----

bool TupMsuWellFormed(const uint8_t* msu, uint16_t length) {
  if (length < kDataAt || length > kTupMsuMax) return false;
  const uint8_t heading = msu[kTupHeadingAt];
  if ((heading & 15) == kTupGroupH0) return GroupWellFormed(msu, length);
  switch (heading) {
    case TUP_IAM:
    case TUP_IAI: {
      IamFields f;
      return ParseIam(msu, length, &f);
    }
    case TUP_SAM:
      return length >= 11 && uint32_t(length) >= 11 + Packed(msu[10] >> 4);
    case TUP_SAO:
    case TUP_GRQ:
    case TUP_ACM:
      return length >= 11;
    case TUP_GSM: {
      GsmFields f;
      return ParseGsm(msu, length, &f);
    }
    default:
      return true;
  }
}

bool TupRangeStatusBit(const uint8_t* msu, uint16_t length, uint32_t ts) {
  const uint32_t first = GetCicTs(Word(msu + kCicAt));
  if (ts < first) return false;
  const uint32_t d = ts - first;
  const uint32_t at = 11 + d / 8;
  return at < length && (msu[at] & (1u << (d % 8))) != 0;
}

uint32_t TupOnRcvIam(TupCicRecord* cic, const uint8_t* msu, uint16_t length) {
  IamFields f;
  if (!ParseIam(msu, length, &f)) return Malformed(cic, msu[kTupHeadingAt] == TUP_IAI ? "IAI" : "IAM");
  CallDataBlock& d = cic->CallData;
  d.RxPhoNumLen = 0;
  d.FirstPhoNumLen = 0;
  d.CallerIdLen = 0;
  std::memset(d.CallerId, 0, sizeof d.CallerId);
  d.KA = d.KD = f.category;
  cic->RxMsgIndicators = f.indicators;
  cic->Call.ExpectedLength = 0;
  AppendCalled(cic, f.called, f.count);
  if (f.calling2.present) SetCallingNumber(cic, f.calling2, false);
  if (f.calling4.present) SetCallingNumber(cic, f.calling4, false);
  if (f.orig.present) KeepOriginalCalled(cic, f.orig);
  return 1;
}

uint32_t TupOnRcvSam(TupCicRecord* cic, const uint8_t* msu, uint16_t length) {
  if (length < 11 || uint32_t(length) < 11 + Packed(msu[10] >> 4)) return Malformed(cic, "SAM");
  AppendCalled(cic, msu + 11, msu[10] >> 4);
  return 1;
}

uint32_t TupOnRcvSao(TupCicRecord* cic, const uint8_t* msu, uint16_t length) {
  if (length < 11) return Malformed(cic, "SAO");
  const uint8_t code = uint8_t(msu[10] & 15);
  AppendCalled(cic, &code, 1);
  return 1;
}

uint32_t TupOnRcvGsm(TupCicRecord* cic, const uint8_t* msu, uint16_t length) {
  GsmFields f;
  if (!ParseGsm(msu, length, &f)) return Malformed(cic, "GSM");
  if (f.hasCategory) cic->RxCategory = f.category;
  if (f.calling.present) SetCallingNumber(cic, f.calling, true);
  if (f.orig.present) KeepOriginalCalled(cic, f.orig);
  return 1;
}

}  // namespace vxq
