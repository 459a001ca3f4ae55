// IP media channels on a simulated VXQ-IP60 board (RTP in the library):
// the lock / open / close / unlock order through the exports, the
// parameters they keep, and a real stream towards a UDP socket of the
// test, captured on the loopback and read back by tshark. The stream test
// runs in real time (RTP is paced by the clock) and waits for dumpcap and
// tshark: about 5 s.
#include "vxq_j8/ip_media_api.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/media_tools.h"
#include "tests/support/sip_fixture.h"
#include "tests/support/tshark_fields.h"
#include "tests/support/udp_peer.h"
#include "vxq_j8/callctl_api.h"
#include "vxq_j8/dtmf_api.h"
#include "vxq_j8/play_api.h"
#include "vxq_j8/record_api.h"

namespace vxqtest {
namespace {

// Channels 0..2 are media channels, 3 a SIP channel.
SipShape MediaShape() {
  SipShape s;
  s.boards[0].protocolType = 2;
  s.boards[0].sim = "Preset=IpBoard\nChannels=4\nChType=17\nChType.3=16\n";
  return s;
}

class IpMediaTest : public SipDriverTest {
 protected:
  IpMediaTest() : SipDriverTest("ipmedia") {}

  MediaChParam Param(int32_t ch) {
    MediaChParam p;
    std::memset(&p, 0x5A, sizeof p);  // what the export must overwrite
    EXPECT_EQ(TqmGetMediaChParam(ch, &p), 0) << LastErrText() << SipLogText();
    return p;
  }

  // The channel locked and opened towards 127.0.0.1:farPort.
  MediaChParam Open(int32_t ch, uint16_t farPort, uint32_t payload, uint32_t mode = 0) {
    EXPECT_EQ(TqmLockMediaCh(ch), 0) << SipLogText();
    MediaChParam p = Param(ch);
    p.Mode = mode;
    std::snprintf(p.RemoteAddr, sizeof p.RemoteAddr, "127.0.0.1");
    p.RemotePort = farPort;
    p.PayloadType = payload;
    EXPECT_EQ(TqmOpenMediaCh(ch, &p), 0) << SipLogText();
    return p;
  }

  bool LogHas(const std::string& text) const { return SipLogText().find(text) != std::string::npos; }
};

struct Rtp {
  int pt = -1, seq = 0;
  bool marker = false;
  uint32_t ts = 0, ssrc = 0;
  Bytes payload;
};

Rtp Parse(const Bytes& d) {
  Rtp p;
  if (d.size() < 12 || d[0] >> 6 != 2) return p;
  p.pt = d[1] & 0x7F;
  p.marker = (d[1] & 0x80) != 0;
  p.seq = (d[2] << 8) | d[3];
  p.ts = uint32_t(d[4]) << 24 | uint32_t(d[5]) << 16 | uint32_t(d[6]) << 8 | d[7];
  p.ssrc = uint32_t(d[8]) << 24 | uint32_t(d[9]) << 16 | uint32_t(d[10]) << 8 | d[11];
  p.payload.assign(d.begin() + 12, d.end());
  return p;
}

// The next packets of the far end with the payload type (others skipped).
std::vector<Rtp> ReadOfType(UdpPeer& far, int pt, size_t count, int maxReads = 400) {
  std::vector<Rtp> out;
  for (int i = 0; i < maxReads && out.size() < count; ++i) {
    const Bytes d = far.Read();
    if (d.empty()) break;
    Rtp p = Parse(d);
    if (p.pt == pt) out.push_back(std::move(p));
  }
  return out;
}

TEST_F(IpMediaTest, TheOrderLockOpenCloseUnlockAndItsRefusals) {
  ASSERT_NO_FATAL_FAILURE(StartDriver(SipConfigOf(MediaShape()), SIM_TICK_REALTIME));
  MediaChParam p{};

  // A SIP channel is no media channel.
  EXPECT_EQ(TqmLockMediaCh(3), -1);
  EXPECT_EQ(LastErrText(), "Channel[3] is not a media Channel!![type=16]\n");
  EXPECT_EQ(TqmGetLastErrCode(), 3);
  EXPECT_EQ(TqmOpenMediaCh(0, nullptr), -1);

  // Out of order, each with its own text.
  struct Refusal {
    const char* what;
    int32_t (*op)(int32_t, MediaChParam*);
    const char* log;
  };
  const Refusal idle[] = {
      {"open unlocked", [](int32_t c, MediaChParam* q) { return TqmOpenMediaCh(c, q); },
       "J8: channel(chid=0) is not locked(chState=0)"},
      {"get unlocked", [](int32_t c, MediaChParam* q) { return TqmGetMediaChParam(c, q); },
       "J8: channel(chid=0) is not locked(chState=0)"},
      {"update unopened", [](int32_t c, MediaChParam* q) { return TqmUpdateMediaCh(c, q); },
       "J8: channel(chid=0) is not opened(chState=0)"},
      {"close unopened", [](int32_t c, MediaChParam*) { return TqmCloseMediaCh(c); },
       "J8: Media channel(chid=0) is not opened(chState=0)"},
      {"unlock idle", [](int32_t c, MediaChParam*) { return TqmUnlockMediaCh(c); },
       "J8: channel(chid=0) is not locked(chState=0)"},
  };
  for (const Refusal& r : idle) {
    EXPECT_EQ(r.op(0, &p), -1) << r.what;
    EXPECT_TRUE(LogHas(r.log)) << r.what << "\n" << SipLogText();
  }

  // Locked: the library's choice of address and port, the rest reset.
  ASSERT_EQ(TqmLockMediaCh(0), 0) << SipLogText();
  EXPECT_EQ(TqmGetChState(0), 160);  // locked
  EXPECT_EQ(TqmLockMediaCh(0), -1);
  EXPECT_TRUE(LogHas("J8: channel(chid=0) is using in LockMediaCh(chState=7)"));
  EXPECT_EQ(TqmCloseMediaCh(0), -1);
  EXPECT_TRUE(LogHas("J8: Media channel(chid=0) is not opened(chState=7)"));
  p = Param(0);
  EXPECT_EQ(p.Mode, 0u);
  EXPECT_STREQ(p.LocalAddr, "127.0.0.1");
  EXPECT_EQ(p.LocalPort % 2, 0u);
  EXPECT_GE(p.LocalPort, rtpFirst_);
  EXPECT_LE(p.LocalPort, rtpFirst_ + 63u);
  EXPECT_STREQ(p.RemoteAddr, "");
  EXPECT_EQ(p.RemotePort, 0u);
  EXPECT_EQ(p.PayloadType, 0u);
  EXPECT_EQ(p.EventPayloadType, 101u);
  const uint32_t localPort = p.LocalPort;

  // A payload type the board does not carry: refused, still locked.
  UdpPeer far(300);
  std::snprintf(p.RemoteAddr, sizeof p.RemoteAddr, "127.0.0.100");
  p.RemotePort = far.Port();
  p.PayloadType = 4;
  EXPECT_EQ(TqmOpenMediaCh(0, &p), -1);
  EXPECT_TRUE(LogHas("AC: not supported the codec type(Payload=4)"));
  EXPECT_STREQ(Param(0).RemoteAddr, "");
  EXPECT_EQ(TqmCloseMediaCh(0), -1);

  // Opened with a long remote address, read back as given.
  p.PayloadType = 8;
  ASSERT_EQ(TqmOpenMediaCh(0, &p), 0) << SipLogText();
  EXPECT_EQ(TqmGetChState(0), 161);      // open
  EXPECT_EQ(TqmOpenMediaCh(0, &p), -1);  // open already
  MediaChParam got = Param(0);
  EXPECT_STREQ(got.RemoteAddr, "127.0.0.100");
  EXPECT_EQ(got.RemotePort, far.Port());
  EXPECT_EQ(got.PayloadType, 8u);
  EXPECT_EQ(got.LocalPort, localPort);

  // Closed: the local address and port stay, the rest is reset.
  ASSERT_EQ(TqmCloseMediaCh(0), 0) << SipLogText();
  EXPECT_EQ(TqmGetChState(0), 160);  // locked again
  got = Param(0);
  EXPECT_STREQ(got.LocalAddr, "127.0.0.1");
  EXPECT_EQ(got.LocalPort, localPort);
  EXPECT_STREQ(got.RemoteAddr, "");
  EXPECT_EQ(got.RemotePort, 0u);
  EXPECT_EQ(got.PayloadType, 0u);
  EXPECT_EQ(got.EventPayloadType, 101u);

  // Re-opened on the same lock with a shorter address: no tail of the old.
  std::snprintf(p.RemoteAddr, sizeof p.RemoteAddr, "127.0.0.1");
  ASSERT_EQ(TqmOpenMediaCh(0, &p), 0) << SipLogText();
  got = Param(0);
  EXPECT_STREQ(got.RemoteAddr, "127.0.0.1");
  EXPECT_TRUE(std::all_of(got.RemoteAddr + 9, got.RemoteAddr + sizeof got.RemoteAddr, [](char c) { return c == 0; }));
  EXPECT_EQ(got.LocalPort, localPort);

  // Unlock straight from open releases the stream; the channel locks again.
  ASSERT_EQ(TqmUnlockMediaCh(0), 0) << SipLogText();
  EXPECT_EQ(TqmGetChState(0), S_CALL_STANDBY);
  EXPECT_EQ(TqmGetMediaChParam(0, &got), -1);
  ASSERT_EQ(TqmLockMediaCh(0), 0);
  EXPECT_NE(Param(0).LocalPort, localPort) << "the next port of the range";
  EXPECT_EQ(TqmUnlockMediaCh(0), 0);
}

TEST_F(IpMediaTest, AStreamCarriesTheFilePlayedAndRecordsWhatArrivesDigitsBothWays) {
  ASSERT_TRUE(ToolOnPath("sox")) << "sox is needed (scripts/deps.sh)";
  ASSERT_TRUE(ToolOnPath("tshark")) << "tshark is needed (scripts/deps.sh)";
  const std::string wav = dir_.Path() + "/prompt.wav";
  const std::string raw = dir_.Path() + "/prompt.al";
  const Bytes file = SoxAlawSweep(wav, raw, 0.4);
  ASSERT_EQ(file.size(), 3200u);

  const SimConfig cfg = SipConfigOf(MediaShape());
  UdpPeer far(500);
  LoopbackCapture cap(dir_.Path() + "/media.pcapng", "udp dst port " + std::to_string(far.Port()));
  ASSERT_TRUE(cap.Ok()) << cap.Error();
  ASSERT_NO_FATAL_FAILURE(StartDriver(cfg, SIM_TICK_REALTIME));
  PollEvents();
  DrainEvents();
  const MediaChParam p = Open(1, far.Port(), 8);
  const uint16_t local = uint16_t(p.LocalPort);

  // Played: the file's bytes leave as A-law RTP, in order and unchanged.
  ASSERT_EQ(TqmPlayFile(1, wav.c_str(), -1, 0, -1), 0) << LastErrText();
  std::vector<Rtp> audio = ReadOfType(far, 8, 30);
  ASSERT_GE(audio.size(), 25u) << SipLogText();
  Bytes stream;
  for (size_t i = 0; i < audio.size(); ++i) {
    stream.insert(stream.end(), audio[i].payload.begin(), audio[i].payload.end());
    if (i == 0) continue;
    EXPECT_EQ(audio[i].payload.size(), 160u) << i;
    EXPECT_EQ(audio[i].ssrc, audio[0].ssrc) << i;
    EXPECT_EQ(uint16_t(audio[i].seq - audio[i - 1].seq), 1) << i;
    EXPECT_EQ(audio[i].ts - audio[i - 1].ts, 160u) << i;
  }
  EXPECT_NE(std::search(stream.begin(), stream.end(), file.begin(), file.end()), stream.end())
      << "the file's 3200 bytes in the payloads";

  // Sent: "5#" as RFC 4733 events of payload type 101.
  ASSERT_EQ(TqmTxDtmf(1, "5#"), 0) << LastErrText();
  const std::vector<Rtp> events = ReadOfType(far, 101, 12);
  ASSERT_EQ(events.size(), 12u) << "3 packets and 3 end packets a digit";
  std::string sentDigits;
  for (size_t i = 0; i < events.size(); ++i) {
    ASSERT_GE(events[i].payload.size(), 4u);
    const bool end = (events[i].payload[1] & 0x80) != 0;
    EXPECT_EQ(end, i % 6 >= 3) << i;
    if (i % 6 == 0) sentDigits += "0123456789*#"[std::min<int>(events[i].payload[0], 11)];
    EXPECT_EQ(events[i].ts, events[i - i % 6].ts) << "one timestamp an event";
  }
  EXPECT_EQ(sentDigits, "5#");

  // Received: the far end speaks 25 packets, recorded unchanged in order
  // within the recording's 1.5 s.
  const std::string rec = dir_.Path() + "/heard.al";
  ASSERT_EQ(TqmRecToFile(1, rec.c_str(), 6, 0, 12000, 0, TQM_REC_LIMIT_BYTES), 0) << LastErrText();
  Bytes spoken;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 25; ++i) {
    Bytes frame(160);
    for (int k = 0; k < 160; ++k) frame[size_t(k)] = uint8_t(0x10 + (i * 160 + k) % 0x60);
    spoken.insert(spoken.end(), frame.begin(), frame.end());
    std::this_thread::sleep_until(start + std::chrono::milliseconds(20 * i));
    far.SendTo(local, HandMadeRtp(uint8_t(i == 0 ? 0x88 : 0x08), uint16_t(i), uint32_t(i * 160), frame));
  }
  // Digits from the far end: 7 then * (its end packet repeated).
  uint16_t seq = 100;
  for (auto [event, ts] : {std::pair<int, uint32_t>{7, 8000}, {10, 9000}}) {
    for (int k = 0; k < 6; ++k) {
      far.SendTo(local, HandMadeRtp(101, seq++, ts,
                                    {uint8_t(event), uint8_t((k >= 3 ? 0x80 : 0) | 10), 0, uint8_t(160 * (k + 1))}));
    }
  }
  std::string digits;
  EXPECT_TRUE(WaitFor(
      [&] {
        for (const Event& e : DrainEvents({E_CHG_RcvDTMF}, 1)) digits.push_back(char(e.param & 0xFF));
        return digits.size() >= 2;
      },
      3000))
      << digits << SipLogText();
  EXPECT_EQ(digits, "7*");
  ASSERT_TRUE(WaitFor([] { return TqmCheckRecord(1) == TQM_RECEND_LIMIT; }, 10000)) << TqmCheckRecord(1);
  // A packet that came late on a loaded machine is played after silence.
  const Bytes heard = ReadBytes(rec);
  const size_t end = FramesWithSilenceBetween(heard, spoken, 160);
  ASSERT_LE(end, heard.size()) << "the 4000 bytes sent, in order and unchanged, in the " << heard.size() << " recorded";
  // Once the far end is quiet the line is silent: nothing of an empty read
  // is taken for audio.
  const size_t loud = size_t(std::count_if(heard.begin() + std::ptrdiff_t(end), heard.end(),
                                           [](uint8_t b) { return b != 0xD5 && b != 0x55; }));
  EXPECT_EQ(loud, 0u) << "A-law silence after the last frame";

  ASSERT_EQ(TqmCloseMediaCh(1), 0);
  ASSERT_EQ(TqmUnlockMediaCh(1), 0);
  cap.Stop();

  // tshark's reading of what reached the far end agrees.
  bool ok = false;
  const auto rows = TsharkFieldsOf(cap.File(), "rtp", {"rtp.p_type", "rtp.seq", "rtp.timestamp", "rtp.ssrc"},
                                   DecodeAs({}, {far.Port()}), {}, &ok);
  ASSERT_TRUE(ok);
  size_t pt8 = 0;
  for (const auto& r : rows) pt8 += r[0] == "8" ? 1 : 0;
  EXPECT_GE(pt8, audio.size());
  const auto ev = TsharkFieldsOf(cap.File(), "rtpevent", {"rtpevent.event_id", "rtpevent.end_of_event"},
                                 DecodeAs({}, {far.Port()}), {"rtpevent.event_payload_type_value:101"}, &ok);
  ASSERT_TRUE(ok);
  std::string tsharkDigits;
  for (const auto& r : ev) {
    if (r[1] == "0" || r[1] == "False") continue;
    if (tsharkDigits.empty() || tsharkDigits.back() != r[0][0]) tsharkDigits += r[0];
  }
  EXPECT_EQ(tsharkDigits, "511") << "events 5 and 11 (#) ended, as tshark reads them";
}

TEST_F(IpMediaTest, EachChannelKeepsItsOwnSessionThroughAnotherClosingAndAnUpdate) {
  ASSERT_NO_FATAL_FAILURE(StartDriver(SipConfigOf(MediaShape()), SIM_TICK_REALTIME));
  UdpPeer farA(500), farB(500), farC(500);
  Open(0, farA.Port(), 8);
  Open(2, farB.Port(), 0);
  ASSERT_FALSE(ReadOfType(farA, 8, 3).empty());
  ASSERT_EQ(ReadOfType(farB, 0, 3).size(), 3u);

  // Closing one leaves the other's stream flowing.
  ASSERT_EQ(TqmCloseMediaCh(0), 0) << SipLogText();
  const std::vector<Rtp> after = ReadOfType(farB, 0, 5);
  ASSERT_EQ(after.size(), 5u) << SipLogText();
  // Its DTMF goes on its own session.
  ASSERT_EQ(TqmTxDtmf(2, "9"), 0) << LastErrText();
  const std::vector<Rtp> nine = ReadOfType(farB, 101, 1);
  ASSERT_EQ(nine.size(), 1u);
  EXPECT_EQ(nine[0].payload[0], 9);
  EXPECT_EQ(nine[0].ssrc, after[0].ssrc);

  // An update makes a new session towards the new peer; the copy kept is
  // what the open gave.
  MediaChParam p = Param(2);
  p.RemotePort = farC.Port();
  p.PayloadType = 8;
  ASSERT_EQ(TqmUpdateMediaCh(2, &p), 0) << SipLogText();
  const std::vector<Rtp> moved = ReadOfType(farC, 8, 5);
  ASSERT_EQ(moved.size(), 5u) << SipLogText();
  EXPECT_EQ(Param(2).RemotePort, farB.Port());
  EXPECT_EQ(Param(2).PayloadType, 0u);
  // A payload type refused by the update leaves the channel without a stream.
  p.PayloadType = 4;
  EXPECT_EQ(TqmUpdateMediaCh(2, &p), -1);
  EXPECT_EQ(TqmUnlockMediaCh(2), 0);
  EXPECT_EQ(TqmUnlockMediaCh(0), 0);
}

TEST_F(IpMediaTest, TheModeChoosesThePathsAndAFailingStartOrAddressUndoesTheOpen) {
  ASSERT_NO_FATAL_FAILURE(StartDriver(SipConfigOf(MediaShape()), SIM_TICK_REALTIME));
  UdpPeer far(300);
  // Mode 0 starts both paths, 1 only the board's encoder, 2 only its decoder.
  struct ModeCase {
    uint32_t mode;
    uint64_t tx, rx;
  };
  for (const ModeCase& m : {ModeCase{0, 1, 1}, ModeCase{1, 1, 0}, ModeCase{2, 0, 1}}) {
    const uint64_t tx = sim_.SimCallCount("HwStartTxIPDataToRtp"), rx = sim_.SimCallCount("HwStartRxIPDataFromRtp");
    Open(0, far.Port(), 0, m.mode);
    EXPECT_EQ(sim_.SimCallCount("HwStartTxIPDataToRtp") - tx, m.tx) << "mode " << m.mode;
    EXPECT_EQ(sim_.SimCallCount("HwStartRxIPDataFromRtp") - rx, m.rx) << "mode " << m.mode;
    EXPECT_EQ(Param(0).Mode, m.mode);
    EXPECT_EQ(TqmUnlockMediaCh(0), 0);
  }

  // The board refuses the transmit path once: the receive path started is
  // closed again, the session goes, the channel stays locked.
  ASSERT_EQ(TqmLockMediaCh(0), 0);
  MediaChParam p = Param(0);
  std::snprintf(p.RemoteAddr, sizeof p.RemoteAddr, "127.0.0.1");
  p.RemotePort = far.Port();
  p.PayloadType = 8;
  const uint64_t closes = sim_.SimCallCount("HwCloseIPChan");
  ASSERT_EQ(sim_.SimSetFnResult("HwStartTxIPDataToRtp", 0, 1), 0);
  EXPECT_EQ(TqmOpenMediaCh(0, &p), -1);
  EXPECT_TRUE(LogHas("AC: open dsp for encode fail(chid=0)"));
  EXPECT_EQ(sim_.SimCallCount("HwCloseIPChan"), closes + 1);
  EXPECT_EQ(TqmCloseMediaCh(0), -1) << "not opened";

  // A remote address that is no address (the application's 52 bytes with
  // no terminator): refused, still locked.
  MediaChParam bad = p;
  std::memset(bad.RemoteAddr, '1', sizeof bad.RemoteAddr);
  EXPECT_EQ(TqmOpenMediaCh(0, &bad), -1);
  EXPECT_TRUE(LogHas("AC: open audio fail,set remote address for rtpsession fail"));
  EXPECT_STREQ(Param(0).RemoteAddr, "");

  // Nothing was left behind: the same local port opens at once and sends.
  ASSERT_EQ(TqmOpenMediaCh(0, &p), 0) << SipLogText();
  EXPECT_EQ(ReadOfType(far, 8, 3).size(), 3u);
  EXPECT_EQ(TqmUnlockMediaCh(0), 0);
}

}  // namespace
}  // namespace vxqtest
