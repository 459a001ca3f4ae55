// Our H.323 module: a stand-in without any H.323 wire. It records every
// request the library makes, answers with results a test sets, hands out a
// token per call, and sends the events a test scripts on a thread of its own
// while the stack runs (between requests 19 and 20). Its RTP functions keep
// what they are given per user value and hand back bytes a test feeds. The
// H323Stub* exports are the tests' controls; the library never binds them.
// It shares only its contract header with the driver.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "modules/contract/h323_contract.h"

#define H323_API extern "C" __attribute__((visibility("default")))

namespace {

using Clock = std::chrono::steady_clock;

struct Pending {
  Clock::time_point due;
  int32_t event;
  std::string token;
  H323EventBlock block;
};

struct ScriptStep {
  int32_t event;
  uint32_t delayMs;
};

struct State {
  std::mutex mu;
  std::condition_variable cv;
  H323EventCallback callback = nullptr;
  H323LogFunction log = nullptr;
  std::vector<std::string> requests;
  std::map<int32_t, int32_t> results;
  std::string localAddress = "127.0.0.1";
  std::vector<ScriptStep> dialScript;
  H323EventBlock scriptBlock{};
  uint32_t calls = 0;
  std::string lastToken;
  std::deque<Pending> queue;
  bool running = false;
  bool busy = false;  // an event is being delivered
  std::thread worker;
  int32_t lastResult = 0;
  H323EventBlock lastBlock{};
  std::map<int32_t, std::vector<uint8_t>> sent;
  std::map<int32_t, std::deque<uint8_t>> feed;
};

State& S() {
  static State s;
  return s;
}

std::string Text(intptr_t p) {
  const char* t = reinterpret_cast<const char*>(p);
  return t == nullptr ? std::string("(null)") : std::string(t);
}

int32_t ResultOf(State& s, int32_t code) {
  auto it = s.results.find(code);
  return it == s.results.end() ? 0 : it->second;
}

// Keeps the queue in due order; equal times keep the order of queueing.
void Enqueue(State& s, Pending p) {
  auto it = s.queue.end();
  while (it != s.queue.begin() && (it - 1)->due > p.due) --it;
  s.queue.insert(it, std::move(p));
  s.cv.notify_all();
}

void Deliver(State& s) {
  std::unique_lock<std::mutex> lock(s.mu);
  while (s.running) {
    if (s.queue.empty()) {
      s.cv.wait(lock);
      continue;
    }
    if (Clock::now() < s.queue.front().due) {
      s.cv.wait_until(lock, s.queue.front().due);
      continue;
    }
    Pending p = std::move(s.queue.front());
    s.queue.pop_front();
    s.busy = true;
    H323EventCallback cb = s.callback;
    lock.unlock();
    const int32_t result = cb != nullptr ? cb(p.event, p.token.c_str(), &p.block) : -2;
    lock.lock();
    s.lastResult = result;
    s.lastBlock = p.block;
    s.busy = false;
    s.cv.notify_all();
  }
}

[[maybe_unused]] void StartWorker(State& s) {
  std::lock_guard<std::mutex> guard(s.mu);
  if (s.running) return;
  s.running = true;
  s.worker = std::thread([&s] { Deliver(s); });
}

[[maybe_unused]] void StopWorker(State& s) {
  std::thread worker;
  {
    std::lock_guard<std::mutex> guard(s.mu);
    s.running = false;
    s.queue.clear();
    s.cv.notify_all();
    worker = std::move(s.worker);
  }
  if (worker.joinable()) worker.join();
}

[[maybe_unused]] void Record(State& s, std::string line) {
  std::lock_guard<std::mutex> guard(s.mu);
  s.requests.push_back(std::move(line));
}

[[maybe_unused]] int32_t Dial(State& s, intptr_t p2, intptr_t p3) {
  std::lock_guard<std::mutex> guard(s.mu);
  const int32_t result = ResultOf(s, H323_OP_DIAL);
  std::string line = "21 " + Text(p3);
  if (result == -1 || p2 == 0) {
    s.requests.push_back(line + " -> -1");
    return -1;
  }
  char token[H323_TOKEN_SIZE];
  std::snprintf(token, sizeof token, "ip$127.0.0.1:1720/%u", ++s.calls);
  std::memcpy(reinterpret_cast<char*>(p2), token, std::strlen(token) + 1);
  s.lastToken = token;
  s.requests.push_back(line + " -> " + token);
  const Clock::time_point now = Clock::now();
  for (const ScriptStep& step : s.dialScript) {
    Enqueue(s, Pending{now + std::chrono::milliseconds(step.delayMs), step.event, token, s.scriptBlock});
  }
  return result;
}

}  // namespace

#ifndef H323_OMIT_H323RegOnEvent
H323_API void H323RegOnEvent(H323EventCallback callback, H323LogFunction log) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.mu);
  s.callback = callback;
  s.log = log;
  s.requests.push_back("reg");
}
#endif

#ifndef H323_OMIT_OnAppEvent
H323_API int32_t OnAppEvent(int32_t code, intptr_t p1, intptr_t p2, intptr_t p3) {
  State& s = S();
  switch (code) {
    case H323_OP_START: {
      int32_t result;
      H323LogFunction log;
      {
        std::lock_guard<std::mutex> guard(s.mu);
        result = ResultOf(s, code);
        log = s.log;
      }
      Record(s, "19 " + Text(p2) + " -> " + std::to_string(result));
      if (log != nullptr) log(3, "stand-in stack started from \"%s\" with result %d\n", Text(p2).c_str(), result);
      if (result == 0) StartWorker(s);
      return result;
    }
    case H323_OP_STOP:
      StopWorker(s);
      Record(s, "20");
      return 0;
    case H323_OP_DIAL:
      return Dial(s, p2, p3);
    case H323_OP_AFTER_START:
      Record(s, "34");
      return ResultOf(s, code);
    case H323_OP_LOCAL_ADDR: {
      std::lock_guard<std::mutex> guard(s.mu);
      char* out = reinterpret_cast<char*>(p2);
      if (out != nullptr) std::snprintf(out, H323_ADDRESS_SIZE, "%s", s.localAddress.c_str());
      s.requests.push_back("30 " + s.localAddress);
      return ResultOf(s, code);
    }
    default: {
      std::string line = std::to_string(code) + " " + std::to_string(p1) + " " + Text(p2);
      if (code == H323_OP_TX_DTMF || code == H323_OP_CLOSE_ACK) line += " " + Text(p3);
      std::lock_guard<std::mutex> guard(s.mu);
      s.requests.push_back(line);
      return ResultOf(s, code);
    }
  }
}
#endif

#ifndef H323_OMIT_H323_SendDataInRTP
H323_API int32_t H323_SendDataInRTP(int32_t user, uint8_t* data, int32_t length, int32_t) {
  if (data == nullptr || length <= 0) return 0;
  State& s = S();
  std::lock_guard<std::mutex> guard(s.mu);
  std::vector<uint8_t>& v = s.sent[user];
  v.insert(v.end(), data, data + length);
  return length;
}
#endif

#ifndef H323_OMIT_H323_RcvDataFromRTP
H323_API int32_t H323_RcvDataFromRTP(int32_t user, uint8_t* data, int32_t length, int32_t) {
  if (data == nullptr || length <= 0) return 0;
  State& s = S();
  std::lock_guard<std::mutex> guard(s.mu);
  std::deque<uint8_t>& q = s.feed[user];
  int32_t n = 0;
  while (n < length && !q.empty()) {
    data[n++] = q.front();
    q.pop_front();
  }
  return n;
}
#endif

// ---- The tests' controls ----

H323_API void H323StubReset() {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.mu);
  s.requests.clear();
  s.results.clear();
  s.localAddress = "127.0.0.1";
  s.dialScript.clear();
  s.scriptBlock = H323EventBlock{};
  s.lastToken.clear();
  s.lastResult = 0;
  s.lastBlock = H323EventBlock{};
  s.sent.clear();
  s.feed.clear();
}

// The result of every later request of the code (-1 a failure; for 19 the
// start's result).
H323_API void H323StubSetResult(int32_t code, int32_t result) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.mu);
  s.results[code] = result;
}

H323_API void H323StubSetLocalAddress(const char* address) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.mu);
  s.localAddress = address != nullptr ? address : "";
}

// Every request so far, one a line; the length of the whole text (what did
// not fit in size is cut).
H323_API uint32_t H323StubRequests(char* out, uint32_t size) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.mu);
  std::string all;
  for (const std::string& line : s.requests) all += line + "\n";
  if (out != nullptr && size > 0) std::snprintf(out, size, "%s", all.c_str());
  return uint32_t(all.size());
}

// The events each later dial brings, with its token and the script block,
// each delay after the dial.
H323_API void H323StubSetDialScript(const int32_t* events, const uint32_t* delaysMs, uint32_t count,
                                    const H323EventBlock* block) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.mu);
  s.dialScript.clear();
  for (uint32_t i = 0; i < count; ++i) s.dialScript.push_back({events[i], delaysMs[i]});
  s.scriptBlock = block != nullptr ? *block : H323EventBlock{};
}

// One event for the token after the delay; -1 while the stack is stopped.
H323_API int32_t H323StubQueueEvent(int32_t event, const char* token, const H323EventBlock* block,
                                    uint32_t delayMs) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.mu);
  if (!s.running) return -1;
  Enqueue(s, Pending{Clock::now() + std::chrono::milliseconds(delayMs), event, token != nullptr ? token : "",
                     block != nullptr ? *block : H323EventBlock{}});
  return 0;
}

// 1 when every queued event was delivered within the time.
H323_API int32_t H323StubWaitIdle(uint32_t timeoutMs) {
  State& s = S();
  std::unique_lock<std::mutex> lock(s.mu);
  return s.cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&s] { return s.queue.empty() && !s.busy; })
             ? 1
             : 0;
}

// What the callback returned for the last event, and its block afterwards.
H323_API int32_t H323StubLastResult(H323EventBlock* block) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.mu);
  if (block != nullptr) *block = s.lastBlock;
  return s.lastResult;
}

H323_API void H323StubLastToken(char* out, uint32_t size) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.mu);
  if (out != nullptr && size > 0) std::snprintf(out, size, "%s", s.lastToken.c_str());
}

// A line through the library's log function, as the stack writes its own;
// its result, 0 without a log function.
H323_API uint32_t H323StubWriteLog(const char* text) {
  H323LogFunction log;
  {
    State& s = S();
    std::lock_guard<std::mutex> guard(s.mu);
    log = s.log;
  }
  return log != nullptr ? log(3, "%s", text) : 0;
}

H323_API void H323StubFeedRx(int32_t user, const uint8_t* data, uint32_t length) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.mu);
  std::deque<uint8_t>& q = s.feed[user];
  q.insert(q.end(), data, data + length);
}

// The bytes the transmit function took for the user value (at most max into
// out); their count.
H323_API uint32_t H323StubSent(int32_t user, uint8_t* out, uint32_t max) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.mu);
  const std::vector<uint8_t>& v = s.sent[user];
  if (out != nullptr) std::memcpy(out, v.data(), v.size() < max ? v.size() : max);
  return uint32_t(v.size());
}
