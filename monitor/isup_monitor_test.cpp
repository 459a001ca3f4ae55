// The ISUP monitor on tables set up by hand: link PCMs 0 and 1 (one link
// trunk, the two directions of link set 0), circuit trunk 1 on PCMs 2 and
// 3 (E1, signalling timeslot 16) on the set's ISUP list as CIC-PCM 1. The
// MSUs go in as the dispatch hands them on (24-bit label, SIO first).
#include "monitor/isup_monitor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "e1/pcm/pcm_link_table.h"
#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"
#include "monitor/spy_tables.h"
#include "monitor/ss7_spy_circuits.h"
#include "tests/support/ss7_spy_circuits_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t IAM = 1, SAM = 2, INF = 4, ACM = 6, CON = 7, ANM = 9, REL = 12, RLC = 16, GRS = 23, CGB = 24,
                  CGU = 25;
constexpr uint16_t kCicPcm = vxqtest::kSs7SpyTestCicPcm;

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Digits as BCD octets, low nibble first; with their odd bit.
Bytes Bcd(const std::string& d) {
  Bytes out((d.size() + 1) / 2, 0);
  for (size_t i = 0; i < d.size(); ++i) {
    const uint8_t v = uint8_t(d[i] == 'F' ? 15 : d[i] - '0');
    out[i / 2] |= uint8_t(i % 2 == 0 ? v : v << 4);
  }
  return out;
}
uint8_t Odd(const std::string& d) { return d.size() % 2 != 0 ? 0x80 : 0x00; }

Bytes Msu(uint32_t ts, uint8_t type, const Bytes& rest = {}, uint16_t cicPcm = kCicPcm) {
  const uint16_t cic = uint16_t(cicPcm << 5 | ts);
  return Bytes{0x85, 3, 2, 1, 6, 5, 4, 0, uint8_t(cic), uint8_t(cic >> 8), type} + rest;
}
// A number parameter: code, length, odd bit and nature, plan, digits.
Bytes Number(uint8_t code, const std::string& d) {
  const Bytes digits = Bcd(d);
  return Bytes{code, uint8_t(2 + digits.size()), uint8_t(Odd(d) | 0x03), 0x10} + digits;
}
// An IAM: fixed part, the called number, then the optional parameters.
Bytes Iam(uint32_t ts, const std::string& called, const Bytes& optional = {}) {
  const Bytes digits = Bcd(called);
  const uint8_t n = uint8_t(2 + digits.size());
  Bytes b = {0x00, 0x20, 0x01, 0x0A, 0x00, 0x02, uint8_t(optional.empty() ? 0 : n + 2), n, uint8_t(Odd(called) | 0x03),
             0x10};
  return Msu(ts, IAM, b + digits + optional + (optional.empty() ? Bytes{} : Bytes{0x00}));
}
Bytes Sam(uint32_t ts, const std::string& d) {
  const Bytes digits = Bcd(d);
  return Msu(ts, SAM, Bytes{0x01, uint8_t(1 + digits.size()), Odd(d)} + digits);
}
Bytes RangeMessage(uint32_t ts, uint8_t type, uint8_t range, int indicator = -1) {
  Bytes b = indicator >= 0 ? Bytes{uint8_t(indicator), 0x01, 0x02, range, 0xFF} : Bytes{0x01, 0x02, range, 0xFF};
  return Msu(ts, type, b);
}

class IsupMonitorTest : public vxqtest::Ss7SpyCircuitsTest {
 protected:
  // An MSU arriving on link PCM dir (0: Ch0's direction, 1: Ch1's).
  static void On(uint32_t dir, const Bytes& m) { vxq::IsupSpyOnLinkMsu(dir, m.data(), uint32_t(m.size())); }
  static void OnMapped(const Bytes& m) { vxq::IsupSpyOnMappedMsu(0, m.data(), uint32_t(m.size())); }
};

// A call out in Ch0's direction: Ch0 goes 105, 2, 3, 0 and becomes the
// active channel, Ch1 stays 0; the numbers land in Ch0's call block; the
// release empties both DTMF buffers. The same call the other way round
// runs on Ch1.
TEST_F(IsupMonitorTest, ACallRunsOnTheChannelOfTheIamsDirection) {
  for (uint32_t out : {0u, 1u}) {
    SCOPED_TRACE(out);
    vxq::ChannelRecord* caller = out == 0 ? Slot(0).Ch0 : Slot(0).Ch1;
    vxq::ChannelRecord* other = out == 0 ? Slot(0).Ch1 : Slot(0).Ch0;
    On(out, Iam(1, "12345", Number(0x0A, "8765") + Number(0x28, "555") + Number(0x0B, "4321")));
    EXPECT_EQ(State(caller), 105);
    EXPECT_EQ(State(other), 0);
    EXPECT_EQ(vxq::LoadShared(Slot(0).ActiveCh), caller);
    EXPECT_EQ(Called(caller), "12345");
    EXPECT_EQ(Calling(caller), "8765");
    EXPECT_EQ(Redirected(caller), "4321");  // the later of the two
    EXPECT_EQ(caller->OwnCallData.FirstPhoNum[4], '\0');
    On(out, Sam(1, "67"));
    EXPECT_EQ(Called(caller), "1234567");
    On(1 - out, Msu(1, ACM, {0x14, 0x04, 0x00}));
    EXPECT_EQ(State(caller), 2);
    On(1 - out, Msu(1, ANM, {0x00}));
    EXPECT_EQ(State(caller), 3);
    EXPECT_EQ(State(other), 0);
    for (vxq::ChannelRecord* ch : {caller, other}) ch->RxDtmf.WriteIndex = 3;  // digits waiting
    On(1 - out, Msu(1, REL, {0x02, 0x00, 0x02, 0x80, 0x90}));
    EXPECT_EQ(States(0), (std::vector<uint16_t>{0, 0}));
    for (vxq::ChannelRecord* ch : {caller, other}) EXPECT_EQ(ch->RxDtmf.ReadIndex, ch->RxDtmf.WriteIndex);
    EXPECT_EQ(vxq::LoadShared(Slot(0).ActiveCh), caller);  // a state of 0 moves nothing
    On(out, Msu(1, RLC));
  }
}

// The state machine's rows, each from a given state of both channels.
TEST_F(IsupMonitorTest, TheStateMachineByMessageAndDirection) {
  struct Case {
    const char* name;
    uint16_t from0, from1;
    uint32_t dir;
    Bytes msu;
    uint16_t to0, to1;
  };
  const Case cases[] = {
      {"ANM without IAM", 0, 0, 1, Msu(1, ANM), 0, 0},
      {"CON answers too", 105, 0, 1, Msu(1, CON), 3, 0},
      {"answer in 3 stays 3", 3, 0, 1, Msu(1, ANM), 3, 0},
      {"answer from the calling side", 2, 0, 0, Msu(1, ANM), 0, 0},
      {"ACM in 3 clears", 3, 0, 1, Msu(1, ACM), 0, 0},
      {"ACM in 0 stays", 0, 0, 1, Msu(1, ACM), 0, 0},
      {"ACM from the calling side", 105, 0, 0, Msu(1, ACM), 0, 0},
      {"IAM from the other side", 0, 0, 1, Iam(1, "1"), 0, 105},
      {"REL from either side", 3, 105, 1, Msu(1, REL), 0, 0},
      {"RSC", 3, 3, 0, Msu(1, 18), 0, 0},
      {"CGU changes nothing", 3, 3, 0, RangeMessage(1, CGU, 3, 0x01), 3, 3},
      {"unknown type", 2, 2, 0, Msu(1, 0x2C), 2, 2},
      {"CIC-PCM on no list", 3, 3, 0, Msu(1, REL, {}, 2), 3, 3},
      {"the signalling timeslot", 3, 3, 0, Msu(16, REL), 3, 3},
      {"no message type", 3, 3, 0, Bytes{0x85, 3, 2, 1, 6, 5, 4, 0, 1, 0}, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int slot = c.msu.size() > 8 ? vxq::Ss7SpySlotOfTimeslot(2, c.msu[8] & 31) : 0;
    const int s = slot < 0 ? 14 : slot;  // the signalling timeslot: look at its neighbour
    vxq::StoreShared(Slot(s).Ch0->OwnCallData.ChState, c.from0);
    vxq::StoreShared(Slot(s).Ch1->OwnCallData.ChState, c.from1);
    On(c.dir, c.msu);
    EXPECT_EQ(States(s), (std::vector<uint16_t>{c.to0, c.to1}));
  }
}

// Numbers: the bounds of the called, calling and redirected-from fields,
// SAM only in 105, INF appending, and every read inside the MSU.
TEST_F(IsupMonitorTest, NumbersAreBoundedAndEveryReadStaysInsideTheMsu) {
  vxq::ChannelRecord* ch = Slot(0).Ch0;
  const std::string d51(51, '7'), d52(52, '7');
  On(0, Iam(1, d52, Number(0x0A, "99")));
  EXPECT_EQ(State(ch), 105);
  EXPECT_EQ(Called(ch), "");
  EXPECT_EQ(Calling(ch), "");
  On(0, Iam(1, d51));
  EXPECT_EQ(Called(ch), d51);
  On(0, Sam(1, "1"));
  EXPECT_EQ(Called(ch), d51);  // past 51: nothing added
  // Codes above 9 are dropped, the odd filler ignored.
  On(0, Iam(1, "12F3"));
  EXPECT_EQ(Called(ch), "123");
  // After ACM, SAM adds nothing.
  On(0, Iam(1, "12"));
  On(1, Msu(1, ACM));
  On(0, Sam(1, "34"));
  EXPECT_EQ(Called(ch), "12");
  // INF appends the calling number; a total above 255 adds nothing.
  On(0, Iam(1, "5", Number(0x0A, std::string(250, '1'))));
  On(1, Msu(1, INF, Bytes{0x00, 0x00, 0x01} + Number(0x0A, "234") + Bytes{0x00}));
  EXPECT_EQ(Calling(ch), std::string(250, '1') + "234");
  On(1, Msu(1, INF, Bytes{0x00, 0x00, 0x01} + Number(0x0A, "8765") + Bytes{0x00}));
  EXPECT_EQ(Calling(ch).size(), 253u);
  // The redirected-from number keeps 50 digits and its terminating 0.
  On(0, Iam(1, "5", Number(0x0B, std::string(60, '3'))));
  EXPECT_EQ(Redirected(ch), std::string(50, '3'));
  EXPECT_EQ(ch->OwnCallData.FirstPhoNum[50], '\0');
  // Cut MSUs: each parse keeps what it had read when the MSU ended.
  const Bytes full = Iam(1, "123456", Number(0x0A, "8765"));
  for (size_t cut = 11; cut < full.size(); ++cut) {
    SCOPED_TRACE(cut);
    On(0, Bytes(full.begin(), full.begin() + long(cut)));
    EXPECT_EQ(State(ch), 105);
    EXPECT_EQ(Called(ch), cut >= 24 ? "123456" : "");
    EXPECT_EQ(Calling(ch), cut >= 30 ? "8765" : "");
  }
  On(0, Iam(1, "12"));
  const Bytes sam = Sam(1, "89");
  for (size_t cut = 10; cut < sam.size(); ++cut) On(0, Bytes(sam.begin(), sam.begin() + long(cut)));
  EXPECT_EQ(Called(ch), "12");
  On(0, sam);
  EXPECT_EQ(Called(ch), "1289");
  // A parameter length past the end, a SAM pointer past the end.
  Bytes bad = Iam(1, "12", Number(0x0A, "8765"));
  bad[bad.size() - 6] = 40;
  On(0, bad);
  EXPECT_EQ(Called(ch), "12");
  EXPECT_EQ(Calling(ch), "");
  On(0, Msu(1, SAM, {0x30, 0x02, 0x00, 0x11}));
  EXPECT_EQ(Called(ch), "12");
}

// GRS and CGB reset a range of circuits around the signalling timeslot;
// CGB only for a hardware failure; the range is capped at 29.
TEST_F(IsupMonitorTest, GroupResetsCoverTheirRangeAroundTheSignallingTimeslot) {
  struct Case {
    const char* name;
    Bytes msu;
    uint32_t signallingTs;
    int first, last;  // slots reset, -1 none
  };
  const Case cases[] = {
      {"GRS range 5 at timeslot 14", RangeMessage(14, GRS, 5), 16, 13, 17},
      {"GRS range 0", RangeMessage(3, GRS, 0), 16, 2, 2},
      {"GRS with the signalling timeslot at 1", RangeMessage(14, GRS, 5), 1, 12, 17},
      {"GRS range capped at 29", RangeMessage(1, GRS, 40), 16, 0, 28},
      {"CGB for a hardware failure", RangeMessage(20, CGB, 2, 0x01), 16, 18, 20},
      {"CGB for maintenance", RangeMessage(20, CGB, 2, 0x00), 16, -1, -1},
      {"GRS range parameter past the end", Msu(14, GRS, {0x05, 0x02}), 16, -1, -1},
      {"CGB cut before its pointer", Msu(20, CGB, {0x01}), 16, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetAll(3);
    vxq::PcmLinkTable[2].Ss7SignalingTs = c.signallingTs;
    On(0, c.msu);
    for (int i = 0; i < 30; ++i) {
      const uint16_t want = c.first >= 0 && i >= c.first && i <= c.last ? 0 : 3;
      EXPECT_EQ(States(i), (std::vector<uint16_t>{want, want})) << "slot " << i;
    }
  }
}

// The slot of a timeslot: around the signalling timeslot on a 30-channel
// PCM, timeslot - 1 on a 31-channel one.
TEST_F(IsupMonitorTest, TheSlotOfATimeslotFollowsTheChannelCount) {
  struct Case {
    uint16_t maxCh;
    uint32_t ts;
    int slot;
  } const cases[] = {{30, 1, 0}, {30, 15, 14}, {30, 16, -1}, {30, 17, 15}, {30, 31, 29},
                     {31, 1, 0}, {31, 16, 15}, {31, 17, 16}, {31, 31, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.maxCh << " " << c.ts);
    vxq::PcmLinkTable[2].PcmMaxCh = c.maxCh;
    SetAll(0);
    On(0, Iam(c.ts, "1"));
    for (int i = 0; i < vxq::kSpySlots; ++i) {
      EXPECT_EQ(State(Slot(i).Ch0), i == c.slot ? 105 : 0) << "slot " << i;
    }
  }
}

// A set leaving service clears every circuit of its ISUP list (30 on E1);
// coming into service changes nothing.
TEST_F(IsupMonitorTest, ASetLeavingServiceClearsEveryCircuit) {
  SetAll(3);
  vxq::IsupSpyGroupMessage(0, 4);
  EXPECT_EQ(States(5), (std::vector<uint16_t>{3, 3}));
  vxq::IsupSpyGroupMessage(1, 5);  // no such set
  EXPECT_EQ(States(5), (std::vector<uint16_t>{3, 3}));
  vxq::IsupSpyGroupMessage(0, 5);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(States(i), (std::vector<uint16_t>{0, 0})) << i;
  EXPECT_EQ(States(30), (std::vector<uint16_t>{3, 3}));  // no circuit of an E1 trunk
}

// The CIC map path: the mapped PCM's trunk and timeslot, f from the mapped
// PCM; entries naming a PCM outside the table or of no trunk are ignored,
// and so is an MSU matching no entry.
TEST_F(IsupMonitorTest, TheCicMapFindsTheCircuitAndBadEntriesAreIgnored) {
  // DPC 1.2.3 and OPC 4.5.4 in the MSU read most significant first.
  vxq::CicMapRecord maps[3] = {
      {{1, 2, 3}, {4, 5, 6}, 1, 1, 3, 5},     // CIC 1/1 -> PCM 3 timeslot 5
      {{1, 2, 3}, {4, 5, 6}, 1, 2, 40, 5},    // a PCM outside the table
      {{1, 2, 3}, {4, 5, 6}, 1, 3, 1, 5},     // cic 1/3: PCM 1 carries a link, of no circuit trunk
  };
  vxq::CicMapTable = maps;
  vxq::TotalCicMap = 3;
  vxq::PcmLinkTable[1].SpyPcm = vxq::kSpyNoPcm;
  OnMapped(Iam(1, "42"));
  // PCM 3 is the trunk's second direction: f 0 for Ch1.
  EXPECT_EQ(States(4), (std::vector<uint16_t>{0, 105}));
  EXPECT_EQ(Called(Slot(4).Ch1), "42");
  SetAll(0);
  for (uint32_t ts : {2u, 3u, 4u}) OnMapped(Iam(ts, "42"));
  Bytes otherDpc = Iam(1, "42");
  otherDpc[1] = 9;
  OnMapped(otherDpc);
  for (int i = 0; i < vxq::kSpySlots; ++i) EXPECT_EQ(States(i), (std::vector<uint16_t>{0, 0})) << i;
}

}  // namespace
