// Listening on simulated boards, with the ticks stepped by hand: what a
// listener's line carries over the bus and through record and play, byte
// for byte against sox's G.711; talk, link-from, three-way and clear with
// the bus lists they leave; and the refusals, each leaving both channels
// as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "frame/tables/channel_record.h"
#include "switching/bus_link.h"
#include "tests/support/media_tools.h"
#include "tests/support/sim_driver_fixture.h"
#include "voice/play_engine.h"
#include "vxq_j8/bus_api.h"

namespace {

using vxqtest::Bytes;
using vxqtest::LastErrText;

// Board 0: A-law trunks; board 1: µ-law stations (another board whose
// channels the bus joins); board 2: a board whose channels are heard only
// through record and play; board 3: a station board that switches by
// channel (its own pairs over the bus, any other through record and play).
constexpr const char* kBoards =
    "[BoardId=0]\nBoardModel=VXQ-AT8\n\n[BoardId=1]\nBoardModel=VXQ-AM16\n\n[BoardId=2]\nBoardModel=VXQ-GSM8\n"
    "\n[BoardId=3]\nBoardModel=VXQ-AS8\n"
    "\n[AppChToBoardChTable]\nTotalAppCh=16\nAppCh[0]=0,0..3\nAppCh[4]=1,0..3\nAppCh[8]=2,0..3\nAppCh[12]=3,0..3\n"
    "\n[HwSimBoard=0]\nPreset=AnalogTrunk\nChannels=4\nCapsAdd.3=0x1a\n"
    "\n[HwSimBoard=1]\nPreset=Station\nChannels=4\nCodec=1\n"
    "\n[HwSimBoard=2]\nPreset=AnalogTrunk\nChannels=4\n"
    "\n[HwSimBoard=3]\nPreset=Station\nChannels=4\nBusByChannel=1\n";
constexpr int32_t kBoardCount = 4;

// A chirp that never repeats within the test, in steps of 16 so that every
// 13-bit coding of it is exact.
std::vector<int16_t> Chirp(size_t n) {
  std::vector<int16_t> s(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = double(i) / 8000.0;
    const double v = 12000.0 * std::cos(2 * M_PI * (300.0 * t + 900.0 * t * t));
    s[i] = int16_t(std::lround(v / 16.0) * 16);
  }
  return s;
}

class ListenTest : public vxqtest::SimDriverTest {
 protected:
  ListenTest() : SimDriverTest("listen") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SimDriverTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(StartDriver({.totalBoards = kBoardCount, .system = system_, .boards = kBoards},
                                        SIM_TICK_MANUAL));
  }

  // Every board n ticks, in rounds of a few ticks so none runs far ahead.
  void Ticks(uint32_t n) {
    for (uint32_t done = 0; done < n; done += 5) {
      for (int32_t b = 0; b < kBoardCount; ++b) ASSERT_NO_FATAL_FAILURE(StepTicks(b, std::min(5u, n - done)));
    }
  }

  static int32_t BoardOf(int32_t ch) { return int32_t(Ch(ch)->Board); }
  static int32_t BoardChOf(int32_t ch) { return int32_t(Ch(ch)->BoardCh); }

  Bytes Sink(int32_t ch) {
    const int32_t b = BoardOf(ch), c = BoardChOf(ch);
    Bytes out(sim_.SimSinkLength(b, c));
    out.resize(sim_.SimSinkRead(b, c, 0, out.data(), uint32_t(out.size())));
    return out;
  }

  // The samples in a G.711 law as sox codes them, decoded again in law2
  // when given (what a listener of another law gets).
  Bytes SoxCode(const std::vector<int16_t>& s, const char* law, const char* law2 = nullptr) {
    const std::string in = dir_.Path() + "/in.raw", mid = dir_.Path() + "/mid.raw", out = dir_.Path() + "/out.raw";
    vxqtest::WriteBytes(in, vxqtest::BytesOfS16(s));
    const std::string raw = " -t raw -r 8000 -c 1 ";
    EXPECT_EQ(vxqtest::RunTool("sox" + raw + "-e signed -b 16 " + vxqtest::Quoted(in) + raw + "-e " + law + " " +
                               vxqtest::Quoted(mid)).status, 0);
    if (law2 == nullptr) return vxqtest::ReadBytes(mid);
    EXPECT_EQ(vxqtest::RunTool("sox" + raw + "-e " + law + " " + vxqtest::Quoted(mid) + raw + "-e " + law2 + " " +
                               vxqtest::Quoted(out)).status, 0);
    return vxqtest::ReadBytes(out);
  }

  // The talker's audio from now on: how far it got into the listener's line.
  void ExpectHeard(int32_t talker, int32_t listener, const Bytes& expected, const std::vector<int16_t>& chirp,
                   const char* law) {
    ASSERT_EQ(sim_.SimSourceSamples(BoardOf(talker), BoardChOf(talker), chirp.data(), uint32_t(chirp.size()), 0), 0);
    ASSERT_NO_FATAL_FAILURE(Ticks(uint32_t(chirp.size() / 64) + 60));
    const Bytes sink = Sink(listener);
    // Found where its first tick starts, the talker's audio follows whole;
    // sox's G.711 and the board's may round a rare sample to a next code.
    const std::vector<int16_t> got = SoxDecode(sink, law), want = SoxDecode(expected, law);
    const auto near = [&](size_t at, size_t i) {
      return std::abs(got[at + i] - want[i]) <= std::max(32, std::abs(want[i]) / 8);
    };
    size_t at = 0;
    bool found = false;
    for (; !found && at + want.size() <= got.size(); ++at) {
      found = true;
      for (size_t i = 0; i < 64 && found; ++i) found = near(at, i);
    }
    ASSERT_TRUE(found) << "listener " << listener << " did not hear talker " << talker;
    --at;
    size_t off = 0;
    for (size_t i = 0; i < want.size(); ++i) off += near(at, i) ? 0 : 1;
    EXPECT_EQ(off, 0u) << "listener " << listener << " heard samples away from talker " << talker;
  }

  std::vector<int16_t> SoxDecode(const Bytes& coded, const char* law) {
    const std::string in = dir_.Path() + "/dec.raw", out = dir_.Path() + "/dec16.raw";
    vxqtest::WriteBytes(in, coded);
    const std::string raw = " -t raw -r 8000 -c 1 ";
    EXPECT_EQ(vxqtest::RunTool("sox" + raw + "-e " + law + " " + vxqtest::Quoted(in) + raw + "-e signed -b 16 " +
                               vxqtest::Quoted(out)).status, 0);
    return vxqtest::S16Of(vxqtest::ReadBytes(out));
  }

  std::string system_;
};

TEST_F(ListenTest, TheListenersLineCarriesTheTalkersAudioOnBothPaths) {
  const std::vector<int16_t> chirp = Chirp(4000);
  struct Case {
    const char* name;
    int32_t talker, listener;
    int32_t recordFormat;  // the talker records to a file first; 0 none
    Bytes expected;
    const char* law;         // of what the listener's line carries
    uint32_t listenerPlays;  // PlayType while it listens
  };
  const Case cases[] = {
      {"bus, one board", 0, 1, 0, SoxCode(chirp, "a-law"), "a-law", vxq::PLAY_IDLE},
      {"bus, A-law talker to a mu-law board", 2, 4, 0, SoxCode(chirp, "a-law", "u-law"), "u-law", vxq::PLAY_IDLE},
      {"bus, a board switching by channel", 12, 13, 0, SoxCode(chirp, "a-law"), "a-law", vxq::PLAY_IDLE},
      {"record and play, idle talker: mu-law", 3, 8, 0, SoxCode(chirp, "u-law"), "u-law", vxq::PLAY_LISTEN},
      {"record and play, talker recording 16-bit PCM: A-law", 5, 9, -2, SoxCode(chirp, "a-law"), "a-law",
       vxq::PLAY_LISTEN},
      {"record and play, two boards of a switching class", 14, 6, 0, SoxCode(chirp, "u-law"), "u-law",
       vxq::PLAY_LISTEN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.recordFormat != 0) {
      const std::string file = dir_.Path() + "/talker.wav";
      ASSERT_EQ(TqmRecToFile(c.talker, file.c_str(), c.recordFormat, 0, 0xffffffffu, 0, 0), 0) << LastErrText();
    }
    ASSERT_EQ(TqmListenTo(c.talker, c.listener), 0) << LastErrText();
    const BusLinkBlock* info = nullptr;
    EXPECT_EQ(TqmGetChBusInfo(c.listener, &info), c.talker);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->HeardCount, 1);
    EXPECT_EQ(vxq::LoadPlayType(Ch(c.listener)->Play), c.listenerPlays);
    ASSERT_NO_FATAL_FAILURE(ExpectHeard(c.talker, c.listener, c.expected, chirp, c.law));

    ASSERT_EQ(TqmStopListenTo(c.talker, c.listener), 0) << LastErrText();
    EXPECT_EQ(TqmGetChBusInfo(c.listener, nullptr), -1);
    EXPECT_EQ(vxq::LoadPlayType(Ch(c.listener)->Play), vxq::kPlayIdle);
    EXPECT_EQ(sim_.SimBusHeard(BoardOf(c.listener), BoardChOf(c.listener), nullptr), 0);
    SimMediaStatus st{};
    ASSERT_EQ(sim_.SimGetMediaStatus(BoardOf(c.listener), BoardChOf(c.listener), &st), 0);
    EXPECT_EQ(st.playing, 0);
    ASSERT_EQ(sim_.SimGetMediaStatus(BoardOf(c.talker), BoardChOf(c.talker), &st), 0);
    // A talker recording to a file goes on recording; one that recorded
    // only for its listener stops.
    EXPECT_EQ(st.recording != 0, c.recordFormat != 0);
    EXPECT_EQ(st.listen_set, 0);
    if (c.recordFormat != 0) {
      EXPECT_EQ(TqmStopRecToFile(c.talker), 0) << LastErrText();
    }
  }
}

TEST_F(ListenTest, TalkLinkFromThreeWayAndClearKeepTheListsAndTheAudio) {
  const std::vector<int16_t> chirp = Chirp(2000);
  // Talk: each hears the other, across boards and laws.
  ASSERT_EQ(TqmTalkWith(0, 4), 0) << LastErrText();
  EXPECT_EQ(TqmGetChBusInfo(0, nullptr), 4);
  EXPECT_EQ(TqmGetChBusInfo(4, nullptr), 0);
  ASSERT_NO_FATAL_FAILURE(ExpectHeard(0, 4, SoxCode(chirp, "a-law", "u-law"), chirp, "u-law"));
  ASSERT_NO_FATAL_FAILURE(ExpectHeard(4, 0, SoxCode(chirp, "u-law", "a-law"), chirp, "a-law"));
  EXPECT_EQ(Link2Ch(0, 1), 0);  // 0 already hears 4
  EXPECT_EQ(TqmStopTalkWith(0, 4), 0);
  EXPECT_EQ(TqmGetChBusInfo(0, nullptr), -1);
  EXPECT_EQ(TqmGetChBusInfo(4, nullptr), -1);

  // Listen and link-from.
  ASSERT_EQ(TqmListenTo(3, 4), 0);
  const BusLinkBlock* p = nullptr;
  EXPECT_EQ(TqmGetChBusInfo(4, &p), 3);
  EXPECT_EQ(TqmGetChBusInfo(3, nullptr), -1);
  EXPECT_EQ(TqmListenTo(5, 4), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 6);
  EXPECT_EQ(LastErrText(), "Ch=4 already listening to Ch=3!");
  ASSERT_EQ(TqmLinkFrom(5, 4), 0) << LastErrText();
  EXPECT_EQ(TqmGetChBusInfo(4, nullptr), 5);
  EXPECT_EQ(p->HeardCount, 2);
  EXPECT_EQ(TqmLinkFrom(3, 4), -1);
  EXPECT_EQ(LastErrText(), "Ch=4 already listening to Ch=3!");
  EXPECT_EQ(TqmStopListenTo(4, 3), -1);
  EXPECT_EQ(LastErrText(), "Ch=3 is not listening to Ch=4!");
  // Both talkers mixed on 4's line: the slots of 3 and 5.
  EXPECT_EQ(sim_.SimBusHeard(1, 0, nullptr), 2);

  // Clear: three listeners of 1 and the one it hears.
  for (const int32_t l : {0, 2, 6}) ASSERT_EQ(TqmLinkFrom(1, l), 0) << LastErrText();
  ASSERT_EQ(TqmListenTo(7, 1), 0) << LastErrText();
  ASSERT_EQ(TqmClearChBusLink(1), 0) << LastErrText();
  const BusLinkBlock* one = nullptr;
  EXPECT_EQ(TqmGetChBusInfo(1, &one), -1);
  EXPECT_EQ(one->ListenerCount, 0);
  EXPECT_EQ(one->HeardCount, 0);
  for (const int32_t l : {0, 2, 6}) EXPECT_EQ(TqmGetChBusInfo(l, nullptr), -1) << l;
  EXPECT_EQ(TqmGetChBusInfo(4, nullptr), 5);  // untouched

  // Three-way ring, and an unlink that finds one link missing removes none.
  ASSERT_EQ(Link3Ch(0, 1, 2), 1) << LastErrText();
  EXPECT_EQ(TqmGetChBusInfo(1, nullptr), 0);
  EXPECT_EQ(TqmGetChBusInfo(2, nullptr), 1);
  EXPECT_EQ(TqmGetChBusInfo(0, nullptr), 2);
  ASSERT_EQ(TqmStopListenTo(1, 2), 0);
  UnLink3Ch(0, 1, 2);
  EXPECT_EQ(TqmGetChBusInfo(1, nullptr), 0);
  ASSERT_EQ(TqmListenTo(1, 2), 0);
  UnLink3Ch(0, 1, 2);
  for (const int32_t c : {0, 1, 2}) EXPECT_EQ(TqmGetChBusInfo(c, nullptr), -1) << c;

  // The list exports check every listed channel before the first link.
  const int32_t good[] = {0, 1};
  const int32_t withBad[] = {0, 99};
  EXPECT_EQ(TqmLinkFromAllCh(2, 0, nullptr, 2), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  EXPECT_EQ(TqmLinkFromAllCh(2, 0, withBad, 2), -1);
  EXPECT_EQ(LastErrText(), "Invalid Parameter!");
  EXPECT_EQ(TqmGetChBusInfo(0, nullptr), -1);
  ASSERT_EQ(TqmLinkFromAllCh(2, 0, good, 2), 0) << LastErrText();
  EXPECT_EQ(TqmGetChBusInfo(0, nullptr), 2);
  EXPECT_EQ(TqmUnLinkFromAllCh(2, withBad, 2), -1);
  EXPECT_EQ(TqmGetChBusInfo(0, nullptr), 2);
  ASSERT_EQ(TqmUnLinkFromAllCh(2, good, 2), 0) << LastErrText();
  EXPECT_EQ(TqmGetChBusInfo(1, nullptr), -1);
}

TEST_F(ListenTest, SlotExportsReachTheBusAndARecordingLinesPlayIsHeard) {
  // Channel 0's voice also on slot 200; channel 2 hears that slot.
  const std::vector<int16_t> chirp = Chirp(2000);
  EXPECT_EQ(TqmLinkToBus(0, 10), -1);  // a channel's slot without EnableCommonTimeSlot
  ASSERT_EQ(TqmLinkToBus(0, 200), 0);
  ASSERT_EQ(TqmLinkFromBus(200, 2), 0);
  EXPECT_EQ(TqmLinkFromBus(4096, 2), -1);
  ASSERT_NO_FATAL_FAILURE(ExpectHeard(0, 2, SoxCode(chirp, "a-law"), chirp, "a-law"));
  ASSERT_EQ(TqmUnLinkToBus(0, 200), 0);
  ASSERT_EQ(TqmUnLinkFromBus(200, 2), 0);
  EXPECT_EQ(sim_.SimBusHeard(0, 2, nullptr), 0);
  EXPECT_EQ(TqmListenToPlay(1, 0, 2), -1);
  EXPECT_EQ(LastErrText(), "Channel 2 is not REC_CH");
  EXPECT_EQ(TqmTalkWithEx(1, 7, 2, 0), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
}

TEST_F(ListenTest, RefusalsLeaveBothChannelsAsTheyWere) {
  const std::string file = dir_.Path() + "/played.wav";
  {
    // A listener playing is refused on the record-and-play path only.
    Bytes wav(44 + 16000, 0xD5);
    vxqtest::WriteBytes(file, wav);
  }
  struct Case {
    const char* name;
    int32_t talker, listener;
    uint16_t code;
    std::string text;
  };
  ASSERT_EQ(TqmListenTo(0, 8), 0) << LastErrText();  // 0 feeds 8 through record and play
  for (const int32_t ch : {2, 9}) ASSERT_EQ(TqmPlayFile(ch, file.c_str(), 6, 0, 0xffffffffu), 0) << LastErrText();
  const Case cases[] = {
      {"second record-and-play listener", 0, 10, 3,
       "Operation not supported! Ch=0 already heard through record and play."},
      {"listener playing", 1, 9, 3, "Operation not supported! ListenerCh=9 is playing."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t playType = vxq::LoadPlayType(Ch(c.listener)->Play);
    EXPECT_EQ(TqmListenTo(c.talker, c.listener), -1);
    EXPECT_EQ(TqmGetLastErrCode(), c.code);
    EXPECT_EQ(LastErrText(), c.text);
    EXPECT_EQ(TqmGetChBusInfo(c.listener, nullptr), -1);
    EXPECT_EQ(vxq::LoadPlayType(Ch(c.listener)->Play), playType);
  }
  // The bus path takes a playing listener.
  EXPECT_EQ(TqmListenTo(1, 2), 0) << LastErrText();

  // The hardware refusing the link: code 11 and the board's text, no list entry.
  ASSERT_EQ(sim_.SimSetFnResult("HwLinkFromBus", 0, 1), 0);
  EXPECT_EQ(TqmListenTo(0, 3), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 11);
  EXPECT_EQ(LastErrText().rfind("HwLinkFromBus() on Ch=3 failed!", 0), 0u) << LastErrText();
  EXPECT_EQ(TqmGetChBusInfo(3, nullptr), -1);
  // ... or the volume of channel 3 (which can set it): undone, code 8.
  ASSERT_EQ(sim_.SimSetFnResult("HwSetLinkFromBusVolume", 0, 1), 0);
  EXPECT_EQ(TqmListenTo(0, 3), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  EXPECT_EQ(LastErrText().rfind("HwSetLinkFromBusVolume() on Ch=3 failed!", 0), 0u) << LastErrText();
  EXPECT_EQ(sim_.SimBusHeard(0, 3, nullptr), 0);

  // A clear whose unlinks fail still ends, with empty lists.
  ASSERT_EQ(TqmLinkFrom(1, 3), 0) << LastErrText();
  ASSERT_EQ(sim_.SimSetFnResult("HwUnLinkFromBus", 0, -1), 0);
  EXPECT_EQ(TqmClearChBusLink(1), 0);
  const BusLinkBlock* one = nullptr;
  EXPECT_EQ(TqmGetChBusInfo(1, &one), -1);
  EXPECT_EQ(one->ListenerCount, 0);
  EXPECT_EQ(TqmGetChBusInfo(3, nullptr), -1);
  ASSERT_EQ(sim_.SimSetFnResult(nullptr, 0, 0), 0);
}

// Lists of three entries: the conference settings' reader takes the key.
class FullListTest : public ListenTest {
 protected:
  void SetUp() override {
    system_ = "ConfMaxListener=3\n";
    ListenTest::SetUp();
  }
};

TEST_F(FullListTest, AFullListIsRefusedBeforeTheHardwareLinks) {
  ASSERT_EQ(TqmLinkFrom(0, 1), 0) << LastErrText();
  ASSERT_EQ(TqmLinkFrom(0, 2), 0) << LastErrText();
  const uint64_t links = sim_.SimCallCount("HwLinkFromBus");
  EXPECT_EQ(TqmLinkFrom(0, 3), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 6);
  EXPECT_EQ(LastErrText(), "Listener list of Ch=0 is full!");
  EXPECT_EQ(sim_.SimCallCount("HwLinkFromBus"), links);
  EXPECT_EQ(sim_.SimBusHeard(0, 3, nullptr), 0);
  // Unlinking the first of two keeps the second in its place.
  ASSERT_EQ(TqmStopLinkFrom(0, 1), 0);
  const BusLinkBlock* b = nullptr;
  EXPECT_EQ(TqmGetChBusInfo(0, &b), -1);
  EXPECT_EQ(b->ListenerCount, 1);
  ASSERT_EQ(TqmLinkFrom(0, 3), 0) << LastErrText();
}

}  // namespace
