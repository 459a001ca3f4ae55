// [SS1Config]: the R2 variants' signal tables, the keys in ticks and the
// called-number length rules. The tables are written out here from the
// signalling variants' own description, position by position.
#include "e1/ss1/ss1_config.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "frame/api/last_error.h"
#include "tests/support/ini_fixture.h"

namespace {

using Table = std::vector<int>;

// Positions 0..29 of the default variant and of China No.1.
const Table kDefault = {9, 1, 9, 9, 13, 5, 13, 13, 15, 15, 0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 0, 5, 0, 2, 3, 4, 5, 6, 7, 8};
const Table kChina = {11, 3, 11, 11, 15, 7, 15, 15, 0, 15, 0, 3, 1, 0, 3, 4, 6, 0, 0, 0, 2, 1, 5, 2, 2, 4, 5, 1, 6, 8};

struct Variant {
  const char* code;
  const char* changes;  // "pos=value ..." from the default; "cn" for the China table
  int kb;               // MfcKB without the key
};
const Variant kVariants[30] = {
    {"al", "", 6},
    {"ar", "8=0 10=12 13=9 20=10", 6},
    {"bh", "", 6},
    {"bo", "10=12 19=0 20=9", 6},
    {"br", "8=0 10=12 13=9 17=0 20=2 23=6 26=7 27=1 28=5", 1},
    {"cl", "", 6},
    {"cn", "cn", 1},
    {"co-land", "16=6 17=0 21=1", 6},
    {"co-cell", "8=0 13=0 16=6 17=0 18=0 19=0 20=2 21=1", 6},
    {"cz", "", 6},
    {"cd", "", 6},
    {"eg", "16=6 17=0 21=1", 6},
    {"gn", "", 6},
    {"hd", "", 6},
    {"in", "13=9 20=2 21=4", 6},
    {"id", "13=8 16=6 17=5 18=9 19=0 20=2", 6},
    {"iq", "", 6},
    {"itu", "", 6},
    {"kr", "20=9", 6},
    {"kw", "16=6 17=0 21=2 24=2 27=5", 5},
    {"my", "13=8 16=6 17=0 18=9 19=0 20=2", 6},
    {"mx", "8=0 11=2 16=6 17=0 20=2 21=1 24=2 26=2 27=1 28=5", 1},
    {"ng", "", 6},
    {"pa", "20=9", 6},
    {"ph", "20=10", 6},
    {"ro", "", 6},
    {"sa", "16=5 27=1", 1},
    {"sg", "13=8 16=6 17=0 18=9 19=0 20=2", 6},
    {"th", "cn", 1},
    {"ve", "21=9", 6},
};

Table Expected(const char* changes) {
  if (std::string(changes) == "cn") return kChina;
  Table t = kDefault;
  std::istringstream in(changes);
  std::string item;
  while (in >> item) {
    const size_t eq = item.find('=');
    t[size_t(std::stoi(item.substr(0, eq)))] = std::stoi(item.substr(eq + 1));
  }
  return t;
}

Table Current() { return Table(vxq::Ss1SignalTable, vxq::Ss1SignalTable + vxq::kSs1SignalTableSize); }

std::string LastErrText() {
  char text[vxq::kLastErrMsgSize];
  vxq::CopyLastErrMsg(text);
  return text;
}

class Ss1ConfigTest : public ::testing::Test {
 protected:
  void TearDown() override { vxq::FreeSs1NumRules(); }
  // The section with the keys given; true when ReadSs1Config took it.
  bool Read(const std::string& keys) {
    file_ = dir_.Write("ZkConfig.ini", "[SS1Config]\n" + keys);
    return vxq::ReadSs1Config(file_.c_str());
  }
  uint32_t ReadChannels(const std::string& keys, int32_t pcms = 2) {
    vxq::TotalPcm = pcms;
    file_ = dir_.Write("ZkConfig.ini", "[SS1Config]\n" + keys);
    return vxq::ReadSs1ChannelConfig(file_.c_str());
  }
  vxqtest::TempDir dir_;
  std::string file_;
};

TEST_F(Ss1ConfigTest, EveryCountryGetsItsSignalTableAndKbDefault) {
  for (int i = 0; i < 30; ++i) {
    const Variant& v = kVariants[i];
    SCOPED_TRACE(v.code);
    ASSERT_TRUE(Read(std::string("mfcr2_Protocol=") + v.code + "\n"));
    EXPECT_EQ(vxq::FindR2Country(v.code), i + 1);
    EXPECT_EQ(vxq::Ss1Config.Country, i + 1);
    EXPECT_EQ(Current(), Expected(v.changes));
    EXPECT_EQ(vxq::Ss1Config.MfcKB, v.kb);
  }
  // Without the key: China No.1.
  ASSERT_TRUE(Read(""));
  EXPECT_EQ(vxq::Ss1Config.Country, 7);
  EXPECT_EQ(Current(), kChina);
}

// Codes match whole and exactly; the tones keys change every variant but
// China No.1 itself, "th" included although it shares China's table.
TEST_F(Ss1ConfigTest, CodesMatchExactlyAndTheTonesKeysSkipOnlyChina) {
  const std::string tones =
      "tonesrepeatrequest=" + std::to_string(0x4321) + "\ntonesanswer=" + std::to_string(0x987) +
      "\ntonesendofinfo=" + std::to_string(0xCB0A) + "\ntonesgroupA=" + std::to_string(0xFEDC) +
      "\ntonesgroupB=" + std::to_string(0x2345) + "\n";
  auto withTones = [](Table t) {
    t[13] = 1, t[18] = 2, t[19] = 3, t[20] = 4;  // tonesrepeatrequest nibbles 0..3
    t[27] = 7, t[28] = 8, t[17] = 9;             // tonesanswer
    t[8] = 0xA, t[9] = 0xB, t[10] = 0xC;         // tonesendofinfo nibbles 0, 2, 3
    t[12] = 0xC, t[16] = 0xD, t[21] = 0xE, t[14] = 0xF;
    t[25] = 5, t[26] = 4, t[24] = 3, t[29] = 2;
    return t;
  };
  ASSERT_TRUE(Read("mfcr2_Protocol=CN\n" + tones));
  EXPECT_EQ(vxq::Ss1Config.Country, -1);
  EXPECT_EQ(vxq::Ss1Config.MfcKB, 1);
  EXPECT_EQ(Current(), withTones(kDefault));
  ASSERT_TRUE(Read("mfcr2_Protocol=th\n" + tones));
  EXPECT_EQ(Current(), withTones(kChina));
  ASSERT_TRUE(Read("mfcr2_Protocol=cn\n" + tones));
  EXPECT_EQ(Current(), kChina);
  for (const char* code : {"c", "cn ", "co", "ITU", "co-landx"}) EXPECT_EQ(vxq::FindR2Country(code), -1) << code;
  // A key of 0 changes nothing.
  ASSERT_TRUE(Read("mfcr2_Protocol=al\ntonesanswer=0\n"));
  EXPECT_EQ(Current(), kDefault);
}

TEST_F(Ss1ConfigTest, TimesBecomeTicksAndOutOfRangeLineSideTimesTheirDefaults) {
  ASSERT_TRUE(Read(""));
  const vxq::Ss1ConfigRecord& c = vxq::Ss1Config;
  EXPECT_EQ(c.MaxWaitMfcTime, 1250u);
  EXPECT_EQ(vxq::Ss1DefaultWaitAnswerTicks, 11250u);
  EXPECT_EQ(c.A3pTime, 18u);
  EXPECT_EQ(c.A1ToA3pWaitTime, 125u);
  EXPECT_EQ(c.MaxWaitSetKBTime, 375u);
  EXPECT_EQ(c.MaxWaitOccupyAckTime, 7500u);
  EXPECT_EQ(c.LSWaitPickup, 12u);
  EXPECT_EQ(c.LSRingTimeout, 750u);
  EXPECT_EQ(c.TxCasCd, 0x03);
  EXPECT_EQ(vxq::PcmSyncMask, 0x0206);
  EXPECT_EQ(std::vector<uint32_t>(c.MfcLengthTable, c.MfcLengthTable + 10), std::vector<uint32_t>(10, 8));
  EXPECT_EQ(c.MfcKD, 3);
  EXPECT_EQ(c.MfcKA, 1);
  EXPECT_EQ(c.AutoSendKB, 1u);
  EXPECT_EQ(c.RepeatPhoNumOn1stR2bwdIsA5, 1u);

  ASSERT_TRUE(Read("MaxWaitMfcTime=2\nMaxWaitAutoDialAnswerTime=600\nA3pTime=300\nLSWaitPickup=15\n"
                   "LSRingTimeout=20001\nTxCAS_CD=0x0c\nPcmSyncMask=0x0004\nMfcLengthTable=4,5, 6\n"
                   "CallerIdEnTable=0,1\nPhoNumHoldup=2\nProtocolType=3\nMfcKB=4\n"));
  EXPECT_EQ(c.MaxWaitMfcTime, 250u);
  EXPECT_EQ(vxq::Ss1DefaultWaitAnswerTicks, 75000u);  // no 16-bit wrap
  EXPECT_EQ(c.A3pTime, 37u);
  EXPECT_EQ(c.LSWaitPickup, 12u);  // 96 ms
  EXPECT_EQ(c.LSRingTimeout, 750u);
  EXPECT_EQ(c.TxCasCd, 0x0C);
  EXPECT_EQ(vxq::PcmSyncMask, 0x0004);
  EXPECT_EQ(std::vector<uint32_t>(c.MfcLengthTable, c.MfcLengthTable + 4), (std::vector<uint32_t>{4, 5, 6, 8}));
  EXPECT_EQ(c.CallerIdEnTable[1], 1u);
  EXPECT_EQ(c.PhoNumHoldup, 2);
  EXPECT_EQ(c.ProtocolType, 3u);
  EXPECT_EQ(c.MfcKB, 4);
  ASSERT_TRUE(Read("LSWaitPickup=10000\nLSRingTimeout=1000\n"));
  EXPECT_EQ(c.LSWaitPickup, 1250u);
  EXPECT_EQ(c.LSRingTimeout, 125u);

  EXPECT_FALSE(Read("PhoNumHoldup=3\nMaxWaitKDTime=1\n"));
  EXPECT_EQ(vxq::GetLastErrCode(), 0);
  EXPECT_EQ(LastErrText(), "\"[SS1Config] PhoNumHoldup=3\"  parameter is out of range, must be 0 or 1 or 2!");
}

TEST_F(Ss1ConfigTest, ChannelKeysRefuseWhatDoesNotFitWithTheirTexts) {
  const std::string head = "Can not Start RiRuv-driver! config-file error: \n\n";
  const std::string id51(51, '7');
  struct Case {
    std::string keys;
    std::string text;  // after the heading and "[SS1Config]\n"
  } cases[] = {
      {"TxCallerId=" + id51 + "\n", "SS1 CalloutCallerId=" + id51 + "\n\nlength=51 of caller-ID out of range!"},
      {"TxCallerId[1]=" + id51 + "\n", "SS1 CalloutCallerId[1]=" + id51 + "\n\nlength=51 of caller-ID out of range!"},
      {"DefaultRcvPhoNumLen=41\n", "DefaultRcvPhoNumLen=41\n\nValue of DefaultRcvPhoNumLen out of range!"},
      {"MaxPhoNumRule=2\nRule[0]=\"0\",1,0\n", "Rule[1]=\n\nRule[1] must be specified!"},
      {"MaxPhoNumRule=1\nRule[0]=010,11,1\n", "Rule[0]=010,11,1\n\nprefix-format error!"},
      {"MaxPhoNumRule=1\nRule[0]=\"010,11,1\n", "Rule[0]=\"010,11,1\n\nprefix-format error!"},
      {"MaxPhoNumRule=1\nRule[0]=\"01a\",11,1\n", "Rule[0]=\"01a\",11,1\n\nprefix must be number 0..9!"},
      {"MaxPhoNumRule=1\nRule[0]=\"\",11,1\n", "Rule[0]=\"\",11,1\n\nprefix can not be empty!"},
      {"MaxPhoNumRule=1\nRule[0]=\"01\",1,0\n",
       "Rule[0]=\"01\",1,0\n\nMaxPhoNum must be greater or equal to length of prefix!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(ReadChannels(c.keys), 0u);
    EXPECT_EQ(vxq::GetLastErrCode(), 0);
    EXPECT_EQ(LastErrText(), (head + file_ + "\n[SS1Config]\n" + c.text).substr(0, 299));
    EXPECT_EQ(vxq::Ss1NumRuleTable, nullptr);  // freed again
  }
  // The per-PCM caller IDs: "Unknown" and absent keys take the default.
  ASSERT_EQ(ReadChannels("TxCallerId=5550100\nTxCallerId[1]=777\nTxCallerId[2]=Unknown\n", 3), 1u);
  EXPECT_STREQ(vxq::Ss1PcmTxCallerId[0], "5550100");
  EXPECT_STREQ(vxq::Ss1PcmTxCallerId[1], "777");
  EXPECT_STREQ(vxq::Ss1PcmTxCallerId[2], "5550100");
  ASSERT_EQ(ReadChannels("TxCallerId=" + std::string(50, '1') + "\nDefaultRcvPhoNumLen=40\nDefaultRcvCallerID=1\n"
                         "MaxPhoNumRule=1\nRule[0]=\n"),
            1u);  // a fixed length reads no rules
  EXPECT_EQ(vxq::Ss1Config.DefaultRcvPhoNumLen, 40);
  EXPECT_EQ(vxq::Ss1Config.DefaultRcvCallerID, 1u);
  EXPECT_EQ(vxq::Ss1NumRuleTable, nullptr);
}

TEST_F(Ss1ConfigTest, RulesDecideOnTheFirstWholePrefix) {
  ASSERT_EQ(ReadChannels("MaxPhoNumRule=3\nRule[0]=\"010\",11,1\nRule[1]=\"02\",8,0\nRule[2]=\"12345678901234567890\","
                         "16,0\n"),
            1u);
  ASSERT_NE(vxq::Ss1NumRuleTable, nullptr);
  const vxq::Ss1NumRule& first = vxq::Ss1NumRuleTable[0];
  EXPECT_EQ(first.MaxPhoNum, 11);
  EXPECT_EQ(first.PrefixLen, 3);
  EXPECT_EQ(first.CallerIdFlag, 1u);
  EXPECT_EQ(vxq::Ss1NumRuleTable[2].PrefixLen, 16);  // at most 16 taken; equal lengths accepted
  struct Case {
    const char* digits;
    uint16_t rule;
  } cases[] = {
      {"", 0xFFFE},  {"0", 0xFFFE},       {"01", 0xFFFE},  {"010", 0}, {"0105", 0}, {"02", 1},
      {"03", 0xFFFF}, {"1234", 0xFFFE}, {"9", 0xFFFF}, {"0112", 0xFFFF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vxq::MatchSs1NumRule(c.digits, uint32_t(std::string(c.digits).size())), c.rule) << c.digits;
  }
  // Without rules nothing can match.
  vxq::FreeSs1NumRules();
  EXPECT_EQ(vxq::MatchSs1NumRule("010", 3), 0xFFFF);
}

}  // namespace
