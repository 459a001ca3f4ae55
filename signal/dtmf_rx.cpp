#include "signal/dtmf_rx.h"

#include <atomic>
#include <cstring>

#include "board/board_commands.h"
#include "board/board_messages.h"
#include "board/ch_operation_lock.h"
#include "board/hw_wrappers.h"
#include "callctl/call_model.h"
#include "frame/api/last_error.h"
#include "frame/config/system_config.h"
#include "frame/seams/seam_call_log.h"
#include "signal/tx_tone.h"

namespace vxq {

namespace {

constexpr uint32_t kTickEvent = 34;
constexpr uint32_t kDigitEvent = 39;
constexpr uint32_t kSelfCallerIdModelClass = 21;
constexpr uint16_t kWaitWaiting = 0;
constexpr uint16_t kWaitIdle = 1;  // timed out or cancelled
constexpr uint16_t kWaitEndChar = 2;
constexpr uint16_t kWaitCount = 3;
constexpr uint32_t kDialTone = 0;
constexpr uint16_t kCallerIdBytes = 255;

uint16_t RingSize() { return RxDtmfBufSize != 0 ? RxDtmfBufSize : 200; }

uint16_t Load(const uint16_t& index, std::memory_order order = std::memory_order_acquire) {
  return std::atomic_ref<uint16_t>(const_cast<uint16_t&>(index)).load(order);
}
void Store(uint16_t& index, uint16_t value) { std::atomic_ref<uint16_t>(index).store(value, std::memory_order_release); }
void SetWaitArmed(ChannelRecord* ch, uint32_t on) {
  std::atomic_ref<uint32_t>(ch->WaitDtmfActive).store(on, std::memory_order_relaxed);
}

uint16_t Unread(uint16_t write, uint16_t read) {
  if (write == read) return 0;
  return read < write ? uint16_t(write - read) : uint16_t(write + RingSize() - read);
}

// Stores a digit unless the ring is full: unread digits are never
// overwritten, the new one is dropped. The count after the store, or -1.
int32_t PushDigit(uint8_t* ring, uint16_t& write, const uint16_t& read, uint8_t digit) {
  if (ring == nullptr) return -1;
  const uint16_t w = Load(write, std::memory_order_relaxed);
  const uint16_t next = uint16_t((w + 1) % RingSize());
  const uint16_t r = Load(read);
  if (next == r) return -1;
  ring[w] = digit;
  Store(write, next);
  return Unread(next, r);
}

uint32_t CopyUnread(const uint8_t* ring, const uint16_t& write, const uint16_t& read, char* out) {
  if (ring == nullptr) {
    out[0] = '\0';
    return 0;
  }
  const uint16_t w = Load(write);
  uint16_t r = Load(read);
  uint32_t n = 0;
  while (r != w) {
    out[n++] = char(ring[r]);
    r = uint16_t((r + 1) % RingSize());
  }
  out[n] = '\0';
  return n;
}

// The 16-bit digit of the events: the byte sign-extended.
uint32_t DigitParam(uint32_t count, uint8_t digit) {
  return (count << 16) | uint16_t(int16_t(int8_t(digit)));
}

bool IsCallerIdDigit(const ChannelRecord* ch) {
  const uint16_t state = ReadChState(*ch->CallData);
  const bool idleOrRinging = state == S_CALL_STANDBY || state == S_CALL_RINGING;
  if (ch->BoardModelClass == kSelfCallerIdModelClass) return idleOrRinging;
  if (ch->ChType == REC_CH && ch->HwFlag130 != 0) return false;
  return ch->Ring.CallerIdStyle == 0 && (ch->ChType == ANALOG_CH || ch->ChType == REC_CH) && idleOrRinging;
}

// A caller-ID digit: a gap longer than the inter-digit time-out starts a
// new number. The buffers hold 255 digits; later ones are dropped.
void AddCallerIdDigit(ChannelRecord* ch, uint8_t digit) {
  CallDataBlock& b = *ch->CallData;
  const uint32_t now = ch->Tick();
  if (b.CallerIdLen != 0 && uint64_t(TicksSince(b.DtmfCallerIdTimer, now)) * TickMs() >= b.DtmfCallerIDInterTimeOut) {
    b.CallerIdLen = 0;
    b.RawCallerIdLen = 0;
  }
  b.DtmfCallerIdTimer = now;
  if (b.CallerIdLen < kCallerIdBytes) b.CallerId[b.CallerIdLen++] = char(digit);
  if (b.RawCallerIdLen < kCallerIdBytes) b.RawCallerId[b.RawCallerIdLen++] = digit;
  PostChEvent(*ch, E_CHG_CIDExBuf, b.RawCallerIdLen);
}

bool InEndSet(const RxDtmfBlock& rx, char digit) {
  for (const char* p = rx.EndChars; *p != '\0'; ++p) {
    if (*p == digit) return true;
  }
  return false;
}

void AppendCollected(RxDtmfBlock& rx, char digit) {
  if (rx.CollectedCount < kWaitDtmfMaxDigits) rx.Collected[rx.CollectedCount++] = digit;
}

void EndWait(ChannelRecord* ch, uint16_t state) {
  ch->RxDtmf.WaitState = state;
  SetWaitArmed(ch, 0);
  PostChEvent(*ch, E_PROC_WaitDTMF, state);
}

// One digit of an armed or starting wait; true when it ended the wait.
bool CollectDigit(ChannelRecord* ch, char digit) {
  RxDtmfBlock& rx = ch->RxDtmf;
  rx.TicksSinceDigit = 0;
  if (InEndSet(rx, digit)) {
    if (rx.KeepEnd != 0) AppendCollected(rx, digit);
    EndWait(ch, kWaitEndChar);
    return true;
  }
  AppendCollected(rx, digit);
  if (rx.CollectedCount >= rx.WaitMaxDigits) {
    EndWait(ch, kWaitCount);
    return true;
  }
  return false;
}

}  // namespace

void InitRxDtmf(uint32_t board) {
  if (board >= uint32_t(kMaxBoards)) return;
  BoardRecord& b = BoardTable[board];
  for (uint32_t c = 0; b.ChArray != nullptr && c < b.ChCount; ++c) {
    ChannelRecord& ch = b.ChArray[c];
    RxDtmfBlock& rx = ch.RxDtmf;
    if (rx.RxDtmfCap == 0) continue;
    Store(rx.WriteIndex, 0);
    Store(rx.ReadIndex, 0);
    rx.WaitState = kWaitIdle;
    rx.OlderCollect = 0;
    rx.Handler = nullptr;
    rx.HandlerUser = 0;
    rx.RcvOnIdle = uint8_t(HwGetIsRcvDtmfOnIdle(board, int32_t(c)));
    rx.RecvState = -1;
    const int32_t type = HwGetBoardType(board);
    if (type == 5 || type == 13) EnableRxDtmf(&ch, rx.RcvOnIdle);
  }
}

void OnRxDtmf(ChannelRecord* ch, char digit) {
  NoteSeamCall("OnRxDtmf", int32_t(ch->Board), int32_t(ch->BoardCh), int32_t(digit));
  plat::CriticalSectionGuard hold(ChOperationLock);
  if (ch->ChType == STATION2_CH && ReadChState(*ch->CallData) == S_CALL_PICKUPED &&
      LoadTxToneState(*ch) == kDialTone && LoadShared(ch->Station.AutoStopTone) != 0) {
    StopTxTone(ch, 0);
  }
  if (IsCallerIdDigit(ch)) {
    AddCallerIdDigit(ch, uint8_t(digit));
    return;
  }
  RxDtmfBlock& rx = ch->RxDtmf;
  if (rx.RxDtmfCap == 0) return;
  if (WaitDtmfArmed(*ch) != 0) {
    WaitDtmfProc(ch, kDigitEvent, uint8_t(digit));
    return;
  }
  if (rx.RecvState == 0) return;
  const int32_t count = PushDigit(rx.RxRing, rx.WriteIndex, rx.ReadIndex, uint8_t(digit));
  if (count >= 0) PostChEvent(*ch, E_CHG_RcvDTMF, DigitParam(uint32_t(count), uint8_t(digit)));
}

void OnRxMf(ChannelRecord* ch, uint8_t digit) {
  NoteSeamCall("OnRxMf", int32_t(ch->Board), int32_t(ch->BoardCh), int32_t(digit));
  if (ch->BoardModelClass != kSelfCallerIdModelClass || ch->RxDtmf.RxDtmfCap == 0) return;
  plat::CriticalSectionGuard hold(ChOperationLock);
  const uint16_t state = ReadChState(*ch->CallData);
  if (state == S_CALL_STANDBY || state == S_CALL_RINGING) {
    AddCallerIdDigit(ch, digit);
    return;
  }
  RxDtmfBlock& rx = ch->RxDtmf;
  const int32_t count = PushDigit(rx.MfRing, rx.MfWriteIndex, rx.MfReadIndex, digit);
  if (count >= 0) PostChEvent(*ch, E_CHG_RcvMF, DigitParam(uint32_t(count), digit));
}

void WaitDtmfProc(ChannelRecord* ch, uint32_t event, uint32_t digit) {
  NoteSeamCall("WaitDtmfProc", int32_t(ch->Board), int32_t(ch->BoardCh), int32_t(event));
  plat::CriticalSectionGuard hold(ChOperationLock);
  if (WaitDtmfArmed(*ch) == 0) return;  // ended or cancelled meanwhile
  RxDtmfBlock& rx = ch->RxDtmf;
  if (event == kTickEvent) {
    if (++rx.TicksSinceDigit > rx.WaitTimeout) EndWait(ch, kWaitIdle);
  } else if (event == kDigitEvent) {
    CollectDigit(ch, char(digit));
  }
}

void EnableRxDtmf(ChannelRecord* ch, uint32_t on) {
  RxDtmfBlock& rx = ch->RxDtmf;
  const int32_t state = on != 0 ? 1 : 0;
  if (rx.RecvState == state) return;
  SendBoardCmd(ch->Board, uint16_t(ch->BoardCh), on != 0 ? BCMD_RX_DTMF_ON : BCMD_RX_DTMF_OFF, nullptr, 0);
  rx.RecvState = state;
}

uint32_t SetWaitDtmf(ChannelRecord* ch, uint32_t timeoutTicks, uint32_t maxDigits, const char* endChars,
                     uint32_t keepEnd) {
  RxDtmfBlock& rx = ch->RxDtmf;
  if (maxDigits > uint32_t(kWaitDtmfMaxDigits) || endChars == nullptr ||
      std::strlen(endChars) > size_t(kWaitDtmfEndCharsMax)) {
    SetLastError(ERR_PARAM, "Invalid parameter!");
    return 0;
  }
  if (WaitDtmfArmed(*ch) != 0) {
    SetLastError(ERR_STATE, "Channel already in wait-DTMF state!");
    return 0;
  }
  std::memset(rx.EndChars, 0, sizeof rx.EndChars);
  std::memcpy(rx.EndChars, endChars, std::strlen(endChars));
  rx.WaitMaxDigits = uint16_t(maxDigits);
  rx.WaitTimeout = timeoutTicks;
  rx.KeepEnd = keepEnd;
  rx.TicksSinceDigit = 0;
  rx.CollectedCount = 0;
  std::memset(rx.Collected, 0, sizeof rx.Collected);
  if (maxDigits == 0) {
    rx.WaitState = kWaitCount;
    PostChEvent(*ch, E_PROC_WaitDTMF, kWaitCount);
    return 1;
  }
  // Digits already received count first, oldest first.
  char digit;
  while (PopRxDtmf(ch, &digit) != 0) {
    if (CollectDigit(ch, digit)) return 1;
  }
  rx.WaitState = kWaitWaiting;
  SetWaitArmed(ch, 1);
  return 1;
}

uint16_t GetWaitDtmfResult(const ChannelRecord* ch, char* out) {
  const RxDtmfBlock& rx = ch->RxDtmf;
  std::memcpy(out, rx.Collected, sizeof rx.Collected);
  out[kWaitDtmfMaxDigits] = '\0';
  return rx.WaitState;
}

void CancelWaitDtmf(ChannelRecord* ch) {
  RxDtmfBlock& rx = ch->RxDtmf;
  if (rx.RxDtmfCap == 0) return;
  rx.WaitState = kWaitIdle;
  SetWaitArmed(ch, 0);
  rx.OlderCollect = 0;
}

uint32_t CheckRxDtmfOp(const ChannelRecord* ch) {
  if (ch->RxDtmf.RxDtmfCap == 0) SetLastError(ERR_NOT_SUPPORTED, "Receiving DTMF operation not supported!");
  return ch->RxDtmf.RxDtmfCap;
}

void ClearRxDtmfBuf(ChannelRecord* ch) {
  RxDtmfBlock& rx = ch->RxDtmf;
  Store(rx.ReadIndex, Load(rx.WriteIndex));
}

void ClearRxMfBuf(ChannelRecord* ch) {
  RxDtmfBlock& rx = ch->RxDtmf;
  Store(rx.MfReadIndex, Load(rx.MfWriteIndex));
}

uint16_t GetRxDtmfLen(const ChannelRecord* ch) {
  return Unread(Load(ch->RxDtmf.WriteIndex), Load(ch->RxDtmf.ReadIndex));
}

uint32_t PeekRxDtmf(const ChannelRecord* ch, char* out) {
  const RxDtmfBlock& rx = ch->RxDtmf;
  const uint16_t r = Load(rx.ReadIndex);
  if (rx.RxRing == nullptr || Load(rx.WriteIndex) == r) return 0;
  *out = char(rx.RxRing[r]);
  return 1;
}

uint32_t PopRxDtmf(ChannelRecord* ch, char* out) {
  RxDtmfBlock& rx = ch->RxDtmf;
  if (PeekRxDtmf(ch, out) == 0) return 0;
  Store(rx.ReadIndex, uint16_t((Load(rx.ReadIndex) + 1) % RingSize()));
  return 1;
}

uint32_t GetLastRxDtmf(const ChannelRecord* ch, char* out) {
  const RxDtmfBlock& rx = ch->RxDtmf;
  const uint16_t w = Load(rx.WriteIndex);
  if (rx.RxRing == nullptr || w == Load(rx.ReadIndex)) return 0;
  *out = char(rx.RxRing[w == 0 ? RingSize() - 1 : w - 1]);
  return 1;
}

uint32_t GetRxDtmfStr(const ChannelRecord* ch, char* out) {
  return CopyUnread(ch->RxDtmf.RxRing, ch->RxDtmf.WriteIndex, ch->RxDtmf.ReadIndex, out);
}

uint32_t GetRxMfStr(const ChannelRecord* ch, char* out) {
  return CopyUnread(ch->RxDtmf.MfRing, ch->RxDtmf.MfWriteIndex, ch->RxDtmf.MfReadIndex, out);
}

uint32_t GetRxDtmfStrA(ChannelRecord* ch) {
  if (ch->RxDtmf.DigitString == nullptr) return 0;
  return GetRxDtmfStr(ch, reinterpret_cast<char*>(ch->RxDtmf.DigitString));
}

}  // namespace vxq
