#include "modules/rtp/rtp_engine.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <unordered_map>
#include <vector>

#include "modules/rtp/rtp_packet.h"

namespace rtp {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kEventStep = std::chrono::milliseconds(20);
constexpr size_t kMaxBuffered = 100;         // packets: two seconds of 20-ms packets
constexpr size_t kSpareEntries = 8;          // played-out buffer entries a session keeps
constexpr uint32_t kJumpTs = 16000;          // two seconds at 8 kHz
constexpr uint32_t kMaxExtraDelayTs = 1600;  // what late packets may add to the delay: 200 ms
// After a pass over the sockets with packets, the receive thread lets the
// next ones gather this long before it looks again, so one pass serves
// every call whose packet came meanwhile instead of one wake-up a packet
// (a packet waits at most this long; idle, the first packet wakes it at
// once). Telephone events due meanwhile still go out on time.
constexpr auto kGatherWindow = std::chrono::microseconds(2000);
constexpr unsigned kBatch = 16;  // datagrams one receive call takes
constexpr size_t kDatagramMax = 2048;

// Timestamp units a payload byte stands for.
uint32_t TsPerByte(int32_t payload) { return payload == 18 ? 8 : 1; }

int32_t Diff(uint32_t a, uint32_t b) { return int32_t(a - b); }

struct DtmfJob {
  uint8_t event = 0;
  uint32_t timestamp = 0;
  uint16_t duration = 0;
  uint8_t payload = 101;
  int step = 0;  // 0..2 the event, 3..5 its end
  Clock::time_point due;
};

// A session's state is kept under mu. The send side's (the socket, the far
// end, the payload type, the stream's numbers and the signals) is written
// under mu and sendMu both, in that order, so that the owner's sends take
// sendMu alone and never wait for the receive thread reading the socket.
struct Session {
  int32_t id = 0;
  int32_t mode = kSendReceive;
  std::mutex mu;
  std::mutex sendMu;
  int fd = -1;
  sockaddr_in remote{};
  bool remoteSet = false;
  int32_t payload = 0;
  int32_t telPayload = 101;
  uint32_t ssrc = 0;
  uint16_t seq = 0;
  uint32_t tsOffset = 0;  // the owner's send timestamps start at a random one on the wire
  bool first = true;
  // Receive side.
  bool synced = false;
  uint32_t base = 0;  // packet timestamp of the owner's timestamp 0
  uint32_t jitterTs = 480;
  uint32_t extraTs = 0;
  bool adaptive = false;
  uint32_t lastOwnerTs = 0;
  uint32_t readTs = 160;  // what the owner's last read spanned
  using Buffer = std::map<uint32_t, std::vector<uint8_t>, bool (*)(uint32_t, uint32_t)>;
  Buffer buffer{[](uint32_t a, uint32_t b) { return Diff(a, b) < 0; }};
  // Entries of the buffer played out, kept with their storage for the next
  // packets: a call's steady flow allocates nothing.
  std::vector<Buffer::node_type> spare;
  bool partial = false;  // a packet read in part: its timestamp and what was taken
  uint32_t partialTs = 0;
  size_t partialTaken = 0;
  uint32_t partialOwnerTs = 0;
  int32_t receivedPayload = -1;
  bool haveLast = false;
  uint16_t lastSeq = 0;
  uint32_t lastNextTs = 0;
  bool haveEvent = false;
  uint32_t lastEventTs = 0;
  uint8_t lastEvent = 0;
  std::deque<DtmfJob> dtmf;
  SignalFn fn[kSignalCount] = {};
  intptr_t user[kSignalCount] = {};
};

struct Pending {
  SignalFn fn;
  int32_t session, value, error;
  intptr_t user;
};

bool ToAddress(const char* addr, int32_t port, sockaddr_in* out) {
  if (addr == nullptr || port < 0 || port > 65535) return false;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(uint16_t(port));
  if (inet_pton(AF_INET, addr, &sa.sin_addr) != 1) return false;
  *out = sa;
  return true;
}

}  // namespace

int32_t SocketErrorCode(int err) {
  switch (err) {
    case EAGAIN:
      return kWouldBlock;
    case EINPROGRESS:
      return kInProgress;
    case EALREADY:
      return kAlready;
    case EMSGSIZE:
      return kMessageSize;
    case EBADF:
      return 10009;
    case EACCES:
      return 10013;
    case EINVAL:
      return 10022;
    case EADDRINUSE:
      return 10048;
    case EADDRNOTAVAIL:
      return 10049;
    case ENETDOWN:
      return 10050;
    case ENETUNREACH:
      return 10051;
    case ECONNRESET:
      return 10054;
    case ENOBUFS:
      return 10055;
    case ECONNREFUSED:
      return 10061;
    case EHOSTUNREACH:
      return 10065;
    default:
      return 10000 + err;
  }
}

struct Engine::Impl {
  mutable std::mutex mu;
  std::unordered_map<int32_t, std::shared_ptr<Session>> sessions;
  int32_t nextId = 1;
  int epoll = -1;
  int wake = -1;
  std::thread thread;
  std::atomic<bool> running{false};
  std::atomic<uint64_t> sent{0}, received{0}, dropped{0}, events{0};
  // Sessions with telephone events queued: the receive thread looks for
  // due ones only while there are some.
  std::atomic<int32_t> dtmfSessions{0};
  std::mt19937 rng{std::random_device{}()};
  // The receive thread's datagram buffers, one batch, with their headers
  // set once (a read changes only their lengths and flags).
  uint8_t rxBuf[kBatch][kDatagramMax];
  iovec rxIov[kBatch];
  mmsghdr rxMsg[kBatch];

  Impl() {
    for (unsigned i = 0; i < kBatch; ++i) {
      rxIov[i].iov_base = rxBuf[i];
      rxIov[i].iov_len = kDatagramMax;
      rxMsg[i].msg_hdr = msghdr{};
      rxMsg[i].msg_hdr.msg_iov = &rxIov[i];
      rxMsg[i].msg_hdr.msg_iovlen = 1;
      rxMsg[i].msg_len = 0;
    }
  }

  std::shared_ptr<Session> Find(int32_t id) {
    std::lock_guard<std::mutex> lk(mu);
    auto it = sessions.find(id);
    return it != sessions.end() ? it->second : nullptr;
  }

  void Wake() {
    if (wake < 0) return;
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wake, &one, sizeof one);
  }

  // Closes the session's socket (its mutex held).
  void CloseSocket(Session& s) {
    if (s.fd < 0) return;
    std::lock_guard<std::mutex> sk(s.sendMu);
    if (epoll >= 0) epoll_ctl(epoll, EPOLL_CTL_DEL, s.fd, nullptr);
    close(s.fd);
    s.fd = -1;
    ClearDtmf(s);
  }

  // Empties the session's event queue (its mutex held).
  void ClearDtmf(Session& s) {
    if (s.dtmf.empty()) return;
    s.dtmf.clear();
    dtmfSessions.fetch_sub(1);
  }

  void Emit(const std::vector<Pending>& out) {
    for (const Pending& p : out) p.fn(p.session, p.value, p.error, p.user);
  }

  void Signal(Session& s, rtp::Signal which, int32_t value, int32_t error, std::vector<Pending>& out) {
    if (s.fn[which] != nullptr) out.push_back(Pending{s.fn[which], s.id, value, error, s.user[which]});
  }

  // The payload of that timestamp into the buffer (in place of one there).
  // Packets mostly come in order: one later than every buffered one goes
  // at the end without a search.
  static void Store(Session& s, uint32_t ts, const uint8_t* data, size_t size) {
    auto at = s.buffer.end();
    if (!s.buffer.empty() && Diff(ts, s.buffer.rbegin()->first) <= 0) {
      at = s.buffer.lower_bound(ts);
      if (at != s.buffer.end() && at->first == ts) {
        at->second.assign(data, data + size);
        return;
      }
    }
    if (s.spare.empty()) {
      s.buffer.emplace_hint(at, ts, std::vector<uint8_t>(data, data + size));
      return;
    }
    Session::Buffer::node_type node = std::move(s.spare.back());
    s.spare.pop_back();
    node.key() = ts;
    node.mapped().assign(data, data + size);
    s.buffer.insert(at, std::move(node));
  }

  // Takes an entry out of the buffer, its storage kept for later ones.
  static void Drop(Session& s, Session::Buffer::iterator it) {
    if (s.spare.size() < kSpareEntries) {
      s.spare.push_back(s.buffer.extract(it));
    } else {
      s.buffer.erase(it);
    }
  }

  // One datagram of the session, under its mutex.
  void Take(Session& s, const uint8_t* data, size_t size, std::vector<Pending>& out) {
    Packet p;
    if (Parse(data, size, &p) != Reject::kNone) {
      ++dropped;
      return;
    }
    if (s.mode == kSendOnly) return;
    ++received;
    const Header& h = p.header;
    if (h.payloadType == s.telPayload) {
      TelEvent e;
      if (!ParseTelEvent(p.payload, p.payloadSize, &e)) {
        ++dropped;
        return;
      }
      // One report per event: its packets (and repeated ends) share a timestamp.
      if (s.haveEvent && s.lastEventTs == h.timestamp && s.lastEvent == e.event) return;
      s.haveEvent = true;
      s.lastEventTs = h.timestamp;
      s.lastEvent = e.event;
      ++events;
      Signal(s, kTelephoneEvent, e.event, 0, out);
      return;
    }
    if (h.payloadType != (s.receivedPayload >= 0 ? s.receivedPayload : s.payload)) {
      Signal(s, kPayloadChanged, h.payloadType, 0, out);
    }
    s.receivedPayload = h.payloadType;
    const uint32_t tpb = TsPerByte(h.payloadType);
    if (s.haveLast && uint16_t(s.lastSeq + 1) == h.seq) {
      const int32_t gap = Diff(h.timestamp, s.lastNextTs);
      if (gap > int32_t(kJumpTs) || gap < -int32_t(kJumpTs)) Signal(s, kTimestampJump, 0, 0, out);
    }
    s.haveLast = true;
    s.lastSeq = h.seq;
    s.lastNextTs = h.timestamp + uint32_t(p.payloadSize) * tpb;
    if (!s.synced) {
      // The owner's next read meets this packet after the jitter delay.
      s.base = h.timestamp - s.jitterTs - s.lastOwnerTs;
      s.synced = true;
      s.extraTs = 0;
    }
    // The owner's last read began at playout; its next one begins a read
    // later. A packet that starts before that is late: with an adaptive
    // delay the delay grows so that the packet is played whole from its
    // start (silence before it, none of it lost); otherwise what has not
    // played out yet is played, and a packet wholly played out is dropped.
    const uint32_t playout = s.base + s.lastOwnerTs;
    const int32_t behind = Diff(playout + s.readTs, h.timestamp);
    if (behind > 0) {
      if (s.adaptive && s.extraTs + uint32_t(behind) <= kMaxExtraDelayTs) {
        s.extraTs += uint32_t(behind);
        s.base -= uint32_t(behind);
      } else if (Diff(playout, s.lastNextTs) > 0) {
        ++dropped;
        return;
      }
    }
    Store(s, h.timestamp, p.payload, p.payloadSize);
    while (s.buffer.size() > kMaxBuffered) Drop(s, s.buffer.begin());
  }

  // Everything queued on the session's socket, a batch a call. The socket
  // is watched for new datagrams only (edge-triggered), so it is read until
  // the kernel has no more: a failed read (reported) does not end it, as the
  // datagrams behind the failure would wait for the next one to arrive.
  void ReadAll(const std::shared_ptr<Session>& s) {
    std::vector<Pending> out;
    {
      std::lock_guard<std::mutex> lk(s->mu);
      for (int failures = 0; failures < 8;) {
        if (s->fd < 0) break;
        const int n = recvmmsg(s->fd, rxMsg, kBatch, MSG_DONTWAIT, nullptr);
        if (n < 0) {
          if (errno == EAGAIN || errno == EWOULDBLOCK) break;
          ++failures;
          if (errno != EINTR) Signal(*s, kNetworkError, 0, SocketErrorCode(errno), out);
          continue;
        }
        for (int i = 0; i < n; ++i) {
          // A datagram larger than the buffer is cut: no packet of ours.
          if ((rxMsg[i].msg_hdr.msg_flags & MSG_TRUNC) != 0) {
            ++dropped;
            continue;
          }
          Take(*s, rxBuf[i], size_t(rxMsg[i].msg_len), out);
        }
        if (unsigned(n) < kBatch) break;  // the socket is drained
      }
    }
    Emit(out);
  }

  // Sends one packet of the session (its sendMu held): bytes, or -1.
  int32_t SendPacket(Session& s, const uint8_t* data, size_t size, uint32_t ts, uint8_t pt, bool marker,
                     std::vector<Pending>& out) {
    if (s.fd < 0 || !s.remoteSet || s.mode == kReceiveOnly) return -1;
    Header h;
    h.marker = marker || s.first;
    h.payloadType = pt;
    h.seq = s.seq++;
    h.timestamp = ts + s.tsOffset;
    h.ssrc = s.ssrc;
    s.first = false;
    // The header and the owner's payload go out as they lie, without a copy.
    uint8_t header[kHeaderSize];
    BuildHeader(h, header);
    iovec iov[2] = {{header, kHeaderSize}, {const_cast<uint8_t*>(data), size}};
    msghdr m{};
    m.msg_name = &s.remote;
    m.msg_namelen = sizeof s.remote;
    m.msg_iov = iov;
    m.msg_iovlen = size > 0 ? 2 : 1;
    if (sendmsg(s.fd, &m, MSG_DONTWAIT) < 0) {
      Signal(s, kNetworkError, 0, SocketErrorCode(errno), out);
      return -1;
    }
    ++sent;
    return int32_t(size);
  }

  // The due telephone-event packets; the time of the next one.
  Clock::time_point RunDtmf() {
    const auto idle = Clock::now() + std::chrono::milliseconds(50);
    if (dtmfSessions.load() == 0) return idle;
    std::vector<std::shared_ptr<Session>> all;
    {
      std::lock_guard<std::mutex> lk(mu);
      for (auto& e : sessions) all.push_back(e.second);
    }
    const auto now = Clock::now();
    auto next = now + std::chrono::milliseconds(50);
    for (auto& s : all) {
      std::vector<Pending> out;
      {
        std::lock_guard<std::mutex> lk(s->mu);
        while (!s->dtmf.empty() && s->dtmf.front().due <= now) {
          DtmfJob& j = s->dtmf.front();
          TelEvent e;
          e.event = j.event;
          e.volume = 10;
          e.end = j.step >= 3;
          e.duration = uint16_t(j.duration * uint32_t(j.step < 3 ? j.step + 1 : 3));
          uint8_t payload[kTelEventSize];
          BuildTelEvent(e, payload);
          {
            std::lock_guard<std::mutex> sk(s->sendMu);
            SendPacket(*s, payload, sizeof payload, j.timestamp, j.payload, j.step == 0, out);
          }
          if (++j.step == 6) {
            const auto due = j.due + kEventStep;
            s->dtmf.pop_front();
            if (!s->dtmf.empty()) {
              s->dtmf.front().due = due;
            } else {
              dtmfSessions.fetch_sub(1);
            }
          } else {
            j.due += kEventStep;
          }
        }
        if (!s->dtmf.empty() && s->dtmf.front().due < next) next = s->dtmf.front().due;
      }
      Emit(out);
    }
    return next;
  }

  // Sleeps until the time given or a wake-up, sockets left unwatched.
  void Gather(Clock::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(until - Clock::now()).count();
    if (left <= 0) return;
    pollfd pf{wake, POLLIN, 0};
    const timespec ts{time_t(left / 1000000000), long(left % 1000000000)};
    ppoll(&pf, 1, &ts, nullptr);
  }

  void Run() {
    epoll_event evs[256];
    std::vector<std::shared_ptr<Session>> ready;
    auto next = Clock::now() + std::chrono::milliseconds(50);
    while (running.load()) {
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
      const int n = epoll_wait(epoll, evs, 256, wait < 0 ? 0 : int(wait) + 1);
      const auto pass = Clock::now();
      ready.clear();
      {
        std::lock_guard<std::mutex> lk(mu);
        for (int i = 0; i < n; ++i) {
          if (evs[i].data.u32 == 0) continue;
          auto it = sessions.find(int32_t(evs[i].data.u32));
          if (it != sessions.end()) ready.push_back(it->second);
        }
      }
      for (int i = 0; i < n; ++i) {
        if (evs[i].data.u32 != 0) continue;
        uint64_t v;
        [[maybe_unused]] ssize_t r = read(wake, &v, sizeof v);
      }
      for (auto& s : ready) ReadAll(s);
      next = RunDtmf();
      if (!ready.empty() && running.load()) Gather(std::min(pass + kGatherWindow, next));
    }
  }
};

Engine::Engine() : impl_(new Impl) {}

Engine::~Engine() {
  Stop();
  delete impl_;
}

int32_t Engine::Start() {
  if (impl_->running.load()) return 0;
  impl_->epoll = epoll_create1(EPOLL_CLOEXEC);
  impl_->wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (impl_->epoll < 0 || impl_->wake < 0) {
    Stop();
    return -1;
  }
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u32 = 0;
  epoll_ctl(impl_->epoll, EPOLL_CTL_ADD, impl_->wake, &ev);
  // Sessions bound before the start are received from too.
  std::vector<std::shared_ptr<Session>> bound;
  {
    std::lock_guard<std::mutex> lk(impl_->mu);
    for (auto& e : impl_->sessions) bound.push_back(e.second);
  }
  for (auto& b : bound) {
    std::lock_guard<std::mutex> slk(b->mu);
    if (b->fd < 0) continue;
    epoll_event sev{};
    sev.events = EPOLLIN | EPOLLET;
    sev.data.u32 = uint32_t(b->id);
    epoll_ctl(impl_->epoll, EPOLL_CTL_ADD, b->fd, &sev);
  }
  impl_->running.store(true);
  impl_->thread = std::thread([this] { impl_->Run(); });
  return 0;
}

void Engine::Stop() {
  if (impl_->running.exchange(false)) {
    impl_->Wake();
    impl_->thread.join();
  }
  std::unordered_map<int32_t, std::shared_ptr<Session>> all;
  {
    std::lock_guard<std::mutex> lk(impl_->mu);
    all.swap(impl_->sessions);
  }
  for (auto& e : all) {
    std::lock_guard<std::mutex> lk(e.second->mu);
    impl_->CloseSocket(*e.second);
  }
  if (impl_->epoll >= 0) close(impl_->epoll);
  if (impl_->wake >= 0) close(impl_->wake);
  impl_->epoll = impl_->wake = -1;
}

bool Engine::Running() const { return impl_->running.load(); }

int32_t Engine::NewSession(int32_t mode) {
  if (mode < kReceiveOnly || mode > kSendReceive) return -1;
  auto s = std::make_shared<Session>();
  s->mode = mode;
  std::lock_guard<std::mutex> lk(impl_->mu);
  s->ssrc = uint32_t(impl_->rng());
  s->seq = uint16_t(impl_->rng());
  s->tsOffset = uint32_t(impl_->rng());
  s->id = impl_->nextId++;
  if (impl_->nextId <= 0) impl_->nextId = 1;
  impl_->sessions[s->id] = s;
  return s->id;
}

int32_t Engine::Destroy(int32_t id) {
  std::shared_ptr<Session> s;
  {
    std::lock_guard<std::mutex> lk(impl_->mu);
    auto it = impl_->sessions.find(id);
    if (it == impl_->sessions.end()) return -1;
    s = it->second;
    impl_->sessions.erase(it);
  }
  std::lock_guard<std::mutex> lk(s->mu);
  impl_->CloseSocket(*s);
  std::lock_guard<std::mutex> sk(s->sendMu);
  for (SignalFn& f : s->fn) f = nullptr;
  return 0;
}

int32_t Engine::SetLocal(int32_t id, const char* addr, int32_t port) {
  auto s = impl_->Find(id);
  sockaddr_in sa{};
  if (s == nullptr || !ToAddress(addr, port, &sa)) return -1;
  std::lock_guard<std::mutex> lk(s->mu);
  impl_->CloseSocket(*s);
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    close(fd);
    return -1;
  }
  std::lock_guard<std::mutex> sk(s->sendMu);
  s->fd = fd;
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLET;
  ev.data.u32 = uint32_t(id);
  if (impl_->epoll >= 0) epoll_ctl(impl_->epoll, EPOLL_CTL_ADD, fd, &ev);
  return 0;
}

int32_t Engine::SetRemote(int32_t id, const char* addr, int32_t port) {
  auto s = impl_->Find(id);
  sockaddr_in sa{};
  if (s == nullptr || port < 1 || !ToAddress(addr, port, &sa)) return -1;
  std::lock_guard<std::mutex> lk(s->mu);
  std::lock_guard<std::mutex> sk(s->sendMu);
  s->remote = sa;
  s->remoteSet = true;
  return 0;
}

int32_t Engine::SetPayload(int32_t id, int32_t payload) {
  auto s = impl_->Find(id);
  if (s == nullptr || payload < 0 || payload > 127) return -1;
  std::lock_guard<std::mutex> lk(s->mu);
  std::lock_guard<std::mutex> sk(s->sendMu);
  s->payload = payload;
  return 0;
}

int32_t Engine::SetTelEventPayload(int32_t id, int32_t payload) {
  auto s = impl_->Find(id);
  if (s == nullptr || payload < 0 || payload > 127) return -1;
  std::lock_guard<std::mutex> lk(s->mu);
  s->telPayload = payload;
  return 0;
}

int32_t Engine::SetJitter(int32_t id, int32_t ms) {
  auto s = impl_->Find(id);
  if (s == nullptr || ms < 0 || ms > 1000) return -1;
  std::lock_guard<std::mutex> lk(s->mu);
  s->jitterTs = uint32_t(ms) * 8;
  return 0;
}

int32_t Engine::SetAdaptiveJitter(int32_t id, bool on) {
  auto s = impl_->Find(id);
  if (s == nullptr) return -1;
  std::lock_guard<std::mutex> lk(s->mu);
  s->adaptive = on;
  return 0;
}

int32_t Engine::Send(int32_t id, const uint8_t* data, int32_t length, uint32_t timestamp, int32_t payload) {
  auto s = impl_->Find(id);
  if (s == nullptr || data == nullptr || length < 0 || length > 1400) return -1;
  std::vector<Pending> out;
  int32_t r;
  {
    std::lock_guard<std::mutex> lk(s->sendMu);
    r = impl_->SendPacket(*s, data, size_t(length), timestamp, uint8_t(payload >= 0 ? payload : s->payload), false,
                          out);
  }
  impl_->Emit(out);
  return r;
}

int32_t Engine::Receive(int32_t id, uint8_t* data, int32_t length, uint32_t timestamp, int32_t* more) {
  if (more != nullptr) *more = 0;
  auto s = impl_->Find(id);
  if (s == nullptr || data == nullptr || length <= 0) return -1;
  std::lock_guard<std::mutex> lk(s->mu);
  s->lastOwnerTs = timestamp;
  if (!s->synced || s->mode == kSendOnly) return 0;
  const uint32_t tpb = TsPerByte(s->receivedPayload);
  s->readTs = uint32_t(length) * tpb;
  auto copyFrom = [&](Session::Buffer::iterator it, size_t from) -> int32_t {
    if (it == s->buffer.end() || from >= it->second.size()) return 0;
    const uint32_t pts = it->first;
    const size_t n = std::min(size_t(length), it->second.size() - from);
    std::memcpy(data, it->second.data() + from, n);
    const bool rest = from + n < it->second.size();
    if (rest) {
      s->partial = true;
      s->partialTs = pts;
      s->partialTaken = from + n;
      s->partialOwnerTs = timestamp;
    } else {
      s->partial = false;
      Impl::Drop(*s, it);
    }
    if (more != nullptr) *more = rest ? 1 : 0;
    return int32_t(n);
  };
  // The rest of a packet read in part, when the owner asks again for it.
  if (s->partial && timestamp == s->partialOwnerTs) return copyFrom(s->buffer.find(s->partialTs), s->partialTaken);
  s->partial = false;
  const uint32_t target = s->base + timestamp;
  // What has played out already goes.
  while (!s->buffer.empty()) {
    auto first = s->buffer.begin();
    if (Diff(first->first + uint32_t(first->second.size()) * tpb, target) > 0) break;
    Impl::Drop(*s, first);
  }
  if (s->buffer.empty()) return 0;
  auto first = s->buffer.begin();
  if (Diff(first->first, target) > 0) return 0;  // not due yet: silence
  return copyFrom(first, size_t(Diff(target, first->first)) / tpb);
}

int32_t Engine::SendDtmf(int32_t id, int32_t digit, uint32_t timestamp, int32_t duration, int32_t payload) {
  auto s = impl_->Find(id);
  const int32_t event = DtmfEventOf(digit);
  if (s == nullptr || event < 0 || duration <= 0 || duration > 21845 || payload < 0 || payload > 127) return -1;
  {
    std::lock_guard<std::mutex> lk(s->mu);
    if (s->fd < 0 || !s->remoteSet || s->mode == kReceiveOnly) return -1;
    DtmfJob j;
    j.event = uint8_t(event);
    j.timestamp = timestamp;
    j.duration = uint16_t(duration);
    j.payload = uint8_t(payload);
    j.due = s->dtmf.empty() ? Clock::now() : s->dtmf.back().due;
    if (s->dtmf.empty()) impl_->dtmfSessions.fetch_add(1);
    s->dtmf.push_back(j);
  }
  impl_->Wake();
  return 0;
}

int32_t Engine::Connect(int32_t id, Signal signal, SignalFn fn, intptr_t user) {
  auto s = impl_->Find(id);
  if (s == nullptr || signal < 0 || signal >= kSignalCount) return -1;
  std::lock_guard<std::mutex> lk(s->mu);
  std::lock_guard<std::mutex> sk(s->sendMu);
  s->fn[signal] = fn;
  s->user[signal] = user;
  return 0;
}

int32_t Engine::Disconnect(int32_t id, Signal signal) { return Connect(id, signal, nullptr, 0); }

int32_t Engine::PrepareClose(int32_t id) {
  auto s = impl_->Find(id);
  if (s == nullptr) return -1;
  std::lock_guard<std::mutex> lk(s->mu);
  impl_->CloseSocket(*s);
  return 0;
}

int32_t Engine::Reset(int32_t id) {
  auto s = impl_->Find(id);
  if (s == nullptr) return -1;
  std::lock_guard<std::mutex> lk(s->mu);
  {
    std::lock_guard<std::mutex> sk(s->sendMu);
    std::lock_guard<std::mutex> elk(impl_->mu);
    s->ssrc = uint32_t(impl_->rng());
    s->seq = uint16_t(impl_->rng());
    s->tsOffset = uint32_t(impl_->rng());
    s->first = true;
  }
  impl_->ClearDtmf(*s);
  s->buffer.clear();
  s->synced = s->partial = s->haveLast = s->haveEvent = false;
  s->receivedPayload = -1;
  return 0;
}

int32_t Engine::ReceiveReset(int32_t id) {
  auto s = impl_->Find(id);
  if (s == nullptr) return -1;
  std::lock_guard<std::mutex> lk(s->mu);
  s->buffer.clear();
  s->synced = s->partial = s->haveLast = false;
  return 0;
}

int32_t Engine::ReceivedPayload(int32_t id) {
  auto s = impl_->Find(id);
  if (s == nullptr) return -1;
  std::lock_guard<std::mutex> lk(s->mu);
  return s->receivedPayload;
}

int32_t Engine::LocalPort(int32_t id) {
  auto s = impl_->Find(id);
  if (s == nullptr) return 0;
  std::lock_guard<std::mutex> lk(s->mu);
  if (s->fd < 0) return 0;
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (getsockname(s->fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
  return ntohs(sa.sin_port);
}

bool Engine::DtmfPending(int32_t id) {
  auto s = impl_->Find(id);
  if (s == nullptr) return false;
  std::lock_guard<std::mutex> lk(s->mu);
  return !s->dtmf.empty();
}

Stats Engine::GetStats() const {
  Stats st;
  {
    std::lock_guard<std::mutex> lk(impl_->mu);
    st.sessions = impl_->sessions.size();
  }
  st.sent = impl_->sent.load();
  st.received = impl_->received.load();
  st.dropped = impl_->dropped.load();
  st.events = impl_->events.load();
  return st;
}

}  // namespace rtp
