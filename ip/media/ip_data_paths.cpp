#include "ip/media/ip_data_paths.h"

#include "board/hw_wrappers.h"
#include "frame/tables/channel_record.h"

namespace vxq {

void IpRegTxCallback(uint32_t kind, HwIpDataFun callback) {
  HwRegTxIPDataToRtp(kind, reinterpret_cast<HwOpaqueFun>(callback));
}

void IpRegRxCallback(uint32_t kind, HwIpDataFun callback) {
  HwRegRxIPDataFromRtp(kind, reinterpret_cast<HwOpaqueFun>(callback));
}

int32_t IpStartRxFromRtp(int32_t appCh, int32_t codec, int32_t user) {
  ChannelRecord* r = AppChannel(appCh);
  if (r == nullptr) return 0;
  IpDataPath& p = r->Ip.Path;
  p.RxStarted = 1;
  p.RxCodec = uint8_t(codec);
  p.User = uint32_t(user);
  return HwStartRxIPDataFromRtp(r->Board, int32_t(r->BoardCh), codec, user);
}

int32_t IpStartTxToRtp(int32_t appCh, int32_t codec, int32_t user) {
  ChannelRecord* r = AppChannel(appCh);
  if (r == nullptr) return 0;
  IpDataPath& p = r->Ip.Path;
  p.TxStarted = 1;
  p.TxCodec = uint8_t(codec);
  p.User = uint32_t(user);
  return HwStartTxIPDataToRtp(r->Board, int32_t(r->BoardCh), codec, user);
}

int32_t IpCloseChan(int32_t appCh) {
  ChannelRecord* r = AppChannel(appCh);
  if (r == nullptr) return 0;
  r->Ip.Path.TxStarted = r->Ip.Path.RxStarted = 0;
  return HwCloseIPChan(r->Board, int32_t(r->BoardCh));
}

int32_t IpOnRxDtmf(int32_t appCh, uint8_t digit) {
  ChannelRecord* r = AppChannel(appCh);
  if (r == nullptr) return 0;
  return HwOnRcvOutBandDtmf(r->Board, int32_t(r->BoardCh), digit);
}

}  // namespace vxq
