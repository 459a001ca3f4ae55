// The recording-line channel (REC_CH): a high-impedance tap on an analog
// line that never takes or releases the line. A per-tick voltage service
// turns the board's voltage samples into a hook state (off line, on hook,
// off hook, and the breaks of flashes and dial pulses, with the ring swing
// of an on-hook line), and the call procedure turns the hook state into
// the channel's call state.
#pragma once

#include <cstdint>

#include "frame/tables/shared_word.h"
#include "vxq_j8/callctl_api.h"

namespace vxq {

struct ChannelRecord;

// Hook states of the voltage service.
enum RecHookState : uint16_t {
  REC_HOOK_OFFLINE = 0,     // no voltage on the line
  REC_HOOK_ON = 1,          // voltage above the hang-up voltage
  REC_HOOK_OFF = 2,         // at or below it
  REC_HOOK_BREAK = 3,       // back above it during an off-hook period
  REC_HOOK_CONFIRMING = 4,  // below it again after a break
};

// Its own call states S_CALL_OFFLINE and S_CALL_ANALOG_CLEAR are exported.
using enum ::TqmChState;

// The on-line count stops here; reaching it puts the line back on line.
inline constexpr uint16_t kOnLineTicks = 25;

// Line-voltage and microphone-gain set-up of every channel of the board,
// when its records are built and after it was plugged in again.
void InitLineVoltage(uint32_t board);
// Call-control set-up of a REC_CH channel; allBoards is set when every
// board is being set up (not after a hot plug).
void InitRecCh(ChannelRecord* ch, uint32_t allBoards);

// The per-tick voltage service (event 34) of a channel with the line-voltage
// capability, and the call procedure of every REC_CH channel, in this order.
void LineVoltageOnTimer(ChannelRecord* ch, uint32_t event);
void RecChCallProc(ChannelRecord* ch, uint32_t event);

// Pre-recording's set-up, per-tick step and stop on release are in
// callctl/prerecord.h.

}  // namespace vxq
