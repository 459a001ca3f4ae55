// The driver's values of [SystemConfig]: boards and clock, event delivery,
// play and record buffers and codecs, DTMF buffers, call progress, ring and
// caller ID. Each value is named after its key; ReadSystemConfig writes all
// of them on every start.
#pragma once

#include <cstdint>

namespace vxq {

// Boards and clock.
extern int32_t TotalBoards;        // 1..20
extern int32_t WhoApplySysInt;     // board generating the system interrupt
extern int32_t SysIntNo;           // interrupt number handed to that board
extern int32_t WhoSupplySysClock;  // clock board; TotalBoards: none; -1: no board opens the clock
extern uint32_t SysIntTime;        // milliseconds per board tick (always 8)
// The tick length to convert with: 8 ms also before the configuration is read.
inline uint32_t TickMs() { return SysIntTime != 0 ? SysIntTime : 8; }
extern int32_t BusPlayListen;
extern int32_t EnableCommonTimeSlot;
extern int32_t LoadVxq_j8AsSIU;

// Event delivery.
extern uint32_t EventInterfaceType;  // 0 plain, 1 extended records
extern uint32_t MaxEventPerChannel;  // queue depth per channel (key + 1)
extern int32_t MaxUserEventSize;
extern uint32_t DefaultEventOutput;  // 0..2

// Play, record and codecs.
extern uint32_t RecPlayTimer;  // ms, 50..500
extern uint32_t PlayBufSize;   // bytes per channel, multiple of 512
extern uint32_t RecordBufSize;
extern uint16_t MaxPlayFileList;
extern uint16_t MaxPlayIndexList;
extern uint16_t MaxPlayMemList;
extern int32_t GsmCodecEnable;  // codec-conversion mask
extern int32_t Mp3EncodingBitRate;
extern uint32_t CodecFormat;  // default voice coding: 6 A-law, 7 mu-law (key voiceFormat)
extern int32_t RecAsWavFormat;
extern int32_t RecordAndPlayUseAsIP;
extern int32_t TruncateTailOnRecordToFile;
extern uint16_t FastPlayTime;
extern int32_t LoadRecognize;

// DTMF sending and receiving buffers.
extern uint16_t TxDtmfBufSize;
extern uint16_t RxDtmfBufSize;
extern char DefaultTxFlashChar;
extern uint16_t DefaultTxFlashTime;  // ms
extern uint16_t DefaultTxDelayTime;  // ticks

// Call progress, ring and caller ID.
extern uint16_t MaxWaitDialToneTime;        // ticks
extern uint32_t MaxWaitAutoDialAnswerTime;  // ticks
extern int32_t DtmfCallerIDInterTimeOut;    // ms, at least 300
extern uint16_t DtmfCallerIDStyleLength;    // 1..29
extern int32_t CloseCallerIdOnReceived;
extern int32_t AutoClearCallerIdBufOnHangup;
extern uint16_t AlwaysToRingingOnRingCntX;
extern uint16_t RingDetectFilterPara[2];          // ring-on, ring-off filter counts
extern uint16_t CallBackRingDetectFilterPara[2];  // on and off limits of a call-back ring

// Analog trunk loop supervision and tapped stations.
extern int32_t EnableKewlStart;
extern uint32_t KSVoltageThreshold;
extern uint16_t KSKeepTime;  // ms
extern int32_t DEventUpdates;

// The folder of the simulated hardware layer ("" none): the boards' modules
// are looked for there first (frame/life/module_search.h). Absolute, or relative
// to the library's folder.
inline constexpr int kHwSimFolderSize = 260;
extern char HwSimFolder[kHwSimFolderSize];

// Largest play or record buffer per channel the driver accepts.
inline constexpr int32_t kMaxChannelBufSize = 16 * 1024 * 1024;

// Every value of this file and of the signal and board configuration back
// to zero, as start-up clears them before the file is read.
void ClearConfigValues();

// Reads the whole configuration but [AppChToBoardChTable]: the crash option,
// the tone-detector items, [DebugView], [SystemConfig], the other
// subsystems' readers and one [BoardId=n] per board. 1 when every value is
// accepted (LastErrMsg then empty), else 0 with LastErrCode 0 and the text.
uint32_t ReadSystemConfig(const char* file);

}  // namespace vxq
