#include "modules/hwsim/sim_ip_dsp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "modules/contract/ipdsp_link.h"
#include "modules/contract/sip_contract.h"
#include "modules/hwsim/sim_model.h"
#include "modules/rtp/rtp_engine.h"
#include "modules/rtp/stun_client.h"

namespace sim {
namespace {

// One engine for the sessions of every board of this copy of the module.
rtp::Engine& DspEngine() {
  static rtp::Engine e;
  return e;
}

// Built when the module loads: a handler run at exit closes the driver (and
// with it the boards' threads) before the objects built earlier than it go,
// and an unloaded copy of the module frees it.
[[maybe_unused]] const bool kEngineBuiltAtLoad = (DspEngine(), true);

struct Server {
  uint32_t board = 0;
  std::string address;
  int fd = -1;
  std::atomic<bool> stop{false};
  std::thread thread;
  // Under g_linkMu: where the events go, and the last answer given.
  int32_t iface_board = -1;
  bool iface_set = false;
  sockaddr_in iface{};
  bool last_set = false;
  sockaddr_in last_from{};
  IpDspWire last{};
};

std::mutex g_startMu;  // starts and stops one at a time (the engine runs while any board serves)
std::mutex g_linkMu;
std::map<uint32_t, std::shared_ptr<Server>> g_servers;

void StopAll();
// No thread of the link outlives the module.
struct AtUnload {
  ~AtUnload() { StopAll(); }
} g_atUnload;

// The codec of an RTP payload type the DSP carries (0 none).
int32_t CodecOfPayload(int32_t payload) {
  switch (payload) {
    case 8:
      return 6;
    case 0:
      return 7;
    case 18:
      return 131;
    case 3:
      return 49;
    default:
      return 0;
  }
}

// Samples a packet of the session carries.
size_t PacketSamples(const IpDspChannel& d) {
  switch (d.payload) {
    case 0:
      return size_t(d.size_ulaw);
    case 18:
      return size_t(d.size_g729) * 8;
    case 3:
      return size_t(d.size_fourth) * 8;  // the fourth size is GSM's, in ms
    default:
      return size_t(d.size_alaw);
  }
}

bool SameAddress(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

bool ValidAddress(const char* text) {
  in_addr a{};
  return inet_pton(AF_INET, text, &a) == 1;
}

void EndSession(IpDspChannel& d) {
  if (d.session != 0) DspEngine().Destroy(d.session);
  d.session = 0;
  d.tx_pending.clear();
  d.rx_samples.clear();
  d.rx_clock = 0;
}

// A telephone event one of the sessions received (on the engine's thread).
void OnEvent(int32_t, int32_t event, int32_t, intptr_t user) {
  const uint32_t board = uint32_t(user >> 16);
  const int32_t ch = int32_t(user & 0xFFFF);
  std::lock_guard<std::mutex> lk(g_linkMu);
  auto it = g_servers.find(board);
  if (it == g_servers.end() || !it->second->iface_set || it->second->fd < 0) return;
  Server& s = *it->second;
  IpDspWire m{};
  m.magic = IPDSP_WIRE_MAGIC;
  m.kind = IPDSP_EVENT_DTMF;
  m.board = s.iface_board;
  m.ch = ch;
  m.v[0] = event;
  sendto(s.fd, &m, sizeof m, 0, reinterpret_cast<const sockaddr*>(&s.iface), sizeof s.iface);
}

// Size a packet may have: 0 keeps the default.
bool PacketSize(int32_t v, int32_t def, int32_t step, int32_t max, int32_t* out) {
  if (v == 0) {
    *out = def;
    return true;
  }
  if (v < step || v > max || v % step != 0) return false;
  *out = v;
  return true;
}

int32_t NewSession(Board& b, uint16_t ch, IpDspChannel& d, const IpDspWire& m, const std::string& own) {
  const int32_t mode = m.v[0], local = m.v[1], remote = m.v[2], payload = m.v[3];
  if (mode < rtp::kReceiveOnly || mode > rtp::kSendReceive || CodecOfPayload(payload) == 0) return -1;
  if (local < 1 || local > 65535 || own != m.text[0]) return -1;  // the DSP binds its own address only
  const bool sends = mode != rtp::kReceiveOnly;
  if (sends && (remote < 1 || remote > 65535 || !ValidAddress(m.text[1]))) return -1;
  EndSession(d);
  rtp::Engine& e = DspEngine();
  const int32_t id = e.NewSession(mode);
  if (id <= 0) return -1;
  if (e.SetLocal(id, m.text[0], local) != 0 || (sends && e.SetRemote(id, m.text[1], remote) != 0)) {
    e.Destroy(id);
    return -1;
  }
  e.SetPayload(id, payload);
  e.SetTelEventPayload(id, d.tel_payload);
  e.Connect(id, rtp::kTelephoneEvent, OnEvent, intptr_t(BoardIndex(b)) << 16 | ch);
  d.session = id;
  d.mode = mode;
  d.payload = payload;
  d.tx_ts = d.rx_ts = 0;
  d.coder = IpPath{};
  return 0;
}

int32_t SendDigits(IpDspChannel& d, const char* digits) {
  if (d.session == 0 || d.mode == rtp::kReceiveOnly || digits[0] == '\0') return -1;
  for (const char* p = digits; *p != '\0'; ++p) {
    if (std::strchr("0123456789*#ABCDabcd", *p) == nullptr) return -1;
  }
  // Each event's six packets take 120 ms: the next one starts that much
  // later on the audio's clock, which goes on beside them.
  uint32_t ts = d.tx_ts;
  for (const char* p = digits; *p != '\0'; ++p, ts += 960) {
    if (DspEngine().SendDtmf(d.session, *p, ts, 160, d.tel_payload) != 0) return -1;
  }
  return 0;
}

// A request on a channel of the board (under g_sim.mu).
int32_t OnChannel(uint32_t board, const IpDspWire& m, const std::string& own) {
  std::lock_guard<std::mutex> lk(g_sim.mu);
  Board* b = BoardAt(board);
  if (b == nullptr || !b->open) return -1;
  ChannelState* cs = StateOf(*b, m.ch);
  if (cs == nullptr) return -1;
  IpDspChannel& d = cs->media.rtp;
  const uint16_t ch = uint16_t(m.ch);
  switch (m.kind) {
    case IPDSP_REQ_NEW_SESSION:
      return NewSession(*b, ch, d, m, own);
    case IPDSP_REQ_DESTROY_SESSION: {
      const bool had = d.session != 0;
      EndSession(d);
      return had ? 0 : -1;
    }
    case IPDSP_REQ_SEND_DTMF:
      return SendDigits(d, m.text[0]);
    case IPDSP_REQ_DTMF_PAYLOAD:
      if (m.v[0] < 96 || m.v[0] > 127) return -1;
      d.tel_payload = m.v[0];
      if (d.session != 0) DspEngine().SetTelEventPayload(d.session, d.tel_payload);
      return 0;
    case IPDSP_REQ_PACKET_SIZE: {
      int32_t a = 0, u = 0, g = 0, f = 0;
      // 10 ms steps up to 60 ms; the fourth in 20 ms steps up to 120 ms.
      if (!PacketSize(m.v[0], 160, 80, 480, &a) || !PacketSize(m.v[1], 160, 80, 480, &u) ||
          !PacketSize(m.v[2], 20, 10, 60, &g) || !PacketSize(m.v[3], 20, 20, 120, &f)) {
        return -1;
      }
      d.size_alaw = a;
      d.size_ulaw = u;
      d.size_g729 = g;
      d.size_fourth = f;
      d.tx_pending.clear();
      return 0;
    }
    default:
      return -1;
  }
}

int32_t SetNetwork(Server& s, const IpDspWire& m, const sockaddr_in& from) {
  int64_t refused = 0;
  {
    std::lock_guard<std::mutex> lk(g_sim.mu);
    Board* b = BoardAt(s.board);
    if (b == nullptr || !b->open) return SIP_INIT_NET_CALL_FAILED;
    refused = ValueOr(*b, -1, "IpDspNetworkRefused", 0);
  }
  if (refused != 0) return int32_t(refused);
  if (s.address != m.text[0]) return SIP_INIT_NET_SET_IP;
  if (!ValidAddress(m.text[1])) return SIP_INIT_NET_SET_MASK;
  if (!ValidAddress(m.text[2])) return SIP_INIT_NET_SET_GATEWAY;
  if (!ValidAddress(m.text[3])) return SIP_INIT_NET_SET_DNS;
  std::lock_guard<std::mutex> lk(g_linkMu);
  s.iface = from;
  s.iface_set = true;
  s.iface_board = m.board;
  return 0;
}

// The NAT in front of the board's address and the port, learnt from the
// server as RFC 3489 tells; the public port and address (network order)
// into the answer.
int32_t Stun(const Server& s, const IpDspWire& m, IpDspWire* a) {
  SipStunAddress server{}, mapped{};
  in_addr own{};
  if (rtp::StunParseServerName(m.text[0], &server) == 0 || inet_pton(AF_INET, s.address.c_str(), &own) != 1) {
    return SIP_NAT_FAILURE;
  }
  const int32_t type = rtp::StunNatType(&server, nullptr, nullptr, ntohl(own.s_addr), m.v[0], &mapped);
  if (type < 0) return SIP_NAT_FAILURE;
  a->v[0] = int32_t(mapped.port);
  a->v[1] = int32_t(htonl(mapped.addr));
  return m.v[1] != 0 ? m.v[1] : type;
}

void Serve(std::shared_ptr<Server> s) {
  while (!s->stop.load()) {
    pollfd p{s->fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    uint8_t buf[sizeof(IpDspWire) + 16];
    sockaddr_in from{};
    socklen_t fl = sizeof from;
    const ssize_t n = recvfrom(s->fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
    IpDspWire m;
    if (n <= 0 || !IpDspWireRead(buf, size_t(n), &m)) continue;
    if (m.kind < IPDSP_REQ_SET_NETWORK || m.kind > IPDSP_REQ_LAST) continue;
    {
      // A request sent again: the answer it had, not a second doing.
      std::lock_guard<std::mutex> lk(g_linkMu);
      if (s->last_set && s->last.seq == m.seq && SameAddress(s->last_from, from)) {
        sendto(s->fd, &s->last, sizeof s->last, 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
        continue;
      }
    }
    IpDspWire a = m;
    a.kind = m.kind | IPDSP_ANSWER;
    std::memset(a.text, 0, sizeof a.text);
    std::memset(a.v, 0, sizeof a.v);
    if (m.kind == IPDSP_REQ_SET_NETWORK) {
      a.result = SetNetwork(*s, m, from);
    } else if (m.kind == IPDSP_REQ_STUN) {
      a.result = Stun(*s, m, &a);
    } else {
      a.result = OnChannel(s->board, m, s->address);
    }
    std::lock_guard<std::mutex> lk(g_linkMu);
    s->last = a;
    s->last_from = from;
    s->last_set = true;
    sendto(s->fd, &a, sizeof a, 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
  }
}

}  // namespace

namespace {

// GSM's 33 bytes stand for 160 samples, which the engine's timestamp per
// byte cannot say: a whole packet (up to six frames) is read at its
// timestamp when the line has less than a frame to come.
void ReceiveGsm(IpDspChannel& d) {
  constexpr size_t kFrame = 33;
  if (d.rx_samples.size() >= kIpFrameSamples) return;
  uint8_t bytes[6 * kFrame];
  int32_t more = 0;
  const int32_t n = DspEngine().Receive(d.session, bytes, int32_t(sizeof bytes), d.rx_ts, &more);
  const size_t frames = n > 0 ? size_t(n) / kFrame : 0;
  std::vector<int16_t> samples;
  IpDecode(d.coder, 49, bytes, frames * kFrame, samples);
  samples.resize(std::max<size_t>(frames, 1) * kIpFrameSamples, 0);
  if (frames > 0) ++d.received;
  d.rx_ts += uint32_t(samples.size());
  d.rx_samples.insert(d.rx_samples.end(), samples.begin(), samples.end());
}

}  // namespace

void IpDspTxTick(Board&, uint16_t, MediaState& m, const std::vector<int16_t>& played) {
  IpDspChannel& d = m.rtp;
  if (d.session == 0 || d.mode == rtp::kReceiveOnly) return;
  d.tx_pending.insert(d.tx_pending.end(), played.begin(), played.end());
  const size_t frame = PacketSamples(d);
  std::vector<uint8_t> coded;
  while (frame > 0 && d.tx_pending.size() >= frame) {
    coded.clear();
    IpEncode(d.coder, CodecOfPayload(d.payload), d.tx_pending.data(), frame, coded);
    d.tx_pending.erase(d.tx_pending.begin(), d.tx_pending.begin() + std::ptrdiff_t(frame));
    if (DspEngine().Send(d.session, coded.data(), int32_t(coded.size()), d.tx_ts) > 0) ++d.sent;
    d.tx_ts += uint32_t(frame);
  }
}

void IpDspRxTick(Board&, uint16_t, MediaState& m, std::vector<int16_t>& line_in) {
  IpDspChannel& d = m.rtp;
  if (d.session == 0 || d.mode == rtp::kSendOnly) return;
  for (int16_t& s : line_in) {
    if (d.rx_samples.empty()) {
      s = 0;
      continue;
    }
    s = d.rx_samples.front();
    d.rx_samples.pop_front();
  }
  d.rx_clock += uint32_t(line_in.size());
  rtp::Engine& e = DspEngine();
  while (d.rx_clock >= kIpFrameSamples) {
    d.rx_clock -= kIpFrameSamples;
    int32_t codec = CodecOfPayload(e.ReceivedPayload(d.session));
    if (codec == 0) codec = CodecOfPayload(d.payload);
    const size_t want = IpFrameBytes(codec);
    if (codec == 49) {
      ReceiveGsm(d);
      continue;
    }
    std::vector<uint8_t> bytes(want, 0);
    size_t got = 0;
    // A frame may span two packets; a packet may hold several frames.
    while (got < want) {
      int32_t more = 0;
      const int32_t n = e.Receive(d.session, bytes.data() + got, int32_t(want - got),
                                  d.rx_ts + uint32_t(got) * (codec == 131 ? 8 : 1), &more);
      if (n <= 0) break;
      got += size_t(n);
    }
    d.rx_ts += uint32_t(kIpFrameSamples);
    std::vector<int16_t> samples;
    IpDecode(d.coder, codec, bytes.data(), got, samples);
    samples.resize(kIpFrameSamples, 0);
    if (got > 0) ++d.received;
    d.rx_samples.insert(d.rx_samples.end(), samples.begin(), samples.end());
    while (d.rx_samples.size() > 8 * kIpFrameSamples) d.rx_samples.pop_front();
  }
}

void CloseIpDspSessions(Board& b) {
  for (ChannelState& c : b.ch) EndSession(c.media.rtp);
}

void CloseIpDspSessions(MediaState& m) { EndSession(m.rtp); }

void StartIpDsp(uint32_t board, const std::string& address) {
  StopIpDsp(board);
  std::lock_guard<std::mutex> one(g_startMu);
  if (address.empty()) return;
  auto s = std::make_shared<Server>();
  s->board = board;
  s->address = address;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(IPDSP_CONTROL_PORT);
  if (inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1) return;  // nobody can reach it
  s->fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s->fd < 0 || bind(s->fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    if (s->fd >= 0) close(s->fd);
    return;
  }
  if (!DspEngine().Running()) DspEngine().Start();
  s->thread = std::thread(Serve, s);
  std::lock_guard<std::mutex> lk(g_linkMu);
  g_servers[board] = s;
}

void StopIpDsp(uint32_t board) {
  std::lock_guard<std::mutex> one(g_startMu);
  std::shared_ptr<Server> s;
  {
    std::lock_guard<std::mutex> lk(g_linkMu);
    auto it = g_servers.find(board);
    if (it == g_servers.end()) return;
    s = it->second;
    g_servers.erase(it);
  }
  s->stop.store(true);
  if (s->thread.joinable()) s->thread.join();
  bool last = false;
  {
    std::lock_guard<std::mutex> lk(g_linkMu);  // no event is being sent on it now
    close(s->fd);
    s->fd = -1;
    last = g_servers.empty();
  }
  // The engine's thread ends with the last board, before the module can go.
  if (last) DspEngine().Stop();
}

void StopAllIpDsp() {
  for (uint32_t b = 0; b < uint32_t(kMaxBoards); ++b) StopIpDsp(b);
}

namespace {
void StopAll() { StopAllIpDsp(); }
}  // namespace

}  // namespace sim
