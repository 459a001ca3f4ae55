#include "platform/process_id.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace plat {

namespace {

// Reads the state and start time of a process from /proc/<pid>/stat.
bool ReadProcessStat(int32_t pid, char* state, uint64_t* start_time) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  FILE* f = std::fopen(path, "re");
  if (f == nullptr) return false;
  char buf[1024];
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = '\0';
  // The command name may hold spaces and parentheses: fields follow the last ')'.
  char* p = std::strrchr(buf, ')');
  if (p == nullptr) return false;
  unsigned long long start = 0;
  // Field 3 is the state, field 22 the start time.
  if (std::sscanf(p + 1, " %c %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %llu", state,
                  &start) != 2) {
    return false;
  }
  *start_time = start;
  return true;
}

}  // namespace

ProcessId CurrentProcess() {
  ProcessId id{};
  id.pid = static_cast<int32_t>(getpid());
  char state = 0;
  if (!ReadProcessStat(id.pid, &state, &id.start_time)) id.start_time = 0;
  return id;
}

bool SameProcess(const ProcessId& a, const ProcessId& b) {
  return a.pid == b.pid && (a.start_time == 0 || b.start_time == 0 || a.start_time == b.start_time);
}

bool ProcessRuns(const ProcessId& id) {
  if (kill(id.pid, 0) != 0 && errno == ESRCH) return false;
  char state = 0;
  uint64_t start = 0;
  if (ReadProcessStat(id.pid, &state, &start)) {
    if (state == 'Z' || state == 'X') return false;                  // dead, only not yet reaped
    if (id.start_time != 0 && start != id.start_time) return false;  // pid reused
  }
  return true;
}

}  // namespace plat
