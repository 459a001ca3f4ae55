// The ISUP tables for the benchmarks, as InitIsup leaves them but built by
// hand (no configuration file): 128 boardless PCMs of 32 circuits, every PCM
// routed to a destination of its own and with its CIC base.
#pragma once

#include <initializer_list>
#include <vector>

#include "callctl/call_model.h"
#include "e1/pcm/pcm_link_table.h"
#include "platform/debug_output.h"
#include "ss7/client/ss7_client.h"
#include "ss7/isup/isup_call_events.h"
#include "ss7/isup/isup_codec.h"
#include "ss7/isup/isup_machine.h"
#include "ss7/isup/isup_receive.h"
#include "ss7/isup/isup_supervision.h"
#include "ss7/isup/isup_tables.h"

namespace isupbench {

inline constexpr uint32_t kPcms = 128;
inline constexpr uint32_t kDpc = vxq::kMaxDpc - 1;  // a destination of its own

inline void SetUp() {
  using namespace vxq;
  plat::DiscardDebugOutput();
  FreeIsup();
  TotalPcm = kPcms;
  for (uint32_t p = 0; p < kPcms; ++p) {
    PcmLinkRecord& r = PcmLinkTable[p];
    r = PcmLinkRecord{};
    r.Board = -1;
    r.InUse = 1;
    r.PcmSignalingMode = PCM_SS7;
    r.Ss7SignalingTs = 32;  // the signalling runs elsewhere: all 32 timeslots are circuits
    r.Ss7UserPart = 1;
    r.Ss7CircuitMap = 0xFFFFFFFFu;
    r.CicPcm = 0;
    r.DpcIndex = kDpc;
  }
  for (int code = 0; code < 10; ++code) IsupConfig.AddressSignal[code] = uint8_t('0' + code);
  IsupConfig.AddressSignal[15] = kStCode;
  IsupConfig.DefaultBackwardCallInd = 0x1416;
  IsupConfig.DefaultIAM_CalleeParam = 0x1003;
  IsupConfig.DefaultIAM_CallerParam = 0x1001;
  IsupConfig.AutoSendACM = 1;
  IsupConfig.CircuitReset = 1;
  BuildIsupPcmList();
  BuildIsupCicList();
  IsupUsrQueueCreate();
  if (DpcList[kDpc].Q_C4TCreated == 0) {
    DpcList[kDpc].Q_C4TCreated = FifoCreate(&DpcList[kDpc].Q_C4T, 2000, 40960, 478, "bench.Q_C4T") != 0 ? 1 : 0;
  }
  IsupStoreTxCallerId(IsupCicAt(1), "88001234");
}

inline void Drain() {
  uint8_t type = 0, buf[512];
  while (vxq::FifoPop(&vxq::DpcList[kDpc].Q_C4T, &type, buf, sizeof buf) != 0) {
  }
}

// A message from the other side for a CIC of this side.
inline std::vector<uint8_t> From(uint16_t cic, std::initializer_list<uint8_t> tail) {
  std::vector<uint8_t> m = {
      0x85, 0x0C, 0x0B, 0x0A, 0x03, 0x02, 0x01, uint8_t(cic & 15), uint8_t(cic), uint8_t(cic >> 8)};
  for (uint8_t b : tail) m.push_back(b);
  return m;
}

// The tables of SetUp with the PCMs' circuit runs, the circuits set up as
// at start, every PCM in synchronisation, its MTP3 usable and each group
// reset it sends answered by the other side's GRA (no circuit blocked):
// every circuit idle, as after start. False if a circuit is not.
inline bool InService() {
  using namespace vxq;
  SetUp();
  Drain();
  for (uint32_t p = 0; p < kPcms; ++p) {
    PcmLinkRecord& r = PcmLinkTable[p];
    r.Ss7CircuitRangeCount = Ss7CircuitRuns(r.Ss7CircuitMap, r.Ss7CircuitRanges);
  }
  for (uint32_t i = 0; i < IsupCicCount(); ++i) IsupResetCic(IsupCicAt(i));  // as the start does
  IsupOnTimer();                                                             // every PCM in synchronisation
  for (uint32_t i = 0; i < IsupPcmCount; ++i) {
    IsupPcmRecord* p = &IsupPcmList[i];
    IsupOnPcmEvnt(E_ISUP_Mtp3Available, p, nullptr, 0);
    std::vector<std::vector<uint8_t>> gras;
    uint8_t type = 0, buf[512];
    uint32_t n = 0;
    while ((n = FifoPop(&DpcList[kDpc].Q_C4T, &type, buf, sizeof buf)) != 0) {
      if (n < 14 || buf[10] != ISUP_GRS || 11u + buf[11] + 1 >= n) continue;
      const uint8_t range = buf[11 + buf[11] + 1];
      const uint8_t status = uint8_t((range + 8) / 8);
      std::vector<uint8_t> gra = From(uint16_t(buf[8] | (buf[9] << 8)), {ISUP_GRA, 1, uint8_t(1 + status), range});
      gra.resize(gra.size() + status, 0);
      gras.push_back(std::move(gra));
    }
    for (std::vector<uint8_t>& gra : gras) IsupOnMsu(uint16_t(gra.size()), gra.data(), p->Pcm);
    Drain();
  }
  for (uint32_t i = 0; i < IsupCicCount(); ++i) {
    if (ReadChState(IsupCicAt(i)->CallData) != S_CALL_STANDBY) return false;
  }
  return true;
}

}  // namespace isupbench
