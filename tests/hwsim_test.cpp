// The simulated hardware-layer module on its own, loaded by file name as the
// driver loads it: delivery, ticks, command effects, value store, logs,
// configuration, board life and the failure-path variants.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/hwsim_client.h"
#include "tests/support/ini_fixture.h"

namespace {

using vxqtest::HwSimClient;

struct Seen {
  uint32_t board;
  uint8_t type;
  uint16_t channel;
  uint16_t length;
  std::vector<uint8_t> data;
  pthread_t thread;
};

// What the test callback saw; the callback is a plain C function pointer.
std::mutex g_seen_mu;
std::vector<Seen> g_seen;
HwSimClient* g_client = nullptr;
bool g_reenter = false;

int32_t Record(uint32_t board, BoardMsg* msg) {
  Seen s{board,         msg->type, msg->channel, msg->length, std::vector<uint8_t>(msg->data, msg->data + msg->length),
         pthread_self()};
  {
    std::lock_guard<std::mutex> lk(g_seen_mu);
    g_seen.push_back(s);
  }
  if (g_reenter && msg->type == 4 && g_client != nullptr) {
    // A handler calls back into the module, as the driver's do.
    const uint8_t digit = 9;  // the table id of '9'
    g_client->hw.HwSendMsgToSys(19, board, msg->channel, 1, &digit, nullptr);
    g_client->hw.HwQuery(0x00, board, msg->channel);
    g_client->SimDtmfDigit(static_cast<int32_t>(board), msg->channel, 'x');
    EXPECT_EQ(0, g_client->hw.HwIsr(board));  // nested poll delivers nothing
    int32_t v = 0;
    g_client->hw.HwGetFlag(board, msg->channel, 1, &v);
  }
  return msg->type == 0 ? 1 : 0;
}

std::vector<Seen> TakeSeen() {
  std::lock_guard<std::mutex> lk(g_seen_mu);
  std::vector<Seen> out;
  out.swap(g_seen);
  return out;
}

std::vector<uint8_t> TypesOf(const std::vector<Seen>& seen) {
  std::vector<uint8_t> t;
  for (const Seen& s : seen) t.push_back(s.type);
  return t;
}

uint32_t TickValue(const Seen& s) {
  uint32_t v = 0;
  std::memcpy(&v, s.data.data(), 4);
  return v;
}

class HwSimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim_.Ok()) << sim_.Error();
    sim_.SimReset();
    TakeSeen();
    g_client = &sim_;
    g_reenter = false;
  }
  void TearDown() override { g_client = nullptr; }

  // Opens board with the given tick mode and registers the recorder.
  void Open(uint32_t board, int32_t mode, const char* config = nullptr) {
    ASSERT_EQ(0, sim_.SimSetTickMode(static_cast<int32_t>(board), mode));
    ASSERT_NE(0, sim_.hw.HwInitBoard(board, 8, 0, 1, config));
    ASSERT_EQ(1, sim_.hw.HwRegisterFun(board, 0, &Record));
  }

  int32_t Send(uint8_t cmd, uint16_t ch, std::vector<uint8_t> data = {}, uint32_t board = 0) {
    return sim_.hw.HwSendMsgToSys(cmd, board, ch, static_cast<uint16_t>(data.size()),
                                  data.empty() ? nullptr : data.data(), nullptr);
  }

  // Produces n ticks on a manual board and returns what was delivered.
  std::vector<Seen> Ticks(uint32_t n, uint32_t board = 0) {
    sim_.SimQueueTicks(static_cast<int32_t>(board), n);
    sim_.hw.HwIsr(board);
    return TakeSeen();
  }

  static bool Has(const std::vector<Seen>& seen, uint8_t type, uint16_t ch) {
    for (const Seen& s : seen) {
      if (s.type == type && s.channel == ch) return true;
    }
    return false;
  }

  HwSimClient sim_{"libvxqhw_pci.so"};
};

TEST_F(HwSimTest, DeliversABoardsMessagesInOrderOnTheCallingThreadOnlyInsideHwIsr) {
  Open(0, SIM_TICK_MANUAL);
  Open(1, SIM_TICK_MANUAL);
  sim_.SimDtmfDigit(0, 2, '1');
  sim_.SimDtmfDigit(0, 2, '2');
  sim_.SimLineVoltage(0, 3, 201, 1);
  uint64_t other = sim_.SimDtmfDigit(1, 0, '7');
  sim_.SimQueueTicks(0, 2);
  EXPECT_EQ(0u, sim_.SimDeliveredCount(-1));  // nothing outside HwIsr

  pthread_t poller{};
  int32_t handed = 0;
  std::thread t([&] {
    poller = pthread_self();
    handed = sim_.hw.HwIsr(0);
  });
  t.join();

  std::vector<Seen> seen = TakeSeen();
  EXPECT_EQ(5, handed);
  EXPECT_EQ((std::vector<uint8_t>{4, 4, 30, 0, 0}), TypesOf(seen));
  ASSERT_EQ(5u, seen.size());
  for (const Seen& s : seen) {
    EXPECT_TRUE(pthread_equal(s.thread, poller));
    EXPECT_EQ(0u, s.board);
  }
  EXPECT_EQ('1', seen[0].data[0]);
  EXPECT_EQ('2', seen[1].data[0]);
  EXPECT_EQ((std::vector<uint8_t>{201, 1}), seen[2].data);
  EXPECT_EQ(1u, TickValue(seen[3]));
  EXPECT_EQ(2u, TickValue(seen[4]));

  // The tick's callback result is kept; board 1's message waits for its own poll.
  SimDeliveryRecord d{};
  ASSERT_EQ(1, sim_.SimGetDelivery(0, -1, &d));
  EXPECT_EQ(0, d.type);
  EXPECT_EQ(1, d.result);
  EXPECT_EQ(0, sim_.SimWaitDelivered(other, 0));
  EXPECT_EQ(1u, sim_.SimPendingMsgs(1));
  sim_.hw.HwIsr(1);
  EXPECT_EQ(1, sim_.SimWaitDelivered(other, 0));
  seen = TakeSeen();
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ(1u, seen[0].board);
}

TEST_F(HwSimTest, MalformedMessagesAreHandedOverAsInjected) {
  Open(0, SIM_TICK_MANUAL);
  const uint8_t one = 5;
  sim_.SimInjectMsg(0, 0, 0, &one, 1);                    // a tick too short for its count
  sim_.SimInjectMsg(0, 70, 0, nullptr, 0);                // no such type
  sim_.SimInjectMsg(0, 4, 999, &one, 1);                  // no such channel
  EXPECT_EQ(0u, sim_.SimInjectMsg(0, 4, 0, nullptr, 3));  // data missing
  EXPECT_EQ(0u, sim_.SimInjectMsg(0, 4, 0, &one, HW_BOARD_MSG_DATA_MAX + 1));
  sim_.hw.HwIsr(0);
  std::vector<Seen> seen = TakeSeen();
  ASSERT_EQ(3u, seen.size());
  EXPECT_EQ(1u, seen[0].length);
  EXPECT_EQ(70, seen[1].type);
  EXPECT_EQ(999, seen[2].channel);
}

TEST_F(HwSimTest, TypedHelpersQueueTheirMessages) {
  Open(0, SIM_TICK_MANUAL);
  const uint8_t fsk[3] = {0x55, 0x01, 0xff};
  const uint8_t frame[2] = {0x80, 0x04};
  const uint8_t tone[2] = {7, 0};
  struct Case {
    const char* what;
    uint64_t seq;
    uint8_t type;
    uint16_t channel;
    std::vector<uint8_t> data;
  } const cases[] = {
      {"DTMF digit", sim_.SimDtmfDigit(0, 1, '#'), 4, 1, {'#'}},
      {"digit for the handler, flag 1", sim_.SimDtmfDigitForHandler(0, 2, '5', 1), 5, 2, {'5'}},
      {"digit for the handler, flag 0", sim_.SimDtmfDigitForHandler(0, 2, '6', 0), 6, 2, {'6'}},
      {"MF digit", sim_.SimMfDigit(0, 3, 11), 64, 3, {11}},
      {"barge-in", sim_.SimBargeIn(0, 4, 9), 10, 4, {1}},
      {"FSK bytes", sim_.SimFskBytes(0, 5, fsk, 3), 1, 5, {0x55, 0x01, 0xff}},
      {"FSK end", sim_.SimFskEnd(0, 5), 2, 5, {}},
      {"tone report 40", sim_.SimToneReport(0, 6, 40, tone, 2), 9, 6, {7, 0}},
      {"tone report 46", sim_.SimToneReport(0, 6, 46, tone, 2), 37, 6, {7, 0}},
      {"caller-ID frame", sim_.SimCallerIdFrame(0, 7, frame, 2), 31, 7, {0x80, 0x04}},
      {"line voltage", sim_.SimLineVoltage(0, 1, 48, 1), 30, 1, {48, 1}},
      {"E&M signal", sim_.SimEmSignal(0, 2, 0x0c), 51, 2, {0x0c}},
      {"channel status", sim_.SimChannelStatus(0, 3, 0x1234), 61, 3, {0x34, 0x12}},
      {"fax state", sim_.SimFaxState(0, 4, 9), 32, 4, {9, 0}},
      {"PCM link status", sim_.SimPcmLinkStatus(0, 1, 0x0102), 15, 1, {0x02, 0x01}},
      {"PCM-32 line state", sim_.SimPcm32LineState(0, 5, 3), 65, 5, {3, 0}},
      {"tap signal quality", sim_.SimTapQuality(0, 6, 40, 30, 10), 62, 6, {40, 30, 10}},
      {"tap voltage state", sim_.SimTapVoltageState(0, 7, 2), 63, 7, {2}},
      {"board disconnected", sim_.SimBoardDisconnected(0), 60, 0, {}},
  };
  EXPECT_EQ(0u, sim_.SimToneReport(0, 6, 41, tone, 2));  // no such report
  sim_.hw.HwIsr(0);
  std::vector<Seen> seen = TakeSeen();
  ASSERT_EQ(sizeof cases / sizeof cases[0], seen.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_NE(0u, cases[i].seq);
    EXPECT_EQ(cases[i].type, seen[i].type);
    EXPECT_EQ(cases[i].channel, seen[i].channel);
    EXPECT_EQ(cases[i].data, seen[i].data);
    EXPECT_EQ(1, sim_.SimWaitDelivered(cases[i].seq, 0));
  }
  // The polled line state the helpers set.
  int64_t voltage = 0;
  ASSERT_EQ(1, sim_.SimGetValue(0, 1, "LineVoltage", &voltage));
  EXPECT_EQ(48, voltage);
  EXPECT_EQ(1, sim_.hw.HwGetPolarRvrs(0, 1));
  sim_.SimSetHook(0, 2, 1);
  EXPECT_EQ(1, sim_.hw.HwGetHookFlag(0, 2));
  sim_.SimSetPolarity(0, 2, 1);
  EXPECT_EQ(1, sim_.hw.HwGetPolarRvrs(0, 2));
}

TEST_F(HwSimTest, HandlersCallingBackIntoTheModuleDoNotDeadlock) {
  Open(0, SIM_TICK_MANUAL);
  g_reenter = true;
  sim_.SimDtmfDigit(0, 1, '3');
  auto done = std::async(std::launch::async, [&] { return sim_.hw.HwIsr(0); });
  if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << "HwIsr did not return: a handler's call back into the module deadlocked";
    std::_Exit(1);
  }
  EXPECT_EQ(1, done.get());
  std::vector<Seen> seen = TakeSeen();
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ(1u, sim_.SimCmdCount(19, 0, 1));
  // What the handler queued comes with the next poll.
  g_reenter = false;
  sim_.hw.HwIsr(0);
  seen = TakeSeen();
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ('x', seen[0].data[0]);
}

TEST_F(HwSimTest, ConcurrentPollsKeepEachBoardsOrder) {
  Open(0, SIM_TICK_MANUAL);
  for (int i = 0; i < 200; ++i) sim_.SimMfDigit(0, 0, static_cast<uint8_t>(i));
  std::vector<std::thread> pollers;
  for (int t = 0; t < 4; ++t) {
    pollers.emplace_back([&] {
      for (int i = 0; i < 50; ++i) sim_.hw.HwIsr(0);
    });
  }
  for (int i = 0; i < 200; ++i) {
    if (i % 10 == 0) sim_.SimMfDigit(0, 0, 0);  // more arrive while they poll
  }
  for (auto& p : pollers) p.join();
  sim_.hw.HwIsr(0);
  std::vector<Seen> seen = TakeSeen();
  ASSERT_EQ(220u, seen.size());
  for (int i = 0; i < 200; ++i) EXPECT_EQ(i, seen[i].data[0]);
}

TEST_F(HwSimTest, PerIsrModeGivesOneTickPerPoll) {
  Open(0, SIM_TICK_PER_ISR);
  for (int i = 0; i < 5; ++i) sim_.hw.HwIsr(0);
  std::vector<Seen> seen = TakeSeen();
  ASSERT_EQ(5u, seen.size());
  for (uint32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(0, seen[i].type);
    EXPECT_EQ(4, seen[i].length);
    EXPECT_EQ(i + 1, TickValue(seen[i]));
  }
  EXPECT_EQ(5u, sim_.SimGetTickCount(0));
}

TEST_F(HwSimTest, ManualModeTicksOnlyWhenQueued) {
  Open(0, SIM_TICK_MANUAL);
  for (int i = 0; i < 5; ++i) sim_.hw.HwIsr(0);
  EXPECT_TRUE(TakeSeen().empty());
  std::vector<Seen> seen = Ticks(3);
  ASSERT_EQ(3u, seen.size());
  EXPECT_EQ(3u, TickValue(seen[2]));
  EXPECT_TRUE(Ticks(0).empty());
}

TEST_F(HwSimTest, FrozenModeNeverTicksAndHoldsTheCount) {
  Open(0, SIM_TICK_FROZEN);
  sim_.SimQueueTicks(0, 4);
  for (int i = 0; i < 10; ++i) sim_.hw.HwIsr(0);
  EXPECT_TRUE(TakeSeen().empty());
  EXPECT_EQ(0u, sim_.SimGetTickCount(0));
  // Other messages still arrive on a frozen board.
  sim_.SimDtmfDigit(0, 0, '1');
  sim_.hw.HwIsr(0);
  EXPECT_EQ((std::vector<uint8_t>{4}), TypesOf(TakeSeen()));
}

TEST_F(HwSimTest, RealTimeModeDeliversTheElapsedTicksAtTheNextPoll) {
  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
  const auto before_open = Clock::now();
  Open(0, SIM_TICK_REALTIME);
  const auto after_open = Clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(0u, sim_.SimDeliveredCount(0));  // nothing until polled
  const auto before_poll = Clock::now();
  sim_.hw.HwIsr(0);
  const auto after_poll = Clock::now();
  std::vector<Seen> seen = TakeSeen();
  // One tick per 8 ms between opening and polling, however loaded the machine.
  EXPECT_GE(static_cast<int64_t>(seen.size()), ms(before_poll - after_open) / 8);
  EXPECT_LE(static_cast<int64_t>(seen.size()), ms(after_poll - before_open) / 8);
  EXPECT_GE(seen.size(), 12u);
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(i + 1, TickValue(seen[i]));
}

TEST_F(HwSimTest, TickCountIsSettableAndWrapsAt2To32) {
  sim_.SimSetTickCount(0, 0xfffffffeu);  // before opening: where the board starts
  Open(0, SIM_TICK_MANUAL);
  std::vector<Seen> seen = Ticks(3);
  ASSERT_EQ(3u, seen.size());
  EXPECT_EQ(0xffffffffu, TickValue(seen[0]));
  EXPECT_EQ(0u, TickValue(seen[1]));
  EXPECT_EQ(1u, TickValue(seen[2]));
  sim_.SimSetTickCount(0, 41);
  seen = Ticks(1);
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ(42u, TickValue(seen[0]));
}

TEST_F(HwSimTest, LineScriptGivesOneVoltageMessagePerTick) {
  Open(0, SIM_TICK_MANUAL);
  const uint8_t pairs[] = {100, 0, 20, 0, 100, 1};
  ASSERT_EQ(0, sim_.SimLineScript(0, 2, pairs, 3, 0));
  std::vector<Seen> seen = Ticks(5);
  std::vector<std::vector<uint8_t>> samples;
  for (const Seen& s : seen) {
    if (s.type == 30) samples.push_back(s.data);
  }
  EXPECT_EQ((std::vector<std::vector<uint8_t>>{{100, 0}, {20, 0}, {100, 1}}), samples);
  EXPECT_EQ(1, sim_.hw.HwGetPolarRvrs(0, 2));           // the channel keeps the last sample
  ASSERT_EQ(0, sim_.SimLineScript(0, 2, pairs, 2, 1));  // repeating
  seen = Ticks(4);
  EXPECT_EQ(4, std::count_if(seen.begin(), seen.end(), [](const Seen& s) { return s.type == 30; }));
  EXPECT_EQ(1, sim_.SimWaitDeliveredTicks(0, 9, 0));
}

TEST_F(HwSimTest, OffHookAndOnHookMoveTheLine) {
  Open(0, SIM_TICK_MANUAL);
  sim_.SimSetRing(0, 1, 1);
  EXPECT_EQ(1, sim_.hw.HwGetRingFlag(0, 1));
  EXPECT_EQ(1, Send(59, 1));
  EXPECT_EQ(1, sim_.SimIsOffHook(0, 1));
  EXPECT_EQ(0, sim_.hw.HwGetRingFlag(0, 1));  // taking the line answers the ring
  EXPECT_EQ(0, sim_.SimIsOffHook(0, 0));
  EXPECT_EQ(1, Send(60, 1));
  EXPECT_EQ(0, sim_.SimIsOffHook(0, 1));
}

TEST_F(HwSimTest, HookSwitchChannelReportsTheSwitchTheCommandsMove) {
  sim_.SimConfigureBoard(0, "HookSwitch", 2);
  Open(0, SIM_TICK_MANUAL);
  EXPECT_EQ(21, sim_.hw.HwGetChType(0, 0));
  EXPECT_EQ(0, sim_.hw.HwGetHookFlag(0, 0));
  Send(59, 0);
  EXPECT_EQ(1, sim_.hw.HwGetHookFlag(0, 0));
  Send(60, 0);
  EXPECT_EQ(0, sim_.hw.HwGetHookFlag(0, 0));
}

TEST_F(HwSimTest, StationRingFollowsTheCadenceOfCommand110) {
  sim_.SimConfigureBoard(0, "Station", 4);
  Open(0, SIM_TICK_MANUAL);
  Send(110, 2, {3, 0, 5, 0});  // 3 ticks on, 5 off
  Send(57, 2);
  EXPECT_EQ(1, sim_.SimIsRinging(0, 2));
  std::vector<Seen> seen = Ticks(2);
  EXPECT_FALSE(Has(seen, 50, 2));
  seen = Ticks(1);  // end of the first burst: a ring cycle, then the caller-ID window
  ASSERT_EQ((std::vector<uint8_t>{0, 50, 41}), TypesOf(seen));
  EXPECT_EQ(2, seen[1].channel);
  seen = Ticks(7);  // off 5, on 2 more
  EXPECT_FALSE(Has(seen, 50, 2));
  seen = Ticks(1);
  EXPECT_TRUE(Has(seen, 50, 2));
  EXPECT_FALSE(Has(seen, 41, 2));  // only after the first burst
  EXPECT_EQ(2u, sim_.SimGetRingCycles(0, 2));
  Send(58, 2);
  EXPECT_EQ(0, sim_.SimIsRinging(0, 2));
  seen = Ticks(20);
  EXPECT_FALSE(Has(seen, 50, 2));
}

TEST_F(HwSimTest, DtmfDigitIsAnsweredAfterItsOnAndOffTime) {
  Open(0, SIM_TICK_MANUAL);
  Send(20, 1, {40, 0, 40, 0});  // 40 ms on, 40 ms off: 10 ticks of 8 ms
  int32_t on = 0, off = 0;
  sim_.hw.HwGetTxDtmfPara(0, 1, &on, &off);
  EXPECT_EQ(40, on);
  EXPECT_EQ(40, off);
  Send(19, 1, {5});
  Send(19, 1, {6});  // the second follows the first
  EXPECT_FALSE(Has(Ticks(9), 3, 1));
  std::vector<Seen> seen = Ticks(1);
  EXPECT_EQ((std::vector<uint8_t>{0, 3}), TypesOf(seen));
  EXPECT_FALSE(Has(Ticks(9), 3, 1));
  EXPECT_TRUE(Has(Ticks(1), 3, 1));
}

TEST_F(HwSimTest, FlashIsAnsweredAfterTheFlashTime) {
  Open(0, SIM_TICK_MANUAL);
  Send(61, 3, {80, 0});  // 80 ms: 10 ticks
  // The answer is numbered when the command arrives, just before this one;
  // it is not delivered while this one is.
  const uint64_t later = sim_.SimDtmfDigit(0, 1, '1');
  std::vector<Seen> early = Ticks(9);
  EXPECT_EQ(10u, early.size());  // nine ticks and the digit
  EXPECT_FALSE(Has(early, 28, 3));
  EXPECT_EQ(1, sim_.SimWaitDelivered(later, 0));
  EXPECT_EQ(0, sim_.SimWaitDelivered(later - 1, 0));
  std::vector<Seen> seen = Ticks(1);
  EXPECT_TRUE(Has(seen, 28, 3));
  EXPECT_EQ(1, sim_.SimWaitDelivered(later - 1, 0));
}

TEST_F(HwSimTest, ToneStopIsAnsweredWithToneEnded) {
  Open(0, SIM_TICK_MANUAL);
  Send(7, 4, std::vector<uint8_t>(24, 1));
  EXPECT_EQ(1, sim_.SimIsToneOn(0, 4));
  EXPECT_FALSE(Has(Ticks(5), 39, 4));
  Send(8, 4);
  EXPECT_EQ(0, sim_.SimIsToneOn(0, 4));
  sim_.hw.HwIsr(0);
  EXPECT_TRUE(Has(TakeSeen(), 39, 4));
}

TEST_F(HwSimTest, DriverFlagCommandsAreReadBackByHwGetFlag) {
  Open(0, SIM_TICK_MANUAL);
  struct Case {
    uint8_t cmd;
    std::vector<uint8_t> data;
    std::vector<uint32_t> types;
    int32_t value;
  };
  const Case cases[] = {
      {23, {0x66}, {1}, 0x66},
      {18, {4, 3, 2, 1}, {2}, 0x01020304},
      {71, {40, 0, 0, 0}, {5}, 40},
      {83, {1}, {8, 21}, 1},
      {82, {1}, {9}, 1},
      {85, {1}, {10}, 1},
      {86, {55}, {11}, 55},
      {87, {77}, {12}, 77},
      {105, {1}, {17}, 1},
      {106, {0x34, 0x12}, {18}, 0x1234},
  };
  for (const Case& c : cases) {
    Send(c.cmd, 2, c.data);
    for (uint32_t type : c.types) {
      int32_t v = -1;
      EXPECT_EQ(0, sim_.hw.HwGetFlag(0, 2, type, &v)) << "cmd " << int(c.cmd);
      EXPECT_EQ(c.value, v) << "cmd " << int(c.cmd) << " type " << type;
      sim_.hw.HwGetFlag(0, 3, type, &v);
      EXPECT_EQ(0, v) << "another channel keeps its own flags";
    }
  }
  EXPECT_EQ(-1, sim_.hw.HwGetFlag(0, 2, 1, nullptr));
}

TEST_F(HwSimTest, CommandLogKeepsCodeBoardChannelDataAndLock) {
  Open(0, SIM_TICK_MANUAL);
  const uint8_t data[4] = {1, 2, 3, 4};
  int lock = 0;
  EXPECT_EQ(1, sim_.hw.HwSendMsgToSys(18, 0, 5, 4, data, &lock));
  EXPECT_EQ(1, sim_.hw.HwSendMsgToSys(59, 0, 6, 0, nullptr, nullptr));
  SimCmdRecord rec{};
  ASSERT_EQ(1, sim_.SimGetCmd(18, -1, -1, 0, &rec));
  EXPECT_EQ(0u, rec.board);
  EXPECT_EQ(5, rec.channel);
  EXPECT_EQ(4, rec.length);
  EXPECT_EQ(0, std::memcmp(data, rec.data, 4));
  EXPECT_EQ(1, rec.lock_passed);
  EXPECT_EQ(1, rec.result);
  ASSERT_EQ(1, sim_.SimGetCmd(-1, 0, -1, -1, &rec));
  EXPECT_EQ(59, rec.cmd);
  EXPECT_EQ(0, rec.length);
  EXPECT_EQ(0, rec.lock_passed);
  EXPECT_EQ(2u, sim_.SimCmdCount(-1, -1, -1));
  EXPECT_EQ(1, sim_.SimWaitCmd(59, 0, 6, 1, 0));
  EXPECT_EQ(0, sim_.SimWaitCmd(59, 0, 6, 2, 10));
  // A closed board takes no command.
  EXPECT_EQ(0, sim_.hw.HwSendMsgToSys(59, 7, 0, 0, nullptr, nullptr));
}

TEST_F(HwSimTest, InjectedCommandResultReplacesTheEffect) {
  Open(0, SIM_TICK_MANUAL);
  sim_.SimSetCmdResult(59, 0, 1, 0, 1);
  EXPECT_EQ(0, Send(59, 1));
  EXPECT_EQ(0, sim_.SimIsOffHook(0, 1));  // a failed command does nothing
  EXPECT_EQ(1, Send(59, 1));
  EXPECT_EQ(1, sim_.SimIsOffHook(0, 1));
  sim_.SimSetCmdResult(-1, -1, -1, 7, -1);
  EXPECT_EQ(7, Send(60, 3));
  EXPECT_EQ(7, Send(61, 2, {1, 0}));
  sim_.SimClearCmdResults();
  EXPECT_EQ(1, Send(60, 3));
}

TEST_F(HwSimTest, ValueStoreAnswersEveryGetWithDefaultsAndWhatWasSet) {
  Open(0, SIM_TICK_MANUAL);
  EXPECT_EQ(64, sim_.hw.HwGetUserHookFilterTime(0, 0));
  sim_.SimSetValue(0, -1, "HwGetUserHookFilterTime", 48);  // the board's
  sim_.SimSetValue(0, 2, "HwGetUserHookFilterTime", 96);   // one channel's own
  EXPECT_EQ(48, sim_.hw.HwGetUserHookFilterTime(0, 0));
  EXPECT_EQ(96, sim_.hw.HwGetUserHookFilterTime(0, 2));
  struct Pair {
    int32_t (*set)(uint32_t, int32_t, int32_t);
    int32_t (*get)(uint32_t, int32_t);
  };
  const Pair pairs[] = {
      {sim_.hw.HwSetRecAGC, sim_.hw.HwGetRecAGCSwitch},
      {sim_.hw.HwSetDSPF, sim_.hw.HwGetDSPF},
      {sim_.hw.HwSetBISPF, sim_.hw.HwGetBISPF},
      {sim_.hw.HwSetFskEchoCancDelay, sim_.hw.HwGetFskEchoCancDelay},
      {sim_.hw.HwSwitchAdaptiveFilter, sim_.hw.HwGetAdaptiveFilter},
      {sim_.hw.HwSetMicGain, sim_.hw.HwGetMicGain},
  };
  for (const Pair& p : pairs) {
    EXPECT_EQ(1, p.set(0, 3, 1));
    EXPECT_EQ(1, p.get(0, 3));
    EXPECT_EQ(0, p.get(0, 4));
  }
  Send(78, 1, {1});
  EXPECT_EQ(1, sim_.hw.HwGetIgnoreLineVoltageFlag(0, 1));
  int64_t v = 0;
  Send(77, 1, {1});
  ASSERT_EQ(1, sim_.SimGetValue(0, 1, "Cmd77", &v));
  EXPECT_EQ(1, v);

  uint8_t rx[4] = {0xee, 0xee, 0xee, 0xee};
  EXPECT_EQ(0, sim_.hw.HwReadRxBuf(0, 1, rx, sizeof rx));  // no serial data: nothing read
  EXPECT_EQ(0, sim_.hw.HwGetRxBufLen(0, 1));

  char chars[17] = {};
  sim_.hw.HwSetDTMFStopPlayCharSet(0, 1, "0123456789*#ABCDEXTRA");  // cut to the 16 DTMF characters
  sim_.hw.HwGetDTMFStopPlayCharSet(0, 1, chars);
  EXPECT_STREQ("0123456789*#ABCD", chars);
}

TEST_F(HwSimTest, CallLogKeepsArgumentsInTheModulesOrderAndResults) {
  sim_.SimSetCap(0, 5, 0x2a, 3);
  Open(0, SIM_TICK_MANUAL);
  EXPECT_EQ(3, sim_.hw.HwQuery(0x2a, 0, 5));
  EXPECT_EQ(0, sim_.hw.HwQuery(0x2a, 0, 6));
  SimCallRecord rec{};
  ASSERT_EQ(1, sim_.SimGetCall("HwQuery", 0, &rec));
  EXPECT_EQ(3u, rec.argc);
  EXPECT_EQ(0x2a, rec.args[0]);
  EXPECT_EQ(0, rec.args[1]);
  EXPECT_EQ(5, rec.args[2]);
  EXPECT_EQ(3, rec.result);
  EXPECT_EQ(2u, sim_.SimCallCount("HwQuery"));
  EXPECT_EQ(1u, sim_.SimCallCount("HwInitBoard"));
  // An injected function result stands in for the call.
  sim_.SimSetFnResult("HwGetMaxCh", 99, 1);
  EXPECT_EQ(99, sim_.hw.HwGetMaxCh(0));
  EXPECT_EQ(8, sim_.hw.HwGetMaxCh(0));
  EXPECT_EQ(-1, sim_.SimSetFnResult("NoSuchFunction", 1, 1));
}

TEST_F(HwSimTest, ResetForgetsEverything) {
  sim_.SimConfigureBoard(0, "Station", 2);
  Open(0, SIM_TICK_MANUAL);
  Send(59, 0);
  sim_.SimDtmfDigit(0, 0, '1');
  sim_.SimSetCmdResult(-1, -1, -1, 0, -1);
  sim_.SimReset();
  EXPECT_EQ(0, sim_.SimIsBoardOpen(0));
  EXPECT_EQ(0u, sim_.SimCmdCount(-1, -1, -1));
  EXPECT_EQ(0u, sim_.SimCallCount(nullptr));
  EXPECT_EQ(0u, sim_.SimPendingMsgs(0));
  EXPECT_EQ(SIM_TICK_REALTIME, sim_.SimGetTickMode(0));
  // The board comes back as the default analog board, commands succeed again.
  Open(0, SIM_TICK_MANUAL);
  EXPECT_EQ(8, sim_.hw.HwGetMaxCh(0));
  EXPECT_EQ(0, sim_.hw.HwGetChType(0, 0));
  EXPECT_EQ(1, Send(59, 0));
  EXPECT_TRUE(Ticks(1).size() == 1);  // the old callback is gone, the new one registered
}

TEST_F(HwSimTest, ConfigurationFileShapesTheBoards) {
  vxqtest::TempDir dir;
  const std::string path = dir.Write("ZkConfig.ini",
                                     "[SystemConfig]\nTotalBoards=2\n"
                                     "[HwSim]\nModuleVersion=4.5.6.7\n"
                                     "; the station board\n"
                                     "[HwSimBoard=0]\n"
                                     "Channels=4\n"
                                     "Preset=Station\n"
                                     "ChType.1=21\n"
                                     "CapsAdd.2=0x2a:3\n"
                                     "CapsRemove=0x01\n"
                                     "Serial=4711\nBus=3\nDevice=9\nSpy=1\nModelCode=0x22\n"
                                     "TickMode=Manual\n"
                                     "Value.HwGetUserHookFilterTime.3=120\n"
                                     "NoSuchKey=1\n");
  ASSERT_NE(0, sim_.hw.HwInitBoard(0, 8, 0, 1, path.c_str()));
  ASSERT_NE(0, sim_.hw.HwInitBoard(1, 8, 0, 0, path.c_str()));
  EXPECT_EQ(4, sim_.hw.HwGetMaxCh(0));
  EXPECT_EQ(12, sim_.hw.HwGetBoardType(0));
  EXPECT_EQ(1, sim_.hw.HwGetChType(0, 0));
  EXPECT_EQ(21, sim_.hw.HwGetChType(0, 1));
  EXPECT_EQ(-1, sim_.hw.HwGetChType(0, 4));
  EXPECT_EQ(3, sim_.hw.HwQuery(0x2a, 0, 2));
  EXPECT_EQ(0, sim_.hw.HwQuery(0x2a, 0, 3));
  EXPECT_EQ(0, sim_.hw.HwQuery(0x01, 0, 0));
  EXPECT_NE(0, sim_.hw.HwQuery(0x06, 0, 0));
  EXPECT_NE(0, sim_.hw.HwQuery(0x11, 0, -1));
  EXPECT_EQ(0x22u, (sim_.hw.HwGetBoardIdentityWord(0) >> 10) & 0xff);
  EXPECT_EQ(4711u, sim_.hw.HwGetSerialNo(0));
  uint32_t bus = 0, device = 0;
  sim_.hw.HwGetDeviceLocation(0, &bus, &device);
  EXPECT_EQ(3u, bus);
  EXPECT_EQ(9u, device);
  EXPECT_EQ(1, sim_.hw.HwGetSpyFlag(0));
  EXPECT_EQ(SIM_TICK_MANUAL, sim_.SimGetTickMode(0));
  EXPECT_EQ(120, sim_.hw.HwGetUserHookFilterTime(0, 3));
  uint32_t v[4] = {};
  sim_.hw.HwGetDllVersion(&v[0], &v[1], &v[2], &v[3]);
  EXPECT_EQ((std::vector<uint32_t>{4, 5, 6, 7}), std::vector<uint32_t>(v, v + 4));
  // A board without a section of its own is one usable analog trunk board.
  EXPECT_EQ(8, sim_.hw.HwGetMaxCh(1));
  EXPECT_EQ(0, sim_.hw.HwGetChType(1, 7));
  EXPECT_NE(0, sim_.hw.HwQuery(0x0b, 1, 0));
  EXPECT_EQ(0, sim_.hw.HwGetBoardState(1));
  // So does a plain start with no file at all.
  ASSERT_NE(0, sim_.hw.HwInitBoard(2, 8, 0, 0, nullptr));
  EXPECT_EQ(8, sim_.hw.HwGetMaxCh(2));
}

TEST_F(HwSimTest, PresetsGiveTheCommonBoards) {
  struct Case {
    const char* preset;
    int32_t board_type;
    int32_t ch_type;
    int32_t channels;
    uint32_t must_have;
  };
  const Case cases[] = {
      {"AnalogTrunk", 11, 0, 8, 0x0b}, {"Station", 12, 1, 8, 0x07},    {"RecordingLine", 16, 3, 8, 0x14},
      {"EM", 6, 13, 4, 0x02},          {"HookSwitch", 7, 21, 4, 0x04}, {"RingLine", 8, 10, 4, 0x07},
      {"IpDsp", 23, 16, 8, 0x00},      {"E1", 5, 4, 30, 0x19},         {"HotPlugAnalog", 14, 0, 8, 0x0b},
  };
  uint32_t board = 0;
  for (const Case& c : cases) {
    ASSERT_EQ(0, sim_.SimConfigureBoard(static_cast<int32_t>(board), c.preset, 0)) << c.preset;
    ASSERT_NE(0, sim_.hw.HwInitBoard(board, 8, 0, 0, nullptr));
    EXPECT_EQ(c.board_type, sim_.hw.HwGetBoardType(board)) << c.preset;
    EXPECT_EQ(c.ch_type, sim_.hw.HwGetChType(board, 0)) << c.preset;
    EXPECT_EQ(c.channels, sim_.hw.HwGetMaxCh(board)) << c.preset;
    EXPECT_NE(0, sim_.hw.HwQuery(c.must_have, board, c.channels - 1)) << c.preset;
    ++board;
  }
  EXPECT_EQ(1, sim_.hw.HwGetPcmNumber(7));
  EXPECT_NE(0, sim_.hw.HwQuery(0x18, 7, -1));
  EXPECT_EQ(-1, sim_.SimConfigureBoard(0, "NoSuchBoard", 0));
}

TEST_F(HwSimTest, InitFailureNotReadyAndErrorText) {
  sim_.SimFailInit(0, 1, "DSP did not answer");
  EXPECT_EQ(0, sim_.hw.HwInitBoard(0, 8, 0, 1, nullptr));
  char text[HW_ERR_MSG_SIZE] = {};
  sim_.hw.HwGetErrMsg(0, text);
  EXPECT_STREQ("DSP did not answer", text);
  EXPECT_EQ(1, sim_.hw.HwGetBoardState(0));
  EXPECT_NE(0, sim_.hw.HwInitBoard(0, 8, 0, 1, nullptr));
  EXPECT_EQ(0, sim_.hw.HwGetBoardState(0));
  uint32_t tick = 0, irq = 0, clock = 0;
  ASSERT_EQ(0, sim_.SimGetInitArgs(0, &tick, &irq, &clock, nullptr, 0));
  EXPECT_EQ(8u, tick);
  EXPECT_EQ(1u, clock);
  sim_.SimSetBoardState(0, 3);
  EXPECT_EQ(3, sim_.hw.HwGetBoardState(0));
  // A message longer than the library's buffer is cut to fit.
  sim_.SimFailInit(1, -1, std::string(400, 'e').c_str());
  EXPECT_EQ(0, sim_.hw.HwInitBoard(1, 8, 0, 0, nullptr));
  std::vector<char> guarded(HW_ERR_MSG_SIZE + 16, 'G');
  sim_.hw.HwGetErrMsg(1, guarded.data());
  EXPECT_EQ(HW_ERR_MSG_SIZE - 1, std::strlen(guarded.data()));
  EXPECT_EQ('G', guarded[HW_ERR_MSG_SIZE]);
}

TEST_F(HwSimTest, UnplugStopsTheBoardAndReplugBringsItBack) {
  Open(0, SIM_TICK_PER_ISR);
  sim_.hw.HwIsr(0);
  EXPECT_EQ(1u, TakeSeen().size());
  sim_.SimUnplug(0);
  sim_.SimDtmfDigit(0, 0, '1');
  sim_.hw.HwIsr(0);
  EXPECT_TRUE(TakeSeen().empty());
  EXPECT_EQ(0, Send(59, 0));
  EXPECT_EQ(2, sim_.hw.HwGetBoardState(0));
  EXPECT_EQ(0, sim_.hw.HwInitBoard(0, 8, 0, 1, nullptr));
  sim_.SimReplug(0, 555, 2, 4);
  EXPECT_NE(0, sim_.hw.HwInitBoard(0, 8, 0, 1, nullptr));
  EXPECT_EQ(555u, sim_.hw.HwGetSerialNo(0));
  uint32_t bus = 0, device = 0;
  sim_.hw.HwGetDeviceLocation(0, &bus, &device);
  EXPECT_EQ(2u, bus);
  EXPECT_EQ(4u, device);
  sim_.hw.HwIsr(0);
  EXPECT_EQ(1u, TakeSeen().size());
  sim_.hw.HwSetSerialNo(0, 777);
  EXPECT_EQ(777u, sim_.hw.HwGetSerialNo(0));
}

TEST_F(HwSimTest, EepromSectionReadsBackWhatWasWritten) {
  Open(0, SIM_TICK_MANUAL);
  uint8_t out[8] = {1, 2, 3, 4, 5, 6, 7, 8}, in[8] = {};
  EXPECT_NE(0, sim_.hw.HwRdWtEeprom(0, 1, out, 8));
  EXPECT_NE(0, sim_.hw.HwRdWtEeprom(0, 0, in, 8));
  EXPECT_EQ(0, std::memcmp(out, in, 8));
  uint8_t big[16] = {};
  EXPECT_EQ(0, sim_.hw.HwRdWtEeprom(0, 0, big, 16));
  sim_.SimFailEeprom(0, 1);
  EXPECT_EQ(0, sim_.hw.HwRdWtEeprom(0, 0, in, 8));
}

TEST_F(HwSimTest, EachFileNameIsAnInstanceOfItsOwn) {
  HwSimClient same("libvxqhw_pci.so");
  HwSimClient other("libvxqhw_usb.so");
  ASSERT_TRUE(same.Ok() && other.Ok());
  other.SimReset();
  sim_.SimConfigureBoard(0, "Station", 3);
  ASSERT_NE(0, sim_.hw.HwInitBoard(0, 8, 0, 0, nullptr));
  ASSERT_NE(0, other.hw.HwInitBoard(0, 8, 0, 0, nullptr));
  EXPECT_EQ(3, same.hw.HwGetMaxCh(0));   // the same file: the same boards
  EXPECT_EQ(8, other.hw.HwGetMaxCh(0));  // a copy: boards of its own
  EXPECT_EQ(1, same.SimIsBoardOpen(0));
  other.SimReset();
}

TEST_F(HwSimTest, BundledConfigurationStartsATrunkAndAStationBoard) {
  const std::string path = std::string(VXQ_SOURCE_DIR) + "/config/ZkConfig.ini";
  ASSERT_NE(0, sim_.hw.HwInitBoard(0, 8, 0, 1, path.c_str()));
  ASSERT_NE(0, sim_.hw.HwInitBoard(1, 8, 0, 0, path.c_str()));
  EXPECT_EQ(8, sim_.hw.HwGetMaxCh(0));
  EXPECT_EQ(8, sim_.hw.HwGetMaxCh(1));
  EXPECT_EQ(0, sim_.hw.HwGetChType(0, 7));
  EXPECT_EQ(1, sim_.hw.HwGetChType(1, 7));
  EXPECT_EQ(0, sim_.hw.HwGetBoardState(0));
  EXPECT_EQ(0, sim_.hw.HwGetBoardState(1));
  EXPECT_EQ(SIM_TICK_REALTIME, sim_.SimGetTickMode(0));
}

std::atomic<bool> g_in_slow_handler{false};

int32_t SlowHandler(uint32_t, BoardMsg* msg) {
  g_in_slow_handler = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return msg->type == 0 ? 1 : 0;
}

TEST(HwSimExit, AProcessEndingWhileAPollIsInsideTheModuleEndsCleanly) {
  // The driver's poll thread may still be polling when the process ends:
  // the module's state must outlive the call that is inside, and later
  // calls find a module that does nothing.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        static std::thread* poller = nullptr;
        // Registered before the module is loaded, so it runs after the
        // module's state is gone: the poller has stopped by then.
        std::atexit([] { poller->join(); });
        static HwSimClient* sim = new HwSimClient("libvxqhw_pci.so");  // stays loaded to the end
        if (!sim->Ok()) std::_Exit(2);
        sim->SimReset();
        sim->SimSetTickMode(0, SIM_TICK_PER_ISR);
        sim->hw.HwInitBoard(0, 8, 0, 1, nullptr);
        sim->hw.HwRegisterFun(0, 0, &SlowHandler);
        // Every poll hands over a tick until the module has gone quiet.
        poller = new std::thread([] {
          while (sim->hw.HwIsr(0) > 0) {
          }
        });
        while (!g_in_slow_handler) std::this_thread::yield();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(HwSimVariants, FailurePathModulesLackWhatTheirNameSays) {
  struct Case {
    const char* module;
    const char* missing;
  };
  const Case cases[] = {
      {"libvxqhw_nocore.so", "HwGetSerialNo"},
      {"libvxqhw_nocoreip.so", "HwCloseIPChan"},
      {"libvxqhw_nogroup.so", "HwStartRecord"},
      {"libvxqhw_nobusrec.so", "HwSetNoModuleChBusRec"},
      {"libvxqhw_nofskecho.so", "HwSetFskEchoCancDelay"},
      {"libvxqhw_notap.so", "HwStartRecBitFlow"},
  };
  for (const Case& c : cases) {
    HwSimClient v(c.module);
    EXPECT_FALSE(v.Ok()) << c.module;
    EXPECT_EQ(nullptr, v.Symbol(c.missing)) << c.module;
    EXPECT_NE(nullptr, v.Symbol("HwInitBoard")) << c.module;
    EXPECT_NE(nullptr, v.Symbol("SimReset")) << c.module;
  }
  HwSimClient old("libvxqhw_old.so");
  ASSERT_TRUE(old.Ok()) << old.Error();
  uint32_t v[4] = {};
  old.hw.HwGetDllVersion(&v[0], &v[1], &v[2], &v[3]);
  EXPECT_EQ((std::vector<uint32_t>{4, 2, 9, 9}), std::vector<uint32_t>(v, v + 4));
  HwSimClient good("libvxqhw_c01.so");
  ASSERT_TRUE(good.Ok()) << good.Error();
  good.hw.HwGetDllVersion(&v[0], &v[1], &v[2], &v[3]);
  EXPECT_EQ((std::vector<uint32_t>{4, 3, 0, 0}), std::vector<uint32_t>(v, v + 4));
  EXPECT_FALSE(HwSimClient("libvxqhw_broken.so").Ok());
  EXPECT_FALSE(HwSimClient("libvxqhw_absent.so").Ok());
}

}  // namespace
