// The older interface's pick-up and hang-up: the channel's type chooses the
// call module, as the common call-control exports do, for the kinds the
// older interface knew (analog, SS1, TUP, ISDN both sides, ISUP).
#include "callctl/analog_trunk.h"
#include "callctl/export_branch.h"
#include "e1/isdn/isdn_channel_ops.h"
#include "e1/isdn/isdn_link_layer.h"
#include "e1/ss1/ss1_channel_ops.h"
#include "frame/api/api_call.h"
#include "frame/api/last_error.h"
#include "legacy/legacy_frame.h"
#include "ss7/isup/isup_channel_ops.h"
#include "ss7/tup/tup_ops.h"
#include "ss7/tup/tup_tables.h"
#include "vxq_j8/legacy_api.h"

namespace vxq {

namespace {

// One call module's pick-up and hang-up.
struct CallOps {
  uint32_t (*analog)(ChannelRecord*);
  int32_t (*ss1)(ChannelRecord*);
  int32_t (*tup)(ChannelRecord*);
  int32_t (*isdn)(uint32_t side, int32_t appCh);
  int32_t (*isup)(ChannelRecord*);
};

constexpr CallOps kPickup = {AnalogPickup, Ss1Pickup, TupPickup, IsdnPickup, IsupPickup};
constexpr CallOps kHangup = {AnalogHangup, Ss1Hangup, TupHangup, IsdnHangup, IsupHangup};

void Branch(ApiCall& call, int32_t ch, const CallOps& ops) {
  ChannelRecord* r = LegacyChannel(call, ch);
  if (r == nullptr) return;
  switch (r->ChType) {
    case ANALOG_CH:
      Outcome(call, ops.analog(r) != 0);
      return;
    case SS1_CH:
      BranchDone(call, ops.ss1(r));
      return;
    case TUP_CH:
      // No circuit: nothing to say. A disabled TUP writes its own line.
      if (NoCircuit(r) || CheckAutoHandleTup(ch) == 0) return;
      BranchDone(call, ops.tup(r));
      return;
    case ISDN_USER_CH:
    case ISDN_NET_CH:
      if (CheckIsdnApiOpen() == 0) return;  // its error, no line
      BranchDone(call, ops.isdn(IsdnSide(r), ch));
      return;
    case ISUP_CH:
      if (NoCircuit(r)) return;
      BranchDone(call, ops.isup(r));
      return;
    default:
      call.Fail(ERR_NOT_SUPPORTED, "Error: Operation not supported! ch=%d", ch);
      return;
  }
}

}  // namespace

}  // namespace vxq

using namespace vxq;

extern "C" VXQ_API void HangUp(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> HangUp(%ld): ", long(ch));
  Branch(call, ch, kHangup);
}

extern "C" VXQ_API void PickUp(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> PickUp(%ld): ", long(ch));
  Branch(call, ch, kPickup);
}
