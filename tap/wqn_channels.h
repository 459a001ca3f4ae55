// Tapped-station channels at start-up: the decoding paths of each channel
// (WqnDecoderMode, from its PBX type and phone type), the decoder module's
// channel table, and each channel's call-control set-up.
#pragma once

#include <cstdint>

#include "modules/contract/wqn_contract.h"

namespace vxq {

struct ChannelRecord;

// The WqnDecoderMode flags (tap/tap_records.h) of a PBX type and phone type.
uint8_t WqnDecoderModeFor(uint16_t pbxType, uint8_t phoneType);

// Every usable board's tapped channels: modes, the module's table (at most
// 1000 entries; more, or a module that does not start, fail with the text in
// LastErrMsg), the decoding state. 1 on success, 0 on failure.
uint32_t InitWqnChannels();
// The repeat-filter and module-path set-up of a board's channels; always 1.
uint32_t InitWqnChannelFields(uint32_t board);
// Call control of a WQN_CH channel: DTMF and tone analysis on, offline.
void InitWqnCh(ChannelRecord* ch, uint32_t startUp);

}  // namespace vxq
