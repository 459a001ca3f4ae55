/* DTMF and MF reception, wait-DTMF, and DTMF and flash dialling. Unless
 * said otherwise a function returns 0 on success and -1 on failure (see
 * TqmGetLastErrMsg).
 *
 * Received digits wait in the channel's receive ring ('0'..'9', '*', '#',
 * 'A'..'D'), each reported as E_CHG_RcvDTMF with the unread count in the
 * upper and the digit in the lower 16 bits; MF digits likewise as
 * E_CHG_RcvMF. A wait-DTMF collects digits instead of the ring and ends
 * once with E_PROC_WaitDTMF and its final state. A dial string holds DTMF
 * digits, '?' (a flash of the time TqmTxFlash gave last), the flash
 * character (default '!', a flash of TqmSetTxFlashCharTime's time) and any
 * other character as a pause (DefaultTxDelayTime); the end is reported as
 * E_PROC_SendDTMF (0 sent, 1 ended by the board or stopped) and, after a
 * flash, E_PROC_SendFlash. */
#ifndef VXQ_J8_DTMF_API_H
#define VXQ_J8_DTMF_API_H

#include "vxq_types.h"

VXQ_EXTERN_C_BEGIN

/* Final states of a wait-DTMF (TqmChkWaitDtmf; 0 while it waits). */
#define TQM_WAITDTMF_WAITING 0
#define TQM_WAITDTMF_TIMEOUT 1 /* also after a cancel */
#define TQM_WAITDTMF_ENDCHAR 2
#define TQM_WAITDTMF_COUNT 3

/* The application's handler of the board's digit notifications:
 * (channel, digit, flag, user value), on the driver's board thread. */
typedef void (*TqmRxDtmfHandler)(int32_t ch, int32_t digit, int32_t flag, uintptr_t user);

/* ---- Reception ---- */
VXQ_API int32_t TqmClearRxDtmfBuf(int32_t ch);
VXQ_API int32_t TqmClearRxMFBuf(int32_t ch);
/* Only on TUP, ISDN, ISUP, tapped, SIP and media channels, and on SS1
 * channels before a call direction is set. */
VXQ_API int32_t TqmEnableRxDtmf(int32_t ch, int32_t enable);
/* The unread digits into the buffer (RxDtmfBufSize bytes, default 200),
 * kept in the ring; their count. The A form returns the driver's own copy
 * (null on failure). */
VXQ_API int32_t TqmGetDtmfStr(int32_t ch, char* digits);
VXQ_API int32_t TqmGetMFStr(int32_t ch, char* digits);
VXQ_API const char* TqmGetDtmfStrA(int32_t ch);
VXQ_API int32_t TqmGetRxDtmfLen(int32_t ch);
/* 1 and the oldest (Clr: and removes it) or newest digit, 0 when none. */
VXQ_API int32_t TqmGet1stDtmf(int32_t ch, char* digit);
VXQ_API int32_t TqmGet1stDtmfClr(int32_t ch, char* digit);
VXQ_API int32_t TqmGetLastDtmf(int32_t ch, char* digit);
/* Collects up to max_len (0..50) digits until end_char (0: none) or a gap
 * of timeout (seconds; Ex: milliseconds) between digits; the digits
 * already in the ring count first. keep_end keeps the end character. */
VXQ_API int32_t TqmSetWaitDtmf(int32_t ch, uint16_t timeout_s, uint16_t max_len, char end_char, int32_t keep_end);
VXQ_API int32_t TqmSetWaitDtmfEx(int32_t ch, uint16_t timeout_ms, uint16_t max_len, char end_char, int32_t keep_end);
/* Any of up to 16 end characters. */
VXQ_API int32_t TqmSetWaitDtmfExA(int32_t ch, uint16_t timeout_ms, uint16_t max_len, const char* end_chars,
                                  int32_t keep_end);
VXQ_API int32_t TqmCancelWaitDtmf(int32_t ch);
/* The wait state; digits (52 bytes at least) gets the collected digits. */
VXQ_API int32_t TqmChkWaitDtmf(int32_t ch, char* digits);
VXQ_API int32_t TqmSetRxDtmfHandler(int32_t ch, TqmRxDtmfHandler handler, uintptr_t user);

/* ---- Dialling ---- */
/* 1 when the channel can send DTMF (flash), else 0; the second argument is not used. */
VXQ_API int32_t TqmQueryTxDtmf(int32_t ch, int32_t unused);
VXQ_API int32_t TqmQueryTxFlash(int32_t ch, int32_t unused);
/* The board's DTMF on and off times in ms; the times set must be 40 ms or more. */
VXQ_API int32_t TqmGetTxDtmfPara(int32_t ch, uint16_t* on_ms, uint16_t* off_ms);
VXQ_API int32_t TqmSetTxDtmfPara(int32_t ch, uint16_t on_ms, uint16_t off_ms);
/* Queues the dial string (1 character up to the free room of the ring). */
VXQ_API int32_t TqmTxDtmf(int32_t ch, const char* digits);
VXQ_API int32_t TqmStopTxDtmf(int32_t ch);
/* 0 once everything is sent, else 1. */
VXQ_API int32_t TqmChkTxDtmf(int32_t ch);
/* A flash of 32..1000 ms on a channel that is not idle; Ex also sets the
 * call state (1 or 3) and whether the next dial skips the dial tone. */
VXQ_API int32_t TqmTxFlash(int32_t ch, uint16_t ms);
VXQ_API int32_t TqmTxFlashEx(int32_t ch, uint16_t ms, int32_t ch_state, uint32_t no_dial_tone);
VXQ_API int32_t TqmChkTxFlash(int32_t ch);
VXQ_API int32_t TqmSetTxFlashCharTime(int32_t ch, uint16_t ms);
/* The flash character's time in ms. */
VXQ_API int32_t TqmGetTxFlashCharTime(int32_t ch);

VXQ_EXTERN_C_END

#endif
