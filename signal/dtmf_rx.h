// DTMF and MF reception: the digits a board detects go, per channel, to an
// armed wait-DTMF, into the receive ring (with E_CHG_RcvDTMF), or, on
// analog lines in the idle and ringing states, into the caller-ID buffers
// (DTMF caller ID). The wait-DTMF collector ends by an end character, a
// digit count or an inter-digit time-out and reports once.
//
// Board messages and ticks run on the board poll thread, the exports on
// the application's; the wait and the digit path take ChOperationLock, the
// ring's readers take nothing (one writer per index).
#pragma once

#include <cstdint>

#include "frame/tables/channel_record.h"

namespace vxq {

// Per-board set-up of the receive-capable channels (start-up, plug-in).
void InitRxDtmf(uint32_t board);

// A digit from board message 4, or a pulse-dialled one of a recording line.
void OnRxDtmf(ChannelRecord* ch, char digit);
// An MF digit from board message 64 (channels of board model class 21 only).
void OnRxMf(ChannelRecord* ch, uint8_t digit);
// The wait engine: event 34 the tick (while the wait is armed), 39 a digit.
void WaitDtmfProc(ChannelRecord* ch, uint32_t event, uint32_t digit);

// Board command 21 (on) or 22 (off) when on differs from the last state sent.
void EnableRxDtmf(ChannelRecord* ch, uint32_t on);
// 1 started or finished at once, 0 refused with the last error set.
uint32_t SetWaitDtmf(ChannelRecord* ch, uint32_t timeoutTicks, uint32_t maxDigits, const char* endChars,
                     uint32_t keepEnd);
// The wait state; out gets the collected digits (52 bytes at least).
uint16_t GetWaitDtmfResult(const ChannelRecord* ch, char* out);
// Back to idle without an event.
void CancelWaitDtmf(ChannelRecord* ch);
// The capability; without it error 3 "Receiving DTMF operation not supported!".
uint32_t CheckRxDtmfOp(const ChannelRecord* ch);

void ClearRxDtmfBuf(ChannelRecord* ch);
void ClearRxMfBuf(ChannelRecord* ch);
uint16_t GetRxDtmfLen(const ChannelRecord* ch);
uint32_t PeekRxDtmf(const ChannelRecord* ch, char* out);
uint32_t PopRxDtmf(ChannelRecord* ch, char* out);
uint32_t GetLastRxDtmf(const ChannelRecord* ch, char* out);
// Copies the unread digits in order (RxDtmfBufSize bytes at most with the
// terminator) and returns their count; removes nothing.
uint32_t GetRxDtmfStr(const ChannelRecord* ch, char* out);
uint32_t GetRxMfStr(const ChannelRecord* ch, char* out);
// The same into the channel's own string buffer.
uint32_t GetRxDtmfStrA(ChannelRecord* ch);

// The wait-active flag, read by the board tick without a lock.
inline uint32_t WaitDtmfArmed(const ChannelRecord& ch) {
  return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(ch.WaitDtmfActive)).load(std::memory_order_relaxed);
}

}  // namespace vxq
