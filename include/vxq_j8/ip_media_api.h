/* IP media channels (MEDIA_CH): one RTP audio stream that the application
 * sets up itself, without call signalling. Lock the channel, read the local
 * address and port the library chose, tell the peer about them by your own
 * means, open the channel with the peer's address, port and payload type,
 * update or close the stream, and unlock the channel. Play, record and
 * DTMF work on an open channel as on any channel; digits from the peer
 * (RTP telephone events) arrive as received DTMF.
 *
 * Order: lock -> (get) -> open -> (update) -> close -> unlock; unlock also
 * works on an open channel and releases its stream. Each function returns
 * 0 on success and -1 on failure (see TqmGetLastErrMsg). */
#ifndef VXQ_J8_IP_MEDIA_API_H
#define VXQ_J8_IP_MEDIA_API_H

#include "vxq_types.h"

VXQ_EXTERN_C_BEGIN

/* The stream's parameters, 124 bytes, little-endian. */
typedef struct MediaChParam {
  uint32_t Mode;              /* 0 send and receive, 1 send only, 2 receive only */
  char LocalAddr[52];         /* dotted IPv4 text, zero-terminated */
  uint32_t LocalPort;         /* local RTP port (even) */
  char RemoteAddr[52];        /* dotted IPv4 text, zero-terminated */
  uint32_t RemotePort;
  uint32_t PayloadType;       /* 0 G.711 mu-law, 8 G.711 A-law, 18 G.729 */
  uint32_t EventPayloadType;  /* RTP telephone events (101 by default) */
} MediaChParam;

#ifdef __cplusplus
static_assert(sizeof(MediaChParam) == 124, "MediaChParam is 124 bytes");
static_assert(offsetof(MediaChParam, LocalPort) == 56 && offsetof(MediaChParam, RemoteAddr) == 60 &&
                  offsetof(MediaChParam, RemotePort) == 112 && offsetof(MediaChParam, PayloadType) == 116 &&
                  offsetof(MediaChParam, EventPayloadType) == 120,
              "MediaChParam layout");
#else
_Static_assert(sizeof(MediaChParam) == 124, "MediaChParam is 124 bytes");
#endif

VXQ_API int32_t TqmLockMediaCh(int32_t ch);
VXQ_API int32_t TqmGetMediaChParam(int32_t ch, MediaChParam* param);
VXQ_API int32_t TqmOpenMediaCh(int32_t ch, const MediaChParam* param);
VXQ_API int32_t TqmUpdateMediaCh(int32_t ch, const MediaChParam* param);
VXQ_API int32_t TqmCloseMediaCh(int32_t ch);
VXQ_API int32_t TqmUnlockMediaCh(int32_t ch);

VXQ_EXTERN_C_END

#endif
