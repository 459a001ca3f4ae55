// Line features of analog channels: the power amplifier, the speaker
// monitor (one channel hears another over the switching layer), the
// polarity-reversal detector and the loop-drop check of analog trunks.
//
// The per-board set-ups run when the channel records are built and again
// after a board was plugged in; the detector and the loop-drop check run
// from the board tick, the detector also at pick-up and hang-up.
#pragma once

#include <cstdint>

namespace vxq {

struct ChannelRecord;

// ---- Power amplifier ----
// Every channel of the board: capability 21, no speaker monitor, volume 0.
void InitPowerAmp(uint32_t board);
// The capability. When it is 0 and report is set: error 3 "Unsupported
// operation! \"Ch=%d\"", the channel becomes the log line's channel and its
// error line is written while API logging is on.
uint32_t CheckPowerAmpOp(ChannelRecord* ch, uint32_t report);
// Volume 0..7 goes to the board (command 62) and is kept: 0. Any other
// value changes nothing: error 8 and the channel's error line, -1.
int32_t SetPowerAmpVolume(ChannelRecord* ch, int32_t volume);

// ---- Speaker monitor ----
// The speaker channel hears the monitored one. Links either channel already
// takes part in are released first; a channel that listens to one channel
// and is monitored by another is refused (error 6, plain error line, 0).
// 1 once the link is made; 0 when switching could not make it, no field
// changed by the link itself.
uint32_t StartSpeakerMonitor(ChannelRecord* monitored, ChannelRecord* speaker);
// Ends the monitor of the monitored application channel on the speaker
// application channel: the link and both fields. Returns 1.
uint32_t StopSpeakerMonitor(int32_t monitoredCh, int32_t speakerCh);

// ---- Polarity reversal ----
// Every channel of the board: capability 62; where present an idle detector
// with no reversal counted and the board's present polarity.
void InitPolarRvrs(uint32_t board);
// The capability. When it is 0 and report is set: error 3 "Unsupported
// operation! \"Ch=%d\"" and the plain error line while API logging is on.
uint32_t CheckPolarRvrsOp(ChannelRecord* ch, uint32_t report);
// The detector: 2 hang-up (disarm), 6 the line was really taken (arm), 34
// the tick. Counted reversals go to the analog trunk machine as call event
// 7 first and are reported as E_CHG_PolarRvrsCount.
void PolarRvrsOnEvent(ChannelRecord* ch, uint32_t event);
// The DTMF transmitter calls this whenever it sends a flash: for one second
// reversals are not counted, and the one the flash causes becomes the
// reference.
void PolarRvrsOnFlash(ChannelRecord* ch);
uint32_t PolarRvrsCap(const ChannelRecord* ch);
// Reversals counted since the detector was armed.
uint16_t PolarRvrsCount(const ChannelRecord* ch);

// ---- Loop drop ----
// The tick (event 34) of an analog trunk while EnableKewlStart is set: a
// line whose voltage stays at or below KSVoltageThreshold for KSKeepTime
// during a conversation gives the machine call event 81.
void KewlStartOnTimer(ChannelRecord* ch, uint32_t event);

}  // namespace vxq
