// Board message 42 from a monitoring board: any sequence of frames on the
// PCMs of an ISDN trunk and of an SS7 link trunk, with monitoring ticks in
// between, goes through the frame handler, the LAPD and MTP2 monitors and
// the merge without harm, and the rings keep their bounds.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>

#include "e1/pcm/pcm_link_table.h"
#include "frame/queues/ring_buffer.h"
#include "fuzz/fuzz_check.h"
#include "monitor/lapd_monitor.h"
#include "monitor/mtp2_monitor.h"
#include "monitor/spy_frame_path.h"
#include "monitor/spy_tables.h"

namespace {

// Trunk 0 (PCMs 0, 1) ISDN, trunk 1 (PCMs 2, 3) an SS7 link trunk of set 0.
struct Tables {
  vxq::SpyPcmRecord trunks[2];
  vxq::SpyLinkSetRecord set{};
  vxq::SpyMtp2LinkRecord mtp2[2] = {};
  Tables() {
    char text[300];
    vxq::TotalPcm = 4;
    for (int p = 0; p < 4; ++p) {
      vxq::PcmLinkTable[p].SpyPcm = uint16_t(p / 2);
      vxq::PcmLinkTable[p].SpyDirection = uint8_t(p % 2);
    }
    for (int n = 0; n < 2; ++n) {
      vxq::SpyPcmRecord& t = trunks[n];
      t.Kind = n == 0 ? vxq::SPY_ISDN : vxq::SPY_SS7_LINK;
      t.FrameRing = vxq::RingBufCreate("f", vxq::kSpyFrameRingBytes, text, sizeof text);
      for (int d = 0; d < 2; ++d) {
        t.Dir[d].Pcm = uint8_t(2 * n + d);
        t.Dir[d].InRing = vxq::RingBufCreate("i", vxq::kSpyInRingBytes, text, sizeof text);
        t.Dir[d].OutRing = vxq::RingBufCreate("o", vxq::kSpyOutRingBytes, text, sizeof text);
      }
    }
    trunks[0].IsdnIndex = 0;
    set.LinkPcmCount = 1;
    set.LinkPcm[0] = &trunks[1];
    vxq::SpyPcmTable = trunks;
    vxq::TotalSpyPcm = 2;
    vxq::SpyLinkSetTable = &set;
    vxq::TotalSpyLinkSet = 1;
    vxq::SpyMtp2LinkTable = mtp2;
    vxq::SpyLinkPcmTotal = 1;
    vxq::IsdnSpyList.Count = 1;
    vxq::IsdnSpyList.Trunks[0] = &trunks[0];
    vxq::AllocLapdSpyStates(2);
    vxq::IsdnSpyOn = vxq::Ss7SpyOn = 1;
  }
  void Restart() {
    vxq::AllocLapdSpyStates(2);
    for (int n = 0; n < 2; ++n) {
      vxq::RingBufReset(trunks[n].FrameRing);
      for (int d = 0; d < 2; ++d) {
        vxq::RingBufReset(trunks[n].Dir[d].InRing);
        vxq::RingBufReset(trunks[n].Dir[d].OutRing);
        trunks[n].Dir[d].LinkUp = 0;
        for (vxq::LapdFrameSlot& s : trunks[n].Dir[d].FrameSlots) s.Length = 0;
      }
      trunks[n].BothUp = 0;
    }
    set.SetUp = 0;
    for (uint8_t d = 0; d < 2; ++d) {
      vxq::RegisterLapdSpyDirection(d, nullptr, trunks[0].Dir[d].FrameSlots, trunks[0].Dir[d].OutRing);
      vxq::RegisterMtp2SpyDirection(d, trunks[1].Dir[d].InRing, nullptr, trunks[1].Dir[d].OutRing);
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Tables tables;
  tables.Restart();
  FuzzedDataProvider in(data, size);
  while (in.remaining_bytes() > 0) {
    if (in.ConsumeIntegralInRange<int>(0, 3) == 0) {
      vxq::SpyOnTimer();
      continue;
    }
    BoardMsg msg{};
    msg.type = 42;
    const uint32_t pcm = in.ConsumeIntegralInRange<uint32_t>(0, 4);
    msg.channel = in.ConsumeIntegral<uint16_t>();
    const std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, HW_BOARD_MSG_DATA_MAX));
    msg.length = uint16_t(bytes.size());
    if (!bytes.empty()) std::memcpy(msg.data, bytes.data(), bytes.size());
    // Mostly frames the handler keeps.
    if (msg.length >= 3 && in.ConsumeBool()) {
      msg.data[0] = 16;
      msg.data[1] &= 1;
      msg.data[2] = 0;
    }
    vxq::OnSpyFrameMsg(pcm, msg);
    for (const vxq::SpyPcmRecord& t : tables.trunks) {
      FUZZ_CHECK(t.FrameRing->WritePos < t.FrameRing->Size && t.FrameRing->ReadPos < t.FrameRing->Size);
    }
  }
  vxq::SpyOnTimer();
  for (const vxq::LapdSpyState& s : vxq::LapdSpyStates) FUZZ_CHECK(s.ReleasePtr < 128 || s.ReleasePtr == 255);
  return 0;
}
