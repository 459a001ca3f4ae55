// The checks and settings every kind of play shares: the play capability,
// the channel's single output, volume, the stop-play-on-DTMF and
// stop-play-on-barge-in flags with the DTMF stop-play character set, and
// which file formats the channel plays.
#pragma once

#include <cstdint>

#include "frame/tables/channel_record.h"

namespace vxq {

inline constexpr uint32_t kDtmfStopSetSize = 20;  // bytes of the stored set, its end included

// Modes of CheckChOutputIdle.
enum OutputIdleMode : uint32_t { OUTPUT_FOR_PLAY = 0, OUTPUT_FOR_DTMF = 1, OUTPUT_FOR_TONE = 2 };
// 1 when the operation may use the channel's output, else 0 with only the
// last-error text set.
uint32_t CheckChOutputIdle(const ChannelRecord* ch, uint32_t mode);

// -6..6: to the board and kept, 1; else 0 with error 8.
uint32_t SetChPlayVolume(ChannelRecord* ch, int32_t volume);
int32_t SetDtmfStopPlay(ChannelRecord* ch, uint32_t flag);
int32_t SetBargeInStopPlay(ChannelRecord* ch, uint32_t flag);
// Hands the stored stop-play flags to the board again, as every play start
// and file control operation does (the barge-in flag where the channel has
// barge-in detection).
void ReapplyStopPlayFlags(ChannelRecord* ch);
uint32_t GetPlayType(const ChannelRecord* ch);
// A board initialised again after a plug-in gets the play volume and the
// DTMF stop-play set the channel kept.
void ReapplyPlaySettings(ChannelRecord* ch);
// Stores the set (shorter than 20) and hands it to the board: the board's
// answer, or -1 with error 10 when the block cannot be had.
int32_t SetDTMFStopPlayCharSet(ChannelRecord* ch, const char* set);
// Copies the stored set into out (at least 20 bytes): its length; the
// board's own set when none was ever stored.
int32_t GetDTMFStopPlayCharSet(ChannelRecord* ch, char* out);
// 0 not playable, 1 the board plays it as stored, 2 the library converts
// or decodes it.
int32_t QueryPlayFormat(const ChannelRecord* ch, int32_t format);
// The outcome TqmCheckPlay reports.
uint32_t CheckPlayOutcome(ChannelRecord* ch);

struct ChannelRecord;
// The channel's play capability; when it has none: error 3 "Play operation
// not supported!", the error line on the log line's channel while API
// logging is on and [DebugView] Mask_TqmGetPlayedTime is set, and 0.
uint32_t CheckPlayCap(const ChannelRecord* ch);

}  // namespace vxq
