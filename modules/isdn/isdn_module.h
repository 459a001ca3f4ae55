// Inside the ISDN module: the instance, its links and their circuits, and
// the circuit's call as the Q.931 call control (q931_call.cpp) keeps it.
// The exports (isdn_module.cpp) take the module's lock; everything here
// runs under it. Events for the library are gathered and handed to its
// callback by DSS1MainLoop once the lock is released.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "modules/contract/isdn_contract.h"
#include "modules/isdn/lapd_link.h"
#include "modules/isdn/q931.h"

namespace isdn {

inline constexpr int32_t kTimeslots = 32;
inline constexpr uint32_t kTickMs = 8;
inline constexpr size_t kNumberMax = ISDN_TEXT_MAX - 1;

// Where a circuit's call stands on the wire.
enum class Phase : uint8_t {
  Null,             // no call
  OutSetup,         // SETUP sent (81)
  OutOverlap,       // SETUP ACKNOWLEDGE received, digits follow by INFORMATION (82)
  OutProceeding,    // CALL PROCEEDING received (86)
  OutDelivered,     // ALERTING received (9)
  InOverlap,        // SETUP without sending complete, SETUP ACKNOWLEDGE sent (84)
  InOffered,        // CALL PROCEEDING sent, not yet alerted (89)
  InAlerted,        // ALERTING sent (2)
  Active,           // CONNECT sent or received (3)
  DisconnectSent,   // our DISCONNECT waits for the RELEASE
  DisconnectRecvd,  // the far end's DISCONNECT waits for our RELEASE (7)
  ReleaseSent,      // our RELEASE waits for RELEASE COMPLETE
};
const char* PhaseName(Phase phase);

enum class Timer : uint8_t { None, T303, T305, T308, T302, Answer };

// What the far end sent for the call; kept until the next call.
struct Received {
  Q931Number called;     // with the digits INFORMATION added
  Q931Number first_called;  // the called number as the SETUP brought it
  Q931Number calling, calling_user, redirecting;
  Q931SubAddress called_sub, calling_sub;
  char display[kQ931TextMax + 1] = {};
  char progress[kQ931TextMax + 1] = {};
  char user_info[kQ931TextMax + 1] = {};
  uint8_t cause = 0;  // of the clearing, 0 none
};

struct Call {
  Phase phase = Phase::Null;
  uint16_t cr = 0;
  bool outgoing = false;  // our SETUP
  Timer timer = Timer::None;
  uint32_t timer_left = 0;  // ticks
  uint8_t retries = 0;
  bool local_clear = false;  // the application hung up first
  uint8_t answer_cause = 0;  // the cause our RELEASE carries instead of the hang-up's (96, 100)
  Q931Message setup;         // our SETUP, sent again when T303 runs out
};

struct Circuit {
  bool exists = false;
  int32_t attribute = ISDN_ATTR_BOTH;
  int32_t state = ISDN_CIRCUIT_UNAVAILABLE;
  uint64_t state_since = 0;  // loop count at the last change
  char tx_caller_id[ISDN_TEXT_MAX] = {};
  char tx_original_caller_id[ISDN_TEXT_MAX] = {};
  uint8_t tx_sub_address[ISDN_TEXT_MAX] = {};
  uint8_t tx_sub_length = 0;  // 0: a text
  uint8_t presentation = 0;
  int32_t num_type[2] = {0, 0};  // class 1 called, class 2 calling
  int32_t charge = 0;
  uint8_t kb = 1;
  int32_t auto_send_kb = 1;
  int32_t wait_answer_s = 60;
  Call call;
  Received rx;
};

enum class L3Route : uint8_t { CallControl, Tap };

struct Link {
  LapdLink lapd;
  uint32_t card_type = 0;
  std::vector<Bytes> in;  // frames taken, read at the next loop
  size_t in_bytes = 0;
  bool was_up = false;
  uint16_t next_cr = 1;
  L3Route route = L3Route::CallControl;
  std::vector<Bytes> tap;  // layer-3 messages for the test control, when routed there
  Circuit circuits[kTimeslots];
};

struct PendingEvent {
  int32_t link, ts, event, param;
  intptr_t number;  // circuit state 7: the pending reason
  uint16_t cause;   // dialling state 11: the cause word the data points to
  bool has_cause;
};

struct Module {
  std::mutex mu;
  std::vector<Link> links;
  int32_t user_links = 0;
  int32_t net_links = 0;
  Dss1EventCallback callback = nullptr;
  LapdTimers timers;
  uint64_t loops = 0;
  std::string last_error;
  std::vector<PendingEvent> events;
  int32_t log_enable = 0, log_mode = 0;
  int32_t log_hours = 1, log_keep = -1, log_total = -1;
  std::string log_folder;
  uint16_t wait_answer_s = 60;
};

extern Module g_module;

int32_t Fail(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Trace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
bool IsNetworkLink(int32_t link);

// The circuit's state as the library sees it; a change is reported
// (event 24), with the pending reason for state 7.
void SetCircuitState(int32_t link, int32_t ts, Circuit& c, int32_t state, intptr_t reason = 0);
// A dialling state (event 25); with a cause for the failure state 11.
void ReportDialState(int32_t link, int32_t ts, int32_t state, int32_t cause = -1);

// ---- Q.931 call control (q931_call.cpp) ----
// A layer-3 message the link received.
void Q931Receive(int32_t link, Link& l, const uint8_t* data, size_t len);
// One tick of the call timers of a link.
void Q931Tick(int32_t link, Link& l);
// The data link went down: every call of the link ends.
void Q931LinkDown(int32_t link, Link& l);
// The library's requests; 0, or -1 with the reason set.
int32_t Q931Dial(int32_t link, int32_t ts, const char* number, const char* sub, uint8_t subLength);
int32_t Q931AppendDigits(int32_t link, int32_t ts, const char* digits);
int32_t Q931Alert(int32_t link, int32_t ts);
int32_t Q931Answer(int32_t link, int32_t ts);
int32_t Q931Hangup(int32_t link, int32_t ts, int32_t reason);
// Pending reason of a far end's clearing with the cause.
intptr_t PendingReasonOfCause(uint8_t cause);

}  // namespace isdn
