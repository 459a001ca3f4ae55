// The tone analyser's detector-item mode and the CCIR tone decoder.
#pragma once

#include <cstdint>

#include "signal/tone_block.h"

namespace vxq {

struct ChannelRecord;

// A report of the DSP (40, 46) or the analyser tick (34); the CCIR decoder
// reads report 40.
void OnToneDetectorItem(ChannelRecord* ch, uint32_t report, const uint8_t* data, uint32_t length);
void OnCcirToneMsg(ChannelRecord* ch, uint32_t report, const uint8_t* data, uint32_t length);

// The steps of an ordinary item tick with sound, apart so that they can be
// checked on their own (the lock of the call machines held by the caller).
// The pair a node expects now ((f1 << 16) | f2; a three-tone node's moves with its step).
uint32_t ItemExpectedPair(const ToneDetectorNode& n);
// Whether the last report holds the pair, by the node's tolerance and threshold.
bool ItemMatches(const ToneDetectorNode& n, uint32_t pair, const TonePeakPair& pp);
// A three-tone node that misses its next tone may still hear the one before it.
bool ItemStillOnPreviousTone(const ToneDetectorNode& n, const TonePeakPair& pp);
// One tick of the node's engine, the pair heard (m) or not.
void RunItemEngine(ChannelRecord* ch, ToneDetectorNode& n, bool m);
// Matches each distinct expected pair once and runs the nodes of each group
// in position order; returns the tick's class (1 tone, 2 other sound). The
// nodes are the list's enabled ones in position order; the walk leaves each
// marked (Visited) as run or not, whatever mark it came with. With the list
// they are of, its grouping is kept with it for the next tick.
uint8_t RunItemGroups(ChannelRecord* ch, ToneDetectorNode* const* nodes, uint8_t count,
                      ToneDetectorList* list = nullptr);

}  // namespace vxq
