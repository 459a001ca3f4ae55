// Which end controls each circuit when both seize it at once, the idle
// lists the call machine keeps, and the choice of the circuit for an
// outgoing call: a controlled circuit first, the one idle longest; else the
// other circuit idle shortest.
#include "frame/api/app_channel_check.h"
#include "frame/life/driver_start.h"
#include "ss7/client/ss7_client.h"
#include "ss7/isup/isup_call_events.h"
#include "ss7/isup/isup_tables.h"

namespace vxq {

namespace {

bool UsableChannel(const IsupCicRecord& c) { return c.Ch != nullptr && c.Ch->AppCh >= 0 && CheckAppCh(c.Ch->AppCh) != 0; }

bool Matches(const IsupCicRecord& c, uint32_t mode, uint32_t value) {
  switch (mode) {
    case 0:
      return true;
    case 1:
      return PcmLinkTable[c.Pcm].DpcIndex == value;
    case 2:
      return UsableChannel(c);
    case 3:
      return PcmLinkTable[c.Pcm].DpcIndex == value && UsableChannel(c);
    case 4:
      return c.Pcm == value && UsableChannel(c);
    default:
      return false;
  }
}

}  // namespace

void IsupSetDualSeizureControl(IsupCicRecord* cic) {
  const uint32_t index = PcmLinkTable[cic->Pcm].DpcIndex;
  if (index >= kMaxDpc) return;
  const DpcRecord& d = DpcList[index];
  cic->DualSeizureControl = DualSeizureControlOf(d.OpcValue, d.DpcValue, cic->Ts);
}

void IsupIdleListAdd(IsupCicRecord* cic) { CircuitIdleListAdd(IsupIdleLists, IsupCicList, cic->Index); }

void IsupIdleListRemove(IsupCicRecord* cic) { CircuitIdleListRemove(IsupIdleLists, IsupCicList, cic->Index); }

int32_t IsupSearchIdleCallOutCh(uint32_t mode, uint32_t value) {
  plat::CriticalSectionGuard guard(Ss7Lock);
  if (IsupCicList == nullptr) return -1;
  auto match = [mode, value](const IsupCicRecord& c) { return Matches(c, mode, value); };
  int32_t found = CircuitCtrlListTake(IsupIdleLists, IsupCicList, match);
  if (found < 0) found = CircuitOtherListTake(IsupIdleLists, IsupCicList, match);
  if (found >= 0) IsupOnCicEvnt(E_ISUP_Reserve, &IsupCicList[found], nullptr, 0, ISUP_ORIGIN_APP);
  return found;
}

}  // namespace vxq
