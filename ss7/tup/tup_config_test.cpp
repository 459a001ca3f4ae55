// [TUP] as TupReadConfig keeps it: the keys and their defaults, the number
// rules in their forms, the calling numbers of the PCMs, and the refusals
// with their texts.
#include "ss7/tup/tup_config.h"

#include <gtest/gtest.h>

#include <string>

#include "frame/api/last_error.h"
#include "tests/support/tup_unit_fixture.h"
#include "tests/support/last_error_text.h"

namespace {

using vxq::TupConfig;
using vxqtest::LastErrText;

class TupConfigTest : public vxqtest::TupUnitTest {
 protected:
  uint32_t Read(const std::string& keys) {
    file_ = dir_.Write("ZkConfig.ini", "[TUP]\n" + keys);
    return vxq::TupReadConfig(file_.c_str());
  }
  std::string Heading() const {
    return "Initialization failed: errors found in the configuration file: \n\n" + file_ + "\n[TUP]\n";
  }
};

TEST_F(TupConfigTest, DefaultsAndKeysAsOneTable) {
  ASSERT_EQ(Read(vxqtest::kUnitTup), 1u) << LastErrText();
  EXPECT_EQ(TupConfig.MaxWaitAutoDialAnswerTime, 7500u);
  EXPECT_EQ(TupConfig.CalloutIAM_MsgPntr, 0);
  EXPECT_EQ(TupConfig.CalloutIAM_CAT, 0x18);
  EXPECT_EQ(TupConfig.CallerAddrInd, 2);
  EXPECT_EQ(TupConfig.CallingIndicatorBit, 16);
  EXPECT_EQ(TupConfig.SendGRMRange, 1);
  EXPECT_EQ(TupConfig.AutoSendACM, 1u);
  EXPECT_EQ(TupConfig.AutoSendGSM, 1u);
  EXPECT_EQ(TupConfig.OriginalCalleeAddrInd, 2);
  EXPECT_EQ(TupConfig.DefaultACM, 0x05);
  EXPECT_EQ(TupConfig.ReqTypeIndicators, 0x03);
  EXPECT_EQ(TupConfig.ConnectReqMsg, 0u);

  using vxq::TupConfigRecord;
  struct Case {
    const char* keys;
    uint32_t TupConfigRecord::*word;
    uint32_t expected;
  };
  const Case cases[] = {
      // Ticks are kept whole: 600 s is 75000, beyond a 16-bit count.
      {"MaxWaitAutoDialAnswerTime=600\n", &TupConfigRecord::MaxWaitAutoDialAnswerTime, 75000},
      {"MaxWaitAutoDialAnswerTime=-5\n", &TupConfigRecord::MaxWaitAutoDialAnswerTime, 0},
      {"ConnectReqMsg=5\n", &TupConfigRecord::ConnectReqMsg, 0},
      {"ConnectReqMsg=2\n", &TupConfigRecord::ConnectReqMsg, 2},
      {"RcvPhoNumCfgLen=1\nDefaultRcvCallerID=1\n", &TupConfigRecord::RcvPhoNumCfgLen, 1},
      {"RingToPending=1\nHangupRingSendCBK=1\n", &TupConfigRecord::HangupRingSendCBK, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ASSERT_EQ(Read(std::string(vxqtest::kUnitTup) + c.keys), 1u) << LastErrText();
    EXPECT_EQ(TupConfig.*c.word, c.expected);
  }
  ASSERT_EQ(Read(std::string(vxqtest::kUnitTup) +
                 "CalloutIAM_MsgPntr=0x0123\nCalloutIAM_CAT=0x0A\nCallingIndicatorBit=0x04\nDefaultACM=0x16\n"
                 "ReqTypeIndicators=0xFF\nCallerAddrInd=3\n"),
            1u);
  EXPECT_EQ(TupConfig.CalloutIAM_MsgPntr, 0x0123);
  EXPECT_EQ(TupConfig.CalloutIAM_CAT, 0x0A);
  EXPECT_EQ(TupConfig.CallingIndicatorBit, 4);
  EXPECT_EQ(TupConfig.DefaultACM, 0x16);
  EXPECT_EQ(TupConfig.ReqTypeIndicators, 0x3F);  // six bits kept
  EXPECT_EQ(TupConfig.CallerAddrInd, 3);
  // A fixed length reads no rules.
  EXPECT_EQ(TupConfig.MaxPhoNumRule, 0);
  EXPECT_EQ(TupConfig.Rules, nullptr);
}

TEST_F(TupConfigTest, NumberRulesOfTwoThreeAndFourNumbersAndTheirMatching) {
  ASSERT_EQ(Read("MaxPhoNumRule=5\nRule[0]=\"010\",11,1\nRule[1]=\"010\";11,1\nRule[2]=\"0755\",8,0,1\n"
                 "Rule[3]=\"139\",11,0,0,1\nRule[4]=\"1234567890123456\",16,0\n"),
            1u)
      << LastErrText();
  ASSERT_NE(TupConfig.Rules, nullptr);
  struct Want {
    std::string prefix;
    uint8_t length;
    uint32_t requested, hold, drop;
  };
  const Want want[] = {{"010", 11, 1, 0, 0},
                       {"010", 11, 1, 0, 0},  // the character after the quote is not looked at
                       {"0755", 8, 0, 1, 0},
                       {"139", 11, 0, 0, 1},
                       {"1234567890123456", 16, 0, 0, 0}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const vxq::TupPhoNumRule& r = TupConfig.Rules[i];
    EXPECT_EQ(std::string(r.Prefix, r.PrefixLength), want[i].prefix);
    EXPECT_EQ(r.NumberLength, want[i].length);
    EXPECT_EQ(r.CallerIdRequested, want[i].requested);
    EXPECT_EQ(r.HoldForApp, want[i].hold);
    EXPECT_EQ(r.DropSurplus, want[i].drop);
  }
  EXPECT_EQ(TupConfig.LongestPrefix, 16);

  struct Match {
    const char* digits;
    int32_t rule;
  };
  const Match matches[] = {{"0101234", 0}, {"01", -2}, {"075", -2},  {"07551234", 2},
                           {"139", 3},     {"2", -1},  {"0799", -1}, {"", -2}};
  for (const Match& m : matches) {
    SCOPED_TRACE(m.digits);
    EXPECT_EQ(vxq::TupMatchPhoNumRule(m.digits, uint32_t(std::strlen(m.digits))), m.rule);
  }
}

TEST_F(TupConfigTest, CallingNumbersOfThePcmsAndTheAddressSignalTable) {
  vxq::TotalPcm = 4;
  ASSERT_EQ(Read(std::string(vxqtest::kUnitTup) +
                 "CalloutCallerId=8001\nCalloutCallerId[1]=Unknown\nCalloutCallerId[2]=12345\n"),
            1u)
      << LastErrText();
  EXPECT_STREQ(vxq::TupPcmCallerId[0], "8001");  // absent: the default
  EXPECT_STREQ(vxq::TupPcmCallerId[1], "8001");
  EXPECT_STREQ(vxq::TupPcmCallerId[2], "12345");

  // 12A is refused unless A names one of the codes 10..14.
  EXPECT_EQ(Read(std::string(vxqtest::kUnitTup) + "CalloutCallerId[3]=12A\n"), 0u);
  EXPECT_EQ(LastErrText(), Heading() + "CalloutCallerId=12A\n\nphone number must be 0..9!");
  ASSERT_EQ(Read(std::string(vxqtest::kUnitTup) + "AddressSignal[12]=A\nCalloutCallerId[3]=12A\n"), 1u)
      << LastErrText();
  EXPECT_STREQ(vxq::TupPcmCallerId[3], "12A");
  EXPECT_EQ(vxq::TupDigitToCode('A'), 12);
  EXPECT_EQ(vxq::TupCodeToDigit(12), 'A');
  EXPECT_EQ(vxq::TupDigitToCode('7'), 7);
  EXPECT_EQ(vxq::TupDigitToCode('B'), vxq::kTupNoCode);
  EXPECT_EQ(vxq::TupDigitToCode(char(15)), vxq::kTupNoCode);
  EXPECT_EQ(vxq::TupDigitToCode('\0'), vxq::kTupNoCode);
  EXPECT_EQ(vxq::TupCodeToDigit(11), 0);  // no entry: dropped from numbers
  EXPECT_EQ(vxq::TupCodeToDigit(15), 0);
}

TEST_F(TupConfigTest, RefusalsCarryTheHeadingAndTheKeysLine) {
  struct Case {
    const char* keys;
    const char* line;
  };
  const Case cases[] = {
      {"AddressSignal[10]=5\n", "AddressSignal[10]=5 config error!\n"},
      {"CalloutCallerId=1234567890123456\n",
       "CalloutCallerId=1234567890123456\n\nlength=16 of caller-ID out of range!"},
      {"CalloutCallerId=12*\n", "CalloutCallerId=12*\n\nphone number must be 0..9!"},
      {"CalloutCallerId[2]=1234567890123456\n",
       "CalloutCallerId[2]=1234567890123456\n\nlength=16 of caller-ID out of range!"},
      {"DefaultRcvPhoNumLen=41\n", "DefaultRcvPhoNumLen=41\n\nValue of DefaultRcvPhoNumLen out of range!"},
      {"", "MaxPhoNumRule=0\n\nMaxPhoNumRule must be specified with value greater than 0!"},
      {"MaxPhoNumRule=2\nRule[0]=\"0\",5,0\n", "Rule[1]=\n\nRule[1] must be specified!"},
      {"MaxPhoNumRule=1\nRule[0]=010\",11,1\n", "Rule[0]=010\",11,1\n\nprefix-format error!"},
      {"MaxPhoNumRule=1\nRule[0]=\"010,11,1\n", "Rule[0]=\"010,11,1\n\nprefix must be number 0..9!"},
      {"MaxPhoNumRule=1\nRule[0]=\"01234567890123456\",20,1\n",
       "Rule[0]=\"01234567890123456\",20,1\n\nprefix-format error!"},
      {"MaxPhoNumRule=1\nRule[0]=\"01a\",11,1\n", "Rule[0]=\"01a\",11,1\n\nprefix must be number 0..9!"},
      {"MaxPhoNumRule=1\nRule[0]=\"\",11,1\n", "Rule[0]=\"\",11,1\n\nprefix can not be empty!"},
      {"MaxPhoNumRule=1\nRule[0]=\"010\",11\n", "Rule[0]=\"010\",11\n\nprefix-format error!!"},
      {"MaxPhoNumRule=1\nRule[0]=\"010\",11,1,0,1,1\n", "Rule[0]=\"010\",11,1,0,1,1\n\nprefix-format error!!"},
      {"MaxPhoNumRule=1\nRule[0]=\"0755\",3,0\n",
       "Rule[0]=\"0755\",3,0\n\nMaxPhoNum must be greater or equal to length of prefix!"},
  };
  vxq::TotalPcm = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    vxq::SetLastError(vxq::ERR_STATE, "before");
    EXPECT_EQ(Read(c.keys), 0u);
    EXPECT_EQ(vxq::GetLastErrCode(), vxq::ERR_CONFIG);
    EXPECT_EQ(LastErrText(), Heading() + c.line);
    EXPECT_EQ(TupConfig.Rules, nullptr);  // freed with the refusal
  }
  // Success leaves the last error as it was.
  vxq::SetLastError(vxq::ERR_STATE, "before");
  ASSERT_EQ(Read(vxqtest::kUnitTup), 1u);
  EXPECT_EQ(LastErrText(), "before");
}

}  // namespace
