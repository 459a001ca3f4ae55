// The ISDN tick with 200 links (100 user links cross-connected to 100
// network links) on the real ISDN module: IsdnOnTimer alone, timed, with the
// links idle and with I-frames both ways at the line's pace (64 bytes a
// tick, a receive window of 8). A small board model of the bench's own
// stands in for the boards: it takes the commands, gives the credit back as
// frames leave and hands the frames to the far end's link. Reported per
// link, as the fraction of the 8-ms tick, and as frames through the pump a
// second of IsdnOnTimer. Then whole calls over the same links, 30 circuits
// a link: calls set up and cleared a second, with the time inside the ISDN
// module apart from the library's own.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "board/board_messages.h"
#include "board/hw_binding.h"
#include "e1/isdn/isdn_binding.h"
#include "e1/isdn/isdn_link_layer.h"
#include "frame/tables/board_table.h"
#include "frame/config/system_config.h"
#include "modules/isdn/isdn_control.h"

namespace {

constexpr int32_t kLinks = 200;
constexpr int32_t kLinksPerBoard = 10;
constexpr double kTickSeconds = 0.008;
constexpr uint32_t kLinePace = 64;
constexpr uint32_t kWindow = 8;

using Frame = std::vector<uint8_t>;

struct LinkModel {
  std::deque<Frame> tx, rx;
  uint32_t budget = 0, unacked = 0;
  bool open = false;
  uint8_t l2 = 0;
  bool statusDue = false;
};
LinkModel g_links[kLinks];
uint64_t g_framesSent = 0;

int32_t PcmOf(uint32_t board, uint16_t link) { return int32_t(board) * kLinksPerBoard + link; }

int32_t BenchSendMsgToSys(uint8_t cmd, uint32_t board, uint16_t ch, uint16_t length, const void* data, void*) {
  const int32_t pcm = PcmOf(board, ch);
  if (pcm < 0 || pcm >= kLinks) return 0;
  LinkModel& l = g_links[pcm];
  const auto* bytes = static_cast<const uint8_t*>(data);
  switch (cmd) {
    case 37:
      l.unacked -= length > 0 && bytes[0] <= l.unacked ? bytes[0] : l.unacked;
      break;
    case 38:
      l.tx.emplace_back(bytes, bytes + length);
      ++g_framesSent;
      break;
    case 39:
      if (length >= 2) {
        if (bytes[0] == ISDN_LAPD_CMD_OPEN) l.open = true;
        l.l2 = bytes[1];
        l.statusDue = true;
      }
      break;
    default:
      break;
  }
  return 1;
}

void Deliver(int32_t pcm, uint8_t type, const void* data, uint16_t length) {
  BoardMsg msg{};
  msg.type = type;
  msg.channel = uint16_t(pcm % kLinksPerBoard);
  msg.length = length;
  std::memcpy(msg.data, data, length);
  vxq::OnLapdMsg(vxq::BoardTable[pcm / kLinksPerBoard], msg);
}

// One tick of the boards: frames onto the line, credit back, frames and
// status words to the driver.
uint64_t StepBoards() {
  uint64_t delivered = 0;
  for (int32_t p = 0; p < kLinks; ++p) {
    LinkModel& l = g_links[p];
    LinkModel& peer = g_links[p < kLinks / 2 ? p + kLinks / 2 : p - kLinks / 2];
    l.budget = l.tx.empty() ? 0 : l.budget + kLinePace;
    uint8_t credit = 0;
    while (!l.tx.empty() && l.budget >= l.tx.front().size()) {
      l.budget -= uint32_t(l.tx.front().size());
      peer.rx.push_back(std::move(l.tx.front()));
      l.tx.pop_front();
      ++credit;
    }
    if (credit != 0) Deliver(p, 25, &credit, 1);
    if (l.statusDue) {
      const uint8_t words[6] = {1, 0, uint8_t(l.open ? 1 : 0), 0, l.l2, 0};
      Deliver(p, 27, words, sizeof words);
      l.statusDue = false;
    }
    while (l.open && !l.rx.empty() && l.unacked < kWindow) {
      Deliver(p, 26, l.rx.front().data(), uint16_t(l.rx.front().size()));
      l.rx.pop_front();
      ++l.unacked;
      ++delivered;
    }
  }
  return delivered;
}

struct TwoHundredLinks {
  decltype(&Dss1CtlSendL3) sendL3 = nullptr;
  decltype(&Dss1CtlTakeL3) takeL3 = nullptr;
  decltype(&Dss1CtlLinkState) state = nullptr;
  decltype(&Dss1CtlRouteL3) route = nullptr;
  std::string file;
  bool ok = false;

  TwoHundredLinks() {
    for (LinkModel& l : g_links) l = LinkModel{};
    vxq::ClearBoardTable();
    vxq::TotalBoards = kLinks / kLinksPerBoard;
    for (int32_t b = 0; b < vxq::TotalBoards; ++b) {
      vxq::HwBindingTable[b].Entry[HWF_HwSendMsgToSys] = reinterpret_cast<vxq::HwEntry>(&BenchSendMsgToSys);
      std::memset(vxq::BoardTable[b].PcmIndex, vxq::kNoLocalPcm, sizeof vxq::BoardTable[b].PcmIndex);
    }
    vxq::TotalPcm = kLinks;
    std::string ini = "[ISDN]\nUseISDNMode=2\nTotalUserLinker=100\nTotalNetLinker=100\n";
    for (int32_t p = 0; p < kLinks; ++p) {
      vxq::PcmLinkRecord& r = vxq::PcmLinkTable[p];
      r = vxq::PcmLinkRecord{};
      r.Board = p / kLinksPerBoard;
      r.BoardPcm = p % kLinksPerBoard;
      r.InUse = 1;
      r.PcmSignalingMode = p < kLinks / 2 ? vxq::PCM_ISDN_USER : vxq::PCM_ISDN_NET;
      vxq::BoardTable[r.Board].PcmIndex[r.BoardPcm] = uint8_t(p);
      ini += (p < kLinks / 2 ? "UserPcmLink[" + std::to_string(p) : "NetPcmLink[" + std::to_string(p - kLinks / 2)) +
             "]=LocalPCM[" + std::to_string(p) + "]\n";
    }
    char path[] = "/tmp/vxq-isdn-bench-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return;
    file = path;
    if (write(fd, ini.data(), ini.size()) != ssize_t(ini.size())) return;
    close(fd);
    if (vxq::InitIsdn(file.c_str()) == 0) return;
    vxq::EnableIsdnApi();
    void* h = vxq::IsdnBindings[0].Handle;
    sendL3 = reinterpret_cast<decltype(sendL3)>(dlsym(h, "Dss1CtlSendL3"));
    takeL3 = reinterpret_cast<decltype(takeL3)>(dlsym(h, "Dss1CtlTakeL3"));
    state = reinterpret_cast<decltype(state)>(dlsym(h, "Dss1CtlLinkState"));
    route = reinterpret_cast<decltype(route)>(dlsym(h, "Dss1CtlRouteL3"));
    // Up: every link established.
    for (int i = 0; i < 200 && !AllUp(); ++i) {
      StepBoards();
      vxq::IsdnOnTimer();
    }
    ok = AllUp();
  }
  ~TwoHundredLinks() {
    vxq::CloseIsdn();
    vxq::DisableIsdnApi();
    for (int32_t b = 0; b < vxq::kMaxBoards; ++b) vxq::HwBindingTable[b].Entry[HWF_HwSendMsgToSys] = nullptr;
    if (!file.empty()) unlink(file.c_str());
  }
  bool AllUp() const {
    if (state == nullptr) return false;
    for (int32_t l = 0; l < kLinks; ++l) {
      if (state(l) != ISDN_L2_ESTABLISHED) return false;
    }
    return true;
  }
};

// A SETUP-sized message.
const uint8_t kMessage[21] = {0x08, 0x02, 0x00, 0x01, 0x05, 0x04, 0x03, 0x80, 0x90, 0xA3, 0x18,
                              0x03, 0xA9, 0x83, 0x81, 0x70, 0x04, 0x80, '1',  '2',  '3'};

void IsdnOnTimerWith200Links(benchmark::State& state) {
  const bool busy = state.range(0) != 0;
  TwoHundredLinks links;
  if (!links.ok || links.route == nullptr) {
    state.SkipWithError("the ISDN links did not come up");
    return;
  }
  // The messages are the bench's own: they bypass the call control.
  for (int32_t l = 0; l < kLinks; ++l) links.route(l, 1);
  uint64_t frames = 0;
  double seconds = 0;
  double bothWays = 0;  // the receive path and the pump
  uint8_t buf[300];
  for (auto _ : state) {
    if (busy) {
      for (int32_t l = 0; l < kLinks; ++l) {
        links.sendL3(l, kMessage, sizeof kMessage);
        while (links.takeL3(l, buf, sizeof buf) > 0) {
        }
      }
    }
    const uint64_t sentBefore = g_framesSent;
    // The receive path (the frames of the last tick handed to the links)
    // counts towards the frames' time; the tick's share is the pump's alone.
    const auto t0 = std::chrono::steady_clock::now();
    frames += StepBoards();
    const auto t1 = std::chrono::steady_clock::now();
    vxq::IsdnOnTimer();
    const auto t2 = std::chrono::steady_clock::now();
    const double s = std::chrono::duration<double>(t2 - t1).count();
    seconds += s;
    bothWays += std::chrono::duration<double>(t2 - t0).count();
    frames += g_framesSent - sentBefore;
    state.SetIterationTime(s);
  }
  const double perTick = seconds / double(state.iterations());
  state.counters["ns_per_link"] = perTick * 1e9 / kLinks;
  state.counters["tick_fraction_pct"] = perTick / kTickSeconds * 100.0;
  state.counters["frames_per_s"] = bothWays > 0 ? double(frames) / bothWays : 0;
}
// 0: idle links (the aim: under 1 % of the tick); 1: I-frames both ways.
BENCHMARK(IsdnOnTimerWith200Links)->Arg(0)->Arg(1)->UseManualTime();

// ---- Whole calls ----

using Clock = std::chrono::steady_clock;

// Every bound function of both sides timed: what runs inside the module.
vxq::IsdnFunctionSlots g_real[vxq::kIsdnSides];
Clock::duration g_moduleTime{};

#define ISDN_FN(slot, ret, name, params, args)   \
  template <int S>                               \
  ret Timed_##name params {                      \
    const auto t0 = Clock::now();                \
    ret r = g_real[S].name args;                 \
    g_moduleTime += Clock::now() - t0;           \
    return r;                                    \
  }
#include "modules/contract/isdn_functions.def"

template <int S>
void TimeSide() {
  g_real[S] = vxq::IsdnBindings[S].Fn;
#define ISDN_FN(slot, ret, name, params, args) vxq::IsdnBindings[S].Fn.name = &Timed_##name<S>;
#include "modules/contract/isdn_functions.def"
}

constexpr int32_t kUserLinks = kLinks / 2;

// Timeslots of an E1 link's circuits.
std::vector<int32_t> Circuits() {
  std::vector<int32_t> ts;
  for (int32_t t = 1; t < 32; ++t) {
    if (t != 16) ts.push_back(t);
  }
  return ts;
}

// Ticks until every circuit of the side's links is in state (at most limit).
bool TickUntil(uint32_t side, int32_t state, Clock::duration* spent, int limit = 2000) {
  const std::vector<int32_t> ts = Circuits();
  for (int i = 0; i < limit; ++i) {
    bool all = true;
    for (int32_t l = 0; l < kUserLinks && all; ++l) {
      const int32_t link = side == 0 ? l : l + kUserLinks;
      for (int32_t t : ts) all = all && vxq::DSS1GetChStat(side, link, t) == state;
    }
    if (all) return true;
    StepBoards();
    const auto t0 = Clock::now();
    vxq::IsdnOnTimer();
    *spent += Clock::now() - t0;
  }
  return false;
}

void IsdnCallsOverTheCrossConnect(benchmark::State& state) {
  TwoHundredLinks links;
  if (!links.ok) {
    state.SkipWithError("the ISDN links did not come up");
    return;
  }
  TimeSide<0>();
  TimeSide<1>();
  g_moduleTime = {};
  const std::vector<int32_t> ts = Circuits();
  uint64_t calls = 0;
  Clock::duration spent{};
  // Time of the bench's own requests (as the back ends make them) counts too.
  auto request = [&spent](auto fn) {
    const auto t0 = Clock::now();
    fn();
    spent += Clock::now() - t0;
  };
  bool failed = false;
  for (auto _ : state) {
    const Clock::duration before = spent;
    request([&] {
      for (int32_t l = 0; l < kUserLinks; ++l) {
        for (int32_t t : ts) vxq::DSS1AutoDial(0, l, t, "1234", "", 0);
      }
    });
    failed = failed || !TickUntil(1, 89, &spent);
    request([&] {
      for (int32_t l = 0; l < kUserLinks; ++l) {
        for (int32_t t : ts) vxq::DSS1PickUp(1, l + kUserLinks, t);
      }
    });
    failed = failed || !TickUntil(0, 3, &spent);
    request([&] {
      for (int32_t l = 0; l < kUserLinks; ++l) {
        for (int32_t t : ts) vxq::DSS1HangUp(0, l, t, 0);
      }
    });
    // The called side sees the far end clear and hangs up in turn.
    failed = failed || !TickUntil(1, 7, &spent);
    request([&] {
      for (int32_t l = 0; l < kUserLinks; ++l) {
        for (int32_t t : ts) vxq::DSS1HangUp(1, l + kUserLinks, t, 0);
      }
    });
    failed = failed || !TickUntil(0, 0, &spent) || !TickUntil(1, 0, &spent);
    if (failed) break;
    calls += uint64_t(kUserLinks) * ts.size();
    state.SetIterationTime(std::chrono::duration<double>(spent - before).count());
  }
  for (int s = 0; s < vxq::kIsdnSides; ++s) vxq::IsdnBindings[s].Fn = g_real[s];
  if (failed) {
    state.SkipWithError("a round of calls did not finish");
    return;
  }
  const double total = std::chrono::duration<double>(spent).count();
  const double module = std::chrono::duration<double>(g_moduleTime).count();
  state.counters["calls_per_s"] = total > 0 ? double(calls) / total : 0;
  state.counters["module_pct"] = total > 0 ? module / total * 100.0 : 0;
  state.counters["library_pct"] = total > 0 ? (total - module) / total * 100.0 : 0;
}
// 100 user links calling 100 network links, 30 circuits each: 3000 calls a round.
BENCHMARK(IsdnCallsOverTheCrossConnect)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
