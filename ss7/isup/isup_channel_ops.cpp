// The ISUP back ends of the common call-control exports: each request
// becomes one event of the circuit machine, given under Ss7Lock, and a
// request the machine does not take in the circuit's state is refused with
// error 6 and nothing sent. The data-only operations (numbers, answer
// wait, indicators) change the circuit's fields without the lock.
#include "ss7/isup/isup_channel_ops.h"

#include <cstring>

#include "callctl/call_model.h"
#include "frame/api/last_error.h"
#include "frame/config/system_config.h"
#include "frame/life/driver_start.h"
#include "frame/logs/api_log.h"
#include "frame/tables/shared_word.h"
#include "ss7/client/ss7_client.h"
#include "ss7/isup/isup_call_events.h"
#include "ss7/isup/isup_codec.h"

namespace vxq {

uint32_t IsupDefaultWaitAnswerTicks;

namespace {

constexpr uint16_t kChargeBits = 0x0003;

uint32_t Give(IsupCicRecord* c, uint16_t event, const uint8_t* data, uint16_t length) {
  plat::CriticalSectionGuard guard(Ss7Lock);
  return IsupOnCicEvnt(event, c, data, length, ISUP_ORIGIN_APP);
}

// Keeps the characters that have a 4-bit code.
uint16_t FilterDigits(const char* number, char* out, uint16_t room) {
  uint16_t n = 0;
  for (const char* p = number; p != nullptr && *p != 0 && n < room; ++p) {
    if (DigitToBcd(*p) != kBadDigit) out[n++] = *p;
  }
  out[n] = 0;
  return n;
}

void ClearImages(IsupCicRecord* c) {
  c->IamImagePending = c->AcmImagePending = 0;
  c->IamImageLength = c->AcmImageLength = 0;
  std::memset(c->IamImage, 0, sizeof c->IamImage);
  std::memset(c->AcmImage, 0, sizeof c->AcmImage);
}

int32_t HangupWith(ChannelRecord* ch, const uint8_t* cause, uint16_t length) {
  IsupCicRecord* c = IsupCicOfCh(ch);
  if (c == nullptr) return -1;
  const uint32_t taken = Give(c, E_ISUP_AppHangup, cause, length);
  ClearImages(c);
  return taken != 0 ? 1 : IsupRefused(c);
}

}  // namespace

int32_t IsupRefused(const IsupCicRecord* c) {
  SetLastError(ERR_STATE, "operation not open! pcm=%u ts=%u", unsigned(c->Pcm), unsigned(c->Ts));
  return -1;
}

uint32_t IsupGiveEvent(IsupCicRecord* c, uint16_t event, const uint8_t* data, uint16_t length) {
  return Give(c, event, data, length);
}

int32_t IsupAutoDial(ChannelRecord* ch, const char* number) {
  IsupCicRecord* c = IsupCicOfCh(ch);
  if (c == nullptr) return -1;
  char digits[kMaxIsupPhoNum * 2 + 1];
  const uint16_t n = FilterDigits(number, digits, kMaxIsupPhoNum * 2);
  return Give(c, E_ISUP_AppDial, reinterpret_cast<const uint8_t*>(digits), n) != 0 ? 0 : IsupRefused(c);
}

int32_t IsupAppendPhoNum(ChannelRecord* ch, const char* number) {
  IsupCicRecord* c = IsupCicOfCh(ch);
  if (c == nullptr) return 0;
  char digits[kMaxIsupPhoNum * 2 + 1];
  const uint16_t n = FilterDigits(number, digits, kMaxIsupPhoNum * 2);
  if (Give(c, E_ISUP_AppAppendNum, reinterpret_cast<const uint8_t*>(digits), n) != 0) return 1;
  IsupRefused(c);
  LogChReturnError(ch->AppCh);
  return 0;
}

int32_t IsupPickup(ChannelRecord* ch) {
  IsupCicRecord* c = IsupCicOfCh(ch);
  if (c == nullptr) return -1;
  return Give(c, E_ISUP_AppPickup, nullptr, 0) != 0 ? 1 : IsupRefused(c);
}

int32_t IsupPickupAnx(ChannelRecord* ch, int32_t mode) {
  IsupCicRecord* c = IsupCicOfCh(ch);
  if (c == nullptr) return -1;
  {
    plat::CriticalSectionGuard guard(Ss7Lock);
    const uint16_t rest = uint16_t(c->AnmBackwardCallInd & ~kChargeBits);
    switch (mode) {
      case 0:
        c->AnmBackwardCallInd = rest;
        break;
      case 1:
        c->AnmBackwardCallInd = uint16_t(rest | 0x0002);  // charge
        break;
      case 2:
        c->AnmBackwardCallInd = uint16_t(rest | 0x0001);  // no charge
        break;
      default:
        c->AnmBackwardCallInd = IsupConfig.DefaultBackwardCallInd;
        break;
    }
  }
  return IsupPickup(ch);
}

int32_t IsupHangup(ChannelRecord* ch) { return HangupWith(ch, nullptr, 0); }

int32_t IsupHangupEx(ChannelRecord* ch, uint8_t cause) { return HangupWith(ch, &cause, 1); }

int32_t IsupSetTxCallerId(ChannelRecord* ch, const char* number) {
  IsupCicRecord* c = IsupCicOfCh(ch);
  if (c == nullptr || number == nullptr) return -1;
  if (std::strlen(number) > kMaxIsupPhoNum) {
    SetLastError(ERR_PARAM, "Error: length of caller-ID out of range! pcm=%u ts=%u", unsigned(c->Pcm), unsigned(c->Ts));
    return -1;
  }
  int32_t count;
  {
    plat::CriticalSectionGuard guard(Ss7Lock);
    count = IsupStoreTxCallerId(c, number);
  }
  if (count < 0) {
    SetLastError(ERR_PARAM, "Error: phone number of caller-ID must be 0..9! pcm=%u ts=%u", unsigned(c->Pcm),
                 unsigned(c->Ts));
    return -1;
  }
  Give(c, E_ISUP_CallerIdSet, nullptr, 0);
  return count;
}

int32_t IsupGetTxCallerId(ChannelRecord* ch, char* buf) {
  IsupCicRecord* c = IsupCicOfCh(ch);
  if (c == nullptr || buf == nullptr) return -1;
  plat::CriticalSectionGuard guard(Ss7Lock);
  const uint32_t count = c->Call.TxCallerIdCount < kIsupTxNumCodes ? c->Call.TxCallerIdCount : kIsupTxNumCodes;
  uint32_t n = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t code = uint8_t(i % 2 == 0 ? c->Call.TxCallerId[i / 2] & 0x0F : c->Call.TxCallerId[i / 2] >> 4);
    if (i + 1 == count && code == kStCode) break;  // the end-of-pulsing code is no digit
    buf[n++] = BcdToDigit(code);
  }
  buf[n] = 0;
  return int32_t(n);
}

int32_t IsupSetKB(ChannelRecord* ch, uint8_t kb) {
  IsupCicRecord* c = IsupCicOfCh(ch);
  if (c == nullptr) return -1;
  uint8_t msg[2] = {ISUP_REL, 0};
  uint16_t acmLow = 0, anmCharge = 0;
  switch (kb) {
    case 1:
    case 6:
      msg[0] = ISUP_ACM;
      acmLow = 0x6;  // charge, subscriber free
      anmCharge = 0x2;
      break;
    case 7:
      msg[0] = ISUP_ACM;
      acmLow = 0x5;  // no charge, subscriber free
      anmCharge = 0x1;
      break;
    case 2: msg[1] = 17; break;
    case 3: msg[1] = 28; break;
    case 4: msg[1] = 21; break;
    case 5: msg[1] = 18; break;
    case 8: msg[0] = ISUP_INR; break;
    case 9: msg[1] = 20; break;
    default:
      SetLastError(ERR_PARAM, "Error: KB=%d out of range! pcm=%u ts=%u", int(kb), unsigned(c->Pcm), unsigned(c->Ts));
      return -1;
  }
  plat::CriticalSectionGuard guard(Ss7Lock);
  if (ReadChState(c->CallData) != S_CALL_PENDING || LoadShared(c->CallData.PendingReason) != PEND_WaitBckStpMsg) {
    return IsupRefused(c);
  }
  if (msg[0] == ISUP_ACM) {
    c->AcmBackwardCallInd = uint16_t((IsupConfig.DefaultBackwardCallInd & ~0x000F) | acmLow);
    c->AnmBackwardCallInd = uint16_t((c->AnmBackwardCallInd & ~kChargeBits) | anmCharge);
  }
  return IsupOnCicEvnt(E_ISUP_AppSetKb, c, msg, 2, ISUP_ORIGIN_APP) != 0 ? 1 : IsupRefused(c);
}

int32_t IsupSetWaitAutoDialAnswerTime(ChannelRecord* ch, int32_t seconds) {
  IsupCicRecord* c = IsupCicOfCh(ch);
  if (c == nullptr) return -1;
  const uint64_t ticks = seconds > 0 ? uint64_t(seconds) * 1000u / TickMs() : 0;
  c->WaitAnswerTicks = ticks > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(ticks);
  return 0;
}

int32_t IsupGetRedirectionInfReason(const IsupCicRecord* c) {
  if (c == nullptr || c->IamImagePending != 0 || c->IamImageLength == 0) return 0;
  uint16_t at = 0;
  uint8_t n = 0;
  if (IsupFindOptionalParam(c->IamImage, c->IamImageLength, ISUP_P_REDIRECTION_INFO, &at, &n) == 0 || n != 2) return 0;
  return c->IamImage[at + 1] >> 4;
}

int32_t IsupGetRedirectionInfReason(ChannelRecord* ch) { return IsupGetRedirectionInfReason(IsupCicOfCh(ch)); }

}  // namespace vxq
