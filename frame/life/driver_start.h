// Bringing the driver from a loaded library to an open API: the load state
// shared between processes, StartDriver with every step in its order and the
// undo of the completed steps when a later one fails, and the per-start
// objects the close path (driver_close.h) takes down again.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/sync.h"
#include "platform/timer.h"

namespace vxq {

// 1 while the driver is started in this process.
extern std::atomic<uint32_t> DriverLoadedFlag;
// [SystemConfig] MultiCardMultiProcess, read by TqmStartCti before the load check.
extern std::atomic<uint32_t> MultiCardMultiProcess;

// Per-start objects. The stop event lives for the process (a thread that
// still waits on it never sees it freed); DriverStopEventOpen says whether
// this start has set it up.
extern plat::Event DriverStopEvent;
extern bool DriverStopEventOpen;
extern std::thread BoardPollThreadHandle;
extern bool LogConfigThreadStarted;
extern plat::TimerId RecPlayTimerId;
// Serialises all SS7 state; in use only while Ss7Active.
extern plat::CriticalSection Ss7Lock;
extern bool Ss7LockCreated;
// Start-up flags read by other subsystems.
extern uint32_t SpyActive;
extern uint32_t Ss7Active;
extern uint32_t IsdnActive;

// Starts the record/play timer (the platform's timer; tests put a failing
// one in its place).
extern plat::TimerId (*CreateRecPlayTimer)(uint32_t periodMs, uint32_t resolutionMs, plat::TimerCallback callback,
                                           uintptr_t user, bool periodic);

// The name the semaphore probe looks for: another program made it.
inline constexpr char kForeignLoadSemaphore[] = "SEM__J8__LOAD";

// 1 when the driver counts as loaded: here, or (without MultiCardMultiProcess)
// in another process, or when a semaphore "SEM__J8__LOAD" exists. Then the
// last error is code 0 "Init error: Driver already loaded!".
uint32_t CheckDriverLoaded();
// Records a start (1) or a close (0) in DriverLoadedFlag and the shared load
// count, with this process as a holder while it is started.
void MarkDriverLoaded(uint32_t loaded);

// The whole initialisation; 1 done, 0 failed with everything undone and the
// failing step's text as the last error.
uint32_t StartDriver(const char* cfg);

// The steps that leave something to undo, in start order.
enum class StartStep : uint8_t {
  kConfTables,
  kHwModules,
  kBoards,
  kChannelResources,
  kWqnChannels,
  kAppChTable,
  kSs1Rules,
  kScmServer,
  kChannelFeatures,
  kSpy,
  kSs7,
  kIsdn,
  kSip,
  kAcmCvt,
  kReco,
  kStopEvent,
  kLogControlEvent,
  kLogControlBlock,
  kH323,
  kPollThread,
  kLogConfigThread,
  kCount
};

// Runs the undo for the steps marked done, in the undo's own order.
void UndoStart(const bool (&done)[size_t(StartStep::kCount)]);

}  // namespace vxq
