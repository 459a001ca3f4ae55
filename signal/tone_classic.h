// The tone analyser's classic mode: the DSP's reports 40 and 46.
#pragma once

#include <cstdint>

namespace vxq {

struct ChannelRecord;

// A report of the DSP (40, 46) or the analyser tick (34).
void OnToneAnalyzeMsg(ChannelRecord* ch, uint32_t report, const uint8_t* data, uint32_t length);

}  // namespace vxq
