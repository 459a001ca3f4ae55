// The decoder module on tapped channels: its loading and the refusals, the
// table it is started with, the decoded messages it calls back with (the
// repeat filter, E_RCV_WqnDChannel, the station call state of the module
// path and a PBX handler), and raw-data recording on the simulated tap
// board. Our own module stands in for the decoder (modules/wqn); what it
// got is read back from it, the expected states and events come from the
// tapping rules' tables written out here.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frame/config/system_config.h"
#include "frame/life/board_start.h"
#include "modules/wqn/wqn_control.h"
#include "platform/debug_output.h"
#include "tap/raw_record.h"
#include "tap/wqn_decoder_module.h"
#include "tests/support/tap_fixture.h"

namespace {

using vxqtest::Event;
using vxqtest::LastErrText;
using vxqtest::StateChange;
using vxqtest::TapBoard;

template <class Fn>
Fn WqnControl(const char* name) {
  void* handle = dlopen((std::string(VXQ_BIN_DIR) + "/" WQN_MODULE_FILE).c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return nullptr;
  auto fn = reinterpret_cast<Fn>(dlsym(handle, name));
  dlclose(handle);  // the driver keeps it loaded
  return fn;
}

class TapModuleTest : public vxqtest::TapFixture {
 protected:
  void TearDown() override {
    vxq::SetWqnModuleFile(nullptr);
    TapFixture::TearDown();
  }
  static void Reset() { WqnControl<void (*)()>("WqnStubReset")(); }
  static void Send(uint16_t index, uint32_t code, uint32_t p1, const std::string& text = "") {
    WqnStubReply r{};
    r.code = code;
    r.param1 = p1;
    r.data = reinterpret_cast<const uint8_t*>(text.c_str());
    r.data_bytes = uint32_t(text.size() + (text.empty() ? 0 : 1));
    r.data_length = uint32_t(text.size());
    ASSERT_EQ(WqnControl<int32_t (*)(uint16_t, const WqnStubReply*)>("WqnStubSend")(index, &r), 1);
  }
  static std::vector<Event> ModuleEvents(int32_t ref = -1) {
    return vxqtest::DrainEvents({E_RCV_WqnDChannel, E_CHG_ChState}, ref);
  }
};

struct LoadRefusal {
  const char* file;
  const char* failure;  // what WqnStartup fails with, or null
  std::string text;
};

TEST_F(TapModuleTest, AModuleThatCannotBeLoadedBoundOrStartedFailsTheStart) {
  const LoadRefusal refusals[] = {
      {"libvxqwqn_absent.so", nullptr, "Load libvxqwqn_absent.so failed"},
      {"libvxqwqn_noWqnStartup.so", nullptr, "Init error: \"WqnStartup()\" not found! DLL=libvxqwqn_noWqnStartup.so"},
      {"libvxqwqn_noWqnShutdown.so", nullptr,
       "Init error: \"WqnShutdown()\" not found! DLL=libvxqwqn_noWqnShutdown.so"},
      {"libvxqwqn_noWqnDecode.so", nullptr, "Init error: \"WqnDecode()\" not found! DLL=libvxqwqn_noWqnDecode.so"},
      {"libvxqwqn_noWqnGetLastErrMsg.so", nullptr,
       "Init error: \"WqnGetLastErrMsg()\" not found! DLL=libvxqwqn_noWqnGetLastErrMsg.so"},
      {"libvxqwqn_noWqnOutputLCD.so", nullptr,
       "Init error: \"WqnOutputLCD()\" not found! DLL=libvxqwqn_noWqnOutputLCD.so"},
      {WQN_MODULE_FILE, "decoder licence missing", "decoder licence missing"},
  };
  const std::string cfg = WriteConfig(TapConfig({.simKeys = "PbxType=2\n"}));
  for (const LoadRefusal& r : refusals) {
    SCOPED_TRACE(r.file);
    vxq::SetWqnModuleFile(r.file);
    void* held = nullptr;
    if (r.failure != nullptr) {
      held = dlopen((std::string(VXQ_BIN_DIR) + "/" WQN_MODULE_FILE).c_str(), RTLD_NOW);
      ASSERT_NE(held, nullptr);
      Reset();
      WqnControl<void (*)(const char*)>("WqnStubFailStartup")(r.failure);
    }
    EXPECT_EQ(TqmStartCti(cfg.c_str(), nullptr), -1);
    EXPECT_EQ(LastErrText(), r.text);
    EXPECT_EQ(vxq::WqnModule.WqnStartup, nullptr);
    EXPECT_EQ(vxq::WqnOutputLCD, nullptr);
    if (held != nullptr) dlclose(held);
  }
}

TEST_F(TapModuleTest, TheModuleGetsEveryModuleChannelInBoardAndChannelOrder) {
  ASSERT_NO_FATAL_FAILURE(StartTap({.simKeys = "PbxType=5\nPhoneType=1\nPhoneType.3=0\nChannelSet.2=9\n"}));
  auto count = WqnControl<int32_t (*)()>("WqnStubTableCount");
  auto at = WqnControl<int32_t (*)(int32_t, WqnDecodeChEntry*)>("WqnStubTableAt");
  ASSERT_NE(count, nullptr);
  ASSERT_EQ(count(), 8);
  for (int32_t i = 0; i < 8; ++i) {
    WqnDecodeChEntry e{};
    ASSERT_EQ(at(i, &e), 1);
    EXPECT_EQ(e.pbx_type, 5);
    EXPECT_EQ(e.phone_type, i == 3 ? 0 : 1);
    EXPECT_EQ(e.board_ch, i);
    EXPECT_EQ(e.channel_set, i == 2 ? 9 : 0);
    EXPECT_EQ(uint32_t{e.handle}, uint32_t(i + 1));
    EXPECT_EQ(Ch(i)->WqnTap.WqnTableIndex, i);
  }
  // The poll thread refreshes each channel's display on this board type.
  ASSERT_NO_FATAL_FAILURE(Ticks(3));
  EXPECT_GT(WqnControl<int32_t (*)(int32_t)>("WqnStubLcdCalls")(5), 0);
}

// The most module channels a start allows: four boards of 250, every one
// in the module's table in board and channel order.
TEST_F(TapModuleTest, AThousandModuleChannelsStartAndTheModuleSeesEach) {
  std::string boards;
  for (int b = 0; b < 4; ++b) {
    boards += "[BoardId=" + std::to_string(b) + "]\nBoardModel=VXQ-TAP32\nWqnChState=1\n\n[HwSimBoard=" +
              std::to_string(b) + "]\nPreset=Tap\nChannels=250\nPbxType=2\nPhoneType=" + std::to_string(b) +
              "\nPhoneType.249=200\nChannelSet.7=" + std::to_string(b + 3) + "\n\n";
  }
  boards += "[AppChToBoardChTable]\nTotalAppCh=1\nAppCh[0]=0,0\n";
  // A thousand channels' first ticks under a sanitizer take longer than the
  // start's ten seconds for a silent board; the start gets four times that.
  const int32_t aliveSleeps = vxq::AliveTestSleeps;
  vxq::AliveTestSleeps = 4 * aliveSleeps;
  StartDriver({.totalBoards = 4, .system = "", .boards = boards}, SIM_TICK_MANUAL);
  vxq::AliveTestSleeps = aliveSleeps;
  ASSERT_FALSE(HasFatalFailure());
  auto count = WqnControl<int32_t (*)()>("WqnStubTableCount");
  auto at = WqnControl<int32_t (*)(int32_t, WqnDecodeChEntry*)>("WqnStubTableAt");
  ASSERT_NE(count, nullptr);
  ASSERT_EQ(count(), 1000);
  for (int32_t i = 0; i < 1000; ++i) {
    const int32_t board = i / 250, ch = i % 250;
    WqnDecodeChEntry e{};
    ASSERT_EQ(at(i, &e), 1);
    EXPECT_EQ(e.pbx_type, 2) << i;
    EXPECT_EQ(e.phone_type, ch == 249 ? 200 : board) << i;  // zero-extended
    EXPECT_EQ(e.board_ch, ch) << i;
    EXPECT_EQ(e.channel_set, ch == 7 ? board + 3 : 0) << i;
    EXPECT_EQ(uint32_t{e.handle}, uint32_t(i + 1)) << i;
  }
}

// The module names a channel by its table index + 1; any other handle is
// dropped.
TEST_F(TapModuleTest, ACallbackWithAHandleNotOfTheTableIsDropped) {
  ASSERT_NO_FATAL_FAILURE(StartTap({.simKeys = "PbxType=5\nPhoneType=0\n"}));
  WqnDecodedMsg msg{};
  msg.code = 4099;
  msg.param1 = 3;
  for (uint32_t handle : {0u, 9u, 0xFFFFFFFFu}) vxq::WqnDecoderCallback(handle, &msg, nullptr, nullptr);
  EXPECT_EQ(vxqtest::DrainEvents({E_RCV_WqnDChannel}), std::vector<Event>{});
  vxq::WqnDecoderCallback(3, &msg, nullptr, nullptr);
  EXPECT_EQ(vxqtest::DrainEvents({E_RCV_WqnDChannel}), (std::vector<Event>{{E_RCV_WqnDChannel, 2, 4099}}));
}

// The lamp-driven PBX type 5 handler through the module's callback.
TEST_F(TapModuleTest, Pbx5LampsDriveTheModulePathCall) {
  ASSERT_NO_FATAL_FAILURE(StartTap({.simKeys = "PbxType=5\nPhoneType=0\n"}));
  EXPECT_EQ(Ch(2)->WqnTap.WqnDecoderMode, 11);
  ASSERT_NO_FATAL_FAILURE(PlayScript(2, "1 . 00\n", 1));  // the module path's link status
  EXPECT_EQ(ModuleEvents(2), (std::vector<Event>{StateChange(2, 8, 0)}));
  Send(2, 4099, 3);  // lamp 3 ringing
  Send(2, 4104, 0, "5550100");
  Send(2, 4097, 20);  // lamp 20: ignored
  Send(2, 4097, 3);   // answered
  EXPECT_EQ(State(2), 128);
  char caller[300] = "";
  EXPECT_GT(TqmGetCallerId(2, caller), 0);
  EXPECT_STREQ(caller, "5550100");
  char display[600] = "";
  EXPECT_EQ(ZADGetLCDStr(2, display), 7);
  EXPECT_STREQ(display, "5550100");
  Send(2, 4098, 3);  // every lamp off: the call ends
  EXPECT_EQ(State(2), 0);
  EXPECT_EQ(ModuleEvents(2),
            (std::vector<Event>{{E_RCV_WqnDChannel, 2, 4099}, StateChange(2, 0, 2), {E_RCV_WqnDChannel, 2, 4104},
                                {E_RCV_WqnDChannel, 2, 4097}, {E_RCV_WqnDChannel, 2, 4097}, StateChange(2, 2, 128),
                                {E_RCV_WqnDChannel, 2, 4098}, StateChange(2, 128, 0)}));
  // A repeated lamp message is dropped, not posted.
  Send(2, 4098, 3);
  EXPECT_EQ(ModuleEvents(2), std::vector<Event>{});
}

}  // namespace

namespace {

std::mutex g_recLock;
std::vector<uint8_t> g_recorded;
void Recorded(uint32_t, int32_t ch, const uint8_t* bytes, uint32_t length) {
  std::lock_guard<std::mutex> hold(g_recLock);
  if (ch == 3 || ch == 2) g_recorded.insert(g_recorded.end(), bytes, bytes + length);
}
std::vector<uint8_t> RecordedBytes() {
  std::lock_guard<std::mutex> hold(g_recLock);
  return g_recorded;
}
bool WaitRecorded(size_t n) {
  for (int i = 0; i < 400; ++i) {
    if (RecordedBytes().size() >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// The bytes of the HDLC frames in a bit flow: flags found, stuffed zeros taken out.
std::vector<uint8_t> Unstuff(const std::vector<uint8_t>& flow) {
  std::vector<int> bits;
  for (uint8_t b : flow) {
    for (int i = 0; i < 8; ++i) bits.push_back((b >> i) & 1);
  }
  std::vector<uint8_t> out;
  size_t i = 0;
  auto flagAt = [&](size_t at) {
    static const int kFlag[8] = {0, 1, 1, 1, 1, 1, 1, 0};
    if (at + 8 > bits.size()) return false;
    for (int k = 0; k < 8; ++k) {
      if (bits[at + size_t(k)] != kFlag[k]) return false;
    }
    return true;
  };
  while (i + 8 <= bits.size()) {
    if (!flagAt(i)) {
      ++i;
      continue;
    }
    i += 8;
    uint32_t acc = 0, n = 0;
    int ones = 0;
    while (i < bits.size() && !flagAt(i)) {
      const int bit = bits[i++];
      if (ones == 5) {  // a stuffed zero
        ones = 0;
        continue;
      }
      ones = bit != 0 ? ones + 1 : 0;
      acc |= uint32_t(bit) << n;
      if (++n == 8) {
        out.push_back(uint8_t(acc));
        acc = 0;
        n = 0;
      }
    }
    i += 8;  // the closing flag
  }
  return out;
}

}  // namespace

TEST_F(TapModuleTest, ARawDataBoardIsPolledForItsStationsBytesOnly) {
  g_recorded.clear();
  // Started by hand: nobody serves such a board's interrupt, so the fixture's settling never ends.
  const TapBoard raw{.boardKeys = "WqnChState=1\nWqnRecRawData=1\n", .simKeys = "PbxType=15\nCapsAdd.3=0x3f 0x40\n"};
  ASSERT_EQ(TqmStartCti(WriteConfig(TapConfig(raw)).c_str(), nullptr), 0) << LastErrText();
  ASSERT_EQ(sim_.SimSetTickMode(-1, SIM_TICK_MANUAL), 0);
  EXPECT_EQ(TqmWqnGetWorkMode(3), 1);
  EXPECT_EQ(TqmWqnGetWorkMode(kTrunkCh), 0);
  EXPECT_EQ(TqmWqnGetWorkMode(99), -1);
  EXPECT_EQ(TqmRecRawData(2, Recorded), -1);  // no raw-data recording on that channel
  EXPECT_EQ(vxq::RecRawDataCallback.load(), nullptr);
  ASSERT_EQ(TqmRecRawData(3, Recorded), 0);
  ASSERT_EQ(sim_.SimStationScript(kTapBoard, 3, "1 / 11 d5\n2 0 10 57 aa\n"), 0);
  ASSERT_EQ(sim_.SimQueueTicks(kTapBoard, 2), 0);
  ASSERT_TRUE(WaitRecorded(5));
  EXPECT_EQ(RecordedBytes(), (std::vector<uint8_t>{0x11, 0xd5, 0x10, 0x57, 0xaa}));
  EXPECT_EQ(State(3), 8);  // nothing reached the driver as messages
  EXPECT_EQ(TqmStopRecRawData(3), 0);
  EXPECT_EQ(vxq::RecRawDataCallback.load(), nullptr);
}

TEST_F(TapModuleTest, TheBitFlowIsTheStationsBytesInHdlcFrames) {
  g_recorded.clear();
  ASSERT_NO_FATAL_FAILURE(StartTap({.simKeys = "PbxType=15\nCapsAdd.2=0x40\n"}));
  EXPECT_EQ(TqmStartRecBitFlow(3, Recorded), -1);
  ASSERT_EQ(TqmStartRecBitFlow(2, Recorded), 0);
  const std::vector<uint8_t> bytes = {0x7e, 0xff, 0x1f, 0x00, 0x3e};
  vxqtest::TapFixture::Send(2, '0', bytes);
  ASSERT_TRUE(WaitRecorded(7));
  EXPECT_EQ(Unstuff(RecordedBytes()), bytes);
  EXPECT_EQ(TqmStopRecBitFlow(2), 0);
  EXPECT_EQ(vxq::RecBitFlowCallback.load(), nullptr);
}

// The module calling back on its own thread while the poll thread routes
// the station's messages to it and an application injects more: every
// callback takes the pair's lock (ThreadSanitizer watches the state).
TEST_F(TapModuleTest, CallbacksOnTheModulesThreadBesideThePollThreadAndAnInjector) {
  plat::DebugCapture quiet;
  ASSERT_NO_FATAL_FAILURE(StartTap({.simKeys = "PbxType=5\nPhoneType=0\n"}));
  WqnControl<void (*)(int32_t)>("WqnStubCallbackThread")(1);
  const std::string text = "5550100";
  WqnStubReply replies[2] = {};
  replies[0].code = 4104;
  replies[0].data = reinterpret_cast<const uint8_t*>(text.c_str());
  replies[0].data_bytes = uint32_t(text.size() + 1);
  replies[0].data_length = uint32_t(text.size());
  replies[1].code = 4102;
  replies[1].param1 = '5';
  ASSERT_GT((WqnControl<int32_t (*)(int32_t, int32_t, const uint8_t*, uint32_t, const WqnStubReply*, uint32_t)>(
                "WqnStubAddRule")(WQN_STUB_ANY, 48, nullptr, 0, replies, 2)),
            0);
  vxq::OutputZADRawData = vxq::kZadRawDataOn;
  ASSERT_NO_FATAL_FAILURE(PlayScript(0, "1 . 00\n", 1));  // online before the display comes
  std::string script;
  for (int t = 1; t <= 30; ++t) script += std::to_string(t) + " 0 01 02\n";
  ASSERT_EQ(sim_.SimStationScript(kTapBoard, 0, script.c_str()), 0);
  std::atomic<bool> stop{false};
  std::thread injector([&stop] {
    for (int i = 0; !stop; ++i) {
      const uint8_t down[2] = {0x03, uint8_t(i)};
      ZADSendRawData2J8(0, 48, 2, down);
      char buffer[600];
      ZADGetLCDStr(0, buffer);
      ZADGetDKeyStr(0, buffer);
    }
  });
  ASSERT_NO_FATAL_FAILURE(Ticks(30));
  stop = true;
  injector.join();
  WqnControl<void (*)()>("WqnStubDrain")();
  char display[600] = "";
  EXPECT_EQ(ZADGetLCDStr(0, display), 7);
  EXPECT_STREQ(display, "5550100");
  EXPECT_GT(WqnControl<int32_t (*)()>("WqnStubDecodeCount")(), 29);
}

namespace {
std::vector<int32_t> g_decodedKinds;
void CollectKinds(int32_t ch, int32_t kind, uint8_t, uint16_t, const uint8_t*, const TqmWqnDecodedMsg* decoded) {
  if (kind == 1 && decoded != nullptr) g_decodedKinds.push_back(ch * 1000 + int32_t(decoded->code));
}
}  // namespace

// PBX type 5 phone type 1 sets are one station for the module: an odd
// channel's message reaches it as the even channel's; the callback's
// command asks for a voice-activity selection; every decoded message also
// goes to the application's raw-data callback (kind 1).
TEST_F(TapModuleTest, PairedChannelsTheVoxSelectionAndTheDecodedRawKind) {
  plat::DebugCapture quiet;
  ASSERT_NO_FATAL_FAILURE(StartTap({.simKeys = "PbxType=5\nPhoneType=1\n"}));
  vxq::OutputZADRawData = vxq::kZadRawDataOn;
  g_decodedKinds.clear();
  vxq::WqnRawDataCallback.store(CollectKinds);
  vxqtest::TapFixture::Send(7, '/', {0xb3, 0xc5});
  uint16_t index = 99;
  uint8_t type = 0;
  ASSERT_EQ((WqnControl<int32_t (*)(int32_t, uint16_t*, uint8_t*, uint32_t*, uint8_t*, uint32_t)>("WqnStubDecodeAt")(
                0, &index, &type, nullptr, nullptr, 0)),
            2);
  EXPECT_EQ(index, Ch(6)->WqnTap.WqnTableIndex);
  EXPECT_EQ(type, 47);
  // Command 1 with a value selects; without the value address nothing.
  WqnStubReply r{};
  r.code = 5000;
  r.has_command = 1;
  r.command = 1;
  auto send = WqnControl<int32_t (*)(uint16_t, const WqnStubReply*)>("WqnStubSend");
  ASSERT_EQ(send(4, &r), 1);
  EXPECT_EQ(sim_.SimCallCount("HwSetVoxChSelect"), 0u);
  r.has_value = 1;
  r.value = 0x0203;
  ASSERT_EQ(send(4, &r), 1);
  SimCallRecord call{};
  ASSERT_EQ(sim_.SimGetCall("HwSetVoxChSelect", -1, &call), 1);
  EXPECT_EQ(call.args[1], 4);
  EXPECT_EQ(call.args[2], 0x0203);
  EXPECT_EQ(g_decodedKinds, (std::vector<int32_t>{4 * 1000 + 5000, 4 * 1000 + 5000}));
  // With DEventUpdates set every message passes the filter.
  vxq::DEventUpdates = 1;
  ModuleEvents();
  Send(4, 4170, 1);
  Send(4, 4170, 1);
  vxq::DEventUpdates = 0;
  Send(4, 4170, 1);  // the filter has not seen it yet
  Send(4, 4170, 1);  // a repeat
  EXPECT_EQ(ModuleEvents(4).size(), 3u);
}

// The display refresh: once a poll for each channel of a board of type 15,
// 20 or 24, a channel without a table entry with index 0; never on others.
TEST_F(TapModuleTest, TheDisplayRefreshRunsOnTapBoardTypesOnly) {
  struct BoardTypeCase {
    int boardType;
    bool refreshed;
  };
  for (const BoardTypeCase& c : {BoardTypeCase{20, true}, BoardTypeCase{16, false}}) {
    SCOPED_TRACE(c.boardType);
    ASSERT_NO_FATAL_FAILURE(StartTap({.simKeys = "PbxType=5\nPhoneType=0\nPhoneType.4=4\nBoardType=" +
                                                 std::to_string(c.boardType) + "\n"}));
    EXPECT_EQ(Ch(4)->WqnTap.WqnDecoderMode, 0);
    EXPECT_EQ(Ch(5)->WqnTap.WqnTableIndex, 4);  // channel 4 took no entry
    ASSERT_NO_FATAL_FAILURE(Ticks(5));
    auto calls = WqnControl<int32_t (*)(int32_t)>("WqnStubLcdCalls");
    const int32_t first = calls(1), zero = calls(0);
    if (c.refreshed) {
      EXPECT_GT(first, 0);
      EXPECT_GE(zero, 2 * first - 2);  // channels 0 and 4
      EXPECT_LE(zero, 2 * first + 2);
    } else {
      EXPECT_EQ(calls(65536), 0);
    }
    TqmCloseCti();
    ASSERT_EQ(sim_.SimSetTickMode(-1, SIM_TICK_REALTIME), 0);  // as a fresh start finds the boards
  }
}

// The recording exports' lines: the control words on the line without a
// channel, the starts on the channel's line, the stops and the work mode
// without a line of their own.
TEST_F(TapModuleTest, TheRecordingExportsLogLines) {
  ASSERT_NO_FATAL_FAILURE(StartTap({.simKeys = "PbxType=15\nCapsAdd.3=0x3f 0x40\n"}));
  plat::DebugCapture debug;
  TqmSetDV(1);
  EXPECT_EQ(TqmSetRecRawCtrl0(3, 0xFFFF), 0);
  EXPECT_EQ(TqmSetRecRawCtrl1(3, 7), 0);
  EXPECT_EQ(TqmRecRawData(3, nullptr), 0);
  EXPECT_EQ(TqmStopRecRawData(3), 0);
  EXPECT_EQ(TqmStartRecBitFlow(3, nullptr), 0);
  EXPECT_EQ(TqmStopRecBitFlow(3), 0);
  EXPECT_EQ(TqmWqnGetWorkMode(3), 0);
  TqmSetDV(0);
  EXPECT_EQ(debug.Lines(), (std::vector<std::string>{"<API> TqmSetRecRawCtrl0(): return=OK",
                                                     "<API> TqmSetRecRawCtrl1(): return=OK",
                                                     " ch=0003 <API> TqmRecRawData(3): return=OK",
                                                     " ch=0003 <API> TqmStartRecBitFlow(3): return=OK"}));
  int64_t v = 0;
  ASSERT_EQ(sim_.SimGetValue(kTapBoard, 3, "HwGetRecRawCtrl0", &v), 1);
  EXPECT_EQ(v, 0xFFFF);
  ASSERT_EQ(sim_.SimGetValue(kTapBoard, 3, "HwGetRecRawCtrl1", &v), 1);
  EXPECT_EQ(v, 7);
}
