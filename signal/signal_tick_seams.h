// What the board messages and the board tick hand to tones, DTMF and
// signal detection. The DTMF engines are built (dtmf_rx.h, dtmf_tx.h) and
// so is the tone analyser (tone_analyser.h); for the engines not built yet
// each stand-in below only notes its call, and the engines' own files take
// their place (the stand-ins are weak, so a real definition wins).
#pragma once

#include <cstdint>

#include "frame/channel_record.h"
#include "modules/contract/hw_contract.h"
#include "signal/dtmf_rx.h"
#include "signal/dtmf_tx.h"
#include "signal/fsk_rx.h"
#include "signal/fsk_tx.h"
#include "signal/ring_detect.h"

namespace vxq {

// The tone analyser's entries (tone_classic.cpp, tone_items.cpp): a report
// (40, 46) or the analyser tick (34); the CCIR decoder reads report 40.
void OnToneAnalyzeMsg(ChannelRecord* ch, uint32_t report, const uint8_t* data, uint32_t length);
void OnToneDetectorItem(ChannelRecord* ch, uint32_t report, const uint8_t* data, uint32_t length);
void OnCcirToneMsg(ChannelRecord* ch, uint32_t report, const uint8_t* data, uint32_t length);
void AmdOnTimer(ChannelRecord* ch);  // amd.cpp

}  // namespace vxq
