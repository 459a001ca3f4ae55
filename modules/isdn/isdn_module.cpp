// The ISDN module: one instance serves the user-side and the network-side
// links together (user links first). Every link runs its LAPD data link
// (lapd_link.cpp) over the frames the library pumps in and out, and keeps
// its circuits: attribute, state and what the library set for them. The
// circuits follow the data link: unavailable (11) until it is established,
// idle (0) while it is, reported through the library's callback from
// DSS1MainLoop. Calls run over them with Q.931 (q931_call.cpp); the
// getters read what the far end sent for the circuit's call.
//
// Every export takes the module's lock; the callback runs without it, so
// the library may call back into the module from inside it.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "modules/contract/isdn_contract.h"
#include "modules/isdn/isdn_control.h"
#include "modules/isdn/isdn_ini.h"
#include "modules/isdn/isdn_module.h"
#include "modules/isdn/lapd_link.h"

#ifndef ISDN_VERSION_MAJOR
#define ISDN_VERSION_MAJOR 4
#endif

#define ISDN_EXPORT extern "C" __attribute__((visibility("default")))

namespace isdn {
namespace {

enum Slot : int {
#define ISDN_FN(slot, ret, name, params, args) SLOT_##name = slot,
#include "modules/contract/isdn_functions.def"
};

const char* const kSlotNames[ISDN_MODULE_SLOTS] = {
#define ISDN_FN(slot, ret, name, params, args) #name,
#include "modules/contract/isdn_functions.def"
};

constexpr size_t kMsgInRoom = 1024;  // bytes of received frames a link holds before its next loop
constexpr size_t kTapLimit = 64;

std::atomic<uint64_t> g_calls[ISDN_MODULE_SLOTS];

using Guard = std::lock_guard<std::mutex>;

void Count(Slot slot) { g_calls[slot].fetch_add(1, std::memory_order_relaxed); }

Link* LinkAt(int32_t link) {
  if (link < 0 || static_cast<size_t>(link) >= g_module.links.size()) {
    Fail("Link %d is not an ISDN link of this module", link);
    return nullptr;
  }
  return &g_module.links[static_cast<size_t>(link)];
}

Circuit* CircuitAt(int32_t link, int32_t ts) {
  Link* l = LinkAt(link);
  if (l == nullptr) return nullptr;
  if (ts < 0 || ts >= kTimeslots || !l->circuits[ts].exists) {
    Fail("Timeslot %d of link %d carries no circuit", ts, link);
    return nullptr;
  }
  return &l->circuits[ts];
}

// E1 links carry circuits on timeslots 1..15 and 17..31, T1 links on 1..23.
bool IsBChannel(uint32_t cardType, int32_t ts) {
  if (cardType != 0) return ts >= 1 && ts <= 23;
  return ts >= 1 && ts <= 31 && ts != 16;
}

// The circuits follow their data link.
void FollowDataLink(int32_t link, Link& l) {
  const bool up = LapdEstablished(l.lapd);
  if (up == l.was_up) return;
  l.was_up = up;
  if (!up) Q931LinkDown(link, l);
  for (int32_t ts = 0; ts < kTimeslots; ++ts) {
    Circuit& c = l.circuits[ts];
    if (c.exists) SetCircuitState(link, ts, c, up ? ISDN_CIRCUIT_IDLE : ISDN_CIRCUIT_UNAVAILABLE);
  }
}

void CopyText(char* buf, const char* text) {
  if (buf == nullptr) return;
  std::snprintf(buf, ISDN_TEXT_MAX, "%s", text != nullptr ? text : "");
}

// Runs the events gathered under the lock, without it.
void Deliver() {
  std::vector<PendingEvent> events;
  Dss1EventCallback cb = nullptr;
  {
    Guard g(g_module.mu);
    events.swap(g_module.events);
    cb = g_module.callback;
  }
  if (cb == nullptr) return;
  for (PendingEvent& e : events) {
    void* data = nullptr;
    if (e.event == ISDN_EVT_CIRCUIT_STATE) data = reinterpret_cast<void*>(e.number);
    if (e.has_cause) data = &e.cause;
    cb(e.link, e.ts, e.event, e.param, data);
  }
}

long MsToTicks(long ms) { return (ms + static_cast<long>(kTickMs) - 1) / static_cast<long>(kTickMs); }

// The module's own keys in [ISDN] (times in milliseconds); false with the
// reason for a value out of range.
bool ReadTimers(const std::map<std::string, std::string>& keys, LapdTimers* out) {
  struct Key {
    const char* name;
    long def, low, high;
    bool ms;
    uint32_t* field;
  };
  LapdTimers t;
  const Key table[] = {
      {"LapdT200", 1000, 100, 60000, true, &t.t200},  {"LapdT203", 10000, 1000, 600000, true, &t.t203},
      {"LapdN200", 3, 1, 16, false, &t.n200},          {"LapdWindow", 7, 1, 127, false, &t.k},
      {"LapdRetry", 2000, 100, 600000, true, &t.retry},
  };
  for (const Key& k : table) {
    const long v = IniInt(keys, k.name, k.def);
    if (v < k.low || v > k.high) {
      Fail("[ISDN] %s=%ld out of range (%ld..%ld)", k.name, v, k.low, k.high);
      return false;
    }
    *k.field = static_cast<uint32_t>(k.ms ? MsToTicks(v) : v);
  }
  *out = t;
  return true;
}

int32_t Init(const char* config, Dss1EventCallback callback, const uint32_t* cardTypes) {
  std::map<std::string, std::string> keys;
  if (!ReadIniSection(config, "ISDN", &keys)) {
    Fail("Can not read section [ISDN] of %s", config != nullptr ? config : "(null)");
    return 0;
  }
  const long mode = IniInt(keys, "UseISDNMode", 0);
  const long user = mode == 0 || mode == 2 ? IniInt(keys, "TotalUserLinker", 0) : 0;
  const long net = mode == 1 || mode == 2 ? IniInt(keys, "TotalNetLinker", 0) : 0;
  if (user < 0 || net < 0 || user + net > ISDN_MAX_LINKS) {
    Fail("%ld user and %ld network links: at most %d in all", user, net, ISDN_MAX_LINKS);
    return 0;
  }
  LapdTimers timers;
  if (!ReadTimers(keys, &timers)) return 0;
  // Each call sets the instance up afresh: both sides hand over the same
  // file and table, and nothing runs between their calls.
  g_module.timers = timers;
  g_module.user_links = static_cast<int32_t>(user);
  g_module.net_links = static_cast<int32_t>(net);
  g_module.callback = callback;
  g_module.events.clear();
  g_module.links.clear();
  g_module.links.resize(static_cast<size_t>(user + net));
  g_module.wait_answer_s = 60;
  for (size_t n = 0; n < g_module.links.size(); ++n) {
    Link& l = g_module.links[n];
    l.card_type = cardTypes != nullptr ? cardTypes[n] : 0;
    LapdInit(l.lapd, static_cast<long>(n) >= user, timers);
    for (int32_t ts = 0; ts < kTimeslots; ++ts) {
      l.circuits[ts] = Circuit{};
      l.circuits[ts].exists = IsBChannel(l.card_type, ts);
    }
    LapdStart(l.lapd);
  }
  g_module.last_error.clear();
  return 1;
}

void Loop() {
  ++g_module.loops;
  for (size_t n = 0; n < g_module.links.size(); ++n) {
    Link& l = g_module.links[n];
    const int32_t link = static_cast<int32_t>(n);
    for (const Bytes& f : l.in) LapdReceive(l.lapd, f.data(), f.size());
    l.in.clear();
    l.in_bytes = 0;
    LapdTick(l.lapd);
    FollowDataLink(link, l);
    while (!l.lapd.l3_in.empty()) {
      Bytes m = std::move(l.lapd.l3_in.front());
      l.lapd.l3_in.pop_front();
      if (l.route == L3Route::Tap) {
        if (l.tap.size() >= kTapLimit) l.tap.erase(l.tap.begin());
        l.tap.push_back(std::move(m));
      } else if (LapdEstablished(l.lapd)) {
        Q931Receive(link, l, m.data(), m.size());
      }
    }
    Q931Tick(link, l);
  }
}

// The next idle circuit that may call out on one link, after prev_ts.
int32_t NextIdleOn(Link& l, int32_t prevTs) {
  for (int32_t ts = prevTs < 0 ? 0 : prevTs + 1; ts < kTimeslots; ++ts) {
    const Circuit& c = l.circuits[ts];
    if (c.exists && c.state == ISDN_CIRCUIT_IDLE && (c.attribute == ISDN_ATTR_OUT || c.attribute == ISDN_ATTR_BOTH)) {
      return ts;
    }
  }
  return 0;
}

// A received text into the library's buffer; its length.
int32_t GiveText(char* buf, const char* text) {
  CopyText(buf, text);
  return static_cast<int32_t>(std::strlen(text) < kNumberMax ? std::strlen(text) : kNumberMax);
}

// A received sub-address: the characters of the text form, the bytes of
// the binary one; their count.
int32_t GiveSubAddress(char* buf, const Q931SubAddress& sub) {
  if (!sub.present) return GiveText(buf, "");
  if (sub.type == 0) return GiveText(buf, reinterpret_cast<const char*>(sub.bytes));
  if (buf != nullptr) {
    std::memset(buf, 0, ISDN_TEXT_MAX);
    std::memcpy(buf, sub.bytes, sub.length);
  }
  return sub.length;
}

}  // namespace

Module g_module;

int32_t Fail(const char* fmt, ...) {
  char text[ISDN_ERR_MSG_SIZE];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  g_module.last_error = text;
  return -1;
}

void Trace(const char* fmt, ...) {
  if (g_module.log_enable != 2) return;
  va_list ap;
  va_start(ap, fmt);
  std::fprintf(stderr, "<DSS1> ");
  std::vfprintf(stderr, fmt, ap);
  std::fprintf(stderr, "\n");
  va_end(ap);
}

bool IsNetworkLink(int32_t link) { return link >= g_module.user_links; }

void SetCircuitState(int32_t link, int32_t ts, Circuit& c, int32_t state, intptr_t reason) {
  if (c.state == state) return;
  c.state = state;
  c.state_since = g_module.loops;
  g_module.events.push_back({link, ts, ISDN_EVT_CIRCUIT_STATE, state, reason, 0, false});
}

void ReportDialState(int32_t link, int32_t ts, int32_t state, int32_t cause) {
  g_module.events.push_back({link, ts, ISDN_EVT_DIAL_STATE, state, 0, uint16_t(cause < 0 ? 0 : cause), cause >= 0});
}

}  // namespace isdn

using namespace isdn;

#define ENTER(name) \
  Count(SLOT_##name); \
  Guard guard(g_module.mu)

// ---- Version, start and the stubs the library binds but never calls ----

ISDN_EXPORT int32_t DSS1GetVersion(uint32_t* major, uint32_t* minor, uint32_t* build, uint32_t* revision) {
  Count(SLOT_DSS1GetVersion);
  if (major != nullptr) *major = ISDN_VERSION_MAJOR;
  if (minor != nullptr) *minor = 0;
  if (build != nullptr) *build = 0;
  if (revision != nullptr) *revision = 1;
  return 0;
}

ISDN_EXPORT int32_t DSS1VarInit0(const char* config, Dss1EventCallback callback, const uint32_t* card_types) {
  ENTER(DSS1VarInit0);
  return Init(config, callback, card_types);
}

ISDN_EXPORT int32_t DSS1Close(void) {
  ENTER(DSS1Close);
  for (Link& l : g_module.links) LapdStop(l.lapd);
  g_module.links.clear();
  g_module.events.clear();
  g_module.callback = nullptr;
  return 0;
}

ISDN_EXPORT int32_t DSS1SetMaxLinker(int32_t links) {
  ENTER(DSS1SetMaxLinker);
  return links >= 0 && links <= ISDN_MAX_LINKS ? 0 : Fail("%d links: at most %d", links, ISDN_MAX_LINKS);
}
ISDN_EXPORT int32_t DSS1GetMaxLinker(void) {
  ENTER(DSS1GetMaxLinker);
  return ISDN_MAX_LINKS;
}
// Time-outs of a link: the module keeps its own timers ([ISDN] Lapd*).
#define ISDN_LINK_STUB(name, params)         \
  ISDN_EXPORT int32_t name params {          \
    ENTER(name);                             \
    return LinkAt(link) != nullptr ? 0 : -1; \
  }
ISDN_LINK_STUB(DSS1SetDialTimeOut, (int32_t link, int32_t))
ISDN_LINK_STUB(DSS1GetDialTimeOut, (int32_t link))
ISDN_LINK_STUB(DSS1SetRestartTimeOut, (int32_t link, int32_t))
ISDN_LINK_STUB(DSS1GetRestartTimeOut, (int32_t link))
ISDN_LINK_STUB(DSS1SetEstablishTimeOut, (int32_t link, int32_t))
ISDN_EXPORT int32_t DSS1SearchIdleCallOutCircuit(int32_t link) {
  ENTER(DSS1SearchIdleCallOutCircuit);
  Link* l = LinkAt(link);
  return l != nullptr ? NextIdleOn(*l, -1) : -1;
}
ISDN_EXPORT int32_t DSS1GetLinkerStatus(int32_t link) {
  ENTER(DSS1GetLinkerStatus);
  Link* l = LinkAt(link);
  return l != nullptr ? l->lapd.state : -1;
}
ISDN_EXPORT int32_t DSS1GetRestartFailCic(int32_t link, int32_t) {
  ENTER(DSS1GetRestartFailCic);
  return LinkAt(link) != nullptr ? 0 : -1;
}
ISDN_EXPORT int32_t DSS1ChkAutoDial(int32_t link, int32_t ts) {
  ENTER(DSS1ChkAutoDial);
  return CircuitAt(link, ts) != nullptr ? 0 : -1;
}
ISDN_EXPORT int32_t DSS1GetReadLapdMsgLen(int32_t link) {
  ENTER(DSS1GetReadLapdMsgLen);
  Link* l = LinkAt(link);
  if (l == nullptr) return -1;
  return l->lapd.out.empty() ? 0 : static_cast<int32_t>(l->lapd.out.front().size());
}

// ---- Circuits ----

ISDN_EXPORT int32_t DSS1SetCircuitAttribute(int32_t link, int32_t ts, int32_t attribute) {
  ENTER(DSS1SetCircuitAttribute);
  Circuit* c = CircuitAt(link, ts);
  if (c == nullptr) return -1;
  if (attribute < ISDN_ATTR_IN || attribute > ISDN_ATTR_BLOCKED) return Fail("Circuit attribute %d unknown", attribute);
  c->attribute = attribute;
  return 0;
}

ISDN_EXPORT int32_t DSS1GetCircuitAttribute(int32_t link, int32_t ts) {
  ENTER(DSS1GetCircuitAttribute);
  Circuit* c = CircuitAt(link, ts);
  return c != nullptr ? c->attribute : -1;
}

ISDN_EXPORT int32_t DSS1SearchNextIdleCallOutCircuit(int32_t side, int32_t prev_ts, int32_t* link,
                                                     int32_t this_link_only) {
  ENTER(DSS1SearchNextIdleCallOutCircuit);
  if (link == nullptr || (side != 0 && side != 1)) return Fail("Invalid search of side %d", side);
  const int32_t first = side == 0 ? 0 : g_module.user_links;
  const int32_t end = side == 0 ? g_module.user_links : g_module.user_links + g_module.net_links;
  int32_t n = *link < first ? first : *link;
  for (int32_t prev = prev_ts; n < end; ++n, prev = -1) {
    const int32_t ts = NextIdleOn(g_module.links[static_cast<size_t>(n)], prev);
    if (ts > 0) {
      *link = n;
      return ts;
    }
    if (this_link_only != 0) break;
  }
  return 0;
}

ISDN_EXPORT int32_t DSS1GetChStat(int32_t link, int32_t ts) {
  ENTER(DSS1GetChStat);
  Circuit* c = CircuitAt(link, ts);
  return c != nullptr ? c->state : -1;
}

ISDN_EXPORT int32_t DSS1GetCircuitStateKeepTime(int32_t link, int32_t ts) {
  ENTER(DSS1GetCircuitStateKeepTime);
  Circuit* c = CircuitAt(link, ts);
  return c != nullptr ? static_cast<int32_t>(g_module.loops - c->state_since) : -1;
}

ISDN_EXPORT int32_t DSS1SetTxCallerId(int32_t link, int32_t ts, const char* number) {
  ENTER(DSS1SetTxCallerId);
  Circuit* c = CircuitAt(link, ts);
  if (c == nullptr) return -1;
  if (number != nullptr && std::strlen(number) > kNumberMax) return Fail("Caller number longer than %zu", kNumberMax);
  CopyText(c->tx_caller_id, number);
  return 0;
}

ISDN_EXPORT int32_t DSS1GetTxCallerId(int32_t link, int32_t ts, char* buf) {
  ENTER(DSS1GetTxCallerId);
  Circuit* c = CircuitAt(link, ts);
  if (c == nullptr) return -1;
  CopyText(buf, c->tx_caller_id);
  return static_cast<int32_t>(std::strlen(c->tx_caller_id));
}

ISDN_EXPORT int32_t DSS1SetTxOriginalCallerID(int32_t link, int32_t ts, const char* number) {
  ENTER(DSS1SetTxOriginalCallerID);
  Circuit* c = CircuitAt(link, ts);
  if (c == nullptr) return -1;
  if (number != nullptr && std::strlen(number) > kNumberMax) return Fail("Caller number longer than %zu", kNumberMax);
  CopyText(c->tx_original_caller_id, number);
  return 0;
}

ISDN_EXPORT int32_t DSS1SetTxSubAddress(int32_t link, int32_t ts, const char* sub_address, uint8_t length) {
  ENTER(DSS1SetTxSubAddress);
  Circuit* c = CircuitAt(link, ts);
  if (c == nullptr) return -1;
  const size_t n = length != 0 ? length : (sub_address != nullptr ? std::strlen(sub_address) : 0);
  if (n > kNumberMax) return Fail("Sub-address longer than %zu", kNumberMax);
  std::memset(c->tx_sub_address, 0, sizeof c->tx_sub_address);
  if (n != 0 && sub_address != nullptr) std::memcpy(c->tx_sub_address, sub_address, n);
  c->tx_sub_length = length;
  return 0;
}

ISDN_EXPORT int32_t DSS1GetTxCallerSubAddress(int32_t link, int32_t ts, char* buf) {
  ENTER(DSS1GetTxCallerSubAddress);
  Circuit* c = CircuitAt(link, ts);
  if (c == nullptr) return -1;
  if (buf != nullptr) std::memcpy(buf, c->tx_sub_address, sizeof c->tx_sub_address);
  return c->tx_sub_length != 0 ? c->tx_sub_length : static_cast<int32_t>(std::strlen(
                                                                                 reinterpret_cast<const char*>(c->tx_sub_address)));
}

ISDN_EXPORT int32_t Dss1SetCallerIdPresent(int32_t link, int32_t ts, uint8_t presentation) {
  ENTER(Dss1SetCallerIdPresent);
  Circuit* c = CircuitAt(link, ts);
  if (c == nullptr) return -1;
  c->presentation = presentation;
  return 0;
}

ISDN_EXPORT int32_t DSS1SetNumType(int32_t link, int32_t ts, int32_t number_class, int32_t type) {
  ENTER(DSS1SetNumType);
  Circuit* c = CircuitAt(link, ts);
  if (c == nullptr) return -1;
  if (number_class != 1 && number_class != 2) return Fail("Number class %d unknown", number_class);
  if (type < 0 || type > 7) return Fail("Type of number %d out of range (0..7)", type);
  c->num_type[number_class - 1] = type;
  return 0;
}

ISDN_EXPORT int32_t DSS1GetNumType(int32_t link, int32_t ts, int32_t number_class, int32_t* type) {
  ENTER(DSS1GetNumType);
  Circuit* c = CircuitAt(link, ts);
  if (c == nullptr) return -1;
  if (number_class != 1 && number_class != 2) return Fail("Number class %d unknown", number_class);
  if (type != nullptr) *type = c->num_type[number_class - 1];
  return 0;
}

ISDN_EXPORT int32_t DSS1SetCharge(int32_t link, int32_t ts, int32_t charge) {
  ENTER(DSS1SetCharge);
  Circuit* c = CircuitAt(link, ts);
  if (c == nullptr) return -1;
  c->charge = charge;
  return 0;
}

ISDN_EXPORT int32_t Dss1GetAutoSendKBFlag(int32_t link, int32_t ts) {
  ENTER(Dss1GetAutoSendKBFlag);
  Circuit* c = CircuitAt(link, ts);
  return c != nullptr ? c->auto_send_kb : -1;
}
ISDN_EXPORT int32_t Dss1GetKB(int32_t link, int32_t ts) {
  ENTER(Dss1GetKB);
  Circuit* c = CircuitAt(link, ts);
  return c != nullptr ? c->kb : -1;
}
ISDN_EXPORT int32_t Dss1SetKB(int32_t link, int32_t ts, uint8_t kb) {
  ENTER(Dss1SetKB);
  Circuit* c = CircuitAt(link, ts);
  if (c == nullptr) return -1;
  c->kb = kb;
  return 0;
}
ISDN_EXPORT int32_t Dss1EnableAutoSendKB(int32_t link, int32_t ts, int32_t flag) {
  ENTER(Dss1EnableAutoSendKB);
  Circuit* c = CircuitAt(link, ts);
  if (c == nullptr) return -1;
  c->auto_send_kb = flag != 0 ? 1 : 0;
  return 0;
}

ISDN_EXPORT int32_t DSS1SetMaxWaitAutoDialAnswerTime(uint16_t seconds) {
  ENTER(DSS1SetMaxWaitAutoDialAnswerTime);
  g_module.wait_answer_s = seconds;
  for (Link& l : g_module.links) {
    for (Circuit& c : l.circuits) c.wait_answer_s = seconds;
  }
  return 0;
}

ISDN_EXPORT int32_t DSS1SetMaxWaitAutoDialAnswerTimeEx(int32_t link, int32_t ts, int32_t seconds) {
  ENTER(DSS1SetMaxWaitAutoDialAnswerTimeEx);
  Circuit* c = CircuitAt(link, ts);
  if (c == nullptr) return -1;
  if (seconds < 0) return Fail("Answer wait %d out of range", seconds);
  c->wait_answer_s = seconds;
  return 0;
}

// What the far end sent for the circuit's call.
#define ISDN_RX_TEXT(name, expr)                                  \
  ISDN_EXPORT int32_t name(int32_t link, int32_t ts, char* buf) { \
    ENTER(name);                                                  \
    Circuit* c = CircuitAt(link, ts);                             \
    if (c == nullptr) return -1;                                  \
    const Received& rx = c->rx;                                   \
    return expr;                                                  \
  }
ISDN_RX_TEXT(DSS1GetPhoNumStr, GiveText(buf, rx.called.digits))
ISDN_RX_TEXT(DSS1GetCallerId, GiveText(buf, rx.calling.digits))
ISDN_RX_TEXT(DSS1GetUserCallerId, GiveText(buf, rx.calling_user.digits))
ISDN_RX_TEXT(DSS1GetFollowMeCallerId, GiveText(buf, rx.first_called.digits))
ISDN_RX_TEXT(DSS1GetRedirectNum, GiveText(buf, rx.redirecting.digits))
ISDN_RX_TEXT(DSS1GetSubAddress, GiveSubAddress(buf, rx.called_sub))
ISDN_RX_TEXT(DSS1GetCallerSubAddress, GiveSubAddress(buf, rx.calling_sub))
ISDN_RX_TEXT(DSS1GetDisplayMsg, GiveText(buf, rx.display))
ISDN_RX_TEXT(DSS1GetProgressMsg, GiveText(buf, rx.progress))
ISDN_RX_TEXT(DSS1GetUserInfo, GiveText(buf, rx.user_info))
// The cause of the clearing, its name into buf (0: none yet).
ISDN_RX_TEXT(DSS1GetDiscReason, (GiveText(buf, rx.cause != 0 ? Q931CauseName(rx.cause) : ""), int32_t(rx.cause)))
ISDN_EXPORT int32_t DSS1GetPhoNumLen(int32_t link, int32_t ts) {
  ENTER(DSS1GetPhoNumLen);
  Circuit* c = CircuitAt(link, ts);
  return c != nullptr ? c->rx.called.length : -1;
}
// The reason of a redirecting number the call brought (0 unknown or none).
ISDN_EXPORT int32_t DSS1GetRedirReason(int32_t link, int32_t ts) {
  ENTER(DSS1GetRedirReason);
  Circuit* c = CircuitAt(link, ts);
  return c != nullptr ? c->rx.redirecting.reason : -1;
}

ISDN_EXPORT int32_t DSS1GetLastErrMsg(char* buf) {
  ENTER(DSS1GetLastErrMsg);
  if (buf == nullptr || g_module.last_error.empty()) return 0;
  std::snprintf(buf, ISDN_ERR_MSG_SIZE, "%s", g_module.last_error.c_str());
  return 1;
}

// ---- Call control ----

ISDN_EXPORT int32_t DSS1AutoDial(int32_t link, int32_t ts, const char* number, const char* sub_address,
                                 uint8_t sub_length) {
  ENTER(DSS1AutoDial);
  return Q931Dial(link, ts, number, sub_address, sub_length);
}
ISDN_EXPORT int32_t DSS1Alerting(int32_t link, int32_t ts) {
  ENTER(DSS1Alerting);
  return Q931Alert(link, ts);
}
ISDN_EXPORT int32_t DSS1PickUp(int32_t link, int32_t ts) {
  ENTER(DSS1PickUp);
  return Q931Answer(link, ts);
}
ISDN_EXPORT int32_t DSS1HangUp(int32_t link, int32_t ts, int32_t reason) {
  ENTER(DSS1HangUp);
  if (reason < 0 || reason > 3) return Fail("Hang-up reason %d out of range (0..3)", reason);
  return Q931Hangup(link, ts, reason);
}
ISDN_EXPORT int32_t DSS1AppendPhoNum(int32_t link, int32_t ts, const char* digits) {
  ENTER(DSS1AppendPhoNum);
  return Q931AppendDigits(link, ts, digits);
}

// ---- The link layer ----

ISDN_EXPORT int32_t DSS1MainLoop(void) {
  {
    ENTER(DSS1MainLoop);
    Loop();
  }
  Deliver();
  return 0;
}

ISDN_EXPORT int32_t DSS1WriteLapdMsg(int32_t link, uint16_t length, const uint8_t* frame) {
  ENTER(DSS1WriteLapdMsg);
  Link* l = LinkAt(link);
  if (l == nullptr) return -1;
  if (length > kMsgInRoom - l->in_bytes) return 0;  // offered again once the loop has read the rest
  // A frame that is none is taken all the same, so it never blocks the
  // queue behind it; the link counts it when it reads it.
  if (frame != nullptr && length != 0) l->in.emplace_back(frame, frame + length);
  l->in_bytes += length;
  Trace("link %d in %u bytes", link, static_cast<unsigned>(length));
  return 1;
}

ISDN_EXPORT int32_t DSS1ReadLapdMsg(int32_t link, uint8_t* buf) {
  ENTER(DSS1ReadLapdMsg);
  Link* l = LinkAt(link);
  if (l == nullptr || buf == nullptr) return l == nullptr ? -1 : 0;
  if (l->lapd.out.empty()) return 0;
  const Bytes& f = l->lapd.out.front();
  const size_t n = f.size() < ISDN_FRAME_BUF_SIZE ? f.size() : ISDN_FRAME_BUF_SIZE;
  std::memcpy(buf, f.data(), n);
  l->lapd.out.pop_front();
  return static_cast<int32_t>(n);
}

ISDN_EXPORT int32_t DSS1GetMsgInFree(int32_t link) {
  ENTER(DSS1GetMsgInFree);
  Link* l = LinkAt(link);
  return l != nullptr ? static_cast<int32_t>(kMsgInRoom - l->in_bytes) : -1;
}

ISDN_EXPORT int32_t DSS1UpdateLapdStatus(int32_t link, uint16_t word0, uint16_t word1, uint16_t word2) {
  ENTER(DSS1UpdateLapdStatus);
  Link* l = LinkAt(link);
  if (l == nullptr) return -1;
  (void)word2;  // our own state as the board last heard it
  LapdSetLayer1(l->lapd, word0 == ISDN_L1_UP && word1 == ISDN_DCHANNEL_OPEN);
  FollowDataLink(link, *l);
  return 0;
}

ISDN_EXPORT int32_t DSS1UpdateLapdCommand(int32_t link, uint8_t* command) {
  ENTER(DSS1UpdateLapdCommand);
  Link* l = LinkAt(link);
  if (l == nullptr || command == nullptr) return -1;
  if (l->lapd.commands.empty()) return 0;
  std::memcpy(command, l->lapd.commands.front().data(), 4);
  l->lapd.commands.pop_front();
  return 1;
}

ISDN_EXPORT int32_t DSS1StartLinker(int32_t link) {
  ENTER(DSS1StartLinker);
  Link* l = LinkAt(link);
  if (l == nullptr) return -1;
  LapdStart(l->lapd);
  return 0;
}

ISDN_EXPORT int32_t DSS1StopLinker(int32_t link) {
  ENTER(DSS1StopLinker);
  Link* l = LinkAt(link);
  if (l == nullptr) return -1;
  LapdStop(l->lapd);
  l->in.clear();
  l->in_bytes = 0;
  FollowDataLink(link, *l);
  return 0;
}

// ---- The module's own log ----

ISDN_EXPORT int32_t DSS1SetLogEnable(int32_t enable, int32_t mode) {
  ENTER(DSS1SetLogEnable);
  if (enable < 0 || enable > 2) return Fail("Log switch %d out of range (0..2)", enable);
  g_module.log_enable = enable;
  g_module.log_mode = mode;
  return 0;
}

ISDN_EXPORT int32_t DSS1SetLogAttribute(int32_t hours, int32_t keep, int32_t total, const char* folder) {
  ENTER(DSS1SetLogAttribute);
  if (hours < 1) return Fail("Hours per log file %d out of range", hours);
  g_module.log_hours = hours;
  g_module.log_keep = keep;
  g_module.log_total = total;
  g_module.log_folder = folder != nullptr ? folder : "";
  return 0;
}

// ---- Control interface ----

ISDN_EXPORT int32_t Dss1CtlSendL3(int32_t link, const uint8_t* data, uint16_t length) {
  Guard guard(g_module.mu);
  Link* l = LinkAt(link);
  if (l == nullptr || data == nullptr) return -1;
  return LapdSendL3(l->lapd, data, length) ? 0 : -1;
}

ISDN_EXPORT int32_t Dss1CtlTakeL3(int32_t link, uint8_t* buf, uint16_t size) {
  Guard guard(g_module.mu);
  Link* l = LinkAt(link);
  if (l == nullptr) return -1;
  if (l->tap.empty()) return 0;
  const Bytes m = std::move(l->tap.front());
  l->tap.erase(l->tap.begin());
  const size_t n = m.size() < size ? m.size() : size;
  if (buf != nullptr && n != 0) std::memcpy(buf, m.data(), n);
  return static_cast<int32_t>(m.size());
}

ISDN_EXPORT int32_t Dss1CtlRouteL3(int32_t link, int32_t to_test) {
  Guard guard(g_module.mu);
  Link* l = LinkAt(link);
  if (l == nullptr) return -1;
  l->route = to_test != 0 ? L3Route::Tap : L3Route::CallControl;
  if (to_test == 0) l->tap.clear();
  return 0;
}

ISDN_EXPORT int32_t Dss1CtlSetCircuitState(int32_t link, int32_t ts, int32_t state) {
  Guard guard(g_module.mu);
  Circuit* c = CircuitAt(link, ts);
  if (c == nullptr) return -1;
  SetCircuitState(link, ts, *c, state);
  return 0;
}

ISDN_EXPORT int32_t Dss1CtlCallPhase(int32_t link, int32_t ts) {
  Guard guard(g_module.mu);
  Circuit* c = CircuitAt(link, ts);
  return c != nullptr ? static_cast<int32_t>(c->call.phase) : -1;
}

ISDN_EXPORT int32_t Dss1CtlLinkState(int32_t link) {
  Guard guard(g_module.mu);
  Link* l = LinkAt(link);
  return l != nullptr ? l->lapd.state : -1;
}

ISDN_EXPORT int32_t Dss1CtlGetCounters(int32_t link, Dss1CtlCounters* out) {
  Guard guard(g_module.mu);
  Link* l = LinkAt(link);
  if (l == nullptr || out == nullptr) return -1;
  const LapdCounters& c = l->lapd.counters;
  *out = Dss1CtlCounters{c.frames_in,       c.frames_out,    c.i_frames_in,    c.i_frames_out,
                         c.retransmissions, c.t200_expiries, c.establishments, c.bad_frames};
  return 0;
}

ISDN_EXPORT int32_t Dss1CtlSetTimers(uint32_t t200, uint32_t t203, uint32_t n200, uint32_t k, uint32_t retry) {
  Guard guard(g_module.mu);
  if (k > 127) return -1;
  auto apply = [&](LapdTimers& t) {
    if (t200 != 0) t.t200 = t200;
    if (t203 != 0) t.t203 = t203;
    if (n200 != 0) t.n200 = n200;
    if (k != 0) t.k = k;
    if (retry != 0) t.retry = retry;
  };
  apply(g_module.timers);
  for (Link& l : g_module.links) apply(l.lapd.timers);
  return 0;
}

ISDN_EXPORT uint64_t Dss1CtlCallCount(const char* name) {
  uint64_t total = 0;
  for (int s = 0; s < ISDN_MODULE_SLOTS; ++s) {
    if (name == nullptr || std::strcmp(name, kSlotNames[s]) == 0) total += g_calls[s].load(std::memory_order_relaxed);
  }
  return total;
}

ISDN_EXPORT int32_t Dss1CtlLinks(int32_t* user_links, int32_t* net_links) {
  Guard guard(g_module.mu);
  if (user_links != nullptr) *user_links = g_module.user_links;
  if (net_links != nullptr) *net_links = g_module.net_links;
  return static_cast<int32_t>(g_module.links.size());
}
