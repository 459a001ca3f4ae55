// Speech recognition end to end: words spoken by flite, made 8-kHz audio by
// sox and played into the simulated line, recorded by the board, fed by the
// driver to our recognition module and recognised by pocketsphinx against
// a small grammar. No one here wrote the audio or the recogniser.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/play_fixture.h"
#include "vxq_j8/vxq_j8.h"

namespace {

using vxqtest::Event;
using vxqtest::LastErrText;

class RecognizeTest : public vxqtest::PlayTest {
 protected:
  RecognizeTest() : PlayTest("reco") {}

  void SetUp() override {
    PlayTest::SetUp();
    dir_.Write("menu.gram", "#JSGF V1.0;\ngrammar menu;\npublic <cmd> = yes | no | stop | help | operator;\n");
    const std::string ini = dir_.Write("vxqreco.ini", "[Reco]\nGrammar1=" + Path("menu.gram") + "\nVoiceFormat=1\n");
    ::setenv("VXQ_RECO_SETTINGS", ini.c_str(), 1);
  }
  void TearDown() override {
    PlayTest::TearDown();
    ::unsetenv("VXQ_RECO_SETTINGS");
  }

  void StartReco() { ASSERT_NO_FATAL_FAILURE(StartPlay(8192, false, "LoadRecognize=1\nvoiceFormat=1\n")); }

  // The line of channel ch says the text (flite's rms voice), with a
  // little silence around it; its length in ms.
  uint32_t Say(int32_t ch, const std::string& text) {
    const std::string name = "say" + std::to_string(said_++);
    Tool("flite -voice rms -t " + vxqtest::Quoted(text) + " -o {" + name + ".wav}");
    Tool("sox {" + name + ".wav} -r 8000 -c 1 -b 16 -e signed {" + name + "8.wav} pad 0.3 0.6");
    EXPECT_EQ(sim_.SimSourceFile(0, ch, Path(name + "8.wav").c_str(), SIM_SOURCE_SAMPLES, 44, 0), 0);
    return uint32_t(std::stod(RunTool("soxi -D " + vxqtest::Quoted(Path(name + "8.wav"))).out) * 1000);
  }

  // Ticks until E_PROC_Recognize arrives for the channel (the decoder works
  // on its own thread: once the feed has ended, the test only waits).
  std::vector<uint32_t> AwaitRecognize(int32_t ch) {
    std::vector<uint32_t> codes;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (codes.empty() && std::chrono::steady_clock::now() < until) {
      if (TqmGetRecType(ch) != TQM_REC_NONE) {
        StepTicks(0, 8);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      Settle();
      for (const Event& e : vxqtest::DrainEvents({E_PROC_Recognize}, ch)) codes.push_back(e.param);
    }
    return codes;
  }

  static vxqtest::ToolRun RunTool(const std::string& c) { return vxqtest::RunTool(c); }

  int said_ = 0;
};

TEST_F(RecognizeTest, SpokenWordsAreRecognisedFromTheGrammarAndSilenceIsNot) {
  ASSERT_NO_FATAL_FAILURE(StartReco());
  char first[200] = "untouched", second[100] = "", third[100] = "";
  EXPECT_EQ(TqmGetResult(first, second, third, 1), 255) << "no recognition yet";
  EXPECT_STREQ(first, "untouched");
  for (const char* word : {"yes", "stop", "operator"}) {
    SCOPED_TRACE(word);
    const uint32_t ms = Say(1, word);
    ASSERT_EQ(TqmStartRecognize(1, 1, int32_t(ms)), 0) << LastErrText();
    EXPECT_EQ(TqmGetRecType(1), TQM_REC_RECOGNISER);
    EXPECT_EQ(TqmStartRecognize(1, 1, 1000), -1);
    EXPECT_EQ(LastErrText(), "Operation error: Channel=1  is recognizing!!");
    EXPECT_EQ(AwaitRecognize(1), std::vector<uint32_t>{1});
    EXPECT_EQ(TqmGetRecType(1), TQM_REC_NONE) << "the recording made for it ends with the feed";
    EXPECT_EQ(TqmGetResult(first, second, third, 1), 1);
    EXPECT_STREQ(first, word);
    EXPECT_GE(TqmGetResultCount(1), 1);
    char text[200] = "";
    int32_t confidence = -1;
    EXPECT_EQ(TqmGetNResult(0, text, &confidence, sizeof text, 1), 1);
    EXPECT_STREQ(text, word);
    EXPECT_EQ(confidence, TqmGetCurSens(1));
  }
  ASSERT_EQ(sim_.SimSourceSilence(0, 1), 0);
  ASSERT_EQ(TqmStartRecognize(1, 1, 1500), 0) << LastErrText();
  EXPECT_EQ(AwaitRecognize(1), std::vector<uint32_t>{2}) << "silence is nothing recognised";
  EXPECT_EQ(TqmGetResult(first, second, third, 1), 2);
  // A grammar the settings do not have is an engine error.
  ASSERT_EQ(TqmStartRecognize(1, 9, 500), 0) << LastErrText();
  EXPECT_EQ(AwaitRecognize(1), std::vector<uint32_t>{3});
  // A recording in the other law is refused; the settings answer their ranges.
  ASSERT_EQ(TqmRecToFile(1, Path("a.wav").c_str(), 6, 0, 100000, 0, 0), 0) << LastErrText();
  EXPECT_EQ(TqmStartRecognize(1, 1, 500), -1);
  EXPECT_EQ(LastErrText(), "Operation error: Channel=1  is recording!!");
  ASSERT_EQ(TqmStopRecToFile(1), 0);
  EXPECT_EQ(TqmSetSil(300), 0);
  EXPECT_EQ(TqmSetSil(-1), -1);
  EXPECT_EQ(TqmSetRecoSound(0, 3, 0), 0);
  EXPECT_EQ(TqmSetRecoSound(101, 3, 0), -1);
  EXPECT_EQ(TqmSetRecoTime(5000, 0), 0);
}

TEST_F(RecognizeTest, WithoutTheModuleEveryExportSaysSo) {
  ASSERT_NO_FATAL_FAILURE(StartPlay(8192));
  char a[200], b[100], c[100];
  const std::string none = "Operation error: speech recognize function is not opened !!";
  EXPECT_EQ(TqmStartRecognize(1, 1, 1000), -1);
  EXPECT_EQ(LastErrText(), none);
  EXPECT_EQ(TqmGetResult(a, b, c, 1), -1);
  EXPECT_EQ(LastErrText(), none);
  EXPECT_EQ(TqmGetResultCount(1), -1);
  EXPECT_EQ(TqmGetCurSens(1), -1);
  EXPECT_EQ(TqmSetSil(100), -1);
  EXPECT_EQ(LastErrText(), "Operation error: libvxqreco.so export function \"SetS()\" unloaded!");
  EXPECT_EQ(TqmSetRecoSound(1, 1, 0), -1);
  EXPECT_EQ(LastErrText(), "Operation error: libvxqreco.so export function \"SetRecoSound()\" unloaded!");
  EXPECT_EQ(TqmSetRecoTime(1, 0), -1);
  EXPECT_EQ(LastErrText(), "Operation error: libvxqreco.so export function \"SetRecoWait()\" unloaded!");
}

}  // namespace
