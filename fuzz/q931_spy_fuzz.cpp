// Call-control messages of a monitored ISDN trunk, as the LAPD monitor hands
// them on: any sequence, in either direction, goes through the Q.931 monitor
// without harm, and after each one the monitoring exports' back ends answer
// for a circuit within their fields: numbers no longer than they hold,
// channels of the circuit or -1, states the monitor reports.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <memory>
#include <vector>

#include "e1/pcm/pcm_link_table.h"
#include "frame/events/app_events.h"
#include "frame/tables/channel_record.h"
#include "fuzz/fuzz_check.h"
#include "monitor/q931_monitor.h"
#include "monitor/spy_backends.h"
#include "monitor/spy_tables.h"
#include "platform/debug_output.h"

namespace {

void Discard(const char*, void*) {}

// One E1 trunk (PCMs 0, 1) of 30 circuits, spy CIC = circuit.
struct Tables {
  vxq::SpyPcmRecord trunk;
  std::unique_ptr<vxq::ChannelRecord[]> channels = std::make_unique<vxq::ChannelRecord[]>(60);
  vxq::AppSpyCicEntry cics[30];
  Tables() {
    vxq::TotalPcm = 2;
    for (int p = 0; p < 2; ++p) {
      vxq::PcmLinkTable[p].Board = -1;
      vxq::PcmLinkTable[p].SpyPcm = 0;
      vxq::PcmLinkTable[p].SpyDirection = uint8_t(p);
    }
    trunk.Dir[0].Pcm = 0;
    trunk.Dir[1].Pcm = 1;
    trunk.Kind = vxq::SPY_ISDN;
    trunk.IsdnIndex = 0;
    for (int i = 0; i < 30; ++i) {
      vxq::SpyTimeslotRecord& s = trunk.Slots[i];
      s.Kind = vxq::SPY_ISDN;
      s.Ch0 = &channels[i];
      s.Ch1 = &channels[30 + i];
      s.ActiveCh = s.Ch0;
      s.AppCic = uint32_t(i);
      s.Ch0->AppCh = 100 + i;
      s.Ch1->AppCh = 200 + i;
      for (vxq::ChannelRecord* ch : {s.Ch0, s.Ch1}) ch->RxDtmf.RcvOnIdle = 1;  // no board to switch DTMF on
      cics[i] = vxq::AppSpyCicEntry{0, uint32_t(i)};
    }
    vxq::SpyPcmTable = &trunk;
    vxq::TotalSpyPcm = 1;
    vxq::AppSpyCicTable = cics;
    vxq::TotalAppSpyCIC = 30;
    vxq::IsdnSpyList.Trunks[0] = &trunk;
    vxq::IsdnSpyList.Count = 1;
  }
  void Restart() {
    vxq::FreeQ931SpyCalls();
    vxq::AllocQ931SpyCalls(2);
    for (vxq::SpyTimeslotRecord& s : trunk.Slots) {
      s.LastState = 0;
      s.HangupInfo = vxq::kSpyNone;
      if (s.Ch0 != nullptr) s.Ch0->SpyChIdle = s.Ch1->SpyChIdle = 1;  // the 31st slot has no circuit on E1
    }
    for (int p = 0; p < 2; ++p) vxq::PcmLinkTable[p].TicksSinceSyncChange = 0;
  }
};

void CheckCircuit(int32_t cic) {
  char buffer[256];
  for (auto get : {vxq::GetSpyCallerId, vxq::GetSpyCalleeId, vxq::GetSpyConId}) {
    std::memset(buffer, 0x55, sizeof buffer);
    const int32_t n = get(cic, buffer);
    FUZZ_CHECK(n >= -1 && n <= vxq::kQ931DigitsMax);
    if (n >= 0) FUZZ_CHECK(std::memchr(buffer, 0, size_t(vxq::kQ931DigitsMax) + 1) != nullptr);
  }
  const int32_t in = vxq::GetSpyCallInCh(cic), out = vxq::GetSpyCallOutCh(cic);
  for (int32_t ch : {in, out}) FUZZ_CHECK(ch == -1 || ch == 100 + cic || ch == 200 + cic);
  if (in >= 0 && out >= 0) FUZZ_CHECK(in != out);
  const int32_t type = vxq::GetSpyCallerType(cic);
  FUZZ_CHECK(type >= -1 && type <= 7);
  const int32_t state = vxq::Q931GetCicState(cic);
  FUZZ_CHECK(state == 0 || state == 2 || state == 3 || state == 11 || state == 105);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plat::SetDebugSink(Discard, nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Tables tables;
  tables.Restart();
  FuzzedDataProvider in(data, size);
  vxq::EventWorkMode.store(in.ConsumeBool() ? 1 : 0);
  vxq::SpyT1TransE1Line = in.ConsumeBool() ? 1 : 0;
  while (in.remaining_bytes() > 0) {
    const uint8_t direction = in.ConsumeIntegralInRange<uint8_t>(0, 2);  // 2 is no direction of the trunk
    std::vector<uint8_t> m = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 260));
    // Mostly a good header with a one- or two-octet call reference.
    if (m.size() >= 2 && in.ConsumeBool()) {
      m[0] = 0x08;
      m[1] = uint8_t(1 + (m[1] & 1));
    }
    vxq::Q931SpyOnMessage(direction, m.data(), uint32_t(m.size()));
    const int32_t cic = in.ConsumeIntegralInRange<int32_t>(0, 29);
    CheckCircuit(cic);
  }
  for (int32_t cic = 0; cic < 30; ++cic) CheckCircuit(cic);
  return 0;
}
