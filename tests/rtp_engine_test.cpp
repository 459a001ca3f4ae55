// Our RTP engine against plain UDP sockets on the loopback: what it puts on
// the wire is read byte by byte here (not with the engine's own parser),
// and what it takes from the wire is hand-made.
#include "modules/rtp/rtp_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "modules/rtp/rtp_packet.h"
#include "tests/support/udp_peer.h"

namespace {

using Udp = vxqtest::UdpPeer;

// A packet as the wire holds it, read by hand.
struct Wire {
  int version, marker, pt, seq;
  uint32_t ts, ssrc;
  std::vector<uint8_t> payload;
};
Wire Decode(const std::vector<uint8_t>& d) {
  Wire w{};
  if (d.size() < 12) return w;
  w.version = d[0] >> 6;
  w.marker = d[1] >> 7;
  w.pt = d[1] & 0x7F;
  w.seq = (d[2] << 8) | d[3];
  w.ts = uint32_t(d[4]) << 24 | uint32_t(d[5]) << 16 | uint32_t(d[6]) << 8 | d[7];
  w.ssrc = uint32_t(d[8]) << 24 | uint32_t(d[9]) << 16 | uint32_t(d[10]) << 8 | d[11];
  w.payload.assign(d.begin() + 12, d.end());
  return w;
}

std::vector<uint8_t> Packet(uint8_t pt, uint16_t seq, uint32_t ts, const std::vector<uint8_t>& payload,
                            bool marker = false) {
  return vxqtest::HandMadeRtp(uint8_t((marker ? 0x80 : 0) | pt), seq, ts, payload);
}

template <typename Pred>
bool WaitFor(Pred pred) {
  for (int i = 0; i < 200 && !pred(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return pred();
}

class RtpEngineTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(engine.Start(), 0); }
  int32_t Session(int32_t mode, int remotePort) {
    const int32_t id = engine.NewSession(mode);
    EXPECT_EQ(engine.SetLocal(id, "127.0.0.1", 0), 0);
    if (remotePort > 0) {
      EXPECT_EQ(engine.SetRemote(id, "127.0.0.1", remotePort), 0);
    }
    return id;
  }
  rtp::Engine engine;
};

struct Events {
  std::mutex mu;
  std::vector<int32_t> seen;
  static void On(int32_t, int32_t value, int32_t, intptr_t user) {
    auto* e = reinterpret_cast<Events*>(user);
    std::lock_guard<std::mutex> lk(e->mu);
    e->seen.push_back(value);
  }
  size_t Count() {
    std::lock_guard<std::mutex> lk(mu);
    return seen.size();
  }
};

}  // namespace

TEST(RtpPacketTest, PacketsFromTheNetworkAreReadOnlyWithinTheirBytes) {
  const std::vector<uint8_t> good = Packet(8, 7, 160, {1, 2, 3});
  auto with = [&](std::initializer_list<std::pair<size_t, uint8_t>> edits, size_t size) {
    std::vector<uint8_t> p = good;
    p.resize(size, 0);
    for (auto [at, v] : edits) p[at] = v;
    return p;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    rtp::Reject expect;
    size_t payload;
  } cases[] = {
      {"a plain packet", good, rtp::Reject::kNone, 3},
      {"shorter than a header", std::vector<uint8_t>(good.begin(), good.begin() + 11), rtp::Reject::kShort, 0},
      {"version 1", with({{0, 0x40}}, good.size()), rtp::Reject::kVersion, 0},
      {"two contributing sources in 3 bytes", with({{0, 0x82}}, good.size()), rtp::Reject::kCsrc, 0},
      {"one contributing source, exactly there", with({{0, 0x81}}, 16), rtp::Reject::kNone, 0},
      {"an extension header cut short", with({{0, 0x90}}, 14), rtp::Reject::kExtension, 0},
      {"an extension longer than the packet", with({{0, 0x90}, {14, 0}, {15, 9}}, 20), rtp::Reject::kExtension, 0},
      {"padding longer than the payload", with({{0, 0xA0}, {14, 9}}, 15), rtp::Reject::kPadding, 0},
      {"padding of one byte", with({{0, 0xA0}, {14, 1}}, 15), rtp::Reject::kNone, 2},
  };
  for (const Case& c : cases) {
    rtp::Packet p;
    EXPECT_EQ(rtp::Parse(c.bytes.data(), c.bytes.size(), &p), c.expect) << c.what;
    if (c.expect == rtp::Reject::kNone) {
      EXPECT_EQ(p.payloadSize, c.payload) << c.what;
    }
  }
  rtp::TelEvent e;
  const uint8_t ev[4] = {11, 0x8A, 0x01, 0xE0};
  EXPECT_FALSE(rtp::ParseTelEvent(ev, 3, &e));
  ASSERT_TRUE(rtp::ParseTelEvent(ev, 4, &e));
  EXPECT_EQ(e.event, 11);
  EXPECT_TRUE(e.end);
  EXPECT_EQ(e.volume, 10);
  EXPECT_EQ(e.duration, 480);
}

TEST_F(RtpEngineTest, AudioLeavesWithOneSsrcContiguousNumbersAndTimestampsByTheCodec) {
  struct Case {
    int32_t pt;
    size_t bytes;
    uint32_t tsStep;
  } cases[] = {{8, 160, 160}, {0, 160, 160}, {18, 20, 160}};
  for (const Case& c : cases) {
    Udp far;
    const int32_t id = Session(rtp::kSendOnly, far.Port());
    ASSERT_EQ(engine.SetPayload(id, c.pt), 0);
    std::vector<std::vector<uint8_t>> sent;
    for (int i = 0; i < 5; ++i) {
      std::vector<uint8_t> frame(c.bytes, uint8_t(i * 17 + 3));
      sent.push_back(frame);
      ASSERT_EQ(engine.Send(id, frame.data(), int32_t(frame.size()), uint32_t(i) * c.tsStep), int32_t(c.bytes));
    }
    Wire first{};
    for (int i = 0; i < 5; ++i) {
      const Wire w = Decode(far.Read());
      if (i == 0) first = w;
      EXPECT_EQ(w.version, 2);
      EXPECT_EQ(w.pt, c.pt);
      EXPECT_EQ(w.marker, i == 0 ? 1 : 0);
      EXPECT_EQ(w.ssrc, first.ssrc);
      EXPECT_EQ(uint16_t(w.seq - first.seq), i);
      EXPECT_EQ(w.ts - first.ts, uint32_t(i) * c.tsStep);
      EXPECT_EQ(w.payload, sent[size_t(i)]) << "pt " << c.pt << " packet " << i;
    }
    engine.Destroy(id);
  }
}

TEST_F(RtpEngineTest, ReceivedAudioIsReadByTimestampBehindTheJitterDelayAndBadPacketsAreDropped) {
  Udp far;
  const int32_t id = Session(rtp::kReceiveOnly, 0);
  ASSERT_EQ(engine.SetJitter(id, 40), 0);  // 320 timestamp units
  const int port = engine.LocalPort(id);
  ASSERT_GT(port, 0);
  const uint64_t dropped0 = engine.GetStats().dropped;
  // Outside input the engine must not read beyond: each is dropped and counted.
  const std::vector<std::vector<uint8_t>> bad = {
      {0x80, 8, 0, 1},                                   // short
      Packet(8, 1, 0, {1, 2, 3}),                        // patched to version 1 below
      {0x8F, 8, 0, 1, 0, 0, 0, 0, 1, 2, 3, 4, 9, 9},     // 15 sources in 2 bytes
      {0x90, 8, 0, 1, 0, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0},  // extension cut
      Packet(101, 1, 0, {5, 0x80, 0}),                   // an event under 4 bytes
  };
  for (std::vector<uint8_t> b : bad) {
    if (b.size() > 12 && b[0] == 0x80 && b[1] == 8) b[0] = 0x40;
    far.SendTo(port, b);
  }
  ASSERT_TRUE(WaitFor([&] { return engine.GetStats().dropped - dropped0 == bad.size(); }));
  EXPECT_EQ(engine.ReceivedPayload(id), -1);

  // The owner reads from its timestamp 0; the first packet is due 320 later.
  const uint64_t received0 = engine.GetStats().received;
  std::vector<uint8_t> sent;
  for (int i = 0; i < 4; ++i) {
    std::vector<uint8_t> frame(160);
    for (size_t k = 0; k < frame.size(); ++k) frame[k] = uint8_t(i * 160 + int(k));
    sent.insert(sent.end(), frame.begin(), frame.end());
    far.SendTo(port, Packet(8, uint16_t(100 + i), 5000 + uint32_t(i) * 160, frame, i == 0));
  }
  ASSERT_TRUE(WaitFor([&] { return engine.GetStats().received - received0 == 4; }));
  std::vector<uint8_t> got;
  uint8_t buf[160];
  int32_t more = 0;
  for (uint32_t ts = 0; ts < 160 * 8; ts += 80) {  // 10-ms reads of 20-ms packets
    const int32_t n = engine.Receive(id, buf, 80, ts, &more);
    if (ts < 320) {
      EXPECT_EQ(n, 0) << "still in the jitter delay at " << ts;
      continue;
    }
    if (n > 0) got.insert(got.end(), buf, buf + n);
    if (ts < 320 + 4 * 160) {
      EXPECT_EQ(more, ((ts - 320) / 80) % 2 == 0 ? 1 : 0) << ts;
    }
  }
  EXPECT_EQ(got, sent);
}

// Packets that come out of order are read back by their timestamps, and a
// packet sent again with the same timestamp stands in for the first copy.
TEST_F(RtpEngineTest, PacketsOutOfOrderOrRepeatedAreReadBackByTimestamp) {
  auto frame = [](int i, uint8_t copy) {
    std::vector<uint8_t> f(160);
    for (size_t k = 0; k < f.size(); ++k) f[k] = uint8_t(copy * 100 + i * 13 + int(k));
    return f;
  };
  struct Arrival {
    int index;      // the packet's place in the stream
    uint8_t copy;   // a repeat carries other bytes
  };
  struct Case {
    const char* what;
    std::vector<Arrival> arrivals;
    std::vector<uint8_t> played;  // the copy each packet is played from, in stream order
  } cases[] = {
      {"in order", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {0, 0, 0, 0}},
      {"reversed", {{3, 0}, {2, 0}, {1, 0}, {0, 0}}, {0, 0, 0, 0}},
      {"shuffled, one repeated", {{2, 0}, {0, 0}, {3, 0}, {1, 0}, {2, 1}}, {0, 0, 1, 0}},
      {"the last one repeated", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}}, {0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    Udp far;
    const int32_t id = Session(rtp::kReceiveOnly, 0);
    ASSERT_EQ(engine.SetJitter(id, 100), 0);  // room for every packet to come before its turn
    const int port = engine.LocalPort(id);
    const uint64_t received0 = engine.GetStats().received;
    for (const Arrival& a : c.arrivals) {
      far.SendTo(port, Packet(8, uint16_t(40 + a.index), 9000 + uint32_t(a.index) * 160, frame(a.index, a.copy)));
    }
    ASSERT_TRUE(WaitFor([&] { return engine.GetStats().received - received0 == c.arrivals.size(); })) << c.what;
    std::vector<uint8_t> want, got;
    for (size_t i = 0; i < c.played.size(); ++i) {
      const std::vector<uint8_t> f = frame(int(i), c.played[i]);
      want.insert(want.end(), f.begin(), f.end());
    }
    uint8_t buf[80];
    int32_t more = 0;
    for (uint32_t ts = 0; ts < 160 * 12; ts += 80) {  // 10-ms reads: each packet in two parts
      const int32_t n = engine.Receive(id, buf, 80, ts, &more);
      if (n > 0) got.insert(got.end(), buf, buf + n);
    }
    EXPECT_EQ(got, want) << c.what;
    EXPECT_EQ(engine.GetStats().dropped, 0u) << c.what;
    engine.Destroy(id);
  }
}

TEST_F(RtpEngineTest, ALatePacketGrowsTheAdaptiveDelayAndIsPlayedWholeAfterSilence) {
  Udp far;
  const int32_t id = Session(rtp::kReceiveOnly, 0);
  ASSERT_EQ(engine.SetJitter(id, 40), 0);  // 320 timestamp units
  ASSERT_EQ(engine.SetAdaptiveJitter(id, true), 0);
  const int port = engine.LocalPort(id);
  auto frame = [](int i) { return std::vector<uint8_t>(160, uint8_t(0x20 + i)); };
  uint64_t received = engine.GetStats().received;
  auto send = [&](int i) {
    far.SendTo(port, Packet(8, uint16_t(10 + i), 5000 + uint32_t(i) * 160, frame(i), i == 0));
    ASSERT_TRUE(WaitFor([&] { return engine.GetStats().received > received; }));
    received = engine.GetStats().received;
  };
  uint8_t buf[160];
  uint32_t ts = 0;
  auto read = [&] {
    const int32_t n = engine.Receive(id, buf, 160, ts, nullptr);
    ts += 160;
    return n > 0 ? std::vector<uint8_t>(buf, buf + n) : std::vector<uint8_t>();
  };
  ASSERT_NO_FATAL_FAILURE(send(0));
  EXPECT_TRUE(read().empty());
  EXPECT_TRUE(read().empty());  // the jitter delay
  EXPECT_EQ(read(), frame(0));
  // Packet 1 misses its turn: the reads find nothing.
  EXPECT_TRUE(read().empty());
  EXPECT_TRUE(read().empty());
  ASSERT_NO_FATAL_FAILURE(send(1));
  ASSERT_NO_FATAL_FAILURE(send(2));
  EXPECT_EQ(read(), frame(1)) << "a late packet is played from its start";
  EXPECT_EQ(read(), frame(2));
  EXPECT_EQ(engine.GetStats().dropped, 0u);
}

// The receive thread takes packets a batch at a time and serves every
// socket with packets in one pass: a burst longer than a batch on one
// session and a packet on each of many sessions all arrive, the burst
// read back in order.
TEST_F(RtpEngineTest, ABurstOnOneSessionAndPacketsOnManyAllArrive) {
  Udp far;
  const int32_t burst = Session(rtp::kReceiveOnly, 0);
  ASSERT_EQ(engine.SetJitter(burst, 0), 0);
  std::vector<int32_t> many;
  for (int i = 0; i < 50; ++i) many.push_back(Session(rtp::kReceiveOnly, 0));
  const uint64_t received0 = engine.GetStats().received, dropped0 = engine.GetStats().dropped;
  constexpr int kBurst = 40;
  for (int i = 0; i < kBurst; ++i) {
    far.SendTo(engine.LocalPort(burst),
               Packet(8, uint16_t(i), uint32_t(i) * 160, std::vector<uint8_t>(160, uint8_t(i))));
  }
  for (size_t i = 0; i < many.size(); ++i) {
    far.SendTo(engine.LocalPort(many[i]), Packet(0, 1, 0, std::vector<uint8_t>(160, 0xFF)));
  }
  ASSERT_TRUE(WaitFor([&] { return engine.GetStats().received - received0 == kBurst + many.size(); }))
      << engine.GetStats().received - received0;
  EXPECT_EQ(engine.GetStats().dropped, dropped0);
  for (int32_t id : many) EXPECT_EQ(engine.ReceivedPayload(id), 0) << id;
  uint8_t buf[160];
  int32_t more = 0;
  for (int i = 0; i < kBurst; ++i) {
    ASSERT_EQ(engine.Receive(burst, buf, 160, uint32_t(i) * 160, &more), 160) << i;
    EXPECT_EQ(buf[0], uint8_t(i));
    EXPECT_EQ(buf[159], uint8_t(i));
  }
}

TEST_F(RtpEngineTest, DigitsLeaveAsThreeEndPacketsOnOneTimestampAndArriveOnceEach) {
  Udp far;
  const int32_t tx = Session(rtp::kSendOnly, far.Port());
  ASSERT_EQ(engine.SetPayload(tx, 8), 0);
  const char digits[] = "12#";
  const int events[] = {1, 2, 11};
  for (int i = 0; i < 3; ++i) ASSERT_EQ(engine.SendDtmf(tx, digits[i], 1000 + uint32_t(i) * 960, 160, 97), 0);
  EXPECT_EQ(engine.SendDtmf(tx, 'x', 0, 160, 97), -1);
  uint32_t firstTs = 0;
  for (int i = 0; i < 3; ++i) {
    int ends = 0;
    for (int k = 0; k < 6; ++k) {
      const Wire w = Decode(far.Read());
      ASSERT_EQ(w.payload.size(), 4u);
      EXPECT_EQ(w.pt, 97);
      EXPECT_EQ(w.payload[0], events[i]);
      if (i == 0 && k == 0) firstTs = w.ts;
      EXPECT_EQ(w.ts - firstTs, uint32_t(i) * 960) << "one timestamp per event";
      EXPECT_EQ(w.marker, k == 0 ? 1 : 0);
      const bool end = (w.payload[1] & 0x80) != 0;
      ends += end ? 1 : 0;
      EXPECT_EQ(end, k >= 3);
    }
    EXPECT_EQ(ends, 3);
  }
  EXPECT_TRUE(WaitFor([&] { return !engine.DtmfPending(tx); }));

  // Inbound: every event once, whatever is repeated; a new timestamp is a new event.
  const int32_t rx = Session(rtp::kReceiveOnly, 0);
  ASSERT_EQ(engine.SetTelEventPayload(rx, 97), 0);
  Events seen;
  ASSERT_EQ(engine.Connect(rx, rtp::kTelephoneEvent, &Events::On, reinterpret_cast<intptr_t>(&seen)), 0);
  const int port = engine.LocalPort(rx);
  uint16_t seq = 1;
  for (int ev : {0, 5, 15, 5}) {
    const uint32_t ts = 8000u * seq;
    for (int k = 0; k < 6; ++k) {
      const uint8_t flags = uint8_t((k >= 3 ? 0x80 : 0) | 10);
      far.SendTo(port, Packet(97, seq++, ts, {uint8_t(ev), flags, 0, uint8_t(160 * (k + 1))}));
    }
  }
  ASSERT_TRUE(WaitFor([&] { return seen.Count() >= 4; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  std::lock_guard<std::mutex> lk(seen.mu);
  EXPECT_EQ(seen.seen, (std::vector<int32_t>{0, 5, 15, 5}));
}

// A reset or a closed socket drops the session's queued digits; digits
// queued after that leave in full, and so do those of a session that kept
// its queue meanwhile.
TEST_F(RtpEngineTest, DigitsQueuedAfterAResetOrAClosedSocketLeaveInFull) {
  struct Case {
    const char* name;
    bool reset;
  };
  for (const Case& c : {Case{"reset", true}, Case{"closed and bound again", false}}) {
    SCOPED_TRACE(c.name);
    Udp far(5000), other(5000);
    const int32_t tx = Session(rtp::kSendOnly, far.Port());
    const int32_t keep = Session(rtp::kSendOnly, other.Port());
    for (int i = 0; i < 3; ++i) ASSERT_EQ(engine.SendDtmf(tx, '1', 100 + uint32_t(i) * 960, 160, 101), 0);
    ASSERT_EQ(engine.SendDtmf(keep, '7', 100, 160, 101), 0);
    if (c.reset) {
      ASSERT_EQ(engine.Reset(tx), 0);
    } else {
      ASSERT_EQ(engine.PrepareClose(tx), 0);
      ASSERT_EQ(engine.SetLocal(tx, "127.0.0.1", 0), 0);
    }
    EXPECT_FALSE(engine.DtmfPending(tx));
    ASSERT_EQ(engine.SendDtmf(tx, '5', 5000, 160, 101), 0);
    // What of the first '1' had left before is read past.
    int fives = 0;
    for (int k = 0; k < 24 && fives < 6; ++k) {
      const Wire w = Decode(far.Read());
      ASSERT_EQ(w.payload.size(), 4u) << "packet " << k;
      if (w.payload[0] == 5) {
        ++fives;
      } else {
        EXPECT_EQ(w.payload[0], 1);
      }
    }
    EXPECT_EQ(fives, 6);
    for (int k = 0; k < 6; ++k) {
      const Wire w = Decode(other.Read());
      ASSERT_EQ(w.payload.size(), 4u) << "packet " << k;
      EXPECT_EQ(w.payload[0], 7);
    }
    EXPECT_TRUE(WaitFor([&] { return !engine.DtmfPending(tx) && !engine.DtmfPending(keep); }));
    EXPECT_EQ(engine.Destroy(tx), 0);
    EXPECT_EQ(engine.Destroy(keep), 0);
  }
}

TEST_F(RtpEngineTest, APayloadChangeIsSignalledWithTheNewTypeAndErrorsComeInTheIgnoredNumbering) {
  Udp far;
  const int32_t rx = Session(rtp::kReceiveOnly, 0);
  ASSERT_EQ(engine.SetPayload(rx, 0), 0);
  Events changes;
  ASSERT_EQ(engine.Connect(rx, rtp::kPayloadChanged, &Events::On, reinterpret_cast<intptr_t>(&changes)), 0);
  const int port = engine.LocalPort(rx);
  far.SendTo(port, Packet(0, 1, 0, std::vector<uint8_t>(160, 0xFF)));
  far.SendTo(port, Packet(8, 2, 160, std::vector<uint8_t>(160, 0xD5)));
  far.SendTo(port, Packet(8, 3, 320, std::vector<uint8_t>(160, 0xD5)));
  ASSERT_TRUE(WaitFor([&] { return changes.Count() >= 1 && engine.ReceivedPayload(rx) == 8; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  {
    std::lock_guard<std::mutex> lk(changes.mu);
    EXPECT_EQ(changes.seen, std::vector<int32_t>{8});
  }
  struct {
    int err;
    int32_t code;
  } codes[] = {{EAGAIN, 10035}, {EINPROGRESS, 10036}, {EALREADY, 10037}, {EMSGSIZE, 10040}, {ECONNREFUSED, 10061}};
  for (auto c : codes) EXPECT_EQ(rtp::SocketErrorCode(c.err), c.code) << c.err;

  // Sending to a port nobody listens on: ICMP comes back, the session goes on.
  int closedPort;
  {
    Udp gone;
    closedPort = gone.Port();
  }
  const int32_t tx = Session(rtp::kSendOnly, closedPort);
  Events errors;
  ASSERT_EQ(engine.Connect(tx, rtp::kNetworkError, &Events::On, reinterpret_cast<intptr_t>(&errors)), 0);
  const uint8_t frame[160] = {};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(engine.Send(tx, frame, 160, uint32_t(i) * 160), 160);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(errors.Count(), 0u);
}

TEST(RtpEngineStartTest, ASessionBoundBeforeTheStartIsReceivedFrom) {
  rtp::Engine engine;
  const int32_t id = engine.NewSession(rtp::kReceiveOnly);
  ASSERT_EQ(engine.SetLocal(id, "127.0.0.1", 0), 0);
  ASSERT_EQ(engine.Start(), 0);
  Udp far;
  far.SendTo(engine.LocalPort(id), Packet(8, 1, 0, std::vector<uint8_t>(160, 0xD5)));
  EXPECT_TRUE(WaitFor([&] { return engine.ReceivedPayload(id) == 8; }));
}
