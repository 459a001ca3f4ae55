// The ISDN monitoring path on the board poll thread: board message 42
// through the frame handler, the LAPD monitor's reordering and release and
// the merge to the Q.931 monitor, for 1 and 32 trunks, with short frames
// and 260-byte ones; and the idle tick of 32 trunks. An E1 D channel carries
// at most 8000 octets a second each way: 32 full channels of 260-byte
// frames are about 1,000 frames a second per trunk, against a 5 ms pass.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "e1/pcm/pcm_link_table.h"
#include "frame/queues/ring_buffer.h"
#include "frame/tables/channel_record.h"
#include "monitor/lapd_monitor.h"
#include "monitor/mtp2_monitor.h"
#include "monitor/spy_frame_path.h"
#include "monitor/spy_tables.h"

namespace {

struct IsdnTrunks {
  explicit IsdnTrunks(int n) : count(n), table(new vxq::SpyPcmRecord[size_t(n)]) {
    char text[300];
    vxq::TotalPcm = 2 * n;
    vxq::IsdnSpyList = vxq::SpyTrunkList{};
    for (int t = 0; t < n; ++t) {
      vxq::SpyPcmRecord& r = table[t];
      r.Kind = vxq::SPY_ISDN;
      r.IsdnIndex = t;
      r.FrameRing = vxq::RingBufCreate("f", vxq::kSpyFrameRingBytes, text, sizeof text);
      for (int d = 0; d < 2; ++d) {
        r.Dir[d].Pcm = uint8_t(2 * t + d);
        r.Dir[d].OutRing = vxq::RingBufCreate("o", vxq::kSpyOutRingBytes, text, sizeof text);
        vxq::PcmLinkTable[2 * t + d].SpyPcm = uint16_t(t);
        vxq::PcmLinkTable[2 * t + d].SpyDirection = uint8_t(d);
        vxq::PcmLinkTable[2 * t + d].PcmLinkStatus = 0;
      }
      vxq::IsdnSpyList.Trunks[vxq::IsdnSpyList.Count++] = &r;
    }
    vxq::SpyPcmTable = table.get();
    vxq::TotalSpyPcm = n;
    vxq::AllocLapdSpyStates(uint8_t(2 * n));
    for (int t = 0; t < n; ++t) {
      for (uint8_t d = 0; d < 2; ++d) {
        vxq::RegisterLapdSpyDirection(uint8_t(2 * t + d), nullptr, table[t].Dir[d].FrameSlots, table[t].Dir[d].OutRing);
      }
    }
    vxq::IsdnSpyOn = 1;
  }
  ~IsdnTrunks() {
    vxq::IsdnSpyOn = 0;
    for (int t = 0; t < count; ++t) {
      vxq::RingBufFree(table[t].FrameRing);
      for (auto& d : table[t].Dir) vxq::RingBufFree(d.OutRing);
    }
    vxq::SpyPcmTable = nullptr;
    vxq::TotalSpyPcm = 0;
    vxq::IsdnSpyList = vxq::SpyTrunkList{};
    vxq::FreeLapdSpyStates();
  }
  IsdnTrunks(const IsdnTrunks&) = delete;
  IsdnTrunks& operator=(const IsdnTrunks&) = delete;

  static BoardMsg Frame(uint8_t dir, uint32_t stamp, const std::vector<uint8_t>& frame) {
    BoardMsg m{};
    m.type = 42;
    m.length = uint16_t(7 + frame.size());
    m.data[0] = 16;
    m.data[1] = dir;
    std::memcpy(m.data + 3, &stamp, 4);
    std::memcpy(m.data + 7, frame.data(), frame.size());
    return m;
  }

  int count;
  std::unique_ptr<vxq::SpyPcmRecord[]> table;
};

// Per trunk and pass: an I-frame one way and the RR that acknowledges it
// the other way, then the pass; each I-frame reaches the Q.931 monitor.
void BM_SpyIsdnFrames(benchmark::State& state) {
  IsdnTrunks trunks(int(state.range(0)));
  const size_t info = size_t(state.range(1));
  std::vector<uint8_t> iframe(4 + info, 0x5A);
  iframe[0] = 0x00;
  iframe[1] = 0x01;
  std::vector<uint8_t> rr = {0x02, 0x01, 0x01, 0x00};
  uint8_t ns = 0;
  uint32_t stamp = 0;
  for (auto _ : state) {
    iframe[2] = uint8_t(ns << 1);
    ns = uint8_t((ns + 1) % 128);
    rr[3] = uint8_t(ns << 1);
    for (int t = 0; t < trunks.count; ++t) {
      BoardMsg a = IsdnTrunks::Frame(0, stamp, iframe);
      BoardMsg b = IsdnTrunks::Frame(1, stamp + 1, rr);
      vxq::OnSpyFrameMsg(uint32_t(2 * t), a);
      vxq::OnSpyFrameMsg(uint32_t(2 * t), b);
    }
    stamp += 64;
    vxq::SpyOnTimer();
  }
  state.SetItemsProcessed(state.iterations() * trunks.count);  // I-frames handed on
}
BENCHMARK(BM_SpyIsdnFrames)->Args({1, 8})->Args({1, 256})->Args({32, 8})->Args({32, 256});

// A pass with nothing captured on 32 trunks.
void BM_SpyIdleTick(benchmark::State& state) {
  IsdnTrunks trunks(32);
  for (auto _ : state) vxq::SpyOnTimer();
}
BENCHMARK(BM_SpyIdleTick);

}  // namespace

namespace {

// The end of an SS7 spy fixture: the monitor off, the trunks' rings freed and
// the spy tables the fixture pointed at cleared.
void EndSs7Spy(vxq::SpyPcmRecord* trunks, size_t count) {
  vxq::Ss7SpyOn = 0;
  for (size_t i = 0; i < count; ++i) {
    vxq::RingBufFree(trunks[i].FrameRing);
    for (auto& d : trunks[i].Dir) {
      vxq::RingBufFree(d.InRing);
      vxq::RingBufFree(d.OutRing);
    }
  }
  vxq::SpyPcmTable = nullptr;
  vxq::TotalSpyPcm = 0;
  vxq::SpyLinkSetTable = nullptr;
  vxq::TotalSpyLinkSet = 0;
  vxq::SpyMtp2LinkTable = nullptr;
  vxq::SpyLinkPcmTotal = 0;
}

// One SS7 link trunk (PCMs 0, 1) of set 0, both directions registered with
// the MTP2 monitor.
struct Ss7Link {
  Ss7Link() {
    char text[300];
    vxq::TotalPcm = 2;
    trunk.Kind = vxq::SPY_SS7_LINK;
    trunk.FrameRing = vxq::RingBufCreate("f", vxq::kSpyFrameRingBytes, text, sizeof text);
    for (int d = 0; d < 2; ++d) {
      trunk.Dir[d].Pcm = uint8_t(d);
      trunk.Dir[d].InRing = vxq::RingBufCreate("i", vxq::kSpyInRingBytes, text, sizeof text);
      trunk.Dir[d].OutRing = vxq::RingBufCreate("o", vxq::kSpyOutRingBytes, text, sizeof text);
      vxq::PcmLinkTable[d].SpyPcm = 0;
      vxq::PcmLinkTable[d].SpyDirection = uint8_t(d);
    }
    set.LinkPcmCount = 1;
    set.LinkPcm[0] = &trunk;
    vxq::SpyPcmTable = &trunk;
    vxq::TotalSpyPcm = 1;
    vxq::SpyLinkSetTable = &set;
    vxq::TotalSpyLinkSet = 1;
    vxq::SpyMtp2LinkTable = mtp2;
    vxq::SpyLinkPcmTotal = 1;
    for (uint32_t d = 0; d < 2; ++d) {
      vxq::RegisterMtp2SpyDirection(d, trunk.Dir[d].InRing, nullptr, trunk.Dir[d].OutRing);
    }
    vxq::Ss7SpyOn = 1;
  }
  ~Ss7Link() { EndSs7Spy(&trunk, 1); }
  Ss7Link(const Ss7Link&) = delete;
  Ss7Link& operator=(const Ss7Link&) = delete;

  vxq::SpyPcmRecord trunk;
  vxq::SpyLinkSetRecord set{};
  vxq::SpyMtp2LinkRecord mtp2[2] = {};
};

// A 64 kbit/s link full of FISUs: about 1,300 a second each way, 7 per
// direction in a 5 ms pass. Items are FISUs handled (frame handler, sort,
// MTP2 monitor, merge).
void BM_SpySs7FisuFlood(benchmark::State& state) {
  Ss7Link link;
  const std::vector<uint8_t> fisu = {0x81, 0x82, 0x00};
  uint32_t stamp = 0;
  for (auto _ : state) {
    for (int i = 0; i < 7; ++i) {
      for (uint8_t d = 0; d < 2; ++d) {
        BoardMsg m = IsdnTrunks::Frame(d, stamp++, fisu);
        vxq::OnSpyFrameMsg(d, m);
      }
    }
    vxq::SpyOnTimer();
  }
  state.SetItemsProcessed(state.iterations() * 14);
  // What the MTP2 monitor counted: every FISU, or the path dropped some.
  state.counters["counted"] = double(link.mtp2[0].FisuCount + link.mtp2[1].FisuCount) / double(state.iterations() * 14);
}
BENCHMARK(BM_SpySs7FisuFlood);

// The link above with 30 monitored circuits behind it (trunk 1, PCMs 2 and
// 3, CIC-PCM 0 on the set's ISUP list). Each pass carries one ISUP message
// of a call on each of 10 circuits (IAM, ACM, ANM, REL, RLC in turn, each
// from its side) and a FISU each way. Items are MSUs through the frame
// handler, sort, MTP2 monitor, merge and ISUP monitor.
void BM_SpySs7IsupMix(benchmark::State& state) {
  Ss7Link link;
  vxq::SpyPcmRecord trunks[2];
  trunks[0] = link.trunk;
  trunks[1].Kind = vxq::SPY_SS7_CIRCUITS;
  auto channels = std::make_unique<vxq::ChannelRecord[]>(60);
  vxq::TotalPcm = 4;
  for (int d = 0; d < 2; ++d) {
    trunks[1].Dir[d].Pcm = uint8_t(2 + d);
    vxq::PcmLinkRecord& r = vxq::PcmLinkTable[2 + d];
    r.Board = -1;
    r.SpyPcm = 1;
    r.SpyDirection = uint8_t(d);
    r.PcmMaxCh = 30;
    r.Ss7SignalingTs = 16;
  }
  for (int i = 0; i < 30; ++i) {
    trunks[1].Slots[i].Ch0 = &channels[i];
    trunks[1].Slots[i].Ch1 = &channels[30 + i];
    for (vxq::ChannelRecord* ch : {trunks[1].Slots[i].Ch0, trunks[1].Slots[i].Ch1}) {
      ch->RxDtmf.RcvOnIdle = 1;  // no board to switch DTMF reception on
      ch->SpyPcm = 1;
      ch->SpyTimeslot = i;
    }
  }
  link.set.LinkPcm[0] = &trunks[0];
  link.set.IsupCount = 1;
  link.set.IsupCicPcm[0] = 0;
  link.set.IsupSpyPcm[0] = 1;
  vxq::SpyPcmTable = trunks;
  vxq::TotalSpyPcm = 2;
  const uint8_t types[5] = {1, 6, 9, 12, 16};
  const uint8_t sides[5] = {0, 1, 1, 0, 1};
  auto msu = [](uint8_t type, uint8_t ts) {
    std::vector<uint8_t> m = {0x80, 0x80, 0x3F, 0x85, 3, 2, 1, 6, 5, 4, 0, ts, 0, type};
    if (type == 1) {
      const std::vector<uint8_t> iam = {0x00, 0x20, 0x01, 0x0A, 0x00, 0x02, 0x08, 0x06, 0x83, 0x10, 0x21, 0x43, 0x65,
                                        0x84, 0x0A, 0x06, 0x03, 0x13, 0x21, 0x43, 0x65, 0x87, 0x00};
      m.insert(m.end(), iam.begin(), iam.end());
    } else {
      m.push_back(0);
    }
    return m;
  };
  const std::vector<uint8_t> fisu = {0x81, 0x82, 0x00};
  uint32_t stamp = 0;
  uint64_t pass = 0;
  for (auto _ : state) {
    const uint32_t step = uint32_t(pass++ % 5);
    for (uint8_t c = 1; c <= 10; ++c) {
      BoardMsg m = IsdnTrunks::Frame(sides[step], stamp++, msu(types[step], c));
      vxq::OnSpyFrameMsg(sides[step], m);
    }
    for (uint8_t d = 0; d < 2; ++d) {
      BoardMsg m = IsdnTrunks::Frame(d, stamp++, fisu);
      vxq::OnSpyFrameMsg(d, m);
    }
    vxq::SpyOnTimer();
  }
  state.SetItemsProcessed(state.iterations() * 10);
  // What the MTP2 monitor counted: every MSU, or the path dropped some.
  state.counters["msus"] = double(link.mtp2[0].MsuCount + link.mtp2[1].MsuCount) / double(state.iterations() * 10);
  vxq::SpyPcmTable = &link.trunk;
  vxq::TotalSpyPcm = 1;
}
BENCHMARK(BM_SpySs7IsupMix);

}  // namespace

namespace {

// 16 link sets of two link trunks each (PCMs 0..63), every direction
// registered with the MTP2 monitor: the largest SS7 monitoring load a pass
// walks when no signal unit came in.
struct Ss7LinkSets {
  static constexpr int kSets = 16;
  static constexpr int kTrunks = 2 * kSets;
  Ss7LinkSets() {
    char text[300];
    vxq::TotalPcm = 2 * kTrunks;
    for (int t = 0; t < kTrunks; ++t) {
      vxq::SpyPcmRecord& r = trunks[t];
      r.Kind = vxq::SPY_SS7_LINK;
      r.FrameRing = vxq::RingBufCreate("f", vxq::kSpyFrameRingBytes, text, sizeof text);
      for (int d = 0; d < 2; ++d) {
        r.Dir[d].Pcm = uint8_t(2 * t + d);
        r.Dir[d].InRing = vxq::RingBufCreate("i", vxq::kSpyInRingBytes, text, sizeof text);
        r.Dir[d].OutRing = vxq::RingBufCreate("o", vxq::kSpyOutRingBytes, text, sizeof text);
        vxq::PcmLinkTable[2 * t + d].SpyPcm = uint16_t(t);
        vxq::PcmLinkTable[2 * t + d].SpyDirection = uint8_t(d);
        vxq::PcmLinkTable[2 * t + d].PcmLinkStatus = 0;
      }
    }
    for (int s = 0; s < kSets; ++s) {
      sets[s].LinkPcmCount = 2;
      sets[s].LinkPcm[0] = &trunks[2 * s];
      sets[s].LinkPcm[1] = &trunks[2 * s + 1];
    }
    vxq::SpyPcmTable = trunks;
    vxq::TotalSpyPcm = kTrunks;
    vxq::SpyLinkSetTable = sets;
    vxq::TotalSpyLinkSet = kSets;
    vxq::SpyMtp2LinkTable = mtp2;
    vxq::SpyLinkPcmTotal = kTrunks;
    for (uint32_t k = 0; k < 2 * kTrunks; ++k) {
      vxq::SpyDirBlock& d = trunks[k / 2].Dir[k % 2];
      vxq::RegisterMtp2SpyDirection(k, d.InRing, nullptr, d.OutRing);
    }
    vxq::Ss7SpyOn = 1;
  }
  ~Ss7LinkSets() { EndSs7Spy(trunks, kTrunks); }
  Ss7LinkSets(const Ss7LinkSets&) = delete;
  Ss7LinkSets& operator=(const Ss7LinkSets&) = delete;

  vxq::SpyPcmRecord trunks[kTrunks];
  vxq::SpyLinkSetRecord sets[kSets] = {};
  vxq::SpyMtp2LinkRecord mtp2[2 * kTrunks] = {};
};

// A pass with nothing captured on 16 link sets (64 directions).
void BM_SpySs7IdleTick(benchmark::State& state) {
  auto sets = std::make_unique<Ss7LinkSets>();
  for (auto _ : state) vxq::SpyOnTimer();
}
BENCHMARK(BM_SpySs7IdleTick);

}  // namespace
