#include "frame/api/last_error.h"

#include <atomic>
#include <cstdarg>
#include <cstring>

#include "frame/queues/pass_pool.h"
#include "platform/format.h"

namespace vxq {

namespace {

std::atomic<uint16_t> g_lastErrCode{0};

// The last byte is never written, so the text is terminated whatever a
// reader catches of a concurrent update.
char g_lastErrMsg[kLastErrMsgSize];

// Whether the stored text is text already (readers that meet the same
// condition over and over, such as an empty event queue, set it each time).
bool HoldsAlready(const char* text, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (std::atomic_ref<char>(g_lastErrMsg[i]).load(std::memory_order_relaxed) != text[i]) return false;
  return std::atomic_ref<char>(g_lastErrMsg[n]).load(std::memory_order_relaxed) == '\0';
}

void Publish(const char* text) {
  WaitPassTurn();
  size_t n = strnlen(text, kLastErrMsgSize - 1);
  if (HoldsAlready(text, n)) return;
  // Byte-wise relaxed stores keep concurrent readers well-defined.
  for (size_t i = 0; i < n; ++i) std::atomic_ref<char>(g_lastErrMsg[i]).store(text[i], std::memory_order_relaxed);
  std::atomic_ref<char>(g_lastErrMsg[n]).store('\0', std::memory_order_release);
}

}  // namespace

void SetLastErrMsgV(const char* fmt, va_list args) {
  char local[kLastErrMsgSize];
  plat::FormatTextV(local, sizeof local, fmt, args);
  Publish(local);
}

void SetLastErrCode(uint16_t code) {
  WaitPassTurn();
  g_lastErrCode.store(code, std::memory_order_relaxed);
}

uint16_t GetLastErrCode() { return g_lastErrCode.load(std::memory_order_relaxed); }

void SetLastErrMsg(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  SetLastErrMsgV(fmt, args);
  va_end(args);
}

void SetLastErrMsgText(const char* text) { Publish(text != nullptr ? text : ""); }

void SetLastError(uint16_t code, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  SetLastErrMsgV(fmt, args);
  va_end(args);
  SetLastErrCode(code);
}

void CopyLastErrMsg(char* buf) {
  if (buf == nullptr) return;
  size_t i = 0;
  for (; i < kLastErrMsgSize - 1; ++i) {
    char c = std::atomic_ref<char>(g_lastErrMsg[i]).load(std::memory_order_acquire);
    buf[i] = c;
    if (c == '\0') return;
  }
  buf[i] = '\0';
}

const char* LastErrMsgAddress() { return g_lastErrMsg; }

}  // namespace vxq
