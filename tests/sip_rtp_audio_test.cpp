// The RTP audio of a SIP call on a simulated VXQ-IP60 board (RTP in the
// library, over the stack module's engine, the board's IP data paths
// between): a sox-made A-law file played with TqmPlayFile leaves as RTP,
// read here byte by byte from a plain UDP socket; RTP sent to the call
// from that socket is what TqmRecToFile records.
#include "ip/media/sip_rtp_audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ip/sip/sip_call.h"
#include "ip/sip/sip_managers.h"
#include "tests/support/media_tools.h"
#include "tests/support/sip_fixture.h"
#include "tests/support/udp_peer.h"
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

}  // namespace
}  // namespace vxqtest
