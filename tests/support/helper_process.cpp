#include "tests/support/helper_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

extern char** environ;

namespace vxqtest {

namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

std::string Describe(const HelperResult& r) {
  if (!r.started) return "not started";
  if (r.timed_out) return "timed out";
  if (r.term_signal) return "killed by signal " + std::to_string(r.term_signal);
  return "exited " + std::to_string(r.exit_code);
}

std::string HelperPath() { return std::string(VXQ_BIN_DIR) + "/vxq_helper"; }

std::string UniqueName(const std::string& stem) {
  static std::atomic<int> counter{0};
  // The pid alone repeats within a long run (pids wrap), and a process that
  // was killed leaves its shared objects behind: a token drawn once per
  // process keeps a later process with the same pid off them.
  static const uint32_t token = std::random_device{}();
  char tokenText[9];
  std::snprintf(tokenText, sizeof tokenText, "%08x", token);
  const char* run = std::getenv("VXQ_TEST_RUN");
  return std::string(kUniqueNameStart) + (run != nullptr ? run : "") + "_" + stem + "_" + std::to_string(getpid()) +
         tokenText + "_" + std::to_string(counter++);
}

HelperProcess StartHelper(const std::vector<std::string>& args) { return StartProgram(HelperPath(), args); }

HelperResult RunHelper(const std::vector<std::string>& args, int timeout_ms) {
  return RunProgram(HelperPath(), args, timeout_ms);
}

HelperProcess StartProgram(const std::string& program, const std::vector<std::string>& args) {
  HelperProcess h;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return h;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  std::string path = program;
  std::vector<char*> argv;
  argv.push_back(path.data());
  std::vector<std::string> copies(args);
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = path.find('/') == std::string::npos
               ? posix_spawnp(&pid, path.c_str(), &actions, nullptr, argv.data(), environ)
               : posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return h;
  }
  fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  h.pid_ = pid;
  h.out_fd_ = fds[0];
  h.result_.started = true;
  return h;
}

HelperResult RunProgram(const std::string& program, const std::vector<std::string>& args, int timeout_ms) {
  HelperProcess h = StartProgram(program, args);
  if (!h.Started()) return HelperResult{};
  if (!h.Wait(timeout_ms)) {
    h.Kill(SIGKILL);
    HelperResult r = h.Result();
    r.timed_out = true;
    return r;
  }
  return h.Result();
}

HelperProcess::~HelperProcess() { Release(); }

HelperProcess::HelperProcess(HelperProcess&& other) noexcept { *this = std::move(other); }

HelperProcess& HelperProcess::operator=(HelperProcess&& other) noexcept {
  if (this != &other) {
    Release();
    pid_ = other.pid_;
    out_fd_ = other.out_fd_;
    reaped_ = other.reaped_;
    pending_ = std::move(other.pending_);
    result_ = std::move(other.result_);
    other.pid_ = -1;
    other.out_fd_ = -1;
    other.reaped_ = false;
  }
  return *this;
}

void HelperProcess::Release() {
  if (pid_ > 0) Kill(SIGKILL);
  if (out_fd_ >= 0) close(out_fd_);
  out_fd_ = -1;
}

// Takes what the pipe holds, waiting up to poll_ms for something to come.
void HelperProcess::ReadAvailable(int poll_ms) {
  if (out_fd_ < 0) {
    if (poll_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
    return;
  }
  pollfd p{out_fd_, POLLIN, 0};
  if (poll(&p, 1, poll_ms) <= 0) return;
  char buf[4096];
  for (;;) {
    ssize_t n = read(out_fd_, buf, sizeof buf);
    if (n > 0) {
      pending_.append(buf, static_cast<size_t>(n));
      result_.out.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) {  // the helper closed its output
      close(out_fd_);
      out_fd_ = -1;
    }
    return;
  }
}

bool HelperProcess::ReadLine(std::string* line, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    size_t nl = pending_.find('\n');
    if (nl != std::string::npos) {
      *line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      return true;
    }
    if (out_fd_ < 0 || MsLeft(deadline) == 0) return false;
    ReadAvailable(MsLeft(deadline) < 50 ? MsLeft(deadline) : 50);
  }
}

bool HelperProcess::Wait(int timeout_ms) {
  if (pid_ <= 0) return reaped_;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    pid_t rc = waitpid(pid_, &status, WNOHANG);
    if (rc == pid_) {
      if (WIFEXITED(status)) result_.exit_code = WEXITSTATUS(status);
      if (WIFSIGNALED(status)) result_.term_signal = WTERMSIG(status);
      pid_ = -1;
      reaped_ = true;
      // Whatever it wrote before it ended is in the pipe still.
      while (out_fd_ >= 0) ReadAvailable(0);
      return true;
    }
    if (rc < 0 && errno == ECHILD) {  // reaped elsewhere: the outcome is lost
      pid_ = -1;
      reaped_ = true;
      return true;
    }
    if (MsLeft(deadline) == 0) return false;
    ReadAvailable(10);
  }
}

void HelperProcess::Kill(int sig) {
  if (pid_ <= 0) return;
  kill(pid_, sig);
  if (sig == SIGKILL) {
    while (!Wait(kHelperTimeoutMs)) {
    }
  } else if (!Wait(kHelperTimeoutMs)) {
    kill(pid_, SIGKILL);
    while (!Wait(kHelperTimeoutMs)) {
    }
  }
}

}  // namespace vxqtest
