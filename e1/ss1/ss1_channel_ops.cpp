// The SS1 operations behind the common call-control exports.
#include "e1/ss1/ss1_channel_ops.h"

#include <cstring>

#include "board/ch_operation_lock.h"
#include "callctl/call_model.h"
#include "e1/ss1/ss1_call_machine.h"
#include "e1/ss1/ss1_config.h"
#include "e1/ss1/ss1_signalling.h"
#include "frame/api/app_channel_check.h"
#include "frame/api/last_error.h"
#include "frame/logs/api_log.h"
#include "frame/logs/log_mode.h"
#include "frame/seams/seam_call_log.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"
#include "signal/dtmf_tx.h"

namespace vxq {
namespace {

constexpr uint32_t kDialDigitsMax = sizeof(CallDataBlock::Ss1DialDigits);  // 50
constexpr uint32_t kTxCallerIdMax = 50;

int32_t Machine(ChannelRecord* ch, uint32_t event) {
  plat::CriticalSectionGuard hold(ChOperationLock);
  return Ss1OnEvent(ch, event) != 0 ? 0 : -1;
}

void SetCategories(CallDataBlock& b, uint32_t direction) {
  if (direction == 2) {
    b.KD = Ss1Config.MfcKD, b.KA = Ss1Config.MfcKA, b.KB = 0;
  } else {
    b.KD = 0, b.KA = 0, b.KB = Ss1Config.MfcKB;
  }
}

}  // namespace

int32_t Ss1Pickup(ChannelRecord* ch) { return Machine(ch, E_APP_PICKUP); }

int32_t Ss1Hangup(ChannelRecord* ch) {
  const int32_t result = Machine(ch, E_APP_HANGUP);
  StoreShared<uint32_t>(ch->Ss1SendCasFlag, 0);
  return result;
}

uint32_t CheckSs1CallOut(ChannelRecord* ch) {
  if (LoadShared(ch->CallData->Ss1Direction) == 2) return 1;
  SetLastError(ERR_NOT_SUPPORTED, "Error: Operation not supported! ch=%d", ch->AppCh);
  return 0;
}

int32_t Ss1AutoDial(ChannelRecord* ch, const char* number) {
  plat::CriticalSectionGuard hold(ChOperationLock);
  CallDataBlock& b = *ch->CallData;
  b.Ss1DialCount = 0;
  for (const char* p = number; *p != '\0' && b.Ss1DialCount < kDialDigitsMax; ++p) {
    if (const uint8_t code = Ss1DialCode(*p)) b.Ss1DialDigits[b.Ss1DialCount++] = code;
  }
  if (b.Ss1DialCount == 0) {
    SetLastError(ERR_PARAM, "Invalid parameters: PhoNumLen=%d", int(std::strlen(number)));
    return -1;
  }
  return Ss1OnEvent(ch, E_APP_AUTODIAL) != 0 ? 0 : -1;
}

int32_t Ss1AppendPhoNum(ChannelRecord* ch, const char* number) {
  plat::CriticalSectionGuard hold(ChOperationLock);
  CallDataBlock& b = *ch->CallData;
  for (const char* p = number; *p != '\0'; ++p) {
    const uint8_t code = Ss1DialCode(*p);
    if (code == 0) continue;
    if (b.Ss1DialCount >= kDialDigitsMax) {
      // What fitted stays; nothing is sent.
      SetLastError(ERR_PARAM, "Invalid parameters: PhoNumLen=%d", int(std::strlen(number)));
      if (ApiLogOn()) LogChReturnError(ch->AppCh);
      return 0;
    }
    b.Ss1DialDigits[b.Ss1DialCount++] = code;
  }
  const uint32_t result = Ss1OnEvent(ch, E_APP_APPENDPHONUM);
  if (result == 0 && ApiLogOn()) LogChReturnError(ch->AppCh);
  return int32_t(result);
}

int32_t Ss1SetKB(ChannelRecord* ch, uint8_t kb) {
  if (kb < 1 || kb > 6) {
    SetLastError(ERR_PARAM, "Parameter out of range! \"KB=%hu\"", static_cast<unsigned short>(kb));
    return 0;
  }
  plat::CriticalSectionGuard hold(ChOperationLock);
  ch->CallData->KB = kb;
  return int32_t(Ss1OnEvent(ch, E_APP_SETKB));
}

int32_t Ss1SetWaitAutoDialAnswerTime(ChannelRecord* ch, int32_t seconds) {
  const int64_t ticks = int64_t(seconds) * 1000 / 8;
  StoreShared<int32_t>(ch->CallData->WaitAnswerTime, ticks > INT32_MAX ? INT32_MAX : int32_t(ticks));
  return 0;
}

int32_t Ss1SetAutoCallDirection(ChannelRecord* ch, uint32_t enable, uint32_t direction) {
  if (direction > 1) {
    SetLastError(ERR_PARAM, "Invalid parameter \"direction=%d\"! ch=%d", int(direction), ch->AppCh);
    return -1;
  }
  CallDataBlock& b = *ch->CallData;
  if (enable != 0 && LoadShared(b.Ss1Direction) == direction + 1) return 0;
  plat::CriticalSectionGuard hold(ChOperationLock);
  const uint32_t attribute = enable == 0 ? 0 : direction + 1;
  StoreShared(b.Ss1Direction, attribute);
  SetCategories(b, attribute);
  return 0;
}

int32_t Ss1GetAutoCallDirection(ChannelRecord* ch, uint32_t* direction) {
  if (BoardTable[ch->Board].SpyFlag != 0) {
    *direction = 3;
    return 0;
  }
  switch (LoadShared(ch->CallData->Ss1Direction)) {
    case 0:
      *direction = 0xFFFFFFFFu;
      return 0;
    case 1:
      *direction = 0;
      return 1;
    case 2:
      *direction = 1;
      return 1;
    default:
      return 0;
  }
}

int32_t Ss1SetTxCallerId(ChannelRecord* ch, const char* text) {
  CallDataBlock& b = *ch->CallData;
  uint32_t n = 0;
  for (const char* p = text; *p != '\0' && n < kTxCallerIdMax; ++p) {
    if (const uint8_t code = Ss1CallerIdCode(*p)) b.Ss1TxCallerId[n++] = code;
  }
  b.Ss1TxCallerIdCount = n;
  return int32_t(n);
}

int32_t Ss1GetTxCallerId(ChannelRecord* ch, char* buf) {
  const CallDataBlock& b = *ch->CallData;
  uint32_t n = 0;
  for (; n < b.Ss1TxCallerIdCount && n < kTxCallerIdMax; ++n) {
    const uint8_t code = b.Ss1TxCallerId[n];
    buf[n] = code == 10 ? '0' : char('0' + code);
  }
  buf[n] = '\0';
  return int32_t(n);
}

int32_t Ss1SearchIdleCallOutCh(uint32_t) {
  plat::CriticalSectionGuard hold(ChOperationLock);
  for (int32_t board = 0; board < TotalBoards && board < kMaxBoards; ++board) {
    BoardRecord& r = BoardTable[board];
    if (r.BoardState.load(std::memory_order_acquire) != BOARD_USABLE || r.ChArray == nullptr || r.SpyFlag != 0) continue;
    for (uint32_t c = 0; c < r.ChCount; ++c) {
      ChannelRecord& ch = r.ChArray[c];
      if (ch.ChType != SS1_CH || ch.AppCh < 0 || LoadShared(ch.CallData->Ss1Direction) != 2) continue;
      if (ReadChState(*ch.CallData) != S_CALL_STANDBY || CheckAppCh(ch.AppCh) == 0) continue;
      Ss1OnEvent(&ch, E_APP_CHRESERVE);
      return ch.AppCh;
    }
  }
  return -1;
}

uint32_t Ss1TxDtmf(ChannelRecord* ch, const char* text, uint32_t length) {
  NoteSeamCall("Ss1TxDtmf", int32_t(ch->Board), int32_t(ch->BoardCh), int32_t(length));
  const uint16_t state = ReadChState(*ch->CallData);
  if (LoadShared(ch->CallData->Ss1Direction) == 0 || (state != S_CALL_TALKING && state != S_CALL_PENDING)) {
    SetLastError(ERR_STATE, "operation not open! \"ch=%d\"", ch->AppCh);
    return 0;
  }
  return AppendTrunkDtmf(ch, text, length);
}

uint32_t Ss1TxFlash(ChannelRecord* ch, uint16_t ms) {
  const uint32_t type = Ss1Config.ProtocolType;
  if (type == 0 || type == 2) return 0;
  plat::CriticalSectionGuard hold(ChOperationLock);
  Ss1Config.FlashTicks = ms / 8u;
  return Ss1OnEvent(ch, E_SS1_FLASH);
}

}  // namespace vxq
