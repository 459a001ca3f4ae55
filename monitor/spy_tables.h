// The tables every trunk monitor works on: the monitored trunks (pairs of
// PCM links of a monitoring board, one per direction of the real trunk),
// their voice channels (slots), the SS7 link sets, the map from application
// spy CIC to slot and the CIC map. Built at start-up by StartSpy
// (spy_start.cpp) from [SpyPcm], [SS7Spy] and [AppSpyCICTable]
// (spy_config.cpp) before the board poll thread exists, released after it
// has ended; in between only the per-trunk and per-slot state moves.
#pragma once

#include <cstdint>

#include "frame/queues/msg_fifo.h"
#include "platform/sync.h"

namespace vxq {

struct ChannelRecord;
struct RingBuffer;

inline constexpr uint32_t kSpyInRingBytes = 4096;
inline constexpr uint32_t kSpyOutRingBytes = 2048;
inline constexpr uint32_t kSpyFrameRingBytes = 16384;
inline constexpr int kLapdFrameSlots = 128;
inline constexpr uint16_t kLapdSlotBytes = 260;
inline constexpr int kSpySlots = 31;          // voice channels of a trunk
inline constexpr int kSpyTrunkListMax = 32;   // ISDN and SS1 trunks each
inline constexpr int kSpyCicPcmListMax = 32;  // TUP and ISUP entries of a link set each
inline constexpr int kSpyCicPcmKeys = 128;    // CIC-PCM numbers a set may name
inline constexpr uint16_t kSpyNoPcm = 0xFFFF;  // PcmLinkRecord::SpyPcm of a PCM no trunk uses
inline constexpr uint32_t kSpyNone = 0xFFFFFFFFu;
// The raw MSU queue holds 2000 MSUs; the FIFO keeps one index entry free
// to tell full from empty, so it gets one more.
inline constexpr uint32_t kSpyMsuQueueMsus = 2000;
inline constexpr uint32_t kSpyMsuQueueEntries = kSpyMsuQueueMsus + 1;
inline constexpr uint32_t kSpyMsuQueueBytes = 40960;
inline constexpr uint32_t kSpyMsuItemSize = 478;

enum SpyKind : uint16_t {
  SPY_KIND_NONE = 0,
  SPY_SS1 = 1,
  SPY_ISDN = 2,
  SPY_SS7_LINK = 7,      // carries a signalling link
  SPY_SS7_CIRCUITS = 8,  // carries circuits only
};
const char* SpyKindName(uint32_t kind);

#pragma pack(push, 1)
// An I-frame held by the LAPD monitor until the other side acknowledges it:
// the board's stamp and the information field. Length 0 is an empty slot.
struct LapdFrameSlot {
  uint16_t Length;
  uint8_t Data[kLapdSlotBytes];
};
#pragma pack(pop)
static_assert(sizeof(LapdFrameSlot) == 262);

// One direction of a trunk: the first or the second PCM of the pair.
struct SpyDirBlock {
  uint8_t Pcm = 0;                   // local PCM number
  RingBuffer* InRing = nullptr;      // "Spy%2d0TX" / "Spy%2d1TX"
  RingBuffer* SpareRing = nullptr;   // never created
  RingBuffer* OutRing = nullptr;     // "SpySO%2d0" / "SpySO%2d1"
  uint8_t LinkUp = 0;                // read by the API: LoadShared / StoreShared
  LapdFrameSlot FrameSlots[kLapdFrameSlots];
};

// One voice channel of a trunk. The recording fields belong to the
// recording exports; the others to the poll thread, read by the API whole.
struct SpyTimeslotRecord {
  uint16_t Kind = SPY_KIND_NONE;
  uint32_t Board = 0;
  ChannelRecord* Ch0 = nullptr;       // direction 0
  ChannelRecord* Ch1 = nullptr;       // direction 1
  ChannelRecord* ActiveCh = nullptr;  // whose call block carries the circuit's call
  uint32_t RecMode = 0;               // 0 none, 1 call-in, 2 call-out, 3 both mixed
  uint32_t RecDir = 0;                // which of Ch0 and Ch1 records
  uint32_t SavedMixer[2] = {};
  uint32_t LastState = kSpyNone;      // last state reported with E_CHG_SpyState
  uint32_t MixOnBoard = 0;
  uint32_t HangupInfo = kSpyNone;
  uint32_t AppCic = kSpyNone;
};

struct SpyPcmRecord {
  SpyDirBlock Dir[2];
  RingBuffer* FrameRing = nullptr;  // "SpyIFrm%2d": board message 42 of both directions
  SpyTimeslotRecord Slots[kSpySlots];
  uint16_t Kind = SPY_KIND_NONE;
  uint8_t BothUp = 0;
  int32_t IsdnIndex = -1;  // position in IsdnSpyList
  uint32_t LinkSet = 0;
  uint32_t LastStamp = 0;
};

struct SpyLinkSetRecord {
  uint32_t LinkPcmCount;
  SpyPcmRecord* LinkPcm[2];
  uint16_t SetUp;
  uint32_t TupCount;
  uint32_t TupCicPcm[kSpyCicPcmListMax];
  uint32_t TupSpyPcm[kSpyCicPcmListMax];
  uint32_t IsupCount;
  uint32_t IsupCicPcm[kSpyCicPcmListMax];
  uint32_t IsupSpyPcm[kSpyCicPcmListMax];
};

struct AppSpyCicEntry {
  uint32_t SpyPcmNo;
  uint32_t Slot;
};

// Point codes most significant part first; -1 unset.
struct CicMapRecord {
  int32_t Dpc[3];
  int32_t Opc[3];
  int32_t CicPcm;  // CIC bits 5..11
  int32_t CicTs;   // CIC bits 0..4
  int32_t Pcm;     // the local PCM that carries the circuit
  int32_t Ts;
};

// One direction of a monitored signalling link (the MTP2 monitor's).
struct SpyMtp2LinkRecord {
  uint8_t LinkState;
  uint8_t ReportedState;
  RingBuffer* InRing;
  RingBuffer* SpareRing;
  RingBuffer* OutRing;
  uint32_t SuWord;
  uint32_t Unused;
  uint32_t LssuCount;
  uint32_t FisuCount;
  uint32_t MsuCount;
  const uint8_t* LastItem;
  uint32_t ItemTaken;
};

struct SpyTrunkList {
  uint32_t Count = 0;
  SpyPcmRecord* Trunks[kSpyTrunkListMax] = {};
};

extern int32_t TotalSpyPcm;
extern SpyPcmRecord* SpyPcmTable;
extern int32_t TotalAppSpyCIC;
extern AppSpyCicEntry* AppSpyCicTable;
extern int32_t TotalSpyLinkSet;
extern SpyLinkSetRecord* SpyLinkSetTable;
extern int32_t TotalCicMap;
extern CicMapRecord* CicMapTable;
extern uint32_t SpyLinkPcmTotal;
extern SpyMtp2LinkRecord* SpyMtp2LinkTable;

// [SpyPcm] and [SS7Spy] values the monitors read.
extern uint32_t ISDNProtocolType;
extern uint32_t SpyT1TransE1Line;
extern uint32_t bOpenSpySS7Msu;
extern uint32_t SpySpCodeLen;

// Kinds present; the tick runs while IsdnSpyOn or Ss7SpyOn is set.
extern uint32_t IsdnSpyOn;
extern uint32_t Ss7SpyOn;
extern uint32_t Ss1SpyOn;
extern uint32_t SpyMsuQueueMade;

extern SpyTrunkList IsdnSpyList;
extern SpyTrunkList Ss1SpyList;

// The raw MSUs for TqmGetSs7SpyMsu, with their own lock.
extern MsgFifo Q_SPYSS7;

// Serialises the monitors' state between the tick on the board poll thread
// and the exports that read it with side effects (the circuit state).
extern plat::CriticalSection SpyLock;

// The trunk number that uses the local PCM, -1 none.
int32_t GetSpyPcmOfPcm(int32_t pcm);
// The trunk of a local PCM, null when none uses it.
SpyPcmRecord* SpyTrunkOfPcm(int32_t pcm);
// The slot a spy CIC names; null for a CIC out of the table.
SpyTimeslotRecord* SpyCicSlot(int32_t cic);
SpyPcmRecord* SpyCicTrunk(int32_t cic);

}  // namespace vxq
