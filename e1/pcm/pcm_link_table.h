// The PCM link table: one record per E1/T1 link the driver uses, addressed
// by its local PCM number, built at start-up from [PcmInfo] and the boards'
// hardware layer. SS1, ISDN, the SS7 client, ISUP, TUP and monitoring keep
// their per-link fields here; every PCM-addressed export checks its number
// with CheckPcmNumber.
#pragma once

#include <cstdint>

#include "frame/events/app_events.h"

namespace vxq {

struct RingBuffer;

inline constexpr int32_t kMaxPcm = 256;
inline constexpr int32_t kPcmTimeslots = 32;
inline constexpr uint8_t kNoLocalPcm = 0xFF;  // BoardRecord::PcmIndex entry of a link not configured
inline constexpr uint16_t kNoCircuitIndex = 4096;
inline constexpr uint16_t kPcmSyncLostBit = 0x0002;  // PcmLinkStatus bit 1

// PcmSignalingMode values.
enum PcmSignalingModeCode : uint32_t {
  PCM_ISDN_USER = 0,
  PCM_SS1 = 1,
  PCM_ISDN_NET = 2,
  PCM_SS7 = 7,
};

// Fields in the table's order. The status words written on the board poll
// thread (PcmLinkStatus, Ss1SyncState, TicksSinceSyncChange) and RcvrMode
// (written by TqmSetPcmClockMode) are read and written whole through
// LoadShared / StoreShared.
struct PcmLinkRecord {
  int32_t Board;                      // -1: a PCM without a board
  int32_t BoardPcm;                   // the link's number on its board
  int32_t TsToBoardCh[kPcmTimeslots];  // board channel per timeslot, -1 none
  uint32_t InUse;                     // 1: the driver uses the link
  uint16_t CicPcm;                    // PCM number carried in CICs, 0xFFFF until the SS7 server binds it
  uint16_t CicOffset;
  uint32_t DpcIndex;
  uint32_t AutoCallConfig1, AutoCallConfig2;
  uint32_t RcvrMode;  // bits 0..1: the link's clock mode
  uint32_t Ts16UseMode;  // 0 on an SS7 link: timeslot 16 carries a signalling link
  uint32_t PcmSignalingMode;  // PcmSignalingModeCode
  uint32_t Ss7SignalingTs;
  uint16_t PcmLinkStatus;  // last word of board message 15; bit 1 = synchronisation lost
  uint16_t Ss1SyncState;   // last status AND PcmSyncMask that SS1 acted on
  uint32_t LoggedLinkStatus;
  int32_t IsdnLink;  // -1 none
  uint8_t LapdSendCredit;
  RingBuffer* pQ_LapdToDss1Status;
  RingBuffer* pQ_LapdToDss1RcvIFrm;
  uint8_t LapdCommand[4];
  uint16_t LapdStatus[3];
  uint32_t Ss7LinkIndex;
  uint16_t SpyPcm;  // 0xFFFF: no monitoring PCM taps the link
  uint8_t SpyDirection;
  uint32_t Ss7UserPart;  // SS7 links: 1 ISUP, 0 TUP
  EventOutputSetting StatusEventSetting;        // E_CHG_PcmLinkStatus
  EventOutputSetting IsdnStatusEventSetting;    // E_CHG_ISDNStatus
  EventOutputSetting RemoteBlockEventSetting;   // E_CHG_RemotePCMBlock
  uint8_t LapdUnackedIFrames;
  uint32_t Ss7CircuitMap;  // bit t: timeslot t is an SS7 voice circuit
  uint16_t Ss7CircuitRangeCount;
  uint16_t Ss7CircuitRanges[16];  // (first << 8) | (last - first), ascending
  uint16_t PcmMaxCh;
  uint16_t TicksSinceSyncChange;
};

extern PcmLinkRecord PcmLinkTable[kMaxPcm];
// [PcmInfo] TotalPcm; negative: no PCM link is defined.
extern int32_t TotalPcm;

// [SS1Config] PcmSyncMask: the status bits that mean lost synchronisation
// on an SS1 link (0: SS1 does not watch synchronisation).
extern uint16_t PcmSyncMask;

// Circuit index of local PCM x timeslot for ISUP and TUP; kNoCircuitIndex none.
extern uint16_t IsupCicIndex[kMaxPcm][kPcmTimeslots];
extern uint16_t TupCicIndex[kMaxPcm][kPcmTimeslots];

// Builds the table from [PcmInfo] and the hardware layer, fills the PCM
// words of the mapped application channels and empties the circuit
// indexes. 1, or 0 with LastErrCode 0 and the reason.
uint32_t ReadPcmInfo(const char* file);

// The per-board PCM signalling settings agree with the board model. 1, or 0
// with the reason in LastErrMsg.
uint32_t CheckPcmSSxConfig(const char* file);

// 1 when the local PCM number can be used; else the last error is set, the
// thread's API line finished with the error and 0 returned.
uint32_t CheckPcmNumber(uint32_t pcm);

// The record of a PCM below TotalPcm, or null.
PcmLinkRecord* PcmAt(int32_t pcm);

// The runs of set bits of a circuit map into ranges (at most 16); the count.
uint16_t Ss7CircuitRuns(uint32_t map, uint16_t ranges[16]);

// What the event settings, the blocking exports and the log files ask of a link.
int32_t PcmLinkCount();  // TotalPcm, 0 while none
EventOutputSetting* PcmLinkEventSetting(int32_t pcm, uint16_t code);
uint32_t PcmSignallingMode(uint32_t pcm);
uint32_t PcmSs7UserPart(uint32_t pcm);
uint32_t GetPcmLinkStatus(int32_t pcm);

}  // namespace vxq
