// The blocking exports: they route a block or unblock request of a digital
// trunk circuit, by channel or by local PCM link, to the module that runs
// the blocking procedures.
#include "callctl/export_branch.h"
#include "e1/isdn/isdn_channel_ops.h"
#include "e1/isdn/isdn_link_layer.h"
#include "frame/api/api_call.h"
#include "frame/api/last_error.h"
#include "frame/tables/channel_record.h"
#include "ss7/isup/isup_supervision.h"
#include "ss7/isup/isup_tables.h"
#include "ss7/tup/tup_ops.h"
#include "ss7/tup/tup_tables.h"
#include "vxq_j8/callctl_api.h"

namespace vxq {

namespace {

constexpr uint32_t kSs7Signalling = 7;
constexpr uint32_t kIsupUserPart = 1;

// A PCM-addressed export may go on: the number is valid and the link runs SS7.
bool CheckSs7Pcm(ApiCall& call, int32_t pcm) {
  if (CheckPcmNumber(uint32_t(pcm)) == 0) return false;  // the check has written its line
  if (PcmSignallingMode(uint32_t(pcm)) != kSs7Signalling) {
    call.Fail(ERR_NOT_SUPPORTED, "Operation not supported!");
    return false;
  }
  return true;
}

// The TUP gate for a PCM-addressed export (its refusal writes the plain line).
bool TupGate() {
  if (TupOpsEnabled() != 0) return true;
  SetLastError(ERR_NOT_SUPPORTED, "TUP is not running!");
  LogReturnError();
  return false;
}

int32_t LocalBlock(ApiCall& call, int32_t ch, bool block) {
  ChannelRecord* r = AppChannel(ch);
  switch (r->ChType) {
    case TUP_CH:
      if (CheckAutoHandleTup(ch) == 0 || NoCircuit(r)) return -1;
      return BranchDone(call, block ? TupBlockLocalCh(r) : TupUnblockLocalCh(r));
    case ISDN_USER_CH:
    case ISDN_NET_CH:
      if (CheckIsdnApiOpen(ch) == 0) return -1;
      return BranchDone(call, block ? IsdnBlockLocalCh(IsdnSide(r), ch) : IsdnUnblockLocalCh(IsdnSide(r), ch));
    default:
      return call.Fail(ERR_NOT_SUPPORTED, "Operation not supported! ch=%d", ch);
  }
}

int32_t RemoteBlock(ApiCall& call, int32_t ch, bool block) {
  ChannelRecord* r = AppChannel(ch);
  switch (r->ChType) {
    case TUP_CH:
      if (CheckAutoHandleTup(ch) == 0 || NoCircuit(r)) return -1;
      return BranchDone(call, block ? TupBlockRemoteCh(r) : TupUnblockRemoteCh(r));
    case ISUP_CH:
      if (IsupOpsEnabled() == 0 || NoCircuit(r)) return -1;
      return BranchDone(call, block ? IsupBlockRemoteCh(r) : IsupUnblockRemoteCh(r));
    default:
      return call.Fail(ERR_NOT_SUPPORTED, "Operation not supported!");
  }
}

}  // namespace

}  // namespace vxq

using namespace vxq;

extern "C" VXQ_API int32_t TqmBlockLocalCh(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmBlockLocalCh(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  return LocalBlock(call, ch, true);
}

extern "C" VXQ_API int32_t TqmUnblockLocalCh(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmUnblockLocalCh(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  return LocalBlock(call, ch, false);
}

extern "C" VXQ_API int32_t TqmQueryLocalChBlockState(int32_t ch, uint32_t* state) {
  ApiCall call(ChLine(ch), "<API> TqmQueryLocalChBlockState(%d, 0x%08lx): ", ch,
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(state)));
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  if (state == nullptr) return call.Fail(ERR_PARAM, "pdwBlockState must not be NULL!");
  ChannelRecord* r = AppChannel(ch);
  if (r->ChType != TUP_CH) return call.Fail(ERR_NOT_SUPPORTED, "Operation not supported! ch=%d", ch);
  if (NoCircuit(r)) return -1;
  *state = TupQueryLocalChBlockState(r);
  call.Finish("return=OK:  BlockState=0x%lx", static_cast<unsigned long>(*state));
  return 0;
}

extern "C" VXQ_API int32_t TqmBlockRemoteCh(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmBlockRemoteCh(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  return RemoteBlock(call, ch, true);
}

extern "C" VXQ_API int32_t TqmUnblockRemoteCh(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmUnblockRemoteCh(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  return RemoteBlock(call, ch, false);
}

extern "C" VXQ_API int32_t TqmGetRemoteChBlockStatus(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetRemoteChBlockStatus(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  int32_t status;
  switch (r->ChType) {
    case TUP_CH:
      if (CheckAutoHandleTup(ch) == 0 || NoCircuit(r)) return -1;
      status = TupGetRemoteChBlockStatus(r);
      break;
    case ISUP_CH:
      if (IsupOpsEnabled() == 0 || NoCircuit(r)) return -1;
      status = IsupGetRemoteChBlockStatus(r);
      break;
    default:
      return call.Fail(ERR_NOT_SUPPORTED, "Operation not supported!");
  }
  return status == -1 ? call.ReturnError() : call.ReturnInt(status);
}

extern "C" VXQ_API int32_t TqmQueryOpBlockRemoteCh(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmQueryOpBlockRemoteCh(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  int32_t answer = 0;
  if (r->ChType == TUP_CH) {
    if (TupOpsEnabled() == 0) return CheckAutoHandleTup(ch) == 0 ? 0 : call.ReturnInt(1);
    answer = 1;
  } else if (r->ChType == ISUP_CH) {
    answer = IsupOpsEnabled() != 0 ? 1 : 0;
  }
  return call.ReturnInt(answer);
}

extern "C" VXQ_API int32_t TqmQueryLocalPCMBlockState(int32_t pcm, uint32_t* state) {
  ApiCall call(PlainLine(), "<API> TqmQueryLocalPCMBlockState(%d, 0x%08lx): ", pcm,
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(state)));
  if (!call.CheckOpen() || !CheckSs7Pcm(call, pcm)) return -1;
  if (state == nullptr) return call.Fail(ERR_PARAM, "pdwBlockState must not be NULL!");
  if (!TupGate()) return -1;
  *state = TupQueryLocalPcmBlockState(uint32_t(pcm));
  call.Finish("return=OK:  BlockState=0x%lx", static_cast<unsigned long>(*state));
  return 0;
}

extern "C" VXQ_API int32_t TqmBlockLocalPCM(int32_t pcm) {
  ApiCall call(PlainLine(), "<API> TqmBlockLocalPCM(%d): ", pcm);
  if (!call.CheckOpen() || !CheckSs7Pcm(call, pcm) || !TupGate()) return -1;
  return BranchDone(call, TupBlockLocalPcm(uint32_t(pcm)));
}

extern "C" VXQ_API int32_t TqmUnblockLocalPCM(int32_t pcm) {
  ApiCall call(PlainLine(), "<API> TqmUnblockLocalPCM(%d): ", pcm);
  if (!call.CheckOpen() || !CheckSs7Pcm(call, pcm) || !TupGate()) return -1;
  return BranchDone(call, TupUnblockLocalPcm(uint32_t(pcm)));
}

extern "C" VXQ_API int32_t TqmBlockRemotePCM(int32_t pcm, uint32_t mode) {
  ApiCall call(PlainLine(), "<API> TqmBlockRemotePCM(%d, %ld): ", pcm, long(mode));
  if (!call.CheckOpen() || !CheckSs7Pcm(call, pcm)) return -1;
  if (PcmSs7UserPart(uint32_t(pcm)) == kIsupUserPart) {
    if (IsupOpsEnabled() == 0) return -1;
    return BranchDone(call, IsupBlockRemotePcm(uint32_t(pcm), mode));
  }
  if (!TupGate()) return -1;
  return BranchDone(call, TupBlockRemotePcm(uint32_t(pcm), mode));
}

extern "C" VXQ_API int32_t TqmUnblockRemotePCM(int32_t pcm, uint32_t mode) {
  ApiCall call(PlainLine(), "<API> TqmUnblockRemotePCM(%d, %ld): ", pcm, long(mode));
  if (!call.CheckOpen() || !CheckSs7Pcm(call, pcm)) return -1;
  if (PcmSs7UserPart(uint32_t(pcm)) == kIsupUserPart) {
    if (IsupOpsEnabled() == 0) return -1;
    return BranchDone(call, IsupUnblockRemotePcm(uint32_t(pcm), mode));
  }
  if (!TupGate()) return -1;
  return BranchDone(call, TupUnblockRemotePcm(uint32_t(pcm), mode));
}

extern "C" VXQ_API int32_t TqmGetRemotePCMBlockStatus(int32_t pcm, int32_t mode) {
  ApiCall call(PlainLine(), "<API> TqmGetRemotePCMBlockStatus(%d, %ld): ", pcm, long(mode));
  if (!call.CheckOpen() || !CheckSs7Pcm(call, pcm)) return -1;
  if (PcmSs7UserPart(uint32_t(pcm)) == kIsupUserPart) {
    if (IsupOpsEnabled() == 0) return -1;
    return call.ReturnInt(IsupGetRemotePcmBlockStatus(uint32_t(pcm), mode));
  }
  if (!TupGate()) return -1;
  return call.ReturnInt(TupGetRemotePcmBlockStatus(uint32_t(pcm), mode));
}
