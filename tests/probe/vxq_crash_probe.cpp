// Crashes on purpose, for the crash-handler tests: they run it in a fresh
// folder and look at how it died and what it left there.
//
//   vxq_crash_probe install|bare segv|abort
//
// "install" installs the default crash handler first, "bare" does not.
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/crash_handler.h"

namespace {

// The address the fault names; the tests look for it in the dump.
constexpr unsigned long kFaultAddress = 0x10;

[[gnu::noinline]] void FaultNow() {
  // Through a volatile, so the compiler cannot see (and object to) the address.
  volatile uintptr_t address = kFaultAddress;
  *reinterpret_cast<volatile int*>(address) = 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vxq_crash_probe install|bare segv|abort\n");
    return 2;
  }
  umask(022);
  // No core file beside the dump: the tests count the files left behind.
  rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  if (std::strcmp(argv[1], "install") == 0 && !plat::InstallCrashHandler(nullptr, nullptr)) {
    std::fprintf(stderr, "vxq_crash_probe: cannot install the crash handler\n");
    return 3;
  }
  if (std::strcmp(argv[2], "segv") == 0) FaultNow();
  if (std::strcmp(argv[2], "abort") == 0) std::abort();
  return 4;  // still alive: the caller sees an exit, not a signal
}
