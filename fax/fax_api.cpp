// The fax control and query exports, and the start of a fax that every
// start export shares (fax_start.h).
#include <strings.h>

#include <cstring>

#include "fax/fax_engine.h"
#include "fax/fax_record.h"
#include "fax/fax_start.h"
#include "frame/api/api_call.h"
#include "frame/api/last_error.h"
#include "frame/events/app_events.h"
#include "frame/logs/api_log.h"
#include "frame/tables/channel_record.h"
#include "platform/format.h"
#include "vxq_j8/fax_api.h"

namespace vxq {

namespace {

// Every start gives the remote identity this until the remote sends one.
constexpr const char kNoRemoteId[] = " ";

bool EndsWithNoCase(const char* name, const char* ending) {
  const size_t n = std::strlen(name), e = std::strlen(ending);
  return n >= e && strcasecmp(name + n - e, ending) == 0;
}

}  // namespace

int32_t FaxFileTypeOfName(const char* name) {
  if (EndsWithNoCase(name, ".TIF") || EndsWithNoCase(name, ".TIFF")) return kFaxFileTiff;
  if (EndsWithNoCase(name, ".FAX")) return kFaxFileG3;
  return -1;
}

bool SoftFaxChannel(ApiCall& call, const ChannelRecord* r) {
  if (r->ChType == SOFTFAX_CH) return true;
  SetLastErrCode(ERR_NOT_SUPPORTED);
  SetLastErrMsg("Error channel Type, Not SOFTFAX_CH!");
  if (call.Logging()) FinishApiLine(PlainLine(), "return=ERROR: Ch=%d not SOFTFAX_CH!", r->AppCh);
  return false;
}

ChannelRecord* FaxChannel(ApiCall& call, int32_t ch, bool softFaxOnly) {
  if (!call.CheckOpen() || !call.CheckCh(ch)) return nullptr;
  ChannelRecord* r = AppChannel(ch);
  if (softFaxOnly && !SoftFaxChannel(call, r)) return nullptr;
  return r;
}

bool FaxChannelUsable(ApiCall& call, ChannelRecord* r) {
  if (r->Fax.Usable != 0) return true;
  call.Fail(ERR_STATE, "Fax channel not usable!");
  return false;
}

void StartFax(ChannelRecord* ch) {
  FaxRecord& f = ch->Fax;
  const uint32_t old = f.State.load();
  if (EventOutputOn() && old != kFaxInit) PostEvent(E_CHG_ChState, ch->AppCh, (old << 16) | kFaxInit);
  {
    plat::CriticalSectionGuard hold(f.TextLock);
    plat::CopyText(f.RemoteId, sizeof f.RemoteId, kNoRemoteId);
  }
  f.ResultPending = 1;
  f.AbortRequest = 0;
  f.FailFlag = 0;
  f.Completed = 0;
  f.FilePending = 1;
  f.PageCount = 0;
  f.State.store(kFaxInit, std::memory_order_release);
}

}  // namespace vxq

using namespace vxq;

extern "C" VXQ_API int32_t TqmFaxStartReceive(int32_t ch, const char* szFileName) {
  const bool named = szFileName != nullptr && *szFileName != '\0';
  ApiCall call = named ? ApiCall(ChLine(ch), "<API> TqmFaxStartReceive(%d,%s): ", ch, szFileName)
                       : ApiCall(ChLine(ch), "<API> TqmFaxStartReceive(%d,NULL): ", ch);
  if (named && strnlen(szFileName, kFaxFileNameSize) >= kFaxFileNameSize) {
    return call.Fail(ERR_PARAM, "Length of filename must less than %d", int(kFaxFileNameSize));
  }
  ChannelRecord* r = FaxChannel(call, ch, false);
  if (r == nullptr) return -1;
  if (!named || std::strlen(szFileName) < 4) return call.Fail(ERR_PARAM, "FaxCh%d TqmFaxStartSend File is NULL ", ch);
  const int32_t type = FaxFileTypeOfName(szFileName);
  if (type < 0) return call.FailText("No support %s file type", szFileName);
  FaxRecord& f = r->Fax;
  if (f.State.load() != 0) return call.Fail(ERR_STATE, "Fax Ch Is Busy");
  if (!FaxChannelUsable(call, r)) return -1;
  f.FileFormat = uint8_t(type);
  plat::CopyText(f.RecvFileName, sizeof f.RecvFileName, szFileName);
  f.File = -1;
  f.IsSender = 0;
  f.PageEnded = 0;
  StartFax(r);
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmFaxStop(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmFaxStop(%d): ", ch);
  ChannelRecord* r = FaxChannel(call, ch, true);
  if (r == nullptr) return -1;
  r->Fax.AbortRequest = 1;
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmFaxSetHangup(int32_t ch, int32_t nFlag) {
  ApiCall call(ChLine(ch), "<API> TqmFaxSetHangup(%d,%d): ", ch, nFlag);
  ChannelRecord* r = FaxChannel(call, ch, false);
  if (r == nullptr) return -1;
  r->Fax.HangupAfterFax = uint32_t(nFlag);
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmFaxCheckEnd(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmFaxCheckEnd(%d): ", ch);
  ChannelRecord* r = FaxChannel(call, ch, true);
  if (r == nullptr) return -1;
  FaxRecord& f = r->Fax;
  return call.ReturnInt(int32_t(FaxEndResult(f, f.State.load() != 0)));
}

extern "C" VXQ_API int32_t TqmFaxGetChState(int32_t ch, uint16_t* pState) {
  ApiCall call(ChLine(ch), "<API> TqmFaxGetChState(%d,0x%08lx): ", ch, (unsigned long)pState);
  ChannelRecord* r = FaxChannel(call, ch, true);
  if (r == nullptr) return -1;
  if (pState == nullptr) return call.Fail(ERR_PARAM, "pState must not be NULL!");
  *pState = r->Fax.BoardFaxState.load();
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmFaxGetChStateMsg(int32_t ch, char* szMsg) {
  ApiCall call(ChLine(ch), "<API> TqmFaxGetChStateMsg(%d,0x%08lx): ", ch, (unsigned long)szMsg);
  ChannelRecord* r = FaxChannel(call, ch, true);
  if (r == nullptr) return -1;
  if (szMsg == nullptr) return call.Fail(ERR_PARAM, "szMsg must not be NULL!");
  FaxRecord& f = r->Fax;
  {
    plat::CriticalSectionGuard hold(f.TextLock);
    std::memcpy(szMsg, f.StatusText, sizeof f.StatusText);
  }
  call.Finish(" return=OK: ChStateMsg=%s", szMsg);
  return 0;
}

extern "C" VXQ_API int32_t TqmFaxGetPages(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmFaxGetPages(%d): ", ch);
  ChannelRecord* r = FaxChannel(call, ch, true);
  if (r == nullptr) return -1;
  return call.ReturnInt(int32_t(r->Fax.PageCount.load()));
}

extern "C" VXQ_API int32_t TqmFaxGetSpeed(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmFaxGetSpee(%d): ", ch);
  ChannelRecord* r = FaxChannel(call, ch, true);
  if (r == nullptr) return -1;
  const int32_t speed = int32_t(r->Fax.Speed.load());
  call.Ok();
  return speed;
}

extern "C" VXQ_API void TqmFaxSetMaxSpeed(int32_t nSpeed) {
  ApiCall call(PlainLine(), "<API> TqmFaxSetMaxSpeed(%d): ", nSpeed);
  if (nSpeed != 14400 && nSpeed != 12000 && nSpeed != 9600 && nSpeed != 4800) {
    call.FailText("parameter out of range");
    return;
  }
  FaxMaxSpeed.store(uint32_t(nSpeed));
  call.Ok();
}

extern "C" VXQ_API int32_t TqmFaxSetID(int32_t ch, const char* szId) {
  ApiCall call = szId != nullptr ? ApiCall(ChLine(ch), "<API> TqmFaxSetID(%d,%s): ", ch, szId)
                                 : ApiCall(ChLine(ch), "<API> TqmFaxSetID(%d,NULL): ", ch);
  if (szId == nullptr) return call.Fail(ERR_PARAM, "szId must not be NULL!");
  if (strnlen(szId, kFaxIdSize) >= kFaxIdSize) {
    return call.Fail(ERR_PARAM, "Length of myid must less than or equal to 20");
  }
  ChannelRecord* r = FaxChannel(call, ch, true);
  if (r == nullptr) return -1;
  FaxRecord& f = r->Fax;
  {
    plat::CriticalSectionGuard hold(f.TextLock);
    plat::CopyText(f.LocalId, sizeof f.LocalId, szId);
  }
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmFaxGetID(int32_t ch, char* szId) {
  ApiCall call(ChLine(ch), "<API> TqmFaxGetID(%d,0x%08lx): ", ch, (unsigned long)szId);
  ChannelRecord* r = FaxChannel(call, ch, true);
  if (r == nullptr) return -1;
  if (szId == nullptr) return call.FailText("#%d TqmFaxGetID ID is NULL!", ch);
  FaxRecord& f = r->Fax;
  {
    plat::CriticalSectionGuard hold(f.TextLock);
    std::memcpy(szId, f.RemoteId, sizeof f.RemoteId);
  }
  call.Finish("return=OK:  RcvFaxID=%s", szId);
  return 0;
}

extern "C" VXQ_API int32_t TqmFaxGetDcnTag(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmFaxGetDcnTag(%d): ", ch);
  ChannelRecord* r = FaxChannel(call, ch, true);
  if (r == nullptr) return -1;
  const uint8_t tag = r->Fax.DcnTag.load();
  return call.ReturnInt(tag == 2 ? 0 : tag);
}

extern "C" VXQ_API int32_t TqmFaxGetMode(int32_t ch, uint32_t* pDirection, uint32_t* pMode, uint32_t* pEcm) {
  ApiCall call(ChLine(ch), "<API> TqmFaxGetMode(%d): ", ch);
  ChannelRecord* r = FaxChannel(call, ch, true);
  if (r == nullptr) return -1;
  if (pDirection == nullptr || pMode == nullptr || pEcm == nullptr) {
    return call.Fail(ERR_PARAM, "Output pointer must not be NULL!");
  }
  FaxRecord& f = r->Fax;
  if (f.State.load() == 0) {
    call.Ok();
    return 0;
  }
  const bool sending = f.IsSender != 0;
  *pDirection = sending ? 1 : 0;
  *pMode = sending ? f.SendFine.load() : f.RecvFine.load();
  *pEcm = f.Ecm.EcmInUse.load();
  call.Ok();
  return 1;
}

extern "C" VXQ_API int32_t TqmFaxSetTransMode(int32_t ch, int32_t nMode) {
  ApiCall call(ChLine(ch), "<API> TqmFaxSetTransMode(%d, %d): ", ch, nMode);
  ChannelRecord* r = FaxChannel(call, ch, true);
  if (r == nullptr) return -1;
  const uint32_t on = nMode != 0 ? 1 : 0;
  r->Fax.Ecm.EcmEnabled = on;
  r->Fax.Ecm.EcmMode = on;
  call.Ok();
  return 1;
}

extern "C" VXQ_API int32_t TqmFaxSetSendMode(int32_t ch, int32_t nMode) {
  ApiCall call(ChLine(ch), "<API> TqmFaxSetSendMode(%d,%d): ", ch, nMode);
  ChannelRecord* r = FaxChannel(call, ch, false);
  if (r == nullptr) return -1;
  r->Fax.SendFine = uint32_t(nMode) & 1u;
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmFaxGetRcvBytes(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmFaxGetRcvBytes(%d): ", ch);
  ChannelRecord* r = FaxChannel(call, ch, true);
  if (r == nullptr) return -1;
  const FaxRecord& f = r->Fax;
  return call.ReturnInt(f.IsSender != 0 ? 0 : f.PageLength.load());
}

extern "C" VXQ_API int32_t TqmFaxGetSendBytes(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmFaxGetSendBytes(%d): ", ch);
  ChannelRecord* r = FaxChannel(call, ch, true);
  if (r == nullptr) return -1;
  const FaxRecord& f = r->Fax;
  return call.ReturnInt(f.IsSender != 0 ? int32_t(f.PageTotal.load()) - f.PageLength.load() : 0);
}

extern "C" VXQ_API int32_t TqmFaxGetAllBytes(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmFaxGetAllBytes(%d): ", ch);
  ChannelRecord* r = FaxChannel(call, ch, true);
  if (r == nullptr) return -1;
  const FaxRecord& f = r->Fax;
  return call.ReturnInt(f.IsSender != 0 ? int32_t(f.PageTotal.load()) : 0);
}

extern "C" VXQ_API int32_t TqmFaxGetFailReason(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmFaxGetFailReason(%d): ", ch);
  ChannelRecord* r = FaxChannel(call, ch, true);
  if (r == nullptr) return -1;
  const FaxRecord& f = r->Fax;
  return call.ReturnInt(f.AuxCount > 2 ? int32_t(TQM_FAX_FAIL_REPEATED_COMMANDS) : f.FailReason.load());
}
