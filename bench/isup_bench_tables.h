// The ISUP tables for the benchmarks, as InitIsup leaves them but built by
// hand (no configuration file): 128 boardless PCMs of 32 circuits, every PCM
// routed to a destination of its own and with its CIC base.
#pragma once

#include "platform/debug_output.h"
#include "ss7/client/ss7_client.h"
#include "ss7/isup/isup_receive.h"
#include "ss7/isup/isup_tables.h"

namespace isupbench {

inline constexpr uint32_t kPcms = 128;
inline constexpr uint32_t kDpc = vxq::kMaxDpc - 1;  // a destination of its own

inline void Discard(const char*, void*) {}

inline void SetUp() {
  using namespace vxq;
  plat::SetDebugSink(Discard, nullptr);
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

}  // namespace isupbench
