// TUP's back ends of the call-control exports: the common ones and the
// TUP-only ones (the original called number, the message parameters the
// application sets and reads).
#pragma once

#include <cstdint>

namespace vxq {

struct ChannelRecord;

// The circuit's application channel (-1 none); for the idle-circuit search.
int32_t TupCircuitAppCh(int32_t circuit);
// The original called number the next IAI carries: the digit count, or -1
// with code 8.
int32_t TupSetTxOriginalCalled(ChannelRecord* ch, const char* number);
// The callee-hold word of a talking circuit: 0, or -1 with code 3.
int32_t TupSetCalleeHoldFlag(ChannelRecord* ch, int32_t flag);
// Type 1: the heading of the last answer received: 1; other types -1.
int32_t TupGetFlag(ChannelRecord* ch, int32_t type, uint32_t* value);
// IAM (17) / IAI (33) parameters to send: 0, or -1 with code 8.
int32_t TupSetParameter(ChannelRecord* ch, uint32_t msgType, uint32_t param, uint32_t length, const uint8_t* data);
// The stored IAM's CIC field (type 17, parameter 227): 0 with two bytes
// written, or -1 with code 8 (nothing written).
int32_t TupGetParameter(ChannelRecord* ch, uint32_t msgType, uint32_t param, uint8_t* buffer, uint32_t size,
                        uint32_t* length);

int32_t TupPickup(ChannelRecord* ch);
int32_t TupPickupAnx(ChannelRecord* ch, int32_t mode);
int32_t TupHangup(ChannelRecord* ch);
int32_t TupAutoDial(ChannelRecord* ch, const char* number);
int32_t TupAutoDialEx(ChannelRecord* ch, const char* number, uint16_t value);
int32_t TupAppendPhoNum(ChannelRecord* ch, const char* number);  // 0 refused
int32_t TupSetKB(ChannelRecord* ch, uint8_t kb);
int32_t TupSetTxCallerId(ChannelRecord* ch, const char* text);
int32_t TupGetTxCallerId(ChannelRecord* ch, char* buf);
int32_t TupSetAutoCallDirection(ChannelRecord* ch, uint32_t enable, uint32_t direction);
int32_t TupGetAutoCallDirection(ChannelRecord* ch, uint32_t* direction);
int32_t TupSetWaitAutoDialAnswerTime(ChannelRecord* ch, int32_t seconds);
// TUP's (ss7/tup) gives the circuit index too; TupCircuitAppCh in tup_ops.h.
int32_t TupSearchIdleCallOutCh(uint32_t mode, uint32_t value);
int32_t TupBlockLocalCh(ChannelRecord* ch);
int32_t TupUnblockLocalCh(ChannelRecord* ch);
uint32_t TupQueryLocalChBlockState(ChannelRecord* ch);
int32_t TupBlockRemoteCh(ChannelRecord* ch);
int32_t TupUnblockRemoteCh(ChannelRecord* ch);
int32_t TupGetRemoteChBlockStatus(ChannelRecord* ch);
// PCM links (e1/pcm/pcm_link_table.h): PcmSignallingMode 7 means SS7;
// PcmSs7UserPart 1 ISUP, else TUP.
uint32_t TupQueryLocalPcmBlockState(uint32_t pcm);
int32_t TupBlockLocalPcm(uint32_t pcm);
int32_t TupUnblockLocalPcm(uint32_t pcm);
int32_t TupBlockRemotePcm(uint32_t pcm, uint32_t mode);
int32_t TupUnblockRemotePcm(uint32_t pcm, uint32_t mode);
int32_t TupGetRemotePcmBlockStatus(uint32_t pcm, int32_t mode);

}  // namespace vxq
