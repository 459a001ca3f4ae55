// The E&M trunk: the line is seized and released with a signalling byte
// sent to the board (command 91), the far end's signalling comes back in
// board message 51, and the number goes out as DTMF once the seizure has
// settled. The application, the board tick and message 51 drive one
// machine per channel; its states are the shared call states.
#pragma once

#include <cstdint>

#include "vxq_j8/callctl_api.h"

namespace vxq {

struct ChannelRecord;

// Its states (S_CALL_EM_TXPHONUM, S_CALL_EM_WaitIdleCAS) and pending
// reasons (EM_USER_BUSY .. EM_REMOTE_NOANSWER) are the exported ones.
using enum ::TqmChState;
using enum ::TqmPendingReason;

// The far end's signalling code (bits 3..2 of the byte) as a call event: 54 + code.
enum EmCasEventCode : uint32_t {
  E_EM_CAS00 = 54,  // far end idle
  E_EM_CAS01 = 55,  // no meaning here
  E_EM_CAS10 = 56,  // far end seizes (incoming) or answers (outgoing)
  E_EM_CAS11 = 57,  // signalling fault
};

// Signalling bytes the driver sends.
inline constexpr uint8_t kEmCasSeized = 0x08;
inline constexpr uint8_t kEmCasIdle = 0x00;
// Ticks between the seizure and the first digit (520 ms at the 8-ms tick).
inline constexpr uint32_t kEmSeizeSettleTicks = 65;

// One call event on the channel; always 1. Runs under ChOperationLock.
uint32_t EmChCallProc(ChannelRecord* ch, uint32_t event);
// SetChCallState on the channel's call block.
void SetEmChState(ChannelRecord* ch, uint32_t state);
// Board command 91 with the signalling byte; the board's result.
int32_t SendEmCas(ChannelRecord* ch, uint8_t byte);
// Pick-up and hang-up: the machine's result. Never refused; a state that
// ignores the request leaves everything as it was.
int32_t EmPickup(ChannelRecord* ch);
int32_t EmHangup(ChannelRecord* ch);
// 0 once dialling is under way; -1 with error 6 outside S_CALL_PICKUPED,
// the error line written here. The export has checked the number (1..49
// characters) and leaves the dial string to this function.
int32_t EmAutoDial(ChannelRecord* ch, const char* number);
// Board message 51: the far end's signalling byte.
void OnEmCasMsg(ChannelRecord* ch, uint32_t type, const uint8_t* data, uint32_t length);
// Set-up by InitCallControl: DTMF reception on and emptied, and the channel
// waits in S_CALL_EM_WaitIdleCAS for the far end's first idle signal.
void InitEmCh(ChannelRecord* ch);

}  // namespace vxq
