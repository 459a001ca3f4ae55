// The log-setting exports.
#include "vxq_j8/log_api.h"

#include "e1/isdn/isdn_link_layer.h"
#include "e1/isdn/isdn_msg_api.h"
#include "frame/api/api_call.h"
#include "frame/api/last_error.h"
#include "frame/logs/log_files.h"

using namespace vxq;

extern "C" VXQ_API int32_t TqmSetLogEnable(int32_t logKind, int32_t logSwitch, int32_t createMode) {
  ApiCall call(PlainLine(), "<API> TqmSetLogEnable(%d, %d ,%d ): ", logKind, logSwitch, createMode);
  if (!call.CheckOpen()) return -1;
  int32_t result;
  switch (logKind) {
    case LOG_API:
    case LOG_SS1:
    case LOG_SPY_SS7:
    case LOG_SPY_SS1:
    case LOG_SPY_ISDN:
    case LOG_PCM_LINK_INFO:
      result = ApplyLogEnable(logKind, logSwitch, createMode);
      break;
    case LOG_ISDN:
      // The ISDN module keeps its own log; without it there is nothing to switch.
      if (CheckIsdnApiOpen() == 0) return -1;
      result = IsdnSetLogEnable(0, logSwitch, createMode);
      break;
    default:
      return call.Fail(ERR_PARAM, "Error: TqmSetLogEnable(%d ,%d ,%d) parameter 1 is invalid!", logKind, logSwitch,
                       createMode);
  }
  if (result == -1) return call.ReturnError();
  call.Ok();
  return result;
}

extern "C" VXQ_API int32_t TqmSetLogAttribute(int32_t hoursPerFile, int32_t keptFiles, int32_t totalFiles,
                                              const char* folder) {
  const char* text = folder != nullptr ? folder : "";
  ApiCall call(PlainLine(), "<API> TqmSetLogAttribute(%d, %d, %d, %s): ", hoursPerFile, keptFiles, totalFiles, text);
  if (!call.CheckOpen()) return -1;
  // The ISDN module's own log follows the same settings; its answer does not
  // decide ours, and asking must not leave a last error behind a success.
  if (IsdnApiIsOpen()) IsdnSetLogAttribute(0, hoursPerFile, keptFiles, totalFiles, text);
  if (ApplyLogAttribute(hoursPerFile, keptFiles, totalFiles, text) == -1) return call.ReturnError();
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmGetLogAttribute(int32_t* hoursPerFile, int32_t* keptFiles, int32_t* totalFiles,
                                              char* folder) {
  ApiCall call(PlainLine(), "<API> TqmGetLogAttribute(0x%08lx, 0x%08lx, 0x%08lx, 0x%08lx): ",
               reinterpret_cast<unsigned long>(hoursPerFile), reinterpret_cast<unsigned long>(keptFiles),
               reinterpret_cast<unsigned long>(totalFiles), reinterpret_cast<unsigned long>(folder));
  if (!call.CheckOpen()) return -1;
  CopyLogAttribute(hoursPerFile, keptFiles, totalFiles, folder);
  return call.Ok();
}
