/* SIP and IP channels: registration of a whole SIP board, of a range of
 * channels under one account, or of one channel, and what the registrars
 * answered; dialog-event subscriptions; call forwarding and blind
 * transfer with its progress; the codec and the Contact list of a call;
 * a channel's own local address; the public address a STUN server sees.
 *
 * Registrations: expires is in seconds, kept within 300..3600; 0 ends the
 * registration made before (refused when there is none). A channel belongs
 * to at most one registration: its own, a range's or its board's; a range
 * ends only as the same range. The request goes out at once and the
 * registrar's answer comes later: while it is awaited the channels report
 * ChState 151, after a refusal 152 (the reason in the status queries'
 * buffer). Passwords are never written to a log.
 *
 * Unless said otherwise a function returns 0 (or the value asked for) on
 * success and -1 on failure (see TqmGetLastErrMsg). */
#ifndef VXQ_J8_SIP_API_H
#define VXQ_J8_SIP_API_H

#include "vxq_types.h"

VXQ_EXTERN_C_BEGIN

/* The public address a STUN server reported: a 16-bit port, two bytes of
 * padding, the IPv4 address in host byte order. */
typedef struct IpStunAddress {
  uint16_t Port;
  uint16_t Pad;
  uint32_t Addr;
} IpStunAddress;

#ifdef __cplusplus
static_assert(sizeof(IpStunAddress) == 8, "IpStunAddress is 8 bytes");
#else
_Static_assert(sizeof(IpStunAddress) == 8, "IpStunAddress is 8 bytes");
#endif

/* Texts of at most 511 characters; password and realm may be empty (realm:
 * the one the registrar's challenge names). */
VXQ_API int32_t TqmSipBoardRegister(int32_t board, const char* server, const char* user, const char* password,
                                    const char* realm, int32_t expires);
VXQ_API int32_t TqmSipMultiChRegister(int32_t ch1, int32_t ch2, const char* server, const char* user,
                                      const char* password, const char* realm, int32_t expires);
VXQ_API int32_t TqmSipChRegister(int32_t ch, const char* server, const char* user, const char* password,
                                 const char* realm, int32_t expires);
/* The registration's id (1 or more) once the registrar accepted it; else -1,
 * with the reason of a refusal copied into buffer (512 bytes, may be null). */
VXQ_API int32_t TqmSipGetBoardRegStatus(int32_t board, char* buffer);
VXQ_API int32_t TqmSipGetChRegStatus(int32_t ch, char* buffer);

/* A SUBSCRIBE for the target's dialog events. */
VXQ_API int32_t TqmSipSubScribe(int32_t ch, const char* target);
/* Incoming calls to the channel are redirected (302) to the number or URI;
 * an empty text ends the forwarding. */
VXQ_API int32_t TqmIpSetForwardNum(int32_t ch, const char* number);
/* Blind transfer of the channel's call (REFER) and its progress: 0 idle,
 * 1 trying, 2 ringback, 3 successful, 4 failed, 40 no transfer. */
VXQ_API int32_t TqmIpInitiateTransfer(int32_t ch, const char* target);
VXQ_API int32_t TqmSipGetReferStatus(int32_t ch);
/* The codec of the call's RTP payload: 6 A-law, 7 mu-law, 131 G.729, 49 GSM,
 * -1 none yet. TqmIpGetUsingCodecType is the same function. */
VXQ_API int32_t TqmIpGetSessionCodecType(int32_t ch);
VXQ_API int32_t TqmIpGetUsingCodecType(int32_t ch);
/* Field 1: the Contacts of the request that set up the call, each a
 * zero-terminated text, then one more zero. *size: the buffer's capacity
 * in, the bytes the whole list takes out (-1 when it did not fit). */
VXQ_API int32_t TqmIpGetMessageField(int32_t ch, int32_t field, char* buffer, uint32_t* size);
/* Type 1: the channel's own local IP address (dotted text) in place of the
 * board's; refused while the channel or its board is registered. */
VXQ_API int32_t TqmSetIpFlag(int32_t ch, int32_t type, const char* text);
/* Asks the STUN server ("host[:port]") from the local port; result gets the
 * public address. Returns the NAT type (an override of 1..8 replaces the one
 * found; larger values count as 8). */
VXQ_API int32_t TqmIPGetStunPublicIP(int32_t board, uint16_t port, int32_t dspParam, const char* server,
                                     IpStunAddress* result, int32_t natOverride);

VXQ_EXTERN_C_END

#endif
