// The detector-item mode of the tone analyser: the DSP reports the two
// strongest spectral peaks; every 16 ms each enabled node is matched
// against them and runs its engine (a continuous tone, a cadence, a
// sequence of three tones). Three fixed nodes decide voice and silence.
// Also the CCIR digit decoder, which reads the same report.
#include "signal/tone_items.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "board/ch_operation_lock.h"
#include "callctl/analog_trunk.h"
#include "callctl/call_model.h"
#include "frame/config/signal_config.h"
#include "frame/events/app_events.h"
#include "frame/tables/channel_record.h"
#include "signal/tone_analyser.h"
#include "signal/tone_control.h"

namespace vxq {

namespace {

constexpr uint8_t kClassSilence = 0;
constexpr uint8_t kClassTone = 1;
constexpr uint8_t kClassSound = 2;
constexpr uint32_t kDualCentreSpan = 63;  // Hz: closer pairs show as one peak
constexpr uint32_t kCcirSpread = 300;     // Hz between the peaks of one CCIR tone at most
constexpr uint32_t kCcirChange = 30;      // Hz: a new tone
constexpr uint32_t kCcirEnergy = 2000000;
constexpr uint16_t kCcirMinSamples = 5;
constexpr char kCcirDigits[] = "0123456789ABCDEF";
constexpr uint32_t kCallerIdMax = sizeof(CallDataBlock::CallerId);
constexpr uint32_t kRawCallerIdMax = sizeof(CallDataBlock::RawCallerId);

// A peak energy word: boards of model class 16 code it in two ranges.
uint32_t PeakEnergyOf(const ChannelRecord* ch, uint16_t w, uint32_t shift) {
  if (ch->BoardModelClass != 16) return uint32_t(w) << shift;
  const uint32_t v = (w & 0x8000) != 0 ? uint32_t(w) << 22 : uint32_t(w) << 7;
  return v * 16 / 10;
}

uint32_t Distance(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

bool Near(uint32_t peak, uint32_t f, uint32_t ferr) { return Distance(peak, f) < ferr; }

// The pair a node expects now: (fX, fY), fY 0 for a single frequency.
uint32_t ExpectedPair(const ToneDetectorNode& n) {
  const ToneNodeItem& it = *n.Item;
  if (it.Mode != 2) return uint32_t(it.F1) << 16 | it.F2;
  const uint16_t f = n.Step == 0 ? it.F1 : n.Step == 1 ? it.F2 : it.F3;
  return uint32_t(f) << 16;
}

// The single-frequency rule against frequency f.
bool MatchSingle(const TonePeakPair& pp, uint32_t f, uint32_t ferr, uint64_t threshold) {
  switch (pp.PeakClass) {
    case 1:
      return Near(pp.StrongFreq, f, ferr) && pp.StrongEnergy >= threshold;
    case 2:
      return (Near(pp.StrongFreq, f, ferr) && pp.StrongEnergy >= threshold) ||
             (Near(pp.WeakFreq, f, ferr) && pp.WeakEnergy >= threshold);
    default:
      return false;
  }
}

bool Match(const ToneDetectorNode& n, uint32_t pair, const TonePeakPair& pp) {
  const uint32_t fx = pair >> 16;
  const uint32_t fy = pair & 0xFFFF;
  const uint32_t ferr = n.Item->Ferr;
  const uint64_t threshold = uint64_t(n.Item->Param10Scaled) * (pp.Energy >> 7);
  if (pp.PeakClass == 0) return false;
  if (fy == 0) return MatchSingle(pp, fx, ferr, threshold);
  if (Distance(fx, fy) < kDualCentreSpan) return Near(pp.StrongFreq, (fx + fy) / 2, ferr) && pp.StrongEnergy >= threshold;
  if (pp.PeakClass != 2) return false;
  const uint32_t hi = pp.StrongFreq > pp.WeakFreq ? pp.StrongFreq : pp.WeakFreq;
  const uint32_t lo = pp.StrongFreq > pp.WeakFreq ? pp.WeakFreq : pp.StrongFreq;
  return Near(hi, fx, ferr) && Near(lo, fy, ferr) && uint64_t(pp.StrongEnergy) + pp.WeakEnergy >= threshold;
}

void ClearEngine(ToneDetectorNode& n) {
  n.Step = 0;
  n.RunA = n.RunB = 0;
  n.IdleTicks = 0;
  n.CycleCount = 0;
  n.EngineState = 0;
}

// Calls fn on every enabled node of the list.
template <class Fn>
void ForEachEnabled(ToneDetectorList* list, Fn fn) {
  if (list == nullptr) return;
  for (uint8_t k = 0; k < list->EnabledCount; ++k) {
    ToneDetectorNode& n = list->Nodes[list->EnabledAt[k]];
    if (n.Enabled != 0) fn(n);
  }
}

bool AnyRingBackCounted(const ToneBlock& t) {
  bool counted = false;
  ForEachEnabled(t.Lists[0], [&](const ToneDetectorNode& n) {
    counted = counted || (n.Item->Param15 == TONE_RINGBACK && n.CycleCount != 0);
  });
  return counted;
}

// Codes 4 and 5 report only after, respectively without, a ring-back cycle.
bool GatePasses(const ToneBlock& t, uint16_t code) {
  if (code == TONE_NOVOICE_AFTER_RINGBACK) return AnyRingBackCounted(t);
  if (code == TONE_NOVOICE) return !AnyRingBackCounted(t);
  return true;
}

bool IsFixed(const ToneDetectorNode& n) { return n.Index >= kFixedVoiceNode && n.Index <= kFixedNoVoiceNode; }

uint32_t CallEventOf(uint32_t code) {
  switch (code) {
    case TONE_DIAL:
      return E_HANDLER_DIALTONE;
    case TONE_BUSY:
      return E_HANDLER_BUSYTONE;
    case TONE_RINGBACK:
      return E_HANDLER_ECHOTONE;
    case TONE_NOVOICE_AFTER_RINGBACK:
      return EchoNoVoiceToTalking != 0 ? E_HANDLER_VOICE : E_HANDLER_ECHONOVOICE;
    case TONE_NOVOICE:
      return E_HANDLER_NOVOICE;
    case TONE_VOICE:
      return E_HANDLER_VOICE;
    case TONE_VOICE_F1:
      return E_HANDLER_VOICEF1;
    case TONE_VOICE_F2:
      return E_HANDLER_VOICEF2;
    default:
      return 0;
  }
}

// The reports are rare beside the engines' counting: kept out of their way.
[[gnu::noinline, gnu::cold]] void ReportItemCycle(ChannelRecord* ch, ToneDetectorNode& n) {
  ToneBlock& t = ch->Tone;
  const uint16_t code = n.Item->Param15;
  if (!GatePasses(t, code)) return;
  if (n.Group == TONE_GROUP_SECOND) {
    if (code == TONE_BUSY) {
      ++t.BusyCount2;
      t.RingBackCount2 = 0;
      PostToneEvent(ch, E_CHG_BusyTone, 0x10000 | t.BusyCount2);
    } else if (code == TONE_RINGBACK) {
      ++t.RingBackCount2;
      t.BusyCount2 = 0;
    }
  } else if (n.Group == TONE_GROUP_FIRST || n.Group == TONE_GROUP_VOICE_FREQ) {
    switch (code) {
      case TONE_BUSY:
        ++t.BusyCount;
        t.RingBackCount = 0;
        PostToneEvent(ch, E_CHG_BusyTone, t.BusyCount);
        break;
      case TONE_RINGBACK:
        ++t.RingBackCount;
        t.BusyCount = 0;
        PostToneEvent(ch, E_CHG_RingEchoToneTime, uint32_t(t.RingBackCount) * (n.Item->T1 + n.Item->T2) * 16);
        break;
      case TONE_VOICE_F1:
        t.VocF1Flag = 1;
        PostToneEvent(ch, E_CHG_VocFxFlag, 1);
        break;
      case TONE_VOICE_F2:
        t.VocF2Flag = 1;
        PostToneEvent(ch, E_CHG_VocFxFlag, 2);
        break;
      default:
        break;
    }
  }
  if (t.ToneDetectorMode == 1) {
    PostToneEvent(ch, E_CHG_ToneDetectorItem, uint32_t(n.Index) << 16 | (n.Item->Mode == 1 ? n.CycleCount : 1));
  }
}

[[gnu::noinline, gnu::cold]] void ReportItemResult(ChannelRecord* ch, ToneDetectorNode& n) {
  ToneBlock& t = ch->Tone;
  if (!GatePasses(t, n.Item->Param15)) return;
  const uint32_t code = n.Latched != 0 ? uint32_t(TONE_VOICE) : n.Item->Param15;
  if (n.Group == TONE_GROUP_SECOND) {
    t.Result2 = code;
    t.ToneAnalyzeResult = 0;
  } else {
    t.ToneAnalyzeResult = code;
    if (n.Group != TONE_GROUP_OTHER) t.Result2 = 0;
    if (IsFixed(n) && t.Enable2nd != 0) t.Result2 = code;
  }
  t.LastItemIndex = n.Index;
  t.ItemReportPending = 1;
  for (int l = 0; l < 2; ++l) {
    ForEachEnabled(t.Lists[l], [&](ToneDetectorNode& other) {
      if (other.Index != n.Index) ClearEngine(other);
    });
  }
  if (t.ToneDetectorMode == 1) {
    PostToneEvent(ch, E_CHG_ToneDetector, uint32_t(n.Index) << 16 | code);
    PostToneEvent(ch, E_CHG_ToneAnalyze, code);
  } else {
    PostToneEvent(ch, E_CHG_ToneAnalyze, uint32_t(n.Group) << 16 | code);
  }
  const uint32_t event = CallEventOf(code);
  if (n.Item->Param16 != 0 && event != 0) SendToneCallEvent(ch, event);
}

// The dial tone last reported has ended; the result itself stays.
[[gnu::noinline]] void ReportDialToneEndOf(ChannelRecord* ch) {
  ToneBlock& t = ch->Tone;
  t.LastItemIndex = kNoItemIndex;
  t.ItemReportPending = 1;
  PostToneEvent(ch, E_CHG_ToneDetector, uint32_t(kNoItemIndex) << 16);
}

inline void ReportDialToneEnd(ChannelRecord* ch, const ToneDetectorNode& n) {
  if (n.Index == ch->Tone.LastItemIndex && n.Item->Param15 == TONE_DIAL) ReportDialToneEndOf(ch);
}

// Ticks a tone of the sequence must last: Tn less its tolerance.
uint32_t RequiredLength(const ToneNodeItem& it, uint8_t step) {
  const int32_t t = step == 0 ? int32_t(it.T1) - it.T1Tol : step == 1 ? int32_t(it.T2) - it.T2Tol
                                                                       : int32_t(it.T3) - it.T3Tol;
  return t > 0 ? uint32_t(t) : 0;
}

[[gnu::always_inline]] inline void RunToneNode(ChannelRecord* ch, ToneDetectorNode& n, bool m) {
  const ToneNodeItem& it = *n.Item;
  switch (n.EngineState) {
    case 0:
      if (m) {
        if (++n.RunA >= it.Param7) {
          n.RunB = 0;
          n.EngineState = 1;
        }
      } else {
        n.RunA = 0;
        if (n.Step != 0 && ++n.RunB >= (n.Step == 1 ? it.T2 : it.T3)) n.Step = 0;
      }
      break;
    case 1:
      if (m) {
        ++n.RunA;
        n.RunB = 0;
        if (n.RunA < RequiredLength(it, n.Step)) break;
        if (it.Mode != 2) {
          ReportItemCycle(ch, n);
          ReportItemResult(ch, n);
          n.RunB = 0;
          n.EngineState = 2;
        } else if (n.Step < 2) {
          ++n.Step;
          n.RunA = n.RunB = 0;
          n.EngineState = 0;
          ReportDialToneEnd(ch, n);
        } else {
          ReportItemCycle(ch, n);
          ReportItemResult(ch, n);
          n.Step = 0;
          n.RunA = 0;
          n.EngineState = 0;
          ReportDialToneEnd(ch, n);
        }
      } else {
        ++n.RunA;
        if (++n.RunB >= it.Param8) {
          n.Step = 0;
          n.RunA = 0;
          n.EngineState = 0;
          ReportDialToneEnd(ch, n);
        }
      }
      break;
    default:  // 2: reported
      if (m) {
        n.RunB = 0;
      } else if (++n.RunB >= it.Param8) {
        n.RunA = 0;
        n.EngineState = 0;
        ReportDialToneEnd(ch, n);
      }
      break;
  }
}

[[gnu::noinline]] void CountCycle(ChannelRecord* ch, ToneDetectorNode& n) {
  n.IdleTicks = 0;
  ++n.CycleCount;
  ReportItemCycle(ch, n);
  if (n.CycleCount == n.Item->Param13) ReportItemResult(ch, n);
  if (n.Item->Param12 == 0) {
    n.RunA = 0;
    n.EngineState = 0;
  } else {
    n.RunB = 0;
    n.EngineState = 1;
  }
}

int32_t SignedDistance(uint32_t a, uint32_t b) { return std::abs(int32_t(a) - int32_t(b)); }

[[gnu::always_inline]] inline void RunCadenceNode(ChannelRecord* ch, ToneDetectorNode& n, bool m) {
  const ToneNodeItem& it = *n.Item;
  if (++n.IdleTicks == it.Param14 && n.Index != ch->Tone.LastItemIndex) n.CycleCount = 0;
  switch (n.EngineState) {
    case 0:
      if (!m) {
        n.RunA = 0;
      } else if (++n.RunA >= it.Param7) {
        n.RunB = 0;
        n.EngineState = 1;
      }
      break;
    case 1:
      ++n.RunA;
      if (m) {
        n.RunB = 0;
      } else if (++n.RunB >= it.Param8) {
        const uint32_t onLength = n.RunA - n.RunB;
        n.RunA = 0;
        // The off period keeps counting in RunB.
        n.EngineState = SignedDistance(onLength, it.T1) >= it.T1Tol ? 0 : 3;
      }
      break;
    case 3:
      ++n.RunB;
      n.RunA = m ? n.RunA + 1 : 0;
      if (n.RunA < it.Param7) {
        if (it.Param12 == 0 && int64_t(n.RunB) >= int64_t(it.T2) - it.T2Tol) CountCycle(ch, n);
        break;
      }
      // A new tone: the off period ended before it.
      n.RunB -= n.RunA;
      if (it.Param12 == 0 || SignedDistance(n.RunB, it.T2) >= it.T2Tol) {
        n.RunB = 0;
        n.EngineState = 1;
        break;
      }
      CountCycle(ch, n);
      break;
    default:
      n.EngineState = 0;
      break;
  }
}

[[gnu::always_inline]] inline void RunEngine(ChannelRecord* ch, ToneDetectorNode& n, bool m) {
  if (n.Item->Mode == 1) {
    RunCadenceNode(ch, n, m);
  } else {
    RunToneNode(ch, n, m);
  }
}

void OnItemReport40(ChannelRecord* ch, const uint8_t* data, uint32_t length) {
  if (data == nullptr || length < kReport40ItemBytes) return;
  ToneBlock& t = ch->Tone;
  TonePeakPair& pp = t.PeakPair;
  const uint32_t s = EnergyShift(ReportWord(data, 0));
  const uint32_t e = uint32_t(ReportWord(data, 1)) << s;
  const uint32_t fa = ReportWord(data, 2), ea = PeakEnergyOf(ch, ReportWord(data, 3), s);
  const uint32_t fb = ReportWord(data, 4), eb = PeakEnergyOf(ch, ReportWord(data, 5), s);
  const bool aStronger = ea > eb;
  pp.Energy = e;
  pp.StrongFreq = aStronger ? fa : fb;
  pp.WeakFreq = aStronger ? fb : fa;
  pp.StrongEnergy = aStronger ? ea : eb;
  pp.WeakEnergy = aStronger ? eb : ea;
  if (pp.StrongEnergy < t.MinVoiceEnergy && e < t.MinVoiceEnergy) {
    pp.PeakClass = 0;
    pp.StrongFreq = 0;
  } else if (pp.StrongEnergy >= e >> 4) {
    pp.PeakClass = pp.WeakEnergy < e >> 4 ? 1 : 2;
  } else {
    pp.PeakClass = 0;
    pp.StrongFreq = 0;
  }
  t.OverallEnergy = e;
  PostToneEvent(ch, E_OverallEnergy, e);
  t.PeakEnergy = pp.StrongEnergy;
  if (pp.StrongFreq != t.PeakFrequency) {
    t.PeakFrequency = pp.StrongFreq;
    PostToneEvent(ch, E_CHG_PeakFrq, pp.StrongFreq);
  }
}

// The nodes of a list are spread over a few kilobytes that the channels
// between two ticks have pushed out of the caches: their lines are all
// asked for at once, while the tick's first steps run.
void FetchNodes(const ToneDetectorList* list) {
  if (list == nullptr) return;
  const char* p = reinterpret_cast<const char*>(list->Nodes.data());
  const size_t bytes = std::min(list->Nodes.size(), kMaxListNodes) * sizeof(ToneDetectorNode);
  for (size_t at = 0; at < bytes; at += 64) __builtin_prefetch(p + at, 1);
}

uint8_t RunKeptGrouping(ChannelRecord* ch, ToneDetectorList& list);

void ItemOrdinaryTick(ChannelRecord* ch) {
  ToneBlock& t = ch->Tone;
  FetchNodes(t.Lists[0]);
  if (t.TickCode == kFskReceiveTick) ClearToneAnalyzeResult(ch);
  t.TickCode = kOrdinaryTick;
  StepOverallEnergyLevel(ch);
  uint8_t cls = kClassSilence;
  if (ToneDetectorList* list = t.Lists[0]) {
    const uint8_t count = list->EnabledCount;
    ToneDetectorNode* const base = list->Nodes.data();
    if (t.OverallEnergy >= t.MinVoiceEnergy) {
      cls = RunKeptGrouping(ch, *list);
      if (cls == 0) {
        ToneDetectorNode* nodes[kMaxListNodes];
        for (uint8_t k = 0; k < count; ++k) nodes[k] = base + list->EnabledAt[k];
        cls = RunItemGroups(ch, nodes, count, list);
      }
    } else {
      // Nothing heard: every node counts a tick without its pair, in one pass.
      for (uint8_t k = 0; k < count; ++k) {
        ToneDetectorNode& n = base[list->EnabledAt[k]];
        n.Visited = 0;
        if (n.Enabled != 0) RunEngine(ch, n, false);
      }
    }
  }
  t.ToneClass = cls;
  if (cls == kClassTone) ch->VoiceDetect.PickupEnergy = 0;
  StepPickupAnalysis(ch);
  StepToneValue(ch, cls != kClassTone);
  StepToneHistory(ch, cls == kClassTone);
  const bool silent = cls == kClassSilence;
  RunToneNode(ch, t.FixedNodes[0], cls == kClassSound);
  RunToneNode(ch, t.FixedNodes[1], silent);
  RunToneNode(ch, t.FixedNodes[2], silent);
}

void ItemFskReceiveTick(ChannelRecord* ch) {
  ToneBlock& t = ch->Tone;
  if (t.TickCode == kOrdinaryTick) ClearToneAnalyzeResult(ch);
  t.TickCode = kFskReceiveTick;
  const bool tone = t.PeakPair.PlayEnergyWord >= ch->BoardFskToneAnalyzeInfo;
  ForEachEnabled(t.Lists[1], [&](ToneDetectorNode& n) { RunEngine(ch, n, tone); });
}

// A node that reported with Param[17] turns its later reports into voice.
void LatchLastReported(ToneBlock& t) {
  if (t.ItemReportPending == 0) return;
  t.ItemReportPending = 0;
  for (int l = 0; l < 2; ++l) {
    if (t.Lists[l] == nullptr) continue;
    ToneDetectorList& list = *t.Lists[l];
    for (uint8_t k = 0; k < list.EnabledCount; ++k) {
      ToneDetectorNode& n = list.Nodes[list.EnabledAt[k]];
      if (n.Enabled == 0 || n.Index != t.LastItemIndex) continue;
      if (n.Item->Param17 != 0) n.Latched = 1;
      return;
    }
  }
}

// The groups of a list of fixed pairs: each node's group, and each group's
// nodes as a mask. The channels of a system mostly share their lists, so the
// groupings worked out last on this thread are kept with the pairs they are
// of, each under an id of its own that is never given again, and used again
// while the pairs are the same. A list keeps the id it used last: while no
// item has changed since, its pairs are those of that grouping.
//
// A walk reads its grouping where it is kept, pinned: a report its engines
// make may reach another channel's tick on this thread, which then keeps
// its own grouping in another place (or, all pinned, walks without one).
struct FixedGrouping {
  uint64_t Id = 0;
  uint32_t Pins = 0;
  uint8_t Count = 0;
  uint32_t Pairs[kMaxListNodes] = {};
  uint64_t Members[kMaxListNodes] = {};
  uint8_t GroupOf[kMaxListNodes] = {};
};

constexpr int kKeptGroupings = 4;
std::atomic<uint64_t> NextGroupingId{1};

struct KeptGroupings {
  FixedGrouping Kept[kKeptGroupings];
  int Oldest = 0;
};

KeptGroupings& ThreadGroupings() {
  thread_local KeptGroupings kept;
  return kept;
}

FixedGrouping* GroupingById(uint64_t id) {
  if (id == 0) return nullptr;
  for (FixedGrouping& g : ThreadGroupings().Kept) {
    if (g.Id == id) return &g;
  }
  return nullptr;
}

FixedGrouping* GroupFixedPairs(const uint32_t* pairs, uint8_t count) {
  KeptGroupings& kept = ThreadGroupings();
  for (FixedGrouping& g : kept.Kept) {
    if (g.Id != 0 && g.Count == count && std::memcmp(g.Pairs, pairs, count * sizeof(uint32_t)) == 0) return &g;
  }
  int slot = kept.Oldest;
  for (int tried = 0; kept.Kept[slot].Pins != 0; slot = (slot + 1) % kKeptGroupings) {
    if (++tried == kKeptGroupings) return nullptr;
  }
  FixedGrouping& last = kept.Kept[slot];
  kept.Oldest = (slot + 1) % kKeptGroupings;
  uint32_t distinct[kMaxListNodes];
  uint32_t groups = 0;
  for (uint8_t k = 0; k < count; ++k) {
    const uint32_t pair = pairs[k];
    uint32_t g = groups;
    for (uint32_t d = 0; d < groups; ++d) g = distinct[d] == pair ? d : g;
    if (g == groups) {
      distinct[groups] = pair;
      last.Members[groups++] = 0;
    }
    last.Members[g] |= uint64_t(1) << k;
    last.GroupOf[k] = uint8_t(g);
    last.Pairs[k] = pair;
  }
  last.Count = count;
  last.Id = NextGroupingId.fetch_add(1, std::memory_order_relaxed);
  return &last;
}

// The grouping of a list whose pairs all stay put (no three-tone node):
// each distinct pair has a mask of its nodes; a group's lead is its first
// node not yet run, and the group runs in position order from it. Every
// node is left marked as run or not (Visited) by the walk itself.
template <class NodeAt>
uint8_t RunFixedGroups(ChannelRecord* ch, NodeAt nodeAt, uint8_t count, FixedGrouping& grouping) {
  const TonePeakPair& pp = ch->Tone.PeakPair;
  struct Pin {
    FixedGrouping& G;
    explicit Pin(FixedGrouping& g) : G(g) { ++G.Pins; }
    ~Pin() { --G.Pins; }
  } pin(grouping);
  uint8_t cls = kClassSound;
  uint64_t visited = 0;
  uint64_t todo = count >= 64 ? ~uint64_t(0) : (uint64_t(1) << count) - 1;
  while (todo != 0) {
    const uint8_t i = uint8_t(__builtin_ctzll(todo));
    todo &= todo - 1;
    ToneDetectorNode& lead = nodeAt(i);
    if (lead.Enabled == 0) {
      lead.Visited = 0;
      continue;
    }
    const bool m = Match(lead, grouping.Pairs[i], pp);
    if (m) cls = kClassTone;
    // The group's nodes from the lead on that have not run; a node before
    // the lead that has not run was off at its turn and stays out.
    uint64_t rest = grouping.Members[grouping.GroupOf[i]] & ~visited & (~uint64_t(0) << i);
    while (rest != 0) {
      const uint8_t j = uint8_t(__builtin_ctzll(rest));
      rest &= rest - 1;
      ToneDetectorNode& n = nodeAt(j);
      if (n.Enabled == 0) continue;
      n.Visited = 1;
      visited |= uint64_t(1) << j;
      RunEngine(ch, n, m);
    }
    todo &= ~visited;
  }
  return cls;
}

// The grouping this list used last, while no item has changed since.
FixedGrouping* KeptGroupingOf(const ToneDetectorList* list, uint8_t count, uint64_t generation) {
  if (list == nullptr || list->GroupingGeneration != generation) return nullptr;
  FixedGrouping* grouping = GroupingById(list->GroupingId);
  return grouping != nullptr && grouping->Count == count ? grouping : nullptr;
}

// An ordinary tick with sound on a list whose grouping is kept: the walk
// goes straight over the list's enabled positions (copied first, as the
// nodes' pointers were). 0: no grouping kept, nothing done.
uint8_t RunKeptGrouping(ChannelRecord* ch, ToneDetectorList& list) {
  const uint8_t count = list.EnabledCount;
  FixedGrouping* grouping = KeptGroupingOf(&list, count, ToneItemsGeneration.load(std::memory_order_acquire));
  if (grouping == nullptr) return 0;
  uint8_t at[kMaxListNodes];
  std::memcpy(at, list.EnabledAt, sizeof at);
  ToneDetectorNode* const base = list.Nodes.data();
  return RunFixedGroups(ch, [&](uint8_t k) -> ToneDetectorNode& { return base[at[k]]; }, count, *grouping);
}

}  // namespace

// The items in use, by their values; the default item stands apart and is
// never counted (every node starts with it).
struct ToneItemShare {
  ToneNodeItem Item;
  uint32_t Users = 0;
};

namespace {

constinit const ToneItemShare kDefaultItemShare{};

struct ToneItemPool {
  std::mutex Lock;
  std::unordered_multimap<uint64_t, ToneItemShare*> ByValues;
};

// Never destroyed: nodes of static records may outlive any order of exit.
ToneItemPool& ItemPool() {
  static ToneItemPool* pool = new ToneItemPool;
  return *pool;
}

uint64_t HashOf(const ToneNodeItem& v) {
  const uint64_t words[] = {v.Param14,
                            v.Param10Scaled,
                            uint64_t(v.F1) << 32 | uint64_t(v.F2) << 16 | v.F3,
                            uint64_t(v.T1) << 32 | uint64_t(v.T2) << 16 | v.T3,
                            uint64_t(v.Param7) << 48 | uint64_t(v.Param8) << 32 | uint64_t(v.Ferr) << 16 | v.Terr,
                            uint64_t(v.Param13) << 48 | uint64_t(v.Param15) << 32 | uint64_t(v.T1Tol) << 16 | v.T2Tol,
                            uint64_t(v.T3Tol) << 32 | uint64_t(v.Mode) << 8 | uint64_t(v.Param12) << 2 |
                                uint64_t(v.Param16) << 1 | v.Param17};
  uint64_t h = 0xcbf29ce484222325ull;
  for (uint64_t w : words) h = (h ^ w) * 0x100000001b3ull;
  return h;
}

bool IsDefaultItem(const ToneNodeItem* p) { return p == &kDefaultItemShare.Item; }

ToneItemShare* ShareOf(const ToneNodeItem* p) {
  static_assert(offsetof(ToneItemShare, Item) == 0);
  return reinterpret_cast<ToneItemShare*>(const_cast<ToneNodeItem*>(p));
}

const ToneNodeItem* AcquireItem(const ToneNodeItem& values) {
  if (values == kDefaultItemShare.Item) return &kDefaultItemShare.Item;
  ToneItemPool& pool = ItemPool();
  const uint64_t h = HashOf(values);
  std::lock_guard<std::mutex> hold(pool.Lock);
  auto [from, to] = pool.ByValues.equal_range(h);
  for (auto at = from; at != to; ++at) {
    if (at->second->Item == values) {
      ++at->second->Users;
      return &at->second->Item;
    }
  }
  ToneItemShare* share = new ToneItemShare{values, 1};
  pool.ByValues.emplace(h, share);
  return &share->Item;
}

void AcquireItem(const ToneNodeItem* p) {
  if (IsDefaultItem(p)) return;
  std::lock_guard<std::mutex> hold(ItemPool().Lock);
  ++ShareOf(p)->Users;
}

void ReleaseItem(const ToneNodeItem* p) {
  if (IsDefaultItem(p)) return;
  ToneItemPool& pool = ItemPool();
  ToneItemShare* share = ShareOf(p);
  std::lock_guard<std::mutex> hold(pool.Lock);
  if (--share->Users != 0) return;
  auto [from, to] = pool.ByValues.equal_range(HashOf(share->Item));
  for (auto at = from; at != to; ++at) {
    if (at->second == share) {
      pool.ByValues.erase(at);
      break;
    }
  }
  delete share;
}

}  // namespace

namespace {
void ItemsChanged() { ToneItemsGeneration.fetch_add(1, std::memory_order_acq_rel); }
}  // namespace

ToneItemRef::ToneItemRef() noexcept : item_(&kDefaultItemShare.Item) { ItemsChanged(); }

ToneItemRef::ToneItemRef(const ToneNodeItem& values) : item_(AcquireItem(values)) { ItemsChanged(); }

ToneItemRef::ToneItemRef(const ToneItemRef& other) noexcept : item_(other.item_) {
  AcquireItem(item_);
  ItemsChanged();
}

ToneItemRef& ToneItemRef::operator=(const ToneItemRef& other) noexcept {
  if (item_ != other.item_) {
    AcquireItem(other.item_);
    ReleaseItem(item_);
    item_ = other.item_;
    ItemsChanged();
  }
  return *this;
}

ToneItemRef::~ToneItemRef() {
  ReleaseItem(item_);
  ItemsChanged();
}

void ToneItemRef::Set(const ToneNodeItem& values) {
  if (*item_ == values) return;
  const ToneNodeItem* next = AcquireItem(values);
  ReleaseItem(item_);
  item_ = next;
  ItemsChanged();
}

uint32_t ItemExpectedPair(const ToneDetectorNode& n) { return ExpectedPair(n); }

bool ItemMatches(const ToneDetectorNode& n, uint32_t pair, const TonePeakPair& pp) { return Match(n, pair, pp); }

bool ItemStillOnPreviousTone(const ToneDetectorNode& n, const TonePeakPair& pp) {
  const ToneNodeItem& it = *n.Item;
  const uint16_t prev = n.Step == 0 ? it.F3 : n.Step == 1 ? it.F1 : it.F2;
  return MatchSingle(pp, prev, it.Ferr, uint64_t(it.Param10Scaled) * (pp.Energy >> 7));
}

void RunItemEngine(ChannelRecord* ch, ToneDetectorNode& n, bool m) { RunEngine(ch, n, m); }

uint8_t RunItemGroups(ChannelRecord* ch, ToneDetectorNode* const* nodes, uint8_t count, ToneDetectorList* list) {
  const TonePeakPair& pp = ch->Tone.PeakPair;
  // No item changed since the list's grouping was found: its pairs are still
  // the grouping's, all fixed.
  const uint64_t generation = ToneItemsGeneration.load(std::memory_order_acquire);
  FixedGrouping* grouping = KeptGroupingOf(list, count, generation);
  constexpr uint8_t kEnd = 0xFF;
  constexpr uint32_t kSlots = 2 * kMaxListNodes;  // a power of two, at most half full
  // Nodes of a fixed pair (modes 0 and 1) are chained to the next one of
  // the same pair, found through a small open table; a three-tone node's
  // pair moves with its step (even while the walk runs, as reports clear
  // other engines), so those are kept apart in position order and looked
  // at afresh by every group.
  uint32_t slotPair[kSlots];
  uint8_t slotHead[kSlots];
  uint8_t slotLast[kSlots];
  uint32_t pairs[kMaxListNodes];
  uint8_t next[kMaxListNodes];
  uint8_t moving[kMaxListNodes];
  uint8_t movingCount = 0;
  auto slotOf = [&](uint32_t pair) {
    uint32_t s = (pair * 0x9E3779B1u) >> 25;
    while (slotHead[s] != kEnd && slotPair[s] != pair) s = (s + 1) & (kSlots - 1);
    return s;
  };
  uint32_t fixedPairs[kMaxListNodes];
  if (grouping == nullptr) {
    bool allFixed = true;
    for (uint8_t k = 0; k < count; ++k) {
      nodes[k]->Visited = 0;
      fixedPairs[k] = ExpectedPair(*nodes[k]);
      allFixed = allFixed && nodes[k]->Item->Mode != 2;
    }
    if (allFixed) grouping = GroupFixedPairs(fixedPairs, count);
    if (grouping != nullptr) {
      if (list != nullptr) {
        list->GroupingGeneration = generation;
        list->GroupingId = grouping->Id;
      }
    }
  }
  if (grouping != nullptr) {
    return RunFixedGroups(ch, [nodes](uint8_t k) -> ToneDetectorNode& { return *nodes[k]; }, count, *grouping);
  }
  std::memset(slotHead, kEnd, sizeof slotHead);
  for (uint8_t k = 0; k < count; ++k) {
    next[k] = kEnd;
    if (nodes[k]->Item->Mode == 2) {
      moving[movingCount++] = k;
      continue;
    }
    pairs[k] = fixedPairs[k];
    const uint32_t s = slotOf(pairs[k]);
    if (slotHead[s] == kEnd) {
      slotPair[s] = pairs[k];
      slotHead[s] = k;
    } else {
      next[slotLast[s]] = k;
    }
    slotLast[s] = k;
  }
  uint8_t cls = kClassSound;
  bool matchedAny = false;
  uint8_t movingFrom = 0;  // the first three-tone node at or after the lead
  for (uint8_t i = 0; i < count; ++i) {
    while (movingFrom < movingCount && moving[movingFrom] < i) ++movingFrom;
    ToneDetectorNode& lead = *nodes[i];
    if (lead.Enabled == 0 || lead.Visited != 0) continue;
    // Nodes that expect the same pair are matched once, by the first of
    // them, and run together in position order.
    const bool fixed = lead.Item->Mode != 2;
    const uint32_t pair = fixed ? pairs[i] : ExpectedPair(lead);
    const bool m = Match(lead, pair, pp);
    const bool still = !m && !matchedAny && !fixed && ItemStillOnPreviousTone(lead, pp);
    if (m || still) cls = kClassTone;
    matchedAny = matchedAny || m;
    uint8_t f = i;
    if (!fixed) {
      const uint32_t s = slotOf(pair);
      f = slotHead[s];
      while (f != kEnd && f < i) f = next[f];
    }
    uint8_t v = movingFrom;
    while (f != kEnd || v < movingCount) {
      uint8_t j;
      if (v >= movingCount || (f != kEnd && f < moving[v])) {
        j = f;
        f = next[f];
      } else {
        j = moving[v++];
      }
      ToneDetectorNode& n = *nodes[j];
      if (n.Visited != 0 || n.Enabled == 0 || (n.Item->Mode == 2 ? ExpectedPair(n) : pairs[j]) != pair) continue;
      n.Visited = 1;
      RunEngine(ch, n, m);
    }
  }
  return cls;
}

void OnToneDetectorItem(ChannelRecord* ch, uint32_t code, const uint8_t* data, uint32_t length) {
  ToneBlock& t = ch->Tone;
  if (t.ToneAnalyzeCap == 0) return;
  // As the classic analyser: under the lock of the call machines.
  plat::CriticalSectionGuard hold(ChOperationLock);
  switch (code) {
    case kToneReport40Code:
      OnItemReport40(ch, data, length);
      break;
    case kToneReport46Code:
      OnEnergyReport(ch, data, length);
      if (data != nullptr && length >= kReport46Bytes) t.PeakPair.PlayEnergyWord = ch->PlayEnergyWord;
      break;
    case kToneTickCode:
      if (TickKind(ch) == kFskReceiveTick) {
        ItemFskReceiveTick(ch);
      } else {
        ItemOrdinaryTick(ch);
      }
      break;
    default:
      return;
  }
  LatchLastReported(t);
}

void OnCcirToneMsg(ChannelRecord* ch, uint32_t code, const uint8_t* data, uint32_t length) {
  if (code != kToneReport40Code || data == nullptr || length < kReport40ItemBytes) return;
  plat::CriticalSectionGuard hold(ChOperationLock);  // the caller-ID clears of the call machines
  CcirDecoder& d = ch->Tone.Ccir;
  const uint32_t s = EnergyShift(ReportWord(data, 0));
  const uint32_t fa = ReportWord(data, 2), ea = PeakEnergyOf(ch, ReportWord(data, 3), s);
  const uint32_t fb = ReportWord(data, 4), eb = PeakEnergyOf(ch, ReportWord(data, 5), s);
  if (Distance(fa, fb) > kCcirSpread) return;
  d.CurFreq = ea > eb ? fa : fb;
  d.CurEnergy = ea > eb ? ea : eb;
  d.Changed = Distance(d.CurFreq, d.PrevFreq) > kCcirChange ? 1 : 0;
  if (d.Changed != 0) {
    if (d.SampleCount >= kCcirMinSamples) {
      for (int i = 0; i < 16; ++i) {
        const int32_t f = CCIRPara[i];
        const int32_t avg = int32_t(d.AvgFreq);
        if (avg <= f - int32_t(kCcirChange) || avg >= f + int32_t(kCcirChange)) continue;
        CallDataBlock& b = *ch->CallData;
        if (b.CallerIdLen == kCallerIdMax - 1) b.CallerIdLen = 0;
        if (b.CallerIdLen < kCallerIdMax) b.CallerId[b.CallerIdLen++] = kCcirDigits[i];
        // The raw message is not reset: digits beyond its size are dropped.
        if (b.RawCallerIdLen < kRawCallerIdMax) b.RawCallerId[b.RawCallerIdLen++] = uint8_t(kCcirDigits[i]);
        PostToneEvent(ch, E_CHG_CIDExBuf, b.RawCallerIdLen);
        break;
      }
    }
    d.AvgFreq = d.CurFreq;
    d.SampleCount = 1;
  } else if (d.CurEnergy > kCcirEnergy) {
    d.AvgFreq = uint32_t((uint64_t(d.AvgFreq) * d.SampleCount + d.CurFreq) / (uint64_t(d.SampleCount) + 1));
    if (d.SampleCount < 0xFFFF) ++d.SampleCount;
  }
  d.PrevFreq = d.CurFreq;
}

}  // namespace vxq
