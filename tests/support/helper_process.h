// Runs the helper program (vxq_helper) as a second process for
// cross-process tests. The helper is started with posix_spawn, never fork,
// so a multithreaded test process is never copied. Its standard output is
// collected; its standard error goes where the test's goes.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace vxqtest {

// Generous: a loaded machine may take long to start a process.
inline constexpr int kHelperTimeoutMs = 30000;

struct HelperResult {
  bool started = false;
  bool timed_out = false;  // still ran at the time-out and was killed
  int exit_code = -1;      // when it exited
  int term_signal = 0;     // when a signal ended it
  std::string out;         // what it wrote to standard output
};

// "exited 0", "killed by signal 11", "timed out", "not started": for messages.
std::string Describe(const HelperResult& r);

class HelperProcess {
 public:
  HelperProcess() = default;
  ~HelperProcess();  // kills and reaps a helper that still runs
  HelperProcess(HelperProcess&& other) noexcept;
  HelperProcess& operator=(HelperProcess&& other) noexcept;
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  bool Started() const { return result_.started; }
  pid_t Pid() const { return pid_; }
  // Reads the next line of output (without its '\n'); false at the time-out
  // or when the output ended first.
  bool ReadLine(std::string* line, int timeout_ms = kHelperTimeoutMs);
  // Waits for the helper to end; false when it still runs at the time-out.
  bool Wait(int timeout_ms = kHelperTimeoutMs);
  // Sends sig and waits until the helper is gone (reaped).
  void Kill(int sig = SIGKILL);
  // The outcome once Wait or Kill saw the end; output gathered so far.
  const HelperResult& Result() const { return result_; }

 private:
  friend HelperProcess StartProgram(const std::string& program, const std::vector<std::string>& args);
  void ReadAvailable(int poll_ms);
  void Release();

  pid_t pid_ = -1;
  int out_fd_ = -1;
  bool reaped_ = false;
  std::string pending_;  // output not yet taken by ReadLine
  HelperResult result_;
};

// Path of the helper program.
std::string HelperPath();
// Starts the helper with args; Started() is false when it could not.
HelperProcess StartHelper(const std::vector<std::string>& args);
// Starts the helper and waits for it (killing it at the time-out).
HelperResult RunHelper(const std::vector<std::string>& args, int timeout_ms = kHelperTimeoutMs);

// The same for another program (looked for on PATH when it holds no '/'),
// for independent checks such as python3.
HelperProcess StartProgram(const std::string& program, const std::vector<std::string>& args);
HelperResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                        int timeout_ms = kHelperTimeoutMs);

// A name no other test process uses: "vxqt", the run's tag (VXQ_TEST_RUN,
// set by scripts/test.sh so that it can find what a run left), stem, the
// pid with a token drawn once per process, and a counter.
std::string UniqueName(const std::string& stem);
// What every UniqueName begins with, the run's tag aside.
inline constexpr char kUniqueNameStart[] = "vxqt";

}  // namespace vxqtest
