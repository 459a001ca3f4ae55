// The TUP PCMs and circuits: one TupPcmRecord per local PCM whose SS7 user
// part is TUP (TUP-PCM, found through TupPcmIndex), one TupCicRecord per
// timeslot of those PCMs but the signalling one (CIC_INFO, found through
// TupCicIndex), the coding of the circuit identity code, the two idle lists
// outgoing calls take their circuit from, and the start and stop of TUP.
// Everything here is touched under Ss7Lock once TupStart has built it.
#pragma once

#include <cstdint>

#include "frame/tables/channel_record.h"
#include "ss7/tup/tup_codec.h"

namespace vxq {

inline constexpr uint16_t kTupNoLink = 0xFFFF;
inline constexpr uint16_t kTupNoPcmRecord = 0xFFFF;
inline constexpr uint16_t kTupMsuBufferSize = 110;
inline constexpr uint16_t kTupStoredIamSize = 281;
// Local PCMs above this cannot be told apart in the 7 PCM bits of a CIC.
inline constexpr uint32_t kTupMaxLocalPcm = 127;

// Dual-seizure control word.
enum TupControl : uint32_t {
  TUP_OTHER_CONTROLS = 0,
  TUP_THIS_CONTROLS = 1,
  TUP_CONTROL_UNDECIDED = 2,
};

// Group blocking kinds: the order of the PCM record's MSU buffers, pair
// timers and resend blocks.
enum TupGroupKind : uint8_t {
  TUP_KIND_MGB,
  TUP_KIND_HGB,
  TUP_KIND_SGB,
  TUP_KIND_MGU,
  TUP_KIND_HGU,
  TUP_KIND_SGU,
  TUP_GROUP_KINDS
};
// The order of the reception counters.
enum TupGroupCountSlot : uint8_t { TUP_CNT_MGU, TUP_CNT_HGU, TUP_CNT_SGU, TUP_CNT_MGB, TUP_CNT_HGB, TUP_CNT_SGB };

// Pending resends of one kind of group message: for the whole PCM, and per
// circuit run (index into the PCM's Ss7CircuitRanges).
struct TupResendBlock {
  uint32_t PcmPending;
  uint32_t PcmTicks;
  uint32_t RunPending[16];
  uint32_t RunTicks[16];
};

struct TupPcmRecord {
  uint8_t Pcm;                                                // local PCM
  uint8_t SignallingLink;                                     // 1: timeslot-16 use 0, the PCM carries the link
  uint16_t State;                                             // 0 out of service, 1 group reset sent, 2 in service
  int16_t LastSync;                                           // -1 at start, else PcmLinkStatus bit 1 (0 or 2)
  uint8_t GroupRcvCount[6];                                   // TupGroupCountSlot order
  uint8_t GroupFirstMsu[TUP_GROUP_KINDS][kTupMsuBufferSize];  // CIC and range of a pair's first
  uint32_t PairTimer[TUP_GROUP_KINDS];
  uint8_t GrsFirstMsu[kTupMsuBufferSize];
  uint8_t GrsRcvCount;
  uint8_t GrsSpare;
  TupResendBlock GrsResend;
  uint32_t LocalBlock;  // bit 5 application, 4 MGB, 3 HGB, 2 SGB received
  TupResendBlock Resend[TUP_GROUP_KINDS];
  uint32_t RemoteGroupBlock[3];  // modes 1..3: 0 not blocked, 2 sent, 1 blocked, 3 unblocking sent
  uint32_t Availability;         // bit 0 synchronisation lost, bit 1 MTP3 unavailable
  uint32_t NotResetMask;
};

// TUP's own words of a circuit's call block.
struct TupCallFields {
  uint32_t BlockWord;        // bit 0 application, 1 BLO, 2 SGB, 3 HGB, 4 MGB
  uint32_t UnavailableWord;  // bit 0 synchronisation lost, bit 1 MTP3 unavailable
  uint32_t ExpectedLength;   // of the incoming called number
  uint8_t TxCaller[8];       // calling number to send, packed codes
  uint32_t TxCallerCount;    // codes, end of pulsing included
  uint32_t AutoSendGsm;
  uint8_t TxOrigCalled[8];  // original called number to send, packed codes
  uint8_t TxOrigCalledNature;
  uint32_t TxOrigCalledCount;
};

struct TupCicRecord {
  ChannelRecord* Ch;  // null: the timeslot has no channel
  uint8_t Pcm;
  uint8_t Ts;
  uint16_t Index;            // own index in CIC_INFO
  uint16_t Cic;              // bits 0-4 timeslot, 5-11 local PCM
  uint32_t Control;          // TupControl
  uint8_t LastClearHeading;  // 'F' (CLF) at start
  uint32_t Refused;
  uint8_t IamHeading;
  uint32_t CallerIdRequested;
  uint8_t GrqOctet;
  uint8_t AcmOctet;
  uint8_t RxCategory;
  uint16_t RxMsgIndicators;
  uint8_t RxCallingOctet;
  uint8_t RxOrigCalledOctet;
  uint8_t RxOrigCalled[8];
  uint16_t TxMsgIndicators;
  uint8_t TxCategory;
  uint16_t IdleOlder, IdleNewer;
  uint8_t IdleList;      // TupIdleListKind the circuit stands in
  uint32_t RemoteBlock;  // 0 not blocked, 2 BLO sent, 1 blocked, 3 UBL sent
  uint8_t CallerNature;
  uint32_t ResetPending;
  uint8_t KeptGrqOctet;
  uint32_t CalleeHold;
  uint16_t AnswerHeading;
  int32_t AnswerWait;  // ticks; 0: the configured wait
  uint16_t StoredIamLength;
  uint8_t StoredIam[kTupStoredIamSize];
  CallDataBlock CallData;  // TupByte holds the call direction (1 in, 2 out); AutoSendKB the automatic ACM
  TupCallFields Call;
};

enum TupIdleListKind : uint8_t { TUP_IN_NO_LIST, TUP_IN_CTRL_LIST, TUP_IN_OTHER_LIST };

// The tables, valid from TupStart to TupStop.
extern TupPcmRecord* TupPcmList;  // "TUP-PCM"
extern uint32_t TupPcmCount;
extern uint16_t TupPcmIndex[256];
extern TupCicRecord* CIC_INFO;
extern uint32_t TupCicTotal;
extern uint32_t TupOpsEnabledFlag;

// The circuit of a local PCM and timeslot, or null.
TupCicRecord* TupCicOf(uint32_t pcm, uint32_t ts);
// The PCM record of a local PCM, or null.
TupPcmRecord* TupPcmOf(uint32_t pcm);

// CIC coding: bits 0-4 timeslot, 5-11 PCM, 12-15 kept by the setters.
inline uint32_t GetCicTs(uint16_t cic) { return cic & 0x1Fu; }
inline uint32_t GetCicPcm(uint16_t cic) { return (cic >> 5) & 0x7Fu; }
inline uint16_t SetCicTs(uint16_t cic, uint32_t ts) { return uint16_t((cic & ~0x1Fu) | (ts & 0x1Fu)); }
uint16_t SetCicPcm(uint16_t cic, uint32_t pcm);

// Start and stop. TupStart's value is the board tick in ms (8).
uint32_t TupStart(const char* file, uint16_t value);
uint32_t TupStop();
void ResetTupState();
uint32_t EnableTupOps();
uint32_t DisableTupOps();
uint32_t TupCloseHook();

// Idle lists and dual seizure.
void TupSetDualSeizureControl(TupCicRecord* cic);
void TupIdleListAdd(TupCicRecord* cic);
void TupIdleListRemove(TupCicRecord* cic);
// Search modes: 0 any; 1 the PCM routes to DPC index value; 2 the channel
// passes CheckAppCh; 3 both; 4 local PCM value and CheckAppCh. The circuit
// taken leaves its list; its index, or -1.
int32_t TupCtrlListTake(uint32_t mode, uint32_t value);
int32_t TupOtherListTake(uint32_t mode, uint32_t value);
// The ends of the lists (kTupNoLink when empty), for tests and the next user.
uint16_t TupCtrlListOldest();
uint16_t TupCtrlListNewest();
uint16_t TupOtherListTop();

// The PCM list (TupPcmRecordCount, TupPcmRecordAt and TupPcmRecordPcm with
// the SS7 client's seams) and the circuit list, walked in list order.
uint32_t TupCicCount();
TupCicRecord* TupCicAt(uint32_t index);

struct ChannelRecord;
void TupInitChannelCallControl(ChannelRecord* ch, uint32_t startUp);
// 1 when TUP runs; else error 3 and the channel's error line, 0.
uint32_t CheckAutoHandleTup(int32_t ch);
uint32_t TupOpsEnabled();
// The TUP PCM records, in order, with the local PCM of each.
uint32_t TupPcmRecordCount();
TupPcmRecord* TupPcmRecordAt(uint32_t index);
uint32_t TupPcmRecordPcm(const TupPcmRecord* pcm);

}  // namespace vxq
