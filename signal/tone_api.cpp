// The tone-analysis exports and the overall-energy level exports. A
// parameter change is written into the ToneBlock; in classic mode the
// frequencies go to the board again, in item mode the nodes of the
// parameter's tone take the new values.
#include <cstdint>
#include <cstring>
#include <string>

#include "board/ch_operation_lock.h"
#include "frame/api/api_call.h"
#include "frame/api/last_error.h"
#include "frame/config/signal_config.h"
#include "frame/tables/channel_record.h"
#include "platform/format.h"
#include "signal/tone_analyser.h"
#include "signal/tone_control.h"
#include "vxq_j8/tone_analysis_api.h"

namespace vxq {

namespace {

constexpr const char* kParamsOutOfRange = "Error: parameters out of range!";
constexpr const char* kParamOutOfRange = "Error: parameter out of range!";
constexpr const char* kNullOutput = "Error: parameter out of range! output pointer is NULL!";
constexpr const char* kBusyTypeText = "Error: parameter out of range! busy-tone-type must be 1 or 2!";

// The frame of every export here: the API open, the channel, its analyser.
// The checks write their own error lines.
ChannelRecord* Analyser(ApiCall& call, int32_t ch) {
  if (!call.CheckOpen() || !call.CheckCh(ch)) return nullptr;
  ChannelRecord* r = AppChannel(ch);
  return CheckToneAnalyzeOp(r) != 0 ? r : nullptr;
}

unsigned long Address(const void* p) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)); }

// A time in ms as 16-ms ticks, kept within the 16-bit fields.
uint16_t Ticks16(int64_t ms) { return uint16_t(ms >> 4 > 0xFFFF ? 0xFFFF : ms >> 4); }

bool InRange(int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; }
bool FreqOk(uint32_t f) { return InRange(f, 300, 3400); }
bool BwOk(uint32_t bw) { return bw == 0 || InRange(bw, 40, 120); }

// Calls fn on every node of both lists whose item index lies in [lo, hi].
template <class Fn>
void ForGroup(ToneBlock& t, uint16_t lo, uint16_t hi, Fn fn) {
  if (t.ItemMode == 0) return;
  for (int l = 0; l < 2; ++l) {
    if (t.Lists[l] == nullptr) continue;
    for (ToneDetectorNode& n : t.Lists[l]->Nodes) {
      if (n.Index >= lo && n.Index <= hi) fn(n);
    }
  }
}

// The first node of the index range, first list first; null without one.
// Its item may be given up by an export on another thread: read it under
// the lock of the call machines.
ToneDetectorNode* FirstOf(ToneBlock& t, uint16_t lo, uint16_t hi) {
  for (int l = 0; l < 2; ++l) {
    if (t.Lists[l] == nullptr) continue;
    for (ToneDetectorNode& n : t.Lists[l]->Nodes) {
      if (n.Index >= lo && n.Index <= hi) return &n;
    }
  }
  return nullptr;
}

// A node's item is shared with the nodes of the same values: a change gives
// the node an item of its own values (see ToneItemRef).
void SetNodeTimes(ToneDetectorNode& n, uint16_t t1, uint16_t t2) {
  ToneNodeItem it = *n.Item;
  it.T1 = t1;
  it.T2 = t2;
  RecomputeTolerances(it);
  n.Item.Set(it);
}

void SetBusyPeriod(uint16_t* period, uint16_t* lo, uint16_t* hi, int i, uint16_t ms) {
  period[i] = ms;
  lo[i] = WindowLow(ms >> 1u);
  hi[i] = WindowHigh(ms >> 1u);
}

void SetRingBackWindow(uint16_t w[4], int32_t on, int32_t off) {
  w[0] = WindowLow(uint32_t(on));
  w[1] = WindowHigh(uint32_t(on));
  w[2] = WindowLow(uint32_t(off));
  w[3] = WindowHigh(uint32_t(off));
}

int32_t SetTonePara(int32_t ch, bool second, uint16_t f1, uint16_t bw1, uint16_t f2, uint16_t bw2, uint32_t ratio) {
  ApiCall call(ChLine(ch), second ? "<API> TqmSet2ndTonePara(%d, %d, %d, %d, %d, %ld): "
                                  : "<API> TqmSetTonePara(%d, %d, %d, %d, %d, %ld): ",
               ch, f1, bw1, f2, bw2, long(ratio));
  ChannelRecord* r = Analyser(call, ch);
  if (r == nullptr) return -1;
  if (!FreqOk(f1) || (f2 != 0 && !FreqOk(f2)) || !BwOk(bw1) || !BwOk(bw2) || !InRange(ratio, 15, 80)) {
    return call.Fail(ERR_PARAM, "%s", kParamsOutOfRange);
  }
  plat::CriticalSectionGuard hold(ChOperationLock);
  TonePara& p = second ? r->Tone.TonePara2 : r->Tone.TonePara;
  p = TonePara{f1, bw1, f2, uint16_t(f2 == 0 ? 0 : bw2), ratio};
  ApplyTonePara(r, 1);
  return call.Ok();
}

int32_t GetTonePara(int32_t ch, bool second, uint16_t* f1, uint16_t* bw1, uint16_t* f2, uint16_t* bw2,
                    uint32_t* ratio) {
  ApiCall call(ChLine(ch),
               second ? "<API> TqmGet2ndTonePara(%d, 0x%08lx, 0x%08lx, 0x%08lx, 0x%08lx, 0x%08lx): "
                      : "<API> TqmGetTonePara(%d, 0x%08lx, 0x%08lx, 0x%08lx, 0x%08lx, 0x%08lxd): ",
               ch, Address(f1), Address(bw1), Address(f2), Address(bw2), Address(ratio));
  ChannelRecord* r = Analyser(call, ch);
  if (r == nullptr) return -1;
  if (f1 == nullptr || bw1 == nullptr || f2 == nullptr || bw2 == nullptr || ratio == nullptr) {
    return call.Fail(ERR_PARAM, "%s", kNullOutput);
  }
  const TonePara& p = second ? r->Tone.TonePara2 : r->Tone.TonePara;
  *f1 = p.F1, *bw1 = p.Bw1, *f2 = p.F2, *bw2 = p.Bw2, *ratio = p.Percent;
  call.Finish(second ? "return=OK:  F1={%d,%d}Hz, F2={%d,%d}Hz, IsToneRatio=%ld"
                     : "return=OK:  F1=%dHz,%dHz F2=%dHz,%dHz IsToneRatio=%ld",
              p.F1, p.Bw1, p.F2, p.Bw2, long(p.Percent));
  return 0;
}

// A getter of one u16 value in ms, with its result text.
template <class Read>
int32_t GetMs(const char* name, const char* text, int32_t ch, uint16_t* out, Read read) {
  ApiCall call(ChLine(ch), "<API> %s(%d, 0x%08lx): ", name, ch, Address(out));
  ChannelRecord* r = Analyser(call, ch);
  if (r == nullptr) return -1;
  if (out == nullptr) return call.Fail(ERR_PARAM, "%s", kNullOutput);
  *out = read(r->Tone);
  call.Finish(text, int(*out));
  return 0;
}

int32_t SetDialToneTime(int32_t ch, bool second, int32_t ms) {
  ApiCall call(ChLine(ch), second ? "<API> TqmSet2ndIsDialToneZadTime(%d, %d): "
                                  : "<API> TqmSetIsDialToneZadTime(%d, %d): ",
               ch, ms);
  ChannelRecord* r = Analyser(call, ch);
  if (r == nullptr) return -1;
  if (ms < 1200) return call.Fail(ERR_PARAM, "%s", kParamsOutOfRange);
  plat::CriticalSectionGuard hold(ChOperationLock);
  ToneBlock& t = r->Tone;
  const uint16_t ticks = Ticks16(ms);
  (second ? t.DialToneTime2 : t.DialToneTime) = ticks;
  const uint16_t g = second ? 3 : 0;
  ForGroup(t, g, uint16_t(g + 2), [&](ToneDetectorNode& n) { SetNodeTimes(n, ticks, n.Item->T2); });
  return call.Ok();
}

int32_t SetBusyTonePeriod(int32_t ch, bool second, int32_t ms) {
  ApiCall call(ChLine(ch), second ? "<API> TqmSet2ndBusyTonePeriod(%d, %d): " : "<API> TqmSetBusyTonePeriod(%d, %d): ",
               ch, ms);
  ChannelRecord* r = Analyser(call, ch);
  if (r == nullptr) return -1;
  if (!InRange(ms, 200, 2000)) return call.Fail(ERR_PARAM, "%s", kParamsOutOfRange);
  plat::CriticalSectionGuard hold(ChOperationLock);
  ToneBlock& t = r->Tone;
  if (second) {
    t.BusyPeriodCount2 = 1;
    SetBusyPeriod(t.BusyPeriod2, t.BusyHalfMin2, t.BusyHalfMax2, 0, uint16_t(ms));
  } else {
    t.BusyPeriodCount = 1;
    SetBusyPeriod(t.BusyPeriod, t.BusyHalfMin, t.BusyHalfMax, 0, uint16_t(ms));
  }
  const uint16_t g = second ? 30 : 18;
  const uint16_t half = uint16_t(ms >> 5);
  ForGroup(t, g, uint16_t(g + 2), [&](ToneDetectorNode& n) { SetNodeTimes(n, half, half); });
  return call.Ok();
}

int32_t SetBusyCount(int32_t ch, bool second, int32_t count) {
  ApiCall call(ChLine(ch), second ? "<API> TqmSet2ndIsBusyToneZadCnt(%d, %d): " : "<API> TqmSetIsBusyToneZadCnt(%d, %d): ",
               ch, count);
  ChannelRecord* r = Analyser(call, ch);
  if (r == nullptr) return -1;
  if (!InRange(count, 1, second ? 10 : 50)) return call.Fail(ERR_PARAM, "%s", kParamsOutOfRange);
  plat::CriticalSectionGuard hold(ChOperationLock);
  ToneBlock& t = r->Tone;
  (second ? t.BusyDetermineCount2 : t.BusyDetermineCount) = uint16_t(count);
  ForGroup(t, second ? 30 : 18, second ? 41 : 29, [&](ToneDetectorNode& n) {
    ToneNodeItem it = *n.Item;
    it.Param13 = uint16_t(count);
    n.Item.Set(it);
  });
  return call.Ok();
}

int32_t SetRingBack(int32_t ch, bool second, int32_t on, int32_t off) {
  ApiCall call(ChLine(ch), second ? "<API> TqmSet2ndRingEchoTonePara(%d, %hd, %hd): "
                                  : "<API> TqmSetRingEchoTonePara(%d, %d, %d): ",
               ch, on, off);
  ChannelRecord* r = Analyser(call, ch);
  if (r == nullptr) return -1;
  if (!InRange(on, 500, 2500) || !InRange(off, 1000, 6000)) return call.Fail(ERR_PARAM, "%s", kParamsOutOfRange);
  plat::CriticalSectionGuard hold(ChOperationLock);
  ToneBlock& t = r->Tone;
  const uint16_t g = second ? 9 : 6;
  if (t.ItemMode != 0) {
    ForGroup(t, g, uint16_t(g + 2), [&](ToneDetectorNode& n) { SetNodeTimes(n, Ticks16(on), Ticks16(off)); });
  } else if (second) {
    SetRingBackWindow(t.RingBackWindow2, on, off);
  } else {
    SetRingBackWindow(t.RingBackWindow, on, off);
    t.RingBackOnTime = uint16_t(on);
    t.RingBackOffTime = uint16_t(off);
    t.RingBackCycleMax = uint16_t(t.RingBackWindow[1] + t.RingBackWindow[3]);
    t.NoVoiceTime = uint16_t(t.RingBackCycleMax + WaitAfterDialTime);
    t.NoVoiceAfterRingBackTime = uint16_t(t.RingBackCycleMax + MaxWaitVocAfterEcho);
  }
  return call.Ok();
}

int32_t GetRingBack(int32_t ch, bool second, uint16_t* on, uint16_t* off) {
  ApiCall call(ChLine(ch),
               second ? "<API> TqmGet2ndRingEchoTonePara(%d, 0x%08lx, 0x%08lx): "
                      : "<API> TqmGetRingEchoTonePara(%d, 0x%08lx, 0x%08lx): ",
               ch, Address(on), Address(off));
  ChannelRecord* r = Analyser(call, ch);
  if (r == nullptr) return -1;
  if (on == nullptr || off == nullptr) return call.Fail(ERR_PARAM, "%s", kNullOutput);
  ToneBlock& t = r->Tone;
  if (t.ItemMode != 0) {
    const uint16_t g = second ? 9 : 6;
    plat::CriticalSectionGuard hold(ChOperationLock);
    if (const ToneDetectorNode* n = FirstOf(t, g, uint16_t(g + 2))) {
      *on = uint16_t(n->Item->T1 << 4);
      *off = uint16_t(n->Item->T2 << 4);
    }
  } else {
    const uint16_t* w = second ? t.RingBackWindow2 : t.RingBackWindow;
    *on = uint16_t(w[0] * 20);
    *off = uint16_t(w[2] * 20);
  }
  call.Finish("return=OK:  RingEchoOnTime=%dms, RingEchoOffTime=%dms", int(*on), int(*off));
  return 0;
}

int32_t BusyLen(const ToneBlock& t, bool second) {
  return second ? int32_t(t.BusyCount2) * int32_t(t.BusyPeriod2[0]) / 1000 : int32_t(t.BusyCount) * t.BusyPeriod[0] / 1000;
}

// A getter of one value of the block: "return=%d".
template <class Read>
int32_t GetInt(const char* name, int32_t ch, Read read) {
  ApiCall call(ChLine(ch), "<API> %s(%d): ", name, ch);
  ChannelRecord* r = Analyser(call, ch);
  if (r == nullptr) return -1;
  return call.ReturnInt(read(r));
}

// An operation on the block without a value: "return=OK".
template <class Op>
int32_t Operate(const char* name, int32_t ch, Op op) {
  ApiCall call(ChLine(ch), "<API> %s(%d): ", name, ch);
  ChannelRecord* r = Analyser(call, ch);
  if (r == nullptr) return -1;
  {
    // The board tick runs the analyser on the same block under this lock.
    plat::CriticalSectionGuard hold(ChOperationLock);
    op(r);
  }
  return call.Ok();
}

bool InPeakRange(uint32_t f) { return f >= 300 && f <= 3400; }

}  // namespace

}  // namespace vxq

using namespace vxq;

// ---- Analyser control ----

extern "C" VXQ_API int32_t TqmQueryOpToneAnalyze(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmQueryOpToneAnalyze(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  return call.ReturnInt(int32_t(AppChannel(ch)->Tone.ToneAnalyzeCap));
}

extern "C" VXQ_API int32_t TqmQueryOpPeakFrqDetect(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmQueryOpPeakFrqDetect(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  return call.ReturnInt(int32_t(AppChannel(ch)->Tone.ToneAnalyzeCap));
}

extern "C" VXQ_API int32_t TqmStartToneAnalyze(int32_t ch) {
  return Operate("TqmStartToneAnalyze", ch, [](ChannelRecord* r) { StartToneAnalyze(r, 0); });
}

extern "C" VXQ_API int32_t TqmCloseToneAnalyze(int32_t ch) {
  return Operate("TqmCloseToneAnalyze", ch, [](ChannelRecord* r) { CloseToneAnalyze(r, 0); });
}

extern "C" VXQ_API int32_t TqmClearToneAnalyzeResult(int32_t ch) {
  return Operate("TqmClearToneAnalyzeResult", ch, [](ChannelRecord* r) { ClearToneAnalyzeResult(r); });
}

extern "C" VXQ_API int32_t TqmStart2ndToneAnalyzer(int32_t ch, int32_t on) {
  ApiCall call(ChLine(ch), "<API> TqmStart2ndToneAnalyzer(%d, %d): ", ch, on);
  ChannelRecord* r = Analyser(call, ch);
  if (r == nullptr) return -1;
  r->Tone.Enable2nd = uint32_t(on);
  ApplyTonePara(r, 1);
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmGet2ndToneAnalyzerState(int32_t ch) {
  return GetInt("TqmGet2ndToneAnalyzerState", ch, [](ChannelRecord* r) { return int32_t(r->Tone.Enable2nd); });
}

extern "C" VXQ_API int32_t TqmClear2ndToneAnalyzeResult(int32_t ch) {
  return Operate("TqmClear2ndToneAnalyzeResult", ch, [](ChannelRecord* r) { Clear2ndToneAnalyzeResult(r); });
}

// ---- Results and measurements ----

extern "C" VXQ_API int32_t TqmGetToneAnalyzeResult(int32_t ch) {
  return GetInt("TqmGetToneAnalyzeResult", ch, [](ChannelRecord* r) { return int32_t(r->Tone.ToneAnalyzeResult); });
}

extern "C" VXQ_API int32_t TqmGet2ndToneAnalyzeResult(int32_t ch) {
  return GetInt("TqmGet2ndToneAnalyzeResult", ch, [](ChannelRecord* r) { return int32_t(r->Tone.Result2); });
}

extern "C" VXQ_API uint32_t TqmGetOverallEnergy(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetOverallEnergy(%d): ", ch);
  ChannelRecord* r = Analyser(call, ch);
  if (r == nullptr) return uint32_t(-1);
  return call.ReturnUInt(r->Tone.OverallEnergy);
}

extern "C" VXQ_API uint32_t TqmGetRecPlayEnergy(int32_t ch, int32_t which) {
  ApiCall call(ChLine(ch), "<API> TqmGetPlayRecEnergy(%d, %d): ", ch, which);
  ChannelRecord* r = Analyser(call, ch);
  if (r == nullptr) return uint32_t(-1);
  const uint32_t v = which == 0 ? r->PlayEnergyWord : which == 1 ? r->RecEnergyWord : 0xFFFFFFFFu;
  return call.ReturnUInt(v);
}

extern "C" VXQ_API int32_t TqmGetVocFxFlag(int32_t ch, int32_t n, uint32_t clear) {
  ApiCall call(ChLine(ch), "<API> TqmGetVocFxFlag(%d, %d, %d): ", ch, n, int(clear));
  ChannelRecord* r = Analyser(call, ch);
  if (r == nullptr) return -1;
  const uint32_t flag = GetVocFxFlag(r, n, clear);
  // A polled getter: its line only when the value changed.
  if (n == 1 || n == 2) {
    uint32_t& logged = r->Tone.VocFxLogged[n - 1];
    if (flag != logged) {
      logged = flag;
      call.ReturnInt(int32_t(flag));
    }
  }
  return int32_t(flag);
}

extern "C" VXQ_API int32_t TqmGetBusyToneCount(int32_t ch) {
  return GetInt("TqmGetBusyToneCount", ch, [](ChannelRecord* r) { return int32_t(r->Tone.BusyCount); });
}

extern "C" VXQ_API int32_t TqmGet2ndBusyToneCount(int32_t ch) {
  return GetInt("TqmGet2ndBusyToneCount", ch, [](ChannelRecord* r) { return int32_t(r->Tone.BusyCount2); });
}

extern "C" VXQ_API int32_t TqmGetBusyToneLen(int32_t ch) {
  return GetInt("TqmGetBusyToneLen", ch, [](ChannelRecord* r) { return GetBusyToneLen(r); });
}

extern "C" VXQ_API int32_t TqmGet2ndBusyToneLen(int32_t ch) {
  return GetInt("TqmGet2ndBusyToneLen", ch, [](ChannelRecord* r) { return BusyLen(r->Tone, true); });
}

extern "C" VXQ_API int32_t TqmGetBusyToneEx(int32_t ch) {
  return GetInt("TqmGetBusyToneEx", ch, [](ChannelRecord* r) { return int32_t(r->Tone.BusyToneEx); });
}

extern "C" VXQ_API int32_t TqmGetRingEchoToneTime(int32_t ch) {
  return GetInt("TqmGetRingEchoToneTime", ch, [](ChannelRecord* r) {
    ToneBlock& t = r->Tone;
    if (t.ItemMode == 0) return int32_t(t.RingBackCount) * int32_t(t.RingBackOnTime + t.RingBackOffTime);
    plat::CriticalSectionGuard hold(ChOperationLock);
    const ToneDetectorNode* n = FirstOf(t, 6, 8);
    return n == nullptr ? -1 : int32_t(n->Item->T1 + n->Item->T2) * int32_t(t.RingBackCount) * 16;
  });
}

extern "C" VXQ_API uint16_t TqmGetToneValue(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetToneValue(%d): ", ch);
  ChannelRecord* r = Analyser(call, ch);
  if (r == nullptr) return 0xFFFF;
  return uint16_t(call.ReturnInt(r->Tone.ToneValue));
}

extern "C" VXQ_API int32_t TqmSetToneValue(int32_t ch, uint16_t value) {
  ApiCall call(ChLine(ch), "<API> TqmSetToneValue(%d,%u): ", ch, unsigned(value));
  ChannelRecord* r = Analyser(call, ch);
  if (r == nullptr) return -1;
  r->Tone.ToneValue = value;
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmGetPeakFrq(int32_t ch) {
  return GetInt("TqmGetPeakFrq", ch, [](ChannelRecord* r) {
    const uint32_t f = r->Tone.PeakFrequency;
    return InPeakRange(f) ? int32_t(f) : 0;
  });
}

extern "C" VXQ_API uint32_t TqmGetPeakFrqEnergy(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetPeakFrqEnergy(%d): ", ch);
  ChannelRecord* r = Analyser(call, ch);
  if (r == nullptr) return uint32_t(-1);
  return call.ReturnUInt(InPeakRange(r->Tone.PeakFrequency) ? r->Tone.PeakEnergy : 0);
}

// ---- Analysis parameters ----

extern "C" VXQ_API int32_t TqmSetTonePara(int32_t ch, uint16_t f1, uint16_t bw1, uint16_t f2, uint16_t bw2,
                                          uint32_t ratio) {
  return SetTonePara(ch, false, f1, bw1, f2, bw2, ratio);
}

extern "C" VXQ_API int32_t TqmGetTonePara(int32_t ch, uint16_t* f1, uint16_t* bw1, uint16_t* f2, uint16_t* bw2,
                                          uint32_t* ratio) {
  return GetTonePara(ch, false, f1, bw1, f2, bw2, ratio);
}

extern "C" VXQ_API int32_t TqmSet2ndTonePara(int32_t ch, uint16_t f1, uint16_t bw1, uint16_t f2, uint16_t bw2,
                                             uint32_t ratio) {
  return SetTonePara(ch, true, f1, bw1, f2, bw2, ratio);
}

extern "C" VXQ_API int32_t TqmGet2ndTonePara(int32_t ch, uint16_t* f1, uint16_t* bw1, uint16_t* f2, uint16_t* bw2,
                                             uint32_t* ratio) {
  return GetTonePara(ch, true, f1, bw1, f2, bw2, ratio);
}

extern "C" VXQ_API int32_t TqmSetIsDialToneZadTime(int32_t ch, int32_t ms) { return SetDialToneTime(ch, false, ms); }

extern "C" VXQ_API int32_t TqmGetIsDialToneZadTime(int32_t ch, uint16_t* ms) {
  return GetMs("TqmGetIsDialToneZadTime", "return=OK:  IsDialToneDtrmTime=%hdms", ch, ms,
               [](const ToneBlock& t) { return uint16_t(t.DialToneTime << 4); });
}

extern "C" VXQ_API int32_t TqmSet2ndIsDialToneZadTime(int32_t ch, int32_t ms) { return SetDialToneTime(ch, true, ms); }

extern "C" VXQ_API int32_t TqmGet2ndIsDialToneZadTime(int32_t ch, uint16_t* ms) {
  return GetMs("TqmGet2ndIsDialToneZadTime", "return=OK:  IsDialToneDtrmTime=%dms", ch, ms,
               [](const ToneBlock& t) { return uint16_t(t.DialToneTime2 << 4); });
}

extern "C" VXQ_API int32_t TqmSetBusyTonePeriod(int32_t ch, int32_t ms) { return SetBusyTonePeriod(ch, false, ms); }

extern "C" VXQ_API int32_t TqmGetBusyTonePeriod(int32_t ch, uint16_t* ms) {
  return GetMs("TqmGetBusyTonePeriod", "return=OK:  BusyTonePeriod=%dms", ch, ms,
               [](const ToneBlock& t) { return t.BusyPeriod[0]; });
}

extern "C" VXQ_API int32_t TqmSet2ndBusyTonePeriod(int32_t ch, int32_t ms) { return SetBusyTonePeriod(ch, true, ms); }

extern "C" VXQ_API int32_t TqmGet2ndBusyTonePeriod(int32_t ch, uint16_t* ms) {
  return GetMs("TqmGet2ndBusyTonePeriod", "return=OK:  BusyTonePeriod=%dms", ch, ms,
               [](const ToneBlock& t) { return t.BusyPeriod2[0]; });
}

extern "C" VXQ_API int32_t TqmSetBusyTonePeriodEx(int32_t ch, int32_t type, uint16_t count, const uint16_t* periods) {
  ApiCall call(ChLine(ch), "<API> TqmSetBusyTonePeriodEx(%d, %d, %d, 0x%08lx): ", ch, type, int(count),
               Address(periods));
  ChannelRecord* r = Analyser(call, ch);
  if (r == nullptr) return -1;
  if (count >= 5) return call.Fail(ERR_PARAM, "Error: parameter \"MaxBusyTonePeriod=%d\" out of range!", int(count));
  if (count != 0 && periods == nullptr) return call.Fail(ERR_PARAM, "%s", kNullOutput);
  for (int i = 0; i < count; ++i) {
    if (!InRange(periods[i], 200, 2000)) {
      return call.Fail(ERR_PARAM, "Error: \"BusyTonePeriod[%d]=%d\" out of range!", i, int(periods[i]));
    }
  }
  if (type != 1 && type != 2) return call.Fail(ERR_PARAM, "%s", kBusyTypeText);
  plat::CriticalSectionGuard hold(ChOperationLock);
  ToneBlock& t = r->Tone;
  const bool second = type == 2;
  (second ? t.BusyPeriodCount2 : t.BusyPeriodCount) = count;
  for (int i = 0; i < count; ++i) {
    if (second) {
      SetBusyPeriod(t.BusyPeriod2, t.BusyHalfMin2, t.BusyHalfMax2, i, periods[i]);
    } else {
      SetBusyPeriod(t.BusyPeriod, t.BusyHalfMin, t.BusyHalfMax, i, periods[i]);
    }
    const uint16_t g = uint16_t((second ? 30 : 18) + 3 * i);
    const uint16_t half = uint16_t(periods[i] >> 5);
    ForGroup(t, g, uint16_t(g + 2), [&](ToneDetectorNode& n) { SetNodeTimes(n, half, half); });
  }
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmGetBusyTonePeriodEx(int32_t ch, int32_t type, uint16_t* periods) {
  ApiCall call(ChLine(ch), "<API> TqmGetBusyTonePeriodEx(%d, %d, 0x%08lx): ", ch, type, Address(periods));
  ChannelRecord* r = Analyser(call, ch);
  if (r == nullptr) return -1;
  if (type != 1 && type != 2) return call.Fail(ERR_PARAM, "%s", kBusyTypeText);
  if (periods == nullptr) return call.Fail(ERR_PARAM, "%s", kNullOutput);
  const ToneBlock& t = r->Tone;
  const uint16_t count = type == 1 ? t.BusyPeriodCount : t.BusyPeriodCount2;
  const uint16_t* from = type == 1 ? t.BusyPeriod : t.BusyPeriod2;
  std::string text = "return=%d:  BusyTonePeriod=";
  for (int i = 0; i < count && i < 4; ++i) {
    periods[i] = from[i];
    text += std::to_string(from[i]) + "ms ";
  }
  call.Finish(text.c_str(), int(count));
  return count;
}

extern "C" VXQ_API int32_t TqmSetIsBusyToneZadCnt(int32_t ch, int32_t count) { return SetBusyCount(ch, false, count); }

extern "C" VXQ_API int32_t TqmGetIsBusyToneZadCnt(int32_t ch, uint16_t* count) {
  return GetMs("TqmGetIsBusyToneZadCnt", "return=OK:  IsBusyToneDtrmCnt=%d", ch, count,
               [](const ToneBlock& t) { return t.BusyDetermineCount; });
}

extern "C" VXQ_API int32_t TqmSet2ndIsBusyToneZadCnt(int32_t ch, int32_t count) { return SetBusyCount(ch, true, count); }

extern "C" VXQ_API int32_t TqmGet2ndIsBusyToneZadCnt(int32_t ch, uint16_t* count) {
  return GetMs("TqmGet2ndIsBusyToneZadCnt", "return=OK:  IsBusyToneZadCnt=%d", ch, count,
               [](const ToneBlock& t) { return t.BusyDetermineCount2; });
}

extern "C" VXQ_API int32_t TqmSetRingEchoTonePara(int32_t ch, int32_t on, int32_t off) {
  return SetRingBack(ch, false, on, off);
}

extern "C" VXQ_API int32_t TqmGetRingEchoTonePara(int32_t ch, uint16_t* on, uint16_t* off) {
  return GetRingBack(ch, false, on, off);
}

extern "C" VXQ_API int32_t TqmSet2ndRingEchoTonePara(int32_t ch, int32_t on, int32_t off) {
  return SetRingBack(ch, true, on, off);
}

extern "C" VXQ_API int32_t TqmGet2ndRingEchoTonePara(int32_t ch, uint16_t* on, uint16_t* off) {
  return GetRingBack(ch, true, on, off);
}

extern "C" VXQ_API int32_t TqmGetIsNoVocDtrmTime(int32_t ch, uint16_t* ms) {
  return GetMs("TqmGetIsNoVocDtrmTime", "return=OK:  IsNoVocDtrmTime=%dms", ch, ms, [](const ToneBlock& t) {
    return uint16_t((t.ItemMode != 0 ? t.VoiceOffTime : t.RingBackCycleMax) << 4);
  });
}

extern "C" VXQ_API int32_t TqmSetVoiceFxPara(int32_t ch, int32_t n, uint16_t freq, uint16_t bw, uint32_t ratio,
                                             uint16_t time) {
  ApiCall call(ChLine(ch), "<API> TqmSetVoiceFxPara(%d, %d, %d, %d, %ld, %d): ", ch, n, freq, bw, long(ratio), time);
  ChannelRecord* r = Analyser(call, ch);
  if (r == nullptr) return -1;
  const bool ok = (freq == 0 || FreqOk(freq)) && BwOk(bw) && InRange(ratio, 15, 80) && InRange(time, 16, 1024) &&
                  (n == 1 || n == 2);
  if (!ok) return call.Fail(ERR_PARAM, "%s", kParamsOutOfRange);
  plat::CriticalSectionGuard hold(ChOperationLock);
  ToneBlock& t = r->Tone;
  VoiceFreqPara& v = n == 1 ? t.VoiceFreq1 : t.VoiceFreq2;
  const uint16_t keptBw = freq != 0 ? bw : 0;
  if (t.ItemMode == 0) {
    v = VoiceFreqPara{freq, keptBw, ratio, uint16_t(time >> 4)};
    ApplyTonePara(r, 1);
    return call.Ok();
  }
  const uint16_t index = n == 1 ? 42 : 43;
  for (int l = 0; l < 2; ++l) {
    if (t.Lists[l] == nullptr) continue;
    for (ToneDetectorNode& node : t.Lists[l]->Nodes) {
      if (node.Index != index) continue;
      v.Freq = freq;
      v.Bw = keptBw;
      ToneNodeItem it = *node.Item;
      it.F1 = freq;
      t.VoiceFxRatio[n - 1] = ratio;
      // The match test reads the scaled ratio: it follows the new one.
      it.Param10Scaled = ratio * 128 / 100;
      it.T1 = uint16_t(time >> 4);
      RecomputeTolerances(it);
      node.Item.Set(it);
      break;
    }
  }
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmGetVoiceFxPara(int32_t ch, int32_t n, uint16_t* freq, uint16_t* bw, uint32_t* ratio,
                                             uint16_t* time) {
  ApiCall call(ChLine(ch), "<API> TqmGetVoiceFxPara(%d, %hd, 0x%08lx, 0x%08lx, 0x%08lx, 0x%08lx): ", ch, short(n),
               Address(freq), Address(bw), Address(ratio), Address(time));
  ChannelRecord* r = Analyser(call, ch);
  if (r == nullptr) return -1;
  if (freq == nullptr || bw == nullptr || ratio == nullptr || time == nullptr) {
    return call.Fail(ERR_PARAM, "%s", kNullOutput);
  }
  ToneBlock& t = r->Tone;
  if (n == 1 || n == 2) {
    const VoiceFreqPara& v = n == 1 ? t.VoiceFreq1 : t.VoiceFreq2;
    if (t.ItemMode == 0) {
      *freq = v.Freq, *bw = v.Bw, *ratio = v.Percent, *time = uint16_t(v.Time << 4);
    } else {
      plat::CriticalSectionGuard hold(ChOperationLock);
      if (const ToneDetectorNode* node = FirstOf(t, n == 1 ? 42 : 43, n == 1 ? 42 : 43)) {
        *freq = v.Freq, *bw = v.Bw, *ratio = t.VoiceFxRatio[n - 1], *time = uint16_t(node->Item->T1 << 4);
      }
    }
  }
  call.Finish(n == 1 ? "return=OK:  F1={%d,%d}Hz, IsVocF1Ratio=%ld, IsVocF1ZadTime=%dms"
                     : "return=OK:  F2={%d,%d}Hz, IsVocF2Ratio=%ld, IsVocF2ZadTime=%dms",
              int(*freq), int(*bw), long(*ratio), int(*time));
  return 0;
}

extern "C" VXQ_API int32_t TqmSetVoiceOnDetermineTime(int32_t ch, int32_t ms) {
  ApiCall call(ChLine(ch), "<API> TqmSetVoiceOnDetermineTime(%d, %d): ", ch, ms);
  ChannelRecord* r = Analyser(call, ch);
  if (r == nullptr) return -1;
  if (!InRange(ms, 16, 1024)) return call.Fail(ERR_PARAM, "%s", kParamOutOfRange);
  plat::CriticalSectionGuard hold(ChOperationLock);
  ToneBlock& t = r->Tone;
  t.VoiceOnTime = uint16_t(ms >> 4);
  if (t.ItemMode != 0) {
    ToneNodeItem it = *t.FixedNodes[0].Item;
    it.T1 = t.VoiceOnTime;
    t.FixedNodes[0].Item.Set(it);
  }
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmGetVoiceOnDetermineTime(int32_t ch, uint16_t* ms) {
  return GetMs("TqmGetVoiceOnDetermineTime", "return=OK:  IsVocZadTime=%dms", ch, ms,
               [](const ToneBlock& t) { return uint16_t(t.VoiceOnTime << 4); });
}

extern "C" VXQ_API int32_t TqmSetMinVocZadEnergy(int32_t ch, uint32_t energy) {
  ApiCall call(ChLine(ch), "<API> TqmSetMinVocZadEnergy(%d, %ld): ", ch, long(energy));
  ChannelRecord* r = Analyser(call, ch);
  if (r == nullptr) return -1;
  if (energy < 700) return call.Fail(ERR_PARAM, "%s", kParamOutOfRange);
  r->Tone.MinVoiceEnergy = energy;
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmGetMinVocZadEnergy(int32_t ch, uint32_t* energy) {
  ApiCall call(ChLine(ch), "<API> TqmGetMinVocZadEnergy(%d, 0x%08lx): ", ch, Address(energy));
  ChannelRecord* r = Analyser(call, ch);
  if (r == nullptr) return -1;
  if (energy == nullptr) return call.Fail(ERR_PARAM, "%s", kNullOutput);
  *energy = r->Tone.MinVoiceEnergy;
  call.Finish("return=OK:  MinVocDtrmEnergy=%ld", long(*energy));
  return 0;
}

extern "C" VXQ_API int32_t TqmSetPeakFrqDetectBW(int32_t ch, uint16_t bandwidth) {
  // Its result goes on a line without channel.
  ApiCall call(PlainLine(), "<API> TqmSetPeakFrqDetectBW(%d,%d): ", ch, bandwidth);
  ChannelRecord* r = Analyser(call, ch);
  if (r == nullptr) return -1;
  {
    plat::CriticalSectionGuard hold(ChOperationLock);
    SetPeakFrqDetectBW(r, bandwidth);
  }
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmGetPeakFrqDetectBW(int32_t ch) {
  return GetInt("TqmGetPeakFrqDetectBW", ch, [](ChannelRecord* r) { return int32_t(r->Tone.PeakBW); });
}

// ---- Overall-energy level ----

extern "C" VXQ_API int32_t TqmSetOvrlEnrgLevel(int32_t ch, uint16_t level) {
  ApiCall call(ChLine(ch), "<API> TqmSetOvrlEnrgLevel(%d, %u): ", ch, unsigned(level));
  ChannelRecord* r = Analyser(call, ch);
  if (r == nullptr) return -1;
  if ((level & 0x4000) != 0) {
    call.Finish("return=ERROR: OvrlEnrgLevel=%u Invalid!", unsigned(level));
    return -1;
  }
  plat::CriticalSectionGuard hold(ChOperationLock);
  ToneBlock& t = r->Tone;
  t.LevelReport = level;
  t.LevelReportTicks = 0;
  t.LevelWord &= 0x8000;
  return call.Ok();
}

extern "C" VXQ_API uint16_t TqmGetOvrlEnrgLevel(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetOvrlEnrgLevel(%d): ", ch);
  ChannelRecord* r = Analyser(call, ch);
  if (r == nullptr) return 0xFFFF;
  return uint16_t(call.ReturnInt(r->Tone.LevelReport));
}

extern "C" VXQ_API int32_t TqmSetOvrlEnrgDtrmTime(int32_t ch, uint16_t minMs, uint16_t maxMs) {
  ApiCall call(ChLine(ch), "<API> TqmSetOvrlEnrgDtrmTime(%d, %u, %u): ", ch, unsigned(minMs), unsigned(maxMs));
  ChannelRecord* r = Analyser(call, ch);
  if (r == nullptr) return -1;
  const char* refusal = nullptr;
  if (maxMs != 0 && minMs >= maxMs) {
    refusal = "MinTime Is Greater Than MaxTime!";
  } else if ((minMs != 0 && minMs < 16) || minMs > 1024) {
    refusal = "Mintime Is Out Of Range!";
  } else if (maxMs != 0 && maxMs < 32) {
    refusal = "Maxtime Is Out of Range!";
  }
  if (refusal != nullptr) {
    // The text alone: the code stays as it was.
    SetLastErrMsgText(refusal);
    call.Finish("return=ERROR: MinTime=%u or MaxTime=%u Invalid!", unsigned(minMs), unsigned(maxMs));
    return -1;
  }
  plat::CriticalSectionGuard hold(ChOperationLock);
  ToneBlock& t = r->Tone;
  if (minMs != 0) t.LevelMinTime = uint16_t((minMs + 8) / 16);
  if (maxMs != 0) {
    t.LevelMaxTime = uint16_t((maxMs + 8) / 16);
    t.LevelReportTicks = 0;
    t.LevelWord &= 0x8000;
  }
  return call.Ok();
}
