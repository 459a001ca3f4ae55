// Lets a test see which neighbour stand-ins ran, on which channel and in
// which order: the stand-ins of subsystems not built yet note each call here
// while a test has the log switched on, and the board tick its own steps.
// Off, a note costs one load.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// Stand-ins of neighbours not built yet are weak: the neighbour's own
// definition replaces them at link time without touching their callers.
#define VXQ_SEAM __attribute__((weak))

namespace vxq {

struct SeamCall {
  std::string Name;
  int32_t Board;  // -1 for calls without a channel
  int32_t Ch;     // board channel, -1 for calls without a channel
  int32_t Arg;
};

extern std::atomic<bool> SeamCallLogOn;

// Starts an empty log (on) or stops and empties it (off).
void SetSeamCallLog(bool on);
void NoteSeamCallSlow(const char* name, int32_t board, int32_t ch, int32_t arg);
inline void NoteSeamCall(const char* name, int32_t board, int32_t ch, int32_t arg) {
  if (SeamCallLogOn.load(std::memory_order_relaxed)) NoteSeamCallSlow(name, board, ch, arg);
}
// The calls noted so far.
std::vector<SeamCall> SeamCalls();

// The board tick notes each step it takes in a list of its own beside the
// neighbours' calls, so that the order of its steps can be seen whatever
// engine stands behind each one.
void NoteTickStepSlow(const char* name, int32_t board, int32_t ch, int32_t arg);
inline void NoteTickStep(const char* name, int32_t board, int32_t ch, int32_t arg) {
  if (SeamCallLogOn.load(std::memory_order_relaxed)) NoteTickStepSlow(name, board, ch, arg);
}
// The steps noted so far.
std::vector<SeamCall> TickSteps();

}  // namespace vxq
