// The tone analyser's channel set-up and the DSP's frequency parameters:
// the board's mode switches, each channel's ToneBlock from the
// configuration, the detector nodes of the item mode and board command 10.
#include "signal/tone_analyser.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "board/board_commands.h"
#include "board/ch_operation_lock.h"
#include "board/hw_wrappers.h"
#include "frame/config/board_config.h"
#include "frame/config/signal_config.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "signal/tone_control.h"

namespace vxq {

namespace {

// The board models whose DSP reports spectral peaks: their channels may
// analyse with detector items and decode CCIR tones. The first-generation
// boards, the fax board, the monitoring board and the IP boards report band
// energies only.
constexpr const char* kItemModeModels[17] = {
    "VXQ-E1H",  "VXQ-T1H", "VXQ-AT8",  "VXQ-AS8",  "VXQ-AM16",  "VXQ-E1-2", "VXQ-E1-4", "VXQ-E1-8", "VXQ-REC16",
    "VXQ-TAP8", "VXQ-USB4", "VXQ-EM8", "VXQ-HK8", "VXQ-TAP16", "VXQ-GSM8", "VXQ-TAPG16", "VXQ-TAP32",
};

constexpr uint16_t kBuiltInFerr = 40;
constexpr uint16_t kBuiltInTerr = 20;
constexpr uint32_t kRingBackIdleTicks = 375;
constexpr uint32_t kBusyIdleTicks = 187;

// F1 is the higher frequency of a pair with two.
void OrderTonePara(TonePara& p) {
  if (p.F2 != 0 && p.F1 < p.F2) {
    std::swap(p.F1, p.F2);
    std::swap(p.Bw1, p.Bw2);
  }
}

uint32_t RatioQ7(uint32_t percent) { return percent * 128 / 100; }

uint16_t HalfBandwidth(const TonePara& p) { return uint16_t(std::max(p.Bw1, p.Bw2) / 2); }

void SetWindow(uint16_t w[4], uint16_t onLow, uint16_t onHigh, uint16_t offLow, uint16_t offHigh) {
  w[0] = onLow, w[1] = onHigh, w[2] = offLow, w[3] = offHigh;
}

// The configuration copied at the first set-up of a record.
void CopyConfiguration(ChannelRecord& ch, uint8_t itemMode) {
  ToneBlock& t = ch.Tone;
  t.MinVoiceEnergy = MinimumVoiceDetermineEnergy;
  t.Enable2nd = Enable2ndToneAnalyzer;
  t.TonePara = ToneParam;
  t.TonePara2 = SecondToneParam;
  t.DialToneTime = IsDialToneDetermineTime;
  t.DialToneTime2 = SecondIsDialToneDetermineTime;
  t.BusyDetermineCount = IsBusyToneDetermineCount;
  t.BusyPeriodCount = BusyTone.Count;
  t.BusyDetermineCount2 = SecondIsBusyToneDetermineCount;
  t.BusyPeriodCount2 = SecondBusyTone.Count;
  for (int i = 0; i < 4; ++i) {
    t.BusyPeriod[i] = BusyTone.Period[i];
    t.BusyHalfMin[i] = BusyTone.HalfLow[i];
    t.BusyHalfMax[i] = BusyTone.HalfHigh[i];
    t.BusyPeriod2[i] = SecondBusyTone.Period[i];
    t.BusyHalfMin2[i] = SecondBusyTone.HalfLow[i];
    t.BusyHalfMax2[i] = SecondBusyTone.HalfHigh[i];
  }
  SetWindow(t.RingBackWindow, RingEchoTone.OnLow, RingEchoTone.OnHigh, RingEchoTone.OffLow, RingEchoTone.OffHigh);
  const bool items = itemMode != 0;
  t.RingBackOnTime = uint16_t(items ? RingEchoTone.On / 16 : RingEchoTone.On);
  t.RingBackOffTime = uint16_t(items ? RingEchoTone.Off / 16 : RingEchoTone.Off);
  SetWindow(t.RingBackWindow2, SecondRingEchoTone.OnLow, SecondRingEchoTone.OnHigh, SecondRingEchoTone.OffLow,
            SecondRingEchoTone.OffHigh);
  t.AppointedTime = IsAppointedToneDetermineTime;
  t.AppointedTime2 = SecondIsAppointedToneDetermineTime;
  SetWindow(t.AppointedWindow, AppointedTone.OnLow, AppointedTone.OnHigh, AppointedTone.OffLow,
            AppointedTone.OffHigh);
  SetWindow(t.AppointedWindow2, SecondAppointedTone.OnLow, SecondAppointedTone.OnHigh, SecondAppointedTone.OffLow,
            SecondAppointedTone.OffHigh);
  t.AppointedDetermineCount = IsAppointedToneDetermineCount;
  t.AppointedDetermineCount2 = SecondIsAppointedToneDetermineCount;
  t.AppointedSwitch = AppointedToneAnalyzerSwitch;
  t.AppointedSwitch2 = SecondAppointedToneAnalyzerSwitch;
  t.VoiceFreq1 = VoiceFreqF1;
  t.VoiceFreq2 = VoiceFreqF2;
  t.VoiceOnTime = VoiceOnDetermineTime;
  t.RingBackCycleMax = RingEchoTone.HighSum;
  t.NoVoiceTime = uint16_t(t.RingBackCycleMax + WaitAfterDialTime);
  t.NoVoiceAfterRingBackTime = uint16_t(t.RingBackCycleMax + MaxWaitVocAfterEcho);
  t.ToneValue = 32768;
  t.ToneValueOnRun = t.ToneValueOffRun = 0;
  t.LevelMaxTime = uint16_t((uint32_t(MaxOvrlEnrgTime) + 8) / 16);
  t.LevelMinTime = uint16_t((uint32_t(MinOvrlEnrgTime) + 8) / 16);
  t.ItemMode = itemMode;
}

void FillFixedNode(ToneDetectorNode& n, uint16_t index, uint16_t t1, uint16_t param8, uint16_t result) {
  n = ToneDetectorNode{};
  n.Index = index;
  ToneNodeItem it;
  it.Mode = 0;
  it.T1 = t1;
  it.Param7 = 1;
  it.Param8 = param8;
  it.Param15 = result;
  it.Param16 = 1;
  n.Item.Set(it);
  n.Group = TONE_GROUP_OTHER;
  n.Enabled = 1;
}

void FillFixedNodes(ToneBlock& t) {
  FillFixedNode(t.FixedNodes[0], kFixedVoiceNode, t.VoiceOnTime, 0, TONE_VOICE);
  FillFixedNode(t.FixedNodes[1], kFixedNoVoiceAfterRingBackNode, uint16_t(t.VoiceOffTime + MaxWaitVocAfterEcho),
                uint16_t(t.VoiceOnTime / 2), TONE_NOVOICE_AFTER_RINGBACK);
  FillFixedNode(t.FixedNodes[2], kFixedNoVoiceNode, uint16_t(t.VoiceOffTime + WaitAfterDialTime),
                uint16_t(t.VoiceOnTime / 2), TONE_NOVOICE);
}

// The nodes of the item mode, built once per record.
void BuildNodeLists(ChannelRecord& ch) {
  ToneBlock& t = ch.Tone;
  t.VoiceOffTime = VoiceOffDetermineTime;
  t.ToneDetectorMode = ToneDetectorMode;
  FillFixedNodes(t);
  ToneDetectorList& list1 = *t.Lists[0];
  ToneDetectorList& list2 = *t.Lists[1];
  list1.Nodes.clear();
  list2.Nodes.clear();
  auto add = [&](uint16_t index, const ToneDetectorItem& item, uint16_t group, uint32_t enabled) {
    ToneDetectorNode n;
    n.Index = index;
    n.Item.Set(ToneNodeItem(item));
    n.Group = uint8_t(group);
    n.Enabled = uint8_t(enabled);
    if (index == 42 || index == 43) t.VoiceFxRatio[index - 42] = item.Param10;
    (item.Param18 != 0 ? list2 : list1).Nodes.push_back(n);
  };
  if (t.ToneDetectorMode == 1) {
    list1.Nodes.reserve(MaxToneDetectorItem);
    for (uint16_t i = 0; i < MaxToneDetectorItem; ++i) add(i, ToneDetectorItems[i], TONE_GROUP_OTHER, 1);
  } else {
    // Later boards copy the reordered pairs.
    OrderTonePara(ToneParam);
    OrderTonePara(SecondToneParam);
    ToneDetectorItem items[kBuiltInItemCount];
    uint16_t groups[kBuiltInItemCount];
    uint32_t enabled[kBuiltInItemCount];
    BuildBuiltInItems(&ch, items, groups, enabled);
    (ch.BoardFskToneAnalyze != 0 ? list2 : list1).Nodes.reserve(kBuiltInItemCount);
    for (uint16_t i = 0; i < kBuiltInItemCount; ++i) add(i, items[i], groups[i], enabled[i]);
  }
  RefreshEnabledNodes(list1);
  RefreshEnabledNodes(list2);
}

// One built-in item: the common values, then its own.
ToneDetectorItem BuiltInItem(const ChannelRecord* ch, uint8_t mode, uint16_t f1, uint16_t f2, uint16_t t1,
                             uint16_t t2, uint32_t percent, uint16_t result) {
  ToneDetectorItem it;
  it.Mode = mode;
  it.F1 = f1;
  it.F2 = f2;
  it.T1 = t1;
  it.T2 = t2;
  it.Param7 = ToneHighFilterPoint;
  it.Param8 = ToneLowFilterPoint;
  it.Ferr = kBuiltInFerr;
  it.Param10 = percent;
  it.Terr = kBuiltInTerr;
  it.Param15 = result;
  it.Param17 = 0;
  it.Param18 = ch->BoardFskToneAnalyze != 0 ? 1 : 0;
  it.Param10Scaled = RatioQ7(percent);
  RecomputeTolerances(it);
  return it;
}

// F1 and F2 of the three items of a group: both, F1 alone, F2 alone.
void GroupFrequencies(const TonePara& p, int k, uint16_t& f1, uint16_t& f2) {
  f1 = k == 2 ? p.F2 : p.F1;
  f2 = k == 0 ? p.F2 : 0;
}

}  // namespace

bool ModelAllowsItemMode(const char* modelName) {
  if (modelName == nullptr) return false;
  for (const char* m : kItemModeModels) {
    if (std::strcmp(m, modelName) == 0) return true;
  }
  return false;
}

const char* ToneResultName(uint32_t result) {
  switch (result) {
    case TONE_NONE:
      return "TONE_NONE";
    case TONE_DIAL:
      return "TONE_DIAL";
    case TONE_BUSY:
      return "TONE_BUSY";
    case TONE_RINGBACK:
      return "TONE_RINGBACK";
    case TONE_NOVOICE_AFTER_RINGBACK:
      return "TONE_NOVOICE_AFTER_RINGBACK";
    case TONE_NOVOICE:
      return "TONE_NOVOICE";
    case TONE_VOICE:
      return "TONE_VOICE";
    case TONE_VOICE_F1:
      return "TONE_VOICE_F1";
    case TONE_VOICE_F2:
      return "TONE_VOICE_F2";
    case TONE_APPOINTED:
      return "TONE_APPOINTED";
    default:
      return "TONE_ITEM";
  }
}

void SetUpToneBlock(ChannelRecord& ch, uint8_t itemMode) {
  CopyConfiguration(ch, itemMode);
  if (itemMode != 0 && ch.Tone.Lists[0] != nullptr && ch.Tone.Lists[1] != nullptr) BuildNodeLists(ch);
}

uint16_t WindowLow(uint32_t ms) { return uint16_t((ms * 80 / 100) >> 4); }
uint16_t WindowHigh(uint32_t ms) { return uint16_t((ms * 120 / 100) >> 4); }

namespace {

template <class Item>
void Tolerances(Item& it) {
  it.T1Tol = uint16_t(uint32_t(it.T1) * it.Terr / 100);
  it.T2Tol = uint16_t(uint32_t(it.T2) * it.Terr / 100);
  it.T3Tol = uint16_t(uint32_t(it.T3) * it.Terr / 100);
}

}  // namespace

void RecomputeTolerances(ToneDetectorItem& it) { Tolerances(it); }
void RecomputeTolerances(ToneNodeItem& it) { Tolerances(it); }

void BuildBuiltInItems(const ChannelRecord* ch, ToneDetectorItem items[kBuiltInItemCount], uint16_t groups[],
                       uint32_t enabled[]) {
  const ToneBlock& t = ch->Tone;
  const TonePara& p1 = t.TonePara;
  const TonePara& p2 = t.TonePara2;
  const bool second = t.Enable2nd != 0;
  const uint32_t check2nd = Check2ndToneOnAutoDial != 0 ? 1 : 0;
  // One group of three: g both frequencies, g+1 F1, g+2 F2.
  auto group = [&](int g, bool ofSecond, uint8_t mode, uint16_t t1, uint16_t t2, uint16_t result, bool on,
                   uint32_t toCallProc, uint8_t p12, uint16_t p13, uint32_t p14) {
    const TonePara& p = ofSecond ? p2 : p1;
    for (int k = 0; k < 3; ++k) {
      uint16_t f1, f2;
      GroupFrequencies(p, k, f1, f2);
      ToneDetectorItem& it = items[g + k];
      it = BuiltInItem(ch, mode, f1, f2, t1, t2, p.Percent, result);
      it.Param12 = p12;
      it.Param13 = p13;
      it.Param14 = p14;
      it.Param16 = toCallProc;
      groups[g + k] = ofSecond ? TONE_GROUP_SECOND : TONE_GROUP_FIRST;
      enabled[g + k] = (on && (k == 0 || p.F2 != 0)) ? 1 : 0;
    }
  };
  group(0, false, 0, t.DialToneTime, 0, TONE_DIAL, true, 1, 0, 0, 0);
  group(3, true, 0, t.DialToneTime2, 0, TONE_DIAL, second, check2nd, 0, 0, 0);
  group(6, false, 1, uint16_t(RingEchoTone.On / 16), uint16_t(RingEchoTone.Off / 16), TONE_RINGBACK, true, 1, 0, 1,
        kRingBackIdleTicks);
  group(9, true, 1, uint16_t(SecondRingEchoTone.On), uint16_t(SecondRingEchoTone.Off), TONE_RINGBACK, second, check2nd,
        0, 1, kRingBackIdleTicks);
  auto appointed = [&](int g, bool ofSecond, uint8_t sw, uint16_t time, const ToneCadence& c, uint16_t count) {
    const bool cadenced = sw == 2;
    group(g, ofSecond, cadenced ? 1 : 0, cadenced ? uint16_t(c.On) : time, cadenced ? uint16_t(c.Off) : 0,
          TONE_APPOINTED, sw != 0 && (!ofSecond || second), 0, 0, cadenced ? count : 0, 0);
  };
  appointed(12, false, t.AppointedSwitch, t.AppointedTime, AppointedTone, t.AppointedDetermineCount);
  appointed(15, true, t.AppointedSwitch2, t.AppointedTime2, SecondAppointedTone, t.AppointedDetermineCount2);
  for (int i = 0; i < 4; ++i) {
    const bool on1 = i < t.BusyPeriodCount;
    const uint16_t h1 = on1 ? uint16_t(t.BusyPeriod[i] / 32) : 0;
    group(18 + 3 * i, false, 1, h1, h1, TONE_BUSY, on1, 1, 1, t.BusyDetermineCount, kBusyIdleTicks);
    const bool on2 = i < t.BusyPeriodCount2;
    const uint16_t h2 = on2 ? uint16_t(t.BusyPeriod2[i] / 32) : 0;
    group(30 + 3 * i, true, 1, h2, h2, TONE_BUSY, on2 && second, check2nd, 1, t.BusyDetermineCount2, kBusyIdleTicks);
  }
  auto voice = [&](int i, const VoiceFreqPara& v, uint16_t result) {
    items[i] = BuiltInItem(ch, 0, v.Freq, 0, v.Time, 0, v.Percent, result);
    items[i].Param16 = 1;
    groups[i] = TONE_GROUP_VOICE_FREQ;
    enabled[i] = 1;
  };
  voice(42, t.VoiceFreq1, TONE_VOICE_F1);
  voice(43, t.VoiceFreq2, TONE_VOICE_F2);
}

void InitToneAnalyzer(uint32_t boardIndex) {
  if (boardIndex >= uint32_t(kMaxBoards)) return;
  BoardRecord& board = BoardTable[boardIndex];
  const bool allowed = ModelAllowsItemMode(BoardModelName[boardIndex]);
  board.ToneDetectorBin = allowed ? ToneDetectorBin : 0;
  board.CCIREnableDetector = allowed ? CCIREnableDetector : 0;
  if (board.ChArray == nullptr) return;
  for (uint32_t c = 0; c < board.ChCount; ++c) {
    ChannelRecord& ch = board.ChArray[c];
    ToneBlock& t = ch.Tone;
    t.ToneAnalyzeCap = uint32_t(HwQuery(boardIndex, int32_t(c), HWCAP_TONE_ANALYZE));
    SetToneAnalysisRunning(&ch, 0);
    if (t.ToneAnalyzeCap == 0) continue;
    t.ToneClass = 0;
    // A board plugged in again keeps what the application changed.
    if (t.MinVoiceEnergy == 0) {
      SetUpToneBlock(ch, board.ToneDetectorBin);
      t.PeakBW = uint16_t(HwGetPeakBW(boardIndex, int32_t(ch.BoardCh)));
    }
    SetPeakFrqDetectBW(&ch, t.PeakBW);
    if (t.ItemMode == 0 || t.ToneDetectorMode == 0) ApplyTonePara(&ch, 0);
    ClearVocF1Flag(&ch);
    ClearVocF2Flag(&ch);
    ClearToneAnalyzeResult(&ch);
    Clear2ndToneAnalyzeResult(&ch);
    CloseToneAnalyze(&ch, 0);
  }
}

void ApplyTonePara(ChannelRecord* ch, uint32_t lock) {
  if (lock == 1) ChOperationLock.Enter();
  ToneBlock& t = ch->Tone;
  if (t.ItemMode == 0) {
    const uint16_t words[6] = {
        t.TonePara.F1,
        t.TonePara.F2,
        t.Enable2nd != 0 ? t.TonePara2.F1 : t.VoiceFreq1.Freq,
        t.Enable2nd != 0 ? t.TonePara2.F2 : t.VoiceFreq2.Freq,
        uint16_t(t.TonePara.Bw1 + 256 * t.TonePara.Bw2),
        t.Enable2nd != 0 ? uint16_t(t.TonePara2.Bw1 + 256 * t.TonePara2.Bw2)
                         : uint16_t(t.VoiceFreq1.Bw + 256 * t.VoiceFreq2.Bw),
    };
    uint8_t payload[12];
    for (int i = 0; i < 6; ++i) {
      payload[2 * i] = uint8_t(words[i]);
      payload[2 * i + 1] = uint8_t(words[i] >> 8);
    }
    SendBoardCmd(ch->Board, uint16_t(ch->BoardCh), BCMD_TONE_ANALYZE_PARA, payload, sizeof payload);
  } else {
    OrderTonePara(t.TonePara);
    OrderTonePara(t.TonePara2);
    const bool second = t.Enable2nd != 0;
    for (int l = 0; l < 2; ++l) {
      if (t.Lists[l] == nullptr) continue;
      for (ToneDetectorNode& n : t.Lists[l]->Nodes) {
        // The node's item is shared with the nodes of the same values: the
        // new values are worked out on a copy and given to this node alone.
        ToneNodeItem it = *n.Item;
        if (l == 1) it.Ferr = HalfBandwidth(t.TonePara);
        if (n.Index >= kBuiltInItemCount) {
          n.Item.Set(it);
          continue;
        }
        const uint16_t i = n.Index;
        if (i == 42 || i == 43) {
          it.F1 = i == 42 ? t.VoiceFreq1.Freq : t.VoiceFreq2.Freq;
          n.Item.Set(it);
          continue;
        }
        // Which analyser, and which of the group's three frequencies.
        int k;
        bool ofSecond;
        bool on;
        if (i >= 18) {
          const int j = (i - 18) / 3;
          k = (i - 18) % 3;
          ofSecond = j >= 4;
          on = ofSecond ? second : true;
        } else {
          k = i % 3;
          const int g = i / 3;  // 0 dial, 1 dial 2, 2 ring-back, 3 ring-back 2, 4 appointed, 5 appointed 2
          ofSecond = g % 2 == 1;
          if (g == 4) {
            on = t.AppointedSwitch != 0;
          } else if (g == 5) {
            on = second && t.AppointedSwitch2 != 0;
          } else {
            on = ofSecond ? second : true;
          }
        }
        const TonePara& p = ofSecond ? t.TonePara2 : t.TonePara;
        GroupFrequencies(p, k, it.F1, it.F2);
        it.Ferr = HalfBandwidth(p);
        it.Param10Scaled = RatioQ7(p.Percent);
        n.Item.Set(it);
        // Both-frequency items of the first analyser keep their switch.
        const bool keep = !ofSecond && k == 0 && i != 12;
        if (!keep) n.Enabled = (on && (k == 0 || p.F2 != 0)) ? 1 : 0;
      }
      RefreshEnabledNodes(*t.Lists[l]);
    }
  }
  if (lock == 1) ChOperationLock.Leave();
}

}  // namespace vxq
