/* Log settings: switching each log kind, the shared file settings. */
#ifndef VXQ_J8_LOG_API_H
#define VXQ_J8_LOG_API_H

#include "vxq_types.h"

VXQ_EXTERN_C_BEGIN

/* Log kinds: 0 API and event lines (switch 0..5 as the API log mode), 1 SS1,
 * 2 ISDN, 3 monitored SS7, 4 monitored SS1, 5 monitored ISDN, 6 PCM link
 * information (switch 0 off, 1 files, 2 debugger output). Create mode 1 keeps
 * one file per application channel (kinds 0, 1 and 4). 0, or -1. */
VXQ_API int32_t TqmSetLogEnable(int32_t logKind, int32_t logSwitch, int32_t createMode);

/* Hours per file (>= 1), files kept and files in all (>= 1, or -1 without
 * limit) and the base folder of the log tree (at most 200 characters; "NULL"
 * or empty: the current folder). Closes every open log file. 0, or -1. */
VXQ_API int32_t TqmSetLogAttribute(int32_t hoursPerFile, int32_t keptFiles, int32_t totalFiles, const char* folder);

/* The settings; folder receives up to 260 bytes. 0, or -1. */
VXQ_API int32_t TqmGetLogAttribute(int32_t* hoursPerFile, int32_t* keptFiles, int32_t* totalFiles, char* folder);

VXQ_EXTERN_C_END

#endif
