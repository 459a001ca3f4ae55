// The voice-index exports. The exports that change the driver-wide index
// run no frame check (the index has its own readiness test).
#include <cstring>

#include "frame/api/api_call.h"
#include "frame/tables/channel_record.h"
#include "frame/config/debug_config.h"
#include "frame/api/last_error.h"
#include "voice/index_play.h"
#include "voice/play_control.h"
#include "voice/play_engine.h"
#include "vxq_j8/index_api.h"

namespace vxq {

namespace {

constexpr uint32_t kNameSize = 260;

int32_t Done(ApiCall& call, uint32_t ok) { return ok != 0 ? call.Ok() : call.ReturnError(); }

const char* Shown(const char* s) { return s != nullptr ? s : "NULL"; }

// The play capability, with the result line the index plays write.
bool PlayCapOk(ApiCall& call, ChannelRecord* r) {
  if (r->Play.PlayCap != 0) return true;
  SetLastError(ERR_NOT_SUPPORTED, "Play operation not supported!");
  call.ReturnError();
  return false;
}

// The frame of the two plays: API, index, channel, capability, output.
ChannelRecord* IndexPlayChannel(ApiCall& call, int32_t ch) {
  if (!call.CheckOpen()) return nullptr;
  if (CheckIndexReady() == 0) {
    call.ReturnError();
    return nullptr;
  }
  if (!call.CheckCh(ch)) return nullptr;
  ChannelRecord* r = AppChannel(ch);
  if (!PlayCapOk(call, r)) return nullptr;
  if (r->ExclusiveOutputCap != 0 && CheckChOutputIdle(r, OUTPUT_FOR_PLAY) == 0) return nullptr;
  ReapplyStopPlayFlags(r);
  return r;
}

}  // namespace

}  // namespace vxq

using namespace vxq;

extern "C" VXQ_API int32_t TqmSetMaxIdxSeg(uint16_t count) {
  ApiCall call(PlainLine(), "<API> TqmSetMaxIdxSeg(%u): ", unsigned(count));
  return Done(call, ResizeIndexSegTable(count));
}

extern "C" VXQ_API int32_t TqmLoadIndexData(uint16_t seg, const char* alias, int32_t codec, const char* fileName,
                                            uint32_t start, int32_t length) {
  if (fileName != nullptr && std::strlen(fileName) >= kNameSize) {
    SetLastError(ERR_PARAM, "Length of pVocFile must less than %d", int(kNameSize));
    return -1;
  }
  ApiCall call(PlainLine(), "<API> TqmLoadIndexData(%u, %s, %d, %s, %u, %d): ", unsigned(seg), Shown(alias), codec,
               Shown(fileName), start, length);
  if (CheckIndexReady() == 0) return call.ReturnError();
  return Done(call, LoadIndexSeg(seg, alias, codec, fileName, start, length));
}

extern "C" VXQ_API int32_t TqmFreeIndexData(uint16_t seg) {
  ApiCall call(PlainLine(), "<API> TqmFreeIndexData(%u): ", unsigned(seg));
  if (CheckIndexReady() == 0) return call.ReturnError();
  return Done(call, FreeIndexSeg(seg));
}

extern "C" VXQ_API int32_t TqmGetTotalIndexSeg(void) {
  ApiCall call(PlainLine(), "<API> TqmGetTotalIndexSeg(): ");
  if (CheckIndexReady() == 0) {
    call.ReturnError();
    return 0;
  }
  return call.ReturnInt(int32_t(GetTotalIndexSeg()));
}

extern "C" VXQ_API int32_t TqmLoadChIndexData(int32_t ch, uint16_t seg, const char* alias, int32_t codec,
                                              const char* fileName, uint32_t start, int32_t length) {
  ApiCall call(ChLine(ch), "<API> TqmLoadChIndexData(%d, %u, %s, %d, %s, %u, %d): ", ch, unsigned(seg), Shown(alias),
               codec, Shown(fileName), start, length);
  if (!call.CheckCh(ch)) return -1;
  if (CheckIndexReady() == 0) return call.ReturnError();
  return Done(call, LoadChIndexSeg(ch, seg, alias, codec, fileName, start, length));
}

extern "C" VXQ_API int32_t TqmFreeChIndexData(int32_t ch, uint16_t seg) {
  ApiCall call(ChLine(ch), "<API> TqmFreeChIndexData(%d, %u): ", ch, unsigned(seg));
  if (!call.CheckCh(ch)) return -1;
  if (CheckIndexReady() == 0) return call.ReturnError();
  return Done(call, FreeChIndexSeg(ch, seg));
}

extern "C" VXQ_API int32_t TqmPlayIndexString(int32_t ch, const char* indexString) {
  const char* s = Shown(indexString);
  const bool cut = std::strlen(s) >= 901;
  ApiCall call(ChLine(ch), cut ? "<API> TqmPlayIndexString(%d, %.900s...): " : "<API> TqmPlayIndexString(%d, %s): ",
               ch, s);
  ChannelRecord* r = IndexPlayChannel(call, ch);
  if (r == nullptr) return -1;
  plat::CriticalSectionGuard guard(r->Play.ChLock);
  return Done(call, StartPlayIndexString(r, indexString));
}

extern "C" VXQ_API int32_t TqmPlayIndexList(int32_t ch, uint16_t count, const uint16_t* segs) {
  ApiCall call(ChLine(ch), "<API> TqmPlayIndexList(%d, %hd, 0x%08lx): ", ch, short(count), long(uintptr_t(segs)));
  ChannelRecord* r = IndexPlayChannel(call, ch);
  if (r == nullptr) return -1;
  plat::CriticalSectionGuard guard(r->Play.ChLock);
  return Done(call, StartPlayIndexList(r, count, segs));
}

extern "C" VXQ_API int32_t TqmStopPlayIndex(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmStopPlayIndex(%d): ", ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  ChannelRecord* r = AppChannel(ch);
  if (!PlayCapOk(call, r)) return -1;
  plat::CriticalSectionGuard guard(r->Play.ChLock);
  return Done(call, StopPlayIndex(r, CHKPLAY_APPLICATION_END));
}
