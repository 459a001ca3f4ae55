// The simulated E1 board on its own: its links from [HwSimBoard=n] keys and
// from the control interface, the ten PCM functions, capabilities 24 and 25,
// the clock-mode command and message 15.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/hwsim_client.h"
#include "tests/support/ini_fixture.h"

namespace {

using vxqtest::HwSimClient;

std::vector<std::vector<uint8_t>> g_msgs;  // type, link, then the data

int32_t Collect(uint32_t, BoardMsg* msg) {
  std::vector<uint8_t> m{msg->type, uint8_t(msg->channel)};
  m.insert(m.end(), msg->data, msg->data + msg->length);
  g_msgs.push_back(m);
  return msg->type == 0 ? 1 : 0;
}

class HwSimE1Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim_.Ok()) << sim_.Error();
    sim_.SimReset();
    g_msgs.clear();
  }
  void TearDown() override { sim_.SimReset(); }

  // The 32 timeslots' channels of a link.
  std::vector<int32_t> Map(uint32_t board, uint8_t link) {
    std::vector<int32_t> out;
    for (uint8_t ts = 0; ts < 32; ++ts) out.push_back(sim_.hw.HwPcmTsToBCh(board, link, ts));
    return out;
  }

  static std::vector<int32_t> DefaultMap(int32_t first) {
    std::vector<int32_t> map(32, -1);
    for (int32_t ts = 1; ts < 32; ++ts) {
      if (ts != 16) map[size_t(ts)] = first + (ts < 16 ? ts - 1 : ts - 2);
    }
    return map;
  }

  vxqtest::TempDir dir_;
  HwSimClient sim_;
};

TEST_F(HwSimE1Test, LinksComeFromTheBoardSectionWithThirtyChannelsEachByDefault) {
  const std::string cfg = dir_.Write("ZkConfig.ini",
                                     "[HwSimBoard=0]\nPcmSSxMode[1]=7\nPcmLinks=3\nPreset=E1\nPcmRcvrMode=0x42\n"
                                     "PcmTs16UseMode[1]=0\nPcmSs7SignalingTs[1]=1\nPcmSs7CircuitMap[1]=0x0000FFFC\n"
                                     "PcmAutoCall[2]=0x11,0x22\nPcmTsMap[2]=1..4=80 16=70\nPcmMaxCh[2]=6\n"
                                     "PcmChType[1]=11\nPcmChCallType.5=2\nPcmSSxMode[2]=2\n");
  ASSERT_NE(0, sim_.hw.HwInitBoard(0, 8, 0, 1, cfg.c_str()));
  EXPECT_EQ(3, sim_.hw.HwGetPcmNumber(0));
  EXPECT_EQ(90, sim_.hw.HwGetMaxCh(0));
  EXPECT_EQ((std::vector<int32_t>{1, 7, 2}),
            (std::vector<int32_t>{sim_.hw.HwGetPcmSSxMode(0, 0), sim_.hw.HwGetPcmSSxMode(0, 1),
                                  sim_.hw.HwGetPcmSSxMode(0, 2)}));
  EXPECT_EQ(0x42, sim_.hw.HwGetPcmRcvrMode(0, 2));
  EXPECT_EQ(1, sim_.hw.HwGetPcmSs7SignalingTS(0, 1));
  EXPECT_EQ(16, sim_.hw.HwGetPcmSs7SignalingTS(0, 0));
  EXPECT_EQ(0x0000FFFC, sim_.hw.HwGetPcmSs7CircuitMap(0, 1));
  // Without a map of its own a link's circuits are its channels' timeslots.
  EXPECT_EQ(int32_t(0xFFFEFFFEu), sim_.hw.HwGetPcmSs7CircuitMap(0, 0));
  EXPECT_EQ(Map(0, 0), DefaultMap(0));
  EXPECT_EQ(Map(0, 1), DefaultMap(30));
  std::vector<int32_t> own(32, -1);
  own[1] = 80, own[2] = 81, own[3] = 82, own[4] = 83, own[16] = 70;
  EXPECT_EQ(Map(0, 2), own);
  EXPECT_EQ(30, sim_.hw.HwGetPcmMaxCh(0, 0));
  EXPECT_EQ(6, sim_.hw.HwGetPcmMaxCh(0, 2));
  uint32_t w1 = 0, w2 = 0;
  EXPECT_EQ(1, sim_.hw.HwGetPcmAutoCallConfig(0, 2, &w1, &w2));
  EXPECT_EQ(0x11u, w1);
  EXPECT_EQ(0x22u, w2);
  EXPECT_EQ(4, sim_.hw.HwGetChType(0, 29));
  EXPECT_EQ(11, sim_.hw.HwGetChType(0, 30));
  EXPECT_EQ(11, sim_.hw.HwGetChType(0, 59));
  EXPECT_EQ(2, sim_.hw.HwGetPcmChCallType(0, 5));
  EXPECT_EQ(0, sim_.hw.HwGetPcmChCallType(0, 6));
  // A link or timeslot the board does not have.
  EXPECT_EQ(-1, sim_.hw.HwPcmTsToBCh(0, 3, 1));
  EXPECT_EQ(-1, sim_.hw.HwPcmTsToBCh(0, 0, 32));
  EXPECT_EQ(-1, sim_.hw.HwGetPcmSSxMode(0, -1));
  EXPECT_EQ(0, sim_.hw.HwGetPcmAutoCallConfig(0, 3, &w1, &w2));
}

TEST_F(HwSimE1Test, CapabilitiesFollowTheLinks) {
  ASSERT_EQ(0, sim_.SimConfigureBoard(0, "E1", 0));
  ASSERT_EQ(0, sim_.SimSetBoardValue(0, "PcmLinks", "2"));
  ASSERT_EQ(0, sim_.SimSetBoardValue(0, "PcmSSxMode[1]", "0"));
  ASSERT_EQ(0, sim_.SimConfigureBoard(1, "E1", 0));
  ASSERT_EQ(0, sim_.SimSetBoardValue(1, "PcmLinks", "0"));
  for (uint32_t b = 0; b < 2; ++b) ASSERT_NE(0, sim_.hw.HwInitBoard(b, 8, 0, 0, nullptr));
  EXPECT_EQ(1, sim_.hw.HwQuery(0x18, 0, -1));
  EXPECT_EQ(0, sim_.hw.HwQuery(0x18, 1, -1));  // an E1 board without links
  EXPECT_EQ(0, sim_.hw.HwQuery(0x18, 2, -1));  // an analog board
  EXPECT_EQ(1, sim_.hw.HwQuery(0x19, 0, 0));   // on the SS1 link
  EXPECT_EQ(1, sim_.hw.HwQuery(0x19, 0, 29));
  EXPECT_EQ(0, sim_.hw.HwQuery(0x19, 0, 30));  // on the ISDN link
  EXPECT_EQ(60, sim_.hw.HwGetMaxCh(0));
  // Keys the board cannot take change nothing.
  for (const char* key : {"PcmLinks=33", "PcmSSxMode[32]=1", "PcmTsMap[0]=1..32=0", "PcmTsMap[0]=5", "PcmSSxMode[x]=1",
                          "PcmAutoCall[0]=3", "PcmChCallType.999=1"}) {
    const std::string k(key);
    EXPECT_EQ(-1, sim_.SimSetBoardValue(0, k.substr(0, k.find('=')).c_str(), k.substr(k.find('=') + 1).c_str()))
        << key;
  }
  EXPECT_EQ(2, sim_.hw.HwGetPcmNumber(0));
  // Set on an open board, a channel's call type answers at once.
  ASSERT_EQ(0, sim_.SimSetBoardValue(0, "PcmChCallType.7", "1"));
  EXPECT_EQ(1, sim_.hw.HwGetPcmChCallType(0, 7));
  // A board may be told to report more links than a real one carries.
  ASSERT_EQ(0, sim_.SimSetBoardValue(0, "PcmLinks", "17"));
  EXPECT_EQ(17, sim_.hw.HwGetPcmNumber(0));
  EXPECT_EQ(240, sim_.hw.HwGetMaxCh(0));
  EXPECT_EQ(16 * 30 + 29, sim_.hw.HwPcmTsToBCh(0, 16, 31));
}

TEST_F(HwSimE1Test, ClockModeCommandSetsTheClockBitsAndLinkStatusIsMessage15) {
  ASSERT_EQ(0, sim_.SimConfigureBoard(0, "E1", 0));
  ASSERT_EQ(0, sim_.SimSetBoardValue(0, "PcmLinks", "3"));
  ASSERT_EQ(0, sim_.SimSetBoardValue(0, "PcmRcvrMode", "0x100"));
  ASSERT_EQ(0, sim_.SimSetTickMode(0, SIM_TICK_MANUAL));
  ASSERT_NE(0, sim_.hw.HwInitBoard(0, 8, 0, 1, nullptr));
  ASSERT_EQ(1, sim_.hw.HwRegisterFun(0, 0, &Collect));
  const uint8_t mode = 1;
  ASSERT_EQ(1, sim_.hw.HwSendMsgToSys(89, 0, 2, 1, &mode, nullptr));
  EXPECT_EQ((std::vector<int32_t>{0x102, 0x102, 0x101}),
            (std::vector<int32_t>{sim_.hw.HwGetPcmRcvrMode(0, 0), sim_.hw.HwGetPcmRcvrMode(0, 1),
                                  sim_.hw.HwGetPcmRcvrMode(0, 2)}));
  const uint8_t off = 0x34;
  ASSERT_EQ(1, sim_.hw.HwSendMsgToSys(112, 0, 1, 1, &off, nullptr));
  SimCmdRecord rec{};
  ASSERT_EQ(1, sim_.SimGetCmd(112, 0, 1, -1, &rec));
  EXPECT_EQ(0x34, rec.data[0]);
  ASSERT_EQ(1, sim_.SimGetCmd(89, 0, 2, -1, &rec));
  EXPECT_EQ(1, rec.data[0]);

  ASSERT_NE(0u, sim_.SimPcmLinkStatus(0, 2, 0x0206));
  sim_.hw.HwIsr(0);
  ASSERT_EQ(1u, g_msgs.size());
  EXPECT_EQ((std::vector<uint8_t>{15, 2, 0x06, 0x02}), g_msgs[0]);
}

}  // namespace
