// The tapped-line exports on the simulated tap board: their refusals, the
// display and key strings with their log lines, raw injection and the
// raw-data callback, the tap's mixer, the line quality the board reports,
// the event settings of the tap events, and injection from two threads
// while the station sends.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "frame/config/debug_config.h"
#include "platform/debug_output.h"
#include "tap/station_msg_route.h"
#include "tests/support/tap_fixture.h"

namespace {

using vxqtest::Event;
using vxqtest::LastErrText;
using vxqtest::StateChange;
using vxqtest::TapEvents;

std::string Hex(const void* p) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)));
  return text;
}

class TapApiTest : public vxqtest::TapFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TapFixture::SetUp());
    ASSERT_NO_FATAL_FAILURE(StartTap({.simKeys = "PbxType=15\nCapsAdd.1=0x41 0x43\n"}));
  }
  void TearDown() override {
    TqmSetDV(0);
    TapFixture::TearDown();
  }
  static void SetDisplay(int32_t ch, const std::string& text) {
    vxq::WqnDecodedState& s = Ch(ch)->WqnDecoded;
    std::memcpy(s.DisplayText, text.c_str(), text.size() + 1);
    s.DisplayLen = uint16_t(text.size());
  }
  int64_t SimValue(int32_t boardCh, const char* key) {
    int64_t v = -1000;
    return sim_.SimGetValue(kTapBoard, boardCh, key, &v) == 1 ? v : -1000;
  }
};

struct Refusal {
  const char* name;
  int32_t (*call)(uint32_t ch);
};

TEST_F(TapApiTest, TheExportsRefuseAChannelThatTapsNoStation) {
  char buffer[600];
  int32_t v1 = 0, v2 = 0;
  static char* sBuffer = buffer;
  static int32_t* sV1 = &v1;
  static int32_t* sV2 = &v2;
  const Refusal refusals[] = {
      {"ZADGetLCDStr", [](uint32_t ch) { return ZADGetLCDStr(ch, sBuffer); }},
      {"ZADGetLCDStrA", [](uint32_t ch) { return ZADGetLCDStrA(ch) == nullptr ? -1 : 0; }},
      {"ZADGetDKeyStr", [](uint32_t ch) { return ZADGetDKeyStr(ch, sBuffer); }},
      {"ZADClearDKeyStr", [](uint32_t ch) { return ZADClearDKeyStr(ch); }},
      {"ZADSendRawData2J8", [](uint32_t ch) { return ZADSendRawData2J8(ch, 46, 1, "\x00"); }},
      {"ZADSetMixerVolume", [](uint32_t ch) { return ZADSetMixerVolume(ch, 0, 1, 1); }},
      {"ZADGetMixerVolume", [](uint32_t ch) { return ZADGetMixerVolume(ch, 0, sV1, sV2); }},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.call(kTrunkCh), -1);
    EXPECT_EQ(TqmGetLastErrCode(), 3);
    EXPECT_EQ(LastErrText(), "Unsupported operation! \"Ch=8\"");
    EXPECT_EQ(r.call(99), -1);
    EXPECT_EQ(TqmGetLastErrCode(), 2);
  }
}

TEST_F(TapApiTest, DisplayAndKeyStringsWithTheirLogLines) {
  plat::DebugCapture debug;
  TqmSetDV(1);
  char buffer[600];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(ZADGetLCDStr(0, buffer), 0);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(buffer[1], 'x');  // one terminator, nothing more
  SetDisplay(0, "CALL 2001");
  EXPECT_EQ(ZADGetLCDStr(0, buffer), 9);
  EXPECT_STREQ(buffer, "CALL 2001");
  EXPECT_STREQ(ZADGetLCDStrA(0), "CALL 2001");
  // Keys the decoding kept, then cleared.
  AwaitDelivered(sim_.SimStationMsg(kTapBoard, 0, '.', "\x00", 1));
  vxq::ChannelRecord* r = Ch(0);
  std::memcpy(r->WqnDecoded.DKeyStr, "123", 4);
  r->WqnDecoded.DKeyLen = 3;
  EXPECT_EQ(ZADGetDKeyStr(0, buffer), 3);
  EXPECT_STREQ(buffer, "123");
  EXPECT_EQ(ZADClearDKeyStr(0), 0);
  EXPECT_EQ(ZADGetDKeyStr(0, buffer), 0);
  EXPECT_EQ(ZADGetLCDStr(0, nullptr), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  const std::string head = " ch=0000 <API> ";
  const std::string p = Hex(buffer);
  EXPECT_EQ(debug.Lines(), (std::vector<std::string>{
                               head + "ZADGetLCDStr(0, " + p + "): return=0",
                               head + "ZADGetLCDStr(0, " + p + "): return=9: CharSet=CALL 2001",
                               head + "ZADGetDKeyStr(0, " + p + "): return=3: CharSet=123",
                               head + "ZADClearDKeyStr(0): return=OK",
                               head + "ZADGetDKeyStr(0, " + p + "): return=0",
                               head + "ZADGetLCDStr(0, 0x00000000): return=ERROR: buffer must not be NULL!",
                           }));
}

std::atomic<int> g_rawCalls{0};
std::atomic<int> g_rawMessages{0};
void CountRaw(int32_t, int32_t kind, uint8_t, uint16_t, const uint8_t*, const TqmWqnDecodedMsg*) {
  ++g_rawCalls;
  if (kind == 0) ++g_rawMessages;
}

TEST_F(TapApiTest, RawInjectionIsDecodedOnTheCallingThreadAsTheBoardsOwn) {
  plat::DebugCapture quiet;
  g_rawCalls = 0;
  g_rawMessages = 0;
  // Switched off: nothing is taken, not even the callback.
  EXPECT_EQ(ZADSendRawData2J8(3, 255, 0, reinterpret_cast<const void*>(&CountRaw)), 0);
  EXPECT_EQ(ZADSendRawData2J8(3, 46, 1, "\x00"), 0);
  EXPECT_EQ(State(3), 8);
  EXPECT_EQ(vxq::WqnRawDataCallback.load(), nullptr);

  vxq::OutputZADRawData = vxq::kZadRawDataOn;
  EXPECT_EQ(ZADSendRawData2J8(3, 255, 0, reinterpret_cast<const void*>(&CountRaw)), 1);
  EXPECT_EQ(vxq::WqnRawDataCallback.load(), &CountRaw);
  const std::vector<uint8_t> big(513, 0x00);
  EXPECT_EQ(ZADSendRawData2J8(3, 46, 513, big.data()), 1);
  EXPECT_EQ(ZADSendRawData2J8(3, 46, 0, big.data()), 1);
  EXPECT_EQ(g_rawCalls, 0);  // neither reached the channel
  EXPECT_EQ(State(3), 8);

  // The same status injected and sent by the board: the same effect, the
  // injected one complete when the export returns.
  EXPECT_EQ(ZADSendRawData2J8(3, 46, 1, "\x00"), 1);
  EXPECT_EQ(State(3), 0);
  EXPECT_EQ(g_rawMessages, 1);
  Send(4, '.', {0x00});
  EXPECT_EQ(State(4), 0);
  EXPECT_EQ(TapEvents(), (std::vector<Event>{StateChange(3, 8, 0), StateChange(4, 8, 0)}));
  EXPECT_EQ(g_rawMessages, 2);
  EXPECT_EQ(g_rawCalls, 4);  // each message and its end mark

  // A type the station never sends is traced and handed on; nothing decodes it.
  plat::DebugCapture debug;  // the newest capture takes the output
  EXPECT_EQ(ZADSendRawData2J8(3, 50, 2, "\x01\x02"), 1);
  std::vector<std::string> traced;
  for (const std::string& line : debug.Lines()) {
    if (line.rfind("Wqn ch[", 0) == 0) traced.push_back(line);
  }
  EXPECT_EQ(traced, (std::vector<std::string>{"Wqn ch[  3] CmdType[] Len[  2] Data-->  1  2 "}));
  EXPECT_EQ(g_rawMessages, 3);
  EXPECT_EQ(ZADSendRawData2J8(3, 46, 1, nullptr), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
}

TEST_F(TapApiTest, TheMixerExportsUseMixerZeroWithinTheirRange) {
  EXPECT_EQ(ZADSetMixerVolume(2, 1, 3, -7), 0);
  EXPECT_EQ(SimValue(2, "HwGetDTRCMixerVolume:0:1"), 3);
  EXPECT_EQ(SimValue(2, "HwGetDTRCMixerVolume:0:2"), -7);
  EXPECT_EQ(SimValue(2, "HwGetDTRCMixerVolume:1:1"), -1000);
  int32_t v1 = 99, v2 = 99;
  EXPECT_EQ(ZADGetMixerVolume(2, 1, &v1, &v2), 0);
  EXPECT_EQ(v1, 3);
  EXPECT_EQ(v2, -7);
  struct Bad {
    int32_t volume1, volume2;
  };
  for (const Bad& b : {Bad{7, 0}, Bad{0, 7}, Bad{-8, 0}, Bad{0, -8}}) {
    EXPECT_EQ(ZADSetMixerVolume(2, 0, b.volume1, b.volume2), -1);
    EXPECT_EQ(TqmGetLastErrCode(), 8);
    EXPECT_EQ(LastErrText(), "Parameter out of range!");
  }
  EXPECT_EQ(SimValue(2, "HwGetDTRCMixerVolume:0:1"), 3);
  EXPECT_EQ(ZADGetMixerVolume(2, 0, nullptr, &v2), -1);
}

TEST_F(TapApiTest, LineQualityAsTheBoardLastReportedIt) {
  AwaitDelivered(sim_.SimTapQuality(kTapBoard, 1, 30, 20, 3));
  AwaitDelivered(sim_.SimTapVoltageState(kTapBoard, 1, 2));
  EXPECT_EQ(TqmGetWqnChSNRofUplink(1), 10);
  EXPECT_EQ(TqmGetWqnChSNRofDownlink(1), 6);
  EXPECT_EQ(TqmGetWqnChVoltageState(1), 2);
  // A report with no usable divisor leaves the ratios.
  AwaitDelivered(sim_.SimTapQuality(kTapBoard, 1, 90, 90, 0));
  EXPECT_EQ(TqmGetWqnChSNRofUplink(1), 10);
  // A channel whose board reports neither: -1, the last error as it was.
  char buffer[600];
  ASSERT_EQ(ZADGetLCDStr(kTrunkCh, buffer), -1);
  for (int32_t (*getter)(uint32_t) : {TqmGetWqnChSNRofUplink, TqmGetWqnChSNRofDownlink, TqmGetWqnChVoltageState}) {
    EXPECT_EQ(getter(2), -1);
    EXPECT_EQ(TqmGetLastErrCode(), 3);
    EXPECT_EQ(LastErrText(), "Unsupported operation! \"Ch=8\"");
  }
}

TEST_F(TapApiTest, TapEventSettingsNeedATappedChannel) {
  uintptr_t words[TQM_EVSET_COUNT] = {TQM_EVENT_POLLING, 0, 0, 0, 0};
  for (uint16_t code : {51, 52, 53, 54, 55, 56, 57, 58, 59, 65}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(TqmSetEvent(code, kTrunkCh, 1, words), -1);
    EXPECT_EQ(TqmGetLastErrCode(), 3);
    EXPECT_EQ(LastErrText(), "Unsupported operation! \"Ch=8\"");
    EXPECT_EQ(TqmSetEvent(code, 0, 1, words), 0);
    EXPECT_EQ(TqmSetEvent(code, -1, 1, words), 0);
  }
}

// An application injecting on both channels of a pair while the board's
// station sends: each message is decoded whole, under the pair's lock.
TEST_F(TapApiTest, TwoThreadsInjectWhileTheStationSends) {
  plat::DebugCapture quiet;  // the trace of every message
  vxq::OutputZADRawData = vxq::kZadRawDataOn;
  std::string script;
  for (int t = 1; t <= 40; ++t) script += std::to_string(t) + (t % 2 != 0 ? " . 00\n" : " 1 01\n");
  ASSERT_EQ(sim_.SimStationScript(kTapBoard, 0, script.c_str()), 0);
  std::atomic<bool> stop{false};
  auto inject = [&stop](uint32_t ch) {
    for (int i = 0; !stop; ++i) {
      const uint8_t status = (i % 3 == 0) ? 0x03 : 0x00;
      ZADSendRawData2J8(ch, 46, 1, &status);
      const uint8_t vox = uint8_t(i % 2);
      ZADSendRawData2J8(ch, 49, 1, &vox);
      char buffer[600];
      ZADGetLCDStr(ch, buffer);
    }
  };
  std::thread a(inject, 0), b(inject, 1);
  ASSERT_NO_FATAL_FAILURE(Ticks(40));
  stop = true;
  a.join();
  b.join();
  // Whatever came first, both lines end where their last messages put them.
  for (uint32_t ch : {0u, 1u}) {
    EXPECT_EQ(ZADSendRawData2J8(ch, 46, 1, "\x03"), 1);
    EXPECT_EQ(ZADSendRawData2J8(ch, 49, 1, "\x00"), 1);
    EXPECT_EQ(ZADSendRawData2J8(ch, 46, 1, "\x00"), 1);
    EXPECT_EQ(State(int32_t(ch)), 0);
  }
}

}  // namespace
