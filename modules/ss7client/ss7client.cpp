// The SS7 transport module: one source, two forms. The network form keeps a
// TCP connection to each configured server; the shared-memory form talks to
// the one server on this machine through two rings in a shared object. Each
// server has a thread of its own that connects, reads and writes; whatever
// it learns (connected, lost, a message) waits in a queue until the
// library's next TcpClientOnTimer8ms, which hands it to the handler on the
// caller's thread. The frames on the wire are described in README.md.
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "modules/contract/ss7client_contract.h"

#define SS7_API extern "C" __attribute__((visibility("default")))
// The failure-path variant that lacks the send function keeps it inside.
#ifdef SS7CLIENT_OMIT_TcpClientSendMsg
#define SS7_SEND_API extern "C" __attribute__((visibility("hidden")))
#else
#define SS7_SEND_API SS7_API
#endif

#ifndef SS7CLIENT_SHM_FORM
#define SS7CLIENT_SHM_FORM 0
#endif
#ifndef SS7CLIENT_VERSION_MAJOR
#define SS7CLIENT_VERSION_MAJOR 3
#define SS7CLIENT_VERSION_MINOR 4
#define SS7CLIENT_VERSION_BUILD 0
#define SS7CLIENT_VERSION_REVISION 0
#endif

namespace {

constexpr int kServers = 2;
// Messages per service call until the server says otherwise.
constexpr uint32_t kDefaultWindow = 128;
// Frames waiting to be written, per server.
constexpr size_t kSendQueueLimit = 4096;
// Events waiting for the library: beyond this the oldest traffic is the
// library's problem, not the module's memory.
constexpr size_t kEventQueueLimit = 200000;
constexpr uint16_t kMaxFrame = 4096;
constexpr uint8_t kFrameMessage = 0;
constexpr uint8_t kFrameWindow = 1;
constexpr int kRetryMs = 100;

// The shared object (README.md).
constexpr uint32_t kShmMagic = 0x4D533753;  // "S7SM"
constexpr uint32_t kShmVersion = 1;
constexpr uint32_t kRingBytes = 65536;

struct ShmRing {
  std::atomic<uint32_t> head;  // bytes written, free-running
  std::atomic<uint32_t> tail;  // bytes read, free-running
  uint8_t data[kRingBytes];
};

struct ShmBlock {
  std::atomic<uint32_t> magic;
  uint32_t version;
  std::atomic<int32_t> server_pid;
  std::atomic<int32_t> client_pid;
  std::atomic<uint32_t> client_gen;
  std::atomic<uint32_t> drop_gen;
  ShmRing c2s;
  ShmRing s2c;
};
static_assert(sizeof(ShmBlock) == 24 + 2 * (8 + kRingBytes), "shared layout");

struct Event {
  uint16_t event;
  uint8_t server;
  std::vector<uint8_t> msg;
};

struct Server {
  Ss7ServerAddress addr{};
  bool configured = false;
  std::thread thread;
  int wake_fd = -1;
  // Under g_mu.
  bool up = false;       // the thread holds a working connection
  bool visible = false;  // the handler has been told it is up
  uint32_t window = kDefaultWindow;
  uint32_t free_this_pass = 0;
  uint32_t pass = 0;
  std::deque<std::vector<uint8_t>> out;  // whole frames
};

std::mutex g_mu;
Server g_servers[kServers];
std::deque<Event> g_events;
Ss7ClientEventHandler g_handler = nullptr;
std::atomic<bool> g_stop{false};
bool g_started = false;
bool g_trace = false;
#if SS7CLIENT_SHM_FORM
uint32_t g_shm_number = 0;
#endif
uint32_t g_pass = 0;  // service calls since the start

void Trace(const char* fmt, ...) {
  if (!g_trace) return;
  char line[256];
  va_list args;
  va_start(args, fmt);
  vsnprintf(line, sizeof line, fmt, args);
  va_end(args);
  fprintf(stderr, "<ss7client> %s\n", line);
}

void PushEvent(uint16_t event, uint8_t server, const uint8_t* msg, size_t length) {
  std::lock_guard<std::mutex> lk(g_mu);
  if (g_events.size() >= kEventQueueLimit) return;
  g_events.push_back({event, server, std::vector<uint8_t>(msg, msg + length)});
}

void Connected(int s) {
  {
    std::lock_guard<std::mutex> lk(g_mu);
    g_servers[s].up = true;
    g_servers[s].window = kDefaultWindow;
    g_servers[s].out.clear();
  }
  Trace("S@%d connected", s);
  PushEvent(SS7CLIENT_EV_CONNECTED, static_cast<uint8_t>(s), nullptr, 0);
}

void Lost(int s) {
  {
    std::lock_guard<std::mutex> lk(g_mu);
    g_servers[s].up = false;
    g_servers[s].out.clear();
  }
  Trace("S@%d lost", s);
  PushEvent(SS7CLIENT_EV_LOST, static_cast<uint8_t>(s), nullptr, 0);
}

// Waits up to ms for the thread's wake-up; false once the module stops.
bool Pause(int s, int ms) {
  pollfd p{g_servers[s].wake_fd, POLLIN, 0};
  poll(&p, 1, ms);
  uint64_t v;
  if ((p.revents & POLLIN) != 0) (void)!read(g_servers[s].wake_fd, &v, sizeof v);
  return !g_stop.load();
}

void Wake(int s) {
  const uint64_t one = 1;
  if (g_servers[s].wake_fd >= 0) (void)!write(g_servers[s].wake_fd, &one, sizeof one);
}

// One frame from the server: a message for the handler or a new window.
// False for a frame that breaks the framing.
bool TakeFrame(int s, const uint8_t* body, size_t length) {
  if (length == 0) return false;
  switch (body[0]) {
    case kFrameMessage:
      if (length < 2) return false;
      PushEvent(SS7CLIENT_EV_MESSAGE, static_cast<uint8_t>(s), body + 1, length - 1);
      return true;
    case kFrameWindow: {
      if (length < 3) return false;
      std::lock_guard<std::mutex> lk(g_mu);
      g_servers[s].window = static_cast<uint32_t>(body[1] | (body[2] << 8));
      return true;
    }
    default:
      return true;  // kinds of a later server: skipped
  }
}

// Splits buffered bytes into frames; false when the stream is broken.
bool TakeFrames(int s, std::vector<uint8_t>& in) {
  size_t at = 0;
  bool ok = true;
  while (ok && in.size() - at >= 2) {
    const size_t length = static_cast<size_t>(in[at] | (in[at + 1] << 8));
    if (length == 0 || length > kMaxFrame) {
      ok = false;
      break;
    }
    if (in.size() - at < 2 + length) break;
    ok = TakeFrame(s, in.data() + at + 2, length);
    at += 2 + length;
  }
  in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(at));
  return ok;
}

std::vector<std::vector<uint8_t>> TakeOutgoing(int s) {
  std::lock_guard<std::mutex> lk(g_mu);
  std::vector<std::vector<uint8_t>> frames(g_servers[s].out.begin(), g_servers[s].out.end());
  g_servers[s].out.clear();
  return frames;
}

#if !SS7CLIENT_SHM_FORM

int ConnectTo(const Ss7ServerAddress& a) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(a.Port));
  // The first dotted number sits in the lowest byte, as in network order.
  sa.sin_addr.s_addr = a.Ip;
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    close(fd);
    return -1;
  }
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  return fd;
}

// One connection until it breaks or the module stops.
void Serve(int s, int fd) {
  std::vector<uint8_t> in;
  std::vector<uint8_t> pending;  // bytes not yet written
  uint8_t chunk[8192];
  for (;;) {
    for (const std::vector<uint8_t>& f : TakeOutgoing(s)) pending.insert(pending.end(), f.begin(), f.end());
    pollfd p[2] = {{fd, static_cast<short>(POLLIN | (pending.empty() ? 0 : POLLOUT)), 0},
                   {g_servers[s].wake_fd, POLLIN, 0}};
    if (poll(p, 2, 100) < 0 && errno != EINTR) return;
    if (g_stop.load()) return;
    if ((p[1].revents & POLLIN) != 0) {
      uint64_t v;
      (void)!read(g_servers[s].wake_fd, &v, sizeof v);
    }
    if ((p[0].revents & (POLLERR | POLLHUP)) != 0 && (p[0].revents & POLLIN) == 0) return;
    if ((p[0].revents & POLLIN) != 0) {
      const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
      if (n == 0) return;
      if (n < 0 && errno != EAGAIN && errno != EINTR) return;
      if (n > 0) {
        in.insert(in.end(), chunk, chunk + n);
        if (!TakeFrames(s, in)) return;
      }
    }
    if (!pending.empty()) {
      const ssize_t n = send(fd, pending.data(), pending.size(), MSG_NOSIGNAL);
      if (n < 0 && errno != EAGAIN && errno != EINTR) return;
      if (n > 0) pending.erase(pending.begin(), pending.begin() + n);
    }
  }
}

void ServerThread(int s) {
  while (!g_stop.load()) {
    const int fd = ConnectTo(g_servers[s].addr);
    if (fd < 0) {
      if (!Pause(s, kRetryMs)) break;
      continue;
    }
    Connected(s);
    Serve(s, fd);
    close(fd);
    Lost(s);
    if (!Pause(s, kRetryMs)) break;
  }
}

#else

std::string ShmName(uint32_t number) {
  const char* prefix = getenv("VXQ_SHM_PREFIX");
  char name[200];
  snprintf(name, sizeof name, "/%sVxqSs7Link_%u", prefix != nullptr ? prefix : "", number);
  for (char* p = name + 1; *p; ++p) {
    if (*p == '/' || *p == '\\') *p = '_';
  }
  return name;
}

bool Alive(int32_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

ShmBlock* OpenBlock(const std::string& name) {
  const int fd = shm_open(name.c_str(), O_RDWR, 0);
  if (fd < 0) return nullptr;
  struct stat st{};
  if (fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(sizeof(ShmBlock))) {
    close(fd);
    return nullptr;
  }
  void* p = mmap(nullptr, sizeof(ShmBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (p == MAP_FAILED) return nullptr;
  auto* b = static_cast<ShmBlock*>(p);
  if (b->magic.load(std::memory_order_acquire) != kShmMagic || b->version != kShmVersion ||
      !Alive(b->server_pid.load()) || b->client_pid.load() != 0) {
    munmap(p, sizeof(ShmBlock));
    return nullptr;
  }
  return b;
}

// Writes one frame when it fits whole.
bool RingPut(ShmRing& r, const std::vector<uint8_t>& frame) {
  const uint32_t head = r.head.load(std::memory_order_relaxed);
  const uint32_t tail = r.tail.load(std::memory_order_acquire);
  if (kRingBytes - (head - tail) < frame.size()) return false;
  for (size_t i = 0; i < frame.size(); ++i) r.data[(head + i) % kRingBytes] = frame[i];
  r.head.store(head + static_cast<uint32_t>(frame.size()), std::memory_order_release);
  return true;
}

// Takes the bytes waiting in the ring.
void RingTake(ShmRing& r, std::vector<uint8_t>& in) {
  const uint32_t tail = r.tail.load(std::memory_order_relaxed);
  const uint32_t head = r.head.load(std::memory_order_acquire);
  const uint32_t n = head - tail;
  if (n == 0 || n > kRingBytes) return;
  for (uint32_t i = 0; i < n; ++i) in.push_back(r.data[(tail + i) % kRingBytes]);
  r.tail.store(head, std::memory_order_release);
}

void Serve(int s, ShmBlock* b, uint32_t gen, int32_t server_pid) {
  std::vector<uint8_t> in;
  std::deque<std::vector<uint8_t>> pending;
  auto last_check = std::chrono::steady_clock::now();
  for (;;) {
    bool busy = false;
    for (std::vector<uint8_t>& f : TakeOutgoing(s)) pending.push_back(std::move(f));
    while (!pending.empty() && RingPut(b->c2s, pending.front())) {
      pending.pop_front();
      busy = true;
    }
    const size_t before = in.size();
    RingTake(b->s2c, in);
    if (in.size() != before) {
      busy = true;
      if (!TakeFrames(s, in)) return;
    }
    if (g_stop.load()) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_check > std::chrono::milliseconds(20)) {
      last_check = now;
      if (b->drop_gen.load(std::memory_order_acquire) == gen || b->server_pid.load() != server_pid ||
          !Alive(server_pid)) {
        return;
      }
    }
    if (!busy && !Pause(s, 1)) return;
  }
}

void ServerThread(int s) {
  const std::string name = ShmName(g_shm_number);
  while (!g_stop.load()) {
    ShmBlock* b = OpenBlock(name);
    if (b == nullptr) {
      if (!Pause(s, 20)) break;
      continue;
    }
    // The server touches neither ring while no client is announced.
    b->c2s.tail.store(b->c2s.head.load());
    b->s2c.tail.store(b->s2c.head.load());
    const uint32_t gen = b->client_gen.load() + 1;
    b->client_gen.store(gen, std::memory_order_release);
    b->client_pid.store(static_cast<int32_t>(getpid()), std::memory_order_release);
    const int32_t server_pid = b->server_pid.load();
    Connected(s);
    Serve(s, b, gen, server_pid);
    int32_t me = static_cast<int32_t>(getpid());
    b->client_pid.compare_exchange_strong(me, 0);
    munmap(b, sizeof(ShmBlock));
    Lost(s);
    if (!Pause(s, kRetryMs)) break;
  }
}

#endif

void StopThreads() {
  g_stop.store(true);
  for (int s = 0; s < kServers; ++s) {
    Server& srv = g_servers[s];
    Wake(s);
    if (srv.thread.joinable()) srv.thread.join();
    if (srv.wake_fd >= 0) close(srv.wake_fd);
    srv.wake_fd = -1;
  }
  std::lock_guard<std::mutex> lk(g_mu);
  for (Server& srv : g_servers) {
    srv.configured = srv.up = srv.visible = false;
    srv.out.clear();
  }
  g_events.clear();
  g_handler = nullptr;
}

void Fail(char* err_text, const char* text) {
  if (err_text != nullptr) snprintf(err_text, SS7CLIENT_ERR_TEXT_SIZE, "%s", text);
}

// A process that ends without CloseTcpClient still stops the threads before
// their objects go.
struct StopAtExit {
  ~StopAtExit() {
    if (g_started) StopThreads();
    g_started = false;
  }
} g_stopAtExit;

}  // namespace

SS7_API void GetTcpclntVersion(uint16_t* a, uint16_t* b, uint16_t* c, uint16_t* d) {
  if (a != nullptr) *a = SS7CLIENT_VERSION_MAJOR;
  if (b != nullptr) *b = SS7CLIENT_VERSION_MINOR;
  if (c != nullptr) *c = SS7CLIENT_VERSION_BUILD;
  if (d != nullptr) *d = SS7CLIENT_VERSION_REVISION;
}

SS7_API int32_t StartTcpClient(const Ss7ServerAddress* master, const Ss7ServerAddress* slave,
                               Ss7ClientEventHandler handler, uint32_t value, char* err_text) {
  if (g_started) {
    Fail(err_text, "SS7 transport already started");
    return 0;
  }
  if (master == nullptr || handler == nullptr || master->Ip == 0) {
    Fail(err_text, "SS7 transport: no server address");
    return 0;
  }
  g_stop.store(false);
  g_pass = 0;
  g_handler = handler;
#if SS7CLIENT_SHM_FORM
  g_shm_number = value;
  g_trace = false;
  const int servers = 1;  // the one local server
#else
  g_trace = value != 0;
  const int servers = slave != nullptr && slave->Ip != 0 ? 2 : 1;
#endif
  for (int s = 0; s < servers; ++s) {
    Server& srv = g_servers[s];
    srv.addr = s == 0 ? *master : *slave;
    srv.configured = true;
    srv.window = kDefaultWindow;
    srv.wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (srv.wake_fd < 0) {
      StopThreads();
      Fail(err_text, "SS7 transport: no event descriptor");
      return 0;
    }
  }
  for (int s = 0; s < servers; ++s) g_servers[s].thread = std::thread(ServerThread, s);
  g_started = true;
  return 1;
}

SS7_API void CloseTcpClient(void) {
  if (!g_started) return;
  StopThreads();
  g_started = false;
}

SS7_SEND_API int32_t TcpClientSendMsg(uint16_t server, uint16_t length, const uint8_t* msg) {
  if (server >= kServers || length == 0 || msg == nullptr || length > kMaxFrame - 5) return 0;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    Server& srv = g_servers[server];
    if (!srv.configured || !srv.up || !srv.visible || srv.free_this_pass == 0 || srv.out.size() >= kSendQueueLimit) {
      return 0;
    }
    --srv.free_this_pass;
    // Length, kind, the service count the message left in, the message.
    const uint16_t body = static_cast<uint16_t>(1 + 4 + length);
    std::vector<uint8_t> frame(2 + body);
    frame[0] = static_cast<uint8_t>(body);
    frame[1] = static_cast<uint8_t>(body >> 8);
    frame[2] = kFrameMessage;
    for (int i = 0; i < 4; ++i) frame[3 + i] = static_cast<uint8_t>(srv.pass >> (8 * i));
    std::memcpy(frame.data() + 7, msg, length);
    srv.out.push_back(std::move(frame));
  }
  Wake(server);
  return 1;
}

SS7_API void TcpClientOnTimer8ms(void) {
  if (!g_started) return;
  std::deque<Event> events;
  {
    // The pass's window opens first, so answers the handler sends at once
    // count against it like everything the pass sends after.
    std::lock_guard<std::mutex> lk(g_mu);
    ++g_pass;
    for (Server& srv : g_servers) {
      srv.pass = g_pass;
      srv.free_this_pass = srv.window;
    }
    events.swap(g_events);
  }
  for (Event& e : events) {
    {
      std::lock_guard<std::mutex> lk(g_mu);
      if (e.event == SS7CLIENT_EV_CONNECTED) g_servers[e.server].visible = true;
      if (e.event == SS7CLIENT_EV_LOST) g_servers[e.server].visible = false;
    }
    g_handler(e.event, e.server, 0, e.msg.empty() ? nullptr : e.msg.data(), static_cast<int32_t>(e.msg.size()));
  }
}

SS7_API int32_t TcpClientQueryFreeSendItem(uint16_t server) {
  if (server >= kServers) return 0;
  std::lock_guard<std::mutex> lk(g_mu);
  const Server& srv = g_servers[server];
  if (!srv.configured || !srv.up || !srv.visible) return 0;
  const size_t room = kSendQueueLimit - srv.out.size();
  return static_cast<int32_t>(srv.free_this_pass < room ? srv.free_this_pass : room);
}
