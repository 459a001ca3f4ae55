// ISUP on the E1 fixture against ss7srv: the circuits of a PCM with a board
// and of one without, their CIC base from the server, the refusals of the
// start, circuit selection under dual-seizure control, every builder's MSU
// read back by tshark from the server's capture, and received MSUs routed
// to the circuits, with hostile ones dropped before anything reads past
// them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/api/last_error.h"
#include "frame/life/driver_start.h"
#include "frame/seams/seam_call_log.h"
#include "platform/debug_output.h"
#include "ss7/isup/isup_call_events.h"
#include "ss7/isup/isup_codec.h"
#include "ss7/isup/isup_receive.h"
#include "ss7/isup/isup_tables.h"
#include "tests/support/isup_fixture.h"
#include "tests/support/isup_vectors.h"
#include "tests/support/ss7_fixture.h"
#include "tests/support/tshark_fields.h"

namespace {

using vxqtest::Event;
using vxqtest::IsupBytes;
using vxqtest::LastErrText;
using vxqtest::Ss7Locked;
using vxqtest::Ss7WaitUntil;

using vxqtest::AppChOfTs;
using vxqtest::IsupTest;
constexpr int32_t kIsupPcm = vxqtest::kIsupPcm;
constexpr int32_t kBoardless = vxqtest::kBoardlessSs7Pcm;
const auto Cic = IsupTest::Cic;

// Matches packets tshark could not read or had a warning or an error about.
constexpr char kBadPacket[] = "_ws.malformed or _ws.expert.severity >= 6291456";

// The calls of the circuit machine, the supervision and the group machine, in order.
std::vector<std::vector<int32_t>> MachineCalls() {
  std::vector<std::vector<int32_t>> out;
  for (const vxq::SeamCall& c : vxq::SeamCalls()) {
    if (c.Name == "IsupOnCicEvnt" || c.Name == "IsupOnCicSupervisionMsg" || c.Name == "IsupOnPcmEvnt") {
      out.push_back({c.Board, c.Ch, c.Arg});
    }
  }
  return out;
}

TEST_F(IsupTest, CircuitsOfABoardAndOfABoardlessPcmAndTheirCicBase) {
  ASSERT_NO_FATAL_FAILURE(StartIsup("CalloutCallerId=5550000\nCalloutCallerId[2]=5552222\n"));
  Ss7Locked([] {
    ASSERT_EQ(vxq::IsupPcmCount, 2u);
    // With a board, only the timeslots that have a channel; without, all but
    // the signalling timeslot.
    const vxq::IsupPcmRecord* board = vxq::IsupPcmOf(kIsupPcm);
    const vxq::IsupPcmRecord* none = vxq::IsupPcmOf(kBoardless);
    ASSERT_NE(board, nullptr);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(board->CicCount, 30u);
    EXPECT_EQ(none->CicCount, 31u);
    EXPECT_EQ(vxq::IsupCicCount(), 61u);
    EXPECT_EQ(vxq::IsupPcmOf(vxqtest::kTupPcm), nullptr);
    EXPECT_EQ(none->FirstCic[0].Ts, 0);
    EXPECT_EQ(none->FirstCic[16].Ts, 17);
    EXPECT_EQ(none->FirstCic[0].Ch, nullptr);
    EXPECT_EQ(board->FirstCic[0].Ts, 1);
    EXPECT_EQ(Cic(kIsupPcm, 16), nullptr);
    EXPECT_EQ(Cic(kIsupPcm, 0), nullptr);
    for (uint32_t ts : {1u, 15u, 17u, 31u}) {
      vxq::IsupCicRecord* c = Cic(kIsupPcm, ts);
      ASSERT_NE(c, nullptr) << ts;
      ASSERT_NE(c->Ch, nullptr);
      EXPECT_EQ(c->Ch->AppCh, AppChOfTs(ts));
      EXPECT_EQ(c->Ch->ChType, uint32_t(vxq::ISUP_CH));
      EXPECT_EQ(c->Ch->CallData, &c->CallData);
      EXPECT_EQ(c->Cic, ts);
      EXPECT_EQ(c->DualSeizureControl, uint32_t(vxq::CIRCUIT_UNDECIDED));
      EXPECT_EQ(c->CallData.AutoSendKB, 1u);
      // The PCM's own calling number, packed.
      EXPECT_EQ(c->Call.TxCallerIdCount, 7u);
      EXPECT_EQ(std::memcmp(c->Call.TxCallerId, "\x55\x25\x22\x02", 4), 0);
    }
    EXPECT_EQ(Cic(kBoardless, 5)->Call.TxCallerIdCount, 7u);  // the general one
  });
  // The application sees its channels unavailable until the destination is.
  EXPECT_EQ(TqmGetChState(AppChOfTs(1)), int32_t(vxq::S_CALL_UNAVAILABLE));
  EXPECT_EQ(TqmGetChType(AppChOfTs(1)), int32_t(vxq::ISUP_CH));

  // Without CIC base nothing is sent.
  ASSERT_NO_FATAL_FAILURE(Destination(0x0A0B0C, 0x010203));
  Ss7Locked([] { EXPECT_EQ(vxq::SendRlc(Cic(kIsupPcm, 1)), 0u); });
  EXPECT_EQ(LastErrText(), "Ss7 sending-MSU-buffer is full");
  EXPECT_EQ(TqmGetLastErrCode(), 6);

  // The base moves every CIC of the PCM; for a TUP PCM or an unknown
  // destination the server hears 64 and nothing changes.
  ASSERT_NO_FATAL_FAILURE(Base(kIsupPcm, 100));
  Ss7Locked([] {
    EXPECT_EQ(Cic(kIsupPcm, 1)->Cic, 101);
    EXPECT_EQ(Cic(kIsupPcm, 31)->Cic, 131);
    EXPECT_EQ(Cic(kBoardless, 1)->Cic, 1);
    EXPECT_EQ(vxq::IsupCicToTs(kIsupPcm, 117), 17);
    EXPECT_EQ(vxq::IsupCicToTs(kIsupPcm, 17), 255);
  });
  ASSERT_TRUE(srv_.Ok("isupbase 0 3 5"));
  ASSERT_TRUE(srv_.Ok("isupbase 7 2 9"));
  ASSERT_TRUE(srv_.WaitForCode(64, 2));
  const auto rejected = srv_.ReceivedOf(64);
  EXPECT_EQ(rejected[0].msg, (IsupBytes{64, 0, 3, 0}));
  EXPECT_EQ(rejected[1].msg, (IsupBytes{64, 7, 2, 0}));
  Ss7Locked([] {
    EXPECT_EQ(vxq::PcmLinkTable[vxqtest::kTupPcm].CicPcm, 0xFFFF);
    EXPECT_EQ(Cic(kIsupPcm, 1)->Cic, 101);
  });
  // With its base the PCM sends, with the CIC of the base.
  Ss7Locked([] { EXPECT_EQ(vxq::SendRlc(Cic(kIsupPcm, 1)), 1u); });
  ASSERT_TRUE(srv_.WaitForCode(5));
  const std::vector<IsupBytes> sent = SentMsus();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (IsupBytes{0x85, 0x03, 0x02, 0x01, 0x0C, 0x0B, 0x0A, 101 & 15, 101, 0, 0x10, 0}));
}

TEST_F(IsupTest, ABadIsupSectionFailsTheStartAndLeavesNoCircuit) {
  ASSERT_TRUE(srv_.Start()) << srv_.Error();
  struct Case {
    const char* what;
    std::string keys;
    std::string reason;
  };
  const Case cases[] = {
      {"a letter in the calling number", "CalloutCallerId=12a\n", "CalloutCallerId=12a\n\nphone number must be 0..9!"},
      {"location number over 50 octets", "LocationNumber=" + std::string(102, '3') + "\n", "\"LocationNumber=333"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = WriteConfig(vxqtest::E1FixtureConfig("", IsupSections(srv_, c.keys)));
    EXPECT_EQ(TqmStartCti(file.c_str(), nullptr), -1);
    const std::string text = LastErrText();
    EXPECT_EQ(text.rfind("Initialization failed \xef\xbc\x9a" "error in config file :\n\n" + file + "\n[ISUP]\n", 0), 0u)
        << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    EXPECT_EQ(vxq::IsupCicCount(), 0u);
    EXPECT_EQ(vxq::IsupPcmCount, 0u);
    EXPECT_EQ(vxq::IsupConfig.PhoNumRules, nullptr);
  }
}

TEST_F(IsupTest, SelectionPrefersControlledCircuitsLongestIdleAndOthersLastIdle) {
  ASSERT_NO_FATAL_FAILURE(StartIsup());
  vxq::SetSeamCallLog(true);
  auto Decide = [] {
    for (uint32_t i = 0; i < vxq::IsupCicCount(); ++i) vxq::IsupSetDualSeizureControl(vxq::IsupCicAt(i));
  };
  auto Idle = [](int32_t pcm, std::initializer_list<uint32_t> slots) {
    for (uint32_t ts : slots) {
      vxq::SetIsupCicState(Cic(pcm, ts), vxq::S_CALL_STANDBY);
      vxq::IsupIdleListAdd(Cic(pcm, ts));
    }
  };
  // Each chosen circuit is reserved by its machine.
  std::vector<int32_t> reserved;
  auto Take = [&](uint32_t mode, uint32_t value) {
    const int32_t i = vxq::IsupSearchIdleCallOutCh(mode, value);
    if (i < 0) return -1;
    const vxq::IsupCicRecord* c = vxq::IsupCicAt(uint32_t(i));
    if (c->CallData.ChState == vxq::S_CALL_LOCKED) reserved.push_back(c->Ts + 100 * c->Pcm);
    return int32_t(c->Ts) + 100 * c->Pcm;
  };
  // Before MTP3 decides, no circuit is in a list.
  Ss7Locked([&] {
    Idle(kIsupPcm, {1, 2, 3});
    EXPECT_EQ(Take(0, 0), -1);
  });
  // OPC 100 below DPC 200: this side controls the odd timeslots.
  ASSERT_NO_FATAL_FAILURE(Destination(100, 200));
  Ss7Locked([&] {
    Decide();
    EXPECT_EQ(Cic(kIsupPcm, 3)->DualSeizureControl, uint32_t(vxq::CIRCUIT_CONTROLLED));
    EXPECT_EQ(Cic(kIsupPcm, 4)->DualSeizureControl, uint32_t(vxq::CIRCUIT_NOT_CONTROLLED));
    Idle(kIsupPcm, {3, 5, 7});
    EXPECT_EQ(Take(0, 0), 203);
    EXPECT_EQ(Take(0, 0), 205);
    EXPECT_EQ(Take(0, 0), 207);
    Idle(kIsupPcm, {2, 4});
    EXPECT_EQ(Take(0, 0), 204);
    EXPECT_EQ(Take(0, 0), 202);
    // A controlled circuit wins whatever the order.
    Idle(kIsupPcm, {4, 3});
    EXPECT_EQ(Take(0, 0), 203);
    EXPECT_EQ(Take(0, 0), 204);
    // Modes: 2 and 4 want a usable channel, 4 the PCM, 1 the destination.
    Idle(kBoardless, {1});
    Idle(kIsupPcm, {9});
    EXPECT_EQ(Take(4, kBoardless), -1);
    EXPECT_EQ(Take(2, 0), 209);
    EXPECT_EQ(Take(7, 0), -1);
    EXPECT_EQ(Take(1, 3), -1);
    EXPECT_EQ(Take(1, 0), 801);
    Idle(kIsupPcm, {11});
    EXPECT_EQ(Take(4, kIsupPcm), 211);
    EXPECT_EQ(Take(4, kIsupPcm), -1);
  });
  EXPECT_EQ(reserved, (std::vector<int32_t>{203, 205, 207, 204, 202, 203, 204, 209, 801, 211}));

  // The application's search gets the circuit's channel.
  Ss7Locked([&] { Idle(kIsupPcm, {13}); });
  EXPECT_EQ(TqmSearchIdleCallOutCh(SEARCH_SS7_PCM, kIsupPcm), AppChOfTs(13));
  EXPECT_EQ(TqmSearchIdleCallOutCh(SEARCH_SS7_PCM, kIsupPcm), -1);

  // Swapped point codes reverse the control.
  ASSERT_NO_FATAL_FAILURE(Destination(200, 100));
  Ss7Locked([&] {
    Decide();
    EXPECT_EQ(Cic(kIsupPcm, 3)->DualSeizureControl, uint32_t(vxq::CIRCUIT_NOT_CONTROLLED));
    EXPECT_EQ(Cic(kIsupPcm, 4)->DualSeizureControl, uint32_t(vxq::CIRCUIT_CONTROLLED));
  });
}

TEST_F(IsupTest, EveryBuilderGoesOutAsTsharkReadsIt) {
  const std::string pcap = dir_.Path() + "/builders.pcap";
  ASSERT_NO_FATAL_FAILURE(StartIsup("CalloutCallerId=88001234\n", pcap));
  ASSERT_NO_FATAL_FAILURE(Destination(0x0A0B0C, 0x010203));
  ASSERT_NO_FATAL_FAILURE(Base(kIsupPcm, 0));
  const uint8_t status[2] = {0xFF, 0x7F};
  const uint8_t graStatus[2] = {0x10, 0x00};
  const uint8_t info[4] = {0x04, 0x01, 0x02, 0x03};
  const IsupBytes cqm = vxqtest::CqmVector(1, 31);
  // An application IAM image whose called number is one octet shorter than the one sent.
  const IsupBytes image = vxqtest::IamVector(2, "1234", "555");
  Ss7Locked([&] {
    vxq::IsupCicRecord* c = Cic(kIsupPcm, 1);
    // A digit without code: nothing sent.
    EXPECT_EQ(vxq::SendIam(c, "12a", 3), 0u);
    EXPECT_EQ(vxq::GetLastErrCode(), 8);
    EXPECT_STREQ(vxq::LastErrMsgAddress(), "PhoneNumber must be 0..9! pcm=2 ts=1");
    const uint32_t sent[] = {
        vxq::SendIam(c, "1234567", 7),
        vxq::SendSam(c, "89", 2),
        vxq::SendInr(c),
        vxq::SendInf(c, 0x09),
        vxq::SendAcm(c),
        vxq::SendCon(c),
        vxq::SendAnm(c),
        vxq::SendRel(c, 16),
        (c->CauseInd = 0x0080, vxq::SendRel(c, 16)),
        vxq::SendRlc(c),
        vxq::SendRsc(c),
        vxq::SendBlo(c),
        vxq::SendUbl(c),
        vxq::SendBla(c),
        vxq::SendUba(c),
        vxq::SendGrs(kIsupPcm, 1, 14),
        vxq::SendCgb(kIsupPcm, 17, status, 2, 0, 14),
        vxq::SendCgu(kIsupPcm, 17, status, 2, 1, 14),
        vxq::SendCgba(kIsupPcm, 17, status, 2, 0, 14),
        vxq::SendCgua(kIsupPcm, 17, status, 2, 1, 14),
        vxq::SendGra(kIsupPcm, graStatus, 2, 1, 14),
        vxq::SendCqr(kIsupPcm, cqm.data(), uint16_t(cqm.size())),
        vxq::SendUsr(c, info, 4),
    };
    for (uint32_t s : sent) EXPECT_EQ(s, 1u);
    EXPECT_EQ(c->CallData.IsupReleaseReason, 16);
    vxq::IsupCicRecord* d = Cic(kIsupPcm, 2);
    ASSERT_EQ(vxq::IsupCheckIamImage(image.data(), uint16_t(image.size())), 1);
    std::memcpy(d->IamImage, image.data(), image.size());
    d->IamImageLength = uint16_t(image.size());
    d->IamImagePending = 1;
    EXPECT_EQ(vxq::SendIam(d, "12345", 5), 1u);
    EXPECT_EQ(d->IamImagePending, 0u);
  });
  constexpr size_t kSent = 24;
  ASSERT_TRUE(srv_.WaitForCode(5, kSent));
  const std::vector<IsupBytes> msus = SentMsus();
  ASSERT_EQ(msus.size(), kSent);
  auto Params = [&](size_t i) { return IsupBytes(msus[i].begin() + 11, msus[i].end()); };
  // 7 digits: 6 octets, odd indicator, the last high nibble 0; the calling number follows.
  EXPECT_EQ(Params(0), (IsupBytes{0x00, 0x40, 0x00, 0x0A, 0x02, 2, 8, 6, 0x83, 0x10, 0x21, 0x43, 0x65, 0x07, 0x0A, 6,
                                  0x01, 0x10, 0x88, 0x00, 0x21, 0x43, 0x00}));
  EXPECT_EQ(Params(7), (IsupBytes{2, 0, 3, 0x00, 0x80, 0x90}));  // cause 16 with DefaultCauseInd 0
  EXPECT_EQ(Params(8), (IsupBytes{2, 0, 2, 0x80, 0x90}));        // and with 0x0080
  EXPECT_EQ(Params(6), (IsupBytes{1, 0x11, 2, 0x16, 0x14, 0}));  // ANM: only the backward call indicators
  EXPECT_EQ(Params(9), (IsupBytes{0}));                          // RLC: pointer 0 and nothing else
  EXPECT_EQ(Params(20), (IsupBytes{1, 3, 14, 0x10, 0x00}));      // GRA with its status octets
  const IsupBytes cqr = Params(21);  // CIC 1, range 31 cut to 30: timeslots 1..31
  ASSERT_EQ(cqr.size(), 2u + 2u + 32u);
  EXPECT_EQ(IsupBytes(cqr.begin(), cqr.begin() + 5), (IsupBytes{2, 3, 1, 30, 31}));
  EXPECT_EQ(cqr[4 + 16], 3);  // the signalling timeslot
  EXPECT_EQ(cqr[4 + 1], 0);   // an unavailable circuit
  // The image went out one octet longer, its optional-part pointer one larger.
  const IsupBytes& spliced = msus[23];
  ASSERT_EQ(spliced.size(), image.size() + 1);
  EXPECT_EQ(spliced[17], image[17] + 1);
  EXPECT_EQ(IsupBytes(spliced.begin() + 18, spliced.begin() + 24), (IsupBytes{5, 0x83, 0x10, 0x21, 0x43, 0x05}));
  EXPECT_EQ(IsupBytes(spliced.begin() + 24, spliced.end()), IsupBytes(image.begin() + 23, image.end()));
  EXPECT_EQ(IsupBytes(spliced.begin() + 8, spliced.begin() + 10), (IsupBytes{2, 0}));

  srv_.Stop();
  bool ok = false;
  EXPECT_TRUE(vxqtest::TsharkMatching(pcap, kBadPacket, vxqtest::kTsharkMtp3ChineseItu, &ok).empty());
  ASSERT_TRUE(ok);
  const auto rows = vxqtest::TsharkFields(pcap,
                                          {"isup.message_type", "isup.cic", "e164.called_party_number.digits",
                                           "e164.calling_party_number.digits", "isup.cause_indicator",
                                           "isup.range_indicator", "isup.cgs_message_type"},
                                          vxqtest::kTsharkMtp3ChineseItu, &ok);
  ASSERT_TRUE(ok);
  // tshark shows a range as the number of circuits, range + 1.
  const std::vector<std::vector<std::string>> expected = {
      {"1", "1", "1234567", "88001234", "", "", ""},
      {"2", "1", "", "", "", "", ""},
      {"3", "1", "", "", "", "", ""},
      {"4", "1", "", "88001234", "", "", ""},
      {"6", "1", "", "", "", "", ""},
      {"7", "1", "", "", "", "", ""},
      {"9", "1", "", "", "", "", ""},
      {"12", "1", "", "", "16", "", ""},
      {"12", "1", "", "", "16", "", ""},
      {"16", "1", "", "", "", "", ""},
      {"18", "1", "", "", "", "", ""},
      {"19", "1", "", "", "", "", ""},
      {"20", "1", "", "", "", "", ""},
      {"21", "1", "", "", "", "", ""},
      {"22", "1", "", "", "", "", ""},
      {"23", "1", "", "", "", "15", ""},
      {"24", "17", "", "", "", "15", "0"},
      {"25", "17", "", "", "", "15", "1"},
      {"26", "17", "", "", "", "15", "0"},
      {"27", "17", "", "", "", "15", "1"},
      {"41", "1", "", "", "", "15", ""},
      {"43", "1", "", "", "", "31", ""},
      {"45", "1", "", "", "", "", ""},
      {"1", "2", "12345", "555", "", "", ""},
  };
  EXPECT_EQ(rows, expected);
}

TEST_F(IsupTest, TheVectorsReadAsTsharkReadsThemAndReceivedMsusReachTheirCircuits) {
  // The vectors themselves, before the library meets them.
  const std::string file = dir_.Path() + "/vectors.pcap";
  std::vector<IsupBytes> valid;
  std::vector<std::string> types;
  for (const vxqtest::IsupVector& v : vxqtest::IsupValidVectors()) {
    valid.push_back(v.msu);
    types.push_back(std::to_string(v.type));
  }
  ASSERT_TRUE(vxqtest::WriteMtp3Pcap(file, valid));
  bool ok = false;
  EXPECT_TRUE(vxqtest::TsharkMatching(file, kBadPacket, vxqtest::kTsharkMtp3ChineseItu, &ok).empty());
  ASSERT_TRUE(ok);
  const auto rows = vxqtest::TsharkFields(file, {"isup.message_type"}, vxqtest::kTsharkMtp3ChineseItu, &ok);
  ASSERT_TRUE(ok);
  std::vector<std::string> read;
  for (const auto& r : rows) read.push_back(r[0]);
  EXPECT_EQ(read, types);

  ASSERT_NO_FATAL_FAILURE(StartIsup());
  ASSERT_NO_FATAL_FAILURE(Destination(0x0A0B0C, 0x010203));
  ASSERT_NO_FATAL_FAILURE(Base(kBoardless, 0));
  Ss7Locked([] {
    for (uint32_t ts : {1u, 4u}) vxq::SetIsupCicState(Cic(kIsupPcm, ts), vxq::S_CALL_STANDBY);
    for (uint32_t ts = 17; ts <= 31; ++ts) vxq::SetIsupCicState(Cic(kIsupPcm, ts), vxq::S_CALL_STANDBY);
  });
  // Through the server: each kind to its place.
  for (const char* name : {"iam_calling", "rlc", "blo", "grs", "cgb", "cqm", "cpg"}) {
    for (const vxqtest::IsupVector& v : vxqtest::IsupValidVectors()) {
      if (v.name == name) {
        ASSERT_TRUE(srv_.Ok("msu 2 " + vxqtest::HexOf(v.msu)));
      }
    }
  }
  // A CIC without circuit, and one whose timeslot carries no circuit (PCM 8's map is empty).
  ASSERT_TRUE(srv_.Ok("msu 2 " + vxqtest::HexOf(vxqtest::IamVector(16, "1234"))));
  ASSERT_TRUE(srv_.Ok("msu 8 " + vxqtest::HexOf(vxqtest::IamVector(5, "1234"))));
  ASSERT_TRUE(srv_.Ok("msu 8 " + vxqtest::HexOf(vxqtest::RelVector(6, 16))));
  ASSERT_TRUE(srv_.WaitForCode(5, 2));
  // The IAM rang circuit 1 and its RLC had it release; BLO blocked circuit
  // 4; GRS of 1..15 brought both back; CGB blocked 17..31.
  ASSERT_TRUE(Ss7WaitUntil([] { return Cic(kIsupPcm, 31)->CallData.ChState == vxq::S_ISUP_RemotelyBlocked; }));
  Ss7Locked([] {
    const vxq::IsupCicRecord* one = Cic(kIsupPcm, 1);
    EXPECT_EQ(one->CallData.ChState, vxq::S_CALL_STANDBY);
    EXPECT_EQ(std::string(one->CallData.RxPhoNum, size_t(one->CallData.RxPhoNumLen)), "12345678");
    EXPECT_EQ(one->IamImage[10], 0x01);
    EXPECT_EQ(Cic(kIsupPcm, 4)->CallData.ChState, vxq::S_CALL_STANDBY);
    EXPECT_EQ(Cic(kIsupPcm, 4)->RemoteMaintBlock, 1);
    for (uint32_t ts = 17; ts <= 31; ++ts) EXPECT_EQ(Cic(kIsupPcm, ts)->RemoteMaintBlock, 4) << ts;
  });
  // PCM 8 answered the IAM with REL 31 and the REL with RLC.
  const std::vector<IsupBytes> sent = SentMsus();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(IsupBytes(sent[0].begin() + 8, sent[0].end()), (IsupBytes{5, 0, 12, 2, 0, 3, 0x00, 0x80, 0x9F}));
  EXPECT_EQ(IsupBytes(sent[1].begin() + 8, sent[1].end()), (IsupBytes{6, 0, 16, 0}));
}

TEST_F(IsupTest, HostileMsusAreDroppedWithoutReadingPastThemOrChangingACircuit) {
  ASSERT_NO_FATAL_FAILURE(StartIsup());
  vxq::SetSeamCallLog(true);
  plat::DebugCapture debug;
  Ss7Locked([] {
    vxq::IsupCicRecord* c = Cic(kIsupPcm, 1);
    const std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(c), reinterpret_cast<uint8_t*>(c + 1));
    for (const vxqtest::IsupVector& v : vxqtest::IsupHostileVectors()) {
      SCOPED_TRACE(v.name);
      // Exactly as long as the message: a read past it is a fault.
      std::vector<uint8_t> msu(v.msu);
      vxq::IsupOnMsu(uint16_t(msu.size()), msu.data(), kIsupPcm);
      EXPECT_EQ(vxq::IsupCheckMsu(msu.data(), uint16_t(msu.size())), 0u);
      // The decoders on their own stay inside it too.
      vxq::IsupCicRecord copy = *c;
      vxq::IsupDecodeIam(&copy, msu.data(), uint16_t(msu.size()));
      vxq::IsupDecodeSam(&copy, msu.data(), uint16_t(msu.size()));
      vxq::IsupDecodeInf(&copy, msu.data(), uint16_t(msu.size()));
      EXPECT_LE(copy.CallData.RxPhoNumLen, 50);
      EXPECT_LE(vxq::IsupGetRelCause(msu.data(), uint16_t(msu.size())), 127);
    }
    EXPECT_EQ(std::memcmp(before.data(), c, sizeof *c), 0);
    EXPECT_EQ(vxq::IsupUsrWaiting(), 0u);
  });
  EXPECT_TRUE(MachineCalls().empty());
  EXPECT_NE(debug.All().find("<ISUP@IsupOnMsu> ERROR: rcv malformed IAM of 19 bytes on LclPcm[2] CIC=1, dropped!"),
            std::string::npos)
      << debug.All();
}

TEST_F(IsupTest, TheDecodersFillTheCallBlockWithinItsFields) {
  ASSERT_NO_FATAL_FAILURE(StartIsup("SaveRGNTo1stPhoNumStr=1\n"));
  ASSERT_NO_FATAL_FAILURE(PollEvents());
  vxqtest::DrainEvents();
  const std::string sixty(60, '7'), long280(280, '3');
  Ss7Locked([&] {
    vxq::IsupCicRecord* c = Cic(kIsupPcm, 3);
    vxq::CallDataBlock& b = c->CallData;
    IsupBytes m = vxqtest::IamVector(3, "12345678", "88001234", "6655");
    vxq::IsupDecodeIam(c, m.data(), uint16_t(m.size()));
    EXPECT_EQ(std::string(b.RxPhoNum, size_t(b.RxPhoNumLen)), "12345678");
    EXPECT_EQ(std::string(b.CallerId, b.CallerIdLen), "88001234");
    EXPECT_EQ(std::string(b.FirstPhoNum, b.FirstPhoNumLen), "6655");
    EXPECT_EQ(b.KD, 0x0A);
    EXPECT_EQ(c->RxCalledNumberInd, 0x1003);
    EXPECT_EQ(c->RxCallingNumberInd, 0x1303);
    m = vxqtest::SamVector(3, "90");
    vxq::IsupDecodeSam(c, m.data(), uint16_t(m.size()));
    EXPECT_EQ(std::string(b.RxPhoNum), "1234567890");
    // Numbers longer than their fields are cut there.
    m = vxqtest::IamVector(3, sixty, long280);
    vxq::IsupDecodeIam(c, m.data(), uint16_t(m.size()));
    EXPECT_EQ(b.RxPhoNumLen, 50);
    EXPECT_EQ(b.CallerIdLen, 254u);
    EXPECT_EQ(b.CallerId[254], '\0');
    m = vxqtest::SamVector(3, sixty);
    vxq::IsupDecodeSam(c, m.data(), uint16_t(m.size()));
    EXPECT_EQ(b.RxPhoNumLen, 50);
    m = vxqtest::InfVector(3, "5551234");
    vxq::IsupDecodeInf(c, m.data(), uint16_t(m.size()));
    EXPECT_EQ(std::string(b.CallerId), "5551234");
    // Nineteen octets clear the numbers and decode nothing.
    m = vxqtest::IsupMsuOf(3, 0x01, {0x00, 0x60, 0x01, 0x0B, 0x00, 2, 0, 0});
    vxq::IsupDecodeIam(c, m.data(), uint16_t(m.size()));
    EXPECT_EQ(b.RxPhoNumLen, 0);
    EXPECT_EQ(b.CallerIdLen, 0u);
    EXPECT_EQ(b.KD, 0x0A);
    m = vxqtest::RelVector(3, 17);
    EXPECT_EQ(vxq::IsupGetRelCause(m.data(), uint16_t(m.size())), 17);
    m = vxqtest::IsupMsuOf(3, 0x0C, {2, 0, 3, 0x00, 0x80, 0x95});
    EXPECT_EQ(vxq::IsupGetRelCause(m.data(), uint16_t(m.size())), 21);
    m = vxqtest::IsupMsuOf(3, 0x03, {0x09, 0x00, 0});
    EXPECT_EQ(vxq::IsupGetInrIndicators(m.data(), uint16_t(m.size())), 0x0009);
    // A received IAM takes the image field: a waiting image does not go out as it.
    c->IamImagePending = 1;
    m = vxqtest::IamVector(3, "1234");
    vxq::IsupSaveRecvMsg(c, 0x01, m.data(), uint16_t(m.size()));
    EXPECT_EQ(c->IamImagePending, 0u);
    EXPECT_EQ(IsupBytes(c->IamImage, c->IamImage + c->IamImageLength), m);
  });
  Passes(2);
  const int32_t ch = AppChOfTs(3);
  EXPECT_EQ(vxqtest::DrainEvents({E_CHG_RxPhoNumBuf}),
            (std::vector<Event>{{E_CHG_RxPhoNumBuf, ch, 8}, {E_CHG_RxPhoNumBuf, ch, 10}, {E_CHG_RxPhoNumBuf, ch, 50},
                                {E_CHG_RxPhoNumBuf, ch, 50}}));
}

TEST_F(IsupTest, UserToUserInformationWaitsForTheApplicationUpToItsLimit) {
  ASSERT_NO_FATAL_FAILURE(StartIsup());
  ASSERT_NO_FATAL_FAILURE(PollEvents());
  vxqtest::DrainEvents();
  // Through the server first.
  ASSERT_TRUE(srv_.Ok("msu 2 " + vxqtest::HexOf(vxqtest::UsrVector(5, {0x04, 0x41, 0x42}))));
  ASSERT_TRUE(Ss7WaitUntil([] { return vxq::IsupUsrWaiting() == 1; }));
  plat::DebugCapture debug;
  Ss7Locked([] {
    IsupBytes usr = vxqtest::UsrVector(7, {0x04, 0x01});
    for (uint32_t i = 1; i < vxq::kIsupUsrQueueLimit + 1; ++i) {
      vxq::IsupOnMsu(uint16_t(usr.size()), usr.data(), kIsupPcm);
    }
    EXPECT_EQ(vxq::IsupUsrWaiting(), vxq::kIsupUsrQueueLimit + 1);
    // With that many waiting the next one is dropped, and so is one for a circuit without channel.
    vxq::IsupOnMsu(uint16_t(usr.size()), usr.data(), kIsupPcm);
    EXPECT_EQ(vxq::IsupUsrWaiting(), vxq::kIsupUsrQueueLimit + 1);
    IsupBytes boardless = vxqtest::UsrVector(7, {0x04, 0x01});
    vxq::IsupOnMsu(uint16_t(boardless.size()), boardless.data(), kBoardless);
  });
  EXPECT_NE(debug.All().find("<ISUP@IsupOnMsu> ERROR: USR for LclPcm[8] TS[7] without channel, dropped!"),
            std::string::npos);
  Passes(2);
  const std::vector<Event> events = vxqtest::DrainEvents({E_RCV_Ss7IsupUtuinf});
  ASSERT_EQ(events.size(), vxq::kIsupUsrQueueLimit + 1);
  EXPECT_EQ(events[0], (Event{E_RCV_Ss7IsupUtuinf, AppChOfTs(5), 0}));
  EXPECT_EQ(events[1], (Event{E_RCV_Ss7IsupUtuinf, AppChOfTs(7), 0}));
  vxq::IsupUsrRecord r{};
  ASSERT_EQ(vxq::IsupPeekUsr(&r, false), 1u);
  ASSERT_EQ(vxq::IsupPeekUsr(&r, true), 1u);
  EXPECT_EQ(r.AppCh, uint32_t(AppChOfTs(5)));
  EXPECT_EQ(IsupBytes(r.Data, r.Data + r.Length), (IsupBytes{0x04, 0x41, 0x42}));
  ASSERT_EQ(vxq::IsupPeekUsr(&r, true), 1u);
  EXPECT_EQ(r.AppCh, uint32_t(AppChOfTs(7)));
  EXPECT_EQ(vxq::IsupUsrWaiting(), vxq::kIsupUsrQueueLimit - 1);
}

// The fuzz target's seeds are the vectors, each behind the byte that picks
// PCM 0 (its circuits all enabled) or 1 (none enabled). With
// VXQ_WRITE_FUZZ_SEEDS set the files are written anew.
TEST(IsupVectors, TheFuzzSeedsAreTheVectorSet) {
  const std::string dir = std::string(VXQ_SOURCE_DIR) + "/fuzz/corpus/isup_msu/";
  std::vector<std::pair<std::string, IsupBytes>> seeds;
  for (const auto& v : vxqtest::IsupValidVectors()) {
    for (uint8_t pcm : {0, 1}) {
      IsupBytes seed{pcm};
      seed.insert(seed.end(), v.msu.begin(), v.msu.end());
      seeds.emplace_back(v.name + "_pcm" + std::to_string(pcm), seed);
    }
  }
  for (const auto& v : vxqtest::IsupHostileVectors()) {
    IsupBytes seed{0};
    seed.insert(seed.end(), v.msu.begin(), v.msu.end());
    seeds.emplace_back(v.name, seed);
  }
  const bool write = std::getenv("VXQ_WRITE_FUZZ_SEEDS") != nullptr;
  for (const auto& [name, bytes] : seeds) {
    SCOPED_TRACE(name);
    if (write) {
      FILE* f = std::fopen((dir + name).c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    FILE* f = std::fopen((dir + name).c_str(), "rb");
    ASSERT_NE(f, nullptr);
    IsupBytes got(400);
    got.resize(std::fread(got.data(), 1, got.size(), f));
    std::fclose(f);
    EXPECT_EQ(got, bytes);
  }
}

TEST(IsupImages, ApplicationImagesAreCheckedAsWholeMessages) {
  const IsupBytes iam = vxqtest::IamVector(1, "1234", "555");
  IsupBytes acm = vxqtest::IsupMsuOf(1, 0x06, {0x16, 0x14, 0});
  struct Case {
    const char* what;
    IsupBytes image;
    int32_t result;
  };
  IsupBytes movedPointer = iam;
  movedPointer[16] = 3;
  IsupBytes wrongOptional = iam;
  wrongOptional[17] += 1;
  IsupBytes acmOptional = vxqtest::IsupMsuOf(1, 0x06, {0x16, 0x14, 1, 0x11, 2, 0x16, 0x14, 0});
  IsupBytes acmOptionalOpen = acmOptional;
  acmOptionalOpen.pop_back();
  const Case cases[] = {
      {"an IAM", iam, 1},
      {"an IAM with its called number not next to the pointers", movedPointer, -3},
      {"an IAM whose optional pointer misses its part", wrongOptional, -3},
      {"an IAM one octet short", IsupBytes(iam.begin(), iam.end() - 1), -3},
      {"an IAM of 19 octets", IsupBytes(iam.begin(), iam.begin() + 19), -3},
      {"an ACM of 14 octets", acm, 1},
      {"an ACM of 15 octets with pointer 0", (acm.push_back(0), acm), -3},
      {"an ACM with optional parameters", acmOptional, 1},
      {"an ACM whose optional part is not closed", acmOptionalOpen, -3},
      {"an ACM with optional pointer 2", (acmOptional[13] = 2, acmOptional), -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool isIam = c.image.size() > 10 && c.image[10] == 0x01;
    const int32_t got = isIam ? vxq::IsupCheckIamImage(c.image.data(), uint16_t(c.image.size()))
                              : vxq::IsupCheckAcmImage(c.image.data(), uint16_t(c.image.size()));
    EXPECT_EQ(got, c.result);
  }
}

}  // namespace
