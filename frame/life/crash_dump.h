// The crash-dump option: with [SystemConfig] CreateDumpWhenCrash not 0 a
// crash leaves "Crash-YYYYMMDD-hhmmss.dmp" (owner-only: it holds what the
// process held) in the current directory, or the empty marker
// "SystemNoMiniDumpFunction-YYYYMMDD-hhmmss.dmp" when no dump function is
// available, and the process then dies by its signal. The handler stays
// installed after the driver closes; unloading the library restores the
// handlers found before.
#pragma once

#include <cstdint>

#include "frame/config/config_reader.h"
#include "platform/crash_handler.h"

namespace vxq {

extern int32_t CreateDumpWhenCrash;  // default 1

// The dump function: the platform's dump writer unless none is available
// (null: the crash leaves only the marker file).
void SetCrashDumpFunction(plat::CrashWriter function);

// Installs CrashDumpFilter as the process's crash handler.
void InstallCrashDumpFilter();
// Puts back the handlers found before the install; the library unload calls it.
void RemoveCrashDumpFilter();

// The handler: writes the dump, or the marker when there is no dump function.
void CrashDumpFilter(int signo, void* faultAddress, void* context, void* user);

// Row rule of CreateDumpWhenCrash: non-zero installs the filter.
bool ApplyCrashDumpOption(const ConfigSection& section, const ConfigKey& row, int64_t& value);

}  // namespace vxq
