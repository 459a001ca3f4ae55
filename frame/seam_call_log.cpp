#include "frame/seam_call_log.h"

#include <mutex>

namespace vxq {

std::atomic<bool> SeamCallLogOn{false};

namespace {
std::mutex LogLock;
std::vector<SeamCall> Calls;
std::vector<SeamCall> Steps;
}  // namespace

void SetSeamCallLog(bool on) {
  std::lock_guard<std::mutex> guard(LogLock);
  Calls.clear();
  Steps.clear();
  SeamCallLogOn.store(on, std::memory_order_relaxed);
}

void NoteSeamCallSlow(const char* name, int32_t board, int32_t ch, int32_t arg) {
  std::lock_guard<std::mutex> guard(LogLock);
  if (!SeamCallLogOn.load(std::memory_order_relaxed)) return;
  Calls.push_back(SeamCall{name, board, ch, arg});
}

std::vector<SeamCall> SeamCalls() {
  std::lock_guard<std::mutex> guard(LogLock);
  return Calls;
}

void NoteTickStepSlow(const char* name, int32_t board, int32_t ch, int32_t arg) {
  std::lock_guard<std::mutex> guard(LogLock);
  if (!SeamCallLogOn.load(std::memory_order_relaxed)) return;
  Steps.push_back(SeamCall{name, board, ch, arg});
}

std::vector<SeamCall> TickSteps() {
  std::lock_guard<std::mutex> guard(LogLock);
  return Steps;
}

}  // namespace vxq
