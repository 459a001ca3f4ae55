// The number of files the process may keep open at once (per-channel log
// files need one each): the soft RLIMIT_NOFILE, raised toward the hard one.
#pragma once

#include <cstdint>

namespace plat {

struct FileLimitResult {
  uint64_t before;  // soft limit found
  uint64_t after;   // soft limit now
  uint64_t hard;    // hard limit; the soft one cannot pass it
};

// Raises the soft limit to wanted, or to the hard limit when wanted is 0;
// it is never lowered, and a wanted value above the hard limit stops at
// the hard limit (an unlimited hard limit stops at the kernel's
// fs/nr_open). Returns true when the soft limit now reaches wanted (for 0:
// the hard limit or fs/nr_open). result may be null.
bool RaiseOpenFileLimit(uint64_t wanted, FileLimitResult* result);

}  // namespace plat
