// The tone analyser's part of a channel record: the ToneBlock with its
// detector nodes. Times are in analyser ticks of 16 ms unless a field says
// milliseconds; a field with a 2 is the second analyser's twin.
//
// The board poll thread runs the reports and ticks on the block; the exports
// change single fields from application threads (the running switch is read
// and written whole).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "frame/config/signal_config.h"

namespace vxq {

inline constexpr uint16_t kNoItemIndex = 0xFFFF;
inline constexpr uint16_t kFixedVoiceNode = 0xF000;
inline constexpr uint16_t kFixedNoVoiceAfterRingBackNode = 0xF001;
inline constexpr uint16_t kFixedNoVoiceNode = 0xF002;
inline constexpr int kBuiltInItemCount = 44;
inline constexpr int kToneHistoryTicks = 187;

// Node groups: the analyser a node reports for.
enum ToneNodeGroup : uint16_t {
  TONE_GROUP_FIRST = 0,
  TONE_GROUP_SECOND = 1,
  TONE_GROUP_VOICE_FREQ = 2,
  TONE_GROUP_OTHER = 3,  // configured items and the fixed nodes
};

// A node's copy of its item: what the engines and the match read of it.
// The widths are those of the item but for the flags (only tested for 0),
// and the ratio itself, which only the voice-frequency export reads back
// (kept in the block, VoiceFxRatio).
struct ToneNodeItem {
  uint32_t Param14 = 0;        // 16-ms units
  uint32_t Param10Scaled = 0;  // the energy ratio, * 128 / 100
  uint16_t F1 = 0, F2 = 0, F3 = 0;
  uint16_t T1 = 0, T2 = 0, T3 = 0;
  uint16_t Param7 = 0, Param8 = 0;
  uint16_t Ferr = 0;
  uint16_t Terr = 0;
  uint16_t Param13 = 0;
  uint16_t Param15 = 0;
  uint16_t T1Tol = 0, T2Tol = 0, T3Tol = 0;
  uint8_t Mode = 0;
  uint8_t Param12 : 1 = 0;
  uint8_t Param16 : 1 = 0;
  uint8_t Param17 : 1 = 0;

  ToneNodeItem() = default;
  explicit ToneNodeItem(const ToneDetectorItem& it)
      : Param14(it.Param14), Param10Scaled(it.Param10Scaled), F1(it.F1), F2(it.F2), F3(it.F3), T1(it.T1), T2(it.T2),
        T3(it.T3), Param7(it.Param7), Param8(it.Param8), Ferr(it.Ferr), Terr(it.Terr), Param13(it.Param13),
        Param15(it.Param15), T1Tol(it.T1Tol), T2Tol(it.T2Tol), T3Tol(it.T3Tol), Mode(it.Mode),
        Param12(it.Param12 != 0), Param16(it.Param16 != 0), Param17(it.Param17 != 0) {}

  bool operator==(const ToneNodeItem&) const = default;
};

// Moves on with every change of any node's item (a node made, given other
// values or gone): what is worked out from the items of a list is good while
// it stands where it stood then.
inline std::atomic<uint64_t> ToneItemsGeneration{1};

// A node's item, shared by every node (of any channel) that holds the same
// values: the channels of a system mostly hold the same items, so the
// analyser's walk finds each of them in one place that stays in the caches,
// and a node keeps only its engine state. An item is never changed where it
// stands: Set gives this node the item with the new values (one in use
// already, or a new one), so no other node sees the change. The count of
// users is kept under a lock of its own; a node's item is read and set under
// the lock of the call machines (the analyser and the exports hold it).
struct ToneItemShare;
class ToneItemRef {
 public:
  ToneItemRef() noexcept;  // the default item, never released
  explicit ToneItemRef(const ToneNodeItem& values);
  ToneItemRef(const ToneItemRef& other) noexcept;
  ToneItemRef& operator=(const ToneItemRef& other) noexcept;
  ~ToneItemRef();

  const ToneNodeItem* operator->() const noexcept { return item_; }
  const ToneNodeItem& operator*() const noexcept { return *item_; }
  void Set(const ToneNodeItem& values);

 private:
  const ToneNodeItem* item_;
};

// One detector of the item mode: its (shared) item and its engine state.
// Every channel keeps dozens of these and the analyser walks them all each
// tick, so two nodes fill one cache line: widest fields first, flags in bytes.
struct ToneDetectorNode {
  ToneItemRef Item;
  // Detection state (all but Visited cleared with the results).
  uint32_t RunA = 0;
  uint32_t RunB = 0;
  uint32_t IdleTicks = 0;  // since the last counted cycle
  uint32_t CycleCount = 0;
  uint16_t Index = 0;  // position in the item table or the built-in table; 0xF00x fixed
  uint8_t Group = TONE_GROUP_OTHER;
  uint8_t Step = 0;  // three-tone sequence: the tone expected next
  uint8_t EngineState = 0;
  uint8_t Enabled = 0;
  uint8_t Visited = 0;
  uint8_t Latched = 0;  // later reports count as voice
};
static_assert(sizeof(ToneDetectorNode) == 32, "the analyser walks every node of every channel each tick");

// One of a channel's node lists, built once with the channel record. The
// positions of its enabled nodes are kept beside them for the analyser's
// walk (RefreshEnabledNodes after a change of Enabled), and which grouping
// of their pairs the walk last used, with the items' generation it was found
// for (0: none; the walk looks it up again after any change of an item).
inline constexpr size_t kMaxListNodes = 64;
struct ToneDetectorList {
  std::vector<ToneDetectorNode> Nodes;
  uint8_t EnabledAt[kMaxListNodes] = {};
  uint8_t EnabledCount = 0;
  uint64_t GroupingGeneration = 0;
  uint64_t GroupingId = 0;
};

inline void RefreshEnabledNodes(ToneDetectorList& list) {
  uint8_t n = 0;
  for (size_t i = 0; i < list.Nodes.size() && i < kMaxListNodes; ++i) {
    if (list.Nodes[i].Enabled != 0) list.EnabledAt[n++] = uint8_t(i);
  }
  list.EnabledCount = n;
  list.GroupingGeneration = 0;
}

// The last item-mode report: overall energy and the two peaks, stronger first.
struct TonePeakPair {
  uint32_t Energy = 0;
  uint32_t StrongFreq = 0;
  uint32_t WeakFreq = 0;
  uint32_t StrongEnergy = 0;
  uint32_t WeakEnergy = 0;
  uint32_t PlayEnergyWord = 0;  // copy of the channel's word of report 46
  uint8_t PeakClass = 0;        // 0 no tone, 1 one peak, 2 two peaks
};

// The CCIR digit decoder of item-mode report 40.
struct CcirDecoder {
  uint32_t PrevFreq = 0;
  uint32_t CurFreq = 0;
  uint32_t CurEnergy = 0;
  uint16_t SampleCount = 0;
  uint32_t AvgFreq = 0;
  uint32_t Changed = 0;
};

struct ToneBlock {
  uint32_t ToneAnalyzeCap = 0;      // HwQuery 10; 0: no analyser, nothing else is used
  uint32_t ToneAnalyzeRunning = 0;  // the board tick serves the analyser while set
  // What every report and tick of the analyser reads or writes follows, in
  // as few cache lines as the words take, the fixed nodes and the tone
  // history last among them; the rest below is reached only when there is
  // work for it.
  uint8_t ItemMode = 0;             // copy of the board's item-mode switch
  uint8_t ToneDetectorMode = 0;     // item mode: 0 built-in items, 1 configured items
  uint16_t TickCode = 0;  // 51 or 52: the kind of tick served last
  uint16_t LastItemIndex = kNoItemIndex;
  uint16_t ToneClass = 0;
  uint32_t MinVoiceEnergy = 0;  // also the mark of a block already set up
  uint32_t OverallEnergy = 0;
  uint32_t PeakEnergy = 0;
  uint32_t PeakFrequency = 0;
  uint32_t LastOverallEnergy = 0;  // what the energy event's threshold compares with
  uint32_t ItemReportPending = 0;
  TonePeakPair PeakPair;
  uint16_t LevelReport = 0;
  uint16_t LevelWord = 0;  // bit 15 at or above MinVoiceEnergy, low 14 bits 8-ms units
  uint16_t LevelReportTicks = 0;
  uint16_t LevelMinTime = 0;
  uint16_t LevelMaxTime = 0;
  uint16_t BelowRun = 0;
  uint16_t AboveRun = 0;
  uint16_t ToneValue = 32768;  // bit 15 no tone, low 15 bits ms in that state
  uint8_t ToneValueOnRun = 0;
  uint8_t ToneValueOffRun = 0;
  uint16_t HistoryIndex = 0;
  uint16_t HistoryOnes = 0;
  uint32_t BusyToneEx = 0;
  // NodeList1 (ordinary tick), NodeList2 (FSK-receive tick) and a third
  // list nothing uses, allocated with the channel records.
  ToneDetectorList* Lists[3] = {};
  ToneDetectorNode FixedNodes[3];  // voice, no voice after ring-back, no voice
  // The tone flags of the last ticks, a bit each; HistoryIndex is the next to replace.
  uint64_t ToneHistory[(kToneHistoryTicks + 63) / 64] = {};
  uint16_t VoiceOffTime = 0;
  uint32_t BandEnergy[4] = {};  // F1, F2, F3, F4 bands of the last classic report
  uint32_t VocF1Flag = 0;
  uint32_t VocF2Flag = 0;
  uint32_t ToneAnalyzeResult = 0;
  // Answering-machine detection's previous-report values (overall energy,
  // stronger and weaker peak frequency) and three words after them; the
  // result clear zeroes all six.
  uint32_t PrevReport[6] = {};
  uint32_t ToneGate = 18;  // 18 no tone, 19 tone
  uint32_t ToneOn = 0;
  uint16_t ToneRun = 0;
  uint16_t GapRun = 0;
  uint32_t CadenceState = 15;  // 15 wait for tone, 16 on, 17 off
  uint16_t OnCount = 0;
  uint16_t OffCount = 0;
  uint16_t RingBackCount = 0;
  uint16_t BusyCount = 0;
  uint16_t SilenceRun = 0;
  uint16_t VoiceRun = 0;
  uint16_t VocF1Run = 0;
  uint16_t VocF2Run = 0;
  ::vxq::TonePara TonePara;
  ::vxq::TonePara TonePara2;
  uint16_t DialToneTime = 0;
  uint16_t DialToneTime2 = 0;
  uint16_t BusyDetermineCount = 0;
  uint16_t BusyPeriodCount = 0;
  uint16_t BusyPeriod[4] = {};  // ms
  uint16_t BusyHalfMin[4] = {};
  uint16_t BusyHalfMax[4] = {};
  uint16_t BusyDetermineCount2 = 0;
  uint16_t BusyPeriodCount2 = 0;
  uint16_t BusyPeriod2[4] = {};
  uint16_t BusyHalfMin2[4] = {};
  uint16_t BusyHalfMax2[4] = {};
  uint16_t RingBackWindow[4] = {};  // on min, on max, off min, off max
  uint16_t RingBackOnTime = 0;      // ms in classic mode, ticks in item mode
  uint16_t RingBackOffTime = 0;
  uint16_t AppointedTime = 0;
  uint16_t AppointedTime2 = 0;
  uint16_t AppointedWindow[4] = {};
  uint16_t AppointedWindow2[4] = {};
  uint16_t AppointedDetermineCount = 0;
  uint16_t AppointedDetermineCount2 = 0;
  uint8_t AppointedSwitch = 0;  // 0 off, 1 continuous, 2 cadenced
  uint8_t AppointedSwitch2 = 0;
  uint16_t AppointedCount = 0;
  uint16_t AppointedCount2 = 0;
  uint16_t RingBackWindow2[4] = {};
  VoiceFreqPara VoiceFreq1;
  VoiceFreqPara VoiceFreq2;
  uint16_t VoiceOnTime = 0;
  uint16_t RingBackCycleMax = 0;
  uint16_t PeakBW = 0;
  uint32_t Enable2nd = 0;
  uint32_t Result2 = 0;
  uint32_t ToneGate2 = 18;
  uint16_t GapRun2 = 0;
  uint16_t ToneRun2 = 0;
  uint32_t ToneOn2 = 0;
  uint32_t CadenceState2 = 15;
  uint16_t OnCount2 = 0;
  uint16_t OffCount2 = 0;
  uint16_t BusyCount2 = 0;
  uint16_t RingBackCount2 = 0;
  uint32_t BusyIdleTicks = 0;
  uint32_t BusyIdleTicks2 = 0;
  uint16_t NoVoiceTime = 0;
  uint16_t NoVoiceAfterRingBackTime = 0;
  // Beside the analyser: the value the peak event's threshold compares with, the
  // flag values TqmGetVocFxFlag last logged, and the CCIR decoder.
  uint32_t LastPeakFrq = 0;
  uint32_t VocFxLogged[2] = {};
  CcirDecoder Ccir;
  // The energy ratio (percent) of the items 42 and 43 in item mode, as
  // TqmGetVoiceFxPara reports it.
  uint32_t VoiceFxRatio[2] = {};
};

}  // namespace vxq
