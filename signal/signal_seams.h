// What the channel resources need of tones, DTMF and signal detection, which
// is not built yet: the per-board set-up of each engine's channel blocks.
// With the engines absent there is nothing to set up; the subsystem's own
// files replace these.
#pragma once

#include <cstdint>

namespace vxq {

void InitTxDtmf(uint32_t board);
void InitTxTone(uint32_t board);
void InitToneAnalyzer(uint32_t board);
void InitAmd(uint32_t board);
void InitRingDetect(uint32_t board);
void InitVoiceDetect(uint32_t board);
void InitEchoCanceller(uint32_t board);
void InitRxDtmf(uint32_t board);

}  // namespace vxq
