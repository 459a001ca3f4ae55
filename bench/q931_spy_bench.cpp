// The Q.931 monitor on the board poll thread: the messages of whole calls
// (SETUP, CALL PROCEEDING, CONNECT, DISCONNECT, RELEASE COMPLETE) per
// message, and the tick's circuit-state pass over 32 E1 trunks of 30
// circuits (half of them in a call) with event output on. The second
// reports its share of the 5 ms monitoring pass as "of_pass"; each circuit
// touches its two channel records, 10 KB apart, which bounds the pass.
#include <benchmark/benchmark.h>

#include <iterator>
#include <memory>
#include <vector>

#include "e1/pcm/pcm_link_table.h"
#include "frame/events/app_events.h"
#include "frame/tables/channel_record.h"
#include "monitor/q931_monitor.h"
#include "monitor/spy_tables.h"

namespace {

constexpr int kCircuits = 30;

struct Trunks {
  explicit Trunks(int n)
      : count(n),
        table(new vxq::SpyPcmRecord[size_t(n)]),
        channels(new vxq::ChannelRecord[size_t(2 * kCircuits * n)]),
        cics(new vxq::AppSpyCicEntry[size_t(kCircuits * n)]) {
    vxq::TotalPcm = 2 * n;
    vxq::IsdnSpyList = vxq::SpyTrunkList{};
    for (int t = 0; t < n; ++t) {
      vxq::SpyPcmRecord& r = table[t];
      r.Kind = vxq::SPY_ISDN;
      r.IsdnIndex = t;
      for (int d = 0; d < 2; ++d) {
        r.Dir[d].Pcm = uint8_t(2 * t + d);
        vxq::PcmLinkTable[2 * t + d].Board = -1;
        vxq::PcmLinkTable[2 * t + d].SpyPcm = uint16_t(t);
        vxq::PcmLinkTable[2 * t + d].SpyDirection = uint8_t(d);
        vxq::PcmLinkTable[2 * t + d].TicksSinceSyncChange = 0;
      }
      for (int i = 0; i < kCircuits; ++i) {
        vxq::SpyTimeslotRecord& s = r.Slots[i];
        const int c = t * kCircuits + i;
        s.Kind = vxq::SPY_ISDN;
        s.Ch0 = &channels[size_t(2 * c)];
        s.Ch1 = &channels[size_t(2 * c + 1)];
        s.ActiveCh = s.Ch0;
        s.AppCic = uint32_t(c);
        s.LastState = 0;
        for (vxq::ChannelRecord* ch : {s.Ch0, s.Ch1}) {
          ch->RxDtmf.RcvOnIdle = 1;  // no board to switch DTMF on
          ch->SpyChIdle = 1;
        }
        cics[size_t(c)] = vxq::AppSpyCicEntry{uint32_t(t), uint32_t(i)};
      }
      vxq::IsdnSpyList.Trunks[vxq::IsdnSpyList.Count++] = &r;
    }
    vxq::SpyPcmTable = table.get();
    vxq::TotalSpyPcm = n;
    vxq::AppSpyCicTable = cics.get();
    vxq::TotalAppSpyCIC = kCircuits * n;
    vxq::AllocQ931SpyCalls(uint8_t(2 * n));
    vxq::EventWorkMode.store(1);
  }
  ~Trunks() {
    vxq::EventWorkMode.store(0);
    vxq::FreeQ931SpyCalls();
    vxq::IsdnSpyList = vxq::SpyTrunkList{};
    vxq::SpyPcmTable = nullptr;
    vxq::TotalSpyPcm = 0;
    vxq::AppSpyCicTable = nullptr;
    vxq::TotalAppSpyCIC = 0;
  }
  Trunks(const Trunks&) = delete;
  Trunks& operator=(const Trunks&) = delete;

  int count;
  std::unique_ptr<vxq::SpyPcmRecord[]> table;
  std::unique_ptr<vxq::ChannelRecord[]> channels;
  std::unique_ptr<vxq::AppSpyCicEntry[]> cics;
};

// A message with a one-octet call reference.
std::vector<uint8_t> Msg(uint8_t ref, uint8_t type, std::vector<uint8_t> elements = {}) {
  const uint8_t head[] = {0x08, 0x01, ref, type};
  elements.insert(elements.begin(), std::begin(head), std::end(head));
  return elements;
}

std::vector<uint8_t> Setup(uint8_t ref, uint8_t channel) {
  std::vector<uint8_t> e = {0x04, 0x03, 0x80, 0x90, 0xA3, 0x18, 0x03, 0xA9, 0x83, channel,
                            0x6C, 0x06, 0x21, 0x81, '5',  '5',  '5',  '1'};
  const std::vector<uint8_t> called = {0x70, 0x08, 0x81, '8', '0', '0', '1', '2', '3', '4'};
  e.insert(e.end(), called.begin(), called.end());
  return Msg(ref, 0x05, e);
}

void On(uint8_t dir, const std::vector<uint8_t>& m) { vxq::Q931SpyOnMessage(dir, m.data(), uint32_t(m.size())); }

void BM_Q931SpyCallMessages(benchmark::State& state) {
  Trunks trunks(1);
  const std::vector<uint8_t> proceeding = Msg(0x81, 0x02, {0x18, 0x03, 0xA9, 0x83, 0x05});
  const std::vector<uint8_t> connect = Msg(0x81, 0x07);
  const std::vector<uint8_t> disconnect = Msg(0x01, 0x45, {0x08, 0x02, 0x80, 0x90});
  const std::vector<uint8_t> complete = Msg(0x81, 0x5A);
  const std::vector<uint8_t> setup = Setup(0x01, 0x05);
  for (auto _ : state) {
    On(0, setup);
    On(1, proceeding);
    On(1, connect);
    On(0, disconnect);
    On(1, complete);
  }
  state.SetItemsProcessed(state.iterations() * 5);
}
BENCHMARK(BM_Q931SpyCallMessages);

void BM_Q931SpyCircuitStatePass(benchmark::State& state) {
  Trunks trunks(32);
  // Every other circuit of each trunk in a call, answered.
  for (int t = 0; t < trunks.count; ++t) {
    for (uint8_t ch = 1; ch <= 15; ++ch) {
      const uint8_t ref = ch;
      On(uint8_t(2 * t), Setup(ref, uint8_t(2 * ch - 1)));
      On(uint8_t(2 * t + 1), Msg(uint8_t(0x80 | ref), 0x07));
    }
  }
  const int32_t total = vxq::TotalAppSpyCIC;
  for (auto _ : state) {
    for (int32_t cic = 0; cic < total; ++cic) benchmark::DoNotOptimize(vxq::Q931GetCicState(cic));
  }
  state.SetItemsProcessed(state.iterations() * total);
  state.counters["of_pass"] =
      benchmark::Counter(double(state.iterations()) * 0.005, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Q931SpyCircuitStatePass);

}  // namespace
