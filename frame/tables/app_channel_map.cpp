#include "frame/tables/app_channel_map.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "frame/config/config_reader.h"
#include "frame/config/system_config.h"
#include "platform/format.h"
#include "platform/ini.h"

namespace vxq {

AppChRecord* AppChTable = nullptr;
int32_t TotalAppCh = 0;

const char* AppChStateName(uint32_t state) {
  switch (state) {
    case APPCH_UNDEFINED:
      return "undefined";
    case APPCH_NOT_USABLE:
      return "not usable";
    case APPCH_USABLE:
      return "usable";
  }
  return "unknown";
}

uint32_t AllocAppChTable() {
  FreeAppChTable();  // a table left by an earlier start is not kept
  AppChTable = static_cast<AppChRecord*>(std::calloc(static_cast<size_t>(TotalAppCh), sizeof(AppChRecord)));
  if (AppChTable == nullptr) {
    SetLastError(ERR_MEMORY, "Init error: Allocating AppChList memory! MaxAppCh=%d", TotalAppCh);
    return 0;
  }
  return 1;
}

void FreeAppChTable() {
  std::free(AppChTable);
  AppChTable = nullptr;
}

namespace {

constexpr char kSection[] = "AppChToBoardChTable";

// One AppCh[n] value: a single "b,c" or a range "b,first..last". Fields the
// text does not give keep the table's zero fill.
struct AppChEntry {
  char key[24];
  char value[30];
  bool range = false;
  int32_t board = 0, first = 0, last = 0;
};

void ReadEntry(const char* file, int64_t n, AppChEntry& e) {
  plat::FormatText(e.key, sizeof e.key, "AppCh[%lld]", static_cast<long long>(n));
  plat::GetPrivateProfileStringA(kSection, e.key, "-1,-1", e.value, sizeof e.value, file);
  e.range = std::strstr(e.value, "..") != nullptr;
  e.board = e.first = e.last = 0;
  int b = 0, f = 0, l = 0;
  if (e.range) {
    std::sscanf(e.value, "%d,%d..%d", &b, &f, &l);
  } else {
    std::sscanf(e.value, "%d,%d", &b, &f);
  }
  e.board = b, e.first = f, e.last = l;
}

// The channels a range covers, in 64 bits so that no extreme pair wraps; 0
// for a range that runs backwards. A channel below 0 is refused with the
// other channels that the board does not have, once the states are set.
int64_t RangeLength(const AppChEntry& e) {
  if (e.first > e.last) return 0;
  return int64_t{e.last} - e.first + 1;
}

bool Fail(const ConfigSection& s, const char* fmt, const AppChEntry& e) { return ConfigFail(s, fmt, e.key, e.value); }

constexpr char kRangeBad[] = "\"%s=%s\"  parameter out of range!";
constexpr char kPastEnd[] = "\"%s=%s\"  total channels out of range!";

// One walk over the keys. The counting walk (fill false) only refuses bad
// ranges, so that a backwards or overlong range anywhere is reported before
// any covered key; the filling walk writes the ranges and checks the keys
// they cover, which may be absent or name board or channel -1.
bool WalkEntries(const ConfigSection& s, bool fill) {
  int64_t i = 0;
  AppChEntry e;
  AppChEntry covered;
  while (i < TotalAppCh) {
    ReadEntry(s.file, i, e);
    if (!e.range) {
      AppChTable[i].Board = e.board, AppChTable[i].BoardCh = e.first;
      ++i;
      continue;
    }
    const int64_t count = RangeLength(e);
    if (count == 0) return Fail(s, kRangeBad, e);
    if (i + count > TotalAppCh) return Fail(s, kPastEnd, e);
    if (fill) {
      for (int64_t k = 0; k < count; ++k) {
        AppChTable[i + k].Board = e.board;
        AppChTable[i + k].BoardCh = static_cast<int32_t>(e.first + k);
      }
      for (int64_t j = i + 1; j < i + count; ++j) {
        plat::FormatText(covered.key, sizeof covered.key, "AppCh[%lld]", static_cast<long long>(j));
        plat::GetPrivateProfileStringA(kSection, covered.key, "-1,-1", covered.value, sizeof covered.value, s.file);
        int b = 0, c = 0;
        std::sscanf(covered.value, "%d,%d", &b, &c);
        if (b != -1 && c != -1) return Fail(s, "\"%s=%s\"  re-defined channel number!", covered);
      }
    }
    i += count;
  }
  return true;
}

bool AssignStates(const ConfigSection& s) {
  const int32_t boards = TotalBoards < kMaxBoards ? TotalBoards : kMaxBoards;
  for (int32_t i = 0; i < TotalAppCh; ++i) {
    AppChRecord& r = AppChTable[i];
    r.State = APPCH_UNDEFINED;
    if (r.Board == -1 && r.BoardCh == -1) continue;
    if (r.Board < 0 || r.Board >= boards) {
      return ConfigFail(s, "AppCh[%d]=%d,%d  can't find associated hardware channel!", i, r.Board, r.BoardCh);
    }
    const BoardRecord& b = BoardTable[r.Board];
    if (b.BoardState.load(std::memory_order_acquire) != BOARD_USABLE) {
      r.State = APPCH_NOT_USABLE;
      continue;
    }
    if (r.BoardCh < 0 || static_cast<uint32_t>(r.BoardCh) >= b.ChCount) {
      return ConfigFail(s, "AppCh[%d]=%d,%d Maxch=%d can't find associated hardware-channel!", i, r.Board, r.BoardCh,
                        static_cast<int>(b.ChCount));
    }
    r.State = APPCH_USABLE;
  }
  return true;
}

// Reports the pair a pairwise search would find first: the smallest index
// that has a duplicate, and the smallest other index sharing its channel.
bool CheckDuplicates(const ConfigSection& s) {
  struct Seen {
    int32_t first;
    int32_t second;
  };
  std::unordered_map<uint64_t, Seen> seen;
  int32_t best = -1;
  for (int32_t i = 0; i < TotalAppCh; ++i) {
    const AppChRecord& r = AppChTable[i];
    if (r.State != APPCH_USABLE) continue;
    const uint64_t key = (uint64_t{static_cast<uint32_t>(r.Board)} << 32) | static_cast<uint32_t>(r.BoardCh);
    auto [it, fresh] = seen.try_emplace(key, Seen{i, -1});
    if (fresh) continue;
    if (it->second.second == -1) it->second.second = i;
    if (best == -1 || it->second.first < best) best = it->second.first;
  }
  if (best == -1) return true;
  const AppChRecord& a = AppChTable[best];
  const uint64_t key = (uint64_t{static_cast<uint32_t>(a.Board)} << 32) | static_cast<uint32_t>(a.BoardCh);
  const int32_t j = seen[key].second;
  const AppChRecord& b = AppChTable[j];
  return ConfigFail(s, "AppCh[%d]=%d,%d and AppCh[%d]=%d,%d  duplicated channel-definition!", best, a.Board, a.BoardCh,
                    j, b.Board, b.BoardCh);
}

}  // namespace

uint32_t ReadAppChTable(const char* file) {
  // A good table leaves the last error as it found it: its header is the
  // start of a failure text, not a failure of its own.
  char before[kLastErrMsgSize];
  CopyLastErrMsg(before);
  ConfigSection s;
  OpenSection(s, file, kSection, kConfigErrorHeader);
  FreeAppChTable();  // an earlier start's table does not fit the count read now
  TotalAppCh = static_cast<int32_t>(plat::GetPrivateProfileIntA(kSection, "TotalAppCh", 0, file));
  if (TotalAppCh < 1 || TotalAppCh > kMaxAppCh) {
    ConfigFail(s, "\"%s=%d\"  parameter out of range!", "TotalAppCh", TotalAppCh);
    return 0;
  }
  if (AllocAppChTable() == 0) return 0;

  bool ok = WalkEntries(s, false) && WalkEntries(s, true) && AssignStates(s) && CheckDuplicates(s);
  if (ok) {
    bool anyUsable = false;
    for (int32_t i = 0; i < TotalAppCh && !anyUsable; ++i) anyUsable = AppChTable[i].State == APPCH_USABLE;
    if (!anyUsable) ok = ConfigFail(s, "No usable hardware-channel!");
  }
  if (!ok) {
    FreeAppChTable();
    return 0;
  }
  for (int32_t i = 0; i < TotalAppCh; ++i) {
    AppChRecord& r = AppChTable[i];
    if (r.State == APPCH_USABLE) {
      if (ChannelRecord* ch = BoardChannel(r.Board, r.BoardCh)) ch->AppCh = i;
    }
    r.PcmLink = r.LinkOnBoard = r.Timeslot = -1;
  }
  SetLastErrMsgText(before);
  return 1;
}

}  // namespace vxq
