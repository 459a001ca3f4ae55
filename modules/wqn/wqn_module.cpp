// Our tapped-station decoder module: the five functions the library binds
// and the controls of wqn_control.h. It keeps the table it was started
// with, answers raw messages with the decoded messages the test's rules
// give, on the caller's thread or its own, and records what it was asked.
// It shares only the contract header with the driver. A variant build
// leaves one of the five names out (WQN_OMIT_<name>).
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "modules/wqn/wqn_control.h"

#define WQN_API extern "C" __attribute__((visibility("default")))

namespace {

struct Reply {
  WqnDecodedMsg msg{};
  bool hasCommand = false;
  uint32_t command = 0;
  bool hasValue = false;
  uint16_t value = 0;
};

struct Rule {
  int32_t index;
  int32_t type;
  std::vector<uint8_t> prefix;
  std::vector<Reply> replies;
};

struct DecodeCall {
  uint16_t index;
  uint8_t type;
  uint32_t tick;
  std::vector<uint8_t> data;
};

struct Pending {
  uint32_t handle;
  Reply reply;
};

std::mutex g_lock;
std::condition_variable g_wake;
std::vector<WqnDecodeChEntry> g_table;
WqnDecoderCallbackFn g_callback = nullptr;
std::vector<Rule> g_rules;
std::vector<DecodeCall> g_decodes;
std::map<int32_t, int32_t> g_lcdCalls;
std::map<int32_t, uint32_t> g_lcdTick;
int32_t g_startups = 0, g_shutdowns = 0;
bool g_ownThread = false;
bool g_failStartup = false;
std::string g_lastError;
// The own thread's queue; callbacks are made without the lock held, so a
// library call back into the module never waits on it.
std::deque<Pending> g_queue;
size_t g_busy = 0;  // callbacks taken off the queue and not yet made
std::thread g_worker;
bool g_stop = false;

Reply MakeReply(const WqnStubReply& r) {
  Reply out;
  out.msg.code = r.code;
  out.msg.param1 = r.param1;
  out.msg.param2 = r.param2;
  const uint32_t n = r.data_bytes < WQN_MSG_DATA_MAX ? r.data_bytes : WQN_MSG_DATA_MAX;
  if (r.data != nullptr && n > 0) std::memcpy(out.msg.data, r.data, n);
  out.msg.data_length = r.data_length;
  out.hasCommand = r.has_command != 0;
  out.command = r.command;
  out.hasValue = r.has_value != 0;
  out.value = r.value;
  return out;
}

void CallBack(WqnDecoderCallbackFn cb, uint32_t handle, const Reply& r) {
  if (cb == nullptr) return;
  cb(handle, &r.msg, r.hasCommand ? &r.command : nullptr, r.hasValue ? &r.value : nullptr);
}

[[maybe_unused]] void Worker() {
  std::unique_lock<std::mutex> lk(g_lock);
  for (;;) {
    g_wake.wait(lk, [] { return g_stop || !g_queue.empty(); });
    if (g_queue.empty() && g_stop) return;
    Pending p = g_queue.front();
    g_queue.pop_front();
    ++g_busy;
    WqnDecoderCallbackFn cb = g_callback;
    lk.unlock();
    CallBack(cb, p.handle, p.reply);
    lk.lock();
    --g_busy;
    g_wake.notify_all();
  }
}

// Under g_lock: the replies go to the own thread, or are returned to be
// made by the caller once the lock is released.
std::vector<Pending> Deliver(uint16_t index, const std::vector<Reply>& replies) {
  std::vector<Pending> now;
  if (index >= g_table.size()) return now;
  const uint32_t handle = g_table[index].handle;
  for (const Reply& r : replies) {
    if (g_ownThread && g_worker.joinable()) {
      g_queue.push_back({handle, r});
    } else {
      now.push_back({handle, r});
    }
  }
  g_wake.notify_all();
  return now;
}

void StopWorker() {
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_stop = true;
  }
  g_wake.notify_all();
  if (g_worker.joinable()) g_worker.join();
  std::lock_guard<std::mutex> hold(g_lock);
  g_stop = false;
  g_queue.clear();
}

}  // namespace

#ifndef WQN_OMIT_WqnStartup
WQN_API int32_t WqnStartup(const WqnDecodeChEntry* table, uint16_t count, WqnDecoderCallbackFn callback) {
  std::lock_guard<std::mutex> hold(g_lock);
  ++g_startups;
  if (g_failStartup) {
    g_failStartup = false;
    return 0;
  }
  g_table.assign(table, table + count);
  g_callback = callback;
  if (!g_worker.joinable()) g_worker = std::thread(Worker);
  return 1;
}
#endif

#ifndef WQN_OMIT_WqnShutdown
WQN_API int32_t WqnShutdown(void) {
  StopWorker();
  std::lock_guard<std::mutex> hold(g_lock);
  ++g_shutdowns;
  g_callback = nullptr;
  return 1;
}
#endif

#ifndef WQN_OMIT_WqnDecode
WQN_API int32_t WqnDecode(uint16_t index, uint8_t type, uint16_t length, const uint8_t* data, uint32_t board_tick) {
  std::vector<Pending> now;
  WqnDecoderCallbackFn cb;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_decodes.push_back({index, type, board_tick, std::vector<uint8_t>(data, data + length)});
    for (const Rule& rule : g_rules) {
      if (rule.index != WQN_STUB_ANY && rule.index != index) continue;
      if (rule.type != WQN_STUB_ANY && rule.type != type) continue;
      if (rule.prefix.size() > length ||
          (!rule.prefix.empty() && std::memcmp(rule.prefix.data(), data, rule.prefix.size()) != 0)) {
        continue;
      }
      now = Deliver(index, rule.replies);
      break;
    }
    cb = g_callback;
  }
  for (const Pending& p : now) CallBack(cb, p.handle, p.reply);
  return 1;
}
#endif

#ifndef WQN_OMIT_WqnGetLastErrMsg
WQN_API int32_t WqnGetLastErrMsg(char* text) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (text == nullptr) return 0;
  std::strncpy(text, g_lastError.c_str(), 299);
  text[299] = '\0';
  return 1;
}
#endif

#ifndef WQN_OMIT_WqnOutputLCD
WQN_API int32_t WqnOutputLCD(uint16_t index, uint32_t board_tick) {
  std::lock_guard<std::mutex> hold(g_lock);
  ++g_lcdCalls[index];
  g_lcdTick[index] = board_tick;
  return 1;
}
#endif

// ---- the test's controls ----

WQN_API void WqnStubReset(void) {
  StopWorker();
  std::lock_guard<std::mutex> hold(g_lock);
  g_table.clear();
  g_callback = nullptr;
  g_rules.clear();
  g_decodes.clear();
  g_lcdCalls.clear();
  g_lcdTick.clear();
  g_startups = g_shutdowns = 0;
  g_ownThread = false;
  g_failStartup = false;
  g_lastError.clear();
}

WQN_API int32_t WqnStubAddRule(int32_t index, int32_t type, const uint8_t* prefix, uint32_t prefix_length,
                               const WqnStubReply* replies, uint32_t count) {
  Rule rule{index, type, {}, {}};
  if (prefix != nullptr) rule.prefix.assign(prefix, prefix + prefix_length);
  for (uint32_t i = 0; i < count; ++i) rule.replies.push_back(MakeReply(replies[i]));
  std::lock_guard<std::mutex> hold(g_lock);
  g_rules.push_back(std::move(rule));
  return int32_t(g_rules.size());
}

WQN_API void WqnStubCallbackThread(int32_t own) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_ownThread = own != 0;
}

WQN_API int32_t WqnStubSend(uint16_t index, const WqnStubReply* reply) {
  if (reply == nullptr) return 0;
  std::vector<Pending> now;
  WqnDecoderCallbackFn cb;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    if (index >= g_table.size()) return 0;
    now = Deliver(index, {MakeReply(*reply)});
    cb = g_callback;
  }
  for (const Pending& p : now) CallBack(cb, p.handle, p.reply);
  return 1;
}

WQN_API void WqnStubDrain(void) {
  std::unique_lock<std::mutex> lk(g_lock);
  g_wake.wait(lk, [] { return g_queue.empty() && g_busy == 0; });
}

WQN_API void WqnStubFailStartup(const char* text) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_failStartup = true;
  g_lastError = text != nullptr ? text : "";
}

WQN_API int32_t WqnStubStartups(void) {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_startups;
}

WQN_API int32_t WqnStubShutdowns(void) {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_shutdowns;
}

WQN_API int32_t WqnStubTableCount(void) {
  std::lock_guard<std::mutex> hold(g_lock);
  return int32_t(g_table.size());
}

WQN_API int32_t WqnStubTableAt(int32_t i, WqnDecodeChEntry* out) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (i < 0 || size_t(i) >= g_table.size() || out == nullptr) return 0;
  *out = g_table[size_t(i)];
  return 1;
}

WQN_API int32_t WqnStubDecodeCount(void) {
  std::lock_guard<std::mutex> hold(g_lock);
  return int32_t(g_decodes.size());
}

WQN_API int32_t WqnStubDecodeAt(int32_t i, uint16_t* index, uint8_t* type, uint32_t* tick, uint8_t* data,
                                uint32_t size) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (i < 0 || size_t(i) >= g_decodes.size()) return -1;
  const DecodeCall& c = g_decodes[size_t(i)];
  if (index != nullptr) *index = c.index;
  if (type != nullptr) *type = c.type;
  if (tick != nullptr) *tick = c.tick;
  const size_t n = c.data.size() < size ? c.data.size() : size;
  if (data != nullptr && n > 0) std::memcpy(data, c.data.data(), n);
  return int32_t(c.data.size());
}

WQN_API int32_t WqnStubLcdCalls(int32_t index) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (index == 65536) {
    int32_t all = 0;
    for (const auto& [i, n] : g_lcdCalls) all += n;
    return all;
  }
  const auto it = g_lcdCalls.find(index);
  return it == g_lcdCalls.end() ? 0 : it->second;
}

WQN_API uint32_t WqnStubLcdLastTick(int32_t index) {
  std::lock_guard<std::mutex> hold(g_lock);
  const auto it = g_lcdTick.find(index);
  return it == g_lcdTick.end() ? 0 : it->second;
}
