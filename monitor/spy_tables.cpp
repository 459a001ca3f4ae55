#include "monitor/spy_tables.h"

#include "e1/pcm/pcm_link_table.h"

namespace vxq {

int32_t TotalSpyPcm = 0;
SpyPcmRecord* SpyPcmTable = nullptr;
int32_t TotalAppSpyCIC = 0;
AppSpyCicEntry* AppSpyCicTable = nullptr;
int32_t TotalSpyLinkSet = 0;
SpyLinkSetRecord* SpyLinkSetTable = nullptr;
int32_t TotalCicMap = 0;
CicMapRecord* CicMapTable = nullptr;
uint32_t SpyLinkPcmTotal = 0;
SpyMtp2LinkRecord* SpyMtp2LinkTable = nullptr;

uint32_t ISDNProtocolType = 0;
uint32_t SpyT1TransE1Line = 0;
uint32_t bOpenSpySS7Msu = 0;
uint32_t SpySpCodeLen = 24;

uint32_t IsdnSpyOn = 0;
uint32_t Ss7SpyOn = 0;
uint32_t Ss1SpyOn = 0;
uint32_t SpyMsuQueueMade = 0;

SpyTrunkList IsdnSpyList;
SpyTrunkList Ss1SpyList;

MsgFifo Q_SPYSS7;
plat::CriticalSection SpyLock;

const char* SpyKindName(uint32_t kind) {
  switch (kind) {
    case SPY_KIND_NONE:
      return "none";
    case SPY_SS1:
      return "SS1";
    case SPY_ISDN:
      return "ISDN";
    case SPY_SS7_LINK:
      return "SS7 link";
    case SPY_SS7_CIRCUITS:
      return "SS7 circuits";
    default:
      return "?";
  }
}

int32_t GetSpyPcmOfPcm(int32_t pcm) {
  const PcmLinkRecord* r = PcmAt(pcm);
  if (r == nullptr || r->SpyPcm == kSpyNoPcm || SpyPcmTable == nullptr) return -1;
  return r->SpyPcm < TotalSpyPcm ? int32_t(r->SpyPcm) : -1;
}

SpyPcmRecord* SpyTrunkOfPcm(int32_t pcm) {
  const int32_t n = GetSpyPcmOfPcm(pcm);
  return n < 0 ? nullptr : &SpyPcmTable[n];
}

SpyTimeslotRecord* SpyCicSlot(int32_t cic) {
  SpyPcmRecord* trunk = SpyCicTrunk(cic);
  if (trunk == nullptr) return nullptr;
  const uint32_t slot = AppSpyCicTable[cic].Slot;
  return slot < uint32_t(kSpySlots) ? &trunk->Slots[slot] : nullptr;
}

SpyPcmRecord* SpyCicTrunk(int32_t cic) {
  if (cic < 0 || cic >= TotalAppSpyCIC || AppSpyCicTable == nullptr || SpyPcmTable == nullptr) return nullptr;
  const uint32_t n = AppSpyCicTable[cic].SpyPcmNo;
  return n < uint32_t(TotalSpyPcm) ? &SpyPcmTable[n] : nullptr;
}

}  // namespace vxq
