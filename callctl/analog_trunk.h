// The analog trunk call machine: a loop-start line to an exchange. One
// machine per channel holds the call state; the application, the board
// tick, the tone analyser and the line-feature detectors drive it.
#pragma once

#include <cstdint>

namespace vxq {

struct ChannelRecord;

// One call event on the channel, under ChOperationLock for the whole run.
void AnalogChCallProc(ChannelRecord* ch, uint32_t event);
// 1 accepted; 0 with error 6 "Channel already pickuped!" while the line is held.
uint32_t AnalogPickup(ChannelRecord* ch);
// 1 accepted; 0 with error 6 "Channel already hanguped!" while the line is free.
uint32_t AnalogHangup(ChannelRecord* ch);
// 0 once the number is being dialled; -1 with error 6 outside S_CALL_PICKUPED.
int32_t AnalogAutoDial(ChannelRecord* ch, const char* number);
// The channel's answer time-out in seconds; 0 returns it to the default. Returns 0.
int32_t AnalogSetWaitAutoDialAnswerTime(ChannelRecord* ch, int32_t seconds);
// Set-up by InitCallControl: the channel starts in S_CALL_STANDBY.
void InitAnalogCh(ChannelRecord* ch);

}  // namespace vxq
