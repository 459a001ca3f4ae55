#include "signal/signal_seams.h"

namespace vxq {

void InitTxDtmf(uint32_t) {}
void InitTxTone(uint32_t) {}
void InitToneAnalyzer(uint32_t) {}
void InitAmd(uint32_t) {}
void InitRingDetect(uint32_t) {}
void InitVoiceDetect(uint32_t) {}
void InitEchoCanceller(uint32_t) {}
void InitRxDtmf(uint32_t) {}

}  // namespace vxq
