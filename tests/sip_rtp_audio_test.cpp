// The RTP audio of a SIP call on a simulated VXQ-IP60 board (RTP in the
// library, over the stack module's engine, the board's IP data paths
// between): a sox-made A-law file played with TqmPlayFile leaves as RTP,
// read here byte by byte from a plain UDP socket; RTP sent to the call
// from that socket is what TqmRecToFile records; and SIPp, calling the
// channel, plays a capture of a sox-made tone into the call, which sox
// judges in the channel's recording.
#include "ip/media/sip_rtp_audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ip/sip/sip_call.h"
#include "ip/sip/sip_managers.h"
#include "tests/support/media_tools.h"
#include "tests/support/sip_fixture.h"
#include "tests/support/udp_peer.h"
#include "vxq_j8/callctl_api.h"
#include "vxq_j8/play_api.h"
#include "vxq_j8/record_api.h"

namespace vxqtest {
namespace {

class SipRtpAudioTest : public SipDriverTest {
 protected:
  SipRtpAudioTest() : SipDriverTest("siprtp") {}

  // A connected call of the channel with its media set as an SDP exchange
  // would set it: the far end at 127.0.0.1:farPort, the payload type.
  static vxq::SipCall* ConnectedCall(int32_t appCh, uint32_t direction, uint16_t farPort, int32_t payload) {
    vxq::SipCall* call = nullptr;
    if (vxq::SipCallMgrCreateActiveCall(appCh, vxq::TheSipCallMgr(), direction, vxq::SIP_CALL_CONNECTED, &call) != 0) {
      return nullptr;
    }
    std::snprintf(call->RemoteRtpAddr, sizeof call->RemoteRtpAddr, "127.0.0.1");
    call->RemoteRtpPort = farPort;
    call->RtpPayload = payload;
    return call;
  }
};

Bytes RtpPacket(uint8_t pt, uint16_t seq, uint32_t ts, const Bytes& payload) {
  return HandMadeRtp(pt, seq, ts, payload);
}

// The far end, reads giving up after half a second (or the time given).
struct FarEnd : UdpPeer {
  explicit FarEnd(int timeoutMs = 500) : UdpPeer(timeoutMs) {}
};

TEST_F(SipRtpAudioTest, AFilePlayedLeavesAsRtpAndRtpArrivingIsRecordedBothUnchanged) {
  ASSERT_TRUE(ToolOnPath("sox")) << "sox is needed (scripts/deps.sh)";
  const std::string wav = dir_.Path() + "/prompt.wav";
  const std::string raw = dir_.Path() + "/prompt.al";
  const Bytes file = SoxAlawSweep(wav, raw, 0.4);
  ASSERT_EQ(file.size(), 3200u);

  ASSERT_NO_FATAL_FAILURE(StartDriver(SipConfigOf(SipShape{}), SIM_TICK_REALTIME));
  // The line runs in real time: on a loaded machine a packet may come late,
  // and a read that gave up would end the stream early.
  FarEnd far(3000);
  vxq::SipCall* call = ConnectedCall(1, 1, far.Port(), 8);
  ASSERT_NE(call, nullptr);
  const uint16_t local = FreeUdpPort(true);
  ASSERT_EQ(vxq::sipSoundOpen(call, "127.0.0.1", local, 101), 0) << SipLogText();
  vxq::SipCallSetAudioFlag(call, 1);  // as the media start does after the open
  ASSERT_EQ(TqmPlayFile(1, wav.c_str(), -1, 0, -1), 0) << LastErrText();

  // Every packet until the file has gone by and silence follows.
  struct Packet {
    int pt, seq;
    uint32_t ts, ssrc;
    Bytes payload;
  };
  std::vector<Packet> packets;
  Bytes stream;
  for (int i = 0; i < 60; ++i) {
    const Bytes d = far.Read();
    if (d.size() < 12) break;
    Packet p{d[1] & 0x7F, (d[2] << 8) | d[3], uint32_t(d[4]) << 24 | uint32_t(d[5]) << 16 | uint32_t(d[6]) << 8 | d[7],
             uint32_t(d[8]) << 24 | uint32_t(d[9]) << 16 | uint32_t(d[10]) << 8 | d[11],
             Bytes(d.begin() + 12, d.end())};
    EXPECT_EQ(d[0] >> 6, 2);
    stream.insert(stream.end(), p.payload.begin(), p.payload.end());
    packets.push_back(std::move(p));
  }

  // The far end speaks: 25 packets of a pattern, 20 ms apart, recorded.
  const std::string rec = dir_.Path() + "/heard.al";
  ASSERT_EQ(TqmRecToFile(1, rec.c_str(), 6, 0, 0xffffffffu, 0, 0), 0) << LastErrText();
  Bytes spoken;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 25; ++i) {
    Bytes frame(160);
    for (int k = 0; k < 160; ++k) frame[size_t(k)] = uint8_t(0x10 + (i * 160 + k) % 0x60);
    const Bytes pkt = RtpPacket(uint8_t(i == 0 ? 0x88 : 0x08), uint16_t(i), uint32_t(i * 160), frame);
    spoken.insert(spoken.end(), pkt.begin() + 12, pkt.end());
    std::this_thread::sleep_until(start + std::chrono::milliseconds(20 * i));
    far.SendTo(local, pkt);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  ASSERT_EQ(TqmStopRecToFile(1), 0) << LastErrText();
  vxq::sipSoundClose(call);
  // A packet that came late on a loaded machine is played after silence.
  const Bytes heard = ReadBytes(rec);
  EXPECT_LE(FramesWithSilenceBetween(heard, spoken, 160), heard.size())
      << "the 4000 bytes sent, in order and unchanged, in the " << heard.size() << " recorded";

  ASSERT_GE(packets.size(), 20u) << SipLogText();
  for (size_t i = 1; i < packets.size(); ++i) {
    EXPECT_EQ(packets[i].pt, 8) << i;
    EXPECT_EQ(packets[i].payload.size(), 160u) << i;
    EXPECT_EQ(packets[i].ssrc, packets[0].ssrc) << i;
    EXPECT_EQ(uint16_t(packets[i].seq - packets[i - 1].seq), 1) << i;
    EXPECT_EQ(packets[i].ts - packets[i - 1].ts, 160u) << i;
  }
  const auto at = std::search(stream.begin(), stream.end(), file.begin(), file.end());
  EXPECT_NE(at, stream.end()) << "the file's 3200 bytes, in order and unchanged, in the RTP payloads";
}

TEST_F(SipRtpAudioTest, EventsArriveAsDigitsOnceEachAPayloadChangeSwitchesOrEndsTheCallAsDoSocketErrors) {
  ASSERT_NO_FATAL_FAILURE(StartDriver(SipConfigOf(SipShape{}), SIM_TICK_REALTIME));
  PollEvents();
  DrainEvents();
  FarEnd far;
  vxq::SipCall* call = ConnectedCall(2, 0, far.Port(), 0);
  ASSERT_NE(call, nullptr);
  const uint16_t local = FreeUdpPort(true);
  ASSERT_EQ(vxq::sipSoundOpen(call, "127.0.0.1", local, 97), 0) << SipLogText();
  vxq::SipCallSetAudioFlag(call, 1);
  const auto send = [&](const Bytes& b) { far.SendTo(local, b); };
  // 5, then 16 (no digit), then # with its end packet repeated.
  uint16_t seq = 1;
  for (auto [event, ts] : {std::pair<int, uint32_t>{5, 1000}, {16, 2000}, {11, 3000}}) {
    for (int k = 0; k < 6; ++k) {
      send(RtpPacket(97, seq++, ts, {uint8_t(event), uint8_t((k >= 3 ? 0x80 : 0) | 10), 0, uint8_t(160 * (k + 1))}));
    }
  }
  std::vector<char> digits;
  EXPECT_TRUE(WaitFor(
      [&] {
        for (const Event& e : DrainEvents({E_CHG_RcvDTMF}, 2)) digits.push_back(char(e.param & 0xFF));
        return digits.size() >= 2;
      },
      3000));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  for (const Event& e : DrainEvents({E_CHG_RcvDTMF}, 2)) digits.push_back(char(e.param & 0xFF));
  EXPECT_EQ(std::string(digits.begin(), digits.end()), "5#");

  // u-law to A-law: the board's paths start again in A-law.
  const uint64_t starts = sim_.SimCallCount("HwStartTxIPDataToRtp");
  send(RtpPacket(8, seq++, 4000, Bytes(160, 0xD5)));
  EXPECT_TRUE(WaitFor([&] { return sim_.SimCallCount("HwStartTxIPDataToRtp") > starts; }, 3000)) << SipLogText();
  EXPECT_EQ(SipLogText().find("not supported the codec type"), std::string::npos);
  // To a codec the board does not carry: the call is ended.
  send(RtpPacket(3, seq++, 4160, Bytes(33, 0)));
  EXPECT_TRUE(WaitFor([&] { return SipLogText().find("not supported the codec type") != std::string::npos; }, 3000));
  EXPECT_NE(SipLogText().find("Payload=3)"), std::string::npos) << SipLogText();
  // Socket errors: the four "try again" codes are ignored, any other ends the call.
  const std::string ending = "AC: will terminated the call beause network qa";
  for (int32_t error : {10035, 10036, 10037, 10040}) {
    vxq::sipRtpRecvNetErrEvent(call->RtpSession, 0, error, call->UserId);
  }
  EXPECT_EQ(SipLogText().find(ending), std::string::npos);
  vxq::sipRtpRecvNetErrEvent(call->RtpSession, 0, 10054, call->UserId);
  EXPECT_NE(SipLogText().find(ending), std::string::npos);
  vxq::sipSoundClose(call);
}

TEST_F(SipRtpAudioTest, AG729CallSendsTwentyBytesAPacketWithTheTimestampEightPerByte) {
  ASSERT_NO_FATAL_FAILURE(StartDriver(SipConfigOf(SipShape{}), SIM_TICK_REALTIME));
  FarEnd far;
  vxq::SipCall* call = ConnectedCall(0, 1, far.Port(), 18);
  ASSERT_NE(call, nullptr);
  ASSERT_EQ(vxq::sipSoundOpen(call, "127.0.0.1", FreeUdpPort(true), 101), 0) << SipLogText();
  vxq::SipCallSetAudioFlag(call, 1);
  std::vector<Bytes> got;
  for (int i = 0; i < 10; ++i) got.push_back(far.Read());
  vxq::sipSoundClose(call);
  uint32_t lastTs = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i].size(), 12u + 20u) << i;
    EXPECT_EQ(got[i][1] & 0x7F, 18) << i;
    const uint32_t ts = uint32_t(got[i][4]) << 24 | uint32_t(got[i][5]) << 16 | uint32_t(got[i][6]) << 8 | got[i][7];
    if (i > 0) {
      EXPECT_EQ(ts - lastTs, 160u) << i;
    }
    lastTs = ts;
  }
}

TEST_F(SipRtpAudioTest, ADataPathThatFailsToStartLeavesNoSessionAndNoPath) {
  ASSERT_NO_FATAL_FAILURE(StartDriver(SipConfigOf(SipShape{}), SIM_TICK_REALTIME));
  FarEnd far;
  vxq::SipCall* call = ConnectedCall(3, 0, far.Port(), 8);
  ASSERT_NE(call, nullptr);
  const uint16_t local = FreeUdpPort(true);
  const uint64_t closes = sim_.SimCallCount("HwCloseIPChan");
  ASSERT_EQ(sim_.SimSetFnResult("HwStartTxIPDataToRtp", 0, 1), 0);  // the board refuses the transmit path once
  EXPECT_EQ(vxq::sipSoundOpen(call, "127.0.0.1", local, 101), -1);
  EXPECT_EQ(call->RtpSession, 0);
  EXPECT_EQ(sim_.SimCallCount("HwCloseIPChan"), closes + 1) << "the receive path started is closed again";
  EXPECT_NE(SipLogText().find("AC: open dsp for encode fail"), std::string::npos);
  // Nothing was left behind: the same port opens at once.
  EXPECT_EQ(vxq::sipSoundOpen(call, "127.0.0.1", local, 101), 0) << SipLogText();
  EXPECT_NE(call->RtpSession, 0);
  vxq::sipSoundClose(call);
}

// A capture of the frames as RTP to 127.0.0.1, 20 ms apart (text2pcap
// makes it from a hex dump); true when text2pcap made it.
bool WriteRtpCapture(const std::string& pcap, const Bytes& audio) {
  const std::string hex = pcap + ".txt";
  {
    std::ofstream out(hex);
    char line[48];
    for (size_t i = 0; i * 160 < audio.size(); ++i) {
      const Bytes frame(audio.begin() + long(i * 160), audio.begin() + long(std::min(audio.size(), i * 160 + 160)));
      const Bytes pkt = HandMadeRtp(uint8_t(i == 0 ? 0x88 : 0x08), uint16_t(1000 + i), uint32_t(i * 160), frame);
      std::snprintf(line, sizeof line, "%02zu:%02zu.%06zu", i * 20 / 60000, i * 20 / 1000 % 60, i * 20 % 1000 * 1000);
      out << "00:" << line << "\n";
      for (size_t k = 0; k < pkt.size(); ++k) {
        if (k % 16 == 0) {
          std::snprintf(line, sizeof line, "%s%06zx", k == 0 ? "" : "\n", k);
          out << line;
        }
        std::snprintf(line, sizeof line, " %02x", pkt[k]);
        out << line;
      }
      out << "\n";
    }
  }
  return RunTool("text2pcap -q -t '%H:%M:%S.%f' -4 127.0.0.1,127.0.0.1 -u 40000,40002 " + Quoted(hex) + " " +
                 Quoted(pcap))
             .status == 0;
}

// SIPp calls the channel and, once answered, plays a capture of a 2-s
// sox-made 1 kHz tone (A-law RTP, 20 ms a packet) into the call. The
// channel's recording holds the tone's bytes unchanged and without a gap
// (the receive side's delay comes before it, silence after), and sox finds
// 2 s of 1 kHz in it.
TEST_F(SipRtpAudioTest, RtpThatSippPlaysFromACaptureIsRecordedWholeOnTheAnsweringChannel) {
  ASSERT_TRUE(ToolOnPath("sox")) << "sox is needed (scripts/deps.sh)";
  ASSERT_TRUE(ToolOnPath("text2pcap")) << "text2pcap is needed (scripts/deps.sh)";
  const std::string wav = dir_.Path() + "/tone.wav", raw = dir_.Path() + "/tone.al";
  ASSERT_EQ(RunTool("sox -n -r 8000 -c 1 -e a-law " + Quoted(wav) + " synth 2 sine 1000 vol 0.5").status, 0);
  ASSERT_EQ(RunTool("sox " + Quoted(wav) + " -t raw " + Quoted(raw)).status, 0);
  const Bytes tone = ReadBytes(raw);
  ASSERT_EQ(tone.size(), 16000u);
  const std::string pcap = dir_.Path() + "/tone.pcap";
  ASSERT_TRUE(WriteRtpCapture(pcap, tone));
  std::string scenario;
  {
    std::ifstream in(SippScenario("uac_play_pcap.xml"));
    std::stringstream all;
    all << in.rdbuf();
    scenario = all.str();
    const auto put = [&](const std::string& key, const std::string& value) {
      const std::string attr = "\"" + key + "\"";
      const size_t at = scenario.find(attr);
      ASSERT_NE(at, std::string::npos) << key;
      scenario.replace(at, attr.size(), "\"" + value + "\"");
    };
    // The pause lets the test start its recording after the answer.
    ASSERT_NO_FATAL_FAILURE(put("PAUSE_MS", "3000"));
    ASSERT_NO_FATAL_FAILURE(put("PCAP_FILE", pcap));
    ASSERT_NO_FATAL_FAILURE(put("PLAY_MS", "4000"));
    std::ofstream(dir_.Path() + "/uac_play_pcap.xml") << scenario;
  }

  ASSERT_NO_FATAL_FAILURE(StartDriver(SipConfigOf(SipShape{}), SIM_TICK_REALTIME));
  Peer sipp =
      StartSipp(dir_.Path() + "/uac_play_pcap.xml", FreeUdpPort(), 40,
                {"-s", "300", "127.0.0.1:" + std::to_string(sipPort_), "-mp", std::to_string(FreeUdpPort(true))});
  ASSERT_TRUE(sipp.Started());
  ASSERT_TRUE(WaitFor([] { return TqmGetChState(0) == S_CALL_RINGING; })) << SipLogText();
  ASSERT_EQ(TqmPickup(0), 0) << LastErrText();
  ASSERT_TRUE(WaitFor([] { return TqmGetChState(0) == S_CALL_TALKING; })) << SipLogText();
  const std::string rec = dir_.Path() + "/heard.al";
  ASSERT_EQ(TqmRecToFile(0, rec.c_str(), 6, 0, 0xffffffffu, 0, 0), 0) << LastErrText();
  // SIPp's BYE after the capture ends the call.
  ASSERT_TRUE(WaitFor([] { return TqmGetChState(0) == S_CALL_PENDING; }, 30000)) << SipLogText();
  TqmStopRecToFile(0);
  ASSERT_EQ(TqmHangup(0), 0) << LastErrText();
  EXPECT_TRUE(sipp.Passed()) << sipp.Describe();

  const Bytes heard = ReadBytes(rec);
  EXPECT_NE(std::search(heard.begin(), heard.end(), tone.begin(), tone.end()), heard.end())
      << "the tone's 16000 bytes, in order and unchanged, in the " << heard.size() << " recorded";
  // sox, with the silence before and after the tone trimmed (a gap of a
  // tenth of a second would end it early).
  // (sox writes its statistics to the error stream.)
  const ToolRun stat =
      RunTool("{ sox -t al -r 8000 -c 1 " + Quoted(rec) + " -n silence 1 0.01 1% 1 0.1 1% stat 2>&1; }");
  ASSERT_EQ(stat.status, 0) << stat.out;
  const auto value = [&](const std::string& key) {
    const size_t at = stat.out.find(key);
    return at == std::string::npos ? -1.0 : std::atof(stat.out.c_str() + stat.out.find(':', at) + 1);
  };
  EXPECT_NEAR(value("Length (seconds)"), 2.0, 0.05) << stat.out;
  EXPECT_NEAR(value("Rough   frequency"), 1000, 50) << stat.out;
}

}  // namespace
}  // namespace vxqtest
