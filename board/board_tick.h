// The board tick (board message 0, every 8 ms): the time base of the whole
// driver. Each board's tick records its count and services its channels;
// the master board's tick also runs the driver-wide periodic work
// (conference, SS7 and ISDN services, progress events, application timers).
#pragma once

#include <cstdint>

#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "modules/contract/hw_contract.h"

namespace vxq {

inline constexpr uint32_t kTickEvent = 34;

// Handler of board message 0 (u32 tick count at data offset 0).
void OnBoardTickMsg(BoardRecord& board, BoardMsg& msg);
// One service pass over the channels of one board, in channel order.
void ServiceBoardChannels(BoardRecord& board, uint32_t tick);
// The master board's driver-wide work; delta is the ticks since its last tick.
void ServiceMasterTick(uint32_t tick, uint32_t delta);
// Voice detection of one channel, every second tick.
void VoiceDetectOnTimer(ChannelRecord& ch);

// The progress events of play and record (16, 18, 20, 21) of every usable
// application channel, in channel order: the master tick's step while event
// output is on. The play and record engines answer what it reports.
void ServiceProgressEvents(uint32_t tick);

// The report rules of memory play and record, apart from the channel so that
// they can be checked on their own. Each returns true with the value to
// post in *report and moves *last as the rule says.
// Modes 0 and 1: a crossing of the buffer's half (-1 into the second half,
// -2 back into the first; mode 1 reports only -2).
bool HalfCrossingReport(uint32_t mode, uint32_t offset, uint32_t* last, uint32_t half, int32_t* report);
// Mode 3: the offset moved at least one step past the mark; the mark moves
// one step on, wrapping at the buffer size.
bool StepReport(uint32_t offset, uint32_t* mark, uint32_t step, uint32_t size, int32_t* report);

// The voice-start look-back: the bytes recorded before the voice that go
// into the file, for a look-back time in ms, the record codec and the
// record buffer size.
uint32_t VoiceStartLookBack(uint32_t lookBackMs, uint32_t codec, uint32_t bufSize);

// Where the look-back bytes lie in the record buffer, and what follows a
// successful write. Two pieces when the span wraps is not needed: a wrapped
// span is written as its part at the end of the buffer, the rest goes with
// the next half.
struct VoiceStartSpan {
  uint32_t Begin;     // first byte in the buffer
  uint32_t Length;    // bytes to write
  uint32_t NewState;  // half state after the write
  bool SetPos;        // the written position becomes NewPos
  uint32_t NewPos;
};
VoiceStartSpan VoiceStartSpanOf(uint32_t halfState, uint32_t offset, uint32_t bufSize, uint32_t lookBack);

}  // namespace vxq
