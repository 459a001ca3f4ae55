// The ISUP exports: user-to-user information, the application's message
// images, the circuit's indicator words and preset parameters, the release
// cause, the kept CPG, the redirection of a pending call, and the TUP
// exports of the same family. Requests that drive the call give the
// circuit machine one event under Ss7Lock; the data-only ones change or
// read the circuit's fields.
#include "vxq_j8/isup_api.h"

#include <cstring>

#include "callctl/call_model.h"
#include "e1/isdn/isdn_binding.h"
#include "e1/isdn/isdn_link_layer.h"
#include "frame/api/api_call.h"
#include "frame/api/last_error.h"
#include "frame/life/driver_start.h"
#include "frame/tables/app_channel_map.h"
#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"
#include "ss7/client/ss7_client.h"
#include "ss7/isup/isup_call_events.h"
#include "ss7/isup/isup_channel_ops.h"
#include "ss7/isup/isup_codec.h"
#include "ss7/isup/isup_receive.h"
#include "ss7/isup/isup_tables.h"
#include "ss7/tup/tup_ops.h"
#include "ss7/tup/tup_tables.h"

namespace vxq {

namespace {

constexpr uint32_t kMaxRedirectionDigits = 2 * sizeof(IsupCicRecord::RedirectionDigits);  // 40
constexpr char kParamError[] = "operation failed for parameter error!";

bool AnyIsupCircuit() { return IsupCicTotal != 0; }

IsupCicRecord* CicOfAppCh(int32_t ch) { return IsupCicOfCh(AppChannel(ch)); }

// Packs a number the application gives for an IAM: its count, or -1 with error 8.
int32_t StoreNumber(IsupCicRecord* c, const char* number, uint8_t* packed, uint32_t* count) {
  if (std::strlen(number) > kMaxIsupPhoNum) {
    SetLastError(ERR_PARAM, "Error: length of caller-ID out of range! pcm=%u ts=%u", unsigned(c->Pcm), unsigned(c->Ts));
    return -1;
  }
  uint8_t out[(kMaxIsupPhoNum + 1) / 2] = {};
  const int32_t n = PackDigits(number, kMaxIsupPhoNum, out);
  if (n < 0) {
    SetLastError(ERR_PARAM, "Error: phone number of callee-ID must be 0..9! pcm=%u ts=%u", unsigned(c->Pcm),
                 unsigned(c->Ts));
    return -1;
  }
  plat::CriticalSectionGuard guard(Ss7Lock);
  std::memcpy(packed, out, sizeof out);
  *count = uint32_t(n);
  return n;
}

// The pending redirection from the application's words: info, indicators,
// digit count, then the digit characters. 1, or -1 with the error set.
int32_t IsupRedirect(IsupCicRecord* c, const uint16_t* data) {
  if (data == nullptr) return -1;
  const uint16_t count = data[2];
  const char* digits = reinterpret_cast<const char*>(data + 3);
  if (count > kMaxRedirectionDigits) {
    SetLastError(ERR_PARAM, "Error: length of caller-ID out of range! pcm=%u ts=%u", unsigned(c->Pcm), unsigned(c->Ts));
    return -1;
  }
  uint8_t packed[sizeof c->RedirectionDigits] = {};
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t code = DigitToBcd(digits[i]);
    if (code == kBadDigit) {
      SetLastError(ERR_PARAM, "Error: phone number of caller-ID must be 0..9! pcm=%u ts=%u", unsigned(c->Pcm),
                   unsigned(c->Ts));
      return -1;
    }
    packed[i / 2] = uint8_t(packed[i / 2] | (i % 2 == 0 ? code : code << 4));
  }
  plat::CriticalSectionGuard guard(Ss7Lock);
  c->RedirectionInfo = data[0];
  c->RedirectionNumberInd = data[1];
  c->RedirectionDigitCount = count;
  std::memcpy(c->RedirectionDigits, packed, sizeof packed);
  c->RedirectionPending = 1;
  const uint8_t release[2] = {ISUP_REL, 22};
  if (IsupOnCicEvnt(E_ISUP_AppRelease, c, release, 2, ISUP_ORIGIN_APP) == 0) {
    // Not sent: the next REL of the circuit must not carry it.
    c->RedirectionPending = 0;
    return IsupRefused(c);
  }
  return 1;
}

bool HangupCauseAllowed(int32_t v) {
  switch (v) {
    case 1: case 16: case 17: case 18: case 21: case 28: case 31: case 42:
      return true;
    default:
      return false;
  }
}

int32_t ParamFail() {
  SetLastError(ERR_PARAM, "%s", kParamError);
  return -1;
}

int32_t IsupSetParameter(IsupCicRecord* c, uint8_t type, uint8_t code, uint16_t length, const uint8_t* data) {
  IsupPresetParam* table;
  uint8_t* count;
  if (type == ISUP_IAM) {
    table = c->IamPreset;
    count = &c->IamPresetCount;
  } else if (type == ISUP_ANM) {
    table = c->AnmPreset;
    count = &c->AnmPresetCount;
  } else {
    return ParamFail();
  }
  if (length > kIsupPresetData) return ParamFail();
  plat::CriticalSectionGuard guard(Ss7Lock);
  uint32_t at = 0;
  while (at < *count && table[at].Code != code) ++at;
  if (length == 0 || data == nullptr) {
    if (at == *count) return ParamFail();
    std::memmove(&table[at], &table[at + 1], (*count - at - 1) * sizeof table[0]);
    --*count;
    return 0;
  }
  if (at == *count) {
    if (*count >= kIsupPresetEntries) return ParamFail();
    ++*count;
  }
  table[at].Code = code;
  table[at].Length = uint8_t(length);
  std::memcpy(table[at].Data, data, length);
  return 0;
}

int32_t CopyOptional(const uint8_t* m, uint16_t n, uint8_t code, uint8_t* buf, uint16_t size, uint16_t* length) {
  uint16_t at = 0;
  uint8_t len = 0;
  if (IsupFindOptionalParam(m, n, code, &at, &len) == 0 || len > size) return ParamFail();
  std::memcpy(buf, m + at, len);
  *length = len;
  return 0;
}

// An information element inside the IAM's access transport.
int32_t CopySubaddress(const uint8_t* m, uint16_t n, uint8_t element, uint8_t* buf, uint16_t size, uint16_t* length) {
  uint16_t at = 0;
  uint8_t len = 0;
  if (IsupFindOptionalParam(m, n, ISUP_P_ACCESS_TRANSPORT, &at, &len) == 0 || len > size) return ParamFail();
  for (uint32_t i = at; i + 1 < uint32_t(at) + len;) {
    const uint8_t id = m[i], ieLen = m[i + 1];
    if (i + 2 + ieLen > uint32_t(at) + len) break;
    if (id == element) {
      std::memcpy(buf, m + i + 2, ieLen);
      *length = ieLen;
      return 0;
    }
    i += 2u + ieLen;
  }
  return ParamFail();
}

int32_t IsupGetParameter(IsupCicRecord* c, uint8_t type, uint8_t code, uint8_t* buf, uint16_t size, uint16_t* length) {
  if (buf == nullptr || length == nullptr) return ParamFail();
  plat::CriticalSectionGuard guard(Ss7Lock);
  if (type == ISUP_ACM) {
    const uint16_t n = c->AcmImagePending != 0 ? 0 : c->AcmImageLength;
    if (n == 0 || IsupOptionalPartStart(c->AcmImage, n) == 0) return ParamFail();
    return CopyOptional(c->AcmImage, n, code, buf, size, length);
  }
  if (type != ISUP_IAM) return ParamFail();
  const uint16_t n = c->IamImagePending != 0 ? 0 : c->IamImageLength;
  const uint8_t* m = c->IamImage;
  if (n < kIsupHeadSize + 5) return ParamFail();
  switch (code) {
    case 227:
      if (size < 2) return ParamFail();
      buf[0] = m[8];
      buf[1] = m[9];
      *length = 2;
      return 0;
    case 231:
      if (size < 1) return ParamFail();
      buf[0] = m[15];
      *length = 1;
      return 0;
    case 232:
      return CopySubaddress(m, n, 0x6D, buf, size, length);
    case 233:
      return CopySubaddress(m, n, 0x71, buf, size, length);
    default:
      return CopyOptional(m, n, code, buf, size, length);
  }
}

}  // namespace

}  // namespace vxq

using namespace vxq;

extern "C" VXQ_API int32_t TqmIsupGetUsr(uint32_t* ch, uint8_t* buffer, uint8_t* length) {
  ApiCall call(PlainLine(), "<API> TqmIsupGetUsr(%d ,0x%x, %d)", ch != nullptr ? int(*ch) : -1,
               unsigned(reinterpret_cast<uintptr_t>(buffer)), length != nullptr ? int(*length) : -1);
  if (buffer == nullptr) return call.Fail(ERR_PARAM, "illegal ptr");
  IsupUsrRecord r{};
  if (IsupPeekUsr(&r, true) == 0) return call.Fail(ERR_STATE, "No More USR");
  const uint32_t n = r.Length < 255 ? r.Length : 255;
  std::memcpy(buffer, r.Data, n);
  if (length != nullptr) *length = uint8_t(n);
  if (ch != nullptr) *ch = r.AppCh;
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmIsupSendUsr(int32_t ch, const uint8_t* data, uint8_t length) {
  ApiCall call(ChLine(ch), "<API> TqmIsupSendUsr(%d, 0x%x ,%d): ", ch, unsigned(reinterpret_cast<uintptr_t>(data)),
               int(length));
  if (!call.CheckCh(ch)) return -1;
  if (!AnyIsupCircuit() || data == nullptr || length < 2 || length > 130) {
    return call.Fail(ERR_NOT_SUPPORTED, "Parameter error");
  }
  IsupCicRecord* c = CicOfAppCh(ch);
  if (c == nullptr) return call.Fail(ERR_NOT_SUPPORTED, "Not an ISUP channel");
  plat::CriticalSectionGuard guard(Ss7Lock);
  return call.ReturnInt(int32_t(SendUsr(c, data, length)));
}

extern "C" VXQ_API int32_t TqmSetTxOriginalCallerID(int32_t ch, const char* number) {
  ApiCall call(ChLine(ch), "<API> TqmSetTxOriginalCallerID(%d,%s): ", ch, number != nullptr ? number : "(null)");
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  if (number == nullptr) return call.Fail(ERR_PARAM, "Error: TqmSetTxOriginalCallerID(): pszTxCallerId is NULL!");
  ChannelRecord* r = AppChannel(ch);
  int32_t result = -1;
  switch (r->ChType) {
    case TUP_CH:
      if (CheckAutoHandleTup(ch) == 0) return -1;
      result = TupSetTxOriginalCalled(r, number);
      break;
    case ISDN_USER_CH:
    case ISDN_NET_CH: {
      if (CheckIsdnApiOpen(ch) == 0) return -1;
      const AppChRecord& a = AppChTable[ch];
      const int32_t link = a.PcmLink >= 0 ? PcmLinkTable[a.PcmLink].IsdnLink : -1;
      result = DSS1SetTxOriginalCallerID(r->ChType == ISDN_NET_CH ? 1 : 0, link, a.Timeslot, number);
      break;
    }
    case ISUP_CH:
      if (IsupOpsEnabled() != 0) {
        IsupCicRecord* c = IsupCicOfCh(r);
        if (c != nullptr) result = StoreNumber(c, number, c->Call.TxOriginalCalledNum, &c->Call.TxOriginalCalledNumCount);
      }
      break;
    default:
      break;
  }
  return result < 0 ? call.ReturnError() : call.ReturnInt(result);
}

extern "C" VXQ_API int32_t TqmSetTxRedirectingNum(int32_t ch, const char* number) {
  ApiCall call(ChLine(ch), "<API> TqmSetTxRedirectingNum(%d,%u): ", ch, unsigned(reinterpret_cast<uintptr_t>(number)));
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  if (number == nullptr) return call.Fail(ERR_PARAM, "Error: qmSetTxRedirectingNum(): pszTxRedirectingNum is NULL!");
  IsupCicRecord* c = CicOfAppCh(ch);
  if (c == nullptr) return call.FailText("Error: qmSetTxRedirectingNum(): \xe7\x9b\xae\xe5\x89\x8d\xe5\x8f\xaa\xe6\x94\xaf\xe6\x8c\x81ISUP\xe5\x8d\x8f\xe8\xae\xae!");
  const int32_t n = StoreNumber(c, number, c->Call.TxRedirectingNum, &c->Call.TxRedirectingNumCount);
  return n < 0 ? call.ReturnError() : call.ReturnInt(n);
}

extern "C" VXQ_API int32_t TqmSetISUPCAT(int32_t ch, uint8_t category) {
  ApiCall call(ChLine(ch), "<API> TqmSetISUPCAT(%d, 0x%02x): ", ch, unsigned(category));
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  IsupCicRecord* c = CicOfAppCh(ch);
  if (c == nullptr) return call.Fail(ERR_NOT_SUPPORTED, "Operation not supported!");
  plat::CriticalSectionGuard guard(Ss7Lock);
  c->CallingPartyCategory = category;
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmGetIsupUPPara(int32_t ch, uint16_t type, uint16_t* length, uint8_t* buffer) {
  ApiCall call(ChLine(ch), "<API> TqmGetIsupUPPara(%d, %d, 0x%08x, 0x%08x): ", ch, int(type),
               unsigned(reinterpret_cast<uintptr_t>(length)), unsigned(reinterpret_cast<uintptr_t>(buffer)));
  if (!call.CheckCh(ch)) return -1;
  IsupCicRecord* c = CicOfAppCh(ch);
  if (c == nullptr) return call.Fail(ERR_NOT_SUPPORTED, "The channel is not ISUP, unsupport!");
  if (length == nullptr || buffer == nullptr) return call.ReturnInt(-2);
  plat::CriticalSectionGuard guard(Ss7Lock);
  const uint8_t* from;
  uint16_t n;
  switch (type) {
    case ISUP_IAM:
      from = c->IamImage;
      n = c->IamImageLength;
      break;
    case ISUP_ACM:
      from = c->AcmImage;
      n = c->AcmImageLength;
      break;
    case ISUP_REL:
      from = c->LastAnmRel;
      n = c->LastAnmRelLength;
      break;
    default:
      return call.ReturnInt(-2);
  }
  n = n <= kIsupImageSize ? n : uint16_t(kIsupImageSize);
  std::memcpy(buffer, from, n);
  *length = n;
  return call.ReturnInt(1);
}

extern "C" VXQ_API int32_t TqmSetIsupUPPara(int32_t ch, uint16_t type, uint16_t* length, const uint8_t* data) {
  ApiCall call(ChLine(ch), "<API> TqmSetIsupUPPara(%d, %d, 0x%08lx, 0x%08lx): ", ch, int(type),
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(length)),
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(data)));
  if (length == nullptr || *length > kIsupImageSize) {
    return call.Fail(ERR_PARAM, "Value of pwLength must less than or equal to 281");
  }
  if (!call.CheckCh(ch)) return -1;
  IsupCicRecord* c = CicOfAppCh(ch);
  if (c == nullptr) return call.ReturnInt(-1);
  if (type != ISUP_IAM && type != ISUP_ACM) return call.ReturnInt(-2);
  const uint16_t n = *length;
  const int32_t good = data == nullptr ? -3 : type == ISUP_IAM ? IsupCheckIamImage(data, n) : IsupCheckAcmImage(data, n);
  if (good != 1) return call.ReturnInt(-3);
  plat::CriticalSectionGuard guard(Ss7Lock);
  if (type == ISUP_IAM) {
    std::memcpy(c->IamImage, data, n);
    c->IamImageLength = n;
    c->IamImagePending = 1;
  } else {
    std::memcpy(c->AcmImage, data, n);
    c->AcmImageLength = n;
    c->AcmImagePending = 1;
  }
  return call.ReturnInt(1);
}

extern "C" VXQ_API int32_t TqmSendIsupMsg(int32_t ch, uint16_t type) {
  ApiCall call(ChLine(ch), "<API> TqmSendIsupMsg(%d, %d): ", ch, int(type));
  if (!call.CheckCh(ch)) return -1;
  IsupCicRecord* c = CicOfAppCh(ch);
  if (c == nullptr) return call.Fail(ERR_NOT_SUPPORTED, "The channel is not ISUP, unsupport!");
  if (type != ISUP_ACM) return call.ReturnInt(-2);
  plat::CriticalSectionGuard guard(Ss7Lock);
  if (ReadChState(c->CallData) != S_CALL_PENDING || SendAcm(c) == 0) return call.ReturnInt(-3);
  SetIsupCicState(c, S_CALL_RINGING);
  return call.ReturnInt(1);
}

extern "C" VXQ_API int16_t TqmGetReleaseReason(int32_t ch) {
  ApiCall call(ChLine(ch), "<API>TqmGetReleaseReason(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return 0;
  ChannelRecord* r = AppChannel(ch);
  int32_t cause = 0;
  if (r->ChType == ISUP_CH) {
    if (IsupOpsEnabled() != 0 && r->CallData != nullptr) cause = LoadShared(r->CallData->IsupReleaseReason);
  } else if ((r->ChType == ISDN_USER_CH || r->ChType == ISDN_NET_CH) && IsdnApiIsOpen()) {
    const AppChRecord& a = AppChTable[ch];
    const int32_t link = a.PcmLink >= 0 ? PcmLinkTable[a.PcmLink].IsdnLink : -1;
    char buf[64] = {};
    cause = DSS1GetDiscReason(r->ChType == ISDN_NET_CH ? 1 : 0, link, a.Timeslot, buf);
    if (cause == -1) cause = 0;
  }
  return int16_t(call.ReturnInt(cause));
}

namespace {

// The kept CPG's circuit while the outgoing call waits for answer, else null (-1 written).
IsupCicRecord* CpgCircuit(ApiCall& call, int32_t ch, int32_t* failed) {
  *failed = -1;
  if (!call.CheckOpen() || !call.CheckCh(ch)) return nullptr;
  IsupCicRecord* c = CicOfAppCh(ch);
  if (c == nullptr) {
    call.Fail(ERR_NOT_SUPPORTED, "Operation not supported!");
    return nullptr;
  }
  return c;
}

}  // namespace

extern "C" VXQ_API int32_t TqmIsHaveCpg(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmIsHaveCpg(%d): ", ch);
  int32_t failed;
  IsupCicRecord* c = CpgCircuit(call, ch, &failed);
  if (c == nullptr) return failed;
  plat::CriticalSectionGuard guard(Ss7Lock);
  if (ReadChState(c->CallData) != S_CALL_WAIT_REMOTE_PICKUP) return call.ReturnInt(-1);
  return call.ReturnInt(c->LastCpgLength != 0 ? 1 : 0);
}

extern "C" VXQ_API int32_t TqmGetCpg(int32_t ch, uint8_t* buffer, uint32_t* length) {
  ApiCall call(ChLine(ch), "<API> TqmGetCpg(%d, %08x, %08x): ", ch, unsigned(reinterpret_cast<uintptr_t>(buffer)),
               unsigned(reinterpret_cast<uintptr_t>(length)));
  int32_t failed;
  IsupCicRecord* c = CpgCircuit(call, ch, &failed);
  if (c == nullptr) return failed;
  plat::CriticalSectionGuard guard(Ss7Lock);
  if (buffer == nullptr || length == nullptr || ReadChState(c->CallData) != S_CALL_WAIT_REMOTE_PICKUP ||
      c->LastCpgLength == 0) {
    return call.ReturnInt(-1);
  }
  std::memcpy(buffer, c->LastCpg, c->LastCpgLength);
  *length = c->LastCpgLength;
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmSetCalleeHoldFlag(int32_t ch, int32_t flag) {
  ApiCall call(ChLine(ch), "<API> TqmSetCalleeHoldFlag(%d, %d): ", ch, flag);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  if (r->ChType != TUP_CH) return call.Fail(ERR_NOT_SUPPORTED, "Operation not supported!");
  const int32_t result = TupSetCalleeHoldFlag(r, flag);
  return result < 0 ? call.ReturnError() : call.ReturnInt(result);
}

extern "C" VXQ_API int32_t TqmSetIsupFlag(int32_t ch, int32_t type, int32_t value, uint16_t* data) {
  ApiCall call(ChLine(ch), "<API> TqmSetIsupFlag(%d, %d, %d, 0x%08lx): ", ch, type, value,
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(data)));
  if (!call.CheckCh(ch)) return -1;
  IsupCicRecord* c = AnyIsupCircuit() ? CicOfAppCh(ch) : nullptr;
  if (c == nullptr) return call.ReturnInt(-1);
  {
    plat::CriticalSectionGuard guard(Ss7Lock);
    switch (type) {
      case 1:
        c->CallingNumberInd = uint16_t(value);
        return call.ReturnInt(1);
      case 2:
        c->CalledNumberInd = uint16_t(value);
        return call.ReturnInt(1);
      case 4:
        c->TransmissionMediumReq = uint8_t(value);
        return call.ReturnInt(1);
      case 101:
        c->OriginalCalledNumberInd = uint16_t(value);
        return call.ReturnInt(1);
      case 100:
        c->DefaultHangupCause = HangupCauseAllowed(value) ? uint32_t(value) : 21u;
        return call.ReturnInt(1);
      case 3:
        break;
      default:
        return call.ReturnInt(-1);
    }
  }
  return IsupRedirect(c, data) < 0 ? call.ReturnError() : call.ReturnInt(1);
}

extern "C" VXQ_API int32_t TqmGetIsupFlag(int32_t ch, int32_t type, uint32_t* value) {
  ApiCall call(ChLine(ch), "<API> TqmGetIsupFlag(): ");
  if (!call.CheckCh(ch)) return -1;
  IsupCicRecord* c = AnyIsupCircuit() ? CicOfAppCh(ch) : nullptr;
  if (c == nullptr || value == nullptr) return call.ReturnInt(-1);
  plat::CriticalSectionGuard guard(Ss7Lock);
  switch (type) {
    case 1:
      *value = c->RxCallingNumberInd;
      break;
    case 2:
      *value = c->RxCalledNumberInd;
      break;
    case 4:
      *value = c->TransmissionMediumReq;
      break;
    default:
      return call.ReturnInt(-1);
  }
  return call.ReturnInt(1);
}

extern "C" VXQ_API int32_t TqmGetTupFlag(int32_t ch, int32_t type, uint32_t* value) {
  ApiCall call(ChLine(ch), "<API> TqmGetTupFlag(%d, %d, %d): ", ch, type, value != nullptr ? int(*value) : 0);
  if (!call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  if (r->ChType != TUP_CH) return call.ReturnInt(-1);
  const int32_t result = TupGetFlag(r, type, value);
  return result < 0 ? call.ReturnError() : call.ReturnInt(result);
}

extern "C" VXQ_API int32_t TqmSetIsupParameter(int32_t ch, uint8_t messageType, uint8_t code, uint16_t length,
                                               const uint8_t* data) {
  ApiCall call(ChLine(ch), "<API> TqmSetIsupParameter(%d, %0x, %0x, %d, %0x): ", ch, unsigned(messageType),
               unsigned(code), int(length), unsigned(reinterpret_cast<uintptr_t>(data)));
  if (call.Logging()) SetLastErrMsgText("");
  if (!call.CheckCh(ch)) return -1;
  IsupCicRecord* c = CicOfAppCh(ch);
  if (c == nullptr) return call.Fail(ERR_NOT_SUPPORTED, "Channel Type Not Supported!");
  return IsupSetParameter(c, messageType, code, length, data) < 0 ? call.ReturnError() : call.Ok();
}

extern "C" VXQ_API int32_t TqmGetIsupParameter(int32_t ch, uint8_t messageType, uint8_t code, uint8_t* buffer,
                                               uint16_t size, uint16_t* length) {
  ApiCall call(ChLine(ch), "<API> TqmGetIsupParameter(): ");
  if (call.Logging()) SetLastErrMsgText("");
  if (!call.CheckCh(ch)) return -1;
  IsupCicRecord* c = CicOfAppCh(ch);
  if (c == nullptr) return call.ReturnInt(-1);
  return IsupGetParameter(c, messageType, code, buffer, size, length) < 0 ? call.ReturnError() : call.Ok();
}

extern "C" VXQ_API int32_t TqmSetTupParameter(int32_t ch, uint8_t messageType, uint8_t code, uint16_t length,
                                              const uint8_t* data) {
  ApiCall call(ChLine(ch), "<API> TqmSetTupParameter(%d,%d,%d,%d,0x%x): ", ch, int(messageType), int(code),
               int(length), unsigned(reinterpret_cast<uintptr_t>(data)));
  if (!call.CheckCh(ch)) return -1;
  const int32_t result = TupSetParameter(AppChannel(ch), messageType, code, length, data);
  return result < 0 ? call.ReturnError() : call.ReturnInt(result);
}
