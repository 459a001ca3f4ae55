// The open files of one log kind and what its rotation counts. Every field
// is read and written under the kind's lock (LogKindLock).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

namespace vxq {

struct LogFileSet {
  bool prepared = false;       // set up for files by the switch; a kind without it writes nothing
  bool perChannel = false;     // one file per channel of chFirst..chLast
  FILE* file = nullptr;        // one-file mode
  std::vector<FILE*> chFiles;  // per-channel mode: slot ch - chFirst
  int32_t chFirst = 0;
  int32_t chLast = -1;    // chLast < chFirst: no channel has files
  int32_t hourCount = 0;  // hour changes since the current file started
  int32_t fileCount = 0;  // files started since the kind was switched on
  int32_t lastHour = -1;  // hour of the last rotation check; -1 no file started yet
  // Paths of the last files: ringSlots per ring, one ring (one-file mode) or
  // one per channel of the range; empty when kept files is -1.
  int32_t ringSlots = 0;
  std::vector<std::vector<std::string>> rings;
  // Files this process opened in the hour of openedStamp ("YYYYMMDDHH"): a
  // new file of one of these names continues it instead of emptying it.
  std::string openedStamp;
  std::unordered_set<std::string> opened;
};

// The set of kind 0, 1, 3, 4, 5 or 6 (kind 2 has none: null).
LogFileSet* LogFileSetOf(int32_t kind);

// Whether channel ch has a slot in the set's range.
inline bool InLogRange(const LogFileSet& set, int32_t ch) { return ch >= set.chFirst && ch <= set.chLast; }

// Writes line to f and flushes it at once; true when it went out whole.
bool WriteLogLine(FILE* f, const char* line);

}  // namespace vxq
