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

VXQ_EXTERN_C_END

#endif
