// The log files of the driver: seven log kinds, each off, on the debugger
// output or in files under "<base>/RiRuvLog/<kind folder>", with one file for
// the kind or one per application channel. Every kind starts a new file after
// a number of hour changes, deletes its oldest files beyond the kept count and
// switches itself off after its total count.
//
// The API and event lines (kind 0) are written by WriteLogFile (log_writer.h);
// the writers of the signalling and monitoring kinds build on RotateLogFiles
// and WriteLogKindLine below.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/clock.h"
#include "platform/sync.h"

namespace vxq {

enum LogKind : int32_t {
  LOG_API = 0,            // API and event lines; switch is LogMode
  LOG_SS1 = 1,            // SS1 signalling
  LOG_ISDN = 2,           // kept by the ISDN module
  LOG_SPY_SS7 = 3,        // monitored SS7
  LOG_SPY_SS1 = 4,        // monitored SS1
  LOG_SPY_ISDN = 5,       // monitored ISDN
  LOG_PCM_LINK_INFO = 6,  // PCM link information
  LOG_ALL_KINDS = 8,      // CloseLogFiles: every kind
};
inline constexpr int kLogKinds = 7;
const char* LogKindName(int32_t kind);

// Paths and folder texts hold at most 259 characters.
inline constexpr size_t kLogPathSize = 260;
// The longest "/RiRuvLog/<folder>/<file name>" a base folder must leave room for
// (channel numbers of up to five digits).
inline constexpr size_t kLongestLogSuffix = 61;
// A formatted line of a log file: a writer's text of at most 1023 characters,
// the time and the line end.
inline constexpr size_t kLogLineSize = 1100;

// Switches of kinds 1 and 3..6: 0 off, 1 files, 2 debugger output.
extern std::atomic<int32_t> Ss1LogEnable;
extern std::atomic<int32_t> SpySs7LogEnable;
extern std::atomic<int32_t> SpySs1LogEnable;
extern std::atomic<int32_t> SpyIsdnLogEnable;
extern std::atomic<int32_t> PcmLinkInfoLogEnable;
// Create modes of kinds 1 and 4 (kind 0's is ApiLogCreateMode): 0 one file, 1 per channel.
extern int32_t Ss1LogCreateMode;
extern int32_t SpySs1CreateMode;

// The poll thread counts its cycles here and flushes when it passes 37500;
// it starts there, so the first cycle flushes.
inline constexpr uint32_t kLogFlushCycles = 37500;
extern std::atomic<uint32_t> LogFlushCounter;
// One poll cycle: counts and, when due, runs FlushLogs.
void LogFlushTick();

// The kinds' locks, in the one order in which several are taken together:
// API, SS1, monitored SS1, monitored SS7, monitored ISDN, PCM link info.
plat::CriticalSection& LogKindLock(int32_t kind);
// Takes (and releases) the six locks in that order.
class AllLogLocks {
 public:
  AllLogLocks();
  ~AllLogLocks();
  AllLogLocks(const AllLogLocks&) = delete;
  AllLogLocks& operator=(const AllLogLocks&) = delete;
};

// The current switch of a kind (LogMode for kind 0) and whether it means files.
int32_t LogKindSwitch(int32_t kind);
bool LogKindWritesFiles(int32_t kind, int32_t logSwitch);
int32_t LogKindCreateMode(int32_t kind);

// Back ends of the exports: 0, or -1 with LastErrMsg set (the code unchanged).
int32_t ApplyLogEnable(int32_t kind, int32_t logSwitch, int32_t createMode);
int32_t ApplyLogAttribute(int32_t hours, int32_t keep, int32_t total, const char* folder);
// Writes each setting whose pointer is not null; folder gets 260 bytes.
int32_t CopyLogAttribute(int32_t* hours, int32_t* keep, int32_t* total, char* folder);

// Turns a folder text into the base folder (out: kLogPathSize bytes):
// "NULL", "null" or "" the current folder; a drive ("C:", "C:\", "C:/") the
// root; "C:\x" the absolute "/x"; a text with a separator as it stands (with
// '/'), another one a folder in the current folder. Folders other than drive
// roots are created (one level) when missing.
enum class LogFolderResult { kOk, kCreateFailed, kTooLong };
LogFolderResult ResolveLogBaseFolder(const char* text, char* out, int* sysError);

// The rotation check of a kind at time now, under the kind's lock: counts a
// change of the hour and starts a new file (or switches the kind off past its
// total) as the settings say.
void RotateLogFiles(int32_t kind, const plat::LocalTime& now);
// One finished line of a kind that writes files: to the kind's file, or in
// per-channel mode to channel ch's file (every open channel file for -1).
// Runs the rotation first. Returns 1 when the line reached a file.
int WriteLogKindLine(int32_t kind, int32_t ch, const char* line);

// Closes a kind's files and frees its name rings (8: every kind); kind 0
// also sets LogMode to 0. The switches of kinds 1..6 stay as they are.
void CloseLogFiles(int32_t kind);
// The periodic rotation check of every kind that is on.
void FlushLogs();

// One line of the PCM link-information log; flush 1 only rotates.
int WritePcmLinkInfoLog(const char* text, int32_t flush);
// Boards' card types and the PCM links' types and CRC-4 settings, and with
// statuses 1 each link's status.
void WritePcmLinkInfoSummary(int32_t withStatuses);

// Reads the log switches of [DebugView] and the PCM link settings of the
// boards, and sets up the file sets of the kinds that are on. 1, or 0 with
// the key named after the configuration error header in LastErrMsg.
uint32_t ReadLogConfig(const char* file);

// The single API log file set up as soon as [DebugView] gives its switch,
// so that the start's own lines (boards started, modules that did not
// load) reach the file too; ReadLogConfig then keeps it.
void PrepareSingleApiLog();

// Per application channel the class of its signalling log: 0 SS1, 1 ISDN,
// 2 monitored SS1, 3 monitored TUP, 6 TUP or ISUP, -1 none.
int32_t ChLogKindClass(int32_t chType, bool monitoringBoard);
void BuildChLogKindTable();
// The class of a channel, -1 without a table or outside it.
int32_t ChLogKindOf(int32_t appCh);
bool ChLogKindTableBuilt();

// Formats as wvsprintfA does (at most 1023 characters) and sends the text to
// the debugger output. Returns the number of characters sent.
int DbgPrint(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Counters and last hour of every kind back to a fresh start.
void ResetLogCounters();

// For tests: the open file count of a kind (channel files counted singly).
int OpenLogFileCount(int32_t kind);

}  // namespace vxq
