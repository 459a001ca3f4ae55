/* The voice index: numbered voice segments held in memory, driver-wide
 * (the index file named at TqmStartCti, "ZkIndex.ini": [System] MaxIndexSeg
 * and one [SegNo=n] section per segment with FileName, Alias, CodecFormat,
 * StartOffset and Length) and per channel under the same numbers; a
 * channel's own segment wins over the driver-wide one.
 *
 * TqmPlayIndexString plays a string of segment numbers and aliases, such
 * as "12,hello,7", back to back in one play that ends with one
 * E_PROC_PlayEnd; TqmPlayIndexList plays a list of segment numbers. A
 * segment being played cannot be freed, and the number of segments cannot
 * change, until the play ends.
 *
 * Unless said otherwise a function returns 0 on success and -1 on failure
 * (see TqmGetLastErrMsg; code 4 when there is no index). */
#ifndef VXQ_J8_INDEX_API_H
#define VXQ_J8_INDEX_API_H

#include "vxq_types.h"

VXQ_EXTERN_C_BEGIN

VXQ_API int32_t TqmSetMaxIdxSeg(uint16_t count);
VXQ_API int32_t TqmLoadIndexData(uint16_t seg, const char* alias, int32_t codec, const char* fileName, uint32_t start,
                                 int32_t length);
VXQ_API int32_t TqmFreeIndexData(uint16_t seg);
/* The number of segment records; 0 when there is no index. */
VXQ_API int32_t TqmGetTotalIndexSeg(void);
VXQ_API int32_t TqmLoadChIndexData(int32_t ch, uint16_t seg, const char* alias, int32_t codec, const char* fileName,
                                   uint32_t start, int32_t length);
VXQ_API int32_t TqmFreeChIndexData(int32_t ch, uint16_t seg);
VXQ_API int32_t TqmPlayIndexString(int32_t ch, const char* indexString);
VXQ_API int32_t TqmPlayIndexList(int32_t ch, uint16_t count, const uint16_t* segs);
VXQ_API int32_t TqmStopPlayIndex(int32_t ch);

VXQ_EXTERN_C_END

#endif
