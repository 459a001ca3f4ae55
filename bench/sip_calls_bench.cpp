// SIP through the stack module on simulated VXQ-IP60 boards (RTP in the
// library), with SIPp as the far end on the loopback:
// - calls a second: SIPp calls at a rising rate (a second of calls at each
//   rate, each call answered, talking 300 ms, ended by SIPp's BYE) into a
//   minimal answering application (TqmPickup on ringing, TqmHangup once
//   the caller has cleared); reported: the highest rate at which SIPp saw
//   no call fail, and the driver's CPU time per call at that rate;
// - registrations a second: every channel registers an account of its own
//   (TqmSipChRegister) at SIPp's registrar, which accepts each REGISTER;
//   reported: the time until every channel reads registered, the
//   registrations a second and the driver's CPU time per registration;
// - the refreshes' steady load: 2,400 registered channels whose registrar
//   (SIPp) grants a short time (the argument, in seconds), so that the
//   stack refreshes each one every few seconds; reported: the driver's CPU
//   time per refresh (less what the idle driver takes meanwhile), the
//   refresh interval as a share of the time granted, and from these the
//   load of 2,400 channels registered for 300 s (the shortest the API
//   takes) in % of a core.
// - the SIP channels' share of the board tick: SipChOnTimer over 2,400 idle
//   SIP channels (20 boards of 120), the boards' own ticks frozen, as
//   nanoseconds a tick and as a share of the 8-ms tick.
// The driver's CPU time is the process's less the thread that drives the
// benchmark (SIPp runs as its own process and is not counted). With
// VXQ_BENCH_DEBUG set, the SIP log is detailed and a failed rate prints
// SIPp's screens and the log.
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bench/ip_bench_support.h"
#include "frame/tables/channel_record.h"
#include "ip/ip_tick_seams.h"
#include "ip/sip/sip_binding.h"
#include "tests/support/sim_driver_fixture.h"
#include "tests/support/sip_fixture.h"
#include "tests/support/sip_peers.h"
#include "vxq_j8/callctl_api.h"
#include "vxq_j8/event_api.h"
#include "vxq_j8/sip_api.h"

namespace {

// Channels a board: the driver takes at most 20 boards.
constexpr uint32_t kPerBoard = 120;

using vxqbench::CpuSeconds;

// The driver started on boards of kPerBoard SIP channels (its SIP port in
// *sipPort); the reason when it did not start.
std::string StartSipDriver(vxqtest::HwSimClient& sim, const vxqtest::TempDir& dir, uint32_t boards, uint16_t rtpCount,
                           uint16_t* sipPort) {
  vxqbench::IpBoardSet set;
  set.boards = boards;
  set.perBoard = kPerBoard;
  set.logLevel = std::getenv("VXQ_BENCH_DEBUG") != nullptr ? 4 : 1;
  set.rtpCount = rtpCount;
  const std::string why = vxqbench::StartIpDriver(sim, dir, set);
  *sipPort = set.sipPort;
  return why;
}

// The answering application: a ringing channel is picked up, a channel
// whose caller cleared is hung up. Runs on a thread of its own until stop.
void Answer(const std::atomic<bool>& stop, std::atomic<uint64_t>* answered) {
  uintptr_t words[TQM_EVSET_COUNT] = {TQM_EVENT_POLLING, 0, 0, 0, 0};
  TqmSetEvent(TQM_ALL_EVENTS, -1, 1, words);
  while (!stop.load()) {
    PlainEventRecord e{};
    if (TqmWaitForEvent(20, &e) != 0 || e.wEvent != E_CHG_ChState) continue;
    const uint32_t now = TQM_CHSTATE_NEW(e.dwParam);
    if (now == S_CALL_RINGING) {
      if (TqmPickup(e.nReference) == 0) answered->fetch_add(1);
    } else if (now == S_CALL_PENDING) {
      TqmHangup(e.nReference);
    }
  }
}

bool AllIdle(int32_t channels) {
  for (int32_t ch = 0; ch < channels; ++ch) {
    if (TqmGetChState(ch) != S_CALL_STANDBY) return false;
  }
  return true;
}

// Calls a second tried, in turn, until one fails.
constexpr int kRates[] = {20, 40, 80, 160, 320};

void BM_SipCallsPerSecondFromSipp(benchmark::State& state) {
  constexpr uint32_t kBoards = 1;
  const int32_t channels = int32_t(kBoards * kPerBoard);
  vxqtest::UseOwnSharedObjects("sipcpsbench");
  {
    vxqtest::HwSimClient sim;
    vxqtest::TempDir dir;
    uint16_t sipPort = 0;
    std::string why = StartSipDriver(sim, dir, kBoards, uint16_t(2 * channels + 64), &sipPort);
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> answered{0};
    std::thread answering;
    if (why.empty()) {
      answering = std::thread(Answer, std::cref(stop), &answered);
    } else {
      state.SkipWithError(why.c_str());
    }
    int best = 0;
    double cpuPerCall = 0;
    uint64_t calls = 0;
    for (auto _ : state) {
      if (!why.empty()) break;
      for (const int rate : kRates) {
        const double p0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID), t0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const uint64_t before = answered.load();
        // A second of calls at the rate, at most as many at once as there
        // are channels.
        vxqtest::Peer sipp("sipp", 40,
                           {"-sf",
                            vxqtest::SippScenario("uac_call_bye.xml"),
                            "-i",
                            "127.0.0.1",
                            "-p",
                            std::to_string(vxqtest::FreeUdpPort()),
                            "-mp",
                            std::to_string(vxqtest::FreeUdpPort(true)),
                            "-s",
                            "300",
                            "127.0.0.1:" + std::to_string(sipPort),
                            "-r",
                            std::to_string(rate),
                            "-m",
                            std::to_string(rate),
                            "-l",
                            std::to_string(channels),
                            "-timeout",
                            "30s",
                            "-timeout_error",
                            "-nostdin"});
        const bool passed = sipp.Passed(60000);
        const auto idleBy = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!AllIdle(channels) && std::chrono::steady_clock::now() < idleBy) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const double cpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - p0 - (CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - t0);
        const uint64_t got = answered.load() - before;
        calls += got;
        if (!passed || got != uint64_t(rate)) {
          if (std::getenv("VXQ_BENCH_DEBUG") != nullptr) {
            std::fprintf(stderr, "%s\n%s\n", sipp.Describe().c_str(),
                         vxqtest::ReadWholeFile(dir.Path() + "/sip.log").c_str());
          }
          break;
        }
        best = rate;
        cpuPerCall = cpu / double(got);
      }
    }
    stop = true;
    if (answering.joinable()) answering.join();
    if (why.empty()) {
      state.counters["highest_rate_without_failure"] = best;
      // When it is this one, the limit lies beyond the rates tried.
      state.counters["highest_rate_tried"] = kRates[std::size(kRates) - 1];
      state.counters["cpu_ms_per_call"] = 1000.0 * cpuPerCall;
      state.counters["calls_answered"] = double(calls);
    }
    vxqtest::CloseAndRemoveSharedObjects();
    sim.SimReset();
  }
}
BENCHMARK(BM_SipCallsPerSecondFromSipp)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every channel registers an account of its own at the registrar; false
// with the reason when one is refused or not registered within a minute.
bool RegisterEveryChannel(int32_t channels, const std::string& server, std::string* why) {
  for (int32_t ch = 0; ch < channels; ++ch) {
    const std::string user = "u" + std::to_string(1000 + ch);
    if (TqmSipChRegister(ch, server.c_str(), user.c_str(), "", "", 300) != 0) {
      *why = "register " + std::to_string(ch) + ": " + vxqtest::LastErrText();
      return false;
    }
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int32_t next = 0; next < channels;) {
    if (TqmSipGetChRegStatus(next, nullptr) >= 1) {
      ++next;
    } else if (std::chrono::steady_clock::now() > until) {
      *why = "channel " + std::to_string(next) + " not registered in 60 s";
      return false;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return true;
}

void BM_SipChannelRegistrationsAtSippRegistrar(benchmark::State& state) {
  const uint32_t boards = uint32_t((state.range(0) + kPerBoard - 1) / kPerBoard);
  const int32_t channels = int32_t(boards * kPerBoard);
  vxqtest::UseOwnSharedObjects("sipregbench");
  {
    vxqtest::HwSimClient sim;
    vxqtest::TempDir dir;
    uint16_t sipPort = 0;
    // No call: a few RTP ports are enough.
    std::string why = StartSipDriver(sim, dir, boards, 64, &sipPort);
    const uint16_t registrarPort = vxqtest::FreeUdpPort();
    vxqtest::Peer registrar;
    if (why.empty()) {
      registrar = vxqtest::Peer("sipp", 120,
                                {"-sf", vxqtest::SippScenario("registrar_accept.xml"), "-i", "127.0.0.1", "-p",
                                 std::to_string(registrarPort), "-nostdin"});
      if (!registrar.Started() || !vxqtest::WaitUdpBound(registrarPort)) why = "the registrar does not start";
    }
    if (!why.empty()) state.SkipWithError(why.c_str());
    const std::string server = "127.0.0.1:" + std::to_string(registrarPort);
    double wall = 0, cpu = 0;
    int32_t registered = 0;
    for (auto _ : state) {
      if (!why.empty()) break;
      const double p0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID), t0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
      const auto start = std::chrono::steady_clock::now();
      if (RegisterEveryChannel(channels, server, &why)) registered = channels;
      wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      cpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - p0 - (CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - t0);
      if (!why.empty()) state.SkipWithError(why.c_str());
    }
    if (why.empty() && registered > 0 && wall > 0) {
      state.counters["ms_until_all_registered"] = 1000.0 * wall;
      state.counters["registrations_per_s"] = double(registered) / wall;
      state.counters["cpu_ms_per_registration"] = 1000.0 * cpu / double(registered);
    }
    // The close unregisters every channel while the registrar still answers.
    vxqtest::CloseAndRemoveSharedObjects();
    registrar.Stop();
    sim.SimReset();
  }
}
BENCHMARK(BM_SipChannelRegistrationsAtSippRegistrar)
    ->Arg(240)
    ->Arg(2400)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The driver's CPU seconds (the process less this thread) over a sleep of
// the given length.
double DriverCpuOver(std::chrono::milliseconds length) {
  const double p0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID), t0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
  std::this_thread::sleep_for(length);
  return CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - p0 - (CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - t0);
}

// The stack refreshes a registration by itself, some time before the end
// of what the registrar granted; the library handles each answer as a
// registration success. The refreshes are counted by the module (a control
// of its own); the windows are short, so that the run stays within ten
// seconds or so.
void BM_SipRegistrationRefreshesSteadyLoad(benchmark::State& state) {
  const uint32_t boards = uint32_t((state.range(0) + kPerBoard - 1) / kPerBoard);
  const int32_t channels = int32_t(boards * kPerBoard);
  const int64_t granted = state.range(1);
  vxqtest::UseOwnSharedObjects("siprefreshbench");
  {
    vxqtest::HwSimClient sim;
    vxqtest::TempDir dir;
    uint16_t sipPort = 0;
    std::string why = StartSipDriver(sim, dir, boards, 64, &sipPort);
    using Answers = int64_t (*)();
    Answers answers = nullptr;
    if (why.empty()) {
      answers = reinterpret_cast<Answers>(dlsym(vxq::SipStackModule, "SipCtlRegistrationAnswers"));
      if (answers == nullptr) why = "the module counts no registration answers";
    }
    const uint16_t registrarPort = vxqtest::FreeUdpPort();
    vxqtest::Peer registrar;
    if (why.empty()) {
      registrar = vxqtest::Peer("sipp", 120,
                                {"-sf", vxqtest::SippScenario("registrar_accept_granting.xml"), "-i", "127.0.0.1",
                                 "-p", std::to_string(registrarPort), "-key", "granted", std::to_string(granted),
                                 "-nostdin"});
      if (!registrar.Started() || !vxqtest::WaitUdpBound(registrarPort)) why = "the registrar does not start";
    }
    if (!why.empty()) state.SkipWithError(why.c_str());
    const std::string server = "127.0.0.1:" + std::to_string(registrarPort);
    // Two windows of the same length: the idle driver (its boards' ticks),
    // then the refreshes once every channel has had its first (the stack
    // sends it after a quarter to three quarters of the time granted).
    const auto window = std::chrono::milliseconds(500 * granted);
    const auto idleWindow = window;
    const auto settle = std::chrono::milliseconds(750 * granted);
    double idleCpu = 0, cpu = 0;
    int64_t refreshes = 0;
    for (auto _ : state) {
      if (!why.empty()) break;
      idleCpu = DriverCpuOver(idleWindow);
      if (!RegisterEveryChannel(channels, server, &why)) {
        state.SkipWithError(why.c_str());
        break;
      }
      std::this_thread::sleep_for(settle);
      const int64_t before = answers();
      cpu = DriverCpuOver(window);
      refreshes = answers() - before;
    }
    if (why.empty() && refreshes > 0) {
      const double seconds = std::chrono::duration<double>(window).count();
      const double perRefresh = (cpu - idleCpu * seconds / std::chrono::duration<double>(idleWindow).count()) /
                                double(refreshes);
      // A channel's refresh interval, as a share of the time granted.
      const double share = double(channels) * seconds / double(refreshes) / double(granted);
      const double perSecondAt300 = double(channels) / (share * 300.0);
      state.counters["channels"] = double(channels);
      state.counters["refreshes_in_window"] = double(refreshes);
      state.counters["refresh_interval_share_of_expiry"] = share;
      state.counters["cpu_us_per_refresh"] = 1e6 * perRefresh;
      state.counters["cpu_percent_idle"] = 100.0 * idleCpu / std::chrono::duration<double>(idleWindow).count();
      state.counters["cpu_percent_refreshing"] = 100.0 * cpu / seconds;
      state.counters["refreshes_per_s_at_300s"] = perSecondAt300;
      state.counters["cpu_percent_of_core_at_300s"] = 100.0 * perRefresh * perSecondAt300;
    }
    vxqtest::CloseAndRemoveSharedObjects();
    registrar.Stop();
    sim.SimReset();
  }
}
BENCHMARK(BM_SipRegistrationRefreshesSteadyLoad)
    ->Args({2400, 4})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One board tick's service of every SIP channel, the boards' ticks frozen
// so that only this thread serves them.
void BM_SipChOnTimerForEveryChannel(benchmark::State& state) {
  const uint32_t boards = uint32_t((state.range(0) + kPerBoard - 1) / kPerBoard);
  const int32_t channels = int32_t(boards * kPerBoard);
  vxqtest::UseOwnSharedObjects("sipticksbench");
  {
    vxqtest::HwSimClient sim;
    vxqtest::TempDir dir;
    uint16_t sipPort = 0;
    std::string why = StartSipDriver(sim, dir, boards, 64, &sipPort);
    if (why.empty() && sim.SimSetTickMode(-1, SIM_TICK_FROZEN) != 0) why = "tick mode";
    std::vector<vxq::ChannelRecord*> records;
    for (int32_t ch = 0; why.empty() && ch < channels; ++ch) {
      vxq::ChannelRecord* r = vxq::AppChannel(ch);
      if (r == nullptr) why = "no channel " + std::to_string(ch);
      records.push_back(r);
    }
    if (!why.empty()) state.SkipWithError(why.c_str());
    const auto start = std::chrono::steady_clock::now();
    uint64_t ticks = 0;
    for (auto _ : state) {
      if (!why.empty()) break;
      for (vxq::ChannelRecord* r : records) vxq::SipChOnTimer(r);
      ++ticks;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (why.empty() && ticks > 0) {
      state.counters["channels"] = double(channels);
      // The real time of a tick's service, in % of the 8-ms tick.
      state.counters["tick_share_percent"] = 100.0 * wall / double(ticks) / 0.008;
    }
    vxqtest::CloseAndRemoveSharedObjects();
    sim.SimReset();
  }
}
BENCHMARK(BM_SipChOnTimerForEveryChannel)->Arg(2400)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
