// Call, command and delivery logs with their waits and injected results.
#include "modules/hwsim/sim_log.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "modules/contract/hw_contract.h"

namespace sim {
namespace {

// Enough for several seconds of polling plus whatever a test looks at;
// older records drop off, the counters keep counting.
constexpr size_t kCallLogKeep = 50000;
constexpr size_t kCmdLogKeep = 50000;
constexpr size_t kDeliveryLogKeep = 50000;

const char* const kFnNames[HW_FUNCTION_COUNT] = {
#define HW_FN(group, ret, name, params, args) #name,
#include "modules/contract/hw_functions.def"
};

struct Injected {
  int64_t result;
  int32_t times;  // -1: until cleared
};

struct CmdInjected {
  int32_t cmd, board, ch;
  int32_t result;
  int32_t times;
};

}  // namespace

struct Logs {
  std::mutex mu;
  std::condition_variable cv;
  uint64_t next_seq = 1;
  std::deque<SimCallRecord> calls;
  uint64_t call_total = 0;
  uint64_t call_counts[HW_FUNCTION_COUNT] = {};
  std::deque<SimCmdRecord> cmds;
  std::deque<SimDeliveryRecord> deliveries;
  uint64_t delivered[SIM_MAX_BOARDS] = {};
  uint64_t delivered_ticks[SIM_MAX_BOARDS] = {};
  uint64_t highest_queued_seq = 0;
  std::set<uint64_t> pending;  // queued and not yet handed over
  std::set<uint64_t> dropped;  // thrown away unhanded (board closed)
  uint64_t isr[SIM_MAX_BOARDS] = {};
  std::map<int, Injected> fn_results;
  std::vector<CmdInjected> cmd_results;
};

Logs& L() {
  static Logs logs;
  return logs;
}

// Built when the module loads: a handler run at exit closes the driver before
// the objects built earlier than it go, and its threads read this one.
[[maybe_unused]] const bool kLogsBuiltAtLoad = (L(), true);

namespace {

bool Matches(int32_t want, int64_t have) { return want < 0 || want == have; }

bool CmdMatches(const SimCmdRecord& c, int32_t cmd, int32_t board, int32_t channel) {
  return Matches(cmd, c.cmd) && Matches(board, c.board) && Matches(channel, c.channel);
}

uint32_t CountCmds(const Logs& l, int32_t cmd, int32_t board, int32_t channel) {
  uint32_t n = 0;
  for (const auto& c : l.cmds) n += CmdMatches(c, cmd, board, channel);
  return n;
}

// Copies the nth record of a log that pred accepts (nth -1: the last); 1
// when there is one.
template <class Rec, class Pred>
int32_t CopyNth(const std::deque<Rec>& log, int32_t nth, Pred pred, Rec* out) {
  const Rec* found = nullptr;
  int32_t seen = 0;
  for (const Rec& r : log) {
    if (!pred(r)) continue;
    if (nth < 0) {
      found = &r;
    } else if (seen++ == nth) {
      found = &r;
      break;
    }
  }
  if (found == nullptr) return 0;
  *out = *found;
  return 1;
}

template <class Pred>
int32_t WaitFor(uint32_t timeout_ms, Pred pred) {
  Logs& l = L();
  std::unique_lock<std::mutex> lk(l.mu);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!pred(l)) {
    if (l.cv.wait_until(lk, deadline) == std::cv_status::timeout) return pred(l) ? 1 : 0;
  }
  return 1;
}

}  // namespace

int FnIdOf(const char* name) {
  if (name == nullptr) return -1;
  for (int i = 0; i < HW_FUNCTION_COUNT; ++i) {
    if (std::strcmp(kFnNames[i], name) == 0) return i;
  }
  return -1;
}

const char* FnName(int fn_id) { return fn_id >= 0 && fn_id < HW_FUNCTION_COUNT ? kFnNames[fn_id] : "?"; }

uint64_t LogCall(int fn_id, const char* name, std::initializer_list<int64_t> args) {
  Logs& l = L();
  std::lock_guard<std::mutex> lk(l.mu);
  SimCallRecord rec{};
  rec.seq = l.next_seq++;
  std::strncpy(rec.name, name, SIM_CALL_NAME_MAX - 1);
  for (int64_t a : args) {
    if (rec.argc == SIM_CALL_ARGS_MAX) break;
    rec.args[rec.argc++] = a;
  }
  l.calls.push_back(rec);
  if (l.calls.size() > kCallLogKeep) l.calls.pop_front();
  ++l.call_total;
  if (fn_id >= 0 && fn_id < HW_FUNCTION_COUNT) ++l.call_counts[fn_id];
  l.cv.notify_all();
  return rec.seq;
}

void LogCallResult(uint64_t seq, int64_t result) {
  Logs& l = L();
  std::lock_guard<std::mutex> lk(l.mu);
  // The call is almost always the newest record or close behind it.
  for (auto it = l.calls.rbegin(); it != l.calls.rend(); ++it) {
    if (it->seq == seq) {
      it->result = result;
      break;
    }
    if (it->seq < seq) break;
  }
}

std::optional<int64_t> TakeFnResult(int fn_id) {
  Logs& l = L();
  std::lock_guard<std::mutex> lk(l.mu);
  auto it = l.fn_results.find(fn_id);
  if (it == l.fn_results.end()) return std::nullopt;
  int64_t r = it->second.result;
  if (it->second.times > 0 && --it->second.times == 0) l.fn_results.erase(it);
  return r;
}

void LogCommand(uint8_t cmd, uint32_t board, uint16_t ch, uint16_t length, const uint8_t* data, bool lock,
                int32_t result) {
  Logs& l = L();
  std::lock_guard<std::mutex> lk(l.mu);
  SimCmdRecord rec{};
  rec.seq = l.next_seq++;
  rec.board = board;
  rec.channel = ch;
  rec.cmd = cmd;
  rec.lock_passed = lock ? 1 : 0;
  rec.length = length;
  rec.result = result;
  if (data != nullptr) {
    rec.stored = length < SIM_CMD_DATA_MAX ? length : SIM_CMD_DATA_MAX;
    std::memcpy(rec.data, data, rec.stored);
  }
  l.cmds.push_back(rec);
  if (l.cmds.size() > kCmdLogKeep) l.cmds.pop_front();
  l.cv.notify_all();
}

std::optional<int32_t> TakeCmdResult(uint8_t cmd, uint32_t board, uint16_t ch) {
  Logs& l = L();
  std::lock_guard<std::mutex> lk(l.mu);
  for (auto it = l.cmd_results.begin(); it != l.cmd_results.end(); ++it) {
    if (Matches(it->cmd, cmd) && Matches(it->board, board) && Matches(it->ch, ch)) {
      int32_t r = it->result;
      if (it->times > 0 && --it->times == 0) l.cmd_results.erase(it);
      return r;
    }
  }
  return std::nullopt;
}

void LogDelivery(uint64_t msg_seq, uint32_t board, uint8_t type, uint16_t ch, uint16_t length, int32_t result) {
  Logs& l = L();
  std::lock_guard<std::mutex> lk(l.mu);
  SimDeliveryRecord rec{};
  rec.msg_seq = msg_seq;
  rec.board = board;
  rec.type = type;
  rec.channel = ch;
  rec.length = length;
  rec.result = result;
  rec.thread_id = static_cast<uint64_t>(pthread_self());
  l.deliveries.push_back(rec);
  if (l.deliveries.size() > kDeliveryLogKeep) l.deliveries.pop_front();
  if (board < SIM_MAX_BOARDS) {
    ++l.delivered[board];
    if (type == 0) ++l.delivered_ticks[board];
  }
  l.pending.erase(msg_seq);
  l.cv.notify_all();
}

void NoteQueued(uint64_t msg_seq) {
  Logs& l = L();
  std::lock_guard<std::mutex> lk(l.mu);
  l.pending.insert(msg_seq);
  if (msg_seq > l.highest_queued_seq) l.highest_queued_seq = msg_seq;
}

void NoteDropped(uint64_t msg_seq) {
  Logs& l = L();
  std::lock_guard<std::mutex> lk(l.mu);
  if (l.pending.erase(msg_seq) != 0) l.dropped.insert(msg_seq);
  l.cv.notify_all();
}

void NoteIsr(uint32_t board) {
  Logs& l = L();
  std::lock_guard<std::mutex> lk(l.mu);
  if (board < SIM_MAX_BOARDS) ++l.isr[board];
  l.cv.notify_all();
}

void ResetLogs(bool results_too) {
  Logs& l = L();
  std::lock_guard<std::mutex> lk(l.mu);
  l.calls.clear();
  l.cmds.clear();
  l.deliveries.clear();
  l.call_total = 0;
  std::memset(l.call_counts, 0, sizeof l.call_counts);
  std::memset(l.delivered, 0, sizeof l.delivered);
  std::memset(l.delivered_ticks, 0, sizeof l.delivered_ticks);
  std::memset(l.isr, 0, sizeof l.isr);
  l.dropped.clear();
  if (results_too) {
    l.fn_results.clear();
    l.cmd_results.clear();
  }
  l.cv.notify_all();
}

}  // namespace sim

using sim::L;
using sim::Logs;
using sim::Matches;

extern "C" {

__attribute__((visibility("default"))) void SimClearLogs(void) { sim::ResetLogs(false); }

__attribute__((visibility("default"))) int32_t SimSetCmdResult(int32_t cmd, int32_t board, int32_t channel,
                                                               int32_t result, int32_t times) {
  if (times == 0) return -1;
  Logs& l = L();
  std::lock_guard<std::mutex> lk(l.mu);
  l.cmd_results.push_back({cmd, board, channel, result, times});
  return 0;
}

__attribute__((visibility("default"))) void SimClearCmdResults(void) {
  Logs& l = L();
  std::lock_guard<std::mutex> lk(l.mu);
  l.cmd_results.clear();
}

__attribute__((visibility("default"))) uint32_t SimCmdCount(int32_t cmd, int32_t board, int32_t channel) {
  Logs& l = L();
  std::lock_guard<std::mutex> lk(l.mu);
  return sim::CountCmds(l, cmd, board, channel);
}

__attribute__((visibility("default"))) int32_t SimGetCmd(int32_t cmd, int32_t board, int32_t channel, int32_t nth,
                                                         SimCmdRecord* out) {
  if (out == nullptr) return 0;
  Logs& l = L();
  std::lock_guard<std::mutex> lk(l.mu);
  return sim::CopyNth(
      l.cmds, nth, [&](const SimCmdRecord& c) { return sim::CmdMatches(c, cmd, board, channel); }, out);
}

__attribute__((visibility("default"))) uint64_t SimCallCount(const char* name) {
  Logs& l = L();
  std::lock_guard<std::mutex> lk(l.mu);
  if (name == nullptr) return l.call_total;
  int id = sim::FnIdOf(name);
  return id < 0 ? 0 : l.call_counts[id];
}

__attribute__((visibility("default"))) int32_t SimGetCall(const char* name, int32_t nth, SimCallRecord* out) {
  if (out == nullptr) return 0;
  Logs& l = L();
  std::lock_guard<std::mutex> lk(l.mu);
  return sim::CopyNth(
      l.calls, nth, [&](const SimCallRecord& c) { return name == nullptr || std::strcmp(c.name, name) == 0; }, out);
}

__attribute__((visibility("default"))) int32_t SimSetFnResult(const char* name, int64_t result, int32_t times) {
  Logs& l = L();
  std::lock_guard<std::mutex> lk(l.mu);
  if (name == nullptr) {
    l.fn_results.clear();
    return 0;
  }
  int id = sim::FnIdOf(name);
  if (id < 0) return -1;
  if (times == 0) {
    l.fn_results.erase(id);
  } else {
    l.fn_results[id] = {result, times};
  }
  return 0;
}

__attribute__((visibility("default"))) uint64_t SimDeliveredCount(int32_t board) {
  Logs& l = L();
  std::lock_guard<std::mutex> lk(l.mu);
  if (board >= SIM_MAX_BOARDS) return 0;
  if (board >= 0) return l.delivered[board];
  uint64_t n = 0;
  for (uint64_t d : l.delivered) n += d;
  return n;
}

__attribute__((visibility("default"))) uint64_t SimDeliveredTicks(int32_t board) {
  Logs& l = L();
  std::lock_guard<std::mutex> lk(l.mu);
  return board >= 0 && board < SIM_MAX_BOARDS ? l.delivered_ticks[board] : 0;
}

__attribute__((visibility("default"))) int32_t SimGetDelivery(int32_t board, int32_t nth, SimDeliveryRecord* out) {
  if (out == nullptr) return 0;
  Logs& l = L();
  std::lock_guard<std::mutex> lk(l.mu);
  return sim::CopyNth(
      l.deliveries, nth, [&](const SimDeliveryRecord& d) { return Matches(board, d.board); }, out);
}

__attribute__((visibility("default"))) int32_t SimWaitCmd(int32_t cmd, int32_t board, int32_t channel, uint32_t count,
                                                          uint32_t timeout_ms) {
  return sim::WaitFor(timeout_ms, [&](Logs& l) { return sim::CountCmds(l, cmd, board, channel) >= count; });
}

__attribute__((visibility("default"))) int32_t SimWaitCall(const char* name, uint64_t count, uint32_t timeout_ms) {
  int id = sim::FnIdOf(name);
  if (name != nullptr && id < 0) return 0;
  return sim::WaitFor(timeout_ms, [&](Logs& l) { return (id < 0 ? l.call_total : l.call_counts[id]) >= count; });
}

__attribute__((visibility("default"))) int32_t SimWaitDelivered(uint64_t msg_seq, uint32_t timeout_ms) {
  return sim::WaitFor(timeout_ms, [&](Logs& l) {
    return msg_seq != 0 && msg_seq <= l.highest_queued_seq && l.pending.count(msg_seq) == 0 &&
           l.dropped.count(msg_seq) == 0;
  });
}

__attribute__((visibility("default"))) int32_t SimWaitDeliveredTicks(int32_t board, uint64_t count,
                                                                     uint32_t timeout_ms) {
  if (board < 0 || board >= SIM_MAX_BOARDS) return 0;
  return sim::WaitFor(timeout_ms, [&](Logs& l) { return l.delivered_ticks[board] >= count; });
}

__attribute__((visibility("default"))) int32_t SimWaitIsr(int32_t board, uint64_t count, uint32_t timeout_ms) {
  if (board < 0 || board >= SIM_MAX_BOARDS) return 0;
  return sim::WaitFor(timeout_ms, [&](Logs& l) { return l.isr[board] >= count; });
}

}  // extern "C"
