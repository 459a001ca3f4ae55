// Ring detection and caller ID on the simulated analog trunk, and the
// station's caller ID through the FSK modulator. The station's line audio
// is decoded by minimodem and multimon-ng, independent of the driver.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "signal/ring_detect.h"
#include "tests/support/play_fixture.h"
#include "vxq_j8/vxq_j8.h"

namespace {

using vxqtest::Bytes;
using vxqtest::Event;
using vxqtest::LastErrText;

// Board 0, analog trunk: channel 0 caller ID as DTMF, 1 and 2 through the
// board's receiver (2 drops frames with a bad checksum), 3 without caller
// ID. Board 1, station channels 4 and 5.
constexpr const char* kRingBoards =
    "[BoardId=0]\nBoardModel=VXQ-AT8\n\n[BoardId=1]\nBoardModel=VXQ-AS8\n"
    "\n[AppChToBoardChTable]\nTotalAppCh=6\nAppCh[0]=0,0..3\nAppCh[4]=1,0..1\n"
    "\n[HwSimBoard=0]\nPreset=AnalogTrunk\nChannels=4\nCodec=0\nValue.HwGetCallerIdStyle.1=1\n"
    "Value.HwGetCallerIdStyle.2=1\nValue.HwGetFlag:131.2=1\nCapsRemove.3=0x0c\n"
    "\n[HwSimBoard=1]\nPreset=Station\nChannels=2\nCodec=0\n";

Bytes WithChecksum(Bytes m) {
  unsigned sum = 0;
  for (uint8_t v : m) sum += v;
  m.push_back(uint8_t(-int(sum)));
  return m;
}

Bytes Sdmf(const std::string& number) {
  Bytes m{0x04, uint8_t(8 + number.size()), '1', '2', '2', '7', '1', '6', '0', '5'};
  m.insert(m.end(), number.begin(), number.end());
  return WithChecksum(m);
}

Bytes Param(uint8_t type, const std::string& value) {
  Bytes p{type, uint8_t(value.size())};
  p.insert(p.end(), value.begin(), value.end());
  return p;
}

Bytes Join3(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes Mdmf(std::initializer_list<Bytes> params) {
  Bytes m{0x80, 0};
  for (const Bytes& p : params) m.insert(m.end(), p.begin(), p.end());
  m[1] = uint8_t(m.size() - 2);
  return WithChecksum(m);
}

class RingCallerIdTest : public vxqtest::PlayTest {
 protected:
  RingCallerIdTest() : PlayTest("ringcid") {}

  void SetUp() override {
    PlayTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartDriver({.totalBoards = 2,
                                         .system = "PlayBufSize=16000\nCallBackRingDetectFilterPara=25,60\n",
                                         .boards = kRingBoards},
                                        SIM_TICK_MANUAL));
    PollEvents();
    for (uint16_t code : {E_CHG_RingFlag, E_CHG_RingCount, E_CHG_CallBackRingCount, E_CHG_CIDExBuf}) PollEvents(code);
    vxqtest::DrainEvents();
  }
  void TearDown() override {
    TqmSetFskPara(2200, 1200, 1200, 128);
    PlayTest::TearDown();
  }

  void Ring(int32_t ch, uint32_t onTicks, uint32_t offTicks) {
    ASSERT_EQ(sim_.SimSetRing(0, ch, 1), 0);
    StepTicks(0, onTicks);
    ASSERT_EQ(sim_.SimSetRing(0, ch, 0), 0);
    StepTicks(0, offTicks);
  }
  static std::vector<Event> RingEvents(int32_t ch) {
    return vxqtest::DrainEvents({E_CHG_RingFlag, E_CHG_RingCount, E_CHG_CallBackRingCount}, ch);
  }
  void Frame(int32_t ch, const Bytes& f) {
    AwaitDelivered(sim_.SimCallerIdFrame(0, ch, f.data(), uint16_t(f.size())));
  }
  static std::string Number(int32_t ch) {
    char out[300] = {};
    const int32_t n = TqmGetCallerId(ch, out);
    EXPECT_EQ(n, int32_t(std::strlen(out)));
    return out;
  }
  static std::string Name(int32_t ch) {
    char out[300] = {};
    TqmGetCallerName(ch, out);
    return out;
  }
};

TEST_F(RingCallerIdTest, RingsAreDebouncedCountedAndEndedByTheirTicks) {
  const int32_t ch = 1;
  // 125 ticks of ring: ring on at once, off 40 ticks after the signal.
  ASSERT_EQ(sim_.SimSetRing(0, ch, 1), 0);
  StepTicks(0, 1);
  std::vector<Event> ev = RingEvents(ch);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].code, E_CHG_RingFlag);
  EXPECT_NE(ev[0].param & 0x80000000u, 0u);
  EXPECT_EQ(TqmGetRingFlag(ch), 0);  // not before the ring filter's 6 ticks
  StepTicks(0, 5);
  EXPECT_EQ(TqmGetRingFlag(ch), 1);
  StepTicks(0, 119);
  ASSERT_EQ(sim_.SimSetRing(0, ch, 0), 0);
  StepTicks(0, 39);
  EXPECT_TRUE(RingEvents(ch).empty());
  StepTicks(0, 1);
  EXPECT_EQ(RingEvents(ch), (std::vector<Event>{{E_CHG_RingFlag, ch, 992}, {E_CHG_RingCount, ch, 1}}));
  EXPECT_EQ(TqmGetRingCount(ch), 1);
  EXPECT_EQ(TqmGetRingFlag(ch), 0);

  // A short ring after a short pause is also a call-back ring.
  StepTicks(0, 5);
  Ring(ch, 20, 40);
  ev = RingEvents(ch);
  ASSERT_EQ(ev.size(), 4u);
  EXPECT_EQ(ev[0].param, 0x80000000u | (6 * 8 + 320));
  EXPECT_EQ(ev[1], (Event{E_CHG_RingFlag, ch, 19 * 8}));
  EXPECT_EQ(ev[2], (Event{E_CHG_RingCount, ch, 2}));
  EXPECT_EQ(ev[3], (Event{E_CHG_CallBackRingCount, ch, 1}));
  EXPECT_EQ(TqmGetCallBackRingCount(ch), 1);

  // A burst of 5 ticks is no ring, and never shows as one.
  ASSERT_EQ(sim_.SimSetRing(0, ch, 1), 0);
  StepTicks(0, 5);
  EXPECT_EQ(TqmGetRingFlag(ch), 0);
  ASSERT_EQ(sim_.SimSetRing(0, ch, 0), 0);
  StepTicks(0, 40);
  EXPECT_EQ(TqmGetRingCount(ch), 2);

  // 750 ticks of silence after the last counted ring end the sequence:
  // the counts and the caller ID start again.
  Frame(ch, Sdmf("5551234"));
  EXPECT_EQ(Number(ch), "5551234");
  StepTicks(0, 700);
  EXPECT_EQ(TqmGetRingCount(ch), 2);
  StepTicks(0, 100);
  EXPECT_EQ(TqmGetRingCount(ch), 0);
  EXPECT_EQ(TqmGetCallBackRingCount(ch), 0);
  EXPECT_EQ(Number(ch), "");
  EXPECT_EQ(TqmClearRingCount(ch), 0);

  // Channels without ring detection refuse; the station board has none.
  EXPECT_EQ(TqmQueryOpRingDetect(4), 0);
  EXPECT_EQ(TqmGetRingCount(4), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 3);
  EXPECT_EQ(LastErrText(), "Operation not supported on specified channel!");
}

TEST_F(RingCallerIdTest, FramesOfTheBoardsReceiverAreStoredAndParsed) {
  const Bytes sdmf = Sdmf("5551234");
  ASSERT_EQ(sdmf.size(), 18u);
  Frame(1, sdmf);
  EXPECT_EQ(Number(1), "5551234");
  EXPECT_EQ(vxqtest::DrainEvents({E_CHG_CIDExBuf}, 1), (std::vector<Event>{{E_CHG_CIDExBuf, 1, 18}}));
  Bytes raw(300, 0);
  ASSERT_EQ(TqmGetCallerIdEx(1, raw.data()), 18);
  EXPECT_EQ(Bytes(raw.begin(), raw.begin() + 18), sdmf);
  EXPECT_STREQ(TqmGetCallerIdA(1), "5551234");

  // A bad checksum: marked on a channel that parses it, dropped where flag 131 is set.
  Bytes bad = sdmf;
  bad.back() ^= 0x01;
  Frame(1, bad);
  EXPECT_EQ(Number(1), "5551234*");
  Frame(2, sdmf);
  Frame(2, bad);
  EXPECT_EQ(Number(2), "5551234");

  // Multiple data messages: number and name; with a called number as well
  // only the calling number is taken.
  Frame(1, Mdmf({Param(1, "12271605"), Param(2, "0123456789"), Param(7, "ALICE")}));
  EXPECT_EQ(Number(1), "0123456789");
  EXPECT_EQ(Name(1), "ALICE");
  Frame(1, Mdmf({Param(2, "111"), Param(3, "222"), Param(7, "BOB")}));
  EXPECT_EQ(Number(1), "111");

  // Style 0 keeps the raw frame but takes its number from DTMF digits.
  Frame(0, sdmf);
  EXPECT_EQ(TqmGetCallerIdEx(0, raw.data()), 18);
  EXPECT_EQ(Number(0), "");
  EXPECT_EQ(TqmGetCallerIdA(0), nullptr);
  // One DTMF caller-ID digit is not reported yet (DtmfCallerIDStyleLength 1), two are.
  AwaitDelivered(sim_.SimDtmfDigit(0, 0, '5'));
  EXPECT_EQ(Number(0), "");
  EXPECT_EQ(TqmGetCallerIdA(0), nullptr);
  AwaitDelivered(sim_.SimDtmfDigit(0, 0, '6'));
  EXPECT_EQ(Number(0), "56");
  EXPECT_STREQ(TqmGetCallerIdA(0), "56");
  // Without the capability the caller-ID exports refuse.
  char out[300];
  EXPECT_EQ(TqmGetCallerId(3, out), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 3);
  EXPECT_EQ(LastErrText(), "operation not supported by specified channel!");
  EXPECT_EQ(TqmChkOpCallerId(3), 0);
  EXPECT_EQ(TqmChkOpCallerId(1), 1);

  // A frame longer than the raw field is cut to it.
  Bytes huge = Mdmf({Param(2, std::string(200, '9')), Param(7, std::string(100, 'N'))});
  huge.resize(400, 0x20);
  Frame(1, huge);
  EXPECT_EQ(TqmGetCallerIdEx(1, raw.data()), 255);
  EXPECT_EQ(TqmClearCallerIdEx(1), 0);
  EXPECT_EQ(TqmGetCallerIdEx(1, raw.data()), 0);
  EXPECT_EQ(TqmClearCallerId(1), 0);
  EXPECT_EQ(Number(1), "");
}

TEST(CallerIdParse, FramesOfEveryShapeFillTheirFieldsWithinBounds) {
  struct Case {
    const char* name;
    Bytes frame;
    int32_t result;
    std::string number, dateTime, name_;
  };
  const Bytes sdmf = Sdmf("5551234");
  Bytes badSdmf = sdmf;
  badSdmf.back() ^= 0x55;
  const Bytes mdmf = Mdmf({Param(1, "12271605"), Param(2, "0123"), Param(7, "ALICE")});
  Bytes badMdmf = mdmf;
  badMdmf.back() ^= 0x55;
  const Case cases[] = {
      {"single, right", sdmf, 1, "5551234", "12271605", ""},
      {"single behind three other bytes", Join3({0x55, 0x55, 0x55}, sdmf), 1, "5551234", "12271605", ""},
      {"single, wrong checksum", badSdmf, 1, "5551234*", "12271605", ""},
      {"single, truncated", Bytes(sdmf.begin(), sdmf.end() - 3), 1, "5551", "12271605", ""},
      {"single, date only", WithChecksum({0x04, 8, '1', '2', '2', '7', '1', '6', '0', '5'}), 1, "", "", ""},
      {"multiple, right", mdmf, 1, "0123", "12271605", "ALICE"},
      {"multiple, wrong checksum", badMdmf, 1, "0123*", "12271605*", "ALICE*"},
      {"multiple, truncated in the name", Bytes(mdmf.begin(), mdmf.end() - 2), -1, "", "", ""},
      {"multiple, a parameter past the end", WithChecksum({0x80, 4, 2, 9, '1', '2'}), -1, "", "", ""},
      {"multiple, reason for no number", Mdmf({Param(4, "O"), Param(8, "P")}), 1, "O", "", "P"},
      {"no type byte", Bytes{0x11, 0x22, 0x33, 0x44, 0x04, 1, 1}, -1, "", "", ""},
      {"zero length", Bytes{0x04, 0, 0xFC}, -1, "", "", ""},
      {"type 0, right", WithChecksum({0x00, 2, 2, 0}), 1, "", "", ""},
      {"oversized name and date are cut to their fields",
       Mdmf({Param(1, std::string(60, '1')), Param(2, std::string(100, '2')), Param(7, std::string(70, 'N'))}), 1,
       std::string(100, '2'), std::string(49, '1'), std::string(49, 'N')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char number[vxq::kCallerIdFieldSize] = {};
    char dateTime[vxq::kCidParseDateTimeSize] = {};
    char name[vxq::kCidParseNameSize] = {};
    EXPECT_EQ(vxq::ParseCallerId(c.frame.data(), uint32_t(c.frame.size()), number, dateTime, name), c.result);
    if (c.result != 1) continue;
    EXPECT_EQ(std::string(number), c.number);
    EXPECT_EQ(std::string(dateTime), c.dateTime);
    EXPECT_EQ(std::string(name), c.name_);
  }
  EXPECT_EQ(vxq::CheckCallerIdChecksum(sdmf.data(), uint32_t(sdmf.size())), 1u);
  EXPECT_EQ(vxq::CheckCallerIdChecksum(badSdmf.data(), uint32_t(badSdmf.size())), 0u);
  EXPECT_EQ(vxq::CheckCallerIdChecksum(sdmf.data(), uint32_t(sdmf.size() - 1)), 0u);
}

TEST_F(RingCallerIdTest, TheCallerIdBetweenTheRingsArrivesAsFsk) {
  for (int multiple : {0, 1}) {
    SCOPED_TRACE(multiple);
    ASSERT_EQ(TqmClearCallerId(1), 0);
    Ring(1, 60, 45);
    ASSERT_EQ(sim_.SimSourceCallerId(0, 1, "5551234", "ALICE", multiple), 0);
    StepTicks(0, 150);
    Ring(1, 60, 45);
    EXPECT_EQ(TqmGetRingCount(1), 2);
    EXPECT_EQ(Number(1), "5551234");
    EXPECT_EQ(Name(1), multiple != 0 ? "ALICE" : "");
    SimFskStatus st{};
    ASSERT_EQ(sim_.SimGetFskStatus(0, 1, &st), 0);
    EXPECT_EQ(st.caller_id_receiver_on, 0);  // closed once the frame came
    StepTicks(0, 760);                        // the sequence ends: the receiver is open again
    ASSERT_EQ(sim_.SimGetFskStatus(0, 1, &st), 0);
    EXPECT_EQ(st.caller_id_receiver_on, 1);
  }
}

// The simulator's exchange ring: 400 ms bursts (50 ticks of 8 ms), 1400 ms
// gaps (175 ticks), the caller ID in the first gap; the driver sees the call
// after two bursts. rings 0 stops a ring with the signal low.
TEST_F(RingCallerIdTest, TheExchangesRingBringsTheCallWithItsCallerId) {
  auto flag = [this](int32_t ch) {
    int64_t v = -1;
    EXPECT_EQ(sim_.SimGetValue(0, ch, "HwGetRingFlag", &v), 1);
    return v;
  };
  ASSERT_EQ(sim_.SimExchangeRing(0, 1, "5551234", "ALICE", 2), 0);
  // {ticks stepped so far, the ring signal then}
  const std::pair<uint32_t, int64_t> timeline[] = {{1, 1},   {49, 1},  {50, 0},  {225, 0},
                                                   {226, 1}, {274, 1}, {275, 0}, {600, 0}};
  uint32_t done = 0;
  for (const auto& [at, on] : timeline) {
    StepTicks(0, at - done);
    done = at;
    EXPECT_EQ(flag(1), on) << "after " << at << " ticks";
  }
  EXPECT_EQ(TqmGetRingCount(1), 2);
  EXPECT_EQ(TqmGetChState(1), S_CALL_RINGING);
  EXPECT_EQ(Number(1), "5551234");
  EXPECT_EQ(Name(1), "ALICE");

  // Stopped half-way through a burst: the signal drops and stays low.
  ASSERT_EQ(sim_.SimExchangeRing(0, 2, nullptr, nullptr, 3), 0);
  StepTicks(0, 10);
  EXPECT_EQ(flag(2), 1);
  ASSERT_EQ(sim_.SimExchangeRing(0, 2, nullptr, nullptr, 0), 0);
  EXPECT_EQ(flag(2), 0);
  StepTicks(0, 300);
  EXPECT_EQ(flag(2), 0);

  EXPECT_EQ(sim_.SimExchangeRing(0, 1, nullptr, nullptr, -1), -1);
  EXPECT_EQ(sim_.SimExchangeRing(0, 99, nullptr, nullptr, 1), -1);
  EXPECT_EQ(sim_.SimExchangeRing(0, 1, "123456789012345678901", nullptr, 1), -1);
}

// The station's caller ID leaves through the modulator: the single data
// message TqmStartRingWithCIDStr builds, read by minimodem, and a multiple
// data message the application framed with TqmTransFskData, read by
// multimon-ng (in V.23) and minimodem (in Bell 202).
TEST_F(RingCallerIdTest, AStationsCallerIdGoesOutThroughTheModulator) {
  struct Case {
    const char* name;
    int32_t f0, f1;
    bool multiple;
    std::string command;  // on {wav}, 8 kHz, or {raw}, 22050 Hz 16-bit
    std::vector<std::string> expected;
  };
  // minimodem's default confidence takes the first frame fit it finds; with
  // mark runs between the fields it then misreads a character now and then
  // (which one depends on the clock digits in the message). A stricter
  // threshold makes it search for the best fit.
  const Case cases[] = {
      {"single, Bell 202, minimodem", 2200, 1200, false, "minimodem --rx -q -c 2.0 -f {wav} callerid", {"5551234"}},
      {"multiple, Bell 202, minimodem", 2200, 1200, true, "minimodem --rx -q -c 2.0 -f {wav} callerid",
       {"5551234", "ALICE"}},
      {"multiple, V.23, multimon-ng", 2100, 1300, true, "multimon-ng -q -t raw -a CLIPFSK {raw}",
       {"CID=5551234", "CNT=ALICE"}},
  };
  const Bytes mdmf = Mdmf({Param(1, "12271605"), Param(2, "5551234"), Param(7, "ALICE")});
  const int32_t ch = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(TqmSetFskPara(c.f0, c.f1, 1200, 128), 0);
    // A pause long enough for the whole message: the next ring would cut it.
    ASSERT_EQ(TqmSetRingPeriod(ch, 400, 2000), 0);
    const uint64_t from = sim_.SimSinkLength(1, 0);
    if (c.multiple) {
      Bytes bits(200, 0);
      const int32_t n = TqmTransFskData(mdmf.data(), int32_t(mdmf.size()), 300, 180, bits.data());
      ASSERT_EQ(n, int32_t(300 + 180 + 10 * mdmf.size() + 16));
      ASSERT_EQ(TqmStartRingWithFskCID(ch, bits.data(), n, 300), 0) << LastErrText();
    } else {
      ASSERT_EQ(TqmStartRingWithCIDStr(ch, "5551234", 7, 300), 0) << LastErrText();
    }
    bool started = false;
    for (int i = 0; i < 600; ++i) {
      StepTicks(1, 8);
      vxq::OnRecPlayTimer(vxqtest::kTestTimerId, 0);
      if (vxq::LoadPlayType(Ch(ch)->Play) == vxq::PLAY_FSK) started = true;
      if (started && vxq::LoadPlayType(Ch(ch)->Play) == vxq::PLAY_IDLE) break;
    }
    ASSERT_TRUE(started);
    EXPECT_EQ(vxqtest::DrainEvents({E_PROC_SendFSK}, ch), (std::vector<Event>{{E_PROC_SendFSK, ch, 0}}));
    ASSERT_EQ(TqmStopRing(ch), 0);
    const uint64_t length = sim_.SimSinkLength(1, 0);
    Bytes line(size_t(length - from));
    line.resize(sim_.SimSinkRead(1, 0, from, line.data(), uint32_t(line.size())));
    vxqtest::WriteBytes(Path("cid.al"), line);
    Tool("sox -t al -r 8000 -c 1 {cid.al} -t wav -e signed -b 16 {cid.wav} pad 0.2 0.2");
    Tool("sox {cid.wav} -t raw -r 22050 -e signed -b 16 {cid.raw}");
    std::string command = c.command;
    const size_t at = command.find('{');
    command.replace(at, 5, vxqtest::Quoted(Path(command.compare(at, 5, "{wav}") == 0 ? "cid.wav" : "cid.raw")));
    const vxqtest::ToolRun r = vxqtest::RunTool(command);
    for (const std::string& e : c.expected) EXPECT_NE(r.out.find(e), std::string::npos) << e << " in " << r.out;
  }
}

}  // namespace
