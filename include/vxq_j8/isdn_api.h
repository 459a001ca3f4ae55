/* ISDN (DSS1) links. A link is named by its local PCM number. */
#ifndef VXQ_J8_ISDN_API_H
#define VXQ_J8_ISDN_API_H

#include "vxq_types.h"

VXQ_EXTERN_C_BEGIN

/* The link's LAPD state as the board and the ISDN module last reported it:
 * status3..status1 are the board's three status words in reverse order
 * (status1: layer 1 in synchronisation, status2: D channel open, status3:
 * the layer-2 state the module reported: 4 released, 5 establishing, 6
 * releasing, 7 established, 8 timer recovery, 1 stopped); cmdLow and
 * cmdHigh the module's last LAPD command (cmdLow: what the board was asked
 * to do | layer-2 state << 8; cmdHigh: TEI | SAPI << 8). Each change of the
 * status words is also posted as E_CHG_ISDNStatus with the PCM number. */
VXQ_API int32_t TqmISDNGetStatus(int32_t pcm, uint32_t* status3, uint32_t* status2, uint32_t* status1,
                                 uint32_t* cmdLow, uint32_t* cmdHigh);

/* ---- ISDN channels (ISDN_USER_CH, ISDN_NET_CH) ----
 * Each returns -1 on failure with the last error set; other channel types
 * are refused with code 6. */

/* The called sub-address the next TqmAutoDial sends: a text of at most 20
 * characters, or (Ex) length bytes, 1..20. */
VXQ_API int32_t TqmISDNSetDialSubAddr(int32_t ch, const char* subAddress);
VXQ_API int32_t TqmISDNSetDialSubAddrEx(int32_t ch, const char* subAddress, uint8_t length);
/* The presentation of the calling number sent (0 allowed, 1 restricted). */
VXQ_API int32_t TqmISDNSetCallerIdPresent(int32_t ch, uint8_t presentation);
/* The calling sub-address sent, as text or (Ex) bytes, and read back. */
VXQ_API int32_t TqmISDNSetTxSubAddr(int32_t ch, const char* subAddress);
VXQ_API int32_t TqmISDNSetTxSubAddrEx(int32_t ch, const char* subAddress, uint8_t length);
VXQ_API int32_t TqmISDNGetTxCallerSubAddr(int32_t ch, char* buffer);
/* What the call brought: called and calling sub-address, display text,
 * progress text; each into buffer (51 bytes), returning its length. */
VXQ_API int32_t TqmISDNGetSubAddr(int32_t ch, char* buffer);
VXQ_API int32_t TqmISDNGetCallerSubAddr(int32_t ch, char* buffer);
VXQ_API int32_t TqmISDNGetDisplayMsg(int32_t ch, char* buffer);
VXQ_API int32_t TqmISDNGetProgressMsg(int32_t ch, char* buffer);
/* The cause of the channel's next hang-up: 0 normal clearing, 1 user busy,
 * 2 call rejected, 3 normal, unspecified. */
VXQ_API int32_t TqmISDNSetHangupRzn(int32_t ch, int32_t reason);

/* ---- Raw frames, with [ISDN] AutoHandleIsdn=0 ----
 * The LAPD I-frames of a PCM's D channel bypass the ISDN module: the
 * oldest received frame into buffer (room for 1024 bytes; its length, 0
 * none), a frame of 1..300 bytes to send (0, -1 when the ring is full),
 * and the count of received frames waiting. */
VXQ_API int32_t TqmGetIsdnMsu(int32_t pcm, uint8_t* buffer);
VXQ_API int32_t TqmSendIsdnMsu(int32_t pcm, uint16_t length, const uint8_t* frame);
VXQ_API int32_t TqmCheckIsdnMsu(int32_t pcm);

/* ---- Numbers, charge, user information ----
 * Type of number (0..7, as Q.931 codes it) of the called (class 1) and the
 * calling number (class 2): sent with the next call, and what an incoming
 * call brought. The charge is kept with the ISDN call; other channels
 * ignore it. TqmGetUserInfo: the user-user text of an ISDN call, the
 * caller number's digits on other channels. */
VXQ_API int32_t TqmSetNumType(int32_t ch, int32_t numberClass, int32_t type);
VXQ_API int32_t TqmGetNumType(int32_t ch, int32_t numberClass, int32_t* type);
VXQ_API int32_t TqmSetCharge(int32_t ch, int32_t charge);
VXQ_API int32_t TqmGetUserInfo(int32_t ch, char* buffer);

/* ---- Redirection of an incoming call (ISDN, ISUP, SIP channels) ----
 * The redirecting reason (Q.931 / ISUP coding), and the redirecting number
 * (ISDN channels only) into buffer (51 bytes). */
VXQ_API int32_t TqmGetRedirectionInfReason(int32_t ch);
VXQ_API int32_t TqmGetRedirectionInfNum(int32_t ch, char* buffer);

VXQ_EXTERN_C_END

#endif
