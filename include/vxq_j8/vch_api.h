/* Virtual channels and voice effects. A virtual channel has no line: bound
 * to a channel it takes that channel's voice from the bus, changes it by
 * the voice effect (70..220) and puts it on the channel's own bus slot, so
 * whoever listens to the channel hears the changed voice. The Zkv functions
 * work on a virtual channel's own bus links.
 *
 * These functions return 0 (or the value asked for) on success and a
 * negative number naming the failed check:
 *   TqmBindVCh         -5 API not open, -1 channel, -2 no bus or the taken
 *                      channel is no virtual channel, -1 channel type, -4
 *                      already bound, -3 no free virtual channel
 *   TqmUnBindVCh       -4 API not open, -1 channel, -2 no bus or partner no
 *                      virtual channel, -3 not bound; success: 0
 *   TqmSetVoiceEffect  -4, -1, -1 channel type, -2 not bound, -3 value
 *   TqmGetVoiceEffect  -3, -1, -2 not bound or partner
 *   TqmGetMaxVCh, TqmGetMaxFreeVCh  -1 API not open
 *   ZkvGetLinkToBus, ZkvGetVoiceEffect  -3, -1, -2 not a virtual channel
 *   the other Zkv functions  -4, -1, -2 not a virtual channel or no bus,
 *                      -3 bus slot refused (no error text) or value */
#ifndef VXQ_J8_VCH_API_H
#define VXQ_J8_VCH_API_H

#include "vxq_types.h"

VXQ_EXTERN_C_BEGIN

VXQ_API int32_t TqmBindVCh(int32_t ch);
VXQ_API int32_t TqmUnBindVCh(int32_t ch);
VXQ_API int32_t TqmSetVoiceEffect(int32_t ch, int32_t value);
VXQ_API int32_t TqmGetVoiceEffect(int32_t ch);
VXQ_API int32_t TqmGetMaxVCh(void);
VXQ_API int32_t TqmGetMaxFreeVCh(void);
VXQ_API int32_t ZkvGetLinkToBus(int32_t vch);
VXQ_API int32_t ZkvLinkToBus(int32_t vch, int32_t busSlot);
VXQ_API int32_t ZkvUnLinkToBus(int32_t vch, int32_t busSlot);
VXQ_API int32_t ZkvLinkFromBus(int32_t vch, int32_t busSlot);
VXQ_API int32_t ZkvUnLinkFromBus(int32_t vch, int32_t busSlot);
VXQ_API int32_t ZkvSetVoiceEffect(int32_t vch, int32_t value);
VXQ_API int32_t ZkvGetVoiceEffect(int32_t vch);

VXQ_EXTERN_C_END

#endif
