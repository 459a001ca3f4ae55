// The TUP monitor on tables set up by hand (tests/support/
// ss7_spy_circuits_fixture.h), its MSUs written by the tests' own TUP
// codec (tup_wire), which shares nothing with the driver.
#include "monitor/tup_monitor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ss7_spy_circuits_fixture.h"
#include "tests/support/tup_wire.h"

namespace {

using Bytes = std::vector<uint8_t>;
using vxqtest::TupMsg;

Bytes Tup(TupMsg m, uint32_t ts = 1) {
  m.cic = vxqtest::TupCic(vxqtest::kSs7SpyTestCicPcm, ts);
  return vxqtest::TupEncode(vxqtest::TupLabel{8, 0x010203, 0x040506}, m);
}
TupMsg Named(const std::string& name) {
  TupMsg m;
  m.name = name;
  return m;
}
TupMsg Iai(const std::string& address, const std::string& additional, const std::string& calling,
           const std::string& original) {
  TupMsg m = Named("IAI");
  m.category = 10;
  m.address = address;
  m.firstIndicators = uint8_t((additional.empty() ? 0 : 4) | (calling.empty() ? 0 : 16) | (original.empty() ? 0 : 32));
  m.additionalCalling = {true, 3, additional};
  m.calling = {true, 3, calling};
  m.original = {true, 3, original};
  return m;
}

class TupMonitorTest : public vxqtest::Ss7SpyCircuitsTest {
 protected:
  static void On(uint32_t dir, const Bytes& m) { vxq::TupSpyOnLinkMsu(dir, m.data(), uint32_t(m.size())); }
};

// A call with the far end: IAI with calling and original called numbers,
// SAM and SAO appends, ACM setting KB, answer and clear; the numbers as the
// tests' codec reads the same MSUs.
TEST_F(TupMonitorTest, ACallWithItsNumbersAsTheCodecReadsThem) {
  vxq::ChannelRecord* ch = Slot(0).Ch0;
  const Bytes iai = Tup(Iai("1234", "", "87654321", "555"));
  const vxqtest::TupDecoded read = vxqtest::TupDecode(iai);
  ASSERT_TRUE(read.ok) << read.error;
  On(0, iai);
  EXPECT_EQ(States(0), (std::vector<uint16_t>{105, 0}));
  EXPECT_EQ(Called(ch), read.msg.address);
  EXPECT_EQ(Calling(ch), read.msg.calling.digits);
  EXPECT_EQ(Redirected(ch), read.msg.original.digits);
  EXPECT_EQ(ch->OwnCallData.KD, 10);
  EXPECT_EQ(ch->OwnCallData.KA, 10);
  TupMsg sam = Named("SAM");
  sam.address = "56";
  On(0, Tup(sam));
  TupMsg sao = Named("SAO");
  sao.address = "7";
  On(0, Tup(sao));
  EXPECT_EQ(Called(ch), "1234567");
  TupMsg acm = Named("ACM");
  acm.octet = 0x16;
  On(1, Tup(acm));
  EXPECT_EQ(States(0), (std::vector<uint16_t>{2, 0}));
  EXPECT_EQ(ch->OwnCallData.KB, 0x16);
  On(0, Tup(sao));  // after ACM: nothing
  EXPECT_EQ(Called(ch), "1234567");
  On(1, Tup(Named("ANC")));
  EXPECT_EQ(States(0), (std::vector<uint16_t>{3, 0}));
  EXPECT_EQ(vxq::LoadShared(Slot(0).ActiveCh), ch);
  On(0, Tup(Named("CLF")));
  EXPECT_EQ(States(0), (std::vector<uint16_t>{0, 0}));
  // GSM appends the calling line identity in 105 only.
  On(1, Tup(Iai("99", "", "", "")));
  TupMsg gsm = Named("GSM");
  gsm.octet = 0x03;
  gsm.category = 1;
  gsm.calling = {true, 3, "4321"};
  On(0, Tup(gsm));  // from the wrong side
  On(1, Tup(gsm));
  EXPECT_EQ(Calling(Slot(0).Ch1), "4321");
  EXPECT_EQ(Calling(ch), "87654321");  // Ch0's call block untouched
}

// The state machine's rows, each from a given state of both channels.
TEST_F(TupMonitorTest, TheStateMachineByHeadingAndDirection) {
  struct Case {
    const char* name;
    uint16_t from0, from1;
    uint32_t dir;
    std::string message;
    uint16_t to0, to1;
  };
  const Case cases[] = {
      {"ANU without IAM", 0, 0, 1, "ANU", 0, 0},
      {"ANN in 105", 105, 0, 1, "ANN", 3, 0},
      {"answer from the calling side", 2, 0, 0, "ANC", 0, 0},
      {"ACM in 3 clears", 3, 0, 1, "ACM", 0, 0},
      {"ACM from the calling side", 105, 0, 0, "ACM", 0, 0},
      {"GRQ from the calling side", 105, 0, 0, "GRQ", 0, 0},
      {"GRQ from the other side", 105, 0, 1, "GRQ", 105, 0},
      {"SEC", 3, 105, 1, "SEC", 0, 0},
      {"DPN", 2, 2, 0, "DPN", 0, 0},
      {"CBK", 3, 3, 1, "CBK", 0, 0},
      {"CCL", 3, 3, 0, "CCL", 0, 0},
      {"RLG", 3, 3, 1, "RLG", 0, 0},
      {"RSC", 3, 3, 0, "RSC", 0, 0},
      {"BLO changes nothing", 3, 3, 0, "BLO", 3, 3},
      {"MGB changes nothing", 3, 3, 0, "MGB", 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vxq::StoreShared(Slot(0).Ch0->OwnCallData.ChState, c.from0);
    vxq::StoreShared(Slot(0).Ch1->OwnCallData.ChState, c.from1);
    On(c.dir, Tup(Named(c.message)));
    EXPECT_EQ(States(0), (std::vector<uint16_t>{c.to0, c.to1}));
  }
  // The national headings 0x1E and 0x2E and the unsuccessful 0xF5 (EUM) clear too.
  for (uint8_t h : {0x1E, 0x2E, 0xF5}) {
    SCOPED_TRACE(int(h));
    SetAll(3);
    Bytes m = Tup(Named("ANU"));
    m[9] = h;
    On(0, m);
    EXPECT_EQ(States(0), (std::vector<uint16_t>{0, 0}));
  }
}

// Numbers are bounded and every read stays inside the MSU: an IAI block
// running past the end ends the parse with what was read before it; the
// called digits stop at 51; a short message reads nothing past its end.
TEST_F(TupMonitorTest, NumbersAreBoundedAndReadsStayInsideTheMsu) {
  vxq::ChannelRecord* ch = Slot(0).Ch0;
  const Bytes full = Tup(Iai("123", "11", "2222", "333"));
  for (size_t cut = 10; cut < full.size(); ++cut) {
    SCOPED_TRACE(cut);
    On(0, Bytes(full.begin(), full.begin() + long(cut)));
    EXPECT_EQ(States(0)[0], 105);
    EXPECT_LE(Called(ch).size(), 3u);
    const std::string calling = Calling(ch);  // a block is read whole or not at all
    EXPECT_TRUE(calling.empty() || calling == "11" || calling == "2222") << calling;
    EXPECT_EQ(Redirected(ch), "");
  }
  On(0, full);
  EXPECT_EQ(Calling(ch), "2222");  // the second block replaces the first
  EXPECT_EQ(Redirected(ch), "333");
  // SAMs of 15 signals: past 51 called digits the rest is dropped.
  On(0, Tup(Iai("", "", "", "")));
  TupMsg sam = Named("SAM");
  sam.address = "123456789012345";
  for (int i = 0; i < 4; ++i) On(0, Tup(sam));
  EXPECT_EQ(Called(ch).size(), 51u);
  TupMsg sao = Named("SAO");
  sao.address = "9";
  On(0, Tup(sao));
  EXPECT_EQ(Called(ch).size(), 51u);
  // A SAM whose count runs past the end: only the signals inside it.
  On(0, Tup(Iai("", "", "", "")));
  Bytes cut = Tup(sam);
  cut.resize(13);
  On(0, cut);
  EXPECT_EQ(Called(ch), "1234");
}

// GRS resets its range (0: the 30 slots) around the signalling timeslot; a
// set leaving service clears every circuit of its TUP list.
TEST_F(TupMonitorTest, GroupResetsAndTheSetLeavingService) {
  struct Case {
    const char* name;
    uint32_t ts;
    uint8_t range;
    int first, last;
  } const cases[] = {{"range 5 at timeslot 14", 14, 5, 13, 17}, {"range 0 from timeslot 1", 1, 0, 0, 28},
                     {"range 1 at timeslot 30", 30, 1, 28, 29}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetAll(3);
    TupMsg grs = Named("GRS");
    grs.range = c.range;
    On(0, Tup(grs, c.ts));
    for (int i = 0; i < 30; ++i) {
      const uint16_t want = i >= c.first && i <= c.last ? 0 : 3;
      EXPECT_EQ(States(i), (std::vector<uint16_t>{want, want})) << "slot " << i;
    }
  }
  SetAll(3);
  vxq::TupSpyGroupMessage(0, 4);
  EXPECT_EQ(States(0), (std::vector<uint16_t>{3, 3}));
  vxq::TupSpyGroupMessage(0, 5);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(States(i), (std::vector<uint16_t>{0, 0})) << i;
}

}  // namespace
