#include "voice/output_idle.h"

#include "frame/channel_record.h"
#include "frame/last_error.h"
#include "frame/seam_call_log.h"
#include "frame/shared_word.h"
#include "signal/dtmf_tx.h"
#include "signal/tx_tone.h"

namespace vxq {

namespace {

constexpr uint32_t kPlayIdle = 22;

// 0 is a play block no play engine has set up yet: nothing plays.
bool Playing(const ChannelRecord* ch) {
  const uint32_t type = LoadShared(ch->Play.PlayType);
  return type != kPlayIdle && type != 0;
}
bool SendingTone(const ChannelRecord* ch) { return LoadTxToneState(*ch) != kToneIdle; }

uint32_t Busy(const ChannelRecord* ch, const char* what) {
  SetLastErrMsg("Channel %d is %s!", ch->AppCh, what);
  return 0;
}

}  // namespace

VXQ_SEAM uint32_t CheckChOutputIdle(const ChannelRecord* ch, uint32_t mode) {
  switch (mode) {
    case 0:
      if (IsSendingDtmf(ch) != 0) return Busy(ch, "sending DTMF");
      if (SendingTone(ch)) return Busy(ch, "sending tone");
      return 1;
    case 1:
      if (Playing(ch)) return Busy(ch, "playing");
      if (SendingTone(ch)) return Busy(ch, "sending tone");
      return 1;
    case 2:
      if (Playing(ch)) return Busy(ch, "playing");
      if (IsSendingDtmf(ch) != 0) return Busy(ch, "sending DTMF");
      return 1;
    default:
      return 1;
  }
}

}  // namespace vxq
