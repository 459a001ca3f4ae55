// Signal units of a monitored SS7 link, mostly MSUs of monitored circuits:
// through the frame handler, the MTP2 monitor and the merge into the ISUP
// and TUP monitors, with monitoring ticks, link-set changes and the CIC map
// in between. The circuits' states stay the monitors' own and every number
// field its bound.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <memory>
#include <vector>

#include "e1/pcm/pcm_link_table.h"
#include "frame/queues/ring_buffer.h"
#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"
#include "fuzz/fuzz_check.h"
#include "monitor/isup_monitor.h"
#include "monitor/mtp2_monitor.h"
#include "monitor/spy_frame_path.h"
#include "monitor/spy_tables.h"
#include "monitor/tup_monitor.h"

namespace {

constexpr int kSlots = vxq::kSpySlots;

// Trunk 0 (PCMs 0, 1) the link of set 0; trunk 1 (PCMs 2, 3) its circuits,
// CIC-PCMs 0 and 1 on both lists; one CIC-map entry onto PCM 3.
struct Tables {
  vxq::SpyPcmRecord trunks[2];
  vxq::SpyLinkSetRecord set{};
  vxq::SpyMtp2LinkRecord mtp2[2] = {};
  vxq::CicMapRecord map{{1, 2, 3}, {4, 5, 6}, 1, 5, 3, 7};
  std::unique_ptr<vxq::ChannelRecord[]> channels = std::make_unique<vxq::ChannelRecord[]>(2 * kSlots);
  Tables() {
    char text[300];
    vxq::TotalPcm = 4;
    for (int p = 0; p < 4; ++p) {
      vxq::PcmLinkRecord& r = vxq::PcmLinkTable[p];
      r.Board = -1;
      r.SpyPcm = uint16_t(p / 2);
      r.SpyDirection = uint8_t(p % 2);
      r.PcmMaxCh = 30;
      r.Ss7SignalingTs = 16;
    }
    for (int n = 0; n < 2; ++n) {
      vxq::SpyPcmRecord& t = trunks[n];
      t.Kind = n == 0 ? vxq::SPY_SS7_LINK : vxq::SPY_SS7_CIRCUITS;
      for (int d = 0; d < 2; ++d) t.Dir[d].Pcm = uint8_t(2 * n + d);
    }
    trunks[0].FrameRing = vxq::RingBufCreate("f", vxq::kSpyFrameRingBytes, text, sizeof text);
    for (int d = 0; d < 2; ++d) {
      trunks[0].Dir[d].InRing = vxq::RingBufCreate("i", vxq::kSpyInRingBytes, text, sizeof text);
      trunks[0].Dir[d].OutRing = vxq::RingBufCreate("o", vxq::kSpyOutRingBytes, text, sizeof text);
    }
    for (int i = 0; i < kSlots; ++i) {
      vxq::SpyTimeslotRecord& s = trunks[1].Slots[i];
      s.Kind = vxq::SPY_SS7_CIRCUITS;
      s.Ch0 = &channels[i];
      s.Ch1 = &channels[kSlots + i];
      s.ActiveCh = s.Ch0;
      for (vxq::ChannelRecord* ch : {s.Ch0, s.Ch1}) {
        ch->RxDtmf.RcvOnIdle = 1;  // no board to switch DTMF reception on
        ch->SpyPcm = 1;
        ch->SpyTimeslot = i;
      }
    }
    set.LinkPcmCount = 1;
    set.LinkPcm[0] = &trunks[0];
    set.IsupCount = set.TupCount = 2;
    for (int k = 0; k < 2; ++k) {
      set.IsupCicPcm[k] = set.TupCicPcm[k] = uint32_t(k);
      set.IsupSpyPcm[k] = set.TupSpyPcm[k] = 1;
    }
    vxq::SpyPcmTable = trunks;
    vxq::TotalSpyPcm = 2;
    vxq::SpyLinkSetTable = &set;
    vxq::TotalSpyLinkSet = 1;
    vxq::SpyMtp2LinkTable = mtp2;
    vxq::SpyLinkPcmTotal = 1;
    vxq::Ss7SpyOn = 1;
  }
  void Restart(bool mapped, bool short14) {
    vxq::RingBufReset(trunks[0].FrameRing);
    for (int d = 0; d < 2; ++d) {
      vxq::RingBufReset(trunks[0].Dir[d].InRing);
      vxq::RingBufReset(trunks[0].Dir[d].OutRing);
      trunks[0].Dir[d].LinkUp = 0;
      vxq::RegisterMtp2SpyDirection(uint32_t(d), trunks[0].Dir[d].InRing, nullptr, trunks[0].Dir[d].OutRing);
    }
    trunks[0].BothUp = 0;
    set.SetUp = 0;
    for (int i = 0; i < 2 * kSlots; ++i) channels[i].OwnCallData = vxq::CallDataBlock{};
    vxq::CicMapTable = mapped ? &map : nullptr;
    vxq::TotalCicMap = mapped ? 1 : 0;
    vxq::SpySpCodeLen = short14 ? 14 : 24;
  }
};

// ISUP types and TUP headings the monitors act on, and a few they do not.
constexpr uint8_t kIsupTypes[] = {1, 2, 4, 6, 7, 9, 12, 16, 18, 23, 24, 25, 26, 27, 41, 42, 43, 0x2C};
constexpr uint8_t kTupHeadings[] = {0x11, 0x21, 0x12, 0x31, 0x41, 0x13, 0x14, 0x06, 0x16, 0x26, 0x15,
                                    0xF5, 0x36, 0x46, 0x76, 0x17, 0x77, 0x98, 0x1E, 0x2E, 0x18, 0x27};

// An MSU of a circuit: SIO, label (the map entry's, or any), CIC, type, rest.
std::vector<uint8_t> Msu(FuzzedDataProvider& in) {
  const bool isup = in.ConsumeBool();
  std::vector<uint8_t> m = {uint8_t(isup ? 0x85 : 0x84), 3, 2, 1, 6, 5, 4};
  if (in.ConsumeBool()) {
    for (size_t i = 1; i < 7; ++i) m[i] = in.ConsumeIntegral<uint8_t>();
  }
  if (isup) m.push_back(in.ConsumeIntegral<uint8_t>());  // SLS
  const uint16_t cic = uint16_t(in.ConsumeIntegralInRange<uint16_t>(0, 2) << 5 | in.ConsumeIntegralInRange<uint16_t>(0, 31));
  m.push_back(uint8_t(cic));
  m.push_back(uint8_t(cic >> 8));
  m.push_back(isup ? in.PickValueInArray(kIsupTypes) : in.PickValueInArray(kTupHeadings));
  const std::vector<uint8_t> rest = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 80));
  m.insert(m.end(), rest.begin(), rest.end());
  return m;
}

void Deliver(uint8_t dir, uint32_t stamp, const std::vector<uint8_t>& unit) {
  BoardMsg msg{};
  msg.type = 42;
  msg.channel = 0;
  const size_t n = unit.size() < HW_BOARD_MSG_DATA_MAX - 7 ? unit.size() : HW_BOARD_MSG_DATA_MAX - 7;
  msg.data[0] = 16;
  msg.data[1] = dir;
  msg.data[2] = 0;
  for (int i = 0; i < 4; ++i) msg.data[3 + i] = uint8_t(stamp >> (8 * i));
  if (n > 0) std::memcpy(msg.data + 7, unit.data(), n);
  msg.length = uint16_t(7 + n);
  vxq::OnSpyFrameMsg(0, msg);
}

bool Known(uint16_t s) { return s == 0 || s == 2 || s == 3 || s == 105; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Tables tables;
  FuzzedDataProvider in(data, size);
  tables.Restart(in.ConsumeBool(), in.ConsumeBool());
  uint32_t stamp = 0;
  while (in.remaining_bytes() > 0) {
    stamp += in.ConsumeIntegralInRange<uint32_t>(0, 64);
    const uint8_t dir = in.ConsumeBool() ? 1 : 0;
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
      case 0:
        vxq::SpyOnTimer();
        break;
      case 1:
        Deliver(dir, stamp, {0x80, 0x80, 0x00});  // FISU
        break;
      case 2:
        Deliver(dir, stamp, {0x80, 0x80, 0x01, in.ConsumeIntegral<uint8_t>()});  // LSSU
        break;
      case 3:
        vxq::IsupSpyGroupMessage(0, in.ConsumeIntegralInRange<uint32_t>(4, 5));
        vxq::TupSpyGroupMessage(0, in.ConsumeIntegralInRange<uint32_t>(4, 5));
        break;
      case 4: {
        // Any signal unit.
        Deliver(dir, stamp, in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 300)));
        break;
      }
      default: {
        std::vector<uint8_t> unit = {0x80, 0x80, 0x3F};
        const std::vector<uint8_t> m = Msu(in);
        unit.insert(unit.end(), m.begin(), m.end());
        Deliver(dir, stamp, unit);
        break;
      }
    }
  }
  vxq::SpyOnTimer();
  for (int i = 0; i < 2 * kSlots; ++i) {
    const vxq::CallDataBlock& b = tables.channels[i].OwnCallData;
    FUZZ_CHECK(Known(vxq::LoadShared(b.ChState)));
    FUZZ_CHECK(b.RxPhoNumLen >= 0 && b.RxPhoNumLen <= 51);
    FUZZ_CHECK(b.CallerIdLen <= 255);
    FUZZ_CHECK(b.FirstPhoNumLen <= 50);
  }
  return 0;
}
