// What start-up, the channel resources and the close need of voice play and
// record, which is not built yet. Each answers as the subsystem does with no
// voice feature in use; voice play and record replaces these files.
#pragma once

#include <cstdint>

#include "modules/contract/reco_contract.h"
#include "platform/timer.h"

namespace vxq {

// The voice index. A null name means no index (1). A named file that is
// missing fails with "Index config-file not found! file name=%s"; a file
// with MaxIndexSeg 0 is no index (1); a file that asks for segments fails,
// as no index can be built yet.
uint32_t LoadIndexConfig(const char* name);
uint32_t FreeIndexTables();

// The record/play timer: refills play halves and writes record halves.
void OnRecPlayTimer(plat::TimerId id, uintptr_t user);
// Ends all playing and recording of a board (-1 every board).
void StopBoardMedia(int32_t board);
void InitBoardPlay(uint32_t board);
// Before the timer starts: the warning of a play half shorter than its period.
void WarnShortPlayHalf();

// The speech-recognition module (voice/reco.cpp): its eleven functions
// while it is loaded.
struct RecoModuleFunctions {
#define VXQ_RECO_FIELD(name) RecoFn_##name name = nullptr;
  RECO_MODULE_FUNCTIONS(VXQ_RECO_FIELD)
#undef VXQ_RECO_FIELD
};
extern RecoModuleFunctions RecoFunctions;
void ResetRecoChannels();
uint32_t LoadRecoModule(char* errText);
uint32_t FreeRecoModule();
void ClearRecoFunctions();
// The board's own record codecs per record-capable channel (codec_caps.cpp).
void InitRecCodecCaps();
void InitRecG729Cap();
void InitRecGsmCap();
void InitRecImaCap();
void InitRecOkiCap();

// Per-board set-up of the record blocks of the capable channels
// (voice/record_engine.cpp).
void InitBoardRecord(uint32_t board);
// The driver-wide play memory list (voice/list_play.h).
uint32_t AllocPlayMemList();
void FreePlayMemList();
bool PlayMemListAllocated();

struct ChannelRecord;
// The channel's play capability; when it has none: error 3 "Play operation
// not supported!", the error line on the log line's channel while API
// logging is on and [DebugView] Mask_TqmGetPlayedTime is set, and 0.
uint32_t CheckPlayCap(const ChannelRecord* ch);

struct ChannelRecord;
// The channel's FSK echo-cancel capability; when it has none: error 3, the
// error line on the log line's channel while API logging is on, and 0.
uint32_t CheckFskEchoCancelCap(const ChannelRecord* ch);

}  // namespace vxq
