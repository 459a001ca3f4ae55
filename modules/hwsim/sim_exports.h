// How the exports are made: every function of the contract list becomes an
// export that logs the call, honours an injected result, and then runs
// either its hand-written implementation (sim::hand::<name>, for the
// functions listed in HWSIM_HAND_LIST) or the generic one, which serves
// Get functions from the value store and keeps what Set functions set.
// The hand-written functions are declared here from the contract list, so a
// definition whose arguments drift from it fails to link.
#pragma once

#include <cstdint>
#include <type_traits>

#include "modules/contract/hw_contract.h"
#include "modules/hwsim/sim_log.h"

namespace sim {
namespace hand {
#define HW_FN(group, ret, name, params, args) ret name params;
#include "modules/contract/hw_functions.def"
}  // namespace hand

// The functions with an implementation of their own.
// clang-format off
#define HWSIM_HAND_LIST(X) \
  X(HwInitBoard) X(HwCloseBoard) X(HwGetBoardState) X(HwGetErrMsg) X(HwGetDllVersion) X(HwRdWtEeprom) \
  X(HwSetSerialNo) X(HwGetSerialNo) X(HwGetDeviceLocation) X(HwGetMaxCh) X(HwGetBoardType) X(HwGetCardType) \
  X(HwGetChType) X(HwGetCodecType) X(HwQuery) X(HwGetBoardIdentityWord) X(HwGetSpyFlag) X(HwGetPcmNumber) \
  X(HwLinkResDsp) X(HwGetSlotNum) X(HwRegisterFun) X(HwIsr) X(HwSendMsgToSys) X(HwGetFlag) X(HwSetFlag) \
  X(HwGetTxDtmfPara) X(HwGetTxTonePara) X(HwGetToneAnalyzeAtRcvFskInfo) X(HwGetRecMixer) X(HwSetRecMixer) \
  X(HwGetLSR) X(HwGetMSR) X(HwGetDTRCMixerVolume) X(HwSetDTRCMixerVolume) X(HwSetDTMFStopPlayCharSet) \
  X(HwGetDTMFStopPlayCharSet) X(HwSetDTMFStopRecCharSet) X(HwGetDTMFStopRecCharSet) X(HwZknMsgRx) X(HwZknMsgTx) X(HwStartPlay) \
  X(HwStopPlay) X(HwReadRxBuf) X(HwGetPcmRcvrMode) X(HwGetPcmSSxMode) X(HwGetPcmSs7CircuitMap) \
  X(HwGetPcmSs7SignalingTS) X(HwGetPcmTS16UseMode) X(HwGetPcmAutoCallConfig) X(HwPcmTsToBCh) X(HwGetPcmMaxCh) \
  X(HwGetPlayedLen) X(HwGetPlayOffset) X(HwSetStopPlayOffset) X(HwStartRecord) \
  X(HwStopRecord) X(HwGetRecOffset) X(HwGetRecordedLen) X(HwChkRecord) X(HwStartMp3Record) X(HwStopMp3Record) \
  X(HwGetMp3RecOffset) X(HwGetMp3RecordedLen) X(HwChkMp3Record) X(HwStartGsmRecord) X(HwStopGsmRecord) \
  X(HwSetRecListen) X(HwStartCallerIdReceiver) X(HwCloseCallerIdReceiver) X(HwSwitchAdaptiveFilter) \
  X(HwLinkToBus) X(HwUnLinkToBus) X(HwLinkPlayToBus) X(HwLinkFromBus) X(HwUnLinkFromBus) X(HwSetLinkFromBusVolume) \
  X(LTM_Join) X(LTM_Exit) X(LTM_Connect) X(LTM_CheckOut) X(HwRegTxIPDataToRtp) X(HwRegRxIPDataFromRtp) \
  X(HwRegCloseIPChanAck) X(HwStartTxIPDataToRtp) X(HwStartRxIPDataFromRtp) X(HwCloseIPChan) X(HwOnRcvOutBandDtmf) \
  X(HwGetRxBufLen) X(HwClearRxBuf) X(HwWriteTxBuf) \
  X(HwWriteTxBuf_S) X(HwWriteTxBuf_C) X(HwGetTxBufRemain) X(HwGetTxBufLen) X(HwClearTxBuf) X(HwEnableCh) \
  X(HwDisableCh) X(HwResetCh) X(HwCheckResetCh) X(HwGetRTS) X(HwGetCTS) X(HwGetOH) X(HwDetectCarry) \
  X(HwRecRawData) X(HwStopRecRawData) X(HwStartRecBitFlow) \
  X(HwStopRecBitFlow) X(HwOnRecRawData) X(HwOnRecBitFlow)
// clang-format on

template <int Id>
inline constexpr bool kHand = false;
#define HWSIM_MARK_HAND(name) \
  template <>                 \
  inline constexpr bool kHand<HWF_##name> = true;
HWSIM_HAND_LIST(HWSIM_MARK_HAND)
#undef HWSIM_MARK_HAND

template <class T>
int64_t ArgToI64(T v) {
  if constexpr (std::is_pointer_v<T>) {
    return static_cast<int64_t>(reinterpret_cast<uintptr_t>(v));
  } else {
    return static_cast<int64_t>(v);
  }
}

// The generic behaviour of a function without an implementation of its
// own (sim_generic.cpp). values holds the arguments as logged.
int64_t GenericCall(int fn_id, uint32_t argc, const int64_t* values, bool all_integral);

template <class R, class... A>
R Generic(int fn_id, A... a) {
  const int64_t values[] = {ArgToI64(a)...};
  constexpr bool all_integral = (std::is_integral_v<A> && ...);
  if constexpr (std::is_void_v<R>) {
    GenericCall(fn_id, sizeof...(A), values, all_integral);
  } else {
    return static_cast<R>(GenericCall(fn_id, sizeof...(A), values, all_integral));
  }
}

// Held for the length of every call into the module: alive() is false once
// the module's static objects are being torn down, and the tear-down waits
// for the calls that got in before.
class CallGuard {
 public:
  CallGuard();
  ~CallGuard();
  CallGuard(const CallGuard&) = delete;
  CallGuard& operator=(const CallGuard&) = delete;
  bool alive() const { return alive_; }

 private:
  bool alive_;
  struct ThreadDepth* depth_;  // this thread's count of calls inside, null when not counted
};

template <class R, class Impl, class... A>
R Route(int fn_id, const char* name, Impl impl, A... a) {
  const CallGuard guard;
  if (!guard.alive()) {
    if constexpr (std::is_void_v<R>) {
      return;
    } else {
      return R{};
    }
  }
  const uint64_t seq = LogCall(fn_id, name, {ArgToI64(a)...});
  std::optional<int64_t> injected = TakeFnResult(fn_id);
  if constexpr (std::is_void_v<R>) {
    if (!injected) impl();
  } else {
    R r = injected ? static_cast<R>(*injected) : impl();
    LogCallResult(seq, static_cast<int64_t>(r));
    return r;
  }
}

}  // namespace sim
