// What joins a SIP call to a channel and its media: the dial-out of a
// channel, the start of a call's media from its SDP, and the two detaches
// that part a call from its channel when either side ends.
#pragma once

#include <cstdint>

#include "modules/contract/sip_contract.h"

namespace vxq {

struct SipCall;
struct SipChannel;

// referringDialog not 0: the call is a transfer that dialog asked for; the
// call keeps it in a slot of its own whose address is the stack's handle of
// the new leg (appHandle is not used).
int32_t SipCallLegDialOut(const char* from, const char* target, const char* option, intptr_t appHandle,
                          const char* publicAddr, uint32_t publicPort, int32_t appCh, int32_t redial,
                          int32_t referringDialog = 0);
// ev: the event whose dialog names the call's SDP.
int32_t SipUtilsStartMediaStreams(const SipStackEvent* ev, int32_t remoteGiven, int32_t useGiven,
                                  const SipMessage* given, SipCall* call);
int32_t SipUtilsCallDetachWithChannel(SipChannel* obj, int32_t state, int32_t reason, int32_t autoDial,
                                      int32_t failure, int32_t mode);
int32_t SipUtilsChannelDetachWithCall(SipChannel* obj, int32_t state);

// The media of a call from its two SDP descriptions (either may be null):
// the remote address, the payload type of the answering side, the
// directions, the telephone-event payload; then the RTP session and data
// paths (kind 21) or the DSP's session (kind 22). 0 also when there is no
// local media to start.
int32_t SipStartCallMedia(SipCall* call, SipSdp* local, SipSdp* remote, bool answerIsLocal, bool stunPort);

// The directions of the two sides stored in the call, with the local one
// made to fit a remote side that only sends or only receives.
void SipCallApplyDirections(SipCall* call, int32_t local, int32_t remote);
// The telephone-event payload type the remote media names (101 when it
// names none); 0 when the number is outside 96..127.
int32_t SipTelEventPayload(const SipSdpMedia* remote);

}  // namespace vxq
