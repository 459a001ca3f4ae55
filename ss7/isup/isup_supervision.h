// ISUP circuit supervision: remote blocking and the PCM machine.
#pragma once

#include <cstdint>

namespace vxq {

struct ChannelRecord;
struct IsupPcmRecord;

int32_t IsupBlockRemoteCh(ChannelRecord* ch);
int32_t IsupUnblockRemoteCh(ChannelRecord* ch);
int32_t IsupGetRemoteChBlockStatus(ChannelRecord* ch);
int32_t IsupBlockRemotePcm(uint32_t pcm, uint32_t mode);
int32_t IsupUnblockRemotePcm(uint32_t pcm, uint32_t mode);
int32_t IsupGetRemotePcmBlockStatus(uint32_t pcm, int32_t mode);
uint32_t IsupOnPcmEvnt(uint16_t event, IsupPcmRecord* pcm, const uint8_t* msu, uint16_t length);

}  // namespace vxq
