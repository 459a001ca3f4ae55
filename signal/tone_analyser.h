// The tone analyser: channel set-up and the DSP's frequency parameters
// (tone_analyser.cpp), the classic analysis of band energies
// (tone_classic.cpp), the detector items and CCIR digits (tone_items.cpp),
// the start, stop and clear operations (tone_control.cpp) and the exports
// (tone_api.cpp). Start, close and the clears are declared in
// tone_control.h, the report entries in tone_classic.h and tone_items.h.
//
// What later detectors read (answering-machine and voice detection): the
// ToneBlock's results and last report (OverallEnergy, PeakFrequency,
// PeakEnergy, BandEnergy, PeakPair, ToneClass, PrevReport) and the
// channel's PlayEnergyWord; they run right after the analyser tick.
#pragma once

#include <cstdint>

#include "signal/tone_block.h"

namespace vxq {

struct BoardRecord;
struct ChannelRecord;

// Report and tick codes of the analyser entries.
inline constexpr uint32_t kToneTickCode = 34;      // the board tick asks for an analyser tick
inline constexpr uint32_t kToneReport40Code = 40;  // DSP report 40 (board message 9)
inline constexpr uint32_t kToneReport46Code = 46;  // DSP report 46 (board message 37)
inline constexpr uint16_t kOrdinaryTick = 51;
inline constexpr uint16_t kFskReceiveTick = 52;
// Bytes a report must hold before it is read.
inline constexpr uint32_t kReport40ClassicBytes = 16;
inline constexpr uint32_t kReport40ItemBytes = 12;
inline constexpr uint32_t kReport46Bytes = 8;

// Results of the first and second analyser.
enum ToneResult : uint32_t {
  TONE_NONE = 0,
  TONE_DIAL = 1,
  TONE_BUSY = 2,
  TONE_RINGBACK = 3,
  TONE_NOVOICE_AFTER_RINGBACK = 4,
  TONE_NOVOICE = 5,
  TONE_VOICE = 6,
  TONE_VOICE_F1 = 7,
  TONE_VOICE_F2 = 8,
  TONE_APPOINTED = 9,
};
// "TONE_DIAL" ...; "TONE_ITEM" for a configured item's own code.
const char* ToneResultName(uint32_t result);

// ---- Set-up and DSP parameters ----

// 1 when boards of this [BoardId=n] model analyse in detector-item mode and
// may decode CCIR tones.
bool ModelAllowsItemMode(const char* modelName);
// The block's parameters from the configuration and, in item mode, its
// nodes: what the first set-up of a record does (the peak bandwidth, read
// from the board, aside).
void SetUpToneBlock(ChannelRecord& ch, uint8_t itemMode);
// Makes the channel's frequencies effective: board command 10 in classic
// mode, the built-in nodes in item mode. lock 1 takes ChOperationLock.
void ApplyTonePara(ChannelRecord* ch, uint32_t lock);
// The 44 built-in items of the block's parameters, in index order.
void BuildBuiltInItems(const ChannelRecord* ch, ToneDetectorItem items[kBuiltInItemCount], uint16_t groups[],
                       uint32_t enabled[]);
// Ring-back and busy windows of a time in ms, in ticks (-20 %, +20 %).
uint16_t WindowLow(uint32_t ms);
uint16_t WindowHigh(uint32_t ms);
// A node's tolerance after its time changed: time x Terr / 100.
void RecomputeTolerances(ToneDetectorItem& item);
void RecomputeTolerances(ToneNodeItem& item);

// ---- Operations of the tone-analysis interface ----

// ToneAnalyzeCap; when 0: error 3 and, with API logging on, the channel's error line.
uint32_t CheckToneAnalyzeOp(ChannelRecord* ch);
uint32_t GetVocFxFlag(ChannelRecord* ch, int32_t n, uint32_t clear);
int32_t GetBusyToneLen(ChannelRecord* ch);
void SetPeakFrqDetectBW(ChannelRecord* ch, uint16_t bandwidth);
uint32_t SetMinVocZadEnergyAllCh(uint32_t energy);
// The running switch as the board tick reads it.
inline uint32_t ToneAnalysisRunning(const ChannelRecord* ch);

// ---- Shared steps of the analysis tick (classic and item mode) ----

void StepOverallEnergyLevel(ChannelRecord* ch);
void StepPickupAnalysis(ChannelRecord* ch);
void StepToneValue(ChannelRecord* ch, bool notTone);
void StepToneHistory(ChannelRecord* ch, bool isTone);
// Report 46 in both modes: the two energy words and the pick-up window.
void OnEnergyReport(ChannelRecord* ch, const uint8_t* data, uint32_t length);
// Board messages with no report behind them are not read.
inline uint16_t ReportWord(const uint8_t* data, uint32_t index) {
  return uint16_t(data[2 * index] | (uint32_t(data[2 * index + 1]) << 8));
}
// The shift of an energy word: (exponent + 6) mod 32.
inline uint32_t EnergyShift(uint16_t exponent) { return (uint32_t(exponent) + 6) & 31; }
// 34 becomes 52 while the channel receives FSK with tone analysis on the
// play energy, else 51.
uint16_t TickKind(const ChannelRecord* ch);

// Posts an analyser event when event output is set up.
void PostToneEvent(const ChannelRecord* ch, uint16_t code, uint32_t param);
// A decision for the analog call machine: only ANALOG_CH channels get it.
void SendToneCallEvent(ChannelRecord* ch, uint32_t callEvent);

}  // namespace vxq

#include <atomic>

#include "frame/tables/channel_record.h"

namespace vxq {
inline uint32_t ToneAnalysisRunning(const ChannelRecord* ch) {
  return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(ch->Tone.ToneAnalyzeRunning)).load(std::memory_order_relaxed);
}
inline void SetToneAnalysisRunning(ChannelRecord* ch, uint32_t on) {
  std::atomic_ref<uint32_t>(ch->Tone.ToneAnalyzeRunning).store(on, std::memory_order_relaxed);
}

void InitToneAnalyzer(uint32_t board);

}  // namespace vxq
