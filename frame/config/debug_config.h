// The log settings of [DebugView] as the configuration gives them. The log
// files themselves, their lock and name rings are the log writer's, which
// starts from these values.
#pragma once

#include <cstdint>

namespace vxq {

extern int32_t LogOverWrite;      // 1: a log file starts empty; 0: appended to
extern int32_t LogCreatePeriod;   // hours per log file
extern int32_t LogMaxKeep;        // files kept, -1 all
extern int32_t LogMaxPeriod;      // files in all, -1 no limit
extern char LogFilePath[260];     // the key as read
extern char LogBaseDir[260];      // the base folder it resolves to
extern int32_t ApiLogCreateMode;  // 0 one API log file, 1 one per channel
extern int32_t ApiLogEnable;      // read here only with ApiLogCreateMode 0; then also LogMode
extern int32_t Mask_TqmGetNoSoundTime;
extern int32_t Mask_TqmGetChStateKeepTime;
extern int32_t Mask_TqmGetPlayedTime;
extern int32_t Mask_TqmGetPlayedPercentage;
extern int32_t Mask_TqmGetPlayOffset;
extern int32_t Mask_TqmGetRecTime;
extern int32_t Mask_TqmGetRecOffset;
extern uint16_t OutputZADRawData;

// Reads [DebugView]; before the [SystemConfig] header exists, so a failure
// text stands alone. Sets LogMode and ApiLogRange.
bool ReadDebugViewConfig(const char* file);

// Parses an ApiLogSetChRange / ApiLogSetEventRange value: only a text with
// ".." changes lo and hi ("%x..%x" when it holds "0x" or "0X", else "%d..%d").
void ParseLogRange(const char* text, int32_t& lo, int32_t& hi);

// The values back to zero, the API log range to 0..0.
void ClearDebugConfig();

}  // namespace vxq
