// The dispatch of the SIP stack's events: each event thread takes one
// event at a time under SipCardMgrLock and hands it to the handler of its
// type.
#pragma once

#include <cstddef>
#include <cstdint>

#include "modules/contract/sip_contract.h"

namespace vxq {

struct SipCall;

// 0 when an event was handled, -1 otherwise.
int32_t SipEventDispatch();

// The handlers; each gives 0 or -1 (only logged).
int32_t ProcessUnknowMsg(SipStackEvent* ev);
int32_t ProcessRegisterSucced(SipStackEvent* ev);
int32_t ProcessRegisterFailed(SipStackEvent* ev);
int32_t ProcessRecvInvite(SipStackEvent* ev);
int32_t ProcessRecvAck(SipStackEvent* ev);
int32_t ProcessRecv1xx(SipStackEvent* ev);
int32_t ProcessRecv180(SipStackEvent* ev);
int32_t ProcessRecv18x(SipStackEvent* ev);
int32_t ProcessRecv200(SipStackEvent* ev);
int32_t ProcessRecvErrResp(SipStackEvent* ev);
// timeout 0: a BYE or CANCEL; 1: the stack's time-out.
int32_t ProcessClosed(SipStackEvent* ev, int32_t timeout);
int32_t ProcessReleased(SipStackEvent* ev);
// A request inside a call's dialog, answered by its method.
int32_t ProcessRecvNewMsgInCall(SipStackEvent* ev);
// A re-INVITE of a call: 200 with the answer to its offer, the media
// closed until the ACK.
int32_t ProcessRecvReinvite(SipStackEvent* ev);
// A 3xx to our INVITE: a 302 is followed to its first Contact.
int32_t ProcessRecvRedirect(SipStackEvent* ev);
// The network lost (every IP channel unusable, its call ended) and back
// (the boards registered again, the channels free).
int32_t ProcessNetworkBroken(SipStackEvent* ev);
int32_t ProcessNetworkResumed(SipStackEvent* ev);
// The caller, long caller URI and called texts of the call from a request.
void SipCallTakeTexts(SipCall* call, const SipMessage* msg);

// The longest DTMF relay body part that is read.
inline constexpr size_t kDtmfRelayMax = 255;
// The digits of a DTMF relay body whose first line is "Signal=<value>"
// ended by CR or LF: the value's DTMF signals (0-9, *, #, A-D; a-d taken
// as A-D, anything else dropped) into digits (kDtmfRelayMax + 1 bytes).
// 0, or -1 when the body gives no digit.
int32_t ParseDtmfRelayBody(const char* text, size_t length, char* digits);

// The local end of a talking call whose in-call OPTIONS went unanswered
// (nothing is sent): pending reason IP_REMOTE_CRASH.
int32_t OptionsHangup(int32_t appCh);
// The last board registered with that user name, or -1.
int32_t SipFindBoardByUser(const char* user);

}  // namespace vxq
