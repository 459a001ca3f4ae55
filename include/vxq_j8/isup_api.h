/* ISUP channels (type 11): user-to-user information, the application's IAM
 * and ACM images, the indicator words and preset parameters of a circuit,
 * the release cause and the call progress of an outgoing call, and the few
 * TUP exports of the same family. Unless said otherwise a function returns
 * -1 on failure (see TqmGetLastErrMsg). */
#ifndef VXQ_J8_ISUP_API_H
#define VXQ_J8_ISUP_API_H

#include "vxq_types.h"

VXQ_EXTERN_C_BEGIN

/* The oldest user-to-user information received: its channel, data and
 * length; 0, or -1 when none waits or the buffer is null. */
VXQ_API int32_t TqmIsupGetUsr(uint32_t* ch, uint8_t* buffer, uint8_t* length);
/* Sends USR with 2..130 octets of user-to-user information: 1 queued, 0 not. */
VXQ_API int32_t TqmIsupSendUsr(int32_t ch, const uint8_t* data, uint8_t length);
/* The original called number of the next IAM (ISUP, TUP, ISDN): digit count. */
VXQ_API int32_t TqmSetTxOriginalCallerID(int32_t ch, const char* number);
/* The redirecting number of every IAM while set: digit count. */
VXQ_API int32_t TqmSetTxRedirectingNum(int32_t ch, const char* number);
/* The calling party's category of the circuit's IAMs: 0. */
VXQ_API int32_t TqmSetISUPCAT(int32_t ch, uint8_t category);
/* The last IAM (type 1), ACM (6) or ANM/REL (12) as a whole message: 1; -2
 * for another type or a null pointer. */
VXQ_API int32_t TqmGetIsupUPPara(int32_t ch, uint16_t type, uint16_t* length, uint8_t* buffer);
/* An IAM (1) or ACM (6) image for the circuit's next one: 1; -3 bad image, -2 other type. */
VXQ_API int32_t TqmSetIsupUPPara(int32_t ch, uint16_t type, uint16_t* length, const uint8_t* data);
/* Sends ACM (type 6) for a pending incoming call: 1; -2 other type, -3 not pending or not sent. */
VXQ_API int32_t TqmSendIsupMsg(int32_t ch, uint16_t type);
/* The cause of the last REL sent or received (ISUP, ISDN); 0 without. */
VXQ_API int16_t TqmGetReleaseReason(int32_t ch);
/* While an outgoing call waits for answer: 1 with a CPG kept, else 0; -1 in other states. */
VXQ_API int32_t TqmIsHaveCpg(int32_t ch);
/* The kept CPG from its SIO octet and its length: 0. */
VXQ_API int32_t TqmGetCpg(int32_t ch, uint8_t* buffer, uint32_t* length);
/* TUP: the callee-hold word of a talking circuit: 0. */
VXQ_API int32_t TqmSetCalleeHoldFlag(int32_t ch, int32_t flag);
/* Indicator words: 1 calling number, 2 called number, 4 transmission medium,
 * 100 default hang-up cause, 101 original called number; 3 redirects a
 * pending incoming call (data: info, indicators, count, digits). 1. */
VXQ_API int32_t TqmSetIsupFlag(int32_t ch, int32_t type, int32_t value, uint16_t* data);
/* 1 received calling number indicators, 2 called (65535 none), 4 transmission medium: 1. */
VXQ_API int32_t TqmGetIsupFlag(int32_t ch, int32_t type, uint32_t* value);
/* TUP: type 1 the code of the last message 6, 22 or 38 received: 1. */
VXQ_API int32_t TqmGetTupFlag(int32_t ch, int32_t type, uint32_t* value);
/* A parameter preset for every IAM (message type 1) or ANM (9); length 0
 * deletes it. At most 30 of 250 octets each. 0. */
VXQ_API int32_t TqmSetIsupParameter(int32_t ch, uint8_t messageType, uint8_t code, uint16_t length,
                                    const uint8_t* data);
/* A parameter of the last IAM (1) or ACM (6) received: 0. */
VXQ_API int32_t TqmGetIsupParameter(int32_t ch, uint8_t messageType, uint8_t code, uint8_t* buffer, uint16_t size,
                                    uint16_t* length);
VXQ_API int32_t TqmSetTupParameter(int32_t ch, uint8_t messageType, uint8_t code, uint16_t length,
                                   const uint8_t* data);

VXQ_EXTERN_C_END

#endif
