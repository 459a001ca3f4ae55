// Starting, stopping and clearing a channel's tone analysis, and the small
// operations the exports and the call modules share.
#include "signal/tone_control.h"

#include <cstring>

#include "board/board_commands.h"
#include "board/ch_operation_lock.h"
#include "frame/api/last_error.h"
#include "frame/logs/api_log.h"
#include "frame/logs/log_mode.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "signal/tone_analyser.h"

namespace vxq {

namespace {

void SendToneCmd(const ChannelRecord* ch, uint8_t code, const void* data, uint16_t length) {
  // The board's answer is not examined: the block changes either way.
  SendBoardCmd(ch->Board, uint16_t(ch->BoardCh), code, data, length);
}

void ClearNodeState(ToneDetectorNode& n) {
  n.Step = 0;
  n.RunA = n.RunB = 0;
  n.IdleTicks = 0;
  n.CycleCount = 0;
  n.EngineState = 0;
  n.Latched = 0;
}

}  // namespace

uint32_t CheckToneAnalyzeOp(ChannelRecord* ch) {
  const uint32_t cap = ch->Tone.ToneAnalyzeCap;
  if (cap == 0) {
    SetLastError(ERR_NOT_SUPPORTED, "Operation not supported on specified channel!");
    if (ApiLogOn()) LogChReturnError(ch->AppCh);
  }
  return cap;
}

void StartToneAnalyze(ChannelRecord* ch, uint32_t lock) {
  if (lock != 0) ChOperationLock.Enter();
  SendToneCmd(ch, BCMD_START_TONE_ANALYZE, nullptr, 0);
  ToneBlock& t = ch->Tone;
  t.ToneValue = 32768;
  t.ToneValueOnRun = t.ToneValueOffRun = 0;
  t.LevelWord = t.LevelReportTicks = t.LevelReport = 0;
  t.BelowRun = t.AboveRun = 0;
  SetToneAnalysisRunning(ch, 1);
  if (lock != 0) ChOperationLock.Leave();
}

void CloseToneAnalyze(ChannelRecord* ch, uint32_t lock) {
  if (lock != 0) ChOperationLock.Enter();
  SendToneCmd(ch, BCMD_STOP_TONE_ANALYZE, nullptr, 0);
  SetToneAnalysisRunning(ch, 0);
  if (lock != 0) ChOperationLock.Leave();
}

void ClearToneAnalyzeResult(ChannelRecord* ch) {
  ToneBlock& t = ch->Tone;
  t.ToneAnalyzeResult = 0;
  t.OverallEnergy = 0;
  std::memset(t.PrevReport, 0, sizeof t.PrevReport);
  t.PeakEnergy = 0;
  t.PeakFrequency = 0;
  t.ToneGate = 18;
  t.CadenceState = 15;
  t.ToneOn = 0;
  t.ToneRun = t.GapRun = 0;
  t.OnCount = t.OffCount = 0;
  t.RingBackCount = t.BusyCount = t.AppointedCount = 0;
  std::memset(t.ToneHistory, 0, sizeof t.ToneHistory);
  t.HistoryIndex = t.HistoryOnes = 0;
  t.BusyToneEx = 0;
  t.SilenceRun = t.VoiceRun = t.VocF1Run = t.VocF2Run = 0;
  t.BusyIdleTicks = 0;
  t.TickCode = 0;
  if (t.ItemMode != 0) {
    t.LastItemIndex = kNoItemIndex;
    t.ItemReportPending = 0;
    for (int l = 0; l < 2; ++l) {
      if (t.Lists[l] == nullptr) continue;
      for (ToneDetectorNode& n : t.Lists[l]->Nodes) ClearNodeState(n);
    }
    for (ToneDetectorNode& n : t.FixedNodes) ClearNodeState(n);
  }
}

void Clear2ndToneAnalyzeResult(ChannelRecord* ch) {
  ToneBlock& t = ch->Tone;
  t.ToneGate2 = 18;
  t.CadenceState2 = 15;
  t.ToneOn2 = 0;
  t.ToneRun2 = t.GapRun2 = 0;
  t.OnCount2 = t.OffCount2 = 0;
  t.BusyCount2 = t.RingBackCount2 = t.AppointedCount2 = 0;
  t.BusyIdleTicks2 = 0;
  t.Result2 = 0;
}

void ClearVocF1Flag(ChannelRecord* ch) { ch->Tone.VocF1Flag = 0; }
void ClearVocF2Flag(ChannelRecord* ch) { ch->Tone.VocF2Flag = 0; }

uint32_t GetVocFxFlag(ChannelRecord* ch, int32_t n, uint32_t clear) {
  uint32_t* flag = n == 1 ? &ch->Tone.VocF1Flag : n == 2 ? &ch->Tone.VocF2Flag : nullptr;
  if (flag == nullptr) return 0;
  const uint32_t value = *flag;
  if (clear != 0) *flag = 0;
  return value;
}

int32_t GetBusyToneLen(ChannelRecord* ch) {
  return int32_t(ch->Tone.BusyCount) * int32_t(ch->Tone.BusyPeriod[0]) / 1000;
}

void SetPeakFrqDetectBW(ChannelRecord* ch, uint16_t bandwidth) {
  ch->Tone.PeakBW = bandwidth;
  const uint8_t data[2] = {uint8_t(bandwidth), uint8_t(bandwidth >> 8)};
  SendToneCmd(ch, BCMD_PEAK_BW, data, sizeof data);
}

uint32_t SetMinVocZadEnergyAllCh(uint32_t energy) {
  for (BoardRecord& board : BoardTable) {
    if (board.BoardState.load(std::memory_order_acquire) != BOARD_USABLE || board.ChArray == nullptr) continue;
    for (uint32_t c = 0; c < board.ChCount; ++c) {
      if (board.ChArray[c].Tone.ToneAnalyzeCap != 0) board.ChArray[c].Tone.MinVoiceEnergy = energy;
    }
  }
  return 1;
}

}  // namespace vxq
