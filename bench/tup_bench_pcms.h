// The PCM table TUP's benchmarks run over: PCMs without boards, each bound
// under its own number, timeslot 16 carrying the link, and one destination
// (DPC 200, OPC 100) with its send queue. Aborts when the queue cannot be made.
#pragma once

#include <cstdlib>

#include "e1/pcm/pcm_link_table.h"
#include "frame/queues/msg_fifo.h"
#include "ss7/client/ss7_client.h"

namespace vxqbench {

inline void TupBenchPcms(int32_t pcms) {
  using namespace vxq;
  TotalPcm = pcms;
  for (int32_t p = 0; p < pcms; ++p) {
    PcmLinkRecord& r = PcmLinkTable[p];
    r.Board = -1;
    for (int32_t& ch : r.TsToBoardCh) ch = -1;
    r.InUse = 1;
    r.PcmSignalingMode = PCM_SS7;
    r.Ss7SignalingTs = 16;
    r.Ts16UseMode = 0;
    r.Ss7UserPart = 0;
    r.Ss7CircuitMap = 0xFFFEFFFEu;
    r.Ss7CircuitRangeCount = Ss7CircuitRuns(r.Ss7CircuitMap, r.Ss7CircuitRanges);
    r.CicPcm = uint16_t(p);
    r.PcmLinkStatus = 0;
    r.DpcIndex = 0;
  }
  // Another benchmark may have left its destinations behind.
  if (DpcList[0].Q_C4TCreated != 0) FifoFree(&DpcList[0].Q_C4T);
  DpcList[0].DpcValue = 200;
  DpcList[0].OpcValue = 100;
  if (FifoCreate(&DpcList[0].Q_C4T, 2000, 40960, 274, "DpcList[0].Q_C4T") != 1) std::abort();
  DpcList[0].Q_C4TCreated = 1;
  DpcListCount = 1;
}

}  // namespace vxqbench
