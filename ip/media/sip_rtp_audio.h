// The audio of SIP calls as RTP: on boards of IP kind 21 the library runs
// the RTP session with the stack module's RTP functions and the board
// exchanges coded audio with it through its IP data paths; on boards of
// kind 22 the board's DSP runs the session. Telephone events in and out,
// and what the RTP signals of a call's session report.
#pragma once

#include <cstdint>

#include "modules/contract/sip_contract.h"

namespace vxq {

struct SipCall;

// The RTP start of the SIP start-up: the engine and the packet callbacks
// for kind 21 boards, the DSP's telephone events for kind 22 boards.
int32_t SipRtpStackInit(bool kind21, bool kind22);
// Media of an incoming call answered with 183 (early media).
int32_t SipUtilsStartEarlyMedia(int32_t did, int32_t remoteGiven, int32_t useGiven, SipMessage* sent183, SipCall* call);
// The RTP session and the board's data paths of a call on a kind-21 board:
// 0, or -1 with everything undone.
int32_t sipSoundOpen(SipCall* call, const char* localAddr, uint32_t localPort, int32_t telEventPayload);
void sipSoundClose(SipCall* call);

// The board's packet callbacks of SIP calls (user: the call's number).
int32_t sipRtpSendPacketCb(int32_t user, int32_t second, uint8_t* data, int32_t length);
int32_t sipRtpRecvPacketCb(int32_t user, int32_t second, uint8_t* data, int32_t length);
int32_t SipCallRtpSend(SipCall* call, const uint8_t* data, int32_t length);
int32_t SipCallRtpRecv(SipCall* call, uint8_t* data, int32_t length);
// One telephone event of the digit: 0, or -1 (also for a call without a
// negotiated telephone-event payload type).
int32_t SipCallRtpSendDtmf(SipCall* call, int32_t digit);

// The RTP signals of a call's session (user: the call's number).
void sipRtpRecvDtmfEvent(int32_t session, int32_t event, int32_t error, intptr_t user);
void sipRtpRecvNetErrEvent(int32_t session, int32_t value, int32_t error, intptr_t user);
void sipRtpTimestampJump(int32_t session, int32_t value, int32_t error, intptr_t user);
void sipRtpPayloadChanged(int32_t session, int32_t payload, int32_t error, intptr_t user);
// Telephone events a kind-22 board's DSP detected.
int32_t sipDspRecvDtmfEvent(int32_t board, int32_t boardCh, int32_t event);

// The board codec (CodecFormat) of an RTP payload type: 0 -> 7, 8 -> 6,
// 18 -> 131, -1 for any other.
int32_t CodecOfPayload(int32_t payload);

}  // namespace vxq
