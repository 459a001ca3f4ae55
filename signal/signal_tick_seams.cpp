#include "signal/signal_tick_seams.h"

#include "board/board_messages.h"
#include "frame/seam_call_log.h"
#include "frame/channel_record.h"
#include "frame/last_error.h"
#include "signal/signal_seams.h"

namespace vxq {

VXQ_SEAM int32_t GetCallerIdDigits(ChannelRecord* ch, char* buf) {
  const CallDataBlock& b = *ch->CallData;
  int32_t n = 0;
  for (uint32_t i = 0; i < b.CallerIdLen && i < sizeof b.CallerId; ++i) {
    if (b.CallerId[i] >= '0' && b.CallerId[i] <= '9') buf[n++] = b.CallerId[i];
  }
  buf[n] = '\0';
  return n;
}

}  // namespace vxq
