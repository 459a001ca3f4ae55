// The item analyser's grouping of nodes by expected pair against the
// nested scan it replaced, kept here as the oracle: node sets with shared
// pairs, tolerances that differ within a pair, disabled nodes, cadences and
// three-tone sequences whose pair moves while the walk runs, fed the same
// peaks. Both channels must end each tick in the same state and post the
// same events.
#include "signal/tone_items.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "board/ch_operation_lock.h"
#include "frame/tables/channel_record.h"
#include "signal/tone_analyser.h"
#include "tests/support/event_fixture.h"

namespace vxq {
namespace {

// The grouping as it was: for each lead, a scan over every later node.
uint8_t NestedScanGroups(ChannelRecord* ch, ToneDetectorNode* const* nodes, uint8_t count) {
  const TonePeakPair& pp = ch->Tone.PeakPair;
  uint8_t cls = 2;
  bool matchedAny = false;
  uint32_t pairs[kMaxListNodes];
  for (uint8_t k = 0; k < count; ++k) pairs[k] = ItemExpectedPair(*nodes[k]);
  for (uint8_t i = 0; i < count; ++i) {
    ToneDetectorNode& lead = *nodes[i];
    if (lead.Enabled == 0 || lead.Visited != 0) continue;
    const uint32_t pair = ItemExpectedPair(lead);
    const bool m = ItemMatches(lead, pair, pp);
    const bool still = !m && !matchedAny && lead.Item->Mode == 2 && ItemStillOnPreviousTone(lead, pp);
    if (m || still) cls = 1;
    matchedAny = matchedAny || m;
    for (uint8_t j = i; j < count; ++j) {
      ToneDetectorNode& n = *nodes[j];
      if (n.Visited != 0 || n.Enabled == 0 || (n.Item->Mode == 2 ? ItemExpectedPair(n) : pairs[j]) != pair) continue;
      n.Visited = 1;
      RunItemEngine(ch, n, m);
    }
  }
  return cls;
}

struct NodeState {
  uint8_t Step, EngineState, Visited, Latched;
  uint32_t RunA, RunB, IdleTicks, CycleCount;
  bool operator==(const NodeState&) const = default;
};

struct BlockState {
  uint32_t Result, Result2, Pending, VocF1, VocF2;
  uint16_t LastItem, Busy, RingBack, Busy2, RingBack2;
  bool operator==(const BlockState&) const = default;
};

class ItemGroupingTest : public vxqtest::EventFixture {
 protected:
  void SetUp() override {
    EventFixture::SetUp();
    MaxEventPerChannel = 20000;
    ASSERT_EQ(SetUpEvents(TQM_EVENT_POLLING), 0);
    for (int c = 0; c < 2; ++c) {
      ChannelRecord& r = records_[c];
      r.Board = 0;
      r.BoardCh = uint32_t(c);
      r.AppCh = c;
      r.ChType = VIRTUAL_CH;  // no call machine hears the decisions
      r.CallData = &r.OwnCallData;
      r.Tone.ToneAnalyzeCap = 1;
      for (int l = 0; l < 3; ++l) r.Tone.Lists[l] = &lists_[c][l];
    }
  }
  void TearDown() override {
    for (auto& ls : lists_) {
      for (ToneDetectorList& l : ls) l.Nodes.clear();
    }
    EventFixture::TearDown();
  }

  void Load(const std::vector<ToneDetectorNode>& nodes, uint8_t detectorMode) {
    for (int c = 0; c < 2; ++c) {
      lists_[c][0].Nodes = nodes;
      RefreshEnabledNodes(lists_[c][0]);
      records_[c].Tone.ToneDetectorMode = detectorMode;
    }
  }

  // One tick of sound with the peaks given: the new grouping on channel 0,
  // the nested scan on channel 1. With staleMarks, channel 0's nodes come
  // to the walk all marked as run (as a tick may leave them), not cleared.
  void Tick(const TonePeakPair& pp, bool staleMarks = false) {
    plat::CriticalSectionGuard hold(ChOperationLock);
    for (int c = 0; c < 2; ++c) {
      ChannelRecord& r = records_[c];
      r.Tone.PeakPair = pp;
      ToneDetectorList& list = lists_[c][0];
      ToneDetectorNode* nodes[kMaxListNodes];
      for (uint8_t k = 0; k < list.EnabledCount; ++k) {
        nodes[k] = &list.Nodes[list.EnabledAt[k]];
        nodes[k]->Visited = staleMarks && c == 0 ? 1 : 0;
      }
      cls_[c] = c == 0 ? RunItemGroups(&r, nodes, list.EnabledCount, &list) : NestedScanGroups(&r, nodes, list.EnabledCount);
    }
  }

  std::vector<NodeState> Nodes(int c) const {
    std::vector<NodeState> out;
    for (const ToneDetectorNode& n : lists_[c][0].Nodes) {
      out.push_back({n.Step, n.EngineState, n.Visited, n.Latched, n.RunA, n.RunB, n.IdleTicks, n.CycleCount});
    }
    return out;
  }
  BlockState Block(int c) const {
    const ToneBlock& t = records_[c].Tone;
    return {t.ToneAnalyzeResult, t.Result2,   t.ItemReportPending, t.VocF1Flag,  t.VocF2Flag,
            t.LastItemIndex,     t.BusyCount, t.RingBackCount,     t.BusyCount2, t.RingBackCount2};
  }
  // The events of this tick, of each channel, as (code, param).
  void ExpectSameEvents() {
    std::vector<std::pair<uint16_t, uint32_t>> seen[2];
    PlainEventRecord r;
    while (TqmGetEvent(&r) == 0) {
      if (r.nReference == 0 || r.nReference == 1) seen[r.nReference].push_back({r.wEvent, r.dwParam});
    }
    EXPECT_EQ(seen[0], seen[1]);
    events_ += seen[0].size();
  }

  // Runs the ticks and compares both channels after each.
  void RunAndCompare(const std::vector<TonePeakPair>& reports, bool staleMarks = false) {
    for (size_t i = 0; i < reports.size(); ++i) {
      Tick(reports[i], staleMarks);
      ASSERT_EQ(cls_[0], cls_[1]) << "tick " << i;
      ASSERT_EQ(Nodes(0), Nodes(1)) << "tick " << i;
      ASSERT_EQ(Block(0), Block(1)) << "tick " << i;
      ExpectSameEvents();
    }
  }

  void RunRandomSets(uint32_t seed, uint32_t modes);

  ToneDetectorList lists_[2][3];
  uint8_t cls_[2] = {};
  size_t events_ = 0;
};

ToneDetectorNode Node(uint16_t index, uint8_t mode, uint16_t f1, uint16_t f2, uint16_t f3, uint16_t t1, uint16_t t2,
                      uint16_t t3, uint16_t ferr, uint32_t percent, uint16_t result, uint8_t enabled) {
  ToneDetectorNode n;
  n.Index = index;
  n.Enabled = enabled;
  ToneDetectorItem it;
  it.Mode = mode;
  it.F1 = f1, it.F2 = f2, it.F3 = f3;
  it.T1 = t1, it.T2 = t2, it.T3 = t3;
  it.Param7 = 2;
  it.Param8 = 3;
  it.Ferr = ferr;
  it.Param10 = percent;
  it.Param10Scaled = percent * 128 / 100;
  it.Terr = 20;
  it.Param12 = mode == 1 ? uint8_t(index % 2) : 0;
  it.Param13 = 2;
  it.Param14 = 40;
  it.Param15 = result;
  it.Param17 = index % 5 == 0 ? 1 : 0;
  RecomputeTolerances(it);
  n.Item.Set(ToneNodeItem(it));
  return n;
}

TonePeakPair Peaks(uint32_t strong, uint32_t weak, uint8_t cls) {
  TonePeakPair pp;
  pp.Energy = 1 << 20;
  pp.StrongFreq = strong;
  pp.WeakFreq = weak;
  pp.StrongEnergy = 1 << 20;
  pp.WeakEnergy = 1 << 19;
  pp.PeakClass = cls;
  return pp;
}

// A cadence of the tones of the palette, steady enough for the engines to
// count and report, with silence between.
std::vector<TonePeakPair> Cadence(const std::vector<std::pair<uint32_t, uint32_t>>& tones, int on, int off,
                                  int rounds) {
  std::vector<TonePeakPair> out;
  for (int r = 0; r < rounds; ++r) {
    for (const auto& [a, b] : tones) {
      for (int i = 0; i < on; ++i) out.push_back(Peaks(a, b, b == 0 ? 1 : 2));
      for (int i = 0; i < off; ++i) out.push_back(Peaks(0, 0, 0));
    }
  }
  return out;
}

TEST_F(ItemGroupingTest, BuiltInItemsOfBothAnalysersGroupAsTheNestedScanDid) {
  ToneParam = {450, 80, 425, 80, 50};
  SecondToneParam = {480, 60, 620, 60, 40};
  Enable2ndToneAnalyzer = 1;
  BusyTone = SecondBusyTone = BusyTonePeriod{4, {700, 500, 1000, 400}, {17, 12, 25, 10}, {26, 18, 37, 15}};
  AppointedToneAnalyzerSwitch = SecondAppointedToneAnalyzerSwitch = 2;
  AppointedTone = SecondAppointedTone = ToneCadence{125, 125, 100, 150, 100, 150, 300};
  VoiceFreqF1 = {1100, 80, 50, 15};
  VoiceFreqF2 = {2100, 80, 50, 15};
  SetUpToneBlock(records_[0], 1);
  std::vector<ToneDetectorNode> nodes = records_[0].Tone.Lists[0]->Nodes;
  ASSERT_EQ(nodes.size(), size_t(kBuiltInItemCount));
  Load(nodes, 0);
  RunAndCompare(Cadence({{450, 425}, {450, 0}, {480, 620}, {1100, 0}, {2100, 0}}, 12, 12, 6));
  EXPECT_GT(events_, 0u);
}

// Configured items: pairs shared by nodes of different tolerances and
// thresholds, a disabled node in a group, three-tone sequences whose steps
// pass through pairs that fixed nodes expect too.
TEST_F(ItemGroupingTest, ConfiguredItemsWithMovingThreeToneSequencesGroupAsTheNestedScanDid) {
  std::vector<ToneDetectorNode> nodes = {
      Node(0, 2, 950, 1400, 1800, 4, 4, 4, 30, 20, 40, 1), Node(1, 0, 950, 0, 0, 6, 0, 0, 20, 30, 41, 1),
      Node(2, 0, 950, 0, 0, 8, 0, 0, 60, 10, 42, 1),       Node(3, 1, 1400, 0, 0, 5, 5, 0, 40, 20, 43, 1),
      Node(4, 2, 1400, 1800, 950, 3, 3, 3, 40, 20, 44, 1), Node(5, 0, 1400, 0, 0, 6, 0, 0, 40, 20, 45, 0),
      Node(6, 0, 1800, 0, 0, 4, 0, 0, 25, 50, 46, 1),      Node(7, 1, 950, 0, 0, 6, 6, 0, 40, 20, 47, 1),
      Node(8, 0, 450, 425, 0, 5, 0, 0, 40, 20, 48, 1),     Node(9, 2, 1800, 950, 1400, 5, 2, 5, 50, 20, 49, 1),
      Node(10, 0, 1400, 0, 0, 3, 0, 0, 10, 20, 50, 1),     Node(11, 1, 450, 425, 0, 5, 5, 0, 40, 20, 51, 1),
  };
  Load(nodes, 1);
  RunAndCompare(Cadence({{950, 0}, {1400, 0}, {1800, 0}}, 5, 1, 8));
  RunAndCompare(Cadence({{950, 0}, {1400, 0}, {1800, 0}, {450, 425}}, 7, 6, 6));
  EXPECT_GT(events_, 0u);
}

// Random node sets from a small palette of frequencies, the modes drawn
// from the first `modes` (3: three-tone sequences among them; 2: none, the
// pairs all stay put), with disabled nodes that leave a later one to lead.
void ItemGroupingTest::RunRandomSets(uint32_t seed, uint32_t modes) {
  const uint16_t palette[] = {450, 480, 620, 950, 1400, 1800};
  std::mt19937 rng(seed);
  for (int set = 0; set < 12; ++set) {
    SCOPED_TRACE(set);
    std::vector<ToneDetectorNode> nodes;
    const int count = 8 + int(rng() % 40);
    for (int i = 0; i < count; ++i) {
      const uint8_t mode = uint8_t(rng() % modes);
      const uint16_t f2 = rng() % 3 == 0 ? palette[rng() % 6] : 0;
      nodes.push_back(Node(uint16_t(i), mode, palette[rng() % 6], mode == 2 ? palette[rng() % 6] : f2,
                           palette[rng() % 6], uint16_t(2 + rng() % 6), uint16_t(2 + rng() % 6),
                           uint16_t(2 + rng() % 6), uint16_t(10 + rng() % 50), 10 + rng() % 50, uint16_t(32 + i),
                           rng() % 6 != 0 ? 1 : 0));
    }
    Load(nodes, uint8_t(set % 2));
    std::vector<TonePeakPair> reports;
    for (int t = 0; t < 300; ++t) {
      const int run = 1 + int(rng() % 8);
      const uint32_t a = rng() % 5 == 0 ? 0 : palette[rng() % 6];
      const uint32_t b = rng() % 2 == 0 ? 0 : palette[rng() % 6];
      for (int i = 0; i < run; ++i) reports.push_back(Peaks(a, b, a == 0 ? 0 : b == 0 ? 1 : 2));
    }
    ASSERT_NO_FATAL_FAILURE(RunAndCompare(reports));
  }
  EXPECT_GT(events_, 0u);
}

// A list keeps the grouping of its pairs from tick to tick: a node given
// another item between ticks (no other change of the list) must be grouped
// by its new pair at the next tick, whether it joins a group, leaves one or
// turns into a three-tone sequence.
TEST_F(ItemGroupingTest, ANodeGivenAnotherPairBetweenTicksIsGroupedByItsNewPair) {
  struct Change {
    const char* What;
    size_t At;
    uint8_t Mode;
    uint16_t F1, F2;
  };
  const Change changes[] = {
      {"joins the 1400 group", 1, 0, 1400, 0},  {"leaves for a pair of its own", 3, 1, 620, 0},
      {"becomes a dual pair", 6, 0, 450, 425},  {"joins the 950 group again", 3, 1, 950, 0},
      {"turns into a sequence", 2, 2, 950, 1400},
  };
  std::vector<ToneDetectorNode> nodes = {
      Node(0, 0, 950, 0, 0, 6, 0, 0, 20, 30, 41, 1),   Node(1, 0, 950, 0, 0, 8, 0, 0, 60, 10, 42, 1),
      Node(2, 1, 1400, 0, 0, 5, 5, 0, 40, 20, 43, 1),  Node(3, 1, 950, 0, 0, 6, 6, 0, 40, 20, 47, 1),
      Node(4, 0, 1400, 0, 0, 3, 0, 0, 10, 20, 50, 1),  Node(5, 0, 450, 425, 0, 5, 0, 0, 40, 20, 48, 1),
      Node(6, 0, 1800, 0, 0, 4, 0, 0, 25, 50, 46, 1),
  };
  Load(nodes, 1);
  const auto sound = Cadence({{950, 0}, {1400, 0}, {620, 0}, {450, 425}, {1800, 0}}, 6, 3, 2);
  ASSERT_NO_FATAL_FAILURE(RunAndCompare(sound));
  for (const Change& c : changes) {
    SCOPED_TRACE(c.What);
    for (int ch = 0; ch < 2; ++ch) {
      ToneDetectorNode& n = lists_[ch][0].Nodes[c.At];
      ToneNodeItem v = *n.Item;
      v.Mode = c.Mode;
      v.F1 = c.F1;
      v.F2 = c.F2;
      if (c.Mode == 2) v.F3 = 1800;
      n.Item.Set(v);
    }
    ASSERT_NO_FATAL_FAILURE(RunAndCompare(sound));
  }
  EXPECT_GT(events_, 0u);
}

// The walk of a kept grouping marks the nodes itself: a node still listed
// but switched off between ticks (no refresh of the list) ends unmarked,
// and the marks a node comes with keep none from running.
TEST_F(ItemGroupingTest, AKeptGroupingMarksItsNodesWhateverMarksTheyCameWith) {
  std::vector<ToneDetectorNode> nodes = {
      Node(0, 0, 950, 0, 0, 6, 0, 0, 20, 30, 41, 1),   Node(1, 0, 950, 0, 0, 8, 0, 0, 60, 10, 42, 1),
      Node(2, 1, 1400, 0, 0, 5, 5, 0, 40, 20, 43, 1),  Node(3, 1, 950, 0, 0, 6, 6, 0, 40, 20, 47, 1),
      Node(4, 0, 1400, 0, 0, 3, 0, 0, 10, 20, 50, 1),  Node(5, 0, 450, 425, 0, 5, 0, 0, 40, 20, 48, 1),
  };
  Load(nodes, 1);
  const auto sound = Cadence({{950, 0}, {1400, 0}, {450, 425}}, 6, 3, 2);
  ASSERT_NO_FATAL_FAILURE(RunAndCompare(sound, true));
  // Off in turn: a group's lead, a member after it, a node alone in its group.
  for (size_t off : {size_t(0), size_t(3), size_t(5)}) {
    SCOPED_TRACE(off);
    for (int ch = 0; ch < 2; ++ch) lists_[ch][0].Nodes[off].Enabled = 0;
    ASSERT_NO_FATAL_FAILURE(RunAndCompare(sound, true));
    for (int ch = 0; ch < 2; ++ch) lists_[ch][0].Nodes[off].Enabled = 1;
  }
  EXPECT_GT(events_, 0u);
}

TEST_F(ItemGroupingTest, RandomNodeSetsFromASmallPaletteGroupAsTheNestedScanDid) { RunRandomSets(46, 3); }

TEST_F(ItemGroupingTest, RandomNodeSetsWithoutThreeToneSequencesGroupAsTheNestedScanDid) { RunRandomSets(47, 2); }

}  // namespace
}  // namespace vxq
