// The debugger output: texts go to standard error unless a sink is set.
// Tests set a sink to read exactly what was written.
#pragma once

#include <string>
#include <vector>

namespace plat {

// Sends text as it stands, without time or line end.
void OutputDebugStringA(const char* text);

// A sink receives every text instead of standard error; null restores stderr.
using DebugSink = void (*)(const char* text, void* context);
void SetDebugSink(DebugSink sink, void* context);

// Drops every text unread until a sink is set again (benchmarks, fuzzing).
void DiscardDebugOutput();
// False while texts are dropped: a report that only goes here need not be
// formatted at all.
bool DebugOutputWanted();

// Collects the debugger output while it lives (one capture at a time).
class DebugCapture {
 public:
  DebugCapture();
  ~DebugCapture();
  DebugCapture(const DebugCapture&) = delete;
  DebugCapture& operator=(const DebugCapture&) = delete;

  std::vector<std::string> Lines() const;  // each text as it was written
  std::string All() const;                 // all texts joined
  void Clear();

 private:
  static void Collect(const char* text, void* context);
  struct State;
  State* state_;
};

}  // namespace plat
