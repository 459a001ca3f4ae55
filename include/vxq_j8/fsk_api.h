/* FSK sending and reception, ring detection and caller ID.
 *
 * Sending: the modulator (Bell 202 by default: 1200 Hz for 1, 2200 Hz for
 * 0, 1200 baud) plays a bit stream, first bit in bit 0 of the first byte;
 * TqmTransFskData frames bytes into such a stream (channel seizure 0101...,
 * marks, each byte as start bit, 8 data bits from bit 0, stop bit, then 16
 * marks). The end posts E_PROC_SendFSK (0 played out, 1 stopped).
 *
 * Reception: the board's FSK receiver collects bytes until an end-code run
 * (TqmStartRcvFSK), or a message behind a mark code with a one-byte
 * (_II) or two-byte (_III) length, or the length or time limit; the end
 * posts E_PROC_RcvFSK with the reason (TQM_RCVFSK_*).
 *
 * Ring and caller ID: ring counts, the ring flag, and the caller's number
 * and name received between the rings (FSK frames of the board's caller-ID
 * receiver, or DTMF digits).
 *
 * Unless said otherwise a function returns 0 on success and -1 on failure
 * (see TqmGetLastErrMsg). */
#ifndef VXQ_J8_FSK_API_H
#define VXQ_J8_FSK_API_H

#include "vxq_types.h"

VXQ_EXTERN_C_BEGIN

/* Frequencies and rate 300..3400, amplitude 0..255; for every channel. */
VXQ_API int32_t TqmSetFskPara(int32_t nFreqBit0, int32_t nFreqBit1, int32_t nBaudrate, int32_t nMdlAmp);
VXQ_API int32_t TqmGetFskPara(int32_t* pnFreqBit0, int32_t* pnFreqBit1, int32_t* pnBaudrate, int32_t* pnMdlAmp);
/* Frames nDataLen bytes into pbBits, which holds (bit count + 7) / 8 bytes
 * (2 more with [FSKConfig] IsZXJ10); the bit count
 * nSeizureBits + nMarkBits + 10 * nDataLen + 16. */
VXQ_API int32_t TqmTransFskData(const uint8_t* pbData, int32_t nDataLen, int32_t nSeizureBits, int32_t nMarkBits,
                                uint8_t* pbBits);
VXQ_API int32_t TqmStartSendFSK(int32_t ch, const uint8_t* pbBits, uint32_t dwBits);
/* 1 while sending, else 0. */
VXQ_API int32_t TqmCheckSendFsk(int32_t ch);
VXQ_API int32_t TqmStopSendFsk(int32_t ch);

#define TQM_RCVFSK_RECEIVING 0
#define TQM_RCVFSK_TIMEOUT 1   /* time limit, or the board ended without a result */
#define TQM_RCVFSK_END_CODE 2  /* the end-code run arrived */
#define TQM_RCVFSK_MAX_LEN 3   /* the length limit was reached */
#define TQM_RCVFSK_MESSAGE 4   /* a whole message behind a mark code */
#define TQM_RCVFSK_STOPPED 5   /* TqmStopRcvFSK */

VXQ_API int32_t TqmStartRcvFSK(int32_t ch, uint16_t wTimeOut, uint16_t wMaxLen, uint8_t ucEndCode,
                               uint16_t wEndCodeCount);
VXQ_API int32_t TqmStartRcvFSK_II(int32_t ch, uint16_t wTimeOut, uint16_t wMaxLen, const uint8_t* pucMarkCodes,
                                  uint8_t ucMarkCodeCount);
VXQ_API int32_t TqmStartRcvFSK_III(int32_t ch, uint16_t wTimeOut, uint16_t wMaxLen, const uint8_t* pucMarkCodes,
                                   uint8_t ucMarkCodeCount);
VXQ_API int32_t TqmClearRcvFSKBuf(int32_t ch);
/* The end reason (TQM_RCVFSK_*). */
VXQ_API int32_t TqmCheckRcvFSK(int32_t ch);
/* Copies the result (up to 1024 bytes) into pucBuf: its length. */
VXQ_API int32_t TqmGetRcvFSK(int32_t ch, uint8_t* pucBuf);
VXQ_API int32_t TqmStopRcvFSK(int32_t ch);

VXQ_API int32_t TqmQueryOpRingDetect(int32_t ch);
VXQ_API int32_t TqmGetRingFlag(int32_t ch);
VXQ_API int32_t TqmGetRingCount(int32_t ch);
VXQ_API int32_t TqmGetCallBackRingCount(int32_t ch);
VXQ_API int32_t TqmClearRingCount(int32_t ch);
/* 1 when the channel reports caller ID, else 0. */
VXQ_API int32_t TqmChkOpCallerId(int32_t ch);
/* The buffers hold 256 bytes; the results are zero-terminated. */
VXQ_API int32_t TqmGetCallerName(int32_t ch, char* szName);
VXQ_API int32_t TqmGetCallerId(int32_t ch, char* szCallerId);
/* The driver's own copy of the number, or null. */
VXQ_API const char* TqmGetCallerIdA(int32_t ch);
/* The raw caller-ID message (up to 255 bytes, not terminated): its length. */
VXQ_API int32_t TqmGetCallerIdEx(int32_t ch, uint8_t* pBuf);
VXQ_API int32_t TqmClearCallerId(int32_t ch);
VXQ_API int32_t TqmClearCallerIdEx(int32_t ch);
VXQ_API int32_t TqmGetUserCallerId(int32_t ch, char* szCallerId);
/* The older entry point: a single data message built from the stored
 * number into pBuf (at least 300 bytes); 1, or 0 without a number. */
VXQ_API int32_t GetCallerId(int32_t ch, uint8_t* pBuf);

VXQ_EXTERN_C_END

#endif
