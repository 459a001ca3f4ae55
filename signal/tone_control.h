// Starting, closing and clearing the tone analyser, as the call modules do.
#pragma once

#include <cstdint>

namespace vxq {

struct ChannelRecord;

void ClearToneAnalyzeResult(ChannelRecord* ch);
void Clear2ndToneAnalyzeResult(ChannelRecord* ch);
void StartToneAnalyze(ChannelRecord* ch, uint32_t lock);
void CloseToneAnalyze(ChannelRecord* ch, uint32_t lock);
void ClearVocF1Flag(ChannelRecord* ch);
void ClearVocF2Flag(ChannelRecord* ch);

}  // namespace vxq
