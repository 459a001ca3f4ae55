#include "frame/logs/log_files.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "e1/isdn/isdn_link_layer.h"
#include "frame/api/last_error.h"
#include "frame/config/debug_config.h"
#include "frame/config/system_config.h"
#include "frame/logs/log_file_set.h"
#include "frame/logs/log_mode.h"
#include "frame/logs/log_writer.h"
#include "frame/tables/app_channel_map.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "monitor/monitor_seams.h"
#include "monitor/spy_frame_path.h"
#include "platform/debug_output.h"
#include "platform/file_limit.h"
#include "platform/format.h"
#include "platform/ini.h"
#include "platform/paths.h"

namespace vxq {

std::atomic<int32_t> Ss1LogEnable{0};
std::atomic<int32_t> SpySs7LogEnable{0};
std::atomic<int32_t> SpySs1LogEnable{0};
std::atomic<int32_t> SpyIsdnLogEnable{0};
std::atomic<int32_t> PcmLinkInfoLogEnable{0};
int32_t Ss1LogCreateMode = 0;
int32_t SpySs1CreateMode = 0;
std::atomic<uint32_t> LogFlushCounter{kLogFlushCycles};

namespace {

struct LogKindInfo {
  const char* folder;      // under "RiRuvLog"
  const char* fileName;    // one file: year, month, day, hour
  const char* chFileName;  // per channel: channel, then the same; null when the kind has one file only
};

// clang-format off
const LogKindInfo kKindInfo[kLogKinds] = {
  {"RiRuvApiLog", "RiRuvApi_%04d%02d%02d%02d.log", "RiRuvApi_Ch%04d_%04d%02d%02d%02d.log"},
  {"RiRuvSs1Log", "RiRuvSs1_%04d%02d%02d%02d.log", "RiRuvSs1_Ch%04d_%04d%02d%02d%02d.log"},
  {nullptr, nullptr, nullptr},
  {"RiRuvSpySs7Log", "RiRuvSpySs7_%04d%02d%02d%02d.log", nullptr},
  {"RiRuvSpySs1Log", "RiRuvSs1_%04d%02d%02d%02d.log", "RiRuvSpySs1_Ch%04d_%04d%02d%02d%02d.log"},
  {"RiRuvSpyIsdnLog", "RiRuvSpyIsdn_%04d%02d%02d%02d.log", nullptr},
  {"RiRuvPcmLinkInfoLog", "RiRuvPcmLinkInfo_%04d%02d%02d%02d.log", nullptr},
};
// clang-format on

// The kinds that have files of their own, in lock order.
constexpr int32_t kLockOrder[] = {LOG_API, LOG_SS1, LOG_SPY_SS1, LOG_SPY_SS7, LOG_SPY_ISDN, LOG_PCM_LINK_INFO};

plat::CriticalSection KindLocks[kLogKinds];
LogFileSet FileSets[kLogKinds];

// Per application channel the class of its signalling log, shared by kinds 1 and 4.
std::mutex ChLogKindTableLock;
std::vector<int32_t> ChLogKindTable;
bool ChLogKindTableIsBuilt = false;
uint32_t ChLogKindTableUsers = 0;  // bit per kind (1, 4) in per-channel mode

// The PCM links as the configuration gives them, in link order across boards.
struct PcmLinkLogInfo {
  int32_t board;
  int32_t link;  // on its board
  int32_t type;
  int32_t crc4;
};
std::vector<PcmLinkLogInfo> PcmLinks;  // under the kind-6 lock

inline constexpr int32_t kMaxPcmPerBoard = 16;

bool ValidKindWithFiles(int32_t kind) { return kind >= 0 && kind < kLogKinds && kind != LOG_ISDN; }

void StoreSwitch(int32_t kind, int32_t value) {
  switch (kind) {
    case LOG_API:
      LogMode.store(static_cast<uint32_t>(value));
      break;
    case LOG_SS1:
      Ss1LogEnable.store(value);
      break;
    case LOG_SPY_SS7:
      SpySs7LogEnable.store(value);
      break;
    case LOG_SPY_SS1:
      SpySs1LogEnable.store(value);
      break;
    case LOG_SPY_ISDN:
      SpyIsdnLogEnable.store(value);
      break;
    case LOG_PCM_LINK_INFO:
      PcmLinkInfoLogEnable.store(value);
      break;
    default:
      break;
  }
}

void StoreCreateMode(int32_t kind, int32_t mode) {
  if (kind == LOG_API) ApiLogCreateMode = mode;
  if (kind == LOG_SS1) Ss1LogCreateMode = mode;
  if (kind == LOG_SPY_SS1) SpySs1CreateMode = mode;
}

bool KindHasChannelFiles(int32_t kind) { return kind == LOG_API || kind == LOG_SS1 || kind == LOG_SPY_SS1; }

// The channels that get files in per-channel mode: for kind 0 the API log
// range within the application channels, for kinds 1 and 4 all of them.
void ChannelRange(int32_t kind, int32_t* first, int32_t* last) {
  const int32_t lastAppCh = TotalAppCh - 1;
  *first = 0;
  *last = lastAppCh;
  if (kind != LOG_API) return;
  const int32_t lo = ApiLogRange.chMin.load(std::memory_order_relaxed);
  const int32_t hi = ApiLogRange.chMax.load(std::memory_order_relaxed);
  if (lo > 0) *first = lo;
  if (hi != -1 && hi < lastAppCh) *last = hi;
}

int32_t RingCount(const LogFileSet& s) {
  if (s.ringSlots <= 0) return 0;
  return s.perChannel ? std::max(0, s.chLast - s.chFirst + 1) : 1;
}

// Rings grow one path per file started, so a large kept count costs nothing
// until that many files exist.
void AllocRings(LogFileSet& s, int32_t keep) {
  s.ringSlots = keep > 0 ? keep : 0;
  s.rings.assign(static_cast<size_t>(RingCount(s)), {});  // slots are added as files start
}

void AllocChLogKindTable(int32_t kind) {
  std::lock_guard<std::mutex> guard(ChLogKindTableLock);
  ChLogKindTableUsers |= 1u << kind;
  if (ChLogKindTable.size() != static_cast<size_t>(std::max(0, TotalAppCh))) {
    ChLogKindTable.assign(static_cast<size_t>(std::max(0, TotalAppCh)), -1);
  }
  ChLogKindTableIsBuilt = false;
}

// Kinds 1 and 4 share the table; it goes with the last of them.
void ReleaseChLogKindTable(int32_t kind) {
  std::lock_guard<std::mutex> guard(ChLogKindTableLock);
  ChLogKindTableUsers &= ~(1u << kind);
  if (ChLogKindTableUsers != 0) return;
  ChLogKindTable.clear();
  ChLogKindTable.shrink_to_fit();
  ChLogKindTableIsBuilt = false;
}

void CloseSetFiles(LogFileSet& s) {
  if (s.file != nullptr) fclose(s.file);
  s.file = nullptr;
  for (FILE*& f : s.chFiles) {
    if (f != nullptr) fclose(f);
    f = nullptr;
  }
}

// Closes the files, frees the rings and slots; the kind writes nothing until prepared again.
void FreeSet(int32_t kind) {
  LogFileSet& s = FileSets[kind];
  const bool hadTable = s.prepared && s.perChannel && (kind == LOG_SS1 || kind == LOG_SPY_SS1);
  CloseSetFiles(s);
  s.chFiles.clear();
  s.rings.clear();
  s.ringSlots = 0;
  s.chFirst = 0;
  s.chLast = -1;
  s.prepared = false;
  s.perChannel = false;
  if (hadTable) ReleaseChLogKindTable(kind);
}

void PrepareSet(int32_t kind, bool perChannel, int32_t keep) {
  LogFileSet& s = FileSets[kind];
  CloseSetFiles(s);
  s.perChannel = perChannel && KindHasChannelFiles(kind);
  s.chFiles.clear();
  s.chFirst = 0;
  s.chLast = -1;
  if (s.perChannel) {
    ChannelRange(kind, &s.chFirst, &s.chLast);
    if (s.chLast >= s.chFirst) s.chFiles.assign(static_cast<size_t>(s.chLast - s.chFirst + 1), nullptr);
    if (kind == LOG_SS1 || kind == LOG_SPY_SS1) AllocChLogKindTable(kind);
  }
  AllocRings(s, keep);
  s.prepared = true;
}

void ResetCounters(LogFileSet& s) {
  s.hourCount = 0;
  s.fileCount = 0;
  s.lastHour = -1;
}

// Deletes the file recorded in ring slot `slot` of every ring; the slot is
// emptied so that no path is deleted twice. A file this process opened in
// the current hour is about to be continued and stays.
void DeleteSlot(LogFileSet& s, int32_t slot, const plat::LocalTime& now) {
  char stamp[32];
  plat::FormatText(stamp, sizeof stamp, "%04d%02d%02d%02d", now.year, now.month, now.day, now.hour);
  const bool sameHour = s.openedStamp == stamp;
  for (std::vector<std::string>& ring : s.rings) {
    if (static_cast<size_t>(slot) >= ring.size() || ring[slot].empty()) continue;
    if (!sameHour || s.opened.count(ring[slot]) == 0) {
      unlink(ring[slot].c_str());
    }
    ring[slot].clear();
  }
}

// Puts path into the ring's slot; a path is recorded once, so a later
// deletion never reaches a file that is still current.
void RecordPath(std::vector<std::string>& ring, int32_t slot, const std::string& path) {
  for (std::string& p : ring) {
    if (p == path) p.clear();
  }
  if (ring.size() <= static_cast<size_t>(slot)) ring.resize(static_cast<size_t>(slot) + 1);
  ring[slot] = path;
}

bool MakeDir(const char* path) {
  struct stat st;
  if (stat(path, &st) == 0) return S_ISDIR(st.st_mode);
  return mkdir(path, 0775) == 0 || errno == EEXIST;
}

// A new file, empty or appended as LogOverWrite says. A file this process
// opened earlier in the same hour is continued instead: its lines stay.
FILE* OpenLogFile(LogFileSet& s, const std::string& path) {
  const bool again = !s.opened.insert(path).second;
  return fopen(path.c_str(), again || LogOverWrite == 0 ? "a" : "w");
}

// Builds the names of the new files and opens them (rotation step 2.4-2.5).
void OpenNewFiles(int32_t kind, LogFileSet& s, const plat::LocalTime& now, int32_t slot) {
  const LogKindInfo& info = kKindInfo[kind];
  char root[kLogPathSize];
  char dir[kLogPathSize];
  if (!plat::JoinPath(LogBaseDir, "RiRuvLog", root, sizeof root) || !MakeDir(root)) return;
  if (!plat::JoinPath(root, info.folder, dir, sizeof dir) || !MakeDir(dir)) return;

  char stamp[32];
  plat::FormatText(stamp, sizeof stamp, "%04d%02d%02d%02d", now.year, now.month, now.day, now.hour);
  if (s.openedStamp != stamp) {
    s.openedStamp = stamp;
    s.opened.clear();
  }

  char name[kLogPathSize];
  char path[kLogPathSize];
  auto fullPath = [&](int n) {
    // A name that would not fit is no file at all, never a cut one.
    if (n < 0 || static_cast<size_t>(n) >= sizeof name) return false;
    n = std::snprintf(path, sizeof path, "%s/%s", dir, name);
    return n > 0 && static_cast<size_t>(n) < sizeof path;
  };
  if (!s.perChannel) {
    if (!fullPath(std::snprintf(name, sizeof name, info.fileName, now.year, now.month, now.day, now.hour))) return;
    if (slot >= 0 && !s.rings.empty()) RecordPath(s.rings[0], slot, path);
    s.file = OpenLogFile(s, path);
    return;
  }
  // The signalling logs keep channel files only for their own channels.
  int32_t wantedClass = -2;
  if (kind == LOG_SS1) wantedClass = 0;
  if (kind == LOG_SPY_SS1) wantedClass = 2;
  if (wantedClass != -2 && !ChLogKindTableBuilt()) BuildChLogKindTable();
  for (int32_t ch = s.chFirst; ch <= s.chLast; ++ch) {
    if (wantedClass != -2 && ChLogKindOf(ch) != wantedClass) continue;
    if (!fullPath(std::snprintf(name, sizeof name, info.chFileName, ch, now.year, now.month, now.day, now.hour))) {
      continue;
    }
    const size_t i = static_cast<size_t>(ch - s.chFirst);
    if (slot >= 0 && i < s.rings.size()) RecordPath(s.rings[i], slot, path);
    s.chFiles[i] = OpenLogFile(s, path);
  }
}

void CloseKind(int32_t kind) {
  if (!ValidKindWithFiles(kind)) return;
  FreeSet(kind);
  if (kind == LOG_API) LogMode.store(0);
}

bool FolderRefused(int32_t hours, int32_t keep, int32_t total, LogFolderResult r, int err) {
  if (r == LogFolderResult::kCreateFailed) {
    SetLastErrMsg("Error : TqmSetLogAttribute(%d,%d,%d,...)  Create log directory failed! Error code=%d", hours, keep,
                  total, err);
    return true;
  }
  if (r == LogFolderResult::kTooLong) {
    SetLastErrMsg("Error : TqmSetLogAttribute(%d,%d,%d,...)  parameters 4 is too deep!", hours, keep, total);
    return true;
  }
  return false;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool HasSeparator(const char* text) { return strchr(text, '/') != nullptr || strchr(text, '\\') != nullptr; }

// A base folder must leave room for the longest folder and file name under it.
LogFolderResult Fits(const char* base, char* out) {
  if (strlen(base) + kLongestLogSuffix > kLogPathSize - 1) return LogFolderResult::kTooLong;
  plat::CopyText(out, kLogPathSize, base);
  return LogFolderResult::kOk;
}

uint32_t FailLogKey(const char* key, int32_t value) {
  char msg[kLastErrMsgSize];
  CopyLastErrMsg(msg);
  plat::AppendText(msg, sizeof msg, "\"%s=%d\"  parameter out of range!", key, value);
  SetLastErrMsgText(msg);
  SetLastErrCode(ERR_CONFIG);
  return 0;
}

void LockKind(int32_t kind) { KindLocks[kind].Enter(); }
void UnlockKind(int32_t kind) { KindLocks[kind].Leave(); }

}  // namespace

LogFileSet* LogFileSetOf(int32_t kind) { return ValidKindWithFiles(kind) ? &FileSets[kind] : nullptr; }

bool WriteLogLine(FILE* f, const char* line) {
  if (f == nullptr) return false;
  const bool whole = fputs(line, f) >= 0;
  return fflush(f) == 0 && whole;
}

const char* LogKindName(int32_t kind) {
  switch (kind) {
    case LOG_API:
      return "API";
    case LOG_SS1:
      return "SS1";
    case LOG_ISDN:
      return "ISDN";
    case LOG_SPY_SS7:
      return "SpySS7";
    case LOG_SPY_SS1:
      return "SpySS1";
    case LOG_SPY_ISDN:
      return "SpyISDN";
    case LOG_PCM_LINK_INFO:
      return "PcmLinkInfo";
    case LOG_ALL_KINDS:
      return "All";
    default:
      return "Unknown";
  }
}

plat::CriticalSection& LogKindLock(int32_t kind) {
  // Kind 2 has no lock of its own here; it never takes this one with another.
  return ValidKindWithFiles(kind) ? KindLocks[kind] : KindLocks[LOG_ISDN];
}

AllLogLocks::AllLogLocks() {
  for (int32_t kind : kLockOrder) LockKind(kind);
}

AllLogLocks::~AllLogLocks() {
  for (int32_t kind : kLockOrder) UnlockKind(kind);
}

int32_t LogKindSwitch(int32_t kind) {
  switch (kind) {
    case LOG_API:
      return static_cast<int32_t>(LogMode.load(std::memory_order_relaxed));
    case LOG_SS1:
      return Ss1LogEnable.load(std::memory_order_relaxed);
    case LOG_SPY_SS7:
      return SpySs7LogEnable.load(std::memory_order_relaxed);
    case LOG_SPY_SS1:
      return SpySs1LogEnable.load(std::memory_order_relaxed);
    case LOG_SPY_ISDN:
      return SpyIsdnLogEnable.load(std::memory_order_relaxed);
    case LOG_PCM_LINK_INFO:
      return PcmLinkInfoLogEnable.load(std::memory_order_relaxed);
    default:
      return 0;
  }
}

bool LogKindWritesFiles(int32_t kind, int32_t logSwitch) {
  if (kind == LOG_API) return logSwitch >= 2 && logSwitch <= 4;
  return ValidKindWithFiles(kind) && logSwitch == 1;
}

int32_t LogKindCreateMode(int32_t kind) {
  if (kind == LOG_API) return ApiLogCreateMode;
  if (kind == LOG_SS1) return Ss1LogCreateMode;
  if (kind == LOG_SPY_SS1) return SpySs1CreateMode;
  return 0;
}

void LogFlushTick() {
  if (LogFlushCounter.fetch_add(1, std::memory_order_relaxed) + 1 > kLogFlushCycles) {
    FlushLogs();
    LogFlushCounter.store(0, std::memory_order_relaxed);
  }
}

int32_t ApplyLogEnable(int32_t kind, int32_t logSwitch, int32_t createMode) {
  if (!ValidKindWithFiles(kind)) {
    SetLastErrMsg("Error: TqmSetLogEnable(%d ,%d ,%d) parameter 1 is invalid!", kind, logSwitch, createMode);
    return -1;
  }
  const int32_t maxSwitch = kind == LOG_API ? 5 : 2;
  if (logSwitch < 0 || logSwitch > maxSwitch) {
    SetLastErrMsg("Error : TqmSetLogEnable(%d,%d,%d) parameter 2 is invalid!", kind, logSwitch, createMode);
    return -1;
  }
  const int32_t maxMode = KindHasChannelFiles(kind) ? 1 : 0;
  if (createMode < 0 || createMode > maxMode) {
    SetLastErrMsg("Error : TqmSetLogEnable(%d,%d,%d) parameter 3 is invalid!", kind, logSwitch, createMode);
    return -1;
  }
  {
    plat::CriticalSectionGuard guard(KindLocks[kind]);
    LogFileSet& s = FileSets[kind];
    const bool willWrite = LogKindWritesFiles(kind, logSwitch);
    const bool willPerChannel = createMode == 1;
    if (s.prepared && (!willWrite || s.perChannel != willPerChannel)) FreeSet(kind);
    if (willWrite && !s.prepared) PrepareSet(kind, willPerChannel, LogMaxKeep);
    StoreSwitch(kind, logSwitch);
    StoreCreateMode(kind, createMode);
    // An unchanged mode keeps its open files; the next line starts new ones.
    ResetCounters(s);
  }
  if (kind == LOG_PCM_LINK_INFO && logSwitch == 1) WritePcmLinkInfoSummary(1);
  if (kind == LOG_API || kind == LOG_SPY_SS7 || kind == LOG_SPY_ISDN || kind == LOG_PCM_LINK_INFO) {
    LogFlushCounter.store(kLogFlushCycles, std::memory_order_relaxed);
  }
  return 0;
}

LogFolderResult ResolveLogBaseFolder(const char* text, char* out, int* sysError) {
  out[0] = '\0';
  if (sysError != nullptr) *sysError = 0;
  if (text == nullptr) text = "";
  char cwd[kLogPathSize];
  if (getcwd(cwd, sizeof cwd) == nullptr) {
    if (errno == ERANGE) return LogFolderResult::kTooLong;
    if (sysError != nullptr) *sysError = errno;
    return LogFolderResult::kCreateFailed;
  }
  const size_t len = strlen(text);
  if (len == 0 || strcmp(text, "NULL") == 0 || strcmp(text, "null") == 0) return Fits(cwd, out);

  // A drive letter names the root of this system's one tree.
  const bool drive = len >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':';
  const bool driveRoot = drive && (len == 2 || (len == 3 && IsSeparator(text[2])));
  if (driveRoot) return Fits("/", out);

  char mapped[kLogPathSize];
  plat::CopyText(mapped, sizeof mapped, drive ? text + 2 : text);
  for (char* c = mapped; *c != '\0'; ++c) {
    if (*c == '\\') *c = '/';
  }
  // Three characters with a separator, or two with a colon, stand as they are.
  if (len == 3 && HasSeparator(text)) return Fits(mapped, out);
  if (len == 2 && strchr(text, ':') != nullptr) {
    plat::AppendText(mapped, sizeof mapped, "/");
    return Fits(mapped, out);
  }

  char base[kLogPathSize + 8];
  if (HasSeparator(mapped)) {
    plat::CopyText(base, sizeof base, mapped);
  } else {
    const int n = std::snprintf(base, sizeof base, "%s/%s", strcmp(cwd, "/") == 0 ? "" : cwd, mapped);
    if (n < 0 || static_cast<size_t>(n) >= kLogPathSize) return LogFolderResult::kTooLong;
  }
  if (strlen(base) + kLongestLogSuffix > kLogPathSize - 1) return LogFolderResult::kTooLong;
  struct stat st;
  if (stat(base, &st) != 0 && mkdir(base, 0775) != 0) {
    if (sysError != nullptr) *sysError = errno;
    return LogFolderResult::kCreateFailed;
  }
  return Fits(base, out);
}

int32_t ApplyLogAttribute(int32_t hours, int32_t keep, int32_t total, const char* folder) {
  if (hours < 1 || (keep < 1 && keep != -1) || (total < 1 && total != -1)) {
    SetLastErrMsg("Error : TqmSetLogAttribute(%d,%d,%d,...) parameters 1 must >=1,parameters 2,3 must >=1 or =-1",
                  hours, keep, total);
    return -1;
  }
  if (folder == nullptr) folder = "";
  if (strnlen(folder, 201) >= 201) {
    SetLastErrMsg("Error : TqmSetLogAttribute(%d,%d,%d,...)  parameters 4 is too deep!", hours, keep, total);
    return -1;
  }
  AllLogLocks locks;
  char base[kLogPathSize];
  int err = 0;
  const LogFolderResult resolved = ResolveLogBaseFolder(folder, base, &err);
  if (FolderRefused(hours, keep, total, resolved, err)) return -1;
  // Every kind that writes files starts over under the new settings.
  for (int32_t kind : kLockOrder) {
    LogFileSet& s = FileSets[kind];
    if (!s.prepared) continue;
    CloseSetFiles(s);
    AllocRings(s, keep);
    ResetCounters(s);
  }
  LogCreatePeriod = hours;
  LogMaxKeep = keep;
  LogMaxPeriod = total;
  plat::CopyText(LogBaseDir, sizeof LogBaseDir, base);
  return 0;
}

int32_t CopyLogAttribute(int32_t* hours, int32_t* keep, int32_t* total, char* folder) {
  AllLogLocks locks;
  if (hours != nullptr) *hours = LogCreatePeriod;
  if (keep != nullptr) *keep = LogMaxKeep;
  if (total != nullptr) *total = LogMaxPeriod;
  if (folder != nullptr) plat::CopyText(folder, kLogPathSize, LogBaseDir);
  return 0;
}

void RotateLogFiles(int32_t kind, const plat::LocalTime& now) {
  LogFileSet* s = LogFileSetOf(kind);
  if (s == nullptr || !s->prepared || !LogKindWritesFiles(kind, LogKindSwitch(kind))) return;
  if (static_cast<int32_t>(now.hour) == s->lastHour) return;
  ++s->hourCount;
  if (s->hourCount > LogCreatePeriod || s->lastHour == -1) {
    s->hourCount = 1;
    CloseSetFiles(*s);
    ++s->fileCount;
    if (LogMaxPeriod != -1 && s->fileCount > LogMaxPeriod) {
      // Past its total the kind switches itself off.
      CloseKind(kind);
      StoreSwitch(kind, 0);
      ResetCounters(*s);
      return;
    }
    int32_t slot = -1;
    if (s->ringSlots > 0) {
      slot = (s->fileCount - 1) % s->ringSlots;
      if (s->fileCount > s->ringSlots) DeleteSlot(*s, slot, now);
    }
    OpenNewFiles(kind, *s, now, slot);
  }
  s->lastHour = now.hour;
}

int WriteLogKindLine(int32_t kind, int32_t ch, const char* line) {
  if (!ValidKindWithFiles(kind) || line == nullptr) return 0;
  plat::CriticalSectionGuard guard(KindLocks[kind]);
  plat::LocalTime now;
  plat::GetLocalTime(&now);
  RotateLogFiles(kind, now);
  LogFileSet& s = FileSets[kind];
  if (!s.prepared) return 0;
  if (!s.perChannel) return WriteLogLine(s.file, line) ? 1 : 0;
  if (ch != -1) return InLogRange(s, ch) && WriteLogLine(s.chFiles[static_cast<size_t>(ch - s.chFirst)], line) ? 1 : 0;
  int written = 0;
  for (FILE* f : s.chFiles) written |= WriteLogLine(f, line) ? 1 : 0;
  return written;
}

void CloseLogFiles(int32_t kind) {
  if (kind == LOG_ALL_KINDS) {
    // The locks stay for the life of the process: a writer on another
    // thread may still reach them after the close.
    AllLogLocks locks;
    for (int32_t k : kLockOrder) CloseKind(k);
    return;
  }
  if (!ValidKindWithFiles(kind)) return;
  plat::CriticalSectionGuard guard(KindLocks[kind]);
  CloseKind(kind);
}

void FlushLogs() {
  if (LogMode.load(std::memory_order_relaxed) != 0) WriteLogFile(0, 0, 0, 0, "", 1);
  if (SpySs7LogEnable.load(std::memory_order_relaxed) != 0) WriteSpySs7Log(0, nullptr, 0, 1);
  if (SpyIsdnLogEnable.load(std::memory_order_relaxed) != 0) WriteSpyIsdnLog(0, nullptr, 0, 0, 1);
  if (PcmLinkInfoLogEnable.load(std::memory_order_relaxed) != 0) WritePcmLinkInfoLog("", 1);
}

int WritePcmLinkInfoLog(const char* text, int32_t flush) {
  const int32_t sw = PcmLinkInfoLogEnable.load(std::memory_order_relaxed);
  if (sw != 1 && sw != 2) return 1;
  if (sw == 2 && flush == 1) return 1;
  // The file's lines are timed under its lock, so they stay in time order.
  plat::CriticalSectionGuard guard(KindLocks[LOG_PCM_LINK_INFO]);
  plat::LocalTime now;
  plat::GetLocalTime(&now);
  if (sw == 1) RotateLogFiles(LOG_PCM_LINK_INFO, now);
  if (flush == 1) return 1;
  char line[kLogLineSize];
  plat::FormatText(line, sizeof line, "[%02d:%02d:%02d:%03d] %s\n", now.hour, now.minute, now.second, now.milliseconds,
                   text != nullptr ? text : "");
  if (sw == 2) {
    plat::OutputDebugStringA(line);
  } else {
    WriteLogLine(FileSets[LOG_PCM_LINK_INFO].file, line);
  }
  return 1;
}

void WritePcmLinkInfoSummary(int32_t withStatuses) {
  char line[128];
  const int32_t boards = std::clamp(TotalBoards, 0, kMaxBoards);
  for (int32_t b = 0; b < boards; ++b) {
    plat::FormatText(line, sizeof line, "BoardId=%d CardType=%d", b, static_cast<int>(BoardTable[b].CardType));
    WritePcmLinkInfoLog(line, 0);
  }
  plat::CriticalSectionGuard guard(KindLocks[LOG_PCM_LINK_INFO]);
  for (const PcmLinkLogInfo& link : PcmLinks) {
    plat::FormatText(line, sizeof line, "BoardId=%d PcmLinkType[%d]=%d", link.board, link.link, link.type);
    WritePcmLinkInfoLog(line, 0);
    plat::FormatText(line, sizeof line, "BoardId=%d CRC-4[%d]=%d", link.board, link.link, link.crc4);
    WritePcmLinkInfoLog(line, 0);
  }
  if (withStatuses != 1) return;
  for (size_t pcm = 0; pcm < PcmLinks.size(); ++pcm) {
    plat::FormatText(line, sizeof line, "Pcm %d Link Status Change and the New PcmLinkStatus=0x%x",
                     static_cast<int>(pcm), GetPcmLinkStatus(static_cast<int32_t>(pcm)));
    WritePcmLinkInfoLog(line, 0);
  }
}

void PrepareSingleApiLog() {
  plat::CriticalSectionGuard guard(KindLocks[LOG_API]);
  LogFileSet& s = FileSets[LOG_API];
  if (s.prepared && s.perChannel) FreeSet(LOG_API);
  if (LogKindWritesFiles(LOG_API, LogKindSwitch(LOG_API)) && !s.prepared) PrepareSet(LOG_API, false, LogMaxKeep);
}

uint32_t ReadLogConfig(const char* file) {
  if (file == nullptr) file = "";
  // Per-channel logs keep one file open per application channel.
  plat::RaiseOpenFileLimit(2048, nullptr);

  // LogBaseDir is already resolved from LogFilePath by the [DebugView] reader.
  {
    AllLogLocks locks;
    for (int32_t kind : kLockOrder) ResetCounters(FileSets[kind]);
  }
  {
    plat::CriticalSectionGuard guard(KindLocks[LOG_API]);
    // With one file per channel the switch is read only now that the channel map exists.
    if (ApiLogCreateMode == 1) {
      const int32_t v = static_cast<int32_t>(plat::GetPrivateProfileIntA("DebugView", "ApiLogEnable", 0, file));
      if (v < 0 || v > 5) return FailLogKey("ApiLogEnable", v);
      LogMode.store(static_cast<uint32_t>(v));
    }
    const bool perChannel = ApiLogCreateMode == 1;
    LogFileSet& s = FileSets[LOG_API];
    if (s.prepared && s.perChannel != perChannel) FreeSet(LOG_API);
    if (LogKindWritesFiles(LOG_API, LogKindSwitch(LOG_API)) && !s.prepared) PrepareSet(LOG_API, perChannel, LogMaxKeep);
  }

  struct SwitchKey {
    const char* key;
    int32_t hi;
    int32_t kind;  // the switch of this kind; -1 for a create mode
    int32_t* mode;
  };
  int32_t spyIsdn = 0, spySs7 = 0, ss1 = 0, spySs1 = 0, pcmInfo = 0;
  int32_t* switches[kLogKinds] = {nullptr, &ss1, nullptr, &spySs7, &spySs1, &spyIsdn, &pcmInfo};
  const SwitchKey keys[] = {
      {"SpyIsdnLogEnable", 2, LOG_SPY_ISDN, nullptr},
      {"SpySs7LogEnable", 2, LOG_SPY_SS7, nullptr},
      {"Ss1LogEnable", 2, LOG_SS1, nullptr},
      {"Ss1LogCreateMode", 1, -1, &Ss1LogCreateMode},
      {"SpySs1LogEnable", 2, LOG_SPY_SS1, nullptr},
      {"SpySs1CreateMode", 1, -1, &SpySs1CreateMode},
      {"PcmLinkInfoLogEnable", 2, LOG_PCM_LINK_INFO, nullptr},
  };
  for (const SwitchKey& k : keys) {
    const int32_t v = static_cast<int32_t>(plat::GetPrivateProfileIntA("DebugView", k.key, 0, file));
    if (v < 0 || v > k.hi) return FailLogKey(k.key, v);
    if (k.mode != nullptr) {
      *k.mode = v;
    } else {
      *switches[k.kind] = v;
    }
  }
  {
    std::lock_guard<std::mutex> guard(ChLogKindTableLock);
    ChLogKindTableIsBuilt = false;
  }
  for (int32_t kind : {LOG_SS1, LOG_SPY_SS1, LOG_SPY_SS7, LOG_SPY_ISDN, LOG_PCM_LINK_INFO}) {
    plat::CriticalSectionGuard guard(KindLocks[kind]);
    FreeSet(kind);
    StoreSwitch(kind, *switches[kind]);
    if (LogKindWritesFiles(kind, *switches[kind])) PrepareSet(kind, LogKindCreateMode(kind) == 1, LogMaxKeep);
  }

  std::vector<PcmLinkLogInfo> links;
  const int32_t boards = std::clamp(TotalBoards, 0, kMaxBoards);
  for (int32_t b = 0; b < boards; ++b) {
    char section[32];
    char key[32];
    plat::FormatText(section, sizeof section, "BoardId=%d", b);
    // More links than a board can carry are not links of it.
    const int32_t pcms = std::clamp(static_cast<int32_t>(plat::GetPrivateProfileIntA(section, "PcmNumber", 0, file)), 0,
                                    kMaxPcmPerBoard);
    for (int32_t p = 0; p < pcms; ++p) {
      PcmLinkLogInfo link{b, p, 0, 1};
      plat::FormatText(key, sizeof key, "PcmLinkType[%d]", p);
      link.type = static_cast<int32_t>(plat::GetPrivateProfileIntA(section, key, 0, file));
      plat::FormatText(key, sizeof key, "CRC-4[%d]", p);
      link.crc4 = static_cast<int32_t>(plat::GetPrivateProfileIntA(section, key, 1, file));
      links.push_back(link);
    }
  }
  plat::CriticalSectionGuard guard(KindLocks[LOG_PCM_LINK_INFO]);
  PcmLinks = std::move(links);
  return 1;
}

int32_t ChLogKindClass(int32_t chType, bool monitoringBoard) {
  switch (chType) {
    case SS1_CH:
      return monitoringBoard ? 2 : 0;
    case ISDN_USER_CH:
    case ISDN_NET_CH:
      return 1;
    case TUP_CH:
      return monitoringBoard ? 3 : 6;
    case ISUP_CH:
      return 6;
    default:
      return -1;
  }
}

void BuildChLogKindTable() {
  std::lock_guard<std::mutex> guard(ChLogKindTableLock);
  const int32_t channels = std::max(0, TotalAppCh);
  ChLogKindTable.assign(static_cast<size_t>(channels), -1);
  for (int32_t ch = 0; ch < channels; ++ch) {
    const ChannelRecord* record = AppChannel(ch);
    if (record == nullptr) continue;
    const int32_t board = AppChTable[ch].Board;
    ChLogKindTable[static_cast<size_t>(ch)] =
        ChLogKindClass(static_cast<int32_t>(record->ChType), BoardTable[board].SpyFlag != 0);
  }
  ChLogKindTableIsBuilt = true;
}

int32_t ChLogKindOf(int32_t appCh) {
  std::lock_guard<std::mutex> guard(ChLogKindTableLock);
  if (appCh < 0 || static_cast<size_t>(appCh) >= ChLogKindTable.size()) return -1;
  return ChLogKindTable[static_cast<size_t>(appCh)];
}

bool ChLogKindTableBuilt() {
  std::lock_guard<std::mutex> guard(ChLogKindTableLock);
  return ChLogKindTableIsBuilt;
}

int DbgPrint(const char* fmt, ...) {
  if (fmt == nullptr) return 0;
  char text[1024];
  va_list args;
  va_start(args, fmt);
  const int n = plat::FormatTextV(text, sizeof text, fmt, args);
  va_end(args);
  plat::OutputDebugStringA(text);
  return n;
}

void ResetLogCounters() {
  AllLogLocks locks;
  for (int32_t kind : kLockOrder) ResetCounters(FileSets[kind]);
}

int OpenLogFileCount(int32_t kind) {
  LogFileSet* s = LogFileSetOf(kind);
  if (s == nullptr) return 0;
  plat::CriticalSectionGuard guard(KindLocks[kind]);
  int n = s->file != nullptr ? 1 : 0;
  for (FILE* f : s->chFiles) n += f != nullptr ? 1 : 0;
  return n;
}

}  // namespace vxq
