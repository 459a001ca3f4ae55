// Registrations through the exports on a simulated VXQ-IP60 board, against
// SIPp registrars (one that accepts, one that refuses with 403), judged on
// the wire by tshark: a channel, a range and the board registered and
// unregistered with their expiries kept within 300..3600, the checks that
// keep a channel in one registration, the status queries, the start's
// range registrations, and the refusals of the other IP exports.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/sip_fixture.h"
#include "tests/support/udp_peer.h"
#include "vxq_j8/callctl_api.h"
#include "vxq_j8/driver_api.h"
#include "vxq_j8/log_api.h"
#include "vxq_j8/sip_api.h"

namespace vxqtest {
namespace {

constexpr char kPassword[] = "s3cret-pw";
constexpr uint32_t kRegistering = 151, kRegFailed = 152;

class SipRegisterTest : public SipDriverTest {
 protected:
  SipRegisterTest() : SipDriverTest("sipreg") {}

  // The start's own events stay for the tests to read.
  void Start(const SipShape& shape = SipShape{}) { StartSip(shape, SIM_TICK_REALTIME, false); }
};

struct Refusal {
  const char* what;
  std::function<int32_t()> call;
  std::string text;  // the start of LastErrMsg
};

TEST_F(SipRegisterTest, ChannelsRangesAndTheBoardRegisterOnceEachAndUnregister) {
  const uint16_t okPort = FreeUdpPort(), noPort = FreeUdpPort();
  const std::string ok = "127.0.0.1:" + std::to_string(okPort), no = "127.0.0.1:" + std::to_string(noPort);
  SipShape shape;
  shape.logLevel = 7;
  const SimConfig cfg = SipConfigOf(shape);
  LoopbackCapture cap(dir_.Path() + "/reg.pcapng", "udp port " + std::to_string(okPort));
  ASSERT_TRUE(cap.Ok()) << cap.Error();
  Peer accept = StartSipp(SippScenario("registrar_accept.xml"), okPort, 60, {"-m", "40"});
  Peer refuse = StartSipp(SippScenario("registrar_forbid.xml"), noPort, 60, {"-m", "5"});
  ASSERT_TRUE(accept.Started() && refuse.Started());
  ASSERT_NO_FATAL_FAILURE(StartDriver(cfg, SIM_TICK_REALTIME));
  PollEvents();
  DrainEvents();
  ASSERT_EQ(TqmSetLogEnable(0, 2, 0), 0) << LastErrText();  // API lines into files from here on
  char text[512] = "";
  const auto registered = [](int32_t ch) { return [ch] { return TqmSipGetChRegStatus(ch, nullptr) >= 1; }; };

  // One channel (expires 100: 300) and a range of two (5000: 3600).
  ASSERT_EQ(TqmSipChRegister(0, ok.c_str(), "carol", kPassword, "", 100), 0) << LastErrText();
  ASSERT_EQ(TqmSipMultiChRegister(1, 2, ok.c_str(), "dave", kPassword, "", 5000), 0) << LastErrText();
  ASSERT_TRUE(WaitFor(registered(0))) << SipLogText();
  ASSERT_TRUE(WaitFor(registered(1)) && WaitFor(registered(2))) << SipLogText();
  EXPECT_EQ(TqmSipGetChRegStatus(1, nullptr), TqmSipGetChRegStatus(2, nullptr));  // one registration
  EXPECT_NE(TqmSipGetChRegStatus(0, nullptr), TqmSipGetChRegStatus(1, nullptr));
  EXPECT_EQ(StatesOf(1), (std::vector<uint32_t>{kRegistering, S_CALL_STANDBY}));
  EXPECT_EQ(TqmGetChState(2), S_CALL_STANDBY);

  // A channel belongs to one registration; nothing is sent for a refusal.
  const std::vector<Refusal> refusals = {
      {"a channel of a range alone", [&] { return TqmSipChRegister(1, ok.c_str(), "dave", kPassword, "", 300); },
       "ch:[1] has been registed by TqmSipMultiChRegister!"},
      {"a range unregistered by other bounds",
       [&] { return TqmSipMultiChRegister(1, 1, ok.c_str(), "dave", kPassword, "", 0); },
       "the unregister range[1,1] does not match the register range[1,2]"},
      {"the range's account for another range",
       [&] { return TqmSipMultiChRegister(3, 3, ok.c_str(), "dave", kPassword, "", 300); },
       "UserName:[dave] has used by ch[1]!"},
      {"a registered channel's account", [&] { return TqmSipChRegister(3, ok.c_str(), "carol", kPassword, "", 300); },
       "UserName:[carol] has used by ch[0]!"},
      {"another account on a registered channel",
       [&] { return TqmSipChRegister(0, ok.c_str(), "zed", kPassword, "", 300); },
       "ch[0] is registeing or  has registered to [" + ok + "] and UserName=[carol]!"},
      {"expires 0 without a registration", [&] { return TqmSipChRegister(3, ok.c_str(), "erin", "", "", 0); },
       "ch[3] has not registered and set Expires=0 !"},
      {"the board while its channels are registered",
       [&] { return TqmSipBoardRegister(0, ok.c_str(), "carol", kPassword, "", 300); },
       "UserName:[carol] has used by ch[0]!"},
      {"an empty server", [&] { return TqmSipChRegister(3, "", "erin", "", "", 300); },
       "TqmSipChRegister : ServerAddress and Username can't be NULL!"},
      {"a range the wrong way round", [&] { return TqmSipMultiChRegister(2, 1, ok.c_str(), "dave", "", "", 300); },
       "ch1=2 is above ch2=1!"},
      {"an unknown board", [&] { return TqmSipBoardRegister(5, ok.c_str(), "x", "", "", 300); },
       "Board Id [5] is not a Valid ID !!"},
  };
  for (const Refusal& r : refusals) {
    EXPECT_EQ(r.call(), -1) << r.what;
    EXPECT_EQ(LastErrText().rfind(r.text, 0), 0u) << r.what << ": " << LastErrText();
  }
  EXPECT_NE(SipLogText().find("This UserName[dave] has been Registered!"), std::string::npos);

  // A refusing registrar: the channel waits, then fails with the reason.
  ASSERT_EQ(TqmSipChRegister(3, no.c_str(), "frank", kPassword, "", 300), 0) << LastErrText();
  ASSERT_TRUE(WaitFor([] { return TqmGetChState(3) == kRegFailed; })) << SipLogText();
  EXPECT_EQ(TqmSipGetChRegStatus(3, text), -1);
  EXPECT_STREQ(text, "403 Forbidden");

  // Unregistered: the range as the range, the channel alone.
  ASSERT_EQ(TqmSipMultiChRegister(1, 2, ok.c_str(), "dave", kPassword, "", 0), 0) << LastErrText();
  ASSERT_EQ(TqmSipChRegister(0, ok.c_str(), "carol", kPassword, "", 0), 0) << LastErrText();
  for (int32_t ch : {0, 1, 2}) {
    EXPECT_TRUE(WaitFor([ch] { return TqmSipGetChRegStatus(ch, nullptr) == -1 && TqmGetChState(ch) == S_CALL_STANDBY; }))
        << ch << "\n" << SipLogText();
  }

  // The board (expires 100: 300) once every channel is free of its own.
  ASSERT_EQ(TqmSipChRegister(3, ok.c_str(), "frank", kPassword, "", 0), -1);  // refused, so nothing to end
  ASSERT_EQ(TqmSipBoardRegister(0, ok.c_str(), "alice", kPassword, "", 100), 0) << LastErrText();
  ASSERT_TRUE(WaitFor([] { return TqmSipGetBoardRegStatus(0, nullptr) >= 1; })) << SipLogText();
  const std::vector<Refusal> boardRefusals = {
      {"another user on the registered board",
       [&] { return TqmSipBoardRegister(0, ok.c_str(), "bob", kPassword, "", 300); },
       "Board[0]  is registeing or  has registered to [" + ok + "]and UserName=[alice]!"},
      {"another password", [&] { return TqmSipBoardRegister(0, ok.c_str(), "alice", "other", "", 300); },
       "Board[0] register:UserName and Password and Realm are diffrent from registed !"},
      {"a channel of the registered board", [&] { return TqmSipChRegister(2, ok.c_str(), "erin", "", "", 300); },
       "About this CH(ch=2),Board is Registered(BoardID=0),"},
      {"a range on the registered board", [&] { return TqmSipMultiChRegister(1, 2, ok.c_str(), "erin", "", "", 300); },
       "between ch(ch1=1,ch2=2),Board is Registered(BoardID=0),"},
      {"the channel's own address", [&] { return TqmSetIpFlag(1, 1, "127.0.0.2"); }, "The Channel or Board is Registered"},
      {"the channel's user name", [&] { return TqmSipSetTxUserName(1, "someone"); }, "The Board is Registered"},
  };
  for (const Refusal& r : boardRefusals) {
    EXPECT_EQ(r.call(), -1) << r.what;
    EXPECT_EQ(LastErrText().rfind(r.text, 0), 0u) << r.what << ": " << LastErrText();
  }
  ASSERT_EQ(TqmSipBoardRegister(0, ok.c_str(), "alice", kPassword, "", 0), 0) << LastErrText();
  ASSERT_TRUE(WaitFor([] {
    char t[512] = "";
    return TqmSipGetBoardRegStatus(0, t) == -1 && TqmGetChState(1) == S_CALL_STANDBY;
  })) << SipLogText();
  EXPECT_EQ(TqmSipBoardRegister(0, ok.c_str(), "alice", kPassword, "", 0), -1);
  EXPECT_EQ(LastErrText().rfind("board[0] has not registered and set Expires=0 !", 0), 0u) << LastErrText();
  EXPECT_EQ(TqmCloseCti(), 1u);
  cap.Stop();

  // On the wire: every REGISTER with the expiry it was asked for, clamped.
  bool decoded = false;
  const auto rows = TsharkFieldsOf(cap.File(), "sip.Method == \"REGISTER\"",
                                   {"sip.from.user", "sip.Expires", "sip.Contact", "sip.Call-ID", "sip.CSeq"},
                                   DecodeAs({sipPort_, okPort}), {}, &decoded);
  ASSERT_TRUE(decoded);
  std::map<std::string, std::vector<std::string>> expires;
  std::set<std::string> requests;  // a retransmission counts once
  for (const auto& r : rows) {
    if (!requests.insert(r[3] + "/" + r[4]).second) continue;
    const bool ends = r[1] == "0" || (r[1].empty() && r[2].find("expires=0") != std::string::npos);
    expires[r[0]].push_back(ends ? "0" : r[1]);
  }
  EXPECT_EQ(expires["carol"], (std::vector<std::string>{"300", "0"}));
  EXPECT_EQ(expires["dave"], (std::vector<std::string>{"3600", "0"}));
  EXPECT_EQ(expires["alice"], (std::vector<std::string>{"300", "0"}));
  EXPECT_EQ(expires.count("bob") + expires.count("zed") + expires.count("erin"), 0u);

  // No password in a log, the API lines included.
  for (const auto& f : std::filesystem::recursive_directory_iterator(dir_.Path())) {
    if (!f.is_regular_file() || f.path().filename() == "ZkConfig.ini" || f.path().extension() == ".pcapng") continue;
    EXPECT_EQ(ReadWholeFile(f.path()).find(kPassword), std::string::npos) << f.path();
  }
}

// Two configured ranges of one account: the second is refused before
// anything goes out for it, and the start fails.
TEST_F(SipRegisterTest, TheStartFailsOnASecondRangeOfTheSameAccount) {
  const uint16_t port = FreeUdpPort();
  Peer accept = StartSipp(SippScenario("registrar_accept.xml"), port, 30, {"-m", "10"});
  ASSERT_TRUE(accept.Started());
  SipShape shape;
  const std::string server = "127.0.0.1:" + std::to_string(port);
  shape.sip = "SipTotalMultiRegNum=2\n";
  for (int n : {0, 1}) {
    const std::string k = "[" + std::to_string(n) + "]=";
    shape.sip += "Domain" + k + server + "\nUsername" + k + "dave\nRegPassword" + k + kPassword + "\nRegExpires" + k +
                 "300\nRegStartCh" + k + std::to_string(n * 2) + "\nRegEndCh" + k + std::to_string(n * 2 + 1) + "\n";
  }
  EXPECT_EQ(TqmStartCti(WriteConfig(SipConfigOf(shape)).c_str(), nullptr), -1);
  EXPECT_NE(SipLogText().find("This UserName[dave] has been Registered!"), std::string::npos) << SipLogText();
  EXPECT_EQ(TqmSipGetChRegStatus(0, nullptr), -1);  // nothing left running
}

// The other IP exports' refusals and answers on a channel without a call.
TEST_F(SipRegisterTest, TheIpExportsRefuseWhatTheyCannotServe) {
  // Before the start and with no SIP board, the registration exports fail.
  EXPECT_EQ(TqmSipBoardRegister(0, "127.0.0.1", "alice", "", "", 300), -1);
  EXPECT_EQ(TqmSipGetBoardRegStatus(0, nullptr), -1);
  EXPECT_EQ(TqmSipGetChRegStatus(0, nullptr), -1);
  const uint16_t stunPort = FreeUdpPort();
  Peer stund = StartStund(stunPort, uint16_t(stunPort + 1), 30);
  ASSERT_TRUE(stund.Started());
  ASSERT_TRUE(WaitStunReady(stunPort));
  ASSERT_NO_FATAL_FAILURE(Start());
  char buf[64] = "";
  uint32_t size = sizeof buf;
  struct Case {
    const char* what;
    std::function<int32_t()> call;
    int32_t result;
    int32_t code;  // LastErrCode, -1 unchecked
  };
  const std::vector<Case> cases = {
      {"address 0.0.0.0", [] { return TqmSetIpFlag(0, 1, "0.0.0.0"); }, -1, 8},
      {"three numbers", [] { return TqmSetIpFlag(0, 1, "1.2.3"); }, -1, 8},
      {"an empty address", [] { return TqmSetIpFlag(0, 1, ""); }, -1, 8},
      {"type 2", [] { return TqmSetIpFlag(0, 2, "1.2.3.4"); }, -1, 3},
      {"an address", [] { return TqmSetIpFlag(0, 1, "127.0.0.2"); }, 9, -1},
      {"field 2", [&] { return TqmIpGetMessageField(0, 2, buf, &size); }, -1, 8},
      {"field 1 without a call", [&] { return TqmIpGetMessageField(0, 1, buf, &size); }, -1, 14},
      {"the codec without a call", [] { return TqmIpGetSessionCodecType(0); }, -1, 14},
      {"the codec, other name", [] { return TqmIpGetUsingCodecType(1); }, -1, 14},
      {"no transfer", [] { return TqmSipGetReferStatus(0); }, 40, -1},
      {"a null forward number", [] { return TqmIpSetForwardNum(0, nullptr); }, -1, 3},
      {"a forward number", [] { return TqmIpSetForwardNum(0, "401"); }, 0, -1},
      {"no forward number", [] { return TqmIpSetForwardNum(0, ""); }, 0, -1},
      {"a transfer without a call", [] { return TqmIpInitiateTransfer(0, "401"); }, -1, 14},
      {"the board's status, never registered", [] { return TqmSipGetBoardRegStatus(0, nullptr); }, -1, -1},
      {"the board's status, no such board", [] { return TqmSipGetBoardRegStatus(7, nullptr); }, -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), c.result) << c.what << ": " << LastErrText();
    if (c.code >= 0) {
      EXPECT_EQ(TqmGetLastErrCode(), c.code) << c.what;
    }
  }

  // STUN: the open loopback, and an override of 12 that counts as 8.
  IpStunAddress found{};
  const std::string server = "127.0.0.1:" + std::to_string(stunPort);
  const int32_t open = TqmIPGetStunPublicIP(0, FreeUdpPort(), 0, server.c_str(), &found, 0);
  EXPECT_GT(open, 1) << SipLogText();
  EXPECT_EQ(found.Addr, 0x7F000001u);
  const uint16_t local = FreeUdpPort();
  EXPECT_EQ(TqmIPGetStunPublicIP(0, local, 0, server.c_str(), &found, 12), 8);
  EXPECT_EQ(found.Port, local);
  EXPECT_EQ(TqmIPGetStunPublicIP(3, local, 0, server.c_str(), &found, 0), -1);
}

// A call's codec and the Contacts of the INVITE that set it up, read while
// it talks; a buffer too small for the list gets what fits and the size.
TEST_F(SipRegisterTest, ATalkingCallTellsItsCodecAndItsCallersContacts) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Peer sipp = StartSipp(SippScenario("uac_call_hold.xml"), FreeUdpPort(), 20,
                        {"-s", "300", "127.0.0.1:" + std::to_string(sipPort_), "-mp", std::to_string(FreeUdpPort(true))});
  ASSERT_TRUE(sipp.Started());
  ASSERT_TRUE(WaitFor([] { return TqmGetChState(0) == S_CALL_RINGING; })) << SipLogText();
  ASSERT_EQ(TqmPickup(0), 0) << LastErrText();
  ASSERT_TRUE(WaitFor([] { return TqmGetChState(0) == S_CALL_TALKING; })) << SipLogText();
  EXPECT_EQ(TqmIpGetSessionCodecType(0), 6);  // A-law
  EXPECT_EQ(TqmSipGetReferStatus(0), 40);
  char list[256];
  uint32_t size = sizeof list;
  ASSERT_EQ(TqmIpGetMessageField(0, 1, list, &size), 0) << LastErrText();
  const std::string first(list), second(list + first.size() + 1);
  EXPECT_NE(first.find("100@127.0.0.1"), std::string::npos) << first;
  EXPECT_NE(second.find("alt@127.0.0.9"), std::string::npos) << second;
  EXPECT_EQ(size, first.size() + second.size() + 3);
  EXPECT_EQ(list[size - 1], '\0');
  char small[8];
  std::memset(small, 'x', sizeof small);
  uint32_t smallSize = 6;
  EXPECT_EQ(TqmIpGetMessageField(0, 1, small, &smallSize), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 14);
  EXPECT_EQ(smallSize, size);
  EXPECT_EQ(small[6], 'x');  // nothing beyond the capacity
  EXPECT_EQ(small[7], 'x');
  EXPECT_TRUE(sipp.Passed()) << sipp.Describe();
}

// A caller offering G.729 alone on a board that lists it: no codec while
// the call rings (no payload agreed yet), 131 once it is answered, and the
// audio leaves as G.729 (payload type 18, two 10-byte frames per packet)
// at the caller's media port.
TEST_F(SipRegisterTest, AG729CallTellsCodec131OnceAnswered) {
  SipShape shape;
  shape.boards[0].keys = "AudioCodecList=131\n";
  ASSERT_NO_FATAL_FAILURE(Start(shape));
  UdpPeer media(2000);
  Peer sipp = StartSipp(SippScenario("uac_call_g729.xml"), FreeUdpPort(), 20,
                        {"-s", "300", "127.0.0.1:" + std::to_string(sipPort_), "-mp", std::to_string(FreeUdpPort(true)),
                         "-key", "rtpport", std::to_string(media.Port())});
  ASSERT_TRUE(sipp.Started());
  ASSERT_TRUE(WaitFor([] { return TqmGetChState(0) == S_CALL_RINGING; })) << SipLogText();
  EXPECT_EQ(TqmIpGetSessionCodecType(0), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 14);
  EXPECT_EQ(TqmIpGetUsingCodecType(0), -1);
  ASSERT_EQ(TqmPickup(0), 0) << LastErrText();
  ASSERT_TRUE(WaitFor([] { return TqmGetChState(0) == S_CALL_TALKING; })) << SipLogText();
  EXPECT_EQ(TqmIpGetSessionCodecType(0), 131) << LastErrText();
  EXPECT_EQ(TqmIpGetUsingCodecType(0), 131) << LastErrText();
  size_t g729 = 0, other = 0;
  for (int reads = 0; g729 < 25 && reads < 500; ++reads) {
    const std::vector<uint8_t> p = media.Read();
    ASSERT_FALSE(p.empty()) << "no RTP for two seconds\n" << SipLogText();
    if (p.size() == 12 + 20 && (p[1] & 0x7F) == 18) {
      ++g729;
    } else {
      ++other;
    }
  }
  EXPECT_EQ(g729, 25u);
  EXPECT_EQ(other, 0u);
  EXPECT_NE(SipLogText().find("AC: use g.729 codec"), std::string::npos) << SipLogText();
  EXPECT_TRUE(sipp.Passed()) << sipp.Describe() << SipLogText();
}

// A forwarded channel (the first idle one, which a call takes) redirects
// the call with 302 to its target and stays idle. A SUBSCRIBE asks for
// dialog events.
TEST_F(SipRegisterTest, AForwardedChannelRedirectsAndASubscriptionAsksForDialogEvents) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const auto caller = [this](const char* scenario) {
    return StartSipp(SippScenario(scenario), FreeUdpPort(), 20,
                     {"-s", "300", "127.0.0.1:" + std::to_string(sipPort_), "-mp", std::to_string(FreeUdpPort(true))});
  };
  ASSERT_EQ(TqmIpSetForwardNum(0, "401@127.0.0.9"), 0) << LastErrText();
  Peer redirected = caller("uac_redirected.xml");
  ASSERT_TRUE(redirected.Started());
  EXPECT_TRUE(redirected.Passed()) << redirected.Describe() << SipLogText();
  EXPECT_EQ(TqmGetChState(0), S_CALL_STANDBY);

  const uint16_t notifier = FreeUdpPort();
  Peer sub = StartSipp(SippScenario("uas_subscribe.xml"), notifier, 20);
  ASSERT_TRUE(sub.Started());
  const std::string target = "bob@127.0.0.1:" + std::to_string(notifier);
  ASSERT_EQ(TqmSipSubScribe(0, target.c_str()), 0) << LastErrText() << SipLogText();
  EXPECT_TRUE(sub.Passed()) << sub.Describe() << SipLogText();
}

// A blind transfer of a talking call sends REFER to the target; the far
// end's refusal turns the transfer's status to failed.
TEST_F(SipRegisterTest, ATransferRefusedByTheFarEndReadsFailed) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Peer sipp = StartSipp(SippScenario("uac_call_refer_refused.xml"), FreeUdpPort(), 20,
                        {"-s", "300", "127.0.0.1:" + std::to_string(sipPort_), "-mp", std::to_string(FreeUdpPort(true))});
  ASSERT_TRUE(sipp.Started());
  ASSERT_TRUE(WaitFor([] { return TqmGetChState(0) == S_CALL_RINGING; })) << SipLogText();
  ASSERT_EQ(TqmPickup(0), 0) << LastErrText();
  ASSERT_TRUE(WaitFor([] { return TqmGetChState(0) == S_CALL_TALKING; })) << SipLogText();
  EXPECT_EQ(TqmSipGetReferStatus(0), 40);
  ASSERT_EQ(TqmIpInitiateTransfer(0, "401@127.0.0.9"), 0) << LastErrText();
  EXPECT_TRUE(WaitFor([] { return TqmSipGetReferStatus(0) == 4; }, 3000)) << TqmSipGetReferStatus(0) << SipLogText();
  EXPECT_TRUE(sipp.Passed()) << sipp.Describe();
}

}  // namespace
}  // namespace vxqtest
