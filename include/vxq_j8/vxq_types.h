/* Basic types and the export marker shared by every public header. */
#ifndef VXQ_J8_VXQ_TYPES_H
#define VXQ_J8_VXQ_TYPES_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define VXQ_API __attribute__((visibility("default")))
#else
#define VXQ_API
#endif

#ifdef __cplusplus
#define VXQ_EXTERN_C_BEGIN extern "C" {
#define VXQ_EXTERN_C_END }
#else
#define VXQ_EXTERN_C_BEGIN
#define VXQ_EXTERN_C_END
#endif

#endif
