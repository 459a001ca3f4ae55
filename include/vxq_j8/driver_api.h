/* Driver-wide exports: start and close, last error, API log mode and range. */
#ifndef VXQ_J8_DRIVER_API_H
#define VXQ_J8_DRIVER_API_H

#include "vxq_types.h"

VXQ_EXTERN_C_BEGIN

/* Last error of any thread: code (0..65535) and text (at most 299 characters). */
VXQ_API int32_t TqmGetLastErrMsg(char* buffer);
VXQ_API const char* TqmGetLastErrMsgA(void);
VXQ_API int32_t TqmGetLastErrCode(void);

/* API log mode word (0..5) and the channel / event-code filter of the API log. */
VXQ_API int32_t TqmSetDV(int32_t mode);
VXQ_API uint32_t TqmGetDV(void);
VXQ_API int32_t TqmSetApiLogRange(int32_t chMin, int32_t chMax, int32_t evMin, int32_t evMax);
VXQ_API int32_t TqmSetLogOutput(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f);

VXQ_EXTERN_C_END

#endif
