#include "signal/dtmf_tx.h"

#include <atomic>
#include <cstring>

#include "board/board_commands.h"
#include "board/board_messages.h"
#include "board/ch_operation_lock.h"
#include "board/hw_wrappers.h"
#include "callctl/line_features.h"
#include "frame/api/last_error.h"
#include "frame/config/system_config.h"
#include "signal/dtmf_rx.h"
#include "signal/tone_control.h"

namespace vxq {

namespace {

constexpr uint32_t kTickEvent = 34;
constexpr uint32_t kStopEvent = 37;
constexpr uint32_t kDigitSentEvent = 38;
constexpr uint32_t kFlashDoneEvent = 41;
constexpr uint32_t kBoardEndedEvent = 49;
constexpr uint32_t kIdle = 0;
constexpr uint32_t kFlashOut = 1;
constexpr uint32_t kDigitOut = 2;
constexpr uint32_t kPause = 3;
constexpr char kQueryFlash = '?';

uint16_t RingSize() { return TxDtmfBufSize != 0 ? TxDtmfBufSize : 50; }

uint16_t Load(const uint16_t& index) {
  return std::atomic_ref<uint16_t>(const_cast<uint16_t&>(index)).load(std::memory_order_acquire);
}
void Store(uint16_t& index, uint16_t value) { std::atomic_ref<uint16_t>(index).store(value, std::memory_order_release); }
uint32_t LoadState(const TxDtmfBlock& tx) {
  return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(tx.State)).load(std::memory_order_relaxed);
}
void SetState(TxDtmfBlock& tx, uint32_t state) {
  std::atomic_ref<uint32_t>(tx.State).store(state, std::memory_order_relaxed);
}

uint16_t Waiting(const TxDtmfBlock& tx) {
  const uint16_t w = Load(tx.WriteIndex), r = Load(tx.ReadIndex);
  return r <= w ? uint16_t(w - r) : uint16_t(w + RingSize() - r);
}
bool RingEmpty(const TxDtmfBlock& tx) { return Load(tx.WriteIndex) == Load(tx.ReadIndex); }

bool IsFlashChar(char c) { return c == kQueryFlash || c == DefaultTxFlashChar; }

uint8_t TableId(char c) {
  if (c >= '0' && c <= '9') return uint8_t(c - '0');
  if (c >= 'A' && c <= 'D') return uint8_t(10 + c - 'A');
  if (c >= 'a' && c <= 'd') return uint8_t(10 + c - 'a');
  return c == '*' ? 14 : 15;
}

void Flash(ChannelRecord* ch, uint16_t ms) {
  SendBoardFlash(ch->Board, uint16_t(ch->BoardCh), ms);
  SetState(ch->TxDtmf, kFlashOut);
  PolarRvrsOnFlash(ch);
}

// Takes the next character of the ring; ChOperationLock held.
void TakeNext(ChannelRecord* ch) {
  TxDtmfBlock& tx = ch->TxDtmf;
  if (RingEmpty(tx) || tx.TxRing == nullptr) return;
  const uint16_t r = Load(tx.ReadIndex);
  const char c = char(tx.TxRing[r]);
  if (c == kQueryFlash) {
    Flash(ch, tx.QueryFlashTime);
  } else if (c == DefaultTxFlashChar) {
    Flash(ch, tx.FlashCharTime);
  } else if (IsDtmfChar(c)) {
    if (ch->RxDtmf.RecvState != 0) {
      EnableRxDtmf(ch, 0);  // deaf to its own digit
      tx.RxSwitchedOff = 1;
    }
    SendDtmf(ch, c);
    ClearToneAnalyzeResult(ch);
    SetState(tx, kDigitOut);
  } else {
    tx.PauseTicks = 0;
    SetState(tx, kPause);
  }
  Store(tx.ReadIndex, uint16_t((r + 1) % RingSize()));
}

void RestoreReception(ChannelRecord* ch) {
  TxDtmfBlock& tx = ch->TxDtmf;
  if (tx.RxSwitchedOff == 1 && ch->RxDtmf.RecvState == 0) {
    EnableRxDtmf(ch, 1);
    tx.RxSwitchedOff = 0;
  }
}

void DigitDone(ChannelRecord* ch, uint32_t param) {
  TxDtmfBlock& tx = ch->TxDtmf;
  if (LoadState(tx) != kDigitOut) return;
  ClearToneAnalyzeResult(ch);
  RestoreReception(ch);
  SetState(tx, kIdle);
  if (RingEmpty(tx)) PostChEvent(*ch, E_PROC_SendDTMF, param);
}

void RunEvent(ChannelRecord* ch, uint32_t event) {
  TxDtmfBlock& tx = ch->TxDtmf;
  switch (event) {
    case kTickEvent:
      switch (LoadState(tx)) {
        case kIdle:
          TakeNext(ch);
          break;
        case kFlashOut:
        case kDigitOut:
          break;  // the board reports
        case kPause:
          if (++tx.PauseTicks > DefaultTxDelayTime) SetState(tx, kIdle);
          break;
        default:
          SetState(tx, kIdle);
          break;
      }
      break;
    case kDigitSentEvent:
      DigitDone(ch, 0);
      break;
    case kBoardEndedEvent:
      if (LoadState(tx) != kDigitOut) break;
      Store(tx.ReadIndex, Load(tx.WriteIndex));  // the rest of the string is dropped
      DigitDone(ch, 1);
      break;
    case kFlashDoneEvent:
      if (LoadState(tx) != kFlashOut) break;
      ClearToneAnalyzeResult(ch);
      SetState(tx, kIdle);
      if (RingEmpty(tx)) PostChEvent(*ch, E_PROC_SendFlash, 0);
      break;
    case kStopEvent:
      if (LoadState(tx) == kDigitOut && !RingEmpty(tx)) PostChEvent(*ch, E_PROC_SendDTMF, 1);
      // Reception switched off for the digit out comes back with the stop.
      RestoreReception(ch);
      SetState(tx, kIdle);
      Store(tx.ReadIndex, 0);
      Store(tx.WriteIndex, 0);
      break;
    default:
      break;
  }
}

}  // namespace

void InitTxDtmf(uint32_t board) {
  if (board >= uint32_t(kMaxBoards)) return;
  BoardRecord& b = BoardTable[board];
  for (uint32_t c = 0; b.ChArray != nullptr && c < b.ChCount; ++c) {
    ChannelRecord& ch = b.ChArray[c];
    TxDtmfBlock& tx = ch.TxDtmf;
    ch.TxDtmfCap = uint32_t(HwQuery(board, int32_t(c), HWCAP_TX_DTMF));
    if (ch.TxDtmfCap == 0) continue;
    tx.FlashCap = uint32_t(HwQuery(board, int32_t(c), HWCAP_TX_FLASH));
    tx.FlashCharTime = DefaultTxFlashTime;
    Store(tx.WriteIndex, 0);
    Store(tx.ReadIndex, 0);
    SetState(tx, kIdle);
    tx.RxSwitchedOff = 0;
    if (tx.OnTime == 0 && tx.OffTime == 0) GetTxDtmfPara(&ch, &tx.OnTime, &tx.OffTime);
  }
}

int32_t SendDtmf(ChannelRecord* ch, char digit) {
  const uint8_t id = TableId(digit);
  return SendBoardCmd(ch->Board, uint16_t(ch->BoardCh), BCMD_TX_DTMF_DIGIT, &id, 1);
}

void TxDtmfProc(ChannelRecord* ch, uint32_t event) {
  TxDtmfBlock& tx = ch->TxDtmf;
  if (event == kTickEvent && LoadState(tx) == kIdle && RingEmpty(tx)) return;  // idle: no lock
  plat::CriticalSectionGuard hold(ChOperationLock);
  RunEvent(ch, event);
}

uint32_t CheckTxDtmfOp(const ChannelRecord* ch) {
  if (ch->TxDtmfCap == 0) SetLastError(ERR_NOT_SUPPORTED, "Sending DTMF operation not supported!");
  return ch->TxDtmfCap;
}

uint32_t CheckTxFlashOp(const ChannelRecord* ch) {
  if (ch->TxDtmf.FlashCap == 0) SetLastError(ERR_NOT_SUPPORTED, "Sending flash operation not supported!");
  return ch->TxDtmf.FlashCap;
}

uint32_t CheckTxFlashChars(ChannelRecord* ch, const char* text, uint32_t count) {
  if (ch->TxDtmf.FlashCap != 0) return 1;
  for (uint32_t i = 0; i < count && text[i] != '\0'; ++i) {
    if (IsFlashChar(text[i])) {
      SetLastError(ERR_NOT_SUPPORTED, "Sending-flash operation is not supported by this channel!");
      return 0;
    }
  }
  return 1;
}

uint32_t GetTxDtmfBufFree(const ChannelRecord* ch) { return uint32_t(RingSize() - 1 - Waiting(ch->TxDtmf)); }

uint32_t IsDtmfChar(char c) {
  return (c >= '0' && c <= '9') || c == '*' || c == '#' || (c >= 'A' && c <= 'D') || (c >= 'a' && c <= 'd');
}

uint32_t AppendTrunkDtmf(ChannelRecord* ch, const char* text, uint32_t length) {
  for (uint32_t i = 0; i < length && text[i] != '\0'; ++i) {
    if (AppendTxDtmfChar(ch, IsDtmfChar(text[i]) != 0 ? text[i] : ',') == 0) return 0;
  }
  return 1;
}

uint32_t AppendTxDtmf(ChannelRecord* ch, const char* text) {
  plat::CriticalSectionGuard hold(ChOperationLock);
  TxDtmfBlock& tx = ch->TxDtmf;
  const size_t n = std::strlen(text);
  if (tx.TxRing == nullptr || n > GetTxDtmfBufFree(ch)) {
    SetLastError(ERR_PARAM, "Error length of DTMF string!");
    return 0;
  }
  uint16_t w = Load(tx.WriteIndex);
  for (size_t i = 0; i < n; ++i) {
    tx.TxRing[w] = uint8_t(text[i]);
    w = uint16_t((w + 1) % RingSize());
  }
  Store(tx.WriteIndex, w);
  return 1;
}

uint32_t AppendTxDtmfChar(ChannelRecord* ch, char c) {
  const char text[2] = {c, '\0'};
  return c == '\0' ? AppendTxDtmf(ch, ",") : AppendTxDtmf(ch, text);
}

uint32_t IsTxDtmfDone(const ChannelRecord* ch) {
  return RingEmpty(ch->TxDtmf) && LoadState(ch->TxDtmf) == kIdle ? 1 : 0;
}

uint32_t IsSendingDtmf(const ChannelRecord* ch) { return IsTxDtmfDone(ch) == 0 ? 1 : 0; }

uint32_t TxFlash(ChannelRecord* ch, uint16_t ms) {
  plat::CriticalSectionGuard hold(ChOperationLock);
  if (GetTxDtmfBufFree(ch) == 0) {
    SetLastError(ERR_PARAM, "Error length of DTMF string!");
    return 0;
  }
  ch->TxDtmf.QueryFlashTime = ms;
  return AppendTxDtmf(ch, "?");
}

void GetTxDtmfPara(const ChannelRecord* ch, uint16_t* onMs, uint16_t* offMs) {
  int32_t on = 0, off = 0;
  HwGetTxDtmfPara(ch->Board, int32_t(ch->BoardCh), &on, &off);
  *onMs = uint16_t(on);
  *offMs = uint16_t(off);
}

uint32_t SetTxDtmfPara(ChannelRecord* ch, uint16_t onMs, uint16_t offMs) {
  const uint8_t data[4] = {uint8_t(onMs), uint8_t(onMs >> 8), uint8_t(offMs), uint8_t(offMs >> 8)};
  if (SendBoardCmd(ch->Board, uint16_t(ch->BoardCh), BCMD_DTMF_TIMES, data, sizeof data) == 0) {
    SetLastError(ERR_PARAM, "Parameter out of range!");
    return 0;
  }
  ch->TxDtmf.OnTime = onMs;
  ch->TxDtmf.OffTime = offMs;
  return 1;
}

uint32_t SetDialSpeedAllCh(uint16_t onMs, uint16_t offMs) {
  for (int32_t b = 0; b < TotalBoards && b < kMaxBoards; ++b) {
    BoardRecord& board = BoardTable[b];
    if (board.BoardState.load(std::memory_order_acquire) != BOARD_USABLE || board.ChArray == nullptr) continue;
    for (uint32_t c = 0; c < board.ChCount; ++c) {
      if (board.ChArray[c].TxDtmfCap != 0) SetTxDtmfPara(&board.ChArray[c], onMs, offMs);
    }
  }
  return 1;
}

}  // namespace vxq
