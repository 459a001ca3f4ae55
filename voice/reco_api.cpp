// The speech-recognition exports. Refusals they find themselves write only
// the last-error text; three of them (the count, the confidence and the
// settings) run neither the API nor the channel check.
#include "frame/api/api_call.h"
#include "frame/tables/channel_record.h"
#include "frame/api/last_error.h"
#include "frame/config/system_config.h"
#include "modules/contract/reco_contract.h"
#include "voice/reco.h"
#include "vxq_j8/reco_api.h"

namespace vxq {

namespace {

constexpr const char* kNotOpened = "Operation error: speech recognize function is not opened !!";

bool Opened(ApiCall& call) {
  if (RecoModuleOpen()) return true;
  call.FailText("%s", kNotOpened);
  return false;
}

int32_t Unloaded(ApiCall& call, const char* name) {
  return call.FailText("Operation error: %s export function \"%s\" unloaded!", RECO_MODULE_FILE, name);
}

}  // namespace

}  // namespace vxq

using namespace vxq;

extern "C" VXQ_API int32_t TqmStartRecognize(int32_t ch, int32_t param, int32_t ms) {
  ApiCall call(ChLine(ch), "<API> TqmStartRecognize(%d,%d,%d)", ch, param, ms);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  if (!Opened(call)) return -1;
  if (ms < 0) return call.FailText("Operation error: Channel=%d  time %d out of range!!", ch, ms);
  if (StartRecognize(AppChannel(ch), param, uint32_t(ms)) == 0) return call.ReturnError();
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmGetResultCount(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetResultCount(%d)", ch);
  if (!Opened(call)) return -1;
  return call.ReturnInt(RecoFunctions.GetRcount(ch));
}

extern "C" VXQ_API int32_t TqmGetCurSens(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetCurSens(%d)", ch);
  if (!Opened(call)) return -1;
  return call.ReturnInt(RecoFunctions.GetSens(ch));
}

extern "C" VXQ_API int32_t TqmGetResult(char* first, char* second, char* third, int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetResult( %08lx,%08lx,%08lx,%d): ", long(uintptr_t(first)),
               long(uintptr_t(second)), long(uintptr_t(third)), ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  if (!Opened(call)) return -1;
  const ChannelRecord* r = AppChannel(ch);
  const uint8_t result = RecoResultOf(r);
  if (result == RECO_RECOGNISED) CopyRecoTexts(r, first, second, third);
  return call.ReturnInt(result);
}

extern "C" VXQ_API int32_t TqmGetNResult(int32_t n, char* text, int32_t* confidence, int32_t size, int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetNResult(%d,%08lx,%08lx,%08x,%d): ", n, long(uintptr_t(text)),
               long(uintptr_t(confidence)), unsigned(size), ch);
  if (!call.CheckOpen() || !call.CheckCh(ch)) return -1;
  if (!Opened(call)) return -1;
  if (RecoResultOf(AppChannel(ch)) != RECO_RECOGNISED) return call.ReturnInt(0);
  return call.ReturnInt(RecoFunctions.GetNStatus(n, text, ch, size, confidence));
}

extern "C" VXQ_API int32_t TqmSetSil(int32_t ms) {
  ApiCall call(PlainLine(), "<API> TqmSetSil(%d)", ms);
  if (!RecoModuleOpen() || RecoFunctions.SetS == nullptr) return Unloaded(call, "SetS()");
  return RecoFunctions.SetS(ms) == 0 ? call.Ok() : call.FailText("Operation error: TqmSetSil(%d) refused!", ms);
}

extern "C" VXQ_API int32_t TqmSetRecoSound(int32_t floor, int32_t hypotheses, int32_t reserved) {
  ApiCall call(PlainLine(), "<API> TqmSetRecoSound(%d,%d,%d)", floor, hypotheses, reserved);
  if (!RecoModuleOpen() || RecoFunctions.SetRecoPara == nullptr) return Unloaded(call, "SetRecoSound()");
  if (RecoFunctions.SetRecoPara(floor, hypotheses, reserved) != 0) {
    return call.FailText("Operation error: TqmSetRecoSound(%d,%d,%d) refused!", floor, hypotheses, reserved);
  }
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmSetRecoTime(int32_t ms, int32_t reserved) {
  ApiCall call(PlainLine(), "<API> TqmSetRecoTime(%d,%d)", ms, reserved);
  if (!RecoModuleOpen() || RecoFunctions.SetRecoWait == nullptr) return Unloaded(call, "SetRecoWait()");
  if (RecoFunctions.SetRecoWait(ms, reserved) != 0) {
    return call.FailText("Operation error: TqmSetRecoTime(%d,%d) refused!", ms, reserved);
  }
  return call.Ok();
}
