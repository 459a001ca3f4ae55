// The driver's life cycle on simulated boards: start, the queries, close,
// the refusals of a second holder, the order in which boards are opened,
// and the undo of a start that fails part-way.
#include <gtest/gtest.h>

#include "tap/wqn_decoder_module.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "board/hw_binding.h"
#include "frame/tables/app_channel_map.h"
#include "frame/life/board_start.h"
#include "frame/tables/channel_resources.h"
#include "frame/life/driver_start.h"
#include "frame/seams/seam_faults.h"
#include "ip/sip/sip_binding.h"
#include "ip/sip/sip_card_mgr.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/timer.h"
#include "tests/support/sim_driver_fixture.h"
#include "tests/support/sip_peers.h"
#include "vxq_j8/driver_api.h"

namespace {

struct BoardShape {
  std::string model = "VXQ-AT8";
  std::string sim = "Preset=AnalogTrunk\nChannels=8\n";  // the [HwSimBoard=n] keys
};

struct ConfigShape {
  std::vector<BoardShape> boards{BoardShape{}, BoardShape{"VXQ-AS8", "Preset=Station\nChannels=8\n"}};
  int clock = 0;
  std::string system;  // further [SystemConfig] lines
  // Board 0 channels 0..6 only: board channel 7 stays without an application channel.
  std::string appCh = "TotalAppCh=15\nAppCh[0]=0,0..6\nAppCh[7]=1,0..7\n";
};

using vxqtest::LastErrText;

class LifecycleTest : public vxqtest::SimDriverTest {
 protected:
  LifecycleTest() : SimDriverTest("life") {}

  void TearDown() override {
    TqmCloseCti();
    vxq::SetSeamFault(nullptr, nullptr);
    plat::UnlinkNamedSemaphore(vxq::kForeignLoadSemaphore);
    SimDriverTest::TearDown();
  }

  std::string WriteConfig(const ConfigShape& shape, const std::string& name = "ZkConfig.ini") {
    std::string boards;
    for (size_t b = 0; b < shape.boards.size(); ++b) {
      boards += "[BoardId=" + std::to_string(b) + "]\nBoardModel=" + shape.boards[b].model + "\n\n";
    }
    boards += "[AppChToBoardChTable]\n" + shape.appCh;
    for (size_t b = 0; b < shape.boards.size(); ++b) {
      boards += "\n[HwSimBoard=" + std::to_string(b) + "]\n" + shape.boards[b].sim;
    }
    const vxqtest::SimConfig config{
        .totalBoards = int32_t(shape.boards.size()), .clock = shape.clock, .system = shape.system, .boards = boards};
    return dir_.Write(name, vxqtest::SimConfigText(config, dir_.Path()));
  }

  // The calls of a hardware-layer function, by their board argument.
  std::vector<int64_t> CallBoards(const char* name) {
    std::vector<int64_t> boards;
    const uint64_t n = sim_.SimCallCount(name);
    for (uint64_t i = 0; i < n; ++i) {
      SimCallRecord call{};
      if (sim_.SimGetCall(name, static_cast<int32_t>(i), &call) == 1) boards.push_back(call.args[0]);
    }
    return boards;
  }

  // Nothing of a start is left: boards, modules, records, threads, timer, load mark.
  void ExpectNothingLeft(size_t boards) {
    for (size_t b = 0; b < boards; ++b) EXPECT_EQ(sim_.SimIsBoardOpen(int32_t(b)), 0) << "board " << b;
    for (const vxq::BoardHwBinding& binding : vxq::HwBindingTable) EXPECT_EQ(binding.ModuleHandle, nullptr);
    EXPECT_EQ(vxq::ChannelBlocks.Records, nullptr);
    EXPECT_EQ(vxq::ChannelBlocks.PlayBufs, nullptr);
    EXPECT_EQ(vxq::ChannelBlocks.TxDtmfRings, nullptr);
    EXPECT_EQ(vxq::AppChTable, nullptr);
    EXPECT_FALSE(vxq::BoardPollThreadHandle.joinable());
    EXPECT_FALSE(vxq::LogConfigThreadStarted);
    EXPECT_EQ(vxq::RecPlayTimerId, 0u);
    EXPECT_EQ(vxq::DriverLoadedFlag.load(), 0u);
    EXPECT_EQ(plat::GetSharedLoadCount(), 0u);
    EXPECT_FALSE(vxq::SipStackLoaded());
    EXPECT_EQ(vxq::SipCardMgrExists(), 0u);
  }
};

TEST_F(LifecycleTest, StartsAnswersQueriesClosesAndStartsAgainWithAChangedFile) {
  const std::string cfg = WriteConfig(ConfigShape{});
  ASSERT_EQ(TqmStartCti(cfg.c_str(), nullptr), 0) << LastErrText();
  EXPECT_EQ(plat::GetSharedLoadCount(), 1u);

  EXPECT_EQ(TqmGetMaxCfgBoard(), 2);
  EXPECT_EQ(TqmGetMaxUsableBoard(), 2);
  EXPECT_EQ(TqmGetMaxCh(), 15);
  EXPECT_EQ(TqmGetChType(0), 0);  // analog trunk
  EXPECT_EQ(TqmGetChType(7), 1);  // analog station
  EXPECT_EQ(TqmGetChType(15), -1);
  char name[50] = "";
  ASSERT_EQ(TqmGetBoardName(1, name), 0);
  EXPECT_STREQ(name, "VXQ-AS8");
  EXPECT_EQ(TqmGetBoardModel(0), 0x01);  // the simulator's model code of the trunk board
  EXPECT_EQ(TqmGetBoardModel(1), 0x02);
  int32_t board = -1, boardCh = -1;
  ASSERT_EQ(TqmGetChHdInfo(9, &board, &boardCh), 0);
  EXPECT_EQ(board, 1);
  EXPECT_EQ(boardCh, 2);
  int32_t appCh = -5;
  ASSERT_EQ(TqmGetAppChId(&appCh, 1, 2), 0);
  EXPECT_EQ(appCh, 9);
  ASSERT_EQ(TqmGetAppChId(&appCh, 0, 7), 0);  // a board channel the map leaves out
  EXPECT_EQ(appCh, -1);
  EXPECT_EQ(TqmGetAppChId(&appCh, 0, 8), -1);  // past the board's channels
  DllVersionInfo version{};
  ASSERT_EQ(TqmGetDllVersion(&version), 0);
  EXPECT_EQ(version.major, 4);
  EXPECT_EQ(version.minor, 3);
  EXPECT_EQ(version.spaces[0], ' ');
  EXPECT_EQ(version.spaces[1], ' ');
  // The poll thread runs the boards' ticks on.
  const uint32_t tick = vxq::BoardTable[0].TickCount.load();
  EXPECT_EQ(sim_.SimWaitDeliveredTicks(0, sim_.SimDeliveredTicks(0) + 5, 10000), 1);
  EXPECT_NE(vxq::BoardTable[0].TickCount.load(), tick);

  EXPECT_EQ(TqmCloseCti(), 1u);
  EXPECT_EQ(TqmGetMaxCh(), -1);  // the API is closed again
  EXPECT_EQ(sim_.SimIsBoardOpen(0), 0);
  EXPECT_EQ(sim_.SimIsBoardOpen(1), 0);
  EXPECT_EQ(plat::GetSharedLoadCount(), 0u);
  EXPECT_EQ(TqmCloseCti(), 1u);  // a second close changes nothing

  ConfigShape changed;
  changed.appCh = "TotalAppCh=4\nAppCh[0]=1,4..7\n";
  WriteConfig(changed);
  ASSERT_EQ(TqmStartCti(cfg.c_str(), nullptr), 0) << LastErrText();
  EXPECT_EQ(TqmGetMaxCh(), 4);
  EXPECT_EQ(TqmGetChType(0), 1);
  ASSERT_EQ(TqmGetAppChId(&appCh, 1, 5), 0);
  EXPECT_EQ(appCh, 1);
  EXPECT_EQ(TqmCloseCti(), 1u);
}

// The poll thread keeps the boards' ticks coming and reports a board whose
// tick stops.
TEST_F(LifecycleTest, ABoardWhoseTickStopsIsReportedLost) {
  ASSERT_EQ(TqmStartCti(WriteConfig(ConfigShape{}).c_str(), nullptr), 0) << LastErrText();
  plat::DebugCapture capture;
  ASSERT_EQ(sim_.SimSetTickMode(1, SIM_TICK_FROZEN), 0);
  bool reported = false;
  for (int waited = 0; waited < 20000 && !reported; waited += 10) {
    reported = capture.All().find("Board Id 1 was Lost Interrupt!\n") != std::string::npos;
    if (!reported) plat::SleepMs(10);
  }
  EXPECT_TRUE(reported) << capture.All();
  EXPECT_EQ(capture.All().find("Board Id 0 was Lost Interrupt!"), std::string::npos);
}

TEST_F(LifecycleTest, QueriesRefuseBadArguments) {
  ConfigShape shape;
  shape.boards[1].sim = "Preset=HotPlugAnalog\nChannels=8\n";  // board type 14: can be stopped
  ASSERT_EQ(TqmStartCti(WriteConfig(shape).c_str(), nullptr), 0) << LastErrText();

  char name[50];
  EXPECT_EQ(TqmGetBoardName(20, name), -1);
  EXPECT_EQ(TqmGetBoardName(0, nullptr), -1);
  EXPECT_EQ(LastErrText(), "Invalid parameter : lpBoardModel");
  EXPECT_EQ(TqmGetAppChId(nullptr, 0, 0), -1);
  EXPECT_EQ(TqmGetBoardModel(5), -1);

  for (int32_t bad : {-1, 20, 1000}) {
    EXPECT_EQ(TqmStopBoard(bad), -1);
    EXPECT_EQ(TqmGetLastErrCode(), 8);
    EXPECT_EQ(LastErrText(), "Parameter out of range! \"BoardId=" + std::to_string(bad) + "\"");
    EXPECT_EQ(TqmStartBoard(bad), -1);
    EXPECT_EQ(TqmGetLastErrCode(), 8);
  }
  EXPECT_EQ(TqmStopBoard(0), -1);  // board type 11 cannot be stopped
  EXPECT_EQ(TqmGetLastErrCode(), 12);
  EXPECT_EQ(LastErrText(), "Board Can not be stopped.");

  // 1 -> 3 only from usable, 4 -> 2 only from stopped. The poll thread's
  // hot-plug step takes a stop-pending board on to stopped by itself.
  std::atomic<uint32_t>& state = vxq::BoardTable[1].BoardState;
  EXPECT_EQ(TqmStartBoard(1), -1);
  EXPECT_EQ(LastErrText(), "Board Can not be started.");
  EXPECT_EQ(TqmStopBoard(1), 0);
  const uint32_t stopping = state.load();
  EXPECT_TRUE(stopping == vxq::BOARD_STOP_PENDING || stopping == vxq::BOARD_STOPPED) << stopping;
  EXPECT_EQ(TqmStopBoard(1), -1);
  for (int i = 0; i < 1000 && state.load() != vxq::BOARD_STOPPED; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(state.load(), vxq::BOARD_STOPPED);
  EXPECT_EQ(TqmStartBoard(1), 0);
  EXPECT_NE(state.load(), vxq::BOARD_STOPPED);

  EXPECT_EQ(TqmPauseCard(), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 1);
  // The close frees the lists of every channel that has a record, also on a
  // board that left state 1 (a leak here shows under LeakSanitizer).
  ASSERT_NE(vxq::BoardTable[1].ChArray[0].BusLists.ListenerList, nullptr);
  EXPECT_EQ(TqmCloseCti(), 1u);
  EXPECT_EQ(sim_.SimIsBoardOpen(1), 0);  // closed whatever its state
}

TEST_F(LifecycleTest, SecondStartInTheSameProcessIsRefused) {
  const std::string cfg = WriteConfig(ConfigShape{});
  ASSERT_EQ(TqmStartCti(cfg.c_str(), nullptr), 0) << LastErrText();
  TqmSetDV(1);
  plat::DebugCapture capture;
  EXPECT_EQ(TqmStartCti(cfg.c_str(), nullptr), -2);
  TqmSetDV(0);
  EXPECT_NE(capture.All().find("<API> TqmStartCti(\"" + cfg + "\",NULL): return=ERROR: VXQ_J8.DLL already loaded"),
            std::string::npos)
      << capture.All();
  EXPECT_EQ(LastErrText(), "Init error: Driver already loaded!");
  EXPECT_EQ(TqmGetMaxUsableBoard(), 2);  // the running driver is untouched
  EXPECT_EQ(TqmCloseCti(), 1u);
  // The text the load test of the close left.
  EXPECT_EQ(LastErrText(), "Init error: Driver already loaded!");
}

// Even with several processes allowed, one process holds one driver.
TEST_F(LifecycleTest, TwoThreadsStartingAtOnceGetOneDriver) {
  ConfigShape shape;
  shape.system = "MultiCardMultiProcess=1\n";
  const std::string cfg = WriteConfig(shape);
  int32_t results[2] = {1, 1};
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([&, i] {
      ready.fetch_add(1);
      while (ready.load() < 2) {
      }
      results[i] = TqmStartCti(cfg.c_str(), nullptr);
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(std::min(results[0], results[1]), -2);
  EXPECT_EQ(std::max(results[0], results[1]), 0);
  EXPECT_EQ(plat::GetSharedLoadCount(), 1u);
  EXPECT_EQ(TqmGetMaxUsableBoard(), 2);
}

// Starts the helper's driver with cfg and returns what its start answered.
std::string HelperStart(vxqtest::HelperProcess& helper, const std::string& cfg) {
  helper = vxqtest::StartHelper({"start-driver", cfg, "--", "hold", "60"});
  std::string line;
  if (!helper.Started() || !helper.ReadLine(&line)) return "no answer: " + vxqtest::Describe(helper.Result());
  return line;
}

// A process whose driver still runs is only ever killed here, never closed
// next to another one's close: both log-control threads wait on the one
// shared change event.
TEST_F(LifecycleTest, AnotherProcessHoldingTheDriverRefusesUnlessSharedAndAKilledHolderDoesNot) {
  const std::string cfg = WriteConfig(ConfigShape{});
  ConfigShape sharedShape;
  sharedShape.system = "MultiCardMultiProcess=1\n";
  const std::string shared = WriteConfig(sharedShape, "Shared.ini");

  vxqtest::HelperProcess holder;
  ASSERT_EQ(HelperStart(holder, cfg), "start=0");
  EXPECT_EQ(TqmStartCti(cfg.c_str(), nullptr), -2);
  EXPECT_EQ(LastErrText(), "Init error: Driver already loaded!");
  EXPECT_EQ(TqmCloseCti(), 1u);  // closes nothing here and leaves the other's hold
  EXPECT_EQ(plat::GetSharedLoadCount(), 1u);

  holder.Kill(SIGKILL);
  ASSERT_EQ(TqmStartCti(shared.c_str(), nullptr), 0) << LastErrText();
  EXPECT_EQ(plat::GetSharedLoadCount(), 1u);

  vxqtest::HelperProcess refused;
  EXPECT_EQ(HelperStart(refused, cfg), "start=-2");
  vxqtest::HelperProcess second;
  ASSERT_EQ(HelperStart(second, shared), "start=0");
  EXPECT_EQ(plat::GetSharedLoadCount(), 2u);
  second.Kill(SIGKILL);
  EXPECT_EQ(plat::GetSharedLoadCount(), 1u);

  EXPECT_EQ(TqmCloseCti(), 1u);
  EXPECT_EQ(plat::GetSharedLoadCount(), 0u);
}

TEST_F(LifecycleTest, AForeignLoadSemaphoreRefusesTheStartButTheHotPlugNameDoesNot) {
  ConfigShape shared;
  shared.system = "MultiCardMultiProcess=1\n";
  const std::string cfg = WriteConfig(shared);
  plat::NamedSemaphore own;
  ASSERT_TRUE(plat::OpenNamedSemaphore(&own, "SEM__J8__Load", plat::OpenMode::kOpenOrCreate));
  ASSERT_EQ(TqmStartCti(cfg.c_str(), nullptr), 0) << LastErrText();
  EXPECT_EQ(TqmCloseCti(), 1u);
  plat::CloseNamedSemaphore(&own);
  plat::UnlinkNamedSemaphore("SEM__J8__Load");

  plat::NamedSemaphore foreign;
  ASSERT_TRUE(plat::OpenNamedSemaphore(&foreign, vxq::kForeignLoadSemaphore, plat::OpenMode::kOpenOrCreate));
  EXPECT_EQ(TqmStartCti(cfg.c_str(), nullptr), -2);
  EXPECT_EQ(LastErrText(), "Init error: Driver already loaded!");
  plat::CloseNamedSemaphore(&foreign);
}

TEST_F(LifecycleTest, TheClockBoardOpensFirstAndRegistersTheDispatcher) {
  ConfigShape shape;
  shape.boards.push_back(BoardShape{});
  shape.clock = 1;
  shape.appCh = "TotalAppCh=1\nAppCh[0]=0,0\n";
  ASSERT_EQ(TqmStartCti(WriteConfig(shape).c_str(), nullptr), 0) << LastErrText();
  EXPECT_EQ(CallBoards("HwInitBoard"), (std::vector<int64_t>{1, 0, 2}));
  EXPECT_EQ(CallBoards("HwRegisterFun"), (std::vector<int64_t>{1, 0}));
  for (int32_t b = 0; b < 3; ++b) {
    uint32_t tick = 0, irq = 0, clock = 9;
    ASSERT_EQ(sim_.SimGetInitArgs(b, &tick, &irq, &clock, nullptr, 0), 0);
    EXPECT_EQ(clock, b == 1 ? 1u : 0u) << "board " << b;
    EXPECT_EQ(tick, 8u);
  }
  EXPECT_EQ(vxq::BoardTable[1].MasterFlag, 1u);
  EXPECT_EQ(vxq::BoardTable[0].MasterFlag, 0u);
}

TEST_F(LifecycleTest, WithoutAClockBoardEveryBoardOpensItsClockInOrder) {
  ConfigShape shape;
  shape.boards.push_back(BoardShape{});
  shape.clock = 3;  // TotalBoards: every board supplies its own clock
  shape.appCh = "TotalAppCh=1\nAppCh[0]=0,0\n";
  ASSERT_EQ(TqmStartCti(WriteConfig(shape).c_str(), nullptr), 0) << LastErrText();
  EXPECT_EQ(CallBoards("HwInitBoard"), (std::vector<int64_t>{0, 1, 2}));
  EXPECT_EQ(CallBoards("HwRegisterFun"), (std::vector<int64_t>{0}));
  for (int32_t b = 0; b < 3; ++b) {
    uint32_t tick = 0, irq = 0, clock = 9;
    ASSERT_EQ(sim_.SimGetInitArgs(b, &tick, &irq, &clock, nullptr, 0), 0);
    EXPECT_EQ(clock, 1u) << "board " << b;
  }
  EXPECT_EQ(vxq::BoardTable[0].MasterFlag, 1u);
}

TEST_F(LifecycleTest, OneOfThreeBoardsFailingToOpenLeavesTheOthersUsable) {
  ConfigShape shape;
  shape.boards.push_back(BoardShape{"VXQ-AT8", "Preset=AnalogTrunk\nChannels=8\nInitFail=1\nInitErrMsg=no card\n"});
  ASSERT_EQ(TqmStartCti(WriteConfig(shape).c_str(), nullptr), 0) << LastErrText();
  EXPECT_EQ(TqmGetMaxCfgBoard(), 3);
  EXPECT_EQ(TqmGetMaxUsableBoard(), 2);
  char name[50];
  EXPECT_EQ(TqmGetBoardName(2, name), -1);
  EXPECT_EQ(vxq::BoardTable[2].ChArray, nullptr);  // no records for a board that did not open
}

// A board that records raw data is fed through its own callback: neither the
// alive test nor the poll thread polls it, so a silent one does not stop the start.
TEST_F(LifecycleTest, ARawDataRecordingBoardIsNeitherTestedNorPolled) {
  ConfigShape shape;
  shape.boards[1] = BoardShape{"VXQ-TAP8\nWqnRecRawData=1", "Preset=Station\nChannels=8\nTickMode=Frozen\n"};
  ASSERT_EQ(TqmStartCti(WriteConfig(shape).c_str(), nullptr), 0) << LastErrText();
  EXPECT_EQ(vxq::AliveTestTickChanges[1].load(), vxq::kAliveTestExempt);
  EXPECT_EQ(sim_.SimWaitIsr(0, sim_.SimGetIsrCount(0) + 20, 10000), 1);
  EXPECT_EQ(sim_.SimGetIsrCount(1), 0u);
  EXPECT_EQ(TqmGetMaxUsableBoard(), 2);
}

// Every buffer kind is one block cut into slices for the channels that have
// the capability; every channel gets a DTMF transmit ring.
TEST_F(LifecycleTest, ChannelBuffersFollowTheChannelsCapabilities) {
  ConfigShape shape;
  shape.boards[1].sim += "CapsRemove=0x00 0x01\n";  // the station board neither plays nor records
  shape.system = "PlayBufSize=8192\nRecordBufSize=16384\n";
  ASSERT_EQ(TqmStartCti(WriteConfig(shape).c_str(), nullptr), 0) << LastErrText();
  const vxq::ChannelResourceBlocks& blocks = vxq::ChannelBlocks;
  ASSERT_EQ(blocks.RecordCount, 16u);
  EXPECT_EQ(blocks.PlayChannels, 8u);
  EXPECT_EQ(blocks.RecordChannels, 8u);
  EXPECT_EQ(vxq::VChQueue.Capacity, 0u);  // no virtual channels
  for (uint32_t c = 0; c < 8; ++c) {
    const vxq::ChannelRecord& trunk = vxq::BoardTable[0].ChArray[c];
    EXPECT_EQ(trunk.Play.PlayBuf, blocks.PlayBufs + size_t(c) * 8192);
    EXPECT_EQ(trunk.Play.SecondPlayBuf, blocks.SecondPlayBufs + size_t(c) * 8192);
    EXPECT_EQ(trunk.Play.SecondPlayBufSize, 8192u);
    EXPECT_NE(trunk.Play.FileList, nullptr);
    EXPECT_EQ(trunk.Record.RecBuf, blocks.RecordBufs + size_t(c) * 16384);
    EXPECT_EQ(trunk.ChTickPtr, &vxq::BoardTable[0].TickCount);
    const vxq::ChannelRecord& station = vxq::BoardTable[1].ChArray[c];
    EXPECT_EQ(station.Play.PlayBuf, nullptr);
    EXPECT_EQ(station.Play.FileList, nullptr);
    EXPECT_EQ(station.Record.RecBuf, nullptr);
    EXPECT_EQ(station.Board, 1u);
    EXPECT_EQ(station.BoardCh, c);
    EXPECT_EQ(station.CallData, &station.OwnCallData);
    EXPECT_EQ(station.CircuitIndex, vxq::kNoCircuit);
  }
  for (uint32_t i = 0; i < 16; ++i) {
    EXPECT_EQ(blocks.Records[i].TxDtmf.TxRing, blocks.TxDtmfRings + size_t(i) * 50) << i;
  }
}

// A block the driver will not take fails its step with the step's text and
// leaves nothing of the step behind.
TEST_F(LifecycleTest, AnOversizedBufferBlockFailsItsStep) {
  ASSERT_EQ(TqmStartCti(WriteConfig(ConfigShape{}).c_str(), nullptr), 0) << LastErrText();
  vxq::FreePlayBuffers();
  const uint32_t configured = vxq::PlayBufSize;
  vxq::PlayBufSize = 0xFFFFFE00u;  // x 8 channels: past what a block may hold
  EXPECT_EQ(vxq::AllocPlayBuffers(), 0u);
  EXPECT_EQ(TqmGetLastErrCode(), 10);
  EXPECT_EQ(LastErrText(), "Init error: Allocating play-buffer failed!");
  EXPECT_EQ(vxq::ChannelBlocks.PlayBufs, nullptr);
  EXPECT_EQ(vxq::BoardTable[0].ChArray[0].Play.PlayBuf, nullptr);
  size_t bytes = 0;
  EXPECT_FALSE(vxq::ResourceBlockSize(0xFFFFFFFFu, 0xFFFFFFFFu, &bytes));
  EXPECT_FALSE(vxq::ResourceBlockSize(uint64_t(1) << 40, uint64_t(1) << 40, &bytes));  // wraps 64 bits
  EXPECT_TRUE(vxq::ResourceBlockSize(131072, 160, &bytes));
  EXPECT_EQ(bytes, size_t(131072) * 160);
  vxq::PlayBufSize = configured;
  EXPECT_EQ(vxq::AllocPlayBuffers(), 1u);
}

// A process that ends with the driver started closes it on the way out:
// its hold is given back, and the shared log-control objects, which no one
// else has open, are gone with it.
TEST_F(LifecycleTest, AProcessEndingWithTheDriverStartedClosesIt) {
  const std::string cfg = WriteConfig(ConfigShape{});
  const vxqtest::HelperResult r = vxqtest::RunHelper({"start-driver", cfg, "--", "print", "leaving"});
  ASSERT_EQ(r.exit_code, 0) << vxqtest::Describe(r) << r.out;
  EXPECT_EQ(r.out, "start=0\nleaving\n");
  EXPECT_EQ(plat::GetSharedLoadCount(), 0u);
  plat::SharedMemory block;
  EXPECT_FALSE(plat::OpenSharedMemory(&block, vxq::kLogControlBlockName, 0, plat::OpenMode::kOpenExisting));
  plat::NamedEvent event;
  EXPECT_FALSE(plat::OpenNamedEvent(&event, vxq::kLogControlEventName, plat::OpenMode::kOpenExisting));
}

// Bus termination goes to the two boards at the ends of the bus, only when
// those are two different boards.
TEST_F(LifecycleTest, BusTerminationOnlyForTwoDifferentSlotExtremes) {
  struct Case {
    std::vector<int> slots;
    std::vector<int64_t> terminated;
  };
  const Case cases[] = {
      {{2, 7, 5}, {1, 0}},  // highest first, then lowest
      {{4, 4}, {}},         // one slot for both: the first board is both ends
      {{6}, {}},            // a single board
  };
  for (const Case& c : cases) {
    sim_.SimReset();
    ConfigShape shape;
    shape.boards.clear();
    for (int slot : c.slots) {
      shape.boards.push_back(
          BoardShape{"VXQ-AT8", "Preset=AnalogTrunk\nChannels=8\nCapsAdd=0x28\nSlots=" + std::to_string(slot) + "\n"});
    }
    shape.appCh = "TotalAppCh=1\nAppCh[0]=0,0\n";
    ASSERT_EQ(TqmStartCti(WriteConfig(shape).c_str(), nullptr), 0) << LastErrText();
    EXPECT_EQ(CallBoards("HwCont812Resistor"), c.terminated) << "slots " << ::testing::PrintToString(c.slots);
    EXPECT_EQ(TqmCloseCti(), 1u);
  }
}

// A failure at a representative step: the start returns -1 with the step's
// text, nothing of it is left, and the next start succeeds.
struct FailureCase {
  const char* name;
  void (*prepare)(ConfigShape& shape);  // breaks the configuration
  const char* seam;                     // or a stand-in told to fail
  const char* text;                     // what LastErrMsg begins with
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class StartFailureTest : public LifecycleTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(StartFailureTest, UndoesEverythingAndTheNextStartSucceeds) {
  const FailureCase& c = GetParam();
  ConfigShape broken;
  if (c.prepare != nullptr) c.prepare(broken);
  if (c.seam != nullptr) vxq::SetSeamFault(c.seam, c.text);
  const int32_t normalAliveTest = vxq::AliveTestSleeps;
  vxq::AliveTestSleeps = 40;  // a silent board is given up after about 0.3 s
  const std::string cfg = WriteConfig(broken);

  EXPECT_EQ(TqmStartCti(cfg.c_str(), nullptr), -1);
  vxq::SetWqnModuleFile(nullptr);
  EXPECT_EQ(TqmGetLastErrCode(), 0);
  EXPECT_EQ(LastErrText().rfind(c.text, 0), 0u) << LastErrText();
  EXPECT_EQ(TqmGetMaxCh(), -1);
  ExpectNothingLeft(broken.boards.size());
  plat::SharedMemory block;
  EXPECT_FALSE(plat::OpenSharedMemory(&block, vxq::kLogControlBlockName, 0, plat::OpenMode::kOpenExisting));

  vxq::SetSeamFault(nullptr, nullptr);
  // The start that must succeed gets the whole budget: on a loaded machine
  // the boards' first ticks may take longer than the shortened test.
  vxq::AliveTestSleeps = normalAliveTest;
  sim_.SimReset();
  ASSERT_EQ(TqmStartCti(WriteConfig(ConfigShape{}).c_str(), nullptr), 0) << LastErrText();
  EXPECT_EQ(TqmGetMaxUsableBoard(), 2);
  EXPECT_EQ(TqmCloseCti(), 1u);
  ExpectNothingLeft(2);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, StartFailureTest,
    ::testing::Values(
        FailureCase{"MasterBoardDoesNotOpen",
                    [](ConfigShape& s) { s.boards[0].sim += "InitFail=1\nInitErrMsg=no card\n"; }, nullptr,
                    "Initializing master-board failed! BoardId=0. \"no card\""},
        // A slow board kind that never gets ready is closed again, not left open.
        FailureCase{"MasterBoardNeverReady",
                    [](ConfigShape& s) { s.boards[0].sim += "BoardType=3\nNotReady=1\nInitErrMsg=not ready\n"; },
                    nullptr, "Init error: Initializing Board  failed! BoardId=0. \""},
        FailureCase{"BadChannelMap", [](ConfigShape& s) { s.appCh = "TotalAppCh=2\nAppCh[0]=1,0\nAppCh[1]=1,0\n"; },
                    nullptr, "Can not Start RiRuv-driver!"},
        FailureCase{"BoardNeverTicks", [](ConfigShape& s) { s.boards[1].sim += "TickMode=Frozen\n"; }, nullptr,
                    "Hardware Error! Board 1 no interrupt!\n"},
        // Its channels need the decoder module, which cannot be loaded.
        FailureCase{"TappedChannelsFail",
                    [](ConfigShape& s) {
                      s.boards[1] = BoardShape{"VXQ-TAP8", "Preset=Tap\nChannels=8\nPbxType=2\n"};
                      vxq::SetWqnModuleFile("libvxqwqn_absent.so");
                    },
                    nullptr, "Load libvxqwqn_absent.so failed"},
        FailureCase{"PcmLinksFail", [](ConfigShape& s) { s.appCh += "\n[PcmInfo]\nTotalPcm=1\nPcm[0]=0,0\n"; },
                    nullptr, "Init error(Config-file): board specified by \"Pcm[0]=0,0\" not contain PCM link!"},
        // The SIP stack module is loaded by then and is freed again.
        FailureCase{"SipConfigurationError",
                    [](ConfigShape& s) {
                      s.boards[1] = BoardShape{"VXQ-IP60",
                                               "Preset=IpBoard\nChannels=8\n\n[SIP]\nLocalSipIp=127.0.0.1\n"
                                               "LocalSipPort=65534\n"};
                      s.boards[1].model += "\nProtocolType=1";
                    },
                    nullptr, "SIP Localport config error!\n"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// The last steps leave the most behind: threads, the log-control objects.
TEST_F(LifecycleTest, AFailedRecordPlayTimerFailsTheStartAndIsUndone) {
  const std::string cfg = WriteConfig(ConfigShape{});
  vxq::CreateRecPlayTimer = [](uint32_t, uint32_t, plat::TimerCallback, uintptr_t, bool) -> plat::TimerId { return 0; };
  EXPECT_EQ(TqmStartCti(cfg.c_str(), nullptr), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 0);
  EXPECT_EQ(LastErrText(), "Initialization failed because failure of timeSetEvent!\n");
  ExpectNothingLeft(2);

  vxq::CreateRecPlayTimer = plat::TimeSetEvent;
  ASSERT_EQ(TqmStartCti(cfg.c_str(), nullptr), 0) << LastErrText();
  plat::TimerInfo info{};
  ASSERT_TRUE(plat::GetTimerInfo(vxq::RecPlayTimerId, &info));
  EXPECT_EQ(info.periodMs, 100u);
  EXPECT_EQ(info.resolutionMs, 20u);
  EXPECT_TRUE(info.periodic);
  EXPECT_EQ(TqmCloseCti(), 1u);
  ExpectNothingLeft(2);
}

TEST_F(LifecycleTest, RefusalsBeforeAnyStart) {
  TqmSetDV(1);
  plat::DebugCapture capture;
  EXPECT_EQ(TqmCloseCti(), 1u);
  EXPECT_NE(capture.All().find("<API> TqmCloseCti( ): return=ERROR: VXQ_J8.DLL not loaded"), std::string::npos)
      << capture.All();

  const std::string tooLong(260, 'a');
  EXPECT_EQ(TqmStartCti(tooLong.c_str(), nullptr), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  EXPECT_EQ(LastErrText(), "Length of lpTqmCfgFileName and lpIndexCfgFileName must less than 260");
  EXPECT_EQ(TqmStartCti(nullptr, tooLong.c_str()), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  // One character less passes the length check and looks for the file.
  const std::string longest = dir_.Path() + "/" + std::string(258 - dir_.Path().size(), 'b');
  ASSERT_EQ(longest.size(), 259u);
  EXPECT_EQ(TqmStartCti(longest.c_str(), nullptr), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 0);
  EXPECT_EQ(LastErrText().rfind("Init error: Configuration file not found! FileName=", 0), 0u) << LastErrText();
  TqmSetDV(0);
  EXPECT_EQ(TqmGetMaxCh(), -1);
  EXPECT_EQ(plat::GetSharedLoadCount(), 0u);
}

TEST_F(LifecycleTest, AVoiceIndexThatCannotBeLoadedClosesTheDriverAgain) {
  const std::string cfg = WriteConfig(ConfigShape{});
  const std::string missing = dir_.Path() + "/NoIndex.ini";
  EXPECT_EQ(TqmStartCti(cfg.c_str(), missing.c_str()), -1);
  EXPECT_EQ(LastErrText(), "Index config-file not found! file name=" + missing);
  ExpectNothingLeft(2);
  EXPECT_EQ(TqmGetMaxCh(), -1);

  const std::string empty = dir_.Write("ZkIndex.ini", "[System]\nMaxIndexSeg=0\n");
  ASSERT_EQ(TqmStartCti(cfg.c_str(), empty.c_str()), 0) << LastErrText();
  EXPECT_EQ(TqmGetMaxCh(), 15);
}

TEST_F(LifecycleTest, TheDemoPrintsTheBoardsAndTheChannelMap) {
  const std::string cfg = vxqtest::BundledConfigWithFreeSipPorts(dir_.Path());
  ASSERT_FALSE(cfg.empty());
  // In the test's folder: the demo writes its recordings and the received fax where it runs.
  const vxqtest::HelperResult r = vxqtest::RunProgram(
      "sh", {"-c", "cd \"$1\" && exec \"$2\" \"$3\"", "sh", dir_.Path(), std::string(VXQ_BIN_DIR) + "/vxqdemo", cfg},
      150000);
  ASSERT_EQ(r.exit_code, 0) << vxqtest::Describe(r) << r.out;
  EXPECT_NE(r.out.find("Boards: 5 configured, 5 usable"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("VXQ-IP60"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("VXQ-AS8"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("VXQ-E1-2"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Application channels: 24"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  23       4      1              16    SIP\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("analog station"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  21       3      1              9     soft fax\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("TqmTalkWith(1, 8): the caller and the set hear each other"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("channel 8 hears -1, channel 1 hears -1"), std::string::npos) << r.out;
  // The SS1 call over the line cross-connect: the digits as they come, the answer, the clear.
  EXPECT_NE(r.out.find("event ch 18: E_CHG_RxPhoNumBuf 4 digits received: 2345"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("the called side received 2345, KD 3; the calling side got KB 1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("event ch 16: E_CHG_ChState S_CALL_WAIT_REMOTE_PICKUP -> S_CALL_TALKING"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("pending reason 12 PEND_RemoteHangupOnTalking"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Driver closed."), std::string::npos) << r.out;
}

TEST_F(LifecycleTest, TheDemoReportsAFailedStart) {
  const vxqtest::HelperResult r =
      vxqtest::RunProgram(std::string(VXQ_BIN_DIR) + "/vxqdemo", {dir_.Path() + "/none.ini"});
  EXPECT_NE(r.exit_code, 0) << vxqtest::Describe(r);
}

}  // namespace
