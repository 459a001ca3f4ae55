#include "frame/seams/seam_call_log.h"

#include <mutex>

namespace vxq {

std::atomic<bool> SeamCallLogOn{false};

namespace {
std::mutex LogLock;
std::vector<SeamCall> Calls;
std::vector<SeamCall> Steps;

void Note(std::vector<SeamCall>& list, const char* name, int32_t board, int32_t ch, int32_t arg) {
  std::lock_guard<std::mutex> guard(LogLock);
  if (!SeamCallLogOn.load(std::memory_order_relaxed)) return;
  list.push_back(SeamCall{name, board, ch, arg});
}

std::vector<SeamCall> Copy(const std::vector<SeamCall>& list) {
  std::lock_guard<std::mutex> guard(LogLock);
  return list;
}
}  // namespace

void SetSeamCallLog(bool on) {
  std::lock_guard<std::mutex> guard(LogLock);
  Calls.clear();
  Steps.clear();
  SeamCallLogOn.store(on, std::memory_order_relaxed);
}

void NoteSeamCallSlow(const char* name, int32_t board, int32_t ch, int32_t arg) { Note(Calls, name, board, ch, arg); }
void NoteTickStepSlow(const char* name, int32_t board, int32_t ch, int32_t arg) { Note(Steps, name, board, ch, arg); }

std::vector<SeamCall> SeamCalls() { return Copy(Calls); }
std::vector<SeamCall> TickSteps() { return Copy(Steps); }

}  // namespace vxq
