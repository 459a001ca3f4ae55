// The codec-conversion module at the driver's start and close, and the
// board's media reached through the driver's play and record wrappers on a
// started driver: the simulated board plays and records, and its end
// messages come back through the poll thread.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/board_play_record.h"
#include "board/hw_binding.h"
#include "frame/seams/seam_call_log.h"
#include "frame/config/system_config.h"
#include "tests/support/sim_driver_fixture.h"
#include "voice/codec_module.h"

namespace {

using vxqtest::LastErrText;

bool FileHeld(const char* name) {
  void* h = dlopen((std::string(vxq::HwModuleDirectory()) + "/" + name).c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h == nullptr) return false;
  dlclose(h);
  return true;
}

const char* const kBoards =
    "[BoardId=0]\nBoardModel=VXQ-AT8\n\n[AppChToBoardChTable]\nTotalAppCh=8\nAppCh[0]=0,0..7\n"
    "\n[HwSimBoard=0]\nPreset=AnalogTrunk\nChannels=8\n";

class VoiceMediaTest : public vxqtest::SimDriverTest {
 protected:
  VoiceMediaTest() : SimDriverTest("vmedia") {}
  void TearDown() override {
    SimDriverTest::TearDown();
    vxq::SetCodecModuleFile(nullptr);
    vxq::SetChHwBlockLookup(nullptr);
    vxq::SetSeamCallLog(false);
  }
};

TEST_F(VoiceMediaTest, ACodecModuleThatFailsToBindFailsTheStartAndIsFreedAgain) {
  struct Case {
    const char* file;
    std::string text;
  };
  const Case cases[] = {
      {"libvxqcodec_noworkend.so", "Init error: \"WorkEnd()\" not found! DLL=libvxqcodec_noworkend.so!"},
      {"libvxqcodec_absent.so", "Initialization failed while loading libvxqcodec_absent.so!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    vxq::SetCodecModuleFile(c.file);
    const std::string cfg = WriteConfig({.system = "GsmCodecEnable=1\nRecordBufSize=16384\n", .boards = kBoards});
    EXPECT_EQ(TqmStartCti(cfg.c_str(), nullptr), -1);
    EXPECT_NE(LastErrText().find(c.text), std::string::npos) << LastErrText();
    EXPECT_FALSE(FileHeld(c.file));
    EXPECT_FALSE(vxq::CodecModuleLoaded());
    EXPECT_EQ(sim_.SimIsBoardOpen(0), 0);  // the rest of the start undone as well
  }
}

TEST_F(VoiceMediaTest, TheModuleStartsWithTheDriverReportsItsEnginesAndGoesAtTheClose) {
  struct Case {
    const char* file;
    int32_t mask;
  };
  const Case cases[] = {{CODEC_MODULE_FILE, 31}, {"libvxqcodec_nomp3.so", 0x15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    vxq::SetCodecModuleFile(c.file);
    ASSERT_NO_FATAL_FAILURE(
        StartDriver({.system = "GsmCodecEnable=1\nRecordBufSize=16384\nMp3EncodingBitRate=2\n", .boards = kBoards},
                    SIM_TICK_MANUAL));
    EXPECT_EQ(vxq::GsmCodecEnable, c.mask);
    EXPECT_EQ(vxq::CodecModuleReady, 1u);
    EXPECT_TRUE(FileHeld(c.file));
    EXPECT_EQ(TqmCloseCti(), 1);
    EXPECT_FALSE(FileHeld(c.file));
    EXPECT_FALSE(vxq::CodecModuleLoaded());
    ASSERT_EQ(sim_.SimSetTickMode(-1, SIM_TICK_REALTIME), 0);  // for the next start's alive test
  }
  // Without the key the module is not loaded at all.
  vxq::SetCodecModuleFile(nullptr);
  ASSERT_NO_FATAL_FAILURE(StartDriver({.system = "", .boards = kBoards}, SIM_TICK_MANUAL));
  EXPECT_FALSE(FileHeld(CODEC_MODULE_FILE));
}

// The play block and record state the play and record engines will keep
// in the channel records; here the test holds them.
HwPlayParam g_play[8];
vxq::ChHwRecordState g_rec[8];
bool Lookup(uint32_t board, int32_t ch, vxq::ChHwBlocks* out) {
  if (board != 0 || ch < 0 || ch >= 8) return false;
  out->play = &g_play[ch];
  out->rec = &g_rec[ch];
  return true;
}

TEST_F(VoiceMediaTest, TheDriversWrappersPlayAndRecordOnTheSimulatedBoard) {
  ASSERT_NO_FATAL_FAILURE(StartDriver({.system = "", .boards = kBoards}, SIM_TICK_MANUAL));
  vxq::SetChHwBlockLookup(&Lookup);
  vxq::SetSeamCallLog(true);
  std::vector<uint8_t> buf(4096);
  for (size_t i = 0; i < buf.size(); ++i) buf[i] = uint8_t(i * 7);
  g_play[3].stop_offset = HW_PLAY_NO_STOP_OFFSET;
  ASSERT_EQ(vxq::StartBoardPlay(0, 3, buf.data(), 4096, 0, 6), 1);
  ASSERT_NO_FATAL_FAILURE(StepTicks(0, 40));
  EXPECT_EQ(vxq::GetBoardPlayOffset(0, 3), 2560u);
  vxq::SetBoardStopPlayOffset(0, 3, 3071);
  ASSERT_NO_FATAL_FAILURE(StepTicks(0, 20));
  ASSERT_NO_FATAL_FAILURE(Settle());
  std::vector<uint8_t> sink(size_t(sim_.SimSinkLength(0, 3)));
  ASSERT_EQ(sim_.SimSinkRead(0, 3, 0, sink.data(), uint32_t(sink.size())), 3072u);
  EXPECT_EQ(sink, std::vector<uint8_t>(buf.begin(), buf.begin() + 3072));
  int ends = 0;
  for (int32_t n = 0; n < int32_t(sim_.SimDeliveredCount(0)); ++n) {
    SimDeliveryRecord d{};
    if (sim_.SimGetDelivery(0, n, &d) == 0) break;
    if (d.channel == 3 && d.type != 0) {
      ++ends;
      EXPECT_EQ(d.type, 12);
    }
  }
  EXPECT_EQ(ends, 1);

  // Recording: the line's pattern lands in the ring; the stop is confirmed.
  ASSERT_EQ(sim_.SimSourcePattern(0, 5, 0), 0);
  std::vector<uint8_t> ring(2048);
  vxq::StartBoardRecord(0, 5, ring.data(), 2048, 0, 7);
  EXPECT_EQ(g_rec[5].HwRecording, 1);
  ASSERT_NO_FATAL_FAILURE(StepTicks(0, 10));
  EXPECT_EQ(vxq::ChkBoardRecord(0, 5), 0);
  EXPECT_EQ(vxq::GetBoardRecOffset(0, 5), 640u);
  EXPECT_EQ(vxq::GetBoardRecordedLen(0, 5), 640u);
  for (size_t i = 0; i < 640; ++i) ASSERT_EQ(ring[i], uint8_t(i)) << i;
  vxq::AppChannel(5)->Record.BoardRecording = 1;  // as the record start sets it
  vxq::StopBoardRecord(0, 5);
  EXPECT_EQ(vxq::ChkBoardRecord(0, 5), 1);
  ASSERT_NO_FATAL_FAILURE(StepTicks(0, 1));
  ASSERT_NO_FATAL_FAILURE(Settle());
  EXPECT_EQ(vxq::AppChannel(5)->Record.BoardRecording, 0);
}

}  // namespace
