// What start-up, the channel resources and the close need of voice play and
// record, which is not built yet. Each answers as the subsystem does with no
// voice feature in use; voice play and record replaces these files.
#pragma once

#include <cstdint>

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

void ResetRecoChannels();
// The board's own record codecs per record-capable channel (codec_caps.cpp).
void InitRecCodecCaps();
void InitRecG729Cap();
void InitRecGsmCap();
void InitRecImaCap();
void InitRecOkiCap();

// The speech-recognition module: its eleven functions while it is loaded.
struct RecoModuleFunctions {
  void (*StartSendData)();
  void (*SendData)();
  void (*GetRcount)();
  void (*GetSens)();
  void (*GetNStatus)();
  void (*GetStatus)();
  void (*GetError)();
  void (*ShutDown)();
  void (*SetS)();
  void (*SetRecoPara)();
  void (*SetRecoWait)();
};
extern RecoModuleFunctions RecoFunctions;
// 0 with the reason in errText (300 bytes): no recogniser module exists yet.
uint32_t LoadRecoModule(char* errText);
uint32_t FreeRecoModule();
// Sets the eleven bound functions to null.
void ClearRecoFunctions();

// Per-board set-up of the record blocks of the capable channels
// (voice/record_engine.cpp).
void InitBoardRecord(uint32_t board);
// The driver-wide play memory list (MaxPlayMemList entries of 12 bytes).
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
