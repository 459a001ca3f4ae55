/* Serial modem channels: the line functions and the receive and transmit
 * buffers of a channel whose board carries a serial modem line.
 *
 * Each function passes the board's own result back unchanged: the board
 * decides what a value means (for the buffer functions, the bytes read,
 * written, waiting or free). A function returns -1 itself only when its
 * checks fail: the driver not started, a bad channel, or a channel without
 * the function's group (line functions, buffer functions: code 3
 * "Operation not supported"). TqmClearRxBuf and TqmClearTxBuf return
 * nothing; a failure shows only in the last error. */
#ifndef VXQ_J8_SERIAL_API_H
#define VXQ_J8_SERIAL_API_H

#include "vxq_types.h"

VXQ_EXTERN_C_BEGIN

/* Line functions. */
VXQ_API int32_t TqmEnableCh(int32_t ch);
VXQ_API int32_t TqmDisableCh(int32_t ch);
VXQ_API int32_t TqmResetCh(int32_t ch);
VXQ_API int32_t TqmCheckResetCh(int32_t ch);
/* The line and the modem status register, into the byte at pValue. */
VXQ_API int32_t TqmGetLSR(int32_t ch, uint8_t* pValue);
VXQ_API int32_t TqmGetMSR(int32_t ch, uint8_t* pValue);
VXQ_API int32_t TqmGetRTS(int32_t ch);
VXQ_API int32_t TqmGetCTS(int32_t ch);
/* Whether the modem is off hook. */
VXQ_API int32_t TqmGetOH(int32_t ch);
/* Whether the modem receives a carrier. */
VXQ_API int32_t TqmDetectCarry(int32_t ch);

/* Buffer functions. */
/* Up to nLen bytes received into pBuf; never waits. */
VXQ_API int32_t TqmReadRxBuf(int32_t ch, int32_t nLen, uint8_t* pBuf);
VXQ_API int32_t TqmGetRxBufLen(int32_t ch);
VXQ_API void TqmClearRxBuf(int32_t ch);
/* Appends nLen bytes of pBuf to the transmit buffer; the board says how many it took. */
VXQ_API int32_t TqmWriteTxBuf(int32_t ch, int32_t nLen, const uint8_t* pBuf);
/* A zero-terminated text, without its zero. */
VXQ_API int32_t TqmWriteTxBuf_S(int32_t ch, const char* szText);
VXQ_API int32_t TqmWriteTxBuf_C(int32_t ch, char cChar);
/* Free bytes of the transmit buffer. */
VXQ_API int32_t TqmGetTxBufRemain(int32_t ch);
/* Bytes waiting in the transmit buffer. */
VXQ_API int32_t TqmGetTxBufLen(int32_t ch);
VXQ_API void TqmClearTxBuf(int32_t ch);

VXQ_EXTERN_C_END

#endif
