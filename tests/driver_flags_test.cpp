// The channel driver flags on simulated boards: each set type's board
// command (code, data, lock) and the value read back, the options kept in
// the channel with the twins whose results differ, the caller-ID style
// switch, every refusal with its code and text, and the API log lines.
//
// Board 0 is an analog trunk board whose channels have every flag
// capability, except board channel 3, which has none of them (nor ring,
// caller-ID, voice detection or FSK echo cancelling), and board channel 2,
// which reports itself as an ISDN channel. Board 1 is of model class 21.
// Application channels 0..1 are board 1, 2..5 board 0 channels 0..3.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/debug_output.h"
#include "tests/support/sim_driver_fixture.h"

namespace {

using vxq::ChannelRecord;
using vxqtest::LastErrText;

constexpr uint32_t kGsm0 = 0;   // board 1 channel 0, model class 21
constexpr uint32_t kFull = 2;   // board 0 channel 0: every capability
constexpr uint32_t kFull1 = 3;  // board 0 channel 1: the same
constexpr uint32_t kIsdn = 4;   // board 0 channel 2: ISDN_USER_CH
constexpr uint32_t kBare = 5;   // board 0 channel 3: none of the flag capabilities
constexpr int32_t kUntouched = -12345;

std::string Hex(const void* p) {
  char text[32];
  snprintf(text, sizeof text, "%x", unsigned(uintptr_t(p)));
  return text;
}

class DriverFlagsTest : public vxqtest::SimDriverTest {
 protected:
  DriverFlagsTest() : SimDriverTest("flags") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SimDriverTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(StartDriver(
        {.totalBoards = 2,
         .system = "",
         .boards = "[BoardId=0]\nBoardModel=VXQ-AT8\n\n[BoardId=1]\nBoardModel=VXQ-GSM8\n"
                   "\n[AppChToBoardChTable]\nTotalAppCh=6\nAppCh[0]=1,0..1\nAppCh[2]=0,0..3\n"
                   "\n[HwSimBoard=0]\nPreset=AnalogTrunk\nChannels=4\nCapsAdd=0x2d 0x2e 0x2f 0x38 0x39 0x42\n"
                   "CapsRemove.3=0x0b 0x0c 0x0d 0x32 0x2d 0x2e 0x2f 0x38 0x39 0x42\nChType.2=7\n"
                   "\n[HwSimBoard=1]\nPreset=AnalogTrunk\nChannels=2\n"},
        SIM_TICK_FROZEN));
  }

  void TearDown() override {
    TqmSetDV(0);
    SimDriverTest::TearDown();
  }

  static ChannelRecord* Ch(uint32_t app) { return vxq::AppChannel(int32_t(app)); }
  static uint16_t BoardCh(uint32_t app) { return uint16_t(Ch(app)->BoardCh); }

  // Every command the boards received so far, and the latest of them.
  uint32_t AllCmds() { return sim_.SimCmdCount(-1, -1, -1); }
  SimCmdRecord LastCmd() {
    SimCmdRecord rec{};
    EXPECT_EQ(sim_.SimGetCmd(-1, -1, -1, -1, &rec), 1);
    return rec;
  }

  // Gives the last error a known state that a silent outcome must keep.
  static void MarkLastError() {
    ASSERT_EQ(TqmSetFlag(kFull, 15, 0), -1);
    ASSERT_EQ(TqmGetLastErrCode(), 8);
  }
};

TEST_F(DriverFlagsTest, BoardSettingsSendTheirCommandWithDataAndLockAndReadBack) {
  struct Case {
    uint32_t nType;
    int32_t lValue;
    uint8_t cmd;
    std::vector<uint8_t> data;
    bool lock;
    uint32_t getType;  // 0: not read back
    int32_t readBack;
  } cases[] = {
      {1, 0x66, 23, {0x66}, true, 1, 0x66},
      {1, 0x101, 23, {0x01}, true, 1, 0x01},  // only the low byte is tested and sent
      {2, 0x12345678, 18, {0x78, 0x56, 0x34, 0x12}, true, 2, 0x12345678},
      {5, 96, 71, {96, 0, 0, 0}, true, 5, 96},
      {8, 1, 83, {1}, false, 8, 1},
      {9, 1, 82, {1}, false, 9, 1},
      {10, 1, 85, {1}, false, 10, 1},
      {11, 100, 86, {100}, false, 11, 100},
      {12, 55, 87, {55}, false, 12, 55},
      {17, 1, 105, {1}, false, 17, 1},
      {18, 0x12345, 106, {0x45, 0x23}, false, 18, 0x2345},
      {21, 0, 83, {0}, false, 21, 0},
      {27, 1, 109, {1}, false, 0, 0},
      {16, 5, 104, {1}, false, 0, 0},
      {24, 0, 104, {0}, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("nType " + std::to_string(c.nType) + " lValue " + std::to_string(c.lValue));
    const uint32_t before = AllCmds();
    // The board answers 1; 16 and 24 give 1 whatever it answers.
    EXPECT_EQ(TqmSetFlag(kFull, c.nType, c.lValue), 1);
    ASSERT_EQ(AllCmds(), before + 1);
    const SimCmdRecord rec = LastCmd();
    EXPECT_EQ(rec.cmd, c.cmd);
    EXPECT_EQ(rec.board, 0u);
    EXPECT_EQ(rec.channel, BoardCh(kFull));
    EXPECT_EQ(std::vector<uint8_t>(rec.data, rec.data + rec.length), c.data);
    EXPECT_EQ(rec.lock_passed, c.lock ? 1 : 0);
    if (c.getType != 0) {
      int32_t value = kUntouched;
      EXPECT_EQ(TqmGetFlag(kFull, c.getType, &value), 0);
      EXPECT_EQ(value, c.readBack);
    }
  }
  // TqmWqnSetFlag sends the same command with two bytes, where 27 sends one.
  const uint32_t before = AllCmds();
  EXPECT_EQ(TqmWqnSetFlag(kFull, 0, 0x10203, 99), 1);
  ASSERT_EQ(AllCmds(), before + 1);
  const SimCmdRecord rec = LastCmd();
  EXPECT_EQ(rec.cmd, 109);
  EXPECT_EQ(std::vector<uint8_t>(rec.data, rec.data + rec.length), (std::vector<uint8_t>{0x03, 0x02}));
  EXPECT_EQ(rec.lock_passed, 0);

  // What the board answers is the result, except for 16 and 24.
  sim_.SimSetCmdResult(71, 0, BoardCh(kFull), 7, 1);
  EXPECT_EQ(TqmSetFlag(kFull, 5, 50), 7);
  sim_.SimSetCmdResult(104, 0, BoardCh(kFull), 0, 2);
  EXPECT_EQ(TqmSetFlag(kFull, 16, 1), 1);
  EXPECT_EQ(TqmSetFlag(kFull, 24, 1), 1);
  sim_.SimSetCmdResult(109, 0, BoardCh(kFull), -4, 1);
  EXPECT_EQ(TqmWqnSetFlag(kFull, 0, 1, 0), -4);
  // And what the hardware layer answers is the read's result.
  sim_.SimSetFnResult("HwGetFlag", 3, 1);
  int32_t value = kUntouched;
  EXPECT_EQ(TqmGetFlag(kFull, 9, &value), 3);
}

TEST_F(DriverFlagsTest, ChannelOptionsAreStoredAndReadBackWithTheirTwinsResults) {
  int32_t value = kUntouched;
  // Presets: rings to ringing 2, the configured pick-up detection 1, record block time 32768.
  EXPECT_EQ(TqmGetFlag(kFull, 14, &value), 0);
  EXPECT_EQ(value, 2);
  EXPECT_EQ(TqmGetFlag(kFull, 4, &value), 0);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(TqmGetFlag(kFull, 6, &value), 0);
  EXPECT_EQ(value, 32768);

  struct Case {
    uint32_t setType;
    int32_t lValue;
    int32_t setResult;
    uint32_t getType;
    int32_t stored;
  } cases[] = {
      {3, 2, 0, 25, 2},
      {25, 1, 1, 25, 1},
      {25, 0, 1, 25, 0},  // 3 returns 0, 25 returns 1
      {4, 0, 0, 4, 0},
      {26, 1, 1, 26, 1},
      {4, -7, 0, 26, -7},
      {6, 16, 1, 6, 16},
      {19, 4000, 1, 19, 4000},
      {6, 4000, 1, 19, 4000},
      {14, 0, 1, 14, 0},
      {23, 0, 1, 23, 2},
      {14, 7, 1, 23, 7},  // 23 with 0 stores the preset 2
      {23, 70000, 1, 14, 70000 & 0xFFFF},
      {13, 250, 1, 13, 1},
      {22, 0, 1, 22, 0},
      {13, -5, 1, 22, 0},  // the board keeps only on or off
  };
  const uint32_t before = AllCmds();
  for (const Case& c : cases) {
    SCOPED_TRACE("set " + std::to_string(c.setType) + " lValue " + std::to_string(c.lValue));
    EXPECT_EQ(TqmSetFlag(kFull, c.setType, c.lValue), c.setResult);
    value = kUntouched;
    EXPECT_EQ(TqmGetFlag(kFull, c.getType, &value), 0);
    EXPECT_EQ(value, c.stored);
  }
  EXPECT_EQ(AllCmds(), before);  // none of these goes to the board as a command
  SimCallRecord call{};
  ASSERT_EQ(sim_.SimGetCall("HwSetFskEchoCancDelay", -1, &call), 1);
  EXPECT_EQ(call.args[2], 0);

  // The words themselves, where the rest of the driver reads them.
  EXPECT_EQ(Ch(kFull)->Record.RecCbBlockTime, 4000u);
  EXPECT_EQ(Ch(kFull)->VoiceDetect.RelativeEngyHookDetect, uint32_t(-7));
  EXPECT_EQ((Ch(kFull))->Ring.RingsToRinging, 70000 & 0xFFFF);
  EXPECT_EQ(Ch(kFull1)->VoiceDetect.RelativeEngyHookDetect, 1u);  // per channel

  // 3 returns the hold-up value itself and leaves *pValue.
  ASSERT_EQ(TqmSetFlag(kFull, 3, 2), 0);
  EXPECT_EQ(Ch(kFull)->CallData->PhoNumHoldup, 2);
  value = kUntouched;
  EXPECT_EQ(TqmGetFlag(kFull, 3, &value), 2);
  EXPECT_EQ(value, kUntouched);
}

TEST_F(DriverFlagsTest, CallerIdStyleSwitchesTheReceiverAndDtmfReceptionOnlyOnChange) {
  vxq::RingBlock& s = Ch(kFull)->Ring;
  ASSERT_EQ(s.CallerIdStyle, 0u);
  const uint64_t starts = sim_.SimCallCount("HwStartCallerIdReceiver");
  const uint64_t closes = sim_.SimCallCount("HwCloseCallerIdReceiver");
  int32_t value = kUntouched;
  EXPECT_EQ(TqmGetFlag(kFull, 7, &value), 1);
  EXPECT_EQ(value, 0);

  EXPECT_EQ(TqmSetFlag(kFull, 7, 5), 1);  // any non-zero value switches the receiver on
  EXPECT_EQ(sim_.SimCallCount("HwStartCallerIdReceiver"), starts + 1);
  SimCallRecord call{};
  ASSERT_EQ(sim_.SimGetCall("HwStartCallerIdReceiver", -1, &call), 1);
  EXPECT_EQ(call.args[0], 0);
  EXPECT_EQ(call.args[1], BoardCh(kFull));
  EXPECT_EQ(s.CallerIdStyle, 1u);
  EXPECT_EQ(Ch(kFull)->RxDtmf.RecvState, 0);

  EXPECT_EQ(TqmSetFlag(kFull, 7, 1), 1);  // already 1: nothing changes
  EXPECT_EQ(sim_.SimCallCount("HwStartCallerIdReceiver"), starts + 1);
  EXPECT_EQ(TqmGetFlag(kFull, 20, &value), 0);
  EXPECT_EQ(value, 1);

  EXPECT_EQ(TqmSetFlag(kFull, 20, 0), 1);
  EXPECT_EQ(sim_.SimCallCount("HwCloseCallerIdReceiver"), closes + 1);
  EXPECT_EQ(s.CallerIdStyle, 0u);
  EXPECT_EQ(Ch(kFull)->RxDtmf.RecvState, 1);
  EXPECT_EQ(TqmSetFlag(kFull, 7, 0), 1);  // already 0
  EXPECT_EQ(sim_.SimCallCount("HwCloseCallerIdReceiver"), closes + 1);

  // Model class 21: 0 at once, before any check (20's value check included).
  MarkLastError();
  EXPECT_EQ(TqmSetFlag(kGsm0, 7, 1), 0);
  EXPECT_EQ(TqmSetFlag(kGsm0, 20, 5), 0);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  EXPECT_EQ(LastErrText(), "Parameter out of range! \"nType=15\"");
  EXPECT_EQ(sim_.SimCallCount("HwStartCallerIdReceiver"), starts + 1);
  EXPECT_EQ((Ch(kGsm0))->Ring.CallerIdStyle, 0u);

  // Without ring detection there is no style to read: 7 gives 0, 20 gives
  // -1, the value and the last error stay as they were.
  value = kUntouched;
  EXPECT_EQ(TqmGetFlag(kBare, 7, &value), 0);
  EXPECT_EQ(TqmGetFlag(kBare, 20, &value), -1);
  EXPECT_EQ(value, kUntouched);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  EXPECT_EQ(LastErrText(), "Parameter out of range! \"nType=15\"");
}

TEST_F(DriverFlagsTest, IsdnOutProgressIsReadOnlyWhileAnOutgoingCallWaits) {
  ASSERT_EQ(TqmGetChType(kIsdn), 7);
  struct Case {
    uint32_t ch;
    uint16_t state;
    int32_t result;
  } cases[] = {
      {kIsdn, S_CALL_WAIT_REMOTE_PICKUP, 0},
      {kIsdn, 86, 0},  // S_ISDN_OUT_WAIT_ALERT, on any channel
      {kFull, 86, 0},
      {kIsdn, S_CALL_TALKING, -1},
      {kFull, S_CALL_WAIT_REMOTE_PICKUP, -1},  // that state counts on ISDN channels only
  };
  MarkLastError();
  for (const Case& c : cases) {
    SCOPED_TRACE("ch " + std::to_string(c.ch) + " state " + std::to_string(c.state));
    Ch(c.ch)->CallData->ChState = c.state;
    Ch(c.ch)->CallData->IsdnOutProgress = 5;
    int32_t value = kUntouched;
    EXPECT_EQ(TqmGetFlag(c.ch, 15, &value), c.result);
    EXPECT_EQ(value, c.result == 0 ? 5 : kUntouched);
    EXPECT_EQ(TqmGetLastErrCode(), 8);  // -1 here sets no error
  }
  EXPECT_EQ(LastErrText(), "Parameter out of range! \"nType=15\"");
}

TEST_F(DriverFlagsTest, RefusalsSetCodeAndTextAndChangeNothing) {
  enum Fn { kSet, kGet, kWqn };
  struct Case {
    Fn fn;
    uint32_t ch;
    uint32_t nType;
    int32_t lValue;
    int32_t code;
    std::string text;
  } cases[] = {
      {kSet, kFull, 0, 1, 8, "Parameter out of range! \"nType=0\""},
      {kSet, kFull, 15, 1, 8, "Parameter out of range! \"nType=15\""},
      {kSet, kFull, 28, 1, 8, "Parameter out of range! \"nType=28\""},
      {kGet, kFull, 0, 0, 8, "Parameter out of range! \"nType=0\""},
      {kGet, kFull, 16, 0, 8, "Parameter out of range! \"nType=16\""},  // though the setter takes 16
      {kGet, kFull, 24, 0, 8, "Parameter out of range! \"nType=24\""},
      {kGet, kFull, 27, 0, 8, "Parameter out of range! \"nType=27\""},
      {kWqn, kFull, 1, 0, 8, "Parameter out of range! \"nType=1\""},
      {kSet, kFull, 1, 0x17, 8, "Parameter out of range! \"lValue=23\""},   // low nibble 7
      {kSet, kFull, 1, 0x71, 8, "Parameter out of range! \"lValue=113\""},  // high nibble 7
      {kSet, kFull, 1, 0x10, 8, "Parameter out of range! \"lValue=16\""},   // low nibble 0
      {kSet, kFull, 3, 3, 8, "Parameter out of range! \"lValue=3\""},
      {kSet, kFull, 25, -1, 8, "Parameter out of range! \"lValue=-1\""},
      {kSet, kFull, 5, 15, 8, "Parameter out of range! \"lValue=15\""},
      {kSet, kFull, 5, 97, 8, "Parameter out of range! \"lValue=97\""},
      {kSet, kFull, 6, 15, 8, "Parameter out of range! \"lValue=15\""},
      {kSet, kFull, 19, 4001, 8, "Parameter out of range! \"lValue=4001\""},
      {kSet, kFull, 8, 2, 8, "Parameter out of range! \"lValue=2\" must be 0 or 1 !!"},
      {kSet, kFull, 9, -1, 8, "Parameter out of range! \"lValue=-1\" must be 0 or 1 !!"},
      {kSet, kFull, 10, 2, 8, "Parameter out of range! \"lValue=2\" must be 0 or 1 !!"},
      {kSet, kFull, 17, 2, 8, "Parameter out of range! \"lValue=2\" must be 0 or 1 !!"},
      {kSet, kFull, 20, 2, 8, "Parameter out of range! \"lValue=2\" must be 0 or 1 !!"},
      {kSet, kFull, 21, 2, 8, "Parameter out of range! \"lValue=2\" must be 0 or 1 !!"},
      {kSet, kFull, 22, 2, 8, "Parameter out of range! \"lValue=2\" must be 0 or 1 !!"},
      {kSet, kFull, 24, 2, 8, "Parameter out of range! \"lValue=2\" must be 0 or 1 !!"},
      {kSet, kFull, 26, 2, 8, "Parameter out of range! \"lValue=2\" must be 0 or 1 !!"},
      {kSet, kFull, 27, 2, 8, "Parameter out of range! \"lValue=2\" must be 0 or 1 !!"},
      {kSet, kFull, 11, 101, 8, "Parameter out of range! \"lValue=101\" must be 0~100!!"},
      {kSet, kFull, 12, -1, 8, "Parameter out of range! \"lValue=-1\" must be 0~100!!"},
      {kSet, kFull, 14, -1, 8, "Parameter out of range! \"lValue=-1\" must be >=0!!"},
      {kSet, kFull, 23, -1, 8, "Parameter out of range! \"lValue=-1\" must be >=0!!"},
      // Channel without the capabilities: application channel 5 is board channel 3.
      {kSet, kBare, 8, 1, 3, "Unsupported operation! \"Ch=5\""},
      {kSet, kBare, 9, 1, 3, "Unsupported operation! \"Ch=5\""},
      {kSet, kBare, 10, 1, 3, "Unsupported operation! \"Ch=5\""},
      {kSet, kBare, 17, 1, 3, "Unsupported operation! \"Ch=5\""},
      {kSet, kBare, 18, 1, 3, "Unsupported operation! \"Ch=5\""},
      {kSet, kBare, 21, 1, 3, "Unsupported operation! \"Ch=5\""},
      {kGet, kBare, 17, 0, 3, "Unsupported operation! \"Ch=5\""},
      {kSet, kBare, 7, 1, 8, "operation not supported or disable!ch=3\n"},
      {kSet, kBare, 20, 1, 8, "operation not supported or disable!ch=3\n"},
      {kSet, kBare, 27, 1, 8, "operation not supported or disable!ch=3\n"},
      {kSet, kBare, 4, 1, 3, "Unsupported operation! \"nType=4\""},
      {kSet, kBare, 26, 1, 3, "Unsupported operation! \"nType=26\""},
      {kGet, kBare, 4, 0, 3, "Unsupported operation! \"nType=4\""},
      {kGet, kBare, 26, 0, 3, "Unsupported operation! \"nType=26\""},
      {kSet, kIsdn, 4, 1, 3, "Unsupported operation! \"nType=4\""},  // voice detection, but not an analog trunk
      {kSet, kBare, 13, 1, 3, "Fsk echo cancell operation not supported!"},
      {kSet, kBare, 22, 1, 3, "Fsk echo cancell operation not supported!"},
      {kWqn, kBare, 0, 1, 3, "Operation not supported on specified channel! \"nType=0\""},
  };
  const uint32_t before = AllCmds();
  const uint64_t receiverCalls = sim_.SimCallCount("HwStartCallerIdReceiver");
  const uint64_t echoCalls = sim_.SimCallCount("HwSetFskEchoCancDelay");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fn == kSet   ? "set"
                             : c.fn == kGet ? "get"
                                            : "wqn") +
                 " ch " + std::to_string(c.ch) + " nType " + std::to_string(c.nType) + " lValue " +
                 std::to_string(c.lValue));
    int32_t value = kUntouched;
    int32_t result = c.fn == kSet   ? TqmSetFlag(c.ch, c.nType, c.lValue)
                     : c.fn == kGet ? TqmGetFlag(c.ch, c.nType, &value)
                                    : TqmWqnSetFlag(c.ch, c.nType, c.lValue, 0);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(TqmGetLastErrCode(), c.code);
    EXPECT_EQ(LastErrText(), c.text);
    EXPECT_EQ(value, kUntouched);
  }
  EXPECT_EQ(AllCmds(), before);
  EXPECT_EQ(sim_.SimCallCount("HwStartCallerIdReceiver"), receiverCalls);
  EXPECT_EQ(sim_.SimCallCount("HwSetFskEchoCancDelay"), echoCalls);
  EXPECT_EQ(Ch(kFull)->CallData->PhoNumHoldup, 0);
  EXPECT_EQ(Ch(kFull)->Record.RecCbBlockTime, 32768u);
  EXPECT_EQ(Ch(kBare)->VoiceDetect.RelativeEngyHookDetect, 1u);
  EXPECT_EQ((Ch(kFull))->Ring.RingsToRinging, 2);
}

// A null pointer is refused before anything is read or written (the
// hardware layer is not asked either).
TEST_F(DriverFlagsTest, GetWithoutAValuePointerIsRefused) {
  const uint64_t reads = sim_.SimCallCount("HwGetFlag");
  const uint64_t echoReads = sim_.SimCallCount("HwGetFskEchoCancDelay");
  for (uint32_t nType : {1u, 3u, 7u, 13u, 15u, 25u}) {
    EXPECT_EQ(TqmGetFlag(kFull, nType, nullptr), -1) << nType;
    EXPECT_EQ(TqmGetLastErrCode(), 8);
    EXPECT_EQ(LastErrText(), "pValue must not be NULL!");
  }
  EXPECT_EQ(sim_.SimCallCount("HwGetFlag"), reads);
  EXPECT_EQ(sim_.SimCallCount("HwGetFskEchoCancDelay"), echoReads);
}

TEST_F(DriverFlagsTest, ApiLogLines) {
  plat::DebugCapture debug;
  TqmSetDV(1);
  int32_t value = kUntouched;
  const std::string p = Hex(&value);
  const std::string head = " ch=0002 <API> ";

  ASSERT_EQ(TqmSetFlag(kFull, 25, 1), 1);
  ASSERT_EQ(TqmGetFlag(kFull, 25, &value), 0);
  value = 9;
  ASSERT_EQ(TqmGetFlag(kFull, 3, &value), 1);  // the result, with the untouched value on the line
  ASSERT_EQ(TqmSetFlag(kFull, 9, 1), 1);
  ASSERT_EQ(TqmGetFlag(kFull, 9, &value), 0);
  ASSERT_EQ(TqmWqnSetFlag(kFull, 0, 3, 0), 1);
  // Reads without a line: 13, 15, 19, 22.
  ASSERT_EQ(TqmGetFlag(kFull, 13, &value), 0);
  ASSERT_EQ(TqmGetFlag(kFull, 15, &value), -1);
  ASSERT_EQ(TqmGetFlag(kFull, 19, &value), 0);
  ASSERT_EQ(TqmGetFlag(kFull, 22, &value), 0);
  ASSERT_EQ(TqmGetFlag(kFull, 1, nullptr), -1);
  EXPECT_EQ(debug.Lines(), (std::vector<std::string>{
                               head + "TqmSetFlag(2, 25, 1 ): return=1",
                               head + "TqmGetFlag(2, 25, " + p + " ): return=OK:  lValue = 1",
                               head + "TqmGetFlag(2, 3, " + p + " ): return=OK:  lValue = 9",
                               head + "TqmSetFlag(2, 9, 1 ): return=1",
                               head + "TqmGetFlag(2, 9, " + p + " ): return=OK:  lValue = 1",
                               head + "TqmWqnSetFlag(2, 0, 3 ): return=1",
                               head + "TqmGetFlag(2, 1, 0 ): return=ERROR: pValue must not be NULL!",
                           }));

  // Refusals: one error line, except the voice-detection refusal of the
  // setter, which the result line follows; the class-21 short-cut and the
  // reads without ring detection write nothing.
  debug.Clear();
  const std::string bare = " ch=0005 <API> ";
  const std::string noVoice = bare + "TqmSetFlag(5, 4, 1 ): return=ERROR: Unsupported operation! \"nType=4\"";
  EXPECT_EQ(TqmSetFlag(kBare, 13, 1), -1);
  EXPECT_EQ(TqmSetFlag(kBare, 4, 1), -1);
  EXPECT_EQ(TqmGetFlag(kBare, 4, &value), -1);
  EXPECT_EQ(TqmSetFlag(kBare, 7, 1), -1);
  EXPECT_EQ(TqmSetFlag(kGsm0, 7, 1), 0);
  EXPECT_EQ(TqmGetFlag(kBare, 7, &value), 0);
  EXPECT_EQ(TqmGetFlag(kBare, 20, &value), -1);
  EXPECT_EQ(debug.Lines(), (std::vector<std::string>{
                               bare + "TqmSetFlag(5, 13, 1 ): return=ERROR: Fsk echo cancell operation not supported!",
                               noVoice,
                               noVoice + "return=-1",
                               bare + "TqmGetFlag(5, 4, " + p + " ): return=ERROR: Unsupported operation! \"nType=4\"",
                               bare + "TqmSetFlag(5, 7, 1 ): return=ERROR: operation not supported or disable!ch=3\n",
                           }));
}

}  // namespace
