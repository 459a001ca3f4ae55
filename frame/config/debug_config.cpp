#include "frame/config/debug_config.h"

#include <errno.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "frame/config/config_reader.h"
#include "frame/logs/log_files.h"
#include "frame/logs/log_mode.h"
#include "platform/format.h"

namespace vxq {

int32_t LogOverWrite;
int32_t LogCreatePeriod;
int32_t LogMaxKeep;
int32_t LogMaxPeriod;
char LogFilePath[260];
char LogBaseDir[260];
int32_t ApiLogCreateMode;
int32_t ApiLogEnable;
int32_t Mask_TqmGetNoSoundTime;
int32_t Mask_TqmGetChStateKeepTime;
int32_t Mask_TqmGetPlayedTime;
int32_t Mask_TqmGetPlayedPercentage;
int32_t Mask_TqmGetPlayOffset;
int32_t Mask_TqmGetRecTime;
int32_t Mask_TqmGetRecOffset;
uint16_t OutputZADRawData;

namespace {

constexpr char kOutOfRange[] = "\"%s=%d\"  parameter out of range!";

int32_t ChRange[2];
int32_t EventRange[2];

bool LogDirFailed(const ConfigSection& s, const char* text, int error) {
  return ConfigFail(s, "\"LogFilePath=%s\"  parameter out of range! Create log directory failed! Error code=%d", text,
                    error);
}

// The base folder follows the same rules as the log-attribute export; only
// the error texts are this reader's own.
bool LogFilePathRule(const ConfigSection& s, const ConfigKey&, const char* text) {
  plat::CopyText(LogFilePath, sizeof LogFilePath, text);
  if (strlen(text) > 200) return ConfigFail(s, "\"LogFilePath=%s\"  parameter out of range!", text);
  int error = 0;
  switch (ResolveLogBaseFolder(text, LogBaseDir, &error)) {
    case LogFolderResult::kOk:
      return true;
    case LogFolderResult::kTooLong:
      return LogDirFailed(s, text, ENAMETOOLONG);
    case LogFolderResult::kCreateFailed:
      break;
  }
  return LogDirFailed(s, text, error);
}

bool CreateModeRule(const ConfigSection&, const ConfigKey&, int64_t& v) {
  // Per-channel API logs are opened once the channel map exists, so their
  // mode word is read later by the log writer.
  if (v == 1) LogMode.store(0);
  return true;
}
bool SingleApiLog() { return ApiLogCreateMode == 0; }

bool ApiLogEnableRule(const ConfigSection&, const ConfigKey&, int64_t& v) {
  LogMode.store(static_cast<uint32_t>(v));
  PrepareSingleApiLog();
  return true;
}

bool RangeRule(const ConfigSection&, const ConfigKey& row, const char* text) {
  auto* range = static_cast<int32_t*>(row.dest);
  ParseLogRange(text, range[0], range[1]);
  return true;
}

// clang-format off
const ConfigKey kDebugViewKeys[] = {
  IntKey("LogOverWrite", &LogOverWrite, 1).Range(0, 1, kOutOfRange),
  IntKey("LogCreatePeriod", &LogCreatePeriod, 24).Range(1, INT32_MAX, kOutOfRange),
  IntKey("LogMaxKeep", &LogMaxKeep, 7).PositiveOrMinusOne(kOutOfRange),
  IntKey("LogMaxPeriod", &LogMaxPeriod, 30).PositiveOrMinusOne(kOutOfRange),
  TextKey("LogFilePath", &LogBaseDir, "NULL", 259, LogFilePathRule),
  IntKey("ApiLogCreateMode", &ApiLogCreateMode, 0).Range(0, 1, kOutOfRange).Rule(CreateModeRule),
  IntKey("ApiLogEnable", &ApiLogEnable, 0).Range(0, 5, kOutOfRange).Rule(ApiLogEnableRule)
      .When(SingleApiLog),
  TextKey("ApiLogSetEventRange", &EventRange, "-1..-1", 99, RangeRule),
  TextKey("ApiLogSetChRange", &ChRange, "-1..-1", 99, RangeRule),
  IntKey("Mask_TqmGetNoSoundTime", &Mask_TqmGetNoSoundTime, 0),
  IntKey("Mask_TqmGetChStateKeepTime", &Mask_TqmGetChStateKeepTime, 0),
  IntKey("Mask_TqmGetPlayedTime", &Mask_TqmGetPlayedTime, 0),
  IntKey("Mask_TqmGetPlayedPercentage", &Mask_TqmGetPlayedPercentage, 0),
  IntKey("Mask_TqmGetPlayOffset", &Mask_TqmGetPlayOffset, 0),
  IntKey("Mask_TqmGetRecTime", &Mask_TqmGetRecTime, 0),
  IntKey("Mask_TqmGetRecOffset", &Mask_TqmGetRecOffset, 0),
  IntKey("OutputZADRawData", &OutputZADRawData, 0),
};
// clang-format on

}  // namespace

void ParseLogRange(const char* text, int32_t& lo, int32_t& hi) {
  if (strstr(text, "..") == nullptr) return;
  if (strstr(text, "0x") != nullptr || strstr(text, "0X") != nullptr) {
    unsigned a = static_cast<unsigned>(lo), b = static_cast<unsigned>(hi);
    std::sscanf(text, "%x..%x", &a, &b);
    lo = static_cast<int32_t>(a), hi = static_cast<int32_t>(b);
  } else {
    int a = lo, b = hi;
    std::sscanf(text, "%d..%d", &a, &b);
    lo = a, hi = b;
  }
}

bool ReadDebugViewConfig(const char* file) {
  ConfigSection s;
  OpenSection(s, file, "DebugView", nullptr);
  // The range words start where start-up cleared them (or where an earlier
  // start left them) so that a value without ".." changes nothing.
  ChRange[0] = ApiLogRange.chMin.load(), ChRange[1] = ApiLogRange.chMax.load();
  EventRange[0] = ApiLogRange.evMin.load(), EventRange[1] = ApiLogRange.evMax.load();
  if (!ReadKeys(s, kDebugViewKeys)) return false;
  SetApiLogRange(ChRange[0], ChRange[1], EventRange[0], EventRange[1]);
  return true;
}

void ClearDebugConfig() {
  ClearRows(kDebugViewKeys);
  LogFilePath[0] = '\0';
  SetApiLogRange(0, 0, 0, 0);
}

}  // namespace vxq
