// Received ISUP MSUs: the format check of every known message, the
// decoders of the numbers and causes the circuit machine reads, the routing
// of IsupOnMsu, and the queue of received user-to-user information.
//
// A message is checked whole before anything reads it: its fixed part, its
// pointers, every length octet and the walk of its optional part must stay
// inside the MSU; one that does not is dropped with a trace and no circuit
// hears of it. The decoders bound every read again, so a caller that skips
// the check still reads nothing past the MSU.
#include "ss7/isup/isup_receive.h"

#include <cstring>
#include <new>

#include "frame/events/app_events.h"
#include "frame/life/driver_start.h"
#include "ss7/client/ss7_handler.h"
#include "ss7/isup/isup_call_events.h"
#include "ss7/isup/isup_codec.h"
#include "ss7/isup/isup_supervision.h"
#include "ss7/isup/isup_tables.h"

namespace vxq {

namespace {

constexpr char kTag[] = "<ISUP@IsupOnMsu>";
constexpr uint32_t kCallerIdMax = sizeof(CallDataBlock::CallerId) - 1;

// Mandatory fixed octets, mandatory variable parameters (each with its
// shortest length) and whether an optional part follows.
struct IsupFormat {
  uint8_t Fixed;
  uint8_t Variable;
  uint8_t Optional;
  uint8_t MinLength[2];
};

// Formats of the message types 0..45; Fixed 255 marks a type not known here.
constexpr IsupFormat FormatOf(uint8_t type) {
  switch (type) {
    case ISUP_IAM:
      return {5, 1, 1, {2, 0}};
    case ISUP_SAM:
      return {0, 1, 1, {1, 0}};
    case ISUP_INR:
    case ISUP_INF:
    case ISUP_ACM:
    case ISUP_CON:
      return {2, 0, 1, {0, 0}};
    case 5:  // COT
      return {1, 0, 0, {0, 0}};
    case 8:  // FOT
    case ISUP_ANM:
    case ISUP_RLC:
      return {0, 0, 1, {0, 0}};
    case ISUP_REL:
      return {0, 1, 1, {2, 0}};
    case ISUP_SUS:
    case ISUP_RES:
    case ISUP_CPG:
      return {1, 0, 1, {0, 0}};
    case ISUP_CCR:
    case ISUP_RSC:
    case ISUP_BLO:
    case ISUP_UBL:
    case ISUP_BLA:
    case ISUP_UBA:
      return {0, 0, 0, {0, 0}};
    case ISUP_GRS:
    case ISUP_CQM:
      return {0, 1, 0, {1, 0}};
    case ISUP_CGB:
    case ISUP_CGU:
    case ISUP_CGBA:
    case ISUP_CGUA:
      return {1, 1, 0, {2, 0}};
    case ISUP_GRA:
      return {0, 1, 0, {2, 0}};
    case ISUP_CQR:
      return {0, 2, 0, {1, 1}};
    case ISUP_USR:
      return {0, 1, 1, {1, 0}};
    default:
      return {255, 0, 0, {0, 0}};
  }
}

bool HasStatus(uint8_t type) {
  return type == ISUP_CGB || type == ISUP_CGU || type == ISUP_CGBA || type == ISUP_CGUA || type == ISUP_GRA;
}

// From the code octet at: the zero octet closing the part lies inside the MSU.
bool OptionalWalkFits(const uint8_t* m, uint32_t at, uint32_t length) {
  for (;;) {
    if (at >= length) return false;
    if (m[at] == 0) return true;
    if (at + 1 >= length) return false;
    at += 2u + m[at + 1];
  }
}

// The offset of the parameter a pointer octet names, 0 when it leaves the MSU.
uint32_t Pointed(const uint8_t* m, uint32_t pointerAt, uint32_t areaEnd, uint16_t length) {
  if (pointerAt >= length || m[pointerAt] == 0) return 0;
  const uint32_t at = pointerAt + m[pointerAt];
  return at >= areaEnd && at < length ? at : 0;
}

// The variable parameter a pointer names: its length octet's offset, 0 when
// it or its data leave the MSU.
uint32_t VariableAt(const uint8_t* m, uint32_t pointerAt, uint16_t length) {
  if (pointerAt >= length || m[pointerAt] == 0) return 0;
  const uint32_t at = pointerAt + m[pointerAt];
  return at < length && at + 1u + m[at] <= length ? at : 0;
}

// Digits of a number parameter from data octet `from` to `end`, the last
// high nibble skipped when odd; codes without a character (and ST) are
// skipped. Appended to out (at most max characters, terminated).
uint32_t DecodeDigits(const uint8_t* m, uint32_t from, uint32_t end, bool odd, char* out, uint32_t count,
                      uint32_t max) {
  for (uint32_t at = from; at < end; ++at) {
    for (int half = 0; half < 2; ++half) {
      if (half == 1 && odd && at + 1 == end) break;
      const uint8_t code = half == 0 ? (m[at] & 0x0F) : (m[at] >> 4);
      const char c = BcdToDigit(code);
      if (c == 0 || c == char(kStCode)) continue;
      if (count >= max) break;
      out[count++] = c;
    }
  }
  out[count] = '\0';
  return count;
}

void PostRxPhoNum(const IsupCicRecord* cic, uint32_t count) {
  const int32_t appCh = IsupCicAppCh(cic);
  if (appCh >= 0 && EventOutputOn()) PostEvent(E_CHG_RxPhoNumBuf, appCh, count);
}

// The IsupUsrQueue: a ring of records, one more than the limit.
IsupUsrRecord* g_usr = nullptr;
uint32_t g_usrHead = 0, g_usrCount = 0;
constexpr uint32_t kUsrSlots = kIsupUsrQueueLimit + 1;

}  // namespace

uint32_t IsupCheckMsu(const uint8_t* msu, uint16_t length) {
  if (msu == nullptr || length < kIsupHeadSize) return 0;
  const uint8_t type = msu[10];
  const IsupFormat f = FormatOf(type);
  if (f.Fixed == 255) return 1;
  const uint32_t pointerAt = kIsupHeadSize + f.Fixed;
  bool optional = f.Optional != 0;
  // A USR may come without the optional-part pointer: its one pointer then
  // names the octet right after itself.
  if (type == ISUP_USR && length > pointerAt && msu[pointerAt] == 1) optional = false;
  const uint32_t areaEnd = pointerAt + f.Variable + (optional ? 1u : 0u);
  if (areaEnd > length) return 0;
  for (uint32_t i = 0; i < f.Variable; ++i) {
    const uint32_t at = Pointed(msu, pointerAt + i, areaEnd, length);
    if (at == 0 || at + 1u + msu[at] > length || msu[at] < f.MinLength[i]) return 0;
    // The status octets of a group message follow its range: one bit per circuit.
    if (HasStatus(type) && msu[at] < 1u + (msu[at + 1] + 1u + 7u) / 8u) return 0;
  }
  if (optional) {
    const uint32_t pointer = pointerAt + f.Variable;
    if (msu[pointer] == 0) return 1;
    const uint32_t at = Pointed(msu, pointer, areaEnd, length);
    if (at == 0 || !OptionalWalkFits(msu, at, length)) return 0;
  }
  return 1;
}

uint16_t IsupOptionalPartStart(const uint8_t* msu, uint16_t length) {
  if (msu == nullptr || length < kIsupHeadSize) return 0;
  const IsupFormat f = FormatOf(msu[10]);
  if (f.Fixed == 255 || f.Optional == 0) return 0;
  const uint32_t pointer = kIsupHeadSize + f.Fixed + f.Variable;
  if (pointer >= length || msu[pointer] == 0) return 0;
  const uint32_t at = pointer + msu[pointer];
  return at < length ? uint16_t(at) : 0;
}

uint32_t IsupFindOptionalParam(const uint8_t* msu, uint16_t length, uint8_t code, uint16_t* dataAt,
                               uint8_t* dataLength) {
  uint32_t at = IsupOptionalPartStart(msu, length);
  if (at == 0) return 0;
  while (at + 1 < length && msu[at] != 0) {
    const uint32_t n = msu[at + 1];
    if (at + 2 + n > length) return 0;
    if (msu[at] == code) {
      *dataAt = uint16_t(at + 2);
      *dataLength = uint8_t(n);
      return 1;
    }
    at += 2 + n;
  }
  return 0;
}

void IsupDecodeIam(IsupCicRecord* cic, const uint8_t* msu, uint16_t length) {
  CallDataBlock& b = cic->CallData;
  b.CallerIdLen = 0;
  b.FirstPhoNumLen = 0;
  b.RxPhoNumLen = 0;
  b.IsupReleaseReason = 0;
  if (length <= 19) return;
  b.KD = b.KA = msu[14];
  const uint32_t at = VariableAt(msu, 16, length);
  if (at == 0 || msu[at] < 3) return;
  const uint32_t end = at + 1u + msu[at];
  cic->RxCalledNumberInd = uint16_t(msu[at + 1] | (msu[at + 2] << 8));
  const bool odd = (msu[at + 1] & 0x80) != 0;
  b.RxPhoNumLen = int32_t(DecodeDigits(msu, at + 3, end, odd, b.RxPhoNum, 0, kMaxIsupPhoNum));
  PostRxPhoNum(cic, uint32_t(b.RxPhoNumLen));
  if (17u + msu[17] > length || msu[17] == 0) return;
  for (uint32_t p = 17u + msu[17]; p + 1 < length && msu[p] != 0;) {
    const uint8_t code = msu[p];
    const uint32_t n = msu[p + 1];
    const uint32_t data = p + 2, stop = data + n;
    if (stop > length) break;
    if (n >= 2) {
      const bool oddNumber = (msu[data] & 0x80) != 0;
      if (code == ISUP_P_CALLING_NUMBER) {
        cic->RxCallingNumberInd = uint16_t(msu[data] | (msu[data + 1] << 8));
        b.CallerIdLen = DecodeDigits(msu, data + 2, stop, oddNumber, b.CallerId, 0, kCallerIdMax);
      } else if (code == ISUP_P_ORIGINAL_CALLED ||
                 (code == ISUP_P_REDIRECTING_NUMBER && IsupConfig.SaveRGNTo1stPhoNumStr != 0)) {
        b.FirstPhoNumLen = DecodeDigits(msu, data + 2, stop, oddNumber, b.FirstPhoNum, 0, kMaxIsupPhoNum);
      }
    }
    p = stop;
  }
}

void IsupDecodeSam(IsupCicRecord* cic, const uint8_t* msu, uint16_t length) {
  CallDataBlock& b = cic->CallData;
  const uint32_t at = VariableAt(msu, 11, length);
  if (length < 13 || at == 0 || msu[at] < 1) return;
  const bool odd = (msu[at + 1] & 0x80) != 0;
  const uint32_t have = b.RxPhoNumLen > 0 ? uint32_t(b.RxPhoNumLen) : 0;
  b.RxPhoNumLen = int32_t(DecodeDigits(msu, at + 2, at + 1u + msu[at], odd, b.RxPhoNum, have, kMaxIsupPhoNum));
  PostRxPhoNum(cic, uint32_t(b.RxPhoNumLen));
}

void IsupDecodeInf(IsupCicRecord* cic, const uint8_t* msu, uint16_t length) {
  CallDataBlock& b = cic->CallData;
  b.CallerIdLen = 0;
  if (length < 14 || (msu[11] & 3) != 3) return;
  uint16_t at = 0;
  uint8_t n = 0;
  if (IsupFindOptionalParam(msu, length, ISUP_P_CALLING_NUMBER, &at, &n) == 0 || n < 2) return;
  const bool odd = (msu[at] & 0x80) != 0;
  uint32_t count = 0;
  const uint32_t end = uint32_t(at) + n;
  for (uint32_t p = at + 2u; p < end; ++p) {
    for (int half = 0; half < 2; ++half) {
      if (half == 1 && odd && p + 1 == end) break;
      const uint8_t nibble = half == 0 ? (msu[p] & 0x0F) : (msu[p] >> 4);
      if (nibble > 9 || count >= kCallerIdMax) continue;
      b.CallerId[count++] = char('0' + nibble);
    }
  }
  b.CallerId[count] = '\0';
  b.CallerIdLen = count;
}

uint8_t IsupGetRelCause(const uint8_t* msu, uint16_t length) {
  if (msu == nullptr || length < 13 || msu[10] != ISUP_REL) return 0;
  const uint32_t at = VariableAt(msu, 11, length);
  if (at == 0 || msu[at] < 2) return 0;
  if ((msu[at + 1] & 0x80) == 0) return msu[at] >= 3 ? uint8_t(msu[at + 3] & 0x7F) : 0;
  return uint8_t(msu[at + 2] & 0x7F);
}

uint16_t IsupGetInrIndicators(const uint8_t* msu, uint16_t length) {
  if (msu == nullptr || length < 13) return 0;
  return uint16_t(msu[11] | (msu[12] << 8));
}

uint8_t IsupCicToTs(uint32_t pcm, uint16_t cic) {
  const IsupPcmRecord* p = IsupPcmOf(pcm);
  if (p == nullptr) return 255;
  for (uint32_t i = 0; i < p->CicCount; ++i) {
    if (p->FirstCic[i].Cic == cic) return p->FirstCic[i].Ts;
  }
  return 255;
}

void IsupSaveRecvMsg(IsupCicRecord* cic, uint8_t type, const uint8_t* msu, uint16_t length) {
  // A received message takes the image's place: an image waiting there
  // would otherwise go out as the received message.
  if (type == ISUP_IAM) {
    const uint16_t n = length < kIsupImageSize ? length : uint16_t(kIsupImageSize);
    std::memcpy(cic->IamImage, msu, n);
    cic->IamImageLength = n;
    cic->IamImagePending = 0;
  } else if (type == ISUP_ACM && length >= 14) {
    const uint16_t n = length < kIsupImageSize ? length : uint16_t(kIsupImageSize);
    std::memcpy(cic->AcmImage, msu, n);
    cic->AcmImageLength = n;
    cic->AcmImagePending = 0;
  } else if (type == ISUP_ANM || type == ISUP_REL) {
    const uint16_t n = length < sizeof cic->LastAnmRel ? length : uint16_t(sizeof cic->LastAnmRel);
    std::memcpy(cic->LastAnmRel, msu, n);
    cic->LastAnmRelLength = n;
  }
}

// ---- the queue of user-to-user information ----

uint32_t IsupUsrQueueCreate() {
  IsupUsrQueueFree();
  g_usr = new (std::nothrow) IsupUsrRecord[kUsrSlots];
  return g_usr != nullptr ? 1 : 0;
}

void IsupUsrQueueFree() {
  delete[] g_usr;
  g_usr = nullptr;
  g_usrHead = g_usrCount = 0;
}

uint32_t IsupPushUsr(IsupCicRecord* cic, const uint8_t* msu, uint16_t length) {
  const int32_t appCh = IsupCicAppCh(cic);
  // Without a channel there is nobody to read it.
  if (appCh < 0) {
    Ss7Trace(true, "%s ERROR: USR for LclPcm[%hu] TS[%hu] without channel, dropped!", kTag, uint16_t(cic->Pcm),
             uint16_t(cic->Ts));
    return 0;
  }
  const uint32_t at = VariableAt(msu, 11, length);
  if (g_usr == nullptr || at == 0 || g_usrCount > kIsupUsrQueueLimit) {
    Ss7Trace(true, "%s ERROR: USR for LclPcm[%hu] TS[%hu] not kept, dropped!", kTag, uint16_t(cic->Pcm),
             uint16_t(cic->Ts));
    return 0;
  }
  IsupUsrRecord& r = g_usr[(g_usrHead + g_usrCount) % kUsrSlots];
  r.AppCh = uint32_t(appCh);
  r.Length = msu[at];
  std::memcpy(r.Data, msu + at + 1, r.Length);
  ++g_usrCount;
  if (EventOutputOn()) PostEvent(E_RCV_Ss7IsupUtuinf, appCh, 0);
  return 1;
}

uint32_t IsupPeekUsr(IsupUsrRecord* out, bool take) {
  plat::CriticalSectionGuard guard(Ss7Lock);
  if (g_usr == nullptr || g_usrCount == 0) return 0;
  *out = g_usr[g_usrHead];
  if (take) {
    g_usrHead = (g_usrHead + 1) % kUsrSlots;
    --g_usrCount;
  }
  return 1;
}

uint32_t IsupUsrWaiting() {
  plat::CriticalSectionGuard guard(Ss7Lock);
  return g_usrCount;
}

// ---- routing ----

void IsupOnMsu(uint16_t length, uint8_t* msu, uint32_t pcm) {
  if (msu == nullptr || length < kIsupHeadSize) return;
  const uint8_t type = msu[10];
  const uint16_t cicValue = uint16_t(msu[8] | (msu[9] << 8));
  IsupPcmRecord* p = IsupPcmOf(pcm);
  if (p == nullptr) {
    Ss7Trace(true, "%s ERROR: rcv %s for LclPcm[%u] without ISUP, dropped!", kTag, IsupMsgName(type), unsigned(pcm));
    return;
  }
  if (IsupCheckMsu(msu, length) == 0) {
    Ss7Trace(true, "%s ERROR: rcv malformed %s of %hu bytes on LclPcm[%u] CIC=%hu, dropped!", kTag, IsupMsgName(type),
             length, unsigned(pcm), cicValue);
    return;
  }
  const uint8_t ts = IsupCicToTs(pcm, cicValue);
  IsupCicRecord* c = ts != 255 ? IsupCicOf(pcm, ts) : nullptr;
  const bool groupMsg = (type >= ISUP_GRS && type <= ISUP_CGUA) || (type >= ISUP_GRA && type <= ISUP_CQR);
  if (c == nullptr && !groupMsg) {
    Ss7Trace(true, "%s ERROR: rcv %s on LclPcm[%u] for undefined CIC=%hu, dropped!", kTag, IsupMsgName(type),
             unsigned(pcm), cicValue);
    return;
  }
  switch (type) {
    case ISUP_RLC:
      IsupOnCicSupervisionMsg(type, c, msu, length);
      IsupOnCicEvnt(type, c, msu, length, ISUP_ORIGIN_MESSAGE);
      return;
    case ISUP_RSC:
    case ISUP_BLO:
    case ISUP_UBL:
    case ISUP_BLA:
    case ISUP_UBA:
      IsupOnCicSupervisionMsg(type, c, msu, length);
      return;
    case ISUP_USR:
      IsupPushUsr(c, msu, length);
      return;
    default:
      break;
  }
  if (groupMsg) {
    IsupOnPcmEvnt(type, p, msu, length);
    return;
  }
  if ((PcmLinkTable[pcm].Ss7CircuitMap & (1u << ts)) != 0) {
    IsupOnCicEvnt(type, c, msu, length, ISUP_ORIGIN_MESSAGE);
    return;
  }
  // A timeslot that carries no SS7 circuit: the far end learns the call cannot be.
  Ss7Trace(true, "%s ERROR: rcv %s on LclPcm[%u] TS[%hu] not enabled", kTag, IsupMsgName(type), unsigned(pcm),
           uint16_t(ts));
  if (type == ISUP_IAM) {
    SendRel(c, 31);
  } else if (type == ISUP_REL) {
    SendRlc(c);
  }
}

const char* IsupMsgName(uint8_t type) {
  switch (type) {
    case ISUP_IAM: return "IAM";
    case ISUP_SAM: return "SAM";
    case ISUP_INR: return "INR";
    case ISUP_INF: return "INF";
    case 5: return "COT";
    case ISUP_ACM: return "ACM";
    case ISUP_CON: return "CON";
    case 8: return "FOT";
    case ISUP_ANM: return "ANM";
    case ISUP_REL: return "REL";
    case ISUP_SUS: return "SUS";
    case ISUP_RES: return "RES";
    case ISUP_RLC: return "RLC";
    case ISUP_CCR: return "CCR";
    case ISUP_RSC: return "RSC";
    case ISUP_BLO: return "BLO";
    case ISUP_UBL: return "UBL";
    case ISUP_BLA: return "BLA";
    case ISUP_UBA: return "UBA";
    case ISUP_GRS: return "GRS";
    case ISUP_CGB: return "CGB";
    case ISUP_CGU: return "CGU";
    case ISUP_CGBA: return "CGBA";
    case ISUP_CGUA: return "CGUA";
    case ISUP_GRA: return "GRA";
    case ISUP_CQM: return "CQM";
    case ISUP_CQR: return "CQR";
    case ISUP_CPG: return "CPG";
    case ISUP_USR: return "USR";
    default: return "???";
  }
}

const char* IsupEventName(uint16_t event) {
  static constexpr const char* kNames[] = {
      "E_ISUP_Tick",     "E_ISUP_AppPickup",       "E_ISUP_AppHangup",     "E_ISUP_AppAppendNum",
      "E_ISUP_AppDial",  "E_ISUP_AppSetKb",        "E_ISUP_MaintBlock",    "E_ISUP_Unblock",
      "E_ISUP_Reset",    "E_ISUP_HwBlock",         "E_ISUP_Mtp3Unavailable", "E_ISUP_Mtp3Available",
      "E_ISUP_SyncLost", "E_ISUP_SyncRegained",    "E_ISUP_Ss7Lost",       "E_ISUP_Reserve",
      "E_ISUP_CallerIdSet", "E_ISUP_AppRelease",
  };
  if (event >= E_ISUP_Tick && event <= E_ISUP_AppRelease) return kNames[event - E_ISUP_Tick];
  return event <= 0xFF ? IsupMsgName(uint8_t(event)) : "???";
}

}  // namespace vxq
