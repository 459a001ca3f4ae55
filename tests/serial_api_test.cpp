// The serial channel exports on a simulated fax board: each refuses a
// channel without its group of functions, and otherwise hands the board's
// result back unchanged, with its log line.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "frame/api/last_error.h"
#include "platform/debug_output.h"
#include "tests/support/sim_driver_fixture.h"
#include "vxq_j8/vxq_j8.h"

namespace {

using vxqtest::LastErrText;

// Channel 0 has both groups, 2 only the buffers, 3 neither.
constexpr const char* kSerialBoard =
    "[BoardId=0]\nBoardModel=VXQ-AT8\n\n[AppChToBoardChTable]\nTotalAppCh=4\nAppCh[0]=0,0..3\n"
    "\n[HwSimBoard=0]\nPreset=Fax\nChannels=4\nCapsRemove.2=0x1e\nCapsRemove.3=0x1e 0x1f\n";

std::string Hex(const void* p) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%08lx", (unsigned long)p);
  return text;
}

class SerialApiTest : public vxqtest::SimDriverTest {
 protected:
  SerialApiTest() : SimDriverTest("serial") {}
  void SetUp() override {
    SimDriverTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartDriver({.system = "", .boards = kSerialBoard}, SIM_TICK_MANUAL));
  }
  void TearDown() override {
    TqmSetDV(0);
    sim_.SimSetFnResult(nullptr, 0, 0);
    SimDriverTest::TearDown();
  }
};

struct Export {
  const char* name;
  bool line;  // the line group; else the buffers
  // Calls the export on the channel; its result (0 for the two clears) and its
  // head as the log writes it.
  std::function<int32_t(int32_t)> call;
  std::function<std::string(int32_t)> head;
};

uint8_t g_byte = 0;
uint8_t g_buf[64];

std::vector<Export> Exports() {
  auto plain = [](const char* name) {
    return [name](int32_t ch) { return std::string("<API> ") + name + "(" + std::to_string(ch) + "): "; };
  };
  auto pair = [](const char* name, const void* p) {
    return [name, p](int32_t ch) { return std::string("<API> ") + name + "(" + std::to_string(ch) + "," + Hex(p) + "): "; };
  };
  return {
      {"TqmEnableCh", true, TqmEnableCh, plain("TqmEnableCh")},
      {"TqmDisableCh", true, TqmDisableCh, plain("TqmDisableCh")},
      {"TqmResetCh", true, TqmResetCh, plain("TqmResetCh")},
      {"TqmCheckResetCh", true, TqmCheckResetCh, plain("TqmCheckResetCh")},
      {"TqmGetLSR", true, [](int32_t ch) { return TqmGetLSR(ch, &g_byte); }, pair("TqmGetLSR", &g_byte)},
      {"TqmGetMSR", true, [](int32_t ch) { return TqmGetMSR(ch, &g_byte); }, pair("TqmGetMSR", &g_byte)},
      {"TqmGetRTS", true, TqmGetRTS, plain("TqmGetRTS")},
      {"TqmGetCTS", true, TqmGetCTS, plain("TqmGetCTS")},
      {"TqmGetOH", true, TqmGetOH, plain("TqmGetOH")},
      {"TqmDetectCarry", true, TqmDetectCarry, plain("TqmDetectCarry")},
      {"TqmReadRxBuf", false, [](int32_t ch) { return TqmReadRxBuf(ch, 8, g_buf); },
       [](int32_t ch) { return "<API> TqmReadRxBuf(" + std::to_string(ch) + ",8," + Hex(g_buf) + "): "; }},
      {"TqmGetRxBufLen", false, TqmGetRxBufLen, plain("TqmGetRxBufLen")},
      {"TqmClearRxBuf", false, [](int32_t ch) { TqmClearRxBuf(ch); return 0; }, plain("TqmClearRxBuf")},
      {"TqmWriteTxBuf", false, [](int32_t ch) { return TqmWriteTxBuf(ch, 3, g_buf); },
       [](int32_t ch) { return "<API> TqmWriteTxBuf(" + std::to_string(ch) + ",3," + Hex(g_buf) + "): "; }},
      {"TqmWriteTxBuf_S", false, [](int32_t ch) { return TqmWriteTxBuf_S(ch, "AT\r"); },
       [](int32_t ch) { return "<API> TqmWriteTxBuf_S(" + std::to_string(ch) + ",AT\r): "; }},
      {"TqmWriteTxBuf_C", false, [](int32_t ch) { return TqmWriteTxBuf_C(ch, 'x'); },
       [](int32_t ch) { return "<API> TqmWriteTxBuf_C(" + std::to_string(ch) + ",x): "; }},
      {"TqmGetTxBufRemain", false, TqmGetTxBufRemain, plain("TqmGetTxBufRemain")},
      {"TqmGetTxBufLen", false, TqmGetTxBufLen, plain("TqmGetTxBufLen")},
      {"TqmClearTxBuf", false, [](int32_t ch) { TqmClearTxBuf(ch); return 0; }, plain("TqmClearTxBuf")},
  };
}

bool IsClear(const Export& e) { return std::string(e.name).find("Clear") != std::string::npos; }

std::string ChPrefix(int32_t ch) {
  char text[16];
  std::snprintf(text, sizeof text, " ch=%04d ", ch);
  return text;
}

// Every export on a channel without its group: -1 (nothing for the clears),
// code 3, the text and the error line; and the hardware function is not called.
TEST_F(SerialApiTest, AChannelWithoutTheGroupIsRefused) {
  plat::DebugCapture debug;
  TqmSetDV(1);
  for (const Export& e : Exports()) {
    for (int32_t ch : {2, 3}) {
      if (ch == 2 && !e.line) continue;  // channel 2 has the buffers
      SCOPED_TRACE(std::string(e.name) + " ch " + std::to_string(ch));
      debug.Clear();
      const std::string hw = "Hw" + std::string(e.name).substr(3);
      const uint64_t calls = sim_.SimCallCount(hw.c_str());
      const int32_t r = e.call(ch);
      EXPECT_EQ(debug.Lines(),
                std::vector<std::string>{ChPrefix(ch) + e.head(ch) + "return=ERROR: Operation not supported"});
      if (!IsClear(e)) {
        EXPECT_EQ(r, -1);
      }
      EXPECT_EQ(TqmGetLastErrCode(), 3);
      EXPECT_EQ(LastErrText(), "Operation not supported");
      EXPECT_EQ(sim_.SimCallCount(hw.c_str()), calls);
    }
  }
}

// Whatever the board answers comes back, -1 included, and the last error
// stays as it was.
TEST_F(SerialApiTest, TheBoardsResultComesBackUnchanged) {
  plat::DebugCapture debug;
  TqmSetDV(1);
  for (const Export& e : Exports()) {
    if (IsClear(e)) continue;
    for (int32_t result : {-1, 7}) {
      SCOPED_TRACE(std::string(e.name) + " " + std::to_string(result));
      TqmGetChState(99);  // a known last error: code 2
      const std::string before = LastErrText();
      const std::string hw = "Hw" + std::string(e.name).substr(3);
      ASSERT_EQ(sim_.SimSetFnResult(hw.c_str(), result, 1), 0);
      debug.Clear();
      EXPECT_EQ(e.call(0), result);
      const std::vector<std::string> lines = debug.Lines();
      EXPECT_EQ(TqmGetLastErrCode(), 2);
      EXPECT_EQ(LastErrText(), before);
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].rfind(ChPrefix(0) + e.head(0) + "return=" + std::to_string(result), 0), 0u) << lines[0];
    }
  }
}

TEST_F(SerialApiTest, ReadLogsAtMostTwentyBytes) {
  plat::DebugCapture debug;
  TqmSetDV(1);
  std::vector<uint8_t> data;
  for (int i = 0; i < 25; ++i) data.push_back(uint8_t(0xe0 + i));  // high bits set
  ASSERT_EQ(sim_.SimSerialPut(0, 0, data.data(), uint32_t(data.size())), 25u);
  uint8_t buf[64] = {};
  EXPECT_EQ(TqmReadRxBuf(0, 64, buf), 25);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 25), data);
  std::string shown;
  for (int i = 0; i < 20; ++i) {
    char h[4];
    std::snprintf(h, sizeof h, "%02x ", data[size_t(i)]);
    shown += h;
  }
  const std::string head = ChPrefix(0) + "<API> TqmReadRxBuf(0,64," + Hex(buf) + "): return=";
  EXPECT_EQ(debug.Lines(), std::vector<std::string>{head + "25:  DATA=" + shown + "..."});

  debug.Clear();
  ASSERT_EQ(sim_.SimSerialPut(0, 0, data.data(), 3), 3u);
  EXPECT_EQ(TqmReadRxBuf(0, 64, buf), 3);
  EXPECT_EQ(debug.Lines(), std::vector<std::string>{head + "3:  DATA=e0 e1 e2 "});

  debug.Clear();
  EXPECT_EQ(TqmReadRxBuf(0, 64, buf), 0);  // nothing waiting: no wait either
  EXPECT_EQ(debug.Lines(), std::vector<std::string>{head + "0:  DATA="});
}

// A text under 50 characters is logged as it is, a longer one and a null one
// by their address; the board takes the text (a null one it refuses).
TEST_F(SerialApiTest, WriteTextLogsTheTextOrItsAddress) {
  ASSERT_EQ(sim_.SimSerialSetExternal(0, 0, 1), 0);
  plat::DebugCapture debug;
  TqmSetDV(1);
  const std::string t49(49, 'a'), t50(50, 'b');
  EXPECT_EQ(TqmWriteTxBuf_S(0, t49.c_str()), 49);
  EXPECT_EQ(TqmWriteTxBuf_S(0, t50.c_str()), 50);
  EXPECT_EQ(TqmWriteTxBuf_S(0, nullptr), -1);
  const std::string p = ChPrefix(0) + "<API> TqmWriteTxBuf_S(0,";
  EXPECT_EQ(debug.Lines(), (std::vector<std::string>{p + t49 + "): return=49", p + Hex(t50.c_str()) + "): return=50",
                                                      p + Hex(nullptr) + "): return=-1"}));
  uint8_t out[128];
  EXPECT_EQ(sim_.SimSerialTake(0, 0, out, sizeof out), 99u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 99), t49 + t50);
}

// The buffers through the exports: what is written reaches the board, the
// lengths and the free room follow, the clears empty them, negative lengths
// and null buffers are the board's to refuse.
TEST_F(SerialApiTest, BuffersThroughTheExports) {
  ASSERT_EQ(sim_.SimSerialSetExternal(0, 0, 1), 0);
  const uint8_t data[5] = {1, 2, 0x10, 4, 5};
  EXPECT_EQ(TqmWriteTxBuf(0, 5, data), 5);
  EXPECT_EQ(TqmWriteTxBuf_C(0, 'Z'), 1);
  EXPECT_EQ(TqmGetTxBufLen(0), 6);
  EXPECT_EQ(TqmGetTxBufRemain(0), 4096 - 6);
  uint8_t lsr = 0;
  EXPECT_EQ(TqmGetLSR(0, &lsr), 1);
  EXPECT_EQ(lsr & 0x61, 0x20);  // room to write, not empty, nothing received
  TqmClearTxBuf(0);
  EXPECT_EQ(TqmGetTxBufLen(0), 0);
  EXPECT_EQ(TqmWriteTxBuf(0, -1, data), -1);
  EXPECT_EQ(TqmWriteTxBuf(0, 3, nullptr), -1);
  uint8_t buf[8];
  EXPECT_EQ(TqmReadRxBuf(0, -5, buf), -1);
  ASSERT_EQ(sim_.SimSerialPut(0, 0, data, 5), 5u);
  EXPECT_EQ(TqmGetRxBufLen(0), 5);
  EXPECT_EQ(TqmGetLSR(0, &lsr), 1);
  EXPECT_EQ(lsr & 0x61, 0x61);
  TqmClearRxBuf(0);
  EXPECT_EQ(TqmGetRxBufLen(0), 0);
  EXPECT_EQ(TqmGetOH(0), 0);  // the modem is on hook
  EXPECT_EQ(TqmDetectCarry(0), 0);
}

}  // namespace
