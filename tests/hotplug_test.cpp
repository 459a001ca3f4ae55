// Board hot-plug end to end: a monitor stand-in on the shared pipe, the
// registry stand-in and the simulated boards' unplug and replug, with the
// driver started on two boards.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "board/hotplug_machine.h"
#include "board/hotplug_server.h"
#include "board/scm_pipe.h"
#include "frame/config/board_config.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "frame/config/system_config.h"
#include "platform/process_id.h"
#include "platform/registry.h"
#include "tests/support/sim_driver_fixture.h"
#include "vxq_j8/driver_api.h"

namespace {

using vxq::ScmMessage;

bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The hot-plug monitor as the library meets it: it makes the pipe and its
// running event before the driver starts, writes commands to the library's
// queue and collects the library's announcements.
class MonitorStandIn {
 public:
  MonitorStandIn() {
    ok_ = plat::OpenSharedMemory(&pipe_, vxq::kScmPipeGlobalName, sizeof(vxq::ScmPipe), plat::OpenMode::kCreateNew) &&
          plat::OpenNamedEvent(&running_, vxq::kScmClientRunningEventName, plat::OpenMode::kCreateNew,
                               plat::EventReset::kManual, true);
  }
  ~MonitorStandIn() {
    Detach();
    plat::CloseSharedMemory(&pipe_);
    plat::UnlinkSharedMemory(vxq::kScmPipeGlobalName);
    plat::CloseNamedEvent(&running_);
    plat::UnlinkNamedEvent(vxq::kScmClientRunningEventName);
  }
  bool Ok() const { return ok_; }
  vxq::ScmPipe* Pipe() { return static_cast<vxq::ScmPipe*>(pipe_.data); }

  // After the driver started: its semaphores and event exist now.
  bool Attach() {
    using plat::OpenMode;
    if (!plat::OpenNamedSemaphore(&toServer_, vxq::kScmToServerSemName, OpenMode::kOpenExisting) ||
        !plat::OpenNamedSemaphore(&toClient_, vxq::kScmToClientSemName, OpenMode::kOpenExisting) ||
        !plat::OpenNamedEvent(&closed_, vxq::kScmClientClosedEventName, OpenMode::kOpenExisting)) {
      return false;
    }
    reader_ = std::thread([this] { Read(); });
    return true;
  }
  void Detach() {
    stop_ = true;
    if (reader_.joinable()) {
      plat::ReleaseNamedSemaphore(&toClient_);
      reader_.join();
    }
    plat::CloseNamedSemaphore(&toServer_);
    plat::CloseNamedSemaphore(&toClient_);
    plat::CloseNamedEvent(&closed_);
  }

  bool Send(uint8_t command, uint8_t board, uint8_t modelClass, uint32_t serial) {
    ScmMessage m{command, board, modelClass, serial, 0, 0};
    if (!vxq::ScmQueuePut(&Pipe()->ToLibrary, &m, sizeof m)) return false;
    return plat::ReleaseNamedSemaphore(&toServer_);
  }
  void Poke() { plat::ReleaseNamedSemaphore(&toServer_); }

  // Waits for a message of that command (and board, -1 any) and takes it.
  bool Expect(uint8_t command, int board, ScmMessage* out, int timeoutMs = 10000) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
      for (size_t i = 0; i < got_.size(); ++i) {
        if (got_[i].Command == command && (board < 0 || got_[i].Board == board)) {
          if (out != nullptr) *out = got_[i];
          got_.erase(got_.begin() + long(i));
          return true;
        }
      }
      return false;
    });
  }
  size_t Pending() {
    std::lock_guard<std::mutex> lock(mu_);
    return got_.size();
  }

 private:
  void Read() {
    while (!stop_) {
      if (plat::WaitNamedSemaphore(&toClient_, 50) != plat::WaitResult::kSignaled) continue;
      ScmMessage m;
      while (vxq::ScmQueueTake(&Pipe()->ToMonitor, &m) == 1) {
        if (m.Command == vxq::SCM_LIBRARY_CLOSING) plat::SetNamedEvent(&closed_);
        std::lock_guard<std::mutex> lock(mu_);
        got_.push_back(m);
        cv_.notify_all();
      }
    }
  }

  bool ok_ = false;
  plat::SharedMemory pipe_;
  plat::NamedEvent running_, closed_;
  plat::NamedSemaphore toServer_, toClient_;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<ScmMessage> got_;
};

class HotPlugTest : public vxqtest::SimDriverTest {
 protected:
  HotPlugTest() : SimDriverTest("hotplug") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SimDriverTest::SetUp());
    setenv("VXQ_REGISTRY_DIR", (dir_.Path() + "/registry").c_str(), 1);
  }
  void TearDown() override {
    SimDriverTest::TearDown();
    unsetenv("VXQ_REGISTRY_DIR");
  }

  // Board 0 an analog board, board 1 a board that can be removed (bus 3,
  // device 4, serial 777); clock names the board supplying the clock.
  bool Start(const std::string& system = "", int clock = 0) {
    const std::string cfg =
        WriteConfig({.totalBoards = 2,
                     .clock = clock,
                     .system = system,
                     .boards = "[BoardId=0]\nBoardModel=VXQ-AT8\n[BoardId=1]\nBoardModel=VXQ-AT8\n"
                               "[AppChToBoardChTable]\nTotalAppCh=16\nAppCh[0]=0,0..7\nAppCh[8]=1,0..7\n"
                               "[HwSimBoard=0]\nPreset=AnalogTrunk\nChannels=8\n"
                               "[HwSimBoard=1]\nPreset=HotPlugAnalog\nChannels=8\nBus=3\nDevice=4\nSerial=777\n"});
    return TqmStartCti(cfg.c_str(), nullptr) == 0;
  }
  static uint32_t State(int b) { return vxq::BoardTable[b].BoardState.load(); }
  static uint8_t Model(int b) { return uint8_t(vxq::BoardModelClass[b]); }
  // Board 0 goes on ticking.
  void ExpectBoard0Ticks() {
    const uint64_t ticks = sim_.SimDeliveredTicks(0);
    EXPECT_EQ(sim_.SimWaitDeliveredTicks(0, ticks + 5, 10000), 1);
  }
};

TEST_F(HotPlugTest, ABoardRemovedAndPluggedInAgainIsStoppedReinitialisedAndRestored) {
  MonitorStandIn monitor;
  ASSERT_TRUE(monitor.Ok());
  ASSERT_TRUE(Start());
  ASSERT_TRUE(monitor.Attach());
  EXPECT_EQ(vxq::GetHotPlugState(1), vxq::kHotPlugInService);
  EXPECT_EQ(vxq::GetHotPlugState(0), vxq::kHotPlugNone);  // board type 11 has no machine
  vxq::BoardTable[1].ChArray[2].PowerAmp.Volume = 5;      // a setting the board must get back
  const int32_t ch = vxq::BoardTable[1].ChArray[2].AppCh;  // and its DTMF times, tone and play settings
  ASSERT_EQ(TqmSetTxDtmfPara(ch, 60, 70), 0);
  ASSERT_EQ(TqmSetTxTonePara(ch, 600, 2, 0, -7), 0);
  ASSERT_EQ(TqmSetPlayVolume(ch, 4), 0);
  ASSERT_EQ(TqmSetDTMFStopPlayCharSet(ch, "#"), 1);
  const uint64_t stopSets = sim_.SimCallCount("HwSetDTMFStopPlayCharSet");
  const uint32_t inits = sim_.SimGetInitCount(1);
  const uint32_t dtmfTimes = sim_.SimCmdCount(20, 1, 2);

  sim_.SimUnplug(1);
  ASSERT_TRUE(monitor.Send(vxq::SCM_BOARD_REMOVED, 1, Model(1), 777));
  ScmMessage m{};
  ASSERT_TRUE(monitor.Expect(vxq::SCM_BOARD_STOPPED, 1, &m));
  EXPECT_EQ(m.ModelClass, Model(1));
  EXPECT_EQ(m.BusNumber, 3);
  EXPECT_EQ(m.DeviceNumber, 4);
  EXPECT_TRUE(WaitFor([] { return State(1) == vxq::BOARD_STOPPED; }));
  EXPECT_EQ(vxq::GetHotPlugState(1), vxq::kHotPlugOutOfService);
  EXPECT_EQ(State(0), vxq::BOARD_USABLE);
  ExpectBoard0Ticks();

  sim_.SimReplug(1, 0, -1, -1);
  ASSERT_TRUE(monitor.Send(vxq::SCM_BOARD_PRESENT, 1, Model(1), 4242));
  ASSERT_TRUE(monitor.Expect(vxq::SCM_BOARD_ANNOUNCE, 1, &m));
  EXPECT_EQ(uint32_t{m.SerialNo}, 4242u);  // the serial number the monitor gave
  EXPECT_TRUE(
      WaitFor([] { return State(1) == vxq::BOARD_USABLE && vxq::GetHotPlugState(1) == vxq::kHotPlugInService; }));
  EXPECT_EQ(sim_.SimGetInitCount(1), inits + 1);
  EXPECT_EQ(vxq::BoardTable[1].ReinitThread, nullptr);
  SimCmdRecord cmd{};
  ASSERT_EQ(sim_.SimGetCmd(62, 1, 2, -1, &cmd), 1);
  EXPECT_EQ(cmd.data[0], 5);
  EXPECT_EQ(sim_.SimCmdCount(20, 1, 2), dtmfTimes + 1);
  ASSERT_EQ(sim_.SimGetCmd(20, 1, 2, -1, &cmd), 1);
  EXPECT_EQ(std::vector<uint8_t>(cmd.data, cmd.data + 4), (std::vector<uint8_t>{60, 0, 70, 0}));
  int32_t f1 = 0, v1 = 0, f2 = -1, v2 = 0;
  ASSERT_EQ(TqmGetTxTonePara(ch, &f1, &v1, &f2, &v2), 0);
  EXPECT_EQ((std::vector<int32_t>{f1, v1, f2, v2}), (std::vector<int32_t>{600, 2, 0, -7}));
  int64_t volume = 0;
  ASSERT_EQ(sim_.SimGetValue(1, 2, "HwGetPlayVolume", &volume), 1);
  EXPECT_EQ(volume, 4);
  EXPECT_GT(sim_.SimCallCount("HwSetDTMFStopPlayCharSet"), stopSets);
  const uint64_t ticks = sim_.SimDeliveredTicks(1);
  EXPECT_EQ(sim_.SimWaitDeliveredTicks(1, ticks + 5, 10000), 1);  // polled again
  ExpectBoard0Ticks();

  // The close tells the monitor and waits for its answer.
  EXPECT_EQ(TqmCloseCti(), 1u);
  ASSERT_TRUE(monitor.Expect(vxq::SCM_LIBRARY_CLOSING, -1, &m));
  EXPECT_EQ(m.Board, 0);
  EXPECT_EQ(uint32_t{m.SerialNo}, 0u);
  EXPECT_FALSE(plat::NamedSemaphoreExists(vxq::kScmLoadSemName));
}

// The monitor in a process of its own, which knows only the pipe's layout.
TEST_F(HotPlugTest, AMonitorProcessListsTheBoardsAndRemovesOne) {
  ASSERT_TRUE(Start());
  vxqtest::HelperResult r = vxqtest::RunHelper(
      {"scm-monitor", "5", "0", "0", "0", "2", "--", "scm-monitor", "1", "1", std::to_string(Model(1)), "777", "3"});
  ASSERT_EQ(r.exit_code, 0) << vxqtest::Describe(r) << r.out;
  const std::string m1 = std::to_string(Model(1));
  EXPECT_NE(r.out.find("scm cmd=2 board=0 model=" + std::to_string(Model(0)) +
                       " serial=" + std::to_string(sim_.SimGetSerialNo(0)) + " bus="),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("scm cmd=2 board=1 model=" + m1 + " serial=777 bus=3 dev=4\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("scm cmd=3 board=1 model=" + m1 + " serial=777 bus=3 dev=4\n"), std::string::npos) << r.out;
  EXPECT_TRUE(WaitFor([] { return State(1) == vxq::BOARD_STOPPED; }));
}

TEST_F(HotPlugTest, RegistryValuesStopAndStartTheBoardAndAreDeleted) {
  ASSERT_TRUE(Start());
  const char* key = "System\\Qorvex\\Bus3Device4";
  sim_.SimUnplug(1);
  ASSERT_TRUE(plat::RegSetDword(key, "IsPlugIn", 0));
  EXPECT_TRUE(WaitFor([] { return State(1) == vxq::BOARD_STOPPED; }));
  plat::RegistryKey k;
  EXPECT_FALSE(plat::RegOpenKey(key, &k));

  sim_.SimReplug(1, 0, -1, -1);
  ASSERT_TRUE(plat::RegSetDword(key, "SerialNumber", 31337));
  ASSERT_TRUE(plat::RegSetDword(key, "IsPlugIn", 1));
  EXPECT_TRUE(
      WaitFor([] { return State(1) == vxq::BOARD_USABLE && vxq::GetHotPlugState(1) == vxq::kHotPlugInService; }));
  EXPECT_EQ(sim_.SimGetSerialNo(1), 31337u);
  EXPECT_FALSE(plat::RegOpenKey(key, &k));
}

TEST_F(HotPlugTest, ACorruptQueueAndForeignMessagesAreSurvived) {
  MonitorStandIn monitor;
  ASSERT_TRUE(monitor.Ok());
  ASSERT_TRUE(Start());
  ASSERT_TRUE(monitor.Attach());

  monitor.Pipe()->ToLibrary.ReadIndex = 500;
  monitor.Pipe()->ToLibrary.WriteIndex = 7;
  monitor.Poke();
  ASSERT_TRUE(WaitFor([] { return vxq::ScmCorruptQueues.load() == 1; }));
  EXPECT_EQ(monitor.Pipe()->ToLibrary.ReadIndex, 0);

  // A removal with the wrong model class, and one for a board not there.
  ASSERT_TRUE(monitor.Send(vxq::SCM_BOARD_REMOVED, 1, uint8_t(Model(1) + 1), 1));
  ASSERT_TRUE(monitor.Send(vxq::SCM_BOARD_REMOVED, 2, Model(1), 1));
  ASSERT_TRUE(monitor.Send(vxq::SCM_LIST_BOARDS, 0, 0, 0));
  ScmMessage m{};
  ASSERT_TRUE(monitor.Expect(vxq::SCM_BOARD_ANNOUNCE, 0, &m));
  EXPECT_EQ(uint32_t{m.SerialNo}, sim_.SimGetSerialNo(0));
  ASSERT_TRUE(monitor.Expect(vxq::SCM_BOARD_ANNOUNCE, 1, &m));
  EXPECT_EQ(uint32_t{m.SerialNo}, 777u);
  EXPECT_EQ(m.BusNumber, 3);
  // The list came after the foreign messages were handled: nothing changed.
  EXPECT_EQ(State(1), vxq::BOARD_USABLE);
  EXPECT_EQ(vxq::GetHotPlugState(1), vxq::kHotPlugInService);
}

TEST_F(HotPlugTest, AFailedReinitialisationStopsTheBoardAgainForTheNextPlugIn) {
  MonitorStandIn monitor;
  ASSERT_TRUE(monitor.Ok());
  ASSERT_TRUE(Start());
  ASSERT_TRUE(monitor.Attach());
  sim_.SimUnplug(1);
  ASSERT_TRUE(monitor.Send(vxq::SCM_BOARD_REMOVED, 1, Model(1), 777));
  ASSERT_TRUE(WaitFor([] { return State(1) == vxq::BOARD_STOPPED; }));
  ASSERT_TRUE(monitor.Expect(vxq::SCM_BOARD_STOPPED, 1, nullptr));

  // Still unplugged: the start fails, and after the pause the board is
  // stopped again.
  ASSERT_TRUE(monitor.Send(vxq::SCM_BOARD_PRESENT, 1, Model(1), 777));
  ASSERT_TRUE(monitor.Expect(vxq::SCM_BOARD_STOPPED, 1, nullptr));
  EXPECT_TRUE(
      WaitFor([] { return State(1) == vxq::BOARD_STOPPED && vxq::GetHotPlugState(1) == vxq::kHotPlugOutOfService; }));
  char text[300] = "";
  TqmGetLastErrMsg(text);
  EXPECT_EQ(std::string(text).rfind("Initializing the master board failed! BoardId=1, ErrMsg=\"", 0), 0u) << text;

  sim_.SimReplug(1, 0, -1, -1);
  ASSERT_TRUE(monitor.Send(vxq::SCM_BOARD_PRESENT, 1, Model(1), 777));
  EXPECT_TRUE(monitor.Expect(vxq::SCM_BOARD_ANNOUNCE, 1, nullptr));
  EXPECT_TRUE(WaitFor([] { return State(1) == vxq::BOARD_USABLE; }));
}

TEST_F(HotPlugTest, StopAndStartBoardRunTheSameMachine) {
  ASSERT_TRUE(Start());
  const uint32_t inits = sim_.SimGetInitCount(1);
  ASSERT_EQ(TqmStopBoard(1), 0);
  EXPECT_TRUE(WaitFor([] { return State(1) == vxq::BOARD_STOPPED; }));
  EXPECT_EQ(sim_.SimIsBoardOpen(1), 0);
  ASSERT_EQ(TqmStartBoard(1), 0);
  EXPECT_TRUE(
      WaitFor([] { return State(1) == vxq::BOARD_USABLE && vxq::GetHotPlugState(1) == vxq::kHotPlugInService; }));
  EXPECT_EQ(sim_.SimGetInitCount(1), inits + 1);
  EXPECT_EQ(sim_.SimIsBoardOpen(1), 1);
  EXPECT_EQ(sim_.SimGetSerialNo(1), 777u);  // the board keeps its serial number
}

TEST_F(HotPlugTest, TheClockDutyMovesToTheBoardBelowWhileTheClockBoardIsAway) {
  ASSERT_TRUE(Start("", 1));
  ASSERT_EQ(vxq::WhoSupplySysClock, 1);
  ASSERT_EQ(TqmStopBoard(1), 0);
  ASSERT_TRUE(WaitFor([] { return vxq::GetHotPlugState(1) == vxq::kHotPlugOutOfService; }));
  EXPECT_EQ(vxq::WhoSupplySysClock, 0);
  EXPECT_EQ(vxq::SavedClockBoard, 1);
  ASSERT_EQ(TqmStartBoard(1), 0);
  ASSERT_TRUE(WaitFor([] { return vxq::GetHotPlugState(1) == vxq::kHotPlugInService; }));
  EXPECT_EQ(vxq::SavedClockBoard, vxq::kNoSavedClockBoard);
  uint32_t tick = 0, irq = 0, clock = 9;
  char path[256];
  ASSERT_EQ(sim_.SimGetInitArgs(1, &tick, &irq, &clock, path, sizeof path), 0);
  EXPECT_EQ(clock, 0u);  // board 0 keeps the duty
  EXPECT_EQ(tick, 8u);
}

TEST_F(HotPlugTest, AConfiguredGroupIsLetIn) {
  setenv("VXQ_HOTPLUG_GROUP", std::to_string(getgid()).c_str(), 1);
  const bool started = Start();
  unsetenv("VXQ_HOTPLUG_GROUP");
  ASSERT_TRUE(started);
  plat::SharedMemory pipe;
  ASSERT_TRUE(plat::OpenSharedMemory(&pipe, vxq::kScmPipeName, 0, plat::OpenMode::kOpenExisting));
  struct stat st {};
  ASSERT_EQ(fstat(pipe.fd, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
  EXPECT_EQ(st.st_gid, getgid());
  plat::CloseSharedMemory(&pipe);
  plat::NamedSemaphore sem;
  ASSERT_TRUE(plat::OpenNamedSemaphore(&sem, vxq::kScmToServerSemName, plat::OpenMode::kOpenExisting));
  ASSERT_EQ(stat((std::string("/dev/shm/sem.") + (sem.posix_name + 1)).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
  plat::CloseNamedSemaphore(&sem);
}

TEST_F(HotPlugTest, WithMultiCardMultiProcessNoObjectsAreMade) {
  ASSERT_TRUE(Start("MultiCardMultiProcess=1\n"));
  EXPECT_FALSE(plat::NamedSemaphoreExists(vxq::kScmLoadSemName));
  EXPECT_FALSE(plat::NamedSemaphoreExists(vxq::kScmToServerSemName));
  EXPECT_EQ(vxq::GetHotPlugState(1), vxq::kHotPlugNone);
}

TEST_F(HotPlugTest, ObjectsAreOwnerOnlyAndAnObjectLeftByAnotherServerFailsTheStart) {
  ASSERT_TRUE(Start());
  plat::SharedMemory pipe;
  ASSERT_TRUE(plat::OpenSharedMemory(&pipe, vxq::kScmPipeName, 0, plat::OpenMode::kOpenExisting));
  struct stat st {};
  ASSERT_EQ(fstat(pipe.fd, &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);
  plat::CloseSharedMemory(&pipe);
  EXPECT_EQ(TqmCloseCti(), 1u);

  plat::NamedSemaphore other;
  ASSERT_TRUE(plat::OpenNamedSemaphore(&other, vxq::kScmToClientSemName, plat::OpenMode::kCreateNew));
  EXPECT_FALSE(Start());
  char text[300] = "";
  TqmGetLastErrMsg(text);
  EXPECT_STREQ(text, "Init error: InitSCMServer failed!");
  EXPECT_FALSE(plat::NamedSemaphoreExists(vxq::kScmLoadSemName));  // what it made is gone again
  plat::CloseNamedSemaphore(&other);
  plat::UnlinkNamedSemaphore(vxq::kScmToClientSemName);
  EXPECT_TRUE(Start());
}

// A server that ended without closing (a crash) leaves its named objects
// behind; they are cleared at the next start instead of refusing it. Those
// of a server that still runs refuse the start.
void LeaveServerObjects(const plat::ProcessId& server) {
  for (const char* name : {vxq::kScmLoadSemName, vxq::kScmToServerSemName, vxq::kScmToClientSemName}) {
    plat::NamedSemaphore sem;
    ASSERT_TRUE(plat::OpenNamedSemaphore(&sem, name, plat::OpenMode::kCreateNew));
    plat::CloseNamedSemaphore(&sem);
  }
  plat::NamedEvent closed;
  ASSERT_TRUE(plat::OpenNamedEvent(&closed, vxq::kScmClientClosedEventName, plat::OpenMode::kCreateNew));
  plat::CloseNamedEvent(&closed);
  plat::SharedMemory owner;
  ASSERT_TRUE(plat::OpenSharedMemory(&owner, "SCM_SERVER_OWNER", sizeof server, plat::OpenMode::kCreateNew));
  std::memcpy(owner.data, &server, sizeof server);
  plat::CloseSharedMemory(&owner);
}

TEST_F(HotPlugTest, ObjectsOfAServerThatEndedDoNotBlockTheNextStart) {
  LeaveServerObjects(plat::ProcessId{0x7ffffff0, 0, 0});  // above any pid the system hands out
  ASSERT_TRUE(Start());
  EXPECT_TRUE(plat::NamedSemaphoreExists(vxq::kScmLoadSemName));
  EXPECT_EQ(TqmCloseCti(), 1u);
  EXPECT_FALSE(plat::NamedSemaphoreExists(vxq::kScmLoadSemName));
  plat::SharedMemory owner;
  EXPECT_FALSE(plat::OpenSharedMemory(&owner, "SCM_SERVER_OWNER", 0, plat::OpenMode::kOpenExisting));

  LeaveServerObjects(plat::CurrentProcess());
  EXPECT_FALSE(Start());
  char text[300] = "";
  TqmGetLastErrMsg(text);
  EXPECT_STREQ(text, "Init error: InitSCMServer failed!");
  for (const char* name : {vxq::kScmLoadSemName, vxq::kScmToServerSemName, vxq::kScmToClientSemName}) {
    plat::UnlinkNamedSemaphore(name);
  }
  plat::UnlinkNamedEvent(vxq::kScmClientClosedEventName);
  plat::UnlinkSharedMemory("SCM_SERVER_OWNER");
  EXPECT_TRUE(Start());
}

}  // namespace
