// The last error as the application reads it. These work before a start.
#include "frame/api/api_call.h"
#include "frame/api/last_error.h"
#include "vxq_j8/driver_api.h"

using namespace vxq;

extern "C" VXQ_API int32_t TqmGetLastErrMsg(char* buffer) {
  ApiCall call(PlainLine(), "<API> TqmGetLastErrMsg(0x%08lx): ", reinterpret_cast<unsigned long>(buffer));
  // Nothing to copy into; the last error stays the caller's to read.
  if (buffer == nullptr) return call.ReturnInt(-1);
  CopyLastErrMsg(buffer);
  return call.Ok();
}

extern "C" VXQ_API const char* TqmGetLastErrMsgA(void) {
  ApiCall call(PlainLine(), "<API> TqmGetLastErrMsgA(): ");
  call.Ok();
  return LastErrMsgAddress();
}

extern "C" VXQ_API int32_t TqmGetLastErrCode(void) { return GetLastErrCode(); }
