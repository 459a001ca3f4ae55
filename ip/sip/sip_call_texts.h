// The names and numberings of SIP calls written to logs and shown to the
// application: call states with their ChState, reasons of state changes,
// and the text of a SIP status code.
#pragma once

#include <cstdint>

namespace vxq {

// A (text, code) table, searched from the top; ends in a null text.
struct SipNameRow {
  const char* text;
  int32_t code;
};
extern const SipNameRow kSipCallStateNames[];
extern const SipNameRow kSipCallReasonNames[];

// The text of a code in a table: "-?-" when absent.
const char* SipCallNameOf(int32_t code, const SipNameRow* table);
// The ChState a call state shows: -1 for a state without one.
int32_t SipCallStateToChState(int32_t state);
// "486 Busy Here" for 486; "-?-" for a code without a text.
const char* SipStatusText(int32_t status);

enum SipCallReason : int32_t {
  REASON_SEND_INVITING = 0,
  REASON_SEND_ACK = 1,
  REASON_SEND_CANCEL = 2,
  REASON_RECV_1XX = 3,
  REASON_WAIT_2XX_TIMEOUT = 4,
  REASON_CALLOUT_ACCEPTED = 5,
  REASON_REMOTE_REJECTED = 6,
  REASON_RECV_REDIRECTED = 7,
  REASON_WAIT_PICKUP_TIMEOUT = 8,
  REASON_REJECT_INCOMING = 9,
  REASON_ACCEPT_INCOMING = 10,
  REASON_RECV_ACK = 11,
  REASON_RECV_INVITE = 12,
  REASON_CLOSE_CALL = 13,
  REASON_RECV_BYE = 14,
  REASON_NETWORK_ERROR = 15,
  REASON_LOCAL_OPERATOR_FAIL = 16,
  REASON_PROCESS_RELEASE = 17,
  REASON_RECV_OTHER_18X = 18,
  REASON_UNKNOWN = 19,
};

}  // namespace vxq
