// RTP on the DSP of a simulated VXQ-SIP120 board: the library drives the
// board's session through the stack module and its DSP interface, over the
// control link to the board at its own loopback address. What leaves the
// board is captured on the loopback and read by tshark; what the far end
// sends is made by hand from a plain socket.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ip/media/sip_rtp_audio.h"
#include "ip/sip/sip_binding.h"
#include "ip/sip/sip_call.h"
#include "ip/sip/sip_config.h"
#include "ip/sip/sip_managers.h"
#include "tests/support/media_tools.h"
#include "tests/support/sip_fixture.h"
#include "tests/support/tshark_fields.h"
#include "tests/support/udp_peer.h"
#include "vxq_j8/callctl_api.h"
#include "vxq_j8/ip_media_api.h"
#include "vxq_j8/play_api.h"
#include "vxq_j8/record_api.h"

namespace vxqtest {
namespace {

// An address of the loopback of this process's own (the board's control
// port is fixed, so boards of tests running side by side must differ).
std::string OwnLoopbackAddress() {
  const unsigned pid = unsigned(getpid());
  return "127." + std::to_string(1 + (pid >> 16) % 250) + "." + std::to_string((pid >> 8) & 0xFF) + "." +
         std::to_string(pid & 0xFF);
}

class SipDspRtpTest : public SipDriverTest {
 protected:
  SipDspRtpTest() : SipDriverTest("sipdsp") {}
  // The board's DSP takes its firmware at the start: a file of the test's.
  void SetUp() override {
    SipDriverTest::SetUp();
    Bytes image(4096);
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7);
    WriteBytes(dir_.Path() + "/vxqdsp.bin", image);
    setenv("VXQ_FIRMWARE_DIR", dir_.Path().c_str(), 1);
  }
  void TearDown() override {
    SipDriverTest::TearDown();
    unsetenv("VXQ_FIRMWARE_DIR");
  }

  // One VXQ-SIP120 board of 4 channels at addr_; simKeys go to its
  // simulated board (BoardIP among them unless left out).
  SimConfig DspConfig(const std::string& boardKeys, const std::string& simKeys, int32_t protocolType = 1) {
    rtpLocal_ = FreeUdpPortRange(64);
    SipShape shape;
    shape.boards[0].model = "VXQ-SIP120";
    shape.boards[0].protocolType = protocolType;
    shape.boards[0].keys = "BoardIP=" + addr_ + "\nRTPRange=" + std::to_string(rtpLocal_) + "," +
                           std::to_string(rtpLocal_ + 63) + "\n" + boardKeys;
    shape.boards[0].sim = "Preset=IpDsp\nChannels=4\n" + simKeys;
    return SipConfigOf(shape);
  }

  const std::string addr_ = OwnLoopbackAddress();
  uint16_t rtpLocal_ = 0;
};

struct Rtp {
  int pt = -1, seq = 0;
  uint32_t ts = 0;
  Bytes payload;
};

Rtp ReadRtp(const Bytes& d) {
  Rtp r;
  if (d.size() < 12) return r;
  r.pt = d[1] & 0x7F;
  r.seq = (d[2] << 8) | d[3];
  r.ts = uint32_t(d[4]) << 24 | uint32_t(d[5]) << 16 | uint32_t(d[6]) << 8 | d[7];
  r.payload.assign(d.begin() + 12, d.end());
  return r;
}

// tshark's bytes field, with or without colons between the bytes.
Bytes HexBytes(const std::string& text) {
  Bytes out;
  for (size_t i = 0; i + 1 < text.size();) {
    out.push_back(uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
    i += i + 2 < text.size() && text[i + 2] == ':' ? 3 : 2;
  }
  return out;
}

TEST_F(SipDspRtpTest, TheBoardsSessionSendsFromItsAddressInItsPacketSizeRecordsAndCarriesDigitsBothWays) {
  ASSERT_TRUE(ToolOnPath("sox")) << "sox is needed (scripts/deps.sh)";
  const std::string wav = dir_.Path() + "/prompt.wav";
  const std::string raw = dir_.Path() + "/prompt.al";
  ASSERT_EQ(
      RunProgram("sox", {"-n", "-r", "8000", "-c", "1", "-e", "a-law", wav, "synth", "0.48", "sine", "300-900"}, 20000)
          .exit_code,
      0);
  ASSERT_EQ(RunProgram("sox", {wav, "-t", "raw", raw}, 20000).exit_code, 0);
  const Bytes file = ReadBytes(raw);
  ASSERT_EQ(file.size(), 3840u);

  // The board's network is set at the start: it answers at its address.
  ASSERT_NO_FATAL_FAILURE(StartDriver(DspConfig("SizeG711A=240\n", "BoardIP=" + addr_ + "\n"), SIM_TICK_REALTIME));
  PollEvents();
  DrainEvents();
  UdpPeer far(500);
  vxq::SipCall* call = nullptr;
  ASSERT_EQ(vxq::SipCallMgrCreateActiveCall(0, vxq::TheSipCallMgr(), 1, vxq::SIP_CALL_CONNECTED, &call), 0);
  const SipBoardConfig& b = vxq::SipBoard(0);
  ASSERT_EQ(b.size_g711a, 240u);
  const int32_t local = rtpLocal_;
  LoopbackCapture cap(dir_.Path() + "/dsp.pcapng", "udp port " + std::to_string(far.Port()));
  ASSERT_TRUE(cap.Ok()) << cap.Error();
  // What the media start asks of a board whose DSP runs RTP.
  EXPECT_EQ(vxq::R537_RTPSetPacketSize(0, 0, int32_t(b.size_g711a), int32_t(b.size_g711u), int32_t(b.size_g729),
                                       int32_t(b.always_20)),
            0);
  ASSERT_EQ(vxq::R537_RTPNewSession(0, 0, 2, b.board_ip, local, "127.0.0.1", far.Port(), 8, 8), 0);
  EXPECT_EQ(vxq::R537_RTPSetDtmfPayload(0, 1, 0, 101), 0);
  vxq::SipCallSetAudioFlag(call, 1);
  ASSERT_EQ(TqmPlayFile(0, wav.c_str(), -1, 0, -1), 0) << LastErrText();

  std::vector<Rtp> packets;
  for (int i = 0; i < 30; ++i) {
    std::string from;
    const Bytes d = far.ReadFrom(&from);
    if (d.empty()) break;
    EXPECT_EQ(from, addr_ + ":" + std::to_string(local));
    packets.push_back(ReadRtp(d));
  }
  ASSERT_GE(packets.size(), 20u);

  // The far end speaks: 25 packets of a pattern, 20 ms apart, recorded.
  const std::string rec = dir_.Path() + "/heard.al";
  ASSERT_EQ(TqmRecToFile(0, rec.c_str(), 6, 0, 0xffffffffu, 0, 0), 0) << LastErrText();
  Bytes spoken;
  for (int i = 0; i < 25; ++i) {
    Bytes frame(160);
    for (int k = 0; k < 160; ++k) frame[size_t(k)] = uint8_t(0x10 + (i * 160 + k) % 0x60);
    spoken.insert(spoken.end(), frame.begin(), frame.end());
    far.SendTo(addr_.c_str(), uint16_t(local), HandMadeRtp(uint8_t(i == 0 ? 0x88 : 0x08), uint16_t(i),
                                                         uint32_t(i * 160), frame));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Events 5, 16 (no digit) and # with its end packet repeated, as the far end's digits.
  uint16_t seq = 100;
  for (auto [event, ts] : {std::pair<int, uint32_t>{5, 10000}, {16, 11000}, {11, 12000}}) {
    for (int k = 0; k < 6; ++k) {
      far.SendTo(addr_.c_str(), uint16_t(local),
                 HandMadeRtp(101, seq++, ts, {uint8_t(event), uint8_t((k >= 3 ? 0x80 : 0) | 10), 0, uint8_t(160 * (k + 1))}));
    }
  }
  std::vector<char> digits;
  EXPECT_TRUE(WaitFor(
      [&] {
        for (const Event& e : DrainEvents({E_CHG_RcvDTMF}, 0)) digits.push_back(char(e.param & 0xFF));
        return digits.size() >= 2;
      },
      3000));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  for (const Event& e : DrainEvents({E_CHG_RcvDTMF}, 0)) digits.push_back(char(e.param & 0xFF));
  EXPECT_EQ(std::string(digits.begin(), digits.end()), "5#");
  ASSERT_EQ(TqmStopRecToFile(0), 0) << LastErrText();
  const Bytes heard = ReadBytes(rec);
  EXPECT_NE(std::search(heard.begin(), heard.end(), spoken.begin(), spoken.end()), heard.end())
      << "the 4000 bytes sent, in order and unchanged, in the " << heard.size() << " recorded";

  // Digits the board sends: "12#" as events 1, 2, 11 on payload type 101.
  ASSERT_EQ(vxq::R537_RTPSendDtmf(0, 0, "12#"), 0);
  std::vector<Rtp> events;
  for (int i = 0; i < 80 && events.size() < 18; ++i) {
    std::string from;
    const Bytes d = far.ReadFrom(&from);
    if (d.empty()) break;
    const Rtp r = ReadRtp(d);
    if (r.pt == 101) events.push_back(r);
  }
  vxq::sipSoundClose(call);
  int32_t audio = 0;
  vxq::SipCallGetAudioFlag(call, &audio);
  EXPECT_EQ(audio, -1);
  // The session is gone: within a few reads the board falls silent.
  bool silent = false;
  for (int i = 0; i < 50 && !silent; ++i) {
    std::string from;
    silent = far.ReadFrom(&from).empty();
  }
  EXPECT_TRUE(silent);
  cap.Stop();

  ASSERT_EQ(events.size(), 18u);
  for (size_t i = 0; i < events.size(); ++i) {
    const int want[] = {1, 2, 11};
    ASSERT_EQ(events[i].payload.size(), 4u) << i;
    EXPECT_EQ(events[i].payload[0], want[i / 6]) << i;
    EXPECT_EQ((events[i].payload[1] & 0x80) != 0, i % 6 >= 3) << i << ": three end packets an event";
    EXPECT_EQ(events[i].ts, events[i / 6 * 6].ts) << i << ": one timestamp an event";
  }
  EXPECT_EQ(events[6].ts - events[0].ts, 960u);

  // tshark reads the capture as RTP: from the board's address, one
  // stream (audio and events) without a gap, the audio in payload type 8,
  // 240 bytes a packet, the timestamp +240, the file's bytes among them.
  bool ok = false;
  const auto rows = TsharkFieldsOf(cap.File(), "rtp && ip.src == " + addr_,
                                   {"udp.srcport", "rtp.p_type", "rtp.seq", "rtp.timestamp", "rtp.ssrc", "rtp.payload"},
                                   DecodeAs({}, {far.Port()}), {}, &ok);
  ASSERT_TRUE(ok);
  ASSERT_GE(rows.size(), 40u);
  Bytes stream;
  const std::vector<std::string>* lastAudio = nullptr;
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i][0], std::to_string(local)) << i;
    EXPECT_EQ(rows[i][4], rows[0][4]) << i;
    if (i > 0) {
      EXPECT_EQ(uint16_t(std::stoul(rows[i][2]) - std::stoul(rows[i - 1][2])), 1) << i;
    }
    if (rows[i][1] == "101") continue;
    EXPECT_EQ(rows[i][1], "8") << i;
    const Bytes payload = HexBytes(rows[i][5]);
    EXPECT_EQ(payload.size(), 240u) << i;
    stream.insert(stream.end(), payload.begin(), payload.end());
    if (lastAudio != nullptr) {
      EXPECT_EQ(uint32_t(std::stoul(rows[i][3]) - std::stoul((*lastAudio)[3])), 240u) << i;
    }
    lastAudio = &rows[i];
  }
  EXPECT_NE(std::search(stream.begin(), stream.end(), file.begin(), file.end()), stream.end())
      << "the file's 3840 bytes, in order and unchanged, in the RTP payloads";
}

// sox's rough frequency of an audio file (0 when it cannot read it). A
// rough one: a play held up for its next block on a loaded machine leaves
// a hole in the tone, so the tests allow 100 Hz (their tones are 400 apart).
int SoxFrequency(const std::string& file) {
  const HelperResult r = RunProgram("sh", {"-c", "sox '" + file + "' -n stat 2>&1"}, 20000);
  const size_t at = r.out.find("Rough   frequency:");
  return at == std::string::npos ? 0 : std::atoi(r.out.c_str() + at + 18);
}

// A media channel on the board: locked, it offers the board's own address
// and a port of the board's range; opened, the board's DSP sends what the
// channel plays from there, in the board's packet size; closed and
// unlocked, the session is gone.
// A board whose DSP runs RTP and that answers offers early: SIPp's call
// gets 183 with an SDP answer, and the board's session sends to the caller
// from the board's address while the channel still rings; the pick-up's
// 200 and the caller's BYE follow.
TEST_F(SipDspRtpTest, AnOfferIsAnsweredEarlyWith183AndTheBoardsMediaFlowsWhileItRings) {
  ASSERT_NO_FATAL_FAILURE(StartDriver(DspConfig("SendSipMsg=183\n", "BoardIP=" + addr_ + "\n"), SIM_TICK_REALTIME));
  PollEvents();
  DrainEvents();
  UdpPeer media(3000);
  Peer sipp = StartSipp(SippScenario("uac_early.xml"), FreeUdpPort(), 20,
                        {"-s", "300", "127.0.0.1:" + std::to_string(sipPort_), "-key", "rtpport",
                         std::to_string(media.Port())});
  ASSERT_TRUE(sipp.Started());
  ASSERT_TRUE(WaitFor([] { return TqmGetChState(0) == S_CALL_RINGING; })) << SipLogText();
  std::string from;
  const Bytes first = media.ReadFrom(&from);
  ASSERT_FALSE(first.empty()) << "no early media while ringing" << SipLogText();
  EXPECT_EQ(from.substr(0, from.find(':')), addr_);
  EXPECT_EQ(ReadRtp(first).pt, 8);
  EXPECT_EQ(TqmGetChState(0), S_CALL_RINGING) << "the caller waits for the 200 of the pick-up";
  ASSERT_EQ(TqmPickup(0), 0) << LastErrText();
  ASSERT_TRUE(WaitFor([] { return TqmGetChState(0) == S_CALL_PENDING; })) << SipLogText();
  EXPECT_EQ(TqmGetPendingReason(0), IP_REMOTE_CLOSE);
  EXPECT_TRUE(sipp.Passed()) << sipp.Describe() << SipLogText();
  ASSERT_EQ(TqmHangup(0), 0) << LastErrText();
  EXPECT_EQ(TqmGetChState(0), S_CALL_STANDBY);
  EXPECT_TRUE(WaitFor([] { return vxq::SipCallMgrActiveCount(vxq::TheSipCallMgr()) == 0; }));
}

TEST_F(SipDspRtpTest, AMediaChannelOnTheBoardsDspSendsFromTheBoardsAddress) {
  ASSERT_TRUE(ToolOnPath("sox")) << "sox is needed (scripts/deps.sh)";
  const std::string wav = dir_.Path() + "/prompt.wav";
  ASSERT_EQ(
      RunProgram("sox", {"-n", "-r", "8000", "-c", "1", "-e", "a-law", wav, "synth", "0.48", "sine", "300-900"}, 20000)
          .exit_code,
      0);
  ASSERT_NO_FATAL_FAILURE(
      StartDriver(DspConfig("SizeG711A=240\n", "BoardIP=" + addr_ + "\nChType=17\n", 2), SIM_TICK_REALTIME));
  ASSERT_EQ(TqmLockMediaCh(0), 0) << SipLogText();
  EXPECT_EQ(TqmGetChState(0), 160);
  MediaChParam p{};
  ASSERT_EQ(TqmGetMediaChParam(0, &p), 0) << SipLogText();
  EXPECT_EQ(std::string(p.LocalAddr), addr_);
  EXPECT_EQ(p.LocalPort % 2, 0u);
  EXPECT_GE(p.LocalPort, rtpLocal_);
  EXPECT_LE(p.LocalPort, rtpLocal_ + 63u);
  UdpPeer far(1000);
  std::snprintf(p.RemoteAddr, sizeof p.RemoteAddr, "127.0.0.1");
  p.RemotePort = far.Port();
  p.PayloadType = 8;
  ASSERT_EQ(TqmOpenMediaCh(0, &p), 0) << SipLogText();
  EXPECT_EQ(TqmGetChState(0), 161);
  ASSERT_EQ(TqmPlayFile(0, wav.c_str(), -1, 0, -1), 0) << LastErrText();
  int packets = 0;
  for (int i = 0; i < 10; ++i) {
    std::string from;
    const Bytes d = far.ReadFrom(&from);
    if (d.empty()) break;
    const Rtp r = ReadRtp(d);
    EXPECT_EQ(from, addr_ + ":" + std::to_string(p.LocalPort));
    EXPECT_EQ(r.pt, 8);
    EXPECT_EQ(r.payload.size(), 240u);
    ++packets;
  }
  EXPECT_GE(packets, 10);
  ASSERT_EQ(TqmCloseMediaCh(0), 0) << SipLogText();
  EXPECT_EQ(TqmGetChState(0), 160);
  ASSERT_EQ(TqmUnlockMediaCh(0), 0) << SipLogText();
  EXPECT_EQ(TqmGetChState(0), S_CALL_STANDBY);
}

TEST_F(SipDspRtpTest, AGsmSessionSpeaksGsmThatSoxDecodesAndRecordsWhatSoxCoded) {
  ASSERT_TRUE(ToolOnPath("sox")) << "sox is needed (scripts/deps.sh)";
  const std::string tone = dir_.Path() + "/tone.wav";
  ASSERT_EQ(RunProgram("sox", {"-n", "-r", "8000", "-c", "1", "-e", "a-law", tone, "synth", "1", "sine", "1000"}, 20000)
                .exit_code,
            0);
  const std::string farGsm = dir_.Path() + "/far.gsm";
  ASSERT_EQ(RunProgram("sox", {"-n", "-r", "8000", "-c", "1", farGsm, "synth", "0.6", "sine", "600"}, 20000).exit_code,
            0);
  const Bytes farFrames = ReadBytes(farGsm);
  ASSERT_EQ(farFrames.size() % 33, 0u);

  ASSERT_NO_FATAL_FAILURE(StartDriver(DspConfig("", "BoardIP=" + addr_ + "\n"), SIM_TICK_REALTIME));
  UdpPeer far(500);
  const int32_t local = rtpLocal_ + 2;
  // 40 ms a packet: two frames of 33 bytes.
  ASSERT_EQ(vxq::R537_RTPSetPacketSize(0, 1, 0, 0, 0, 40), 0);
  ASSERT_EQ(vxq::R537_RTPNewSession(0, 1, 2, addr_.c_str(), local, "127.0.0.1", far.Port(), 3, 3), 0);
  ASSERT_EQ(TqmPlayFile(1, tone.c_str(), -1, 0, -1), 0) << LastErrText();
  Bytes sent;
  uint32_t lastTs = 0;
  for (int i = 0; i < 20; ++i) {
    const Rtp r = ReadRtp(far.Read());
    ASSERT_EQ(r.pt, 3) << i;
    ASSERT_EQ(r.payload.size(), 66u) << i;
    if (i > 0) {
      EXPECT_EQ(r.ts - lastTs, 320u) << i;
    }
    lastTs = r.ts;
    if (i >= 2) sent.insert(sent.end(), r.payload.begin(), r.payload.end());  // the tone under way
  }
  const std::string boardGsm = dir_.Path() + "/board.gsm";
  WriteBytes(boardGsm, sent);
  EXPECT_NEAR(SoxFrequency(boardGsm), 1000, 100) << "sox decodes the board's GSM as the tone played";

  // The far end sends sox's GSM of 600 Hz, a frame a packet: the channel records it.
  const std::string rec = dir_.Path() + "/heard.al";
  ASSERT_EQ(TqmStopPlayFile(1), 0) << LastErrText();
  ASSERT_EQ(TqmRecToFile(1, rec.c_str(), 6, 0, 0xffffffffu, 0, 0), 0) << LastErrText();
  for (size_t at = 0, k = 0; at < farFrames.size(); at += 33, ++k) {
    far.SendTo(addr_.c_str(), uint16_t(local),
               HandMadeRtp(3, uint16_t(k), uint32_t(k * 160), Bytes(farFrames.begin() + long(at), farFrames.begin() + long(at) + 33)));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(TqmStopRecToFile(1), 0) << LastErrText();
  const std::string heardWav = dir_.Path() + "/heard8k.wav";
  ASSERT_EQ(RunProgram("sox", {"-t", "raw", "-r", "8000", "-c", "1", "-e", "a-law", rec, heardWav}, 20000).exit_code,
            0);
  EXPECT_NEAR(SoxFrequency(heardWav), 600, 100) << "the recording is the far end's tone";
  EXPECT_EQ(vxq::R537_RTPDestroySession(0, 1), 0);
}

TEST_F(SipDspRtpTest, TheBoardLearnsItsPublicAddressFromAStunServer) {
  const uint16_t stunPort = FreeUdpPort(true);
  Peer stund = StartStund(stunPort, uint16_t(stunPort + 1), 20);
  ASSERT_TRUE(stund.Started());
  ASSERT_TRUE(WaitStunReady(stunPort));
  ASSERT_NO_FATAL_FAILURE(StartDriver(DspConfig("", "BoardIP=" + addr_ + "\n"), SIM_TICK_REALTIME));
  const std::string server = "127.0.0.1:" + std::to_string(stunPort);
  SipDspStunResult r{};
  EXPECT_EQ(vxq::R537_STUNGetPublicIP(&r, 0, rtpLocal_, 0, server.c_str(), 0), SIP_NAT_OPEN);
  EXPECT_EQ(r.port, rtpLocal_);
  EXPECT_EQ(r.nat_type, uint32_t(SIP_NAT_OPEN));
  in_addr seen{};
  seen.s_addr = r.addr;
  EXPECT_EQ(std::string(inet_ntoa(seen)), addr_) << "network order, the board's own address";
  // An override is what the board reports, whatever it found.
  EXPECT_EQ(vxq::R537_STUNGetPublicIP(&r, 0, rtpLocal_, 0, server.c_str(), SIP_NAT_SYMMETRIC), SIP_NAT_SYMMETRIC);
  stund.Stop();
}

TEST_F(SipDspRtpTest, ABoardThatCannotBeReachedOrRefusesItsNetworkFailsTheStart) {
  struct Case {
    std::string simKeys, text;
  } cases[] = {
      {"", "IP card Init error for Set Board 0's Network Failed(Call failed)!\n"},
      {"BoardIP=" + addr_ + "\nValue.IpDspNetworkRefused=4\n",
       "IP card Init error for Set Board 0's Network Failed(IP conflict)!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_NE(TqmStartCti(WriteConfig(DspConfig("", c.simKeys)).c_str(), nullptr), 0);
    EXPECT_EQ(LastErrText(), c.text);
    TqmCloseCti();
    sim_.SimReset();  // the board's DSP loader idle again for the next start
  }
}

}  // namespace
}  // namespace vxqtest
