// The shared load section: three u32 words that every process using the
// library sees, kept in a named shared-memory block.
//
//   byte 0  SharedLoadCount, the number of processes holding the driver
//   byte 4  word of the older interface's user-board setting
//   byte 8  word of the older interface's I/O-port check
//
// The block is "/vxq_j8_load_section" (with VXQ_SHM_PREFIX in front when set,
// see named_objects.h), created for the creator's group (0660), so the
// accounts of one group share the driver. Its last user removes it (see
// CloseLoadSection). One that a killed process left outlives it, so it
// keeps two tables of
// processes (pid and start time, so that a reused pid is not mistaken for
// the old process):
//   - the processes that have the section open: the first one to open it
//     while none of the others still runs starts from all zeros, as a fresh
//     section would;
//   - the holders of the driver: whenever the section is locked, holders
//     that no longer run are dropped and SharedLoadCount is lowered by one
//     for each (not below 0), so a holder that crashed does not block later
//     starts.
//
// Every call below locks the section itself. To make a check and a mark one
// step, hold a LoadSectionLock around both:
//
//   plat::LoadSectionLock lock;
//   if (lock.Held() && plat::GetSharedLoadCount() == 0) {
//     plat::SetSharedLoadCount(1);
//     plat::AddHolder();
//   }
//
// The lock re-enters on the thread holding it, excludes the other threads
// of the process and every other process, and is let go by the system when
// its holder dies (a file lock on the block). The holder writes its name
// into the block while it has the lock; the next taker that finds a name
// there knows the holder died inside and sets SharedLoadCount back to the
// number of holders still running.
#pragma once

#include <cstdint>

namespace plat {

inline constexpr char kLoadSectionName[] = "vxq_j8_load_section";
inline constexpr int kLoadSectionWords = 3;
inline constexpr int kMaxLoadHolders = 64;
// Processes that may have the section open at once.
inline constexpr int kMaxLoadUsers = 128;

// Word index in the section: byte offset / 4.
enum class LoadWord { kSharedLoadCount = 0, kUserBoards = 1, kBadPort = 2 };

class LoadSectionLock {
 public:
  LoadSectionLock();
  ~LoadSectionLock();
  LoadSectionLock(const LoadSectionLock&) = delete;
  LoadSectionLock& operator=(const LoadSectionLock&) = delete;
  // False when the section could not be opened; nothing is locked then.
  bool Held() const { return held_; }

 private:
  bool held_;
};

// Maps the section and records this process as a user (every call below
// does so when needed). False when it cannot be opened (errno tells why) or
// kMaxLoadUsers processes use it already (ENOSPC).
bool OpenLoadSection();
// Drops this process from the users and unmaps the section, removing it
// when no other process has it open; the next call maps it again and takes
// the name afresh (for tests that change VXQ_SHM_PREFIX). Not to be called
// while a LoadSectionLock is held (it then does nothing).
void CloseLoadSection();
// CloseLoadSection, unless this process holds the driver or asked to keep
// the section: what the driver calls once it no longer needs the section.
void ReleaseLoadSection();
// A word written for other processes (the older interface's user boards and
// port check) must last while this process has the library loaded, as a
// shared data section would: ReleaseLoadSection then keeps the section, and
// only CloseLoadSection (at the library's detach) lets it go.
void KeepLoadSectionOpen();
// Removes the block's name (test clean-up).
bool UnlinkLoadSection();

// Reads the three words; false (and zeros) when the section is unusable.
bool ReadLoadSection(uint32_t words[kLoadSectionWords]);
uint32_t GetLoadWord(LoadWord w);
bool SetLoadWord(LoadWord w, uint32_t value);
inline uint32_t GetSharedLoadCount() { return GetLoadWord(LoadWord::kSharedLoadCount); }
inline bool SetSharedLoadCount(uint32_t value) { return SetLoadWord(LoadWord::kSharedLoadCount, value); }

// Records the calling process as a holder (once: a second call changes
// nothing). False when the section is unusable or the table is full.
bool AddHolder();
// Drops the calling process from the holders; true also when it was none.
bool RemoveHolder();
bool IsHolder();
// Holders still running.
int CountHolders();

}  // namespace plat
