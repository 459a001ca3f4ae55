/* PCM links (E1/T1): the number of links, a link's configuration, clock
 * mode, power-down and status word, the timeslot/channel conversions and
 * a channel's CB status word. A link is named by its local PCM number,
 * 0 .. TqmGetMaxPcm()-1. Unless said otherwise a function returns 0 on
 * success and -1 on failure (see TqmGetLastErrMsg). */
#ifndef VXQ_J8_PCM_API_H
#define VXQ_J8_PCM_API_H

#include "vxq_types.h"

VXQ_EXTERN_C_BEGIN

/* Signalling modes of TqmGetPcmInfo. */
#define TQM_PCM_ISDN_USER 0
#define TQM_PCM_SS1 1
#define TQM_PCM_ISDN_NET 2
#define TQM_PCM_SS7 7

/* Bit 1 of a link status word: synchronisation lost. */
#define TQM_PCM_SYNC_LOST 0x0002

/* The number of PCM links configured ([PcmInfo] TotalPcm). */
VXQ_API int32_t TqmGetMaxPcm(void);
/* The link's signalling mode, board (-1: a link without a board), number on
 * its board, timeslot-16 use, receiver mode (bits 0..1: clock mode) and the
 * two auto-call words. */
VXQ_API int32_t TqmGetPcmInfo(int32_t pcm, uint32_t* ssxMode, uint32_t* board, uint32_t* boardPcm,
                              uint32_t* ts16UseMode, uint32_t* rcvrMode, uint32_t* autoCall1, uint32_t* autoCall2);
/* Only clock mode 0 is accepted; the board's other links then take their
 * clock from the line (mode 2). The link's board must have opened the clock. */
VXQ_API int32_t TqmSetPcmClockMode(int32_t pcm, int32_t clockMode);
/* The low byte of value goes to the board. */
VXQ_API int32_t TqmSetPcmPowerDown(int32_t pcm, int32_t value);
/* The last status word the board reported (0xFFFF before the first one). */
VXQ_API int32_t TqmGetPcmLinkStatus(int32_t pcm, uint16_t* status);
/* The application channel of a timeslot (0..31), -1 on failure. */
VXQ_API int32_t TqmPcmTsToCh(int32_t pcm, int32_t ts);
/* The local PCM number and timeslot of a channel (both -1 for a channel on
 * no PCM link); returns the PCM number. */
VXQ_API int32_t TqmChToPcmTs(int32_t ch, uint32_t* pcm, uint32_t* ts);
/* The channel's CB status word, as the board last reported it. */
VXQ_API int32_t TqmGetCbChStatus(int32_t ch, uint16_t* status);

VXQ_EXTERN_C_END

#endif
