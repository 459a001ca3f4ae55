// [ISUP] as one table of cases: each configuration is read alone and
// either gives its values or stops with the key's text; the idle lists
// keep their order and never hold a circuit twice.
#include "ss7/isup/isup_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "frame/api/last_error.h"
#include "tests/support/ini_fixture.h"

namespace vxq {
namespace {

constexpr char kHeader[] = "Initialization failed \xef\xbc\x9a" "error in config file :\n\n";
// Rules are needed unless a fixed length is given.
constexpr char kLength[] = "DefaultRcvPhoNumLen=8\n";

class IsupConfigTest : public ::testing::Test {
 protected:
  void SetUp() override { TotalPcm = 4; }
  void TearDown() override {
    FreeIsupConfig();
    TotalPcm = 0;
  }
  uint32_t Read(const std::string& keys) {
    file_ = dir_.Write("isup.ini", "[ISUP]\n" + keys);
    return ReadIsupConfig(file_.c_str());
  }
  // The failure text after the section's header.
  std::string Reason() const {
    const std::string text = LastErrMsgAddress();
    const std::string head = std::string(kHeader) + file_ + "\n[ISUP]\n";
    return text.compare(0, head.size(), head) == 0 ? text.substr(head.size()) : "<" + text + ">";
  }

  vxqtest::TempDir dir_;
  std::string file_;
};

std::string Bytes(const uint8_t* p, uint32_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

TEST_F(IsupConfigTest, GoodValuesAreReadAndConverted) {
  struct Case {
    const char* what;
    std::string keys;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"defaults", kLength,
       [] {
         EXPECT_EQ(IsupConfig.CircuitReset, 1u);
         EXPECT_EQ(IsupConfig.MaxWaitAutoDialAnswerTime, 180u * 125);
         EXPECT_EQ(IsupConfig.DefaultIAM_CAT, 0x0A);
         EXPECT_EQ(IsupConfig.DefaultIAM_ForwardCallInd, 0x0040);
         EXPECT_EQ(IsupConfig.DefaultBackwardCallInd, 0x1416);
         EXPECT_EQ(IsupConfig.DefaultIAM_CalleeParam, 0x1003);
         EXPECT_EQ(IsupConfig.DefaultHangupRELInd, 21u);
         EXPECT_EQ(IsupConfig.DefaultCalledPickupMsg, 9);
         EXPECT_EQ(IsupConfig.SaveRGNTo1stPhoNumStr, 1u);
         EXPECT_EQ(IsupConfig.AutoSendACM, 1u);
         EXPECT_EQ(IsupConfig.PcmTransmissionMediumRequirment[39], 0x02);
         EXPECT_EQ(IsupConfig.Usr2UsrInfoCount, 0u);
         EXPECT_EQ(DigitToBcd('7'), 7);
         EXPECT_EQ(DigitToBcd('A'), kBadDigit);
       }},
      // 600 s would wrap a 16-bit tick count.
      {"answer wait of 600 s", std::string(kLength) + "MaxWaitAutoDialAnswerTime=600\n",
       [] { EXPECT_EQ(IsupConfig.MaxWaitAutoDialAnswerTime, 75000u); }},
      {"calling numbers per PCM", std::string(kLength) + "CalloutCallerId=5550000\nCalloutCallerId[1]=5551111\n"
                                                         "CalloutCallerId[3]=Unknown\n",
       [] {
         EXPECT_STREQ(IsupConfig.PcmCalloutCallerId[0], "5550000");
         EXPECT_STREQ(IsupConfig.PcmCalloutCallerId[1], "5551111");
         EXPECT_STREQ(IsupConfig.PcmCalloutCallerId[3], "5550000");
       }},
      {"address signals 10..14", std::string(kLength) + "AddressSignal[11]=*\nAddressSignal[12]=#x\nCalloutCallerId=12*#\n",
       [] {
         EXPECT_EQ(DigitToBcd('*'), 11);
         EXPECT_EQ(DigitToBcd('#'), 12);
         EXPECT_EQ(BcdToDigit(10), 0);
         EXPECT_STREQ(IsupConfig.CalloutCallerId, "12*#");
       }},
      {"hang-up cause 0x10 kept", std::string(kLength) + "DefaultHangupRELInd=0x10\n",
       [] { EXPECT_EQ(IsupConfig.DefaultHangupRELInd, 16u); }},
      {"hang-up cause 0x13 becomes 21", std::string(kLength) + "DefaultHangupRELInd=0x13\n",
       [] { EXPECT_EQ(IsupConfig.DefaultHangupRELInd, 21u); }},
      {"fixed length 8 ignores the rules", "DefaultRcvPhoNumLen=8\nDefaultRcvCallerID=1\nMaxPhoNumRule=2\nRule[0]=bad\n",
       [] {
         EXPECT_EQ(IsupConfig.DefaultRcvPhoNumLen, 8);
         EXPECT_EQ(IsupConfig.DefaultRcvCallerID, 1u);
         EXPECT_EQ(IsupConfig.PhoNumRuleCount, 0);
       }},
      {"rules with and without hold", "MaxPhoNumRule=2\nRule[0]=\"\"010\",12,1,1\"\nRule[1]=\"0755\",11,0\n",
       [] {
         ASSERT_EQ(IsupConfig.PhoNumRuleCount, 2);
         const IsupPhoNumRule& a = IsupConfig.PhoNumRules[0];
         EXPECT_EQ(Bytes(reinterpret_cast<const uint8_t*>(a.Prefix), a.PrefixLen), "010");
         EXPECT_EQ(a.MaxPhoNum, 12);
         EXPECT_EQ(a.CallerIdExpected, 1u);
         EXPECT_EQ(a.HoldForApp, 1u);
         const IsupPhoNumRule& b = IsupConfig.PhoNumRules[1];
         EXPECT_EQ(Bytes(reinterpret_cast<const uint8_t*>(b.Prefix), b.PrefixLen), "0755");
         EXPECT_EQ(b.MaxPhoNum, 11);
         EXPECT_EQ(b.HoldForApp, 0u);
       }},
      {"a prefix of 16 digits", "MaxPhoNumRule=1\nRule[0]=\"1234567890123456\",20,0\n",
       [] { EXPECT_EQ(IsupConfig.PhoNumRules[0].PrefixLen, 16); }},
      {"user-to-user 0x01 02 A", std::string(kLength) + "Usr2UsrInfo=0x01 02 A\n",
       [] {
         EXPECT_EQ(Bytes(IsupConfig.Usr2UsrInfo, IsupConfig.Usr2UsrInfoCount), std::string("\x01\x02\x0A", 3));
       }},
      {"user-to-user 123", std::string(kLength) + "Usr2UsrInfo=123\n",
       [] { EXPECT_EQ(Bytes(IsupConfig.Usr2UsrInfo, IsupConfig.Usr2UsrInfoCount), std::string("\x12\x03", 2)); }},
      {"131 user-to-user octets", std::string(kLength) + "Usr2UsrInfo=" + std::string(262, 'a') + "\n",
       [] { EXPECT_EQ(IsupConfig.Usr2UsrInfoCount, 131u); }},
      {"location number", std::string(kLength) + "LocationNumber=0X8310 2143\n",
       [] {
         EXPECT_EQ(Bytes(IsupConfig.LocationNumber, IsupConfig.LocationNumberCount),
                   std::string("\x83\x10\x21\x43", 4));
       }},
      {"subscriber SI and optional FCI", std::string(kLength) + "bSubscriberSI=1\nSubscriberSI=80,90,a3\n"
                                                                "bOptionalFCI=1\nOptionalFCI=0x41\n",
       [] {
         EXPECT_EQ(Bytes(IsupConfig.SubscriberSI, 4), std::string("\x80\x90\xA3\x00", 4));
         EXPECT_EQ(IsupConfig.OptionalFCI, 0x41);
       }},
      {"pick-up message 7", std::string(kLength) + "DefaultCalledPickupMsg=0x07\n",
       [] { EXPECT_EQ(IsupConfig.DefaultCalledPickupMsg, 7); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Read(c.keys), 1u) << LastErrMsgAddress();
    EXPECT_STREQ(LastErrMsgAddress(), "");
    c.check();
  }
}

TEST_F(IsupConfigTest, BadValuesStopWithTheKeysTextAndKeepNoRules) {
  struct Case {
    const char* what;
    std::string keys;
    std::string reason;
  };
  const std::string longRule = std::string("\"") + std::string(17, '1') + "\",20,0";
  const Case cases[] = {
      {"a letter in the calling number", std::string(kLength) + "CalloutCallerId=12a4\n",
       "CalloutCallerId=12a4\n\nphone number must be 0..9!"},
      {"a calling number of 51 digits", std::string(kLength) + "CalloutCallerId=" + std::string(51, '1') + "\n",
       "CalloutCallerId=" + std::string(51, '1') + "\n\nlength=51 of caller-ID out of range!"},
      {"a letter in a PCM's calling number", std::string(kLength) + "CalloutCallerId[2]=55x\n",
       "CalloutCallerId=55x\n\nphone number must be 0..9!"},
      {"a digit as address signal", std::string(kLength) + "AddressSignal[13]=5\n", "AddressSignal[13]=5 config error!\n"},
      {"length 41", "DefaultRcvPhoNumLen=41\n", "DefaultRcvPhoNumLen=41\n\nValue of DefaultRcvPhoNumLen out of range!"},
      {"length 0 without rules", "",
       "MaxPhoNumRule=0\n\nMaxPhoNumRule must be specified with value greater than 0!"},
      {"an empty rule", "MaxPhoNumRule=2\nRule[0]=\"1\",2,0\n", "Rule[1]=\n\nRule[1] must be specified!"},
      {"a rule without quotes", "MaxPhoNumRule=1\nRule[0]=010,12,1,1\n", "Rule[0]=010,12,1,1\n\nprefix-format error!"},
      {"a rule number length below its prefix", "MaxPhoNumRule=1\nRule[0]=\"\"010\",2,1,1\"\n",
       "Rule[0]=\"010\",2,1,1\n\nMaxPhoNum must be greater or equal to length of prefix!"},
      {"a letter in a prefix", "MaxPhoNumRule=1\nRule[0]=\"\"01a\",5,0\"\n", "Rule[0]=\"01a\",5,0\n\nprefix must be number 0..9!"},
      {"an empty prefix", "MaxPhoNumRule=1\nRule[0]=\"\"\",5,0\"\n", "Rule[0]=\"\",5,0\n\nprefix can not be empty!"},
      {"one number only", "MaxPhoNumRule=1\nRule[0]=\"\"01\",5\"\n", "Rule[0]=\"01\",5\n\nprefix-format error!!"},
      {"a prefix of 17 digits", "MaxPhoNumRule=1\nRule[0]='" + longRule + "'\n", "Rule[0]=" + longRule + "\n\nprefix-format error!"},
      {"132 user-to-user octets", std::string(kLength) + "Usr2UsrInfo=" + std::string(264, 'a') + "\n",
       "\"Usr2UsrInfo=" + std::string(264, 'a') + "\"  parameter out of range!"},
      {"51 location octets", std::string(kLength) + "LocationNumber=" + std::string(102, '1') + "\n",
       "\"LocationNumber=" + std::string(102, '1') + "\"  parameter out of range!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Read(c.keys), 0u);
    EXPECT_EQ(GetLastErrCode(), ERR_CONFIG);
    // The error text holds 299 characters.
    const std::string reason = Reason();
    EXPECT_EQ(reason, c.reason.substr(0, reason.size()));
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(IsupConfig.PhoNumRules, nullptr);
    EXPECT_EQ(IsupConfig.PhoNumRuleCount, 0);
  }
}

// 4096 names "no circuit" in the lookup: a start that would make more
// circuits is refused, one that makes fewer is not.
TEST(IsupCircuits, MoreCircuitsThanTheLookupHoldsAreRefused) {
  for (int32_t pcms : {132, 133}) {
    SCOPED_TRACE(pcms);
    FreeIsup();
    TotalPcm = pcms;
    for (int32_t p = 0; p < pcms; ++p) {
      PcmLinkRecord& r = PcmLinkTable[p];
      r = PcmLinkRecord{};
      r.Board = -1;
      r.InUse = 1;
      r.PcmSignalingMode = PCM_SS7;
      r.Ss7SignalingTs = 16;
      r.Ss7UserPart = 1;
    }
    ASSERT_EQ(BuildIsupPcmList(), 1u);
    EXPECT_EQ(IsupPcmCount, uint32_t(pcms));
    const uint32_t built = BuildIsupCicList();
    if (pcms == 132) {
      EXPECT_EQ(built, 1u);
      EXPECT_EQ(IsupCicCount(), 132u * 31u);
      EXPECT_EQ(IsupCicOf(131, 31)->Index, 4091);
    } else {
      EXPECT_EQ(built, 0u);
      EXPECT_STREQ(LastErrMsgAddress(), "Init Failure: 4123 ISUP circuits out of range!");
    }
  }
  FreeIsup();
  TotalPcm = 0;
}

struct Rec {
  uint32_t DualSeizureControl = CIRCUIT_UNDECIDED;
  uint16_t IdlePrev = kNoIdleLink, IdleNext = kNoIdleLink;
};

TEST(CircuitIdleList, QueueAndStackKeepTheirOrderAndHoldACircuitOnce) {
  Rec table[8];
  CircuitIdleLists lists;
  CircuitIdleListsClear(lists, table, 8);
  auto any = [](const Rec&) { return true; };
  // Undecided circuits stay out.
  CircuitIdleListAdd(lists, table, 1);
  EXPECT_EQ(CircuitCtrlListTake(lists, table, any), -1);
  EXPECT_EQ(CircuitOtherListTake(lists, table, any), -1);
  for (uint16_t i : {3, 5, 7}) table[i].DualSeizureControl = CIRCUIT_CONTROLLED;
  for (uint16_t i : {2, 4, 6}) table[i].DualSeizureControl = CIRCUIT_NOT_CONTROLLED;
  for (uint16_t i : {3, 5, 7, 2, 4, 6}) CircuitIdleListAdd(lists, table, i);
  // Added again: moved to the end, never twice.
  CircuitIdleListAdd(lists, table, 3);
  CircuitIdleListAdd(lists, table, 4);
  // Removed from the middle of each, and once more (nothing happens).
  CircuitIdleListRemove(lists, table, 5);
  CircuitIdleListRemove(lists, table, 5);
  CircuitIdleListRemove(lists, table, 6);
  std::vector<int32_t> ctrl, other;
  for (int32_t i; (i = CircuitCtrlListTake(lists, table, any)) >= 0;) ctrl.push_back(i);
  for (int32_t i; (i = CircuitOtherListTake(lists, table, any)) >= 0;) other.push_back(i);
  EXPECT_EQ(ctrl, (std::vector<int32_t>{7, 3}));
  EXPECT_EQ(other, (std::vector<int32_t>{4, 2}));
  for (const Rec& r : table) EXPECT_TRUE(r.IdlePrev == kNoIdleLink && r.IdleNext == kNoIdleLink);
  EXPECT_EQ(lists.CtrlHead, kNoIdleLink);
  EXPECT_EQ(lists.CtrlTail, kNoIdleLink);
  EXPECT_EQ(lists.OtherTop, kNoIdleLink);
  // A match skips circuits and leaves them where they stand.
  for (uint16_t i : {3, 5, 7}) CircuitIdleListAdd(lists, table, i);
  EXPECT_EQ(CircuitCtrlListTake(lists, table, [&](const Rec& r) { return &r == &table[5]; }), 5);
  EXPECT_EQ(CircuitCtrlListTake(lists, table, any), 3);
  EXPECT_EQ(CircuitCtrlListTake(lists, table, any), 7);
  // The higher point code controls the even timeslots.
  EXPECT_EQ(DualSeizureControlOf(100, 200, 3), uint32_t(CIRCUIT_CONTROLLED));
  EXPECT_EQ(DualSeizureControlOf(100, 200, 4), uint32_t(CIRCUIT_NOT_CONTROLLED));
  EXPECT_EQ(DualSeizureControlOf(200, 100, 3), uint32_t(CIRCUIT_NOT_CONTROLLED));
  EXPECT_EQ(DualSeizureControlOf(200, 100, 4), uint32_t(CIRCUIT_CONTROLLED));
  EXPECT_EQ(DualSeizureControlOf(100, 100, 1), uint32_t(CIRCUIT_CONTROLLED));
}

}  // namespace
}  // namespace vxq
