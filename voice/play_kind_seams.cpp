// Stand-ins for the kinds of play and the record engine built later (weak:
// their own files replace them). A stop ends the play as every stop does.
#include "voice/play_kind_seams.h"

#include "board/hw_wrappers.h"
#include "frame/channel_record.h"
#include "frame/seam_call_log.h"
#include "voice/play_engine.h"

namespace vxq {

namespace {

uint32_t EndPlay(ChannelRecord* ch, uint32_t reason, uint32_t post) {
  PlayBlock& p = ch->Play;
  p.PlayRefillState = REFILL_IDLE;
  HwStopPlay(ch->Board, int32_t(ch->BoardCh));
  p.PlayEndReason = reason;
  SetPlayType(p, PLAY_IDLE);
  if (post != 0) PostPlayEnd(*ch, reason);
  return 1;
}

}  // namespace

VXQ_SEAM uint32_t RefillIndexHalf(ChannelRecord*, uint32_t) { return 1; }
VXQ_SEAM uint32_t RefillFileListHalf(ChannelRecord*, uint32_t) { return 1; }
VXQ_SEAM uint32_t RefillMemListHalf(ChannelRecord*, uint32_t) { return 1; }

VXQ_SEAM bool IndexListStartsPcm16(const ChannelRecord*) { return false; }

VXQ_SEAM void EndIndexPlay(ChannelRecord* ch) { ch->Play.IndexListCount = 0; }
VXQ_SEAM uint32_t StopFileListPlay(ChannelRecord* ch, uint32_t reason) { return EndPlay(ch, reason, 1); }
VXQ_SEAM uint32_t StopPlayIndex(ChannelRecord* ch, uint32_t reason) { return EndPlay(ch, reason, 1); }
VXQ_SEAM uint32_t StopMemPlay(ChannelRecord* ch, uint32_t reason, uint32_t post) { return EndPlay(ch, reason, post); }
VXQ_SEAM uint32_t StopMemListPlay(ChannelRecord* ch, uint32_t reason) { return EndPlay(ch, reason, 1); }
VXQ_SEAM uint32_t EndMemBlockPlay(ChannelRecord* ch, uint32_t reason) {
  ch->Play.PlayMemRingEmpty = 1;
  return EndPlay(ch, reason, 1);
}

}  // namespace vxq
