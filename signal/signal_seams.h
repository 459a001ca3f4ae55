// What the channel resources need of tones, DTMF and signal detection: the
// per-board set-up of each engine's channel blocks. DTMF reception and
// sending, tone generation and the tone analyser are built (dtmf_rx.h,
// dtmf_tx.h, tx_tone.h, tone_analyser.h); the set-up of the engines not
// built yet has nothing to do.
#pragma once

#include <cstdint>
#include <string>

#include "signal/dtmf_rx.h"
#include "signal/dtmf_tx.h"
#include "signal/fsk_tx.h"
#include "signal/ring_detect.h"
#include "signal/tx_tone.h"
#include "signal/voice_detect.h"

namespace vxq {

void InitToneAnalyzer(uint32_t board);
void InitAmd(uint32_t board);  // amd.h
void InitVoiceDetect(uint32_t board);    // voice_detect.h
void InitEchoCanceller(uint32_t board);  // echo_canceller.h

}  // namespace vxq

// ---- What call control needs of the engines while they are absent ----
//
// The voice and answering-machine detectors keep, per channel, the few
// words the call machines read and write. Until the engines exist these
// words live here and tests or the simulator drive the engines' outcomes
// through them: a barge-in. Ring detection is built (ring_detect.h).

namespace vxq {

struct ChannelRecord;

struct SignalChState {
};

// The channel's words; created on first use, never moved.
SignalChState& SignalState(const ChannelRecord* ch);
// Back to the set-up state of a channel whose record was (re)built.
void ResetSignalState(const ChannelRecord* ch);

// Tone analyser (tone_analyser.h): the start, close and clears the call
// modules use.
void ClearToneAnalyzeResult(ChannelRecord* ch);
void Clear2ndToneAnalyzeResult(ChannelRecord* ch);
void StartToneAnalyze(ChannelRecord* ch, uint32_t lock);
void CloseToneAnalyze(ChannelRecord* ch, uint32_t lock);
void ClearVocF1Flag(ChannelRecord* ch);
void ClearVocF2Flag(ChannelRecord* ch);

// FSK echo cancelling, kept by the hardware layer: it takes only whether
// the value is above 0.
void SetFskEchoCancDelay(ChannelRecord* ch, int32_t value);
int32_t GetFskEchoCancDelay(const ChannelRecord* ch);

// Voice and answering-machine detection (voice_detect.h, amd.h). The
// pick-up analysis starts only with relative-energy hook detection and the
// voice detector.
void StartPickupAnalyze(ChannelRecord* ch);

// The received caller number's digits into buf (zero-terminated); their count.
int32_t GetCallerIdDigits(ChannelRecord* ch, char* buf);
void ClearAmdResult(ChannelRecord* ch);
void StartAmd(ChannelRecord* ch);

}  // namespace vxq
