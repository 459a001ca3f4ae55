// The ISUP messages a circuit or a PCM sends: one builder per message
// fills an IsupMsgDesc from the circuit's indicators, numbers and presets;
// SendIsupMsu lays it out behind the PCM's routing label and queues it to
// the PCM's destination. The application's IAM and ACM images go out in
// place of the built ones once, with this circuit's label, CIC and number.
#include <cstring>

#include "frame/api/last_error.h"
#include "ss7/client/ss7_client.h"
#include "ss7/isup/isup_codec.h"

namespace vxq {

namespace {

constexpr uint8_t kSioIsup = 5;
constexpr uint8_t kOddBit = 0x80;

void Refused() { SetLastError(ERR_STATE, "Ss7 sending-MSU-buffer is full"); }

void PutEntry(IsupParamEntry& e, uint8_t code, const uint8_t* data, uint32_t length) {
  e.Code = code;
  e.Length = uint8_t(length);
  if (length != 0) std::memcpy(e.Data, data, length);
}

// The description's entries; false once one does not fit (the send then
// refuses the whole message).
struct Desc {
  IsupMsgDesc d;
  bool fits = true;

  Desc(uint32_t pcm, uint16_t cic, uint8_t type, bool optional) {
    d.Pcm = uint16_t(pcm);
    d.Cic = cic;
    d.Type = type;
    d.OptionalAllowed = optional ? 1 : 0;
    d.FixedCount = d.VariableCount = d.OptionalCount = 0;
  }
  void Fixed(const uint8_t* data, uint32_t length) {
    if (d.FixedCount >= 5 || length > kIsupPresetData) {
      fits = false;
      return;
    }
    PutEntry(d.Fixed[d.FixedCount++], 0, data, length);
  }
  void Variable(const uint8_t* data, uint32_t length) {
    if (d.VariableCount >= 3 || length > kIsupPresetData) {
      fits = false;
      return;
    }
    PutEntry(d.Variable[d.VariableCount++], 0, data, length);
  }
  void Optional(uint8_t code, const uint8_t* data, uint32_t length) {
    if (d.OptionalCount >= 30 || length > kIsupPresetData) {
      fits = false;
      return;
    }
    PutEntry(d.Optional[d.OptionalCount++], code, data, length);
  }
  uint32_t Send() {
    if (fits && SendIsupMsu(d) != 0) return 1;
    Refused();
    return 0;
  }
};

// A number parameter from packed digits: the two indicator octets (odd/even
// bit by the count), then ceil(count / 2) digit octets. Its length.
uint32_t PackedNumber(uint16_t indicators, const uint8_t* packed, uint32_t count, uint8_t* out) {
  const uint32_t octets = (count + 1) / 2;
  out[0] = uint8_t((indicators & 0x7F) | (count % 2 != 0 ? kOddBit : 0));
  out[1] = uint8_t(indicators >> 8);
  std::memcpy(out + 2, packed, octets);
  return octets + 2;
}

// Digits as characters packed through the address-signal table: the code
// count, or -1 at a character without code (error 8 set).
int32_t PackForSend(const IsupCicRecord* cic, const char* digits, uint32_t count, uint8_t* out, uint32_t maxCodes) {
  if (count > maxCodes) {
    Refused();
    return -1;
  }
  std::memset(out, 0, (count + 1) / 2);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t code = DigitToBcd(digits[i]);
    if (code == kBadDigit) {
      SetLastError(ERR_PARAM, "PhoneNumber must be 0..9! pcm=%u ts=%u", unsigned(cic->Pcm), unsigned(cic->Ts));
      return -1;
    }
    out[i / 2] = uint8_t(out[i / 2] | (i % 2 == 0 ? code : code << 4));
  }
  return int32_t(count);
}

// The label of the PCM's destination into the MSU: SIO, DPC, OPC, SLS, CIC.
void FillLabel(uint32_t pcm, uint16_t cic, uint8_t* msu) {
  const uint32_t index = PcmLinkTable[pcm].DpcIndex;
  const DpcRecord& d = DpcList[index < kMaxDpc ? index : 0];
  msu[0] = uint8_t((Ss7NetworkIndicator << 4) | kSioIsup);
  std::memcpy(msu + 1, d.Dpc, 3);
  std::memcpy(msu + 4, d.Opc, 3);
  msu[7] = uint8_t(cic & 0x0F);
  msu[8] = uint8_t(cic);
  msu[9] = uint8_t(cic >> 8);
}

// A laid-out MSU to the PCM's destination: refused while the server has not
// given the PCM its CIC base.
uint32_t QueueForPcm(uint32_t pcm, uint16_t cic, uint8_t* msu, uint16_t length) {
  if (pcm >= uint32_t(kMaxPcm) || PcmLinkTable[pcm].CicPcm == 0xFFFF || length > kIsupMaxMsu) return 0;
  FillLabel(pcm, cic, msu);
  return Ss7QueueMsu(length, msu, PcmLinkTable[pcm].DpcIndex);
}

// Optional parameters from offset at, each code, length, data, closed by a
// zero octet that ends exactly at end.
bool OptionalPartEndsAt(const uint8_t* m, uint32_t at, uint32_t end) {
  for (;;) {
    if (at >= end) return false;
    if (m[at] == 0) return at + 1 == end;
    if (at + 1 >= end) return false;
    at += 2u + m[at + 1];
  }
}

bool HasPreset(const IsupCicRecord* cic, uint8_t code) {
  for (uint32_t i = 0; i < cic->IamPresetCount && i < kIsupPresetEntries; ++i) {
    if (cic->IamPreset[i].Code == code) return true;
  }
  return false;
}

uint32_t SendIamImage(IsupCicRecord* cic, const char* digits, uint32_t count) {
  if (IsupCheckIamImage(cic->IamImage, cic->IamImageLength) != 1) {
    Refused();
    return 0;
  }
  uint8_t digitsPacked[128];
  if (PackForSend(cic, digits, count, digitsPacked, 2 * (kIsupPresetData - 2)) < 0) return 0;
  uint8_t called[kIsupPresetData];
  const uint32_t newLength = PackedNumber(cic->CalledNumberInd, digitsPacked, count, called);
  const uint8_t* image = cic->IamImage;
  const uint32_t oldLength = image[18];
  const uint32_t tailFrom = 19 + oldLength;
  const uint32_t tail = cic->IamImageLength - tailFrom;
  const uint32_t total = 19 + newLength + tail;
  if (total > kIsupMaxMsu) {
    Refused();
    return 0;
  }
  uint8_t msu[kIsupMaxMsu];
  std::memcpy(msu, image, 18);
  msu[17] = uint8_t(image[17] + newLength - oldLength);
  msu[18] = uint8_t(newLength);
  std::memcpy(msu + 19, called, newLength);
  std::memcpy(msu + 19 + newLength, image + tailFrom, tail);
  msu[10] = ISUP_IAM;
  if (QueueForPcm(cic->Pcm, cic->Cic, msu, uint16_t(total)) == 0) {
    Refused();
    return 0;
  }
  cic->IamImagePending = 0;
  cic->CallData.IsupReleaseReason = 0;
  return 1;
}

uint32_t SendPlain(IsupCicRecord* cic, uint8_t type) { return Desc(cic->Pcm, cic->Cic, type, false).Send(); }

uint32_t SendGroup(uint8_t type, uint32_t pcm, uint16_t cic, const uint8_t* status, uint8_t statusLength,
                   const uint8_t* typeIndicator, uint8_t range) {
  Desc m(pcm, cic, type, false);
  if (typeIndicator != nullptr) m.Fixed(typeIndicator, 1);
  uint8_t rs[1 + kIsupPresetData];
  rs[0] = range;
  const uint32_t n = statusLength < kIsupPresetData ? statusLength : kIsupPresetData - 1;
  if (n != 0) std::memcpy(rs + 1, status, n);
  m.Variable(rs, 1 + n);
  return m.Send();
}

}  // namespace

uint16_t LayoutIsupMsu(const IsupMsgDesc& desc, uint8_t* msu) {
  if (desc.FixedCount > 5 || desc.VariableCount > 3 || desc.OptionalCount > 30) return 0;
  uint32_t at = kIsupHeadSize;
  msu[10] = desc.Type;
  for (uint32_t i = 0; i < desc.FixedCount; ++i) {
    const IsupParamEntry& e = desc.Fixed[i];
    if (at + e.Length > kIsupMaxMsu) return 0;
    std::memcpy(msu + at, e.Data, e.Length);
    at += e.Length;
  }
  const uint32_t pointers = desc.VariableCount + (desc.OptionalAllowed != 0 ? 1u : 0u);
  const uint32_t pointerAt = at;
  if (at + pointers > kIsupMaxMsu) return 0;
  uint32_t offset = pointers;
  at += pointers;
  for (uint32_t i = 0; i < desc.VariableCount; ++i) {
    const IsupParamEntry& e = desc.Variable[i];
    if (at + 1 + e.Length > kIsupMaxMsu || offset > 0xFF) return 0;
    msu[pointerAt + i] = uint8_t(offset);
    msu[at] = e.Length;
    std::memcpy(msu + at + 1, e.Data, e.Length);
    at += 1u + e.Length;
    offset += e.Length;
  }
  if (desc.OptionalAllowed != 0) {
    const uint32_t optionalPointer = pointerAt + desc.VariableCount;
    if (desc.OptionalCount == 0) {
      msu[optionalPointer] = 0;
    } else {
      if (offset > 0xFF) return 0;
      msu[optionalPointer] = uint8_t(offset);
      for (uint32_t i = 0; i < desc.OptionalCount; ++i) {
        const IsupParamEntry& e = desc.Optional[i];
        if (at + 2 + e.Length > kIsupMaxMsu) return 0;
        msu[at] = e.Code;
        msu[at + 1] = e.Length;
        std::memcpy(msu + at + 2, e.Data, e.Length);
        at += 2u + e.Length;
      }
      if (at + 1 > kIsupMaxMsu) return 0;
      msu[at++] = 0;
    }
  }
  return uint16_t(at);
}

uint32_t SendIsupMsu(const IsupMsgDesc& desc) {
  uint8_t msu[kIsupMaxMsu];
  const uint16_t length = LayoutIsupMsu(desc, msu);
  if (length == 0) return 0;
  return QueueForPcm(desc.Pcm, desc.Cic, msu, length);
}

uint32_t SendIam(IsupCicRecord* cic, const char* digits, uint32_t count) {
  if (cic->IamImagePending != 0) return SendIamImage(cic, digits, count);
  Desc m(cic->Pcm, cic->Cic, ISUP_IAM, true);
  const uint8_t fci[2] = {uint8_t(cic->ForwardCallInd), uint8_t(cic->ForwardCallInd >> 8)};
  m.Fixed(&cic->NatureOfConnectionInd, 1);
  m.Fixed(fci, 2);
  m.Fixed(&cic->CallingPartyCategory, 1);
  m.Fixed(&cic->TransmissionMediumReq, 1);
  uint8_t packed[kIsupPresetData];
  if (PackForSend(cic, digits, count, packed, 2 * (kIsupPresetData - 2)) < 0) return 0;
  uint8_t number[kIsupPresetData];
  m.Variable(number, PackedNumber(cic->CalledNumberInd, packed, count, number));
  for (uint32_t i = 0; i < cic->IamPresetCount && i < kIsupPresetEntries; ++i) {
    const IsupPresetParam& p = cic->IamPreset[i];
    m.Optional(p.Code, p.Data, p.Length);
  }
  IsupCallFields& f = cic->Call;
  if (f.TxRedirectingNumCount != 0 && !HasPreset(cic, ISUP_P_REDIRECTING_NUMBER)) {
    m.Optional(ISUP_P_REDIRECTING_NUMBER, number,
               PackedNumber(cic->RedirectingNumberInd, f.TxRedirectingNum, f.TxRedirectingNumCount, number));
  }
  if (f.TxCallerIdCount != 0 && !HasPreset(cic, ISUP_P_CALLING_NUMBER)) {
    m.Optional(ISUP_P_CALLING_NUMBER, number,
               PackedNumber(cic->CallingNumberInd, f.TxCallerId, f.TxCallerIdCount, number));
  }
  if (f.TxOriginalCalledNumCount != 0 && !HasPreset(cic, ISUP_P_ORIGINAL_CALLED)) {
    m.Optional(ISUP_P_ORIGINAL_CALLED, number,
               PackedNumber(cic->OriginalCalledNumberInd, f.TxOriginalCalledNum, f.TxOriginalCalledNumCount, number));
    f.TxOriginalCalledNumCount = 0;  // sent once
  }
  if (f.UserServiceInfoCount != 0 && !HasPreset(cic, ISUP_P_USER_SERVICE_INFO)) {
    m.Optional(ISUP_P_USER_SERVICE_INFO, f.UserServiceInfo, f.UserServiceInfoCount);
  }
  if (f.OptionalFciOn != 0 && !HasPreset(cic, ISUP_P_OPTIONAL_FCI)) m.Optional(ISUP_P_OPTIONAL_FCI, &f.OptionalFci, 1);
  if (m.Send() == 0) return 0;
  cic->CallData.IsupReleaseReason = 0;
  return 1;
}

uint32_t SendSam(IsupCicRecord* cic, const char* digits, uint32_t count) {
  Desc m(cic->Pcm, cic->Cic, ISUP_SAM, true);
  uint8_t number[kIsupPresetData];
  if (PackForSend(cic, digits, count, number + 1, 2 * (kIsupPresetData - 1)) < 0) return 0;
  number[0] = count % 2 != 0 ? kOddBit : 0;
  m.Variable(number, 1 + (count + 1) / 2);
  return m.Send();
}

uint32_t SendInr(IsupCicRecord* cic) {
  Desc m(cic->Pcm, cic->Cic, ISUP_INR, true);
  const uint8_t request[2] = {0x0B, 0x00};
  m.Fixed(request, 2);
  return m.Send();
}

uint32_t SendInf(IsupCicRecord* cic, uint16_t requestIndicators) {
  Desc m(cic->Pcm, cic->Cic, ISUP_INF, true);
  uint8_t info[2] = {0x84, 0x00};
  if ((requestIndicators & 0x08) != 0) {
    m.Optional(ISUP_P_CALLING_CATEGORY, &cic->CallingPartyCategory, 1);
    info[0] |= 0x20;
  }
  const IsupCallFields& f = cic->Call;
  if ((requestIndicators & 0x01) != 0 && f.TxCallerIdCount != 0) {
    info[0] |= 0x03;
    uint8_t number[kIsupPresetData];
    m.Optional(ISUP_P_CALLING_NUMBER, number, PackedNumber(0x1001, f.TxCallerId, f.TxCallerIdCount, number));
  }
  // The fixed part goes first whatever the order of the entries above.
  m.Fixed(info, 2);
  return m.Send();
}

uint32_t SendAcm(IsupCicRecord* cic) {
  if (cic->AcmImagePending != 0) {
    if (IsupCheckAcmImage(cic->AcmImage, cic->AcmImageLength) != 1) {
      Refused();
      return 0;
    }
    uint8_t msu[kIsupImageSize];
    std::memcpy(msu, cic->AcmImage, cic->AcmImageLength);
    if (QueueForPcm(cic->Pcm, cic->Cic, msu, cic->AcmImageLength) == 0) {
      Refused();
      return 0;
    }
    cic->AcmImagePending = 0;
    return 1;
  }
  Desc m(cic->Pcm, cic->Cic, ISUP_ACM, true);
  const uint8_t bci[2] = {uint8_t(cic->AcmBackwardCallInd), uint8_t(cic->AcmBackwardCallInd >> 8)};
  m.Fixed(bci, 2);
  return m.Send();
}

uint32_t SendCon(IsupCicRecord* cic) {
  Desc m(cic->Pcm, cic->Cic, ISUP_CON, true);
  const uint8_t bci[2] = {uint8_t(cic->AnmBackwardCallInd), uint8_t(cic->AnmBackwardCallInd >> 8)};
  m.Fixed(bci, 2);
  return m.Send();
}

uint32_t SendAnm(IsupCicRecord* cic) {
  Desc m(cic->Pcm, cic->Cic, ISUP_ANM, true);
  const uint8_t bci[2] = {uint8_t(cic->AnmBackwardCallInd), uint8_t(cic->AnmBackwardCallInd >> 8)};
  m.Optional(ISUP_P_BACKWARD_CALL_IND, bci, 2);
  for (uint32_t i = 0; i < cic->AnmPresetCount && i < kIsupPresetEntries; ++i) {
    const IsupPresetParam& p = cic->AnmPreset[i];
    if (p.Code != ISUP_P_BACKWARD_CALL_IND) m.Optional(p.Code, p.Data, p.Length);
  }
  return m.Send();
}

uint32_t SendRel(IsupCicRecord* cic, uint8_t cause) {
  Desc m(cic->Pcm, cic->Cic, ISUP_REL, true);
  const uint8_t location = uint8_t(cic->CauseInd);
  uint8_t value[3];
  uint32_t n = 0;
  value[n++] = location;
  if ((location & 0x80) == 0) value[n++] = uint8_t((cic->CauseInd >> 8) | 0x80);
  value[n++] = uint8_t(cause | 0x80);
  m.Variable(value, n);
  if (cic->RedirectionPending != 0) {
    const uint8_t info[2] = {uint8_t(cic->RedirectionInfo), uint8_t(cic->RedirectionInfo >> 8)};
    m.Optional(ISUP_P_REDIRECTION_INFO, info, 2);
    uint8_t number[kIsupPresetData];
    const uint32_t count = cic->RedirectionDigitCount <= 40 ? cic->RedirectionDigitCount : 40;
    m.Optional(ISUP_P_REDIRECTION_NUMBER, number,
               PackedNumber(cic->RedirectionNumberInd, cic->RedirectionDigits, count, number));
    cic->RedirectionPending = 0;
  }
  if (m.Send() == 0) return 0;
  cic->CallData.IsupReleaseReason = cause;
  return 1;
}

uint32_t SendRlc(IsupCicRecord* cic) { return Desc(cic->Pcm, cic->Cic, ISUP_RLC, true).Send(); }
uint32_t SendRsc(IsupCicRecord* cic) { return SendPlain(cic, ISUP_RSC); }
uint32_t SendBlo(IsupCicRecord* cic) { return SendPlain(cic, ISUP_BLO); }
uint32_t SendUbl(IsupCicRecord* cic) { return SendPlain(cic, ISUP_UBL); }
uint32_t SendBla(IsupCicRecord* cic) { return SendPlain(cic, ISUP_BLA); }
uint32_t SendUba(IsupCicRecord* cic) { return SendPlain(cic, ISUP_UBA); }

uint32_t SendGrs(uint32_t pcm, uint16_t cic, uint8_t range) {
  return SendGroup(ISUP_GRS, pcm, cic, nullptr, 0, nullptr, range);
}
uint32_t SendCgb(uint32_t pcm, uint16_t cic, const uint8_t* status, uint8_t statusLength, uint8_t type, uint8_t range) {
  return SendGroup(ISUP_CGB, pcm, cic, status, statusLength, &type, range);
}
uint32_t SendCgu(uint32_t pcm, uint16_t cic, const uint8_t* status, uint8_t statusLength, uint8_t type, uint8_t range) {
  return SendGroup(ISUP_CGU, pcm, cic, status, statusLength, &type, range);
}
uint32_t SendCgba(uint32_t pcm, uint16_t cic, const uint8_t* status, uint8_t statusLength, uint8_t type, uint8_t range) {
  return SendGroup(ISUP_CGBA, pcm, cic, status, statusLength, &type, range);
}
uint32_t SendCgua(uint32_t pcm, uint16_t cic, const uint8_t* status, uint8_t statusLength, uint8_t type, uint8_t range) {
  return SendGroup(ISUP_CGUA, pcm, cic, status, statusLength, &type, range);
}
uint32_t SendGra(uint32_t pcm, const uint8_t* status, uint8_t statusLength, uint16_t cic, uint8_t range) {
  return SendGroup(ISUP_GRA, pcm, cic, status, statusLength, nullptr, range);
}

namespace {

// Bits BA maintenance blocking, DC call processing, FE hardware blocking.
uint8_t CircuitStateOf(uint32_t pcm, uint32_t ts) {
  const PcmLinkRecord& r = PcmLinkTable[pcm];
  const IsupCicRecord* c = IsupCicOf(pcm, ts);
  if (ts == 0 || ts == r.Ss7SignalingTs || c == nullptr) return 3;
  const uint16_t state = c->CallData.ChState;
  if (state == S_CALL_UNAVAILABLE) return 0;
  uint8_t v = 0;
  if (c->LocalMaintBlock != 1) v |= 0x01;
  if (c->RemoteMaintBlock != 1) v |= 0x02;
  const bool busy = c->Direction != 0 && state != S_CALL_PICKUPED && state != S_CALL_LOCKED;
  v |= uint8_t((busy ? (c->Direction == 1 ? 1 : 2) : 3) << 2);
  if (c->LocalHwBlock != 1) v = 28;
  if (c->RemoteHwBlock != 1) v |= 44;
  return v;
}

}  // namespace

uint32_t SendCqr(uint32_t pcm, const uint8_t* cqm, uint16_t length) {
  if (pcm >= uint32_t(kMaxPcm) || length < 13) return 0;
  const uint32_t at = 11u + cqm[11];
  if (cqm[11] == 0 || at + 1 >= length || cqm[at] < 1) return 0;
  const uint16_t cic = uint16_t(cqm[8] | (cqm[9] << 8));
  const int32_t first = cic % kPcmTimeslots;
  int32_t range = cqm[at + 1];
  if (first + range > kPcmTimeslots - 1) range = kPcmTimeslots - 1 - first;
  if (range < 0) return 0;
  Desc m(pcm, cic, ISUP_CQR, false);
  // The range as answered, so that the state octets and the range agree.
  const uint8_t rangeOctet = uint8_t(range);
  m.Variable(&rangeOctet, 1);
  uint8_t states[kPcmTimeslots];
  for (int32_t i = 0; i <= range; ++i) states[i] = CircuitStateOf(pcm, uint32_t(first + i));
  m.Variable(states, uint32_t(range + 1));
  return m.Send();
}

uint32_t SendUsr(IsupCicRecord* cic, const uint8_t* data, uint8_t length) {
  // The optional-part pointer is part of the message's format, even empty.
  Desc m(cic->Pcm, cic->Cic, ISUP_USR, true);
  m.Variable(data, length);
  return m.Send();
}

int32_t IsupCheckIamImage(const uint8_t* image, uint16_t length) {
  if (image == nullptr || length < 20 || length > kIsupImageSize) return -3;
  // The number is replaced where every IAM of ours has it: right after the pointers.
  if (image[16] != 2) return -3;
  const uint32_t called = image[18];
  if (called < 3 || 19 + called >= length) return -3;
  if (image[17] != called + 2) return -3;
  return OptionalPartEndsAt(image, 19 + called, length) ? 1 : -3;
}

int32_t IsupCheckAcmImage(const uint8_t* image, uint16_t length) {
  if (image == nullptr || length < 14 || length > kIsupImageSize) return -3;
  if (image[13] == 0) return length == 14 ? 1 : -3;
  if (image[13] == 1) return OptionalPartEndsAt(image, 14, length) ? 1 : -3;
  return -3;
}

}  // namespace vxq
