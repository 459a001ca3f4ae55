// Where received TUP MSUs and the SS7 client's news go: group messages to
// the PCM machine, the rest to the circuit machine, an IAM, IAI, RSC or CLF
// for a timeslot that is no circuit of a bound PCM answered at once; MTP3
// availability and a board's start to the PCM machine of each PCM concerned.
#include "ss7/tup/tup_dispatch.h"

#include <cstdio>

#include "e1/pcm/pcm_link_table.h"
#include "frame/life/driver_start.h"
#include "platform/debug_output.h"
#include "platform/format.h"
#include "platform/sync.h"
#include "ss7/client/ss7_client.h"
#include "ss7/tup/tup_codec.h"
#include "ss7/tup/tup_group.h"
#include "ss7/tup/tup_machine.h"
#include "ss7/tup/tup_tables.h"

namespace vxq {

namespace {

void TraceMsu(const char* what, const uint8_t* msu, uint16_t length, uint32_t pcm, uint32_t ts) {
  if (!plat::DebugOutputWanted()) return;
  char line[200];
  const auto B = [&](int i) { return unsigned(i < length ? msu[i] : 0); };
  plat::FormatText(line, sizeof line,
                   "<TUP@TupDispatch> ERROR: rcv %s TUP-MSU! DPC=%hu.%hu.%hu  OPC=%hu.%hu.%hu  PCM:TS=%hu:%hu\n", what,
                   uint16_t(B(3)), uint16_t(B(2)), uint16_t(B(1)), uint16_t(B(6)), uint16_t(B(5)), uint16_t(B(4)),
                   uint16_t(pcm), uint16_t(ts));
  plat::OutputDebugStringA(line);
}

// A TUP PCM the server has bound whose circuit map leaves the timeslot out.
bool BoundWithoutCircuit(uint32_t pcm, uint32_t ts) {
  const PcmLinkRecord* r = PcmAt(int32_t(pcm));
  return r != nullptr && r->InUse == 1 && r->PcmSignalingMode == PCM_SS7 && r->Ss7UserPart == 0 &&
         r->CicPcm != 0xFFFF && (r->Ss7CircuitMap & (1u << ts)) == 0;
}

}  // namespace

void TupDispatch(uint16_t length, uint8_t* msu, uint32_t) {
  if (length < 10 || length > kTupMsuMax) {
    TraceMsu("short", msu, length, 0, 0);
    return;
  }
  const auto cic = uint16_t(msu[7] | (msu[8] << 8));
  const uint32_t pcm = GetCicPcm(cic), ts = GetCicTs(cic);
  const uint8_t heading = msu[kTupHeadingAt];
  if (!TupMsuWellFormed(msu, length)) {
    TraceMsu("malformed", msu, length, pcm, ts);
    return;
  }
  if ((heading & 15) == kTupGroupH0) {
    if (TupPcmRecord* p = TupPcmOf(pcm)) {
      OnTupPcmEvnt(heading, p, msu, length);
      return;
    }
  }
  if (TupCicRecord* c = TupCicOf(pcm, ts)) {
    OnCicEvnt(heading, c, msu, length);
    return;
  }
  if (BoundWithoutCircuit(pcm, ts)) {
    if (heading == TUP_IAM || heading == TUP_IAI || heading == TUP_RSC) {
      SendTupSimpleMsg(nullptr, cic, TUP_BLO);
    } else if (heading == TUP_CLF) {
      SendTupSimpleMsg(nullptr, cic, TUP_RLG);
    }
  }
  TraceMsu("invalid", msu, length, pcm, ts);
}

void TupOnMtp3State(uint32_t dpcIndex, uint32_t usable) {
  for (uint32_t i = 0; i < TupPcmCount; ++i) {
    TupPcmRecord& p = TupPcmList[i];
    const PcmLinkRecord& r = PcmLinkTable[p.Pcm];
    if (r.DpcIndex != dpcIndex || r.Ss7UserPart != 0) continue;
    OnTupPcmEvnt(usable != 0 ? TupEv::E_MTP3_Usable : TupEv::E_MTP3_Unavailable, &p, nullptr, 0);
  }
}

// Hot-plug runs on a thread of its own.
void TupOnBoardStart(uint32_t board) {
  plat::CriticalSectionGuard guard(Ss7Lock);
  for (uint32_t i = 0; i < TupPcmCount; ++i) {
    TupPcmRecord& p = TupPcmList[i];
    if (PcmLinkTable[p.Pcm].Board != int32_t(board)) continue;
    const bool lost = (GetPcmLinkStatus(p.Pcm) & kPcmSyncLostBit) != 0;
    OnTupPcmEvnt(lost ? E_TUPPCM_SyncLos : E_TUPPCM_Sync, &p, nullptr, 0);
  }
}

// A stopped board's circuits hear of it through their PCMs' lost
// synchronisation when it comes back; no group blocking is sent for it.
void TupOnBoardStop(uint32_t) {}

}  // namespace vxq
