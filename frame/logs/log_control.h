// Log settings changed from another process: a log-configuration tool writes
// the wanted settings into the shared LogControlBlock and sets the named
// LogControlEvent; LogConfigThread then applies them through the log exports.
//
// Both objects are created for the driver's account and its group (0660):
// the accounts of one group share them, and no other account can redirect
// where the driver writes its files. The last process that closes one
// removes it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/sync.h"

namespace vxq {

// The block as every process sees it: 308 bytes, little-endian, no gaps.
struct LogControlBlock {
  uint32_t LogKind;      // kind of the final TqmSetLogEnable
  uint32_t LogSwitch;    // its switch (the LogMode value for kind 0)
  uint32_t CreateMode;   // its create mode
  int32_t HoursPerFile;  // TqmSetLogAttribute
  int32_t KeptFiles;     // -1 all
  int32_t TotalFiles;    // -1 no limit
  char Folder[260];      // zero-terminated, or not: read with a bound
  int32_t ChMin;         // TqmSetApiLogRange, -1 unbounded
  int32_t ChMax;
  int32_t EvMin;
  int32_t EvMax;
  uint32_t Reserved;     // neither read nor written by the driver
  uint32_t Initialised;  // 1 once the driver wrote the initial values
};
static_assert(sizeof(LogControlBlock) == 308, "the shared block is 308 bytes");
static_assert(offsetof(LogControlBlock, LogKind) == 0);
static_assert(offsetof(LogControlBlock, LogSwitch) == 4);
static_assert(offsetof(LogControlBlock, CreateMode) == 8);
static_assert(offsetof(LogControlBlock, HoursPerFile) == 12);
static_assert(offsetof(LogControlBlock, KeptFiles) == 16);
static_assert(offsetof(LogControlBlock, TotalFiles) == 20);
static_assert(offsetof(LogControlBlock, Folder) == 24);
static_assert(offsetof(LogControlBlock, ChMin) == 284);
static_assert(offsetof(LogControlBlock, ChMax) == 288);
static_assert(offsetof(LogControlBlock, EvMin) == 292);
static_assert(offsetof(LogControlBlock, EvMax) == 296);
static_assert(offsetof(LogControlBlock, Reserved) == 300);
static_assert(offsetof(LogControlBlock, Initialised) == 304);
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the block's words are little-endian");

inline constexpr char kLogControlBlockGlobalName[] = "Global\\QorCtiCfg_090622";
inline constexpr char kLogControlBlockName[] = "QorCtiCfg_090622";
inline constexpr char kLogControlEventGlobalName[] = "Global\\QorCtiCfgEvent_090622";
inline constexpr char kLogControlEventName[] = "QorCtiCfgEvent_090622";

// Opens the event (or creates it, manual reset, not signalled): 1, or 0 when
// it cannot be had, a creation raced with another, or an existing one
// belongs to neither this account nor its group or is open to everyone.
uint32_t OpenLogControlEvent();
// Opens or creates the block, maps it and writes the initial values: 1 or 0
// as above.
uint32_t OpenLogControlBlock();
// After a 0 from either: the object's file and why, such as
// "/dev/shm/evt.QorCtiCfgEvent_090622: Permission denied".
const char* LogControlRefusal();

// The thread body: waits for the event, applies the block, until stopped. Returns 1.
uint32_t LogConfigThread(void* param);
// Starts the thread; stopEvent (may be null) is the driver's stop event,
// tested after each wake-up. false when the thread could not be started.
bool StartLogConfigThread(plat::Event* stopEvent);
// Asks the thread to end, wakes it and waits for it.
void StopLogConfigThread();

// Clears all 308 bytes (every process mapping it sees zeros), unmaps the
// block and closes both objects.
void CloseLogControl();

// Applies a block as the thread does, in order: API logging off, the range,
// the attributes, then the kind's switch; a refused step does not stop the
// next. The folder text is taken with a bound.
void ApplyLogControlBlock(const LogControlBlock& block);

// Rounds the thread has applied since the process started (tests wait on it).
uint32_t LogControlRounds();
// Waits until at least `rounds` rounds were applied; false at the time-out.
bool WaitLogControlRounds(uint32_t rounds, uint32_t timeoutMs);

}  // namespace vxq
