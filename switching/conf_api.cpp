// The conference exports: each runs one operation of conf_group.cpp under
// ConfLock, which a guard releases on every path.
#include <cstdint>

#include "board/hw_wrappers.h"
#include "frame/api/api_call.h"
#include "frame/tables/channel_record.h"
#include "frame/api/last_error.h"
#include "switching/conf_group.h"
#include "vxq_j8/conf_api.h"

namespace vxq {

namespace {

constexpr uint32_t kFlagListenVolume = 200;
constexpr uint32_t kFlagContactOn = 201;

template <class Fn>
auto UnderConfLock(Fn fn) {
  plat::CriticalSectionGuard hold(ConfLock);
  return fn();
}

unsigned long Address(const void* p) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)); }

// The common tail: 0 and "return=OK" when the operation succeeded.
int32_t OkOrError(ApiCall& call, uint32_t done) { return done != 0 ? call.Ok() : call.ReturnError(); }

ChannelRecord* ConfChannel(ApiCall& call, int32_t ch) {
  if (!call.CheckOpen() || !call.CheckCh(ch)) return nullptr;
  ChannelRecord* r = AppChannel(ch);
  if (CheckConfCap(r) == 0) {
    call.ReturnError();
    return nullptr;
  }
  return r;
}

}  // namespace

}  // namespace vxq

using namespace vxq;

extern "C" VXQ_API int32_t TqmCreateConfGroup(int32_t maxMember, int32_t maxSpeaker, int32_t maxSpeaking,
                                              int32_t maxSilenceTime) {
  ApiCall call(PlainLine(), "<API> TqmCreateConfGroup(%d,%d,%d,%d): ", maxMember, maxSpeaker, maxSpeaking,
               maxSilenceTime);
  if (!call.CheckOpen()) return -1;
  const int32_t id =
      UnderConfLock([&] { return CreateConfGroup(-1, maxMember, maxSpeaker, maxSpeaking, maxSilenceTime); });
  return id < 0 ? call.ReturnError() : call.ReturnInt(id);
}

extern "C" VXQ_API int32_t TqmFreeConfGroup(int32_t groupId) {
  ApiCall call(PlainLine(), "<API> TqmFreeConfGroup(%d): ", groupId);
  if (!call.CheckOpen()) return -1;
  if (CheckConfGroupId(groupId) != 0) return call.ReturnError();
  // Checked again under the lock: another thread may have freed it since.
  const uint32_t done = UnderConfLock([&] {
    if (IsConfGroupRegistered(groupId) == 0) return CheckConfGroupId(groupId) == 0 ? 1u : 0u;
    FreeConfGroup(groupId);
    return 1u;
  });
  return OkOrError(call, done);
}

extern "C" VXQ_API int32_t TqmJoinConfGroup(int32_t groupId, int32_t ch, int32_t joinMode, int32_t mixerVolume,
                                            int32_t create, int32_t leave) {
  ApiCall call(ChLine(ch), "<API> TqmJoinConfGroup(%d,%d,%d,%d,%d,%d): ", groupId, ch, joinMode, mixerVolume, create,
               leave);
  ChannelRecord* r = ConfChannel(call, ch);
  if (r == nullptr) return -1;
  const uint32_t done = UnderConfLock(
      [&] { return JoinConfGroup(groupId, r, uint16_t(joinMode & 0xFFFF), mixerVolume, create, leave); });
  return OkOrError(call, done);
}

extern "C" VXQ_API int32_t TqmSetContactInConf(int32_t groupId, int32_t chA, int32_t chB, int32_t flag) {
  ApiCall call(ChLine(chB), "<API> TqmSetContactInConf(%d,%d,%d,%d): ", groupId, chA, chB, flag);
  if (!call.CheckOpen() || !call.CheckCh(chA) || !call.CheckCh(chB)) return -1;
  const int32_t result = UnderConfLock([&] { return SetContactInConf(groupId, chA, chB, flag); });
  if (result == -1) return call.ReturnError();
  call.Finish("return=OK");
  return result;
}

extern "C" VXQ_API int32_t TqmExitConfGroup(int32_t ch, int32_t freeIfEmpty) {
  ApiCall call(ChLine(ch), "<API> TqmExitConfGroup(%d,%d): ", ch, freeIfEmpty);
  ChannelRecord* r = ConfChannel(call, ch);
  if (r == nullptr) return -1;
  // The board drops the channel's contacts first, whether or not it is in a group.
  HwSetFlag(r->Board, int32_t(r->BoardCh), kFlagContactOn, -1, 0);
  const uint32_t done = UnderConfLock([&] { return ExitConfGroup(r, freeIfEmpty); });
  return OkOrError(call, done);
}

extern "C" VXQ_API int32_t TqmGetConfCfgInfo(uint16_t* maxMember, uint16_t* maxSpeaker, uint16_t* maxSpeaking,
                                             uint16_t* maxSilenceTime) {
  ApiCall call(PlainLine(), "<API> TqmGetConfCfgInfo(0x%08lx,0x%08lx,0x%08lx,0x%08lx): ", Address(maxMember),
               Address(maxSpeaker), Address(maxSpeaking), Address(maxSilenceTime));
  if (!call.CheckOpen()) return -1;
  const uint16_t groups =
      UnderConfLock([&] { return GetConfCfgInfo(maxMember, maxSpeaker, maxSpeaking, maxSilenceTime); });
  return call.ReturnInt(groups);
}

extern "C" VXQ_API int32_t TqmGetTotalConfGroup(void) {
  ApiCall call(PlainLine(), "<API> TqmGetTotalConfGroup(): ");
  if (!call.CheckOpen()) return -1;
  return call.ReturnInt(ConfGroupCount.load());
}

extern "C" VXQ_API int32_t TqmGetConfGrpId(uint32_t* ids) {
  ApiCall call(PlainLine(), "<API> TqmGetConfGrpId(0x%08lx): ", Address(ids));
  if (!call.CheckOpen()) return -1;
  UnderConfLock([&] {
    GetConfGrpIds(ids);
    return 0;
  });
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmValidateGrpId(int32_t groupId) {
  ApiCall call(PlainLine(), "<API> TqmValidateGrpId(%d): ", groupId);
  if (!call.CheckOpen()) return -1;
  const uint32_t registered = UnderConfLock([&] { return IsConfGroupRegistered(groupId); });
  call.Finish("return=OK");
  return int32_t(registered);
}

extern "C" VXQ_API int32_t TqmSetListenVlmInConf(int32_t ch, int32_t volume) {
  ApiCall call(ChLine(ch), "<API> TqmSetListenVlmInConf(%d, %d): ", ch, volume);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  if (volume < -7 || volume > 6) return -1;  // refused without a text or a line
  ChannelRecord* r = AppChannel(ch);
  HwSetFlag(r->Board, int32_t(r->BoardCh), kFlagListenVolume, volume, 0);
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmGetConfGrpCfgInfo(int32_t groupId, uint16_t* maxMember, uint16_t* maxSpeaker,
                                                uint16_t* maxSpeaking, uint16_t* maxSilenceTime) {
  ApiCall call(PlainLine(), "<API> TqmGetConfGrpCfgInfo(%d,0x%08lx,0x%08lx,0x%08lx,0x%08lx): ", groupId,
               Address(maxMember), Address(maxSpeaker), Address(maxSpeaking), Address(maxSilenceTime));
  if (!call.CheckOpen()) return -1;
  const uint32_t done = UnderConfLock(
      [&] { return GetConfGrpCfgInfo(groupId, maxMember, maxSpeaker, maxSpeaking, maxSilenceTime); });
  return OkOrError(call, done);
}

extern "C" VXQ_API int32_t TqmGetConfGrpInfo(int32_t groupId, uint16_t* totalMember, uint16_t* totalSpeaker,
                                             uint16_t* totalSpeaking) {
  ApiCall call(PlainLine(), "<API> TqmGetConfGrpInfo(%d,0x%08lx,0x%08lx,0x%08lx): ", groupId, Address(totalMember),
               Address(totalSpeaker), Address(totalSpeaking));
  if (!call.CheckOpen()) return -1;
  const uint32_t done =
      UnderConfLock([&] { return GetConfGrpInfo(groupId, totalMember, totalSpeaker, totalSpeaking); });
  return OkOrError(call, done);
}

extern "C" VXQ_API int32_t TqmGetConfGrpMmbrId(int32_t groupId, uint32_t* ids) {
  ApiCall call(PlainLine(), "<API> TqmGetConfGrpMmbrId(%d,0x%08lx): ", groupId, Address(ids));
  if (!call.CheckOpen()) return -1;
  const uint32_t done = UnderConfLock([&] { return GetConfGrpMmbrIds(groupId, ids); });
  return OkOrError(call, done);
}

extern "C" VXQ_API int32_t TqmGetConfGrpMmbrInfo(int32_t groupId, int32_t memberId, uint32_t* ch, uint16_t* joinMode,
                                                 uint16_t* speaking, uint32_t* silence) {
  ApiCall call(PlainLine(), "<API> TqmGetConfGrpMmbrInfo(%d,%d,0x%08lx,0x%08lx,0x%08lx,0x%08lx): ", groupId, memberId,
               Address(ch), Address(joinMode), Address(speaking), Address(silence));
  if (!call.CheckOpen()) return -1;
  const uint32_t done =
      UnderConfLock([&] { return GetConfGrpMmbrInfo(groupId, memberId, ch, joinMode, speaking, silence); });
  return OkOrError(call, done);
}

extern "C" VXQ_API int32_t TqmGetConfChInfo(int32_t ch, uint32_t* groupId, uint32_t* memberId, uint16_t* joinMode,
                                            uint16_t* speaking, uint32_t* silence) {
  ApiCall call(ChLine(ch), "<API> TqmGetConfChInfo(%d,0x%08lx,0x%08lx,0x%08lx,0x%08lx,0x%08lx): ", ch,
               Address(groupId), Address(memberId), Address(joinMode), Address(speaking), Address(silence));
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  const uint32_t done =
      UnderConfLock([&] { return GetConfChInfo(r, ch, groupId, memberId, joinMode, speaking, silence); });
  return OkOrError(call, done);
}
