// The IP data-path functions that H.323 calls use. The IP media channels'
// glue (ip/media/) fills these with its own, which also keeps each path's
// state in the channel; until then each is the board's call itself.
#include "board/hw_wrappers.h"
#include "frame/seams/seam_call_log.h"
#include "ip/h323/h323_module.h"

namespace vxq {

namespace {

ChannelRecord* PathChannel(int32_t appCh) { return appCh < 0 ? nullptr : AppChannel(appCh); }

}  // namespace

VXQ_SEAM int32_t IpStartRxFromRtp(int32_t appCh, int32_t codec, int32_t user) {
  ChannelRecord* ch = PathChannel(appCh);
  return ch == nullptr ? 0 : HwStartRxIPDataFromRtp(ch->Board, int32_t(ch->BoardCh), codec, user);
}

VXQ_SEAM int32_t IpStartTxToRtp(int32_t appCh, int32_t codec, int32_t user) {
  ChannelRecord* ch = PathChannel(appCh);
  return ch == nullptr ? 0 : HwStartTxIPDataToRtp(ch->Board, int32_t(ch->BoardCh), codec, user);
}

VXQ_SEAM int32_t IpCloseChan(int32_t appCh) {
  ChannelRecord* ch = PathChannel(appCh);
  return ch == nullptr ? 0 : HwCloseIPChan(ch->Board, int32_t(ch->BoardCh));
}

VXQ_SEAM int32_t IpOnRxDtmf(int32_t appCh, char digit) {
  ChannelRecord* ch = PathChannel(appCh);
  return ch == nullptr ? 0 : HwOnRcvOutBandDtmf(ch->Board, int32_t(ch->BoardCh), uint8_t(digit));
}

VXQ_SEAM void IpRegTxCallback(uint32_t kind, HwOpaqueFun callback) { HwRegTxIPDataToRtp(kind, callback); }
VXQ_SEAM void IpRegRxCallback(uint32_t kind, HwOpaqueFun callback) { HwRegRxIPDataFromRtp(kind, callback); }

}  // namespace vxq
