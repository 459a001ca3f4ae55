// The driver started on one simulated analog trunk board for play tests,
// with the record/play timer in the test's hands: the start gets no timer
// thread, and the test runs a timer pass (OnRecPlayTimer) between the board
// ticks it steps, so where the board stands at each refill is known.
//
// The board's channels (application channel = board channel):
//   0 A-law board (kind 0)      1 u-law board (kind 1)
//   2 OKI decoded to A-law by the library (kind 2, query 54)
//   3 OKI played by the board (query 53)   4 IMA played by the board (query 55)
//   5 exclusive output (query 58)          6, 7 A-law boards
// Voice files are made in the test's folder by sox, lame or bcg729.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/life/driver_start.h"
#include "platform/timer.h"
#include "tests/support/media_tools.h"
#include "tests/support/sim_driver_fixture.h"
#include "voice/play_engine.h"
#include "vxq_j8/vxq_j8.h"

namespace vxqtest {

inline constexpr plat::TimerId kTestTimerId = 0x7ffffff0;

inline const char* const kPlayBoard =
    "[BoardId=0]\nBoardModel=VXQ-AT8\n\n[AppChToBoardChTable]\nTotalAppCh=8\nAppCh[0]=0,0..7\n"
    "\n[HwSimBoard=0]\nPreset=AnalogTrunk\nChannels=8\nCodec=0\nCodec.1=1\nCodec.2=2\nCapsAdd.2=0x36\n"
    "CapsAdd.3=0x35\nCodec.4=4\nCapsAdd.4=0x37\nCapsAdd.5=0x3a\n";

class PlayTest : public SimDriverTest {
 protected:
  explicit PlayTest(std::string stem) : SimDriverTest(std::move(stem)) {}

  void SetUp() override {
    SimDriverTest::SetUp();
    vxq::CreateRecPlayTimer = [](uint32_t, uint32_t, plat::TimerCallback, uintptr_t, bool) { return kTestTimerId; };
  }
  void TearDown() override {
    SimDriverTest::TearDown();
    vxq::CreateRecPlayTimer = plat::TimeSetEvent;
  }

  // The driver with the play buffer size (and the codec module when asked),
  // the board ticking only when stepped, play events polled.
  void StartPlay(uint32_t playBufSize, bool codecModule = false, const std::string& extra = "") {
    std::string system = "PlayBufSize=" + std::to_string(playBufSize) + "\n" + extra;
    if (codecModule) system += "GsmCodecEnable=1\nRecordBufSize=16384\n";
    ASSERT_NO_FATAL_FAILURE(StartDriver({.system = system, .boards = kPlayBoard}, SIM_TICK_MANUAL));
    PollEvents();
  }

  // The driver closed again; the board ticks on its own, as the next start's check wants.
  void StopPlayDriver() {
    TqmCloseCti();
    ASSERT_EQ(sim_.SimSetTickMode(-1, SIM_TICK_REALTIME), 0);
  }

  // n ticks of the board, then one timer pass.
  void TicksThenPass(uint32_t n) {
    StepTicks(0, n);
    vxq::OnRecPlayTimer(kTestTimerId, 0);
  }

  // Ticks and timer passes until the channel is idle (at most maxTicks),
  // then what was delivered; the E_PROC_PlayEnd parameters of the channel.
  std::vector<uint32_t> PlayToEnd(int32_t ch, uint32_t ticksPerPass = 8, uint32_t maxTicks = 20000) {
    for (uint32_t t = 0; t < maxTicks && TqmGetPlayType(ch) != TQM_PLAY_IDLE; t += ticksPerPass) {
      TicksThenPass(ticksPerPass);
    }
    Settle();
    return PlayEnds(ch);
  }

  // The E_PROC_PlayEnd parameters waiting for the channel (other events go).
  static std::vector<uint32_t> PlayEnds(int32_t ch) {
    std::vector<uint32_t> out;
    for (const Event& e : DrainEvents({E_PROC_PlayEnd}, ch)) out.push_back(e.param);
    return out;
  }

  // What the board played onto the line since `from`.
  Bytes Sink(int32_t ch, uint64_t from = 0) {
    const uint64_t length = sim_.SimSinkLength(0, ch);
    Bytes b(size_t(length > from ? length - from : 0));
    b.resize(sim_.SimSinkRead(0, ch, from, b.data(), uint32_t(b.size())));
    return b;
  }


 public:
  // Files of the test's folder, made or read by the tools.
  std::string Path(const std::string& name) const { return dir_.Path() + "/" + name; }

  // Runs a tool whose command line names files of the test's folder as {name}.
  void Tool(std::string command) {
    for (size_t at = command.find('{'); at != std::string::npos; at = command.find('{')) {
      const size_t end = command.find('}', at);
      command.replace(at, end - at + 1, Quoted(Path(command.substr(at + 1, end - at - 1))));
    }
    const ToolRun r = RunTool(command);
    ASSERT_EQ(r.status, 0) << command;
  }

  // The 3-second source, 16-bit at 8 kHz: a sweep with a steady tone.
  void MakeSource(double seconds = 3) {
    Tool("sox -n -r 8000 -c 1 -b 16 -e signed {src.wav} synth " + std::to_string(seconds) +
         " sine 200-1800 sine 300 vol 0.4");
  }

  // The raw data of a file as sox reads it (its own WAV parser).
  Bytes RawOf(const std::string& file, const std::string& soxType) {
    Tool("sox {" + file + "} -t " + soxType + " {" + file + ".raw}");
    return ReadBytes(Path(file + ".raw"));
  }
};

}  // namespace vxqtest
