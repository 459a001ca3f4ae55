/* Direct SS7 access below call control: whole MSUs through MTP3 in the SS7
 * server, MSUs on one ISUP or TUP circuit, MSUs straight to a signalling
 * link when the application runs its own MTP ([SS7] AppHandleMtp2Msu),
 * MTP3 destination and MTP2 link states, and the TCAP module.
 *
 * An MSU begins with its SIO, then the routing label: DPC and OPC of three
 * bytes each, low byte first. When the server reports 14-bit point codes
 * the application's MSUs carry the 14-bit label of ITU-T Q.704 instead (3
 * bytes shorter); the library converts both ways. */
#ifndef VXQ_J8_SS7_API_H
#define VXQ_J8_SS7_API_H

#include "vxq_types.h"

VXQ_EXTERN_C_BEGIN

/* An MSU of at most 273 bytes to the destination its DPC names: 0 queued,
 * -1 refused. */
VXQ_API int32_t TqmSendSs7Msu(uint16_t wMsuLength, const uint8_t* msu);
/* data (at most 264 bytes) on the circuit of an ISUP or TUP channel, behind
 * the circuit's label (ISUP: SLS and CIC; TUP: CIC); value is only logged.
 * 1 queued, 0 the send queue is full, -1 refused. */
VXQ_API int32_t TqmSendSs7MsuEx(int32_t ch, int32_t value, uint16_t wDataLength, const uint8_t* data);
/* The oldest MSU the library did not handle itself: its length (0 none),
 * -1 refused. *msu points to a copy of the MSU that stays valid until the
 * calling thread's next call of TqmGetSs7Msu or TqmGetSs7Mtp2Msu. */
VXQ_API int32_t TqmGetSs7Msu(uint8_t** msu);
/* The number of signalling links. */
VXQ_API int32_t TqmGetMaxSs7link(void);
/* As TqmGetSs7Msu for the MSUs one signalling link received (with
 * AppHandleMtp2Msu); value is only logged. */
VXQ_API int32_t TqmGetSs7Mtp2Msu(int32_t ss7link, uint32_t value, uint8_t** msu);
/* An MSU of at most 273 bytes straight to a signalling link (with
 * AppHandleMtp2Msu): 0 queued, -1 refused. */
VXQ_API int32_t TqmSendSs7Mtp2Msu(int32_t ss7link, uint16_t wMsuLength, const uint8_t* msu);
/* 1 when destination 0 is available, else 0. */
VXQ_API int32_t TqmGetMtp3State(void);
/* 1 when the destination is available, 0 not, -1 refused. */
VXQ_API int32_t TqmGetMtp3StateEx(int32_t dpcIndex);
/* The link's MTP2 status word (0xFFFFFFFF before the server reports it),
 * -1 refused. */
VXQ_API int32_t TqmGetMtp2Status(int32_t ss7link);

/* The TCAP module, reached unchanged. The values that carry addresses are
 * as wide as a pointer. The first four give -1, the last three 0, while
 * the SS7 operations are not open. */
VXQ_API int32_t TqmUserSendMessageToTcap(uint16_t length, uintptr_t message); /* 0 taken, 1 not */
VXQ_API int32_t TqmUserGetTcapDlgMessage(uintptr_t a, uintptr_t b);
VXQ_API int32_t TqmUserGetTcapCmpMessage(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d);
VXQ_API int32_t TqmUserGetLocalMessage(uintptr_t a, uintptr_t b);
VXQ_API int32_t TqmUserGetISMState(uintptr_t a, uintptr_t b);
VXQ_API int32_t TqmStartTcap(void);
VXQ_API int32_t TqmTcapGetErrorMsg(uintptr_t a);

VXQ_EXTERN_C_END

#endif
