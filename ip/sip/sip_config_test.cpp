// The SIP configuration: every key's default, replacement and failure as
// one table, the board blocks of both IP board kinds, and STUN at the
// reading of [SIP] (the stack's functions played by the scripted fake).
#include "ip/sip/sip_config.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "frame/api/last_error.h"
#include "frame/config/system_config.h"
#include "frame/tables/board_table.h"
#include "tests/support/ini_fixture.h"
#include "tests/support/sip_fake_stack.h"

namespace vxq {
namespace {

class SipConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vxqtest::InstallSipFake();
    Boards({22});
  }
  void TearDown() override {
    for (BoardRecord& b : BoardTable) b.BoardType = 0;
    TotalBoards = 0;
  }
  static void Boards(std::initializer_list<uint32_t> types) {
    TotalBoards = int32_t(types.size());
    int b = 0;
    for (uint32_t t : types) BoardTable[b++].BoardType = t;
  }
  // Reads [SIP] with these keys and [BoardId=n] sections; the result.
  int32_t Read(const std::string& sip, const std::string& boards = "") {
    const std::string path = dir_.Write("ZkConfig.ini", "[SIP]\n" + sip + "\n" + boards);
    SetLastErrMsg("%s", "");
    return ReadSipConfig(path.c_str());
  }
  static std::string Text() {
    char t[kLastErrMsgSize];
    CopyLastErrMsg(t);
    return t;
  }
  vxqtest::TempDir dir_;
};

TEST_F(SipConfigTest, KeysTheirDefaultsReplacementsAndFailures) {
  struct Case {
    const char* name;
    std::string sip;
    std::string boards;
    int32_t result;
    const char* text;  // on failure
    std::function<bool()> check;
  };
  const SipStackConfig& c = SipConfig;
  const SipBoardConfig& b0 = SipConfig.boards[0];
  const Case cases[] = {
      {"defaults", "", "", 1, "", [&] {
         return std::string(c.local_sip_ip) == "127.0.0.1" && c.local_sip_port == 5060 && c.event_thread_num == 3 &&
                c.rtp_first_port == 6000 && c.rtp_last_port == 10000 && c.transport == 17 &&
                c.network_check_interval == 60 && c.max_wait_autodial_answer_ms == 60000 &&
                std::string(c.stun_mask_addr) == "255.255.255.255" && c.last_ip_board == 0 && c.log_level == 1 &&
                std::string(c.log_file) == "qorsip.log";
       }},
      {"LocalPort fallback", "LocalSipPort=5060\nLocalPort=5070\n", "", 1, "", [&] { return c.local_sip_port == 5070; }},
      {"port 65534", "LocalSipPort=65534\n", "", 0, "SIP Localport config error!\n", nullptr},
      {"port 0", "LocalSipPort=0\n", "", 0, "SIP Localport config error!\n", nullptr},
      {"address", "LocalSipIp=localhost\n", "", 0, "SIP LocalIP config error!!\n", nullptr},
      {"RTPRange low", "RTPRange=1000,2000\n", "", 1, "",
       [&] { return c.rtp_first_port == 6000 && c.rtp_last_port == 10000; }},
      {"RTPRange high", "RTPRange=2000,70000\n", "", 1, "",
       [&] { return c.rtp_first_port == 6000 && c.rtp_last_port == 10000; }},
      {"RTPRange kept", "RTPRange=7000,8000\n", "", 1, "",
       [&] { return c.rtp_first_port == 7000 && c.rtp_last_port == 8000; }},
      {"EventThreadNum 0", "EventThreadNum=0\n", "", 1, "", [&] { return c.event_thread_num == 1; }},
      {"EventThreadNum 9", "EventThreadNum=9\n", "", 1, "", [&] { return c.event_thread_num == 5; }},
      {"heartbeat clamp", "HeartInterval=0\nUdpHeartTime=100\n", "", 1, "", [&] { return c.heart_interval == 400; }},
      {"heartbeat top", "HeartInterval=5000000\n", "", 1, "", [&] { return c.heart_interval == 3600000; }},
      {"check interval", "NetworkCheckInterval=10\nSipCallCheckInterval=-4\n", "", 1, "",
       [&] { return c.network_check_interval == 60 && c.sip_call_check_interval == 0; }},
      {"TCP", "SipTransportProtocol=1\n", "", 1, "", [&] { return c.transport == 6; }},
      {"log level", "LogLevel=9\n", "", 1, "", [&] { return c.log_level == 1; }},
      // Kept in 32 bits: an answer wait above 65 s is not cut.
      {"answer wait", "MaxWaitAutoDialAnswerTime=90\n", "", 1, "",
       [&] { return c.max_wait_autodial_answer_ms == 90000; }},
      {"multi 20", "SipTotalMultiRegNum=20\nUsername[0]=u\n", "", 1, "", [&] { return c.multi_reg_count == 0; }},
      {"multi 2", "SipTotalMultiRegNum=2\nUsername[0]=\nDomain[1]=reg.example\nRegStartCh[1]=2\nRegEndCh[1]=3\n", "", 1,
       "", [&] {
         return c.multi_reg_count == 2 && std::string(c.multi_reg[0].username) == "unknown" &&
                std::string(c.multi_reg[1].domain) == "reg.example" && c.multi_reg[1].reg_start_ch == 2 &&
                c.multi_reg[1].reg_end_ch == 3 && c.multi_reg[0].reg_expires == 3600;
       }},
      {"multi expires", "SipTotalMultiRegNum=1\nRegExpires[0]=299\n", "", 0,
       "SIP RegExpires config error : should not < 300\n", nullptr},
      {"codecs", "", "[BoardId=0]\nAudioCodecList=131,5,6\n", 1, "", [&] {
         return b0.codec_count == 2 && b0.codec_payloads[0] == 18 && b0.codec_payloads[1] == 8 &&
                b0.codec_payloads[2] == -1;
       }},
      {"GSM alone on a kind-21 board", "", "[BoardId=0]\nAudioCodecList=49\n", 0,
       "Board[0] AudioCodecList config error\n", nullptr},
      {"identity without registration", "", "[BoardId=0]\nUsername=bob\nDomain=reg.example\n", 1, "",
       [&] { return std::string(b0.local_identity) == "sip:bob@127.0.0.1" && b0.ip_kind == 21; }},
      {"identity with registration", "", "[BoardId=0]\nUsername=bob\nRegister=1\nDomain=reg.example\n", 1, "",
       [&] { return std::string(b0.local_identity) == "sip:bob@reg.example" && b0.reg_expires == 3600; }},
      {"board expires", "", "[BoardId=0]\nRegister=1\nRegExpires=100\n", 0,
       "SIP RegExpires config error : should not < 300\n", nullptr},
      {"DTMF mode", "", "[BoardId=0]\nSendDtmfType=7\nProtocolType=2\n", 1, "",
       [&] { return b0.send_dtmf_type == 0 && c.protocol_word == 2 && b0.always_20 == 20 && b0.always_17 == 17; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(Read(k.sip, k.boards), k.result);
    if (k.result == 0) {
      EXPECT_EQ(Text(), k.text);
    } else if (k.check) {
      EXPECT_TRUE(k.check());
    }
  }
}

TEST_F(SipConfigTest, BoardsThatRunRtpOnTheirDspNeedTheirOwnAddress) {
  Boards({23, 22, 23});
  const std::string good = "BoardIP=127.0.0.21\nRTPRange=7000,7100\nSendSipMsg=183\n";
  EXPECT_EQ(Read("", "[BoardId=0]\n" + good + "[BoardId=2]\nBoardIP=127.0.0.22\nSendSipMsg=180\n"), 1) << Text();
  EXPECT_EQ(SipConfig.boards[0].ip_kind, 22u);
  EXPECT_STREQ(SipConfig.boards[0].board_ip, "127.0.0.21");
  EXPECT_EQ(SipConfig.boards[0].rtp_first_port, 7000u);
  EXPECT_EQ(SipConfig.boards[0].send_sip_msg, 183u);
  EXPECT_EQ(SipConfig.boards[2].send_sip_msg, 0u);
  EXPECT_EQ(SipConfig.boards[0].codec_count, 4u);  // GSM too
  EXPECT_EQ(SipConfig.boards[0].codec_payloads[3], 3);
  EXPECT_EQ(SipConfig.boards[0].support_g729b, 1u);
  EXPECT_EQ(SipConfig.last_ip_board, 2);

  struct Case {
    std::string board2;
    const char* text;
  } cases[] = {
      {"BoardIP=127.0.0.21\n", "IP of Board[2]  conflicts with others !\n"},
      {"", "Board[2] BoardIP config error!!\n"},
      {"LocalIP=127.0.0.23\nSubmask=255.255\n", "Board[2] Submask config error!!\n"},
      {"BoardIP=127.0.0.23\nGateway=gw\n", "Board[2] Gateway config error!!\n"},
      {"BoardIP=127.0.0.23\nDNS=\n", "Board[2] DNS config error!!\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    EXPECT_EQ(Read("", "[BoardId=0]\n" + good + "[BoardId=2]\n" + k.board2), 0);
    EXPECT_EQ(Text(), k.text);
  }
}

TEST_F(SipConfigTest, StunResultsWithoutAUsableMappingSwitchItOff) {
  const std::string sip = "EnableSIPStun=1\nSIPStunServerIP=127.0.0.1:3478\nSIPStunHeartInterVal=10\n";
  for (int32_t type : {SIP_NAT_UNKNOWN, SIP_NAT_FAILURE, SIP_NAT_SYMMETRIC, SIP_NAT_FIREWALL}) {
    SCOPED_TRACE(type);
    vxqtest::Fake().natType = type;
    ASSERT_EQ(Read(sip), 1);
    EXPECT_EQ(SipConfig.enable_sip_stun, 0u);
    EXPECT_EQ(SipConfig.nat_type, 0u);
    EXPECT_EQ(SipConfig.sip_stun_heart_interval, 0u);
  }
  vxqtest::Fake().natType = SIP_NAT_PORT_RESTRICTED;
  vxqtest::Fake().mapped = SipStunAddress{41000, 0, 0xc0000201};
  ASSERT_EQ(Read(sip), 1);
  EXPECT_EQ(SipConfig.enable_sip_stun, 1u);
  EXPECT_EQ(SipConfig.nat_type, uint32_t(SIP_NAT_PORT_RESTRICTED));
  EXPECT_STREQ(SipConfig.stun_public_addr, "192.0.2.1");
  EXPECT_EQ(SipConfig.stun_public_port, 41000u);
  EXPECT_EQ(SipConfig.stun_server_addr, 0x7f000001u);
  EXPECT_EQ(SipConfig.sip_stun_heart_interval, 1000u);
}

TEST(SipAddressText, FourDottedNumbersWithoutARangeCheck) {
  EXPECT_TRUE(IsIpAddressText("127.0.0.1"));
  EXPECT_TRUE(IsIpAddressText("999.1.1.1"));
  EXPECT_FALSE(IsIpAddressText("1.2.3"));
  EXPECT_FALSE(IsIpAddressText("localhost"));
  EXPECT_FALSE(IsIpAddressText(nullptr));
}

}  // namespace
}  // namespace vxq
