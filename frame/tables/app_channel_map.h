// The application-channel map: application channel n (0..TotalAppCh-1) to
// (board, channel on the board), built from [AppChToBoardChTable] at start-up
// and read-only afterwards.
#pragma once

#include <cstdint>

#include "frame/api/app_channel_check.h"

namespace vxq {

enum AppChState : uint32_t {
  APPCH_UNDEFINED = 0,
  APPCH_NOT_USABLE = 1,  // defined on a board that is not usable
  APPCH_USABLE = 2,
};
const char* AppChStateName(uint32_t state);

struct AppChRecord {
  int32_t Board;        // index into BoardTable, -1 undefined
  int32_t BoardCh;      // channel on that board, -1 undefined
  uint32_t State;       // AppChState
  int32_t PcmLink;      // PCM link carrying the channel, -1 none
  int32_t LinkOnBoard;  // that link's number on its board, -1 none
  int32_t Timeslot;     // timeslot on that link, -1 none
};
static_assert(sizeof(AppChRecord) == 24, "six 32-bit words");

inline constexpr int32_t kMaxAppCh = 20000;

extern AppChRecord* AppChTable;
extern int32_t TotalAppCh;  // 1..20000; kept after shut-down

// TotalAppCh zero-filled records; 0 with code 10 when memory runs short.
uint32_t AllocAppChTable();
// Frees the table and clears its pointer; harmless without a table.
void FreeAppChTable();

// Reads [AppChToBoardChTable] and builds the map against the boards' states
// and channel counts. 1 on success; else 0 with LastErrCode 0 and the
// section's header followed by the failure text, and no table.
uint32_t ReadAppChTable(const char* file);

}  // namespace vxq
