#include "e1/pcm/pcm_link_table.h"

#include <cstdio>
#include <cstring>

#include "board/hw_binding.h"
#include "board/hw_wrappers.h"
#include "frame/logs/api_log.h"
#include "frame/tables/app_channel_map.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "frame/api/last_error.h"
#include "frame/logs/log_mode.h"
#include "frame/tables/shared_word.h"
#include "frame/config/system_config.h"
#include "platform/format.h"
#include "platform/ini.h"

namespace vxq {

PcmLinkRecord PcmLinkTable[kMaxPcm];
int32_t TotalPcm = 0;
uint16_t IsupCicIndex[kMaxPcm][kPcmTimeslots];
uint16_t TupCicIndex[kMaxPcm][kPcmTimeslots];

namespace {

constexpr char kSection[] = "PcmInfo";
// A board's local-PCM table holds this many links, whatever the board reports.
constexpr int32_t kBoardPcmSlots = sizeof(BoardRecord::PcmIndex);

bool BoardUsable(int32_t board) {
  return BoardTable[board].BoardState.load(std::memory_order_acquire) == BOARD_USABLE;
}

// The binder bound the PCM functions only where the board said it has
// links; without them the board is asked nothing.
bool BoardHasPcmLinks(int32_t board) {
  const auto b = static_cast<uint32_t>(board);
  return HwBound(b, HWF_HwGetPcmNumber) && HwQuery(b, -1, HWCAP_PCM_LINK) != 0;
}

// The links a board with PCM links reports, within its local-PCM table.
int32_t BoardPcmLinks(int32_t board) {
  const int32_t links = HwGetPcmNumber(static_cast<uint32_t>(board)) & 0xFFFF;
  return links < kBoardPcmSlots ? links : kBoardPcmSlots;
}

int32_t UsageModeOf(const char* file, int32_t board) {
  char section[32];
  plat::FormatText(section, sizeof section, "BoardId=%d", board);
  return static_cast<int32_t>(plat::GetPrivateProfileIntA(section, "UsageMode", 0, file));
}

void ClearRecord(PcmLinkRecord& r) {
  std::memset(&r, 0, sizeof r);
  r.Board = -1;
  r.BoardPcm = -1;
  for (int32_t& ch : r.TsToBoardCh) ch = -1;
  r.IsdnLink = -1;
}

void ClearTable() {
  for (PcmLinkRecord& r : PcmLinkTable) ClearRecord(r);
  // Every entry of every board, not only the links a board reports: a
  // status message of a link that is not configured must find no PCM.
  for (BoardRecord& b : BoardTable) std::memset(b.PcmIndex, kNoLocalPcm, sizeof b.PcmIndex);
}

// Step 4 for one entry: the checks in their order; false with the text set.
bool CheckEntry(const char* file, int32_t n, PcmLinkRecord& r) {
  r.InUse = 0;
  if (UsageModeOf(file, r.Board) == 1) return true;
  if (r.BoardPcm == -1) {
    SetLastError(ERR_CONFIG, "Init error(Config-file): \"Pcm[%d]=\" not defined!", n);
    return false;
  }
  constexpr char kOutOfRange[] = "Init error(Config-file): \"Pcm[%d]=%d,%d\" out of range!";
  if (r.Board != -1) {
    if (r.Board < 0 || r.Board >= TotalBoards || r.Board >= kMaxBoards) {
      SetLastError(ERR_CONFIG, kOutOfRange, n, r.Board, r.BoardPcm);
      return false;
    }
    if (!BoardUsable(r.Board)) return true;
    if (!BoardHasPcmLinks(r.Board)) {
      SetLastError(ERR_CONFIG,
                   "Init error(Config-file): board specified by \"Pcm[%d]=%d,%d\" not contain PCM link!", n,
                   r.Board, r.BoardPcm);
      return false;
    }
    if (r.BoardPcm < 0 || r.BoardPcm >= BoardPcmLinks(r.Board)) {
      SetLastError(ERR_CONFIG, kOutOfRange, n, r.Board, r.BoardPcm);
      return false;
    }
    BoardTable[r.Board].PcmIndex[r.BoardPcm] = static_cast<uint8_t>(n);
  } else if (r.BoardPcm < 0) {
    SetLastError(ERR_CONFIG, kOutOfRange, n, r.Board, r.BoardPcm);
    return false;
  }
  r.InUse = 1;
  return true;
}

bool CheckDuplicates() {
  for (int32_t i = 0; i < TotalPcm; ++i) {
    for (int32_t j = i + 1; j < TotalPcm; ++j) {
      const PcmLinkRecord& a = PcmLinkTable[i];
      const PcmLinkRecord& b = PcmLinkTable[j];
      if (a.Board != b.Board || a.BoardPcm != b.BoardPcm) continue;
      SetLastError(ERR_CONFIG,
                   "Init error(Config-file): duplicated definition! \"Pcm[%d]=%d,%d\" and \"Pcm[%d]=%d,%d\"", i,
                   a.Board, a.BoardPcm, j, b.Board, b.BoardPcm);
      return false;
    }
  }
  return true;
}

void FillBoardless(PcmLinkRecord& r) {
  r.PcmSignalingMode = PCM_SS7;
  r.Ss7SignalingTs = 16;
  r.Ts16UseMode = 1;
  r.PcmLinkStatus = 0;
}

// Step 6 for a PCM on a board: what the hardware layer says of the link.
void FillFromBoard(int32_t n, PcmLinkRecord& r) {
  const auto board = static_cast<uint32_t>(r.Board);
  const int32_t link = r.BoardPcm;
  HwGetPcmAutoCallConfig(board, link, &r.AutoCallConfig1, &r.AutoCallConfig2);
  r.RcvrMode = static_cast<uint32_t>(HwGetPcmRcvrMode(board, link));
  r.PcmSignalingMode = static_cast<uint32_t>(HwGetPcmSSxMode(board, link));
  r.PcmLinkStatus = 0xFFFF;
  if (r.PcmSignalingMode == PCM_SS7) r.Ss7SignalingTs = static_cast<uint32_t>(HwGetPcmSs7SignalingTS(board, link));
  r.Ts16UseMode = static_cast<uint32_t>(HwGetPcmTS16UseMode(board, link));
  r.PcmMaxCh = static_cast<uint16_t>(HwGetPcmMaxCh(board, link));
  const uint32_t channels = BoardTable[board].ChCount;
  for (int32_t ts = 0; ts < kPcmTimeslots; ++ts) {
    const int32_t ch = HwPcmTsToBCh(board, static_cast<uint8_t>(link), static_cast<uint8_t>(ts));
    // An answer outside the board's channels names no channel we have.
    if (ch < 0 || static_cast<uint32_t>(ch) >= channels) {
      r.TsToBoardCh[ts] = -1;
      continue;
    }
    r.TsToBoardCh[ts] = ch;
    const ChannelRecord* rec = BoardChannel(r.Board, ch);
    if (rec == nullptr || rec->AppCh < 0 || rec->AppCh >= TotalAppCh || AppChTable == nullptr) continue;
    AppChRecord& app = AppChTable[rec->AppCh];
    app.PcmLink = n;
    app.LinkOnBoard = link;
    app.Timeslot = ts;
  }
  if (r.PcmSignalingMode == PCM_SS7) {
    r.Ss7CircuitMap = static_cast<uint32_t>(HwGetPcmSs7CircuitMap(board, link));
    r.Ss7CircuitRangeCount = Ss7CircuitRuns(r.Ss7CircuitMap, r.Ss7CircuitRanges);
  }
}

}  // namespace

uint16_t Ss7CircuitRuns(uint32_t map, uint16_t ranges[16]) {
  uint16_t count = 0;
  int32_t ts = 0;
  while (ts < kPcmTimeslots) {
    if ((map & (1u << ts)) == 0) {
      ++ts;
      continue;
    }
    const int32_t first = ts;
    while (ts + 1 < kPcmTimeslots && (map & (1u << (ts + 1))) != 0) ++ts;
    // 32 bits hold at most 16 runs, so the table never fills up.
    ranges[count++] = static_cast<uint16_t>((first << 8) | (ts - first));
    ++ts;
  }
  return count;
}

uint32_t ReadPcmInfo(const char* file) {
  ClearTable();
  // A refused configuration leaves no link behind, only its text.
  auto Fail = [] {
    ClearTable();
    TotalPcm = 0;
    return 0u;
  };
  TotalPcm = static_cast<int32_t>(plat::GetPrivateProfileIntA(kSection, "TotalPcm", 0, file));
  if (TotalPcm > kMaxPcm) {
    SetLastError(ERR_CONFIG, "Init error(Config-file): \"TotalPcm=%d\" out of range! FileName=%s", TotalPcm, file);
    return Fail();
  }
  for (int32_t n = 0; n < TotalPcm; ++n) {
    char key[16];
    char value[31];
    plat::FormatText(key, sizeof key, "Pcm[%d]", n);
    plat::GetPrivateProfileStringA(kSection, key, "-1,-1", value, sizeof value, file);
    int board = -1, link = -1;
    std::sscanf(value, "%d,%d", &board, &link);
    PcmLinkTable[n].Board = board;
    PcmLinkTable[n].BoardPcm = link;
  }
  for (int32_t n = 0; n < TotalPcm; ++n) {
    if (!CheckEntry(file, n, PcmLinkTable[n])) return Fail();
  }
  if (!CheckDuplicates()) return Fail();
  for (int32_t n = 0; n < TotalPcm; ++n) {
    PcmLinkRecord& r = PcmLinkTable[n];
    if (r.InUse == 0) continue;
    if (r.Board == -1) {
      FillBoardless(r);
    } else {
      FillFromBoard(n, r);
    }
    r.Ss1SyncState = PcmSyncMask;
    r.CicPcm = 0xFFFF;
    r.DpcIndex = 0;
    r.SpyPcm = 0xFFFF;
    r.Ss7UserPart = 0;
    r.LoggedLinkStatus = 0xFFFF;
  }
  for (auto& row : IsupCicIndex) {
    for (uint16_t& e : row) e = kNoCircuitIndex;
  }
  for (auto& row : TupCicIndex) {
    for (uint16_t& e : row) e = kNoCircuitIndex;
  }
  return 1;
}

PcmLinkRecord* PcmAt(int32_t pcm) { return pcm >= 0 && pcm < TotalPcm ? &PcmLinkTable[pcm] : nullptr; }

uint32_t CheckPcmNumber(uint32_t pcm) {
  const auto n = static_cast<int32_t>(pcm);
  if (TotalPcm < 0) {
    SetLastError(ERR_NOT_SUPPORTED, "Operation not supported because no PCM link is defined!");
  } else if (n < 0 || n >= TotalPcm) {
    SetLastError(ERR_PARAM, "Parameter out of range! \"PcmNumber=%d\"", n);
  } else if (PcmLinkTable[n].InUse == 0) {
    SetLastError(ERR_NOT_SUPPORTED, "Unsupported operation because PCM not initialized! \"PcmNumber=%d\"", n);
  } else {
    return 1;
  }
  if (ApiLogOn()) LogLineChReturnError();
  return 0;
}

int32_t PcmLinkCount() { return TotalPcm > 0 ? TotalPcm : 0; }

EventOutputSetting* PcmLinkEventSetting(int32_t pcm, uint16_t code) {
  PcmLinkRecord* r = PcmAt(pcm);
  if (r == nullptr) return nullptr;
  switch (code) {
    case E_CHG_PcmLinkStatus:
      return &r->StatusEventSetting;
    case E_CHG_ISDNStatus:
      return &r->IsdnStatusEventSetting;
    case E_CHG_RemotePCMBlock:
      return &r->RemoteBlockEventSetting;
    default:
      return nullptr;
  }
}

uint32_t PcmSignallingMode(uint32_t pcm) {
  const PcmLinkRecord* r = PcmAt(static_cast<int32_t>(pcm));
  return r != nullptr ? r->PcmSignalingMode : 0;
}

uint32_t PcmSs7UserPart(uint32_t pcm) {
  const PcmLinkRecord* r = PcmAt(static_cast<int32_t>(pcm));
  return r != nullptr ? r->Ss7UserPart : 0;
}

uint32_t GetPcmLinkStatus(int32_t pcm) {
  const PcmLinkRecord* r = PcmAt(pcm);
  return r != nullptr ? LoadShared(r->PcmLinkStatus) : 0;
}

}  // namespace vxq
