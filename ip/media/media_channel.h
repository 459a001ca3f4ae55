// IP media channels (MEDIA_CH): the back ends of the six exports. The
// channel's SIP-level object carries the media state (idle, locked, open);
// the channel record keeps the stream's parameters.
#pragma once

#include <cstdint>

#include "vxq_j8/ip_media_api.h"

namespace vxq {

struct ChannelRecord;

// Each returns 0, or -1 with its SIP log line.
int32_t LockMediaCh(ChannelRecord* ch);
int32_t GetMediaChParam(int32_t appCh, MediaChParam* out);
int32_t OpenMediaCh(ChannelRecord* ch, const MediaChParam* param);
int32_t UpdateMediaCh(ChannelRecord* ch, const MediaChParam* param);
int32_t CloseMediaCh(ChannelRecord* ch);
int32_t UnlockMediaCh(ChannelRecord* ch);

// The session of a board of kind 22 (on the board's DSP): 0.
int32_t DspOpenMediaCh(int32_t board, int32_t boardCh, const MediaChParam* param);

}  // namespace vxq
