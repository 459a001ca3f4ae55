#include "frame/life/crash_dump.h"

#include <unistd.h>

#include <atomic>

namespace vxq {

int32_t CreateDumpWhenCrash;

namespace {

std::atomic<plat::CrashWriter> g_dumpFunction{plat::WriteDefaultCrashDump};
std::atomic<bool> g_filterInstalled{false};

// The library's unload puts back the handlers the process had before.
struct RestoreHandlersAtUnload {
  ~RestoreHandlersAtUnload() { RemoveCrashDumpFilter(); }
} g_restoreAtUnload;

}  // namespace

void SetCrashDumpFunction(plat::CrashWriter function) { g_dumpFunction.store(function); }

void CrashDumpFilter(int signo, void* faultAddress, void* context, void* user) {
  plat::CrashWriter dump = g_dumpFunction.load();
  if (dump != nullptr) {
    dump(signo, faultAddress, context, user);
    return;
  }
  plat::CrashTime now;
  plat::CrashLocalTime(&now);
  char name[80];
  plat::FormatCrashFileName(name, sizeof name, "SystemNoMiniDumpFunction-", now);
  int fd = plat::OpenCrashFile(name, 0600);
  if (fd >= 0) close(fd);
}

void InstallCrashDumpFilter() {
  if (plat::InstallCrashHandler(CrashDumpFilter, nullptr)) g_filterInstalled.store(true);
}

void RemoveCrashDumpFilter() {
  if (g_filterInstalled.exchange(false)) plat::UninstallCrashHandler();
}

bool ApplyCrashDumpOption(const ConfigSection&, const ConfigKey&, int64_t& value) {
  if (value != 0) InstallCrashDumpFilter();
  return true;
}

}  // namespace vxq
