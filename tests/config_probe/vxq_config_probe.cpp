// Reads a configuration file as the driver's start does, then crashes on
// purpose, for the tests of the crash-dump option: they run it in a fresh
// folder and look at how it died and what it left there.
//
//   vxq_config_probe CONFIG dump|nodump
//
// "nodump" takes the dump function away, so a crash leaves only the marker.
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "frame/life/crash_dump.h"
#include "frame/config/system_config.h"

namespace {

[[gnu::noinline]] void FaultNow() {
  volatile uintptr_t address = 0x10;
  *reinterpret_cast<volatile int*>(address) = 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vxq_config_probe CONFIG dump|nodump\n");
    return 2;
  }
  umask(022);
  rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  if (std::strcmp(argv[2], "nodump") == 0) vxq::SetCrashDumpFunction(nullptr);
  std::printf("read=%u\n", vxq::ReadSystemConfig(argv[1]));
  std::fflush(stdout);
  FaultNow();
  return 4;  // still alive: no handler let the fault end the process
}
