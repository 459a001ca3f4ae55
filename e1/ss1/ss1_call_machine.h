// The SS1 call machines: the China No.1 / MFC-R2 machine (SS1CallProc) and,
// by [SS1Config] ProtocolType, the CAS-only line-side, ASB and VPS machines
// (ss1_line_side.cpp). Ss1OnEvent is the one entry of them all; it runs
// the machine under ChOperationLock, whoever calls.
#pragma once

#include <cstdint>

namespace vxq {

struct ChannelRecord;

// 1 done (also for an event the state ignores), 0 refused with error 6.
// Returns 1 at once for a channel of a monitoring board.
uint32_t Ss1OnEvent(ChannelRecord* ch, uint32_t event);
uint32_t SS1CallProc(ChannelRecord* ch, uint32_t event);

// A new state clears the ticks in state and the ring delay, posts
// E_CHG_ChState and switches the echo canceller as the board model wants.
void SetSs1State(ChannelRecord* ch, uint32_t state);
// Call-control set-up of an SS1 channel of an ordinary board; with
// configuration (start-up) also the number hold-up, auto-send KB, the
// outgoing caller ID of its PCM, its call direction and KB, KD, KA.
void InitSs1Ch(ChannelRecord* ch, uint32_t withConfig);
// The channel back to idle: R2 reception, tone analysis, answering-machine
// detection, caller ID (AutoClearCallerIdBufOnHangup), DTMF, voice detection.
void Ss1ResetCh(ChannelRecord* ch);
// The media of an answered call: DTMF reception, voice detection, tone
// analysis and, with amd, answering-machine detection once per call.
void Ss1StartCallMedia(ChannelRecord* ch, bool amd);
// "<TQM@SS1CallProc> ERROR on Ch=%d: rcv E=%s when S=%s" on the channel's API line.
void Ss1BadEvent(ChannelRecord* ch, uint32_t event);
// A refused request: error 6 with the text and the application channel; 0.
uint32_t Ss1Reject(ChannelRecord* ch, const char* fmt);

// The CAS-only machines of ProtocolType 1 and 3, 2 and 4.
uint32_t Ss1LineSideProc(ChannelRecord* ch, uint32_t event);
uint32_t Ss1AsbProc(ChannelRecord* ch, uint32_t event);
uint32_t Ss1VpsProc(ChannelRecord* ch, uint32_t event);

// R2 codes of digits: '0' 10, '1'..'9' 1..9, 'B'..'F' 11..15 (caller IDs
// only the digits); 0 for a character that is skipped.
uint8_t Ss1DialCode(char c);
uint8_t Ss1CallerIdCode(char c);

}  // namespace vxq
