// A process-wide crash handler: on SIGSEGV, SIGBUS, SIGFPE, SIGILL or
// SIGABRT it runs a writer (normally one that leaves a dump file), then lets
// the process die by the same signal, so that parents and shells still see
// the real cause.
//
// The writer runs inside a signal handler, on an alternate stack, in a
// process that may be broken: it may only use async-signal-safe calls
// (no malloc, no stdio, no locks). The building blocks below are such calls.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace plat {

// Called once per crash with the signal, the fault address (si_addr; 0
// when the signal was raised rather than caused by a fault) and the
// ucontext_t of the faulting thread. Must be async-signal-safe.
using CrashWriter = void (*)(int signo, void* faultAddress, void* context, void* user);

// Installs the handler for the five crash signals and an alternate signal
// stack for the calling thread, keeping the handlers found before. Another
// call replaces the writer only. Returns false (nothing installed) when the
// stack or a handler cannot be set up.
// The alternate stack serves the installing thread; a thread that wants a
// dump after overflowing its own stack calls InstallCrashAltStack itself.
bool InstallCrashHandler(CrashWriter writer, void* user);

// Restores the handlers found at install time (the library unload calls it).
// Harmless when nothing is installed.
void UninstallCrashHandler();

bool IsCrashHandlerInstalled();

// Gives the calling thread the alternate signal stack (kept for the life of
// the process). Returns false when it cannot be set up.
bool InstallCrashAltStack();

// The writer used when none is given: creates "Crash-YYYYMMDD-hhmmss.dmp"
// (mode 0600) in the current directory holding the signal number and name,
// the fault address and a backtrace. user is unused.
void WriteDefaultCrashDump(int signo, void* faultAddress, void* context, void* user);

// --- async-signal-safe building blocks ---

struct CrashTime {
  int year, month, day, hour, minute, second;
};

// The local time now, from the system time and the time zone offset taken
// at install time (a change of daylight saving after install is not seen).
void CrashLocalTime(CrashTime* out);

// The broken-down time of utcSeconds shifted by offsetSeconds (east of UTC).
void CrashTimeFromUtc(int64_t utcSeconds, long offsetSeconds, CrashTime* out);

// Writes prefix + "%04d%02d%02d-%02d%02d%02d.dmp" into buf, cut to size - 1
// and terminated. Returns the length written.
size_t FormatCrashFileName(char* buf, size_t size, const char* prefix, const CrashTime& time);

// Creates a new file (never opens or follows an existing one). Returns the
// descriptor or -1.
int OpenCrashFile(const char* path, mode_t mode);

// Writes without stdio; errors are ignored (there is nobody to tell).
void CrashWriteText(int fd, const char* text);
void CrashWriteDecimal(int fd, int64_t value);
void CrashWriteHex(int fd, uint64_t value);  // "0x" and lower-case digits
void CrashWriteBacktrace(int fd);            // one frame a line

// Formats value in decimal into buf (at least 21 bytes); returns its length.
size_t CrashFormatDecimal(char* buf, int64_t value);

// "SIGSEGV" and so on; "SIG?" for other numbers.
const char* CrashSignalName(int signo);

}  // namespace plat
