// Which process is which, across processes: a pid with the process's start
// time, so a reused pid is not taken for the process that had it before.
#pragma once

#include <cstdint>

namespace plat {

struct ProcessId {
  int32_t pid;  // 0: nobody
  uint32_t reserved;
  uint64_t start_time;  // clock ticks after boot; 0 when unknown
};

ProcessId CurrentProcess();
bool SameProcess(const ProcessId& a, const ProcessId& b);
// False once the process has ended (a zombie counts as ended) or its pid
// belongs to a later process.
bool ProcessRuns(const ProcessId& id);

}  // namespace plat
