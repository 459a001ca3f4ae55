// Named objects shared between processes: shared memory, events and
// semaphores, in the manner of Windows named kernel objects.
//
// Names: "Global\X" and "X" are one object. The "Global\" prefix is dropped,
// every further '\' or '/' becomes '_', and the result is the POSIX name
// "/X". Names are case-sensitive. When the environment variable
// VXQ_SHM_PREFIX is set its text is put in front of every mapped name
// ("/<prefix>X"), so that parallel test runs keep their objects apart; a
// process and the helpers it starts share one prefix through the
// environment.
//
// Shared memory lives at /dev/shm/<name>, events at /dev/shm/evt.<name> (a
// block of their own, so a mapping and an event of one name do not clash),
// semaphores at /dev/shm/sem.<name>. Objects are created owner-only (0600)
// unless the creator asks for another mode (kGroupAccess: the accounts of
// the creator's group share it, no one else).
//
// An event is one state word in its block that processes wait on with
// futex calls; no process ever holds anything in it, so one killed at any
// moment (waiting, setting, opening) leaves it usable for the others.
//
// Handles: every open handle of a block or an event holds a shared lock on
// one byte past the data (an open-file-description lock, independent of
// the flock the events and the load section take). The kernel drops it
// with the handle, also when the process is killed, so the count of
// handles never goes wrong. Close* leaves the object for the next user;
// Release* removes the name when no other handle of the object is open
// anywhere, as a named object vanishes with its last handle. An open that
// races with that removal finds, once it holds its lock, that the name no
// longer names its object, and opens the name afresh. Objects a killed
// process left have no handle any more: the next user reuses them.
//
// Failures return false (or WaitResult::kFailed) with errno set.
#pragma once

#include <semaphore.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "platform/sync.h"

namespace plat {

// Room for a mapped name, its terminating zero included.
inline constexpr size_t kMaxObjectName = 248;
inline constexpr mode_t kOwnerOnlyAccess = 0600;
inline constexpr mode_t kGroupAccess = 0660;
// Where the objects' files are (for texts that name them).
inline constexpr char kObjectFolder[] = "/dev/shm";

// Maps a Windows object name to the POSIX name (see above). False with errno
// EINVAL for a null or empty name, ENAMETOOLONG when it does not fit.
bool MapObjectName(const char* name, char* out, size_t out_size);

enum class OpenMode {
  kOpenExisting,  // fails with ENOENT when there is no such object
  kCreateNew,     // fails with EEXIST when the object exists already
  kOpenOrCreate,
};

// ---- Shared memory ----

struct SharedMemory {
  int fd = -1;
  void* data = nullptr;
  size_t size = 0;
  bool created = false;  // this open created the object
  char posix_name[kMaxObjectName] = {};
};

// Opens and maps a named block of size bytes (new blocks start zero-filled).
// An existing block smaller than size is grown, so that no part of the view
// lies past its end. With kOpenExisting, size 0 maps the block as it is.
// access is the mode a new block gets (exactly, whatever the umask).
bool OpenSharedMemory(SharedMemory* shm, const char* name, size_t size, OpenMode mode,
                      mode_t access = kOwnerOnlyAccess);
// Unmaps and closes; the object stays for other processes. Safe to repeat.
void CloseSharedMemory(SharedMemory* shm);
// Closes; when no other handle of the block is open anywhere, removes its
// name first. Safe to repeat.
void ReleaseSharedMemory(SharedMemory* shm);
// Removes the name; views already mapped stay valid.
bool UnlinkSharedMemory(const char* name);

// ---- Events ----

struct NamedEventBlock;

struct NamedEvent {
  int fd = -1;
  NamedEventBlock* block = nullptr;
  bool created = false;  // this open set the event up
  char posix_name[kMaxObjectName] = {};
};

// Opens or creates a named event. reset and initially_set only apply when
// this call sets the event up; an existing event keeps its own.
bool OpenNamedEvent(NamedEvent* ev, const char* name, OpenMode mode, EventReset reset = EventReset::kManual,
                    bool initially_set = false, mode_t access = kOwnerOnlyAccess);
bool SetNamedEvent(NamedEvent* ev);
bool ResetNamedEvent(NamedEvent* ev);
// Waits until the event is signalled or timeout_ms passed (kInfinite: no
// limit). An auto-reset event is consumed by the waiter it releases.
WaitResult WaitNamedEvent(NamedEvent* ev, uint32_t timeout_ms);
bool IsNamedEventSet(NamedEvent* ev);
void CloseNamedEvent(NamedEvent* ev);
// As ReleaseSharedMemory.
void ReleaseNamedEvent(NamedEvent* ev);
bool UnlinkNamedEvent(const char* name);

// ---- Semaphores ----

struct NamedSemaphore {
  sem_t* sem = SEM_FAILED;
  bool created = false;
  char posix_name[kMaxObjectName] = {};
};

// The mode of a new semaphore is narrowed by the umask.
bool OpenNamedSemaphore(NamedSemaphore* s, const char* name, OpenMode mode, unsigned initial_count = 0,
                        mode_t access = kOwnerOnlyAccess);
bool ReleaseNamedSemaphore(NamedSemaphore* s);
WaitResult WaitNamedSemaphore(NamedSemaphore* s, uint32_t timeout_ms);
void CloseNamedSemaphore(NamedSemaphore* s);
bool UnlinkNamedSemaphore(const char* name);
// True when a semaphore of this name exists and this process may open it.
bool NamedSemaphoreExists(const char* name);

}  // namespace plat
