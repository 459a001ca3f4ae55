// The DSP interface of IP boards that run RTP on their own DSP, as the SIP
// stack module loads it. Each board is reached over UDP at its own address
// (the one its network is set with) on the control port of ipdsp_link.h:
// one socket for every board, one thread that reads it (answers wake the
// request that waits for them; events are queued) and one thread that
// hands the boards' telephone events to the handler, so a handler that
// takes its time never holds up an answer.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "modules/contract/ipdsp_contract.h"
#include "modules/contract/ipdsp_link.h"

namespace {

// A request is sent again after this long without an answer, at most this
// often; the STUN tests take the board up to a few seconds, asked once.
constexpr int kAnswerWaitMs = 300;
constexpr int kTries = 3;
constexpr int kStunWaitMs = 8000;

struct Event {
  int32_t board, ch, event;
};

struct Link {
  std::mutex mu;
  std::condition_variable answered;
  std::condition_variable queued;
  int fd = -1;
  bool stop = false;
  uint32_t next_seq = 1;
  std::map<uint32_t, IpDspWire> answers;  // by sequence number, while its request waits
  std::map<uint32_t, bool> waiting;
  std::map<int32_t, sockaddr_in> boards;  // a board's address, once its network was set
  std::deque<Event> events;
  std::thread reader, notifier;
};

std::mutex g_openMu;  // Open and Close
std::atomic<SipDspEventFn> g_handler{nullptr};
Link g_link;

// The stack module may be unloaded without closing the interface (the
// library frees it so at its close): the threads end with the process or
// the interface's own unloading, never outlive it.
struct AtUnload {
  ~AtUnload();
} g_atUnload;

void ReadLoop(int fd) {
  for (;;) {
    {
      std::lock_guard<std::mutex> lk(g_link.mu);
      if (g_link.stop) return;
    }
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    uint8_t buf[sizeof(IpDspWire) + 16];
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    IpDspWire m;
    if (n <= 0 || !IpDspWireRead(buf, size_t(n), &m)) continue;
    std::lock_guard<std::mutex> lk(g_link.mu);
    if (m.kind == IPDSP_EVENT_DTMF) {
      g_link.events.push_back(Event{m.board, m.ch, m.v[0]});
      g_link.queued.notify_one();
    } else if ((m.kind & IPDSP_ANSWER) != 0 && g_link.waiting.count(m.seq) != 0) {
      g_link.answers[m.seq] = m;
      g_link.answered.notify_all();
    }
  }
}

void NotifyLoop() {
  std::unique_lock<std::mutex> lk(g_link.mu);
  for (;;) {
    g_link.queued.wait(lk, [] { return g_link.stop || !g_link.events.empty(); });
    if (g_link.stop) return;
    const Event e = g_link.events.front();
    g_link.events.pop_front();
    const SipDspEventFn fn = g_handler.load();
    lk.unlock();
    if (fn != nullptr) fn(e.board, e.ch, e.event);
    lk.lock();
  }
}

bool AddressOf(const char* text, sockaddr_in* out) {
  *out = sockaddr_in{};
  out->sin_family = AF_INET;
  out->sin_port = htons(IPDSP_CONTROL_PORT);
  return text != nullptr && inet_pton(AF_INET, text, &out->sin_addr) == 1;
}

// Sends the request to the address and waits for its answer: true with
// the answer in *answer, false when none came.
bool Ask(const sockaddr_in& to, IpDspWire& req, IpDspWire* answer) {
  const bool stun = req.kind == IPDSP_REQ_STUN;
  const int waitMs = stun ? kStunWaitMs : kAnswerWaitMs;
  const int tries = stun ? 1 : kTries;
  std::unique_lock<std::mutex> lk(g_link.mu);
  if (g_link.fd < 0) return false;
  req.magic = IPDSP_WIRE_MAGIC;
  req.seq = g_link.next_seq++;
  if (g_link.next_seq == 0) g_link.next_seq = 1;
  g_link.waiting[req.seq] = true;
  bool got = false;
  for (int t = 0; t < tries && !got && !g_link.stop; ++t) {
    sendto(g_link.fd, &req, sizeof req, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    got = g_link.answered.wait_for(lk, std::chrono::milliseconds(waitMs),
                                   [&] { return g_link.stop || g_link.answers.count(req.seq) != 0; }) &&
          g_link.answers.count(req.seq) != 0;
  }
  if (got) *answer = g_link.answers[req.seq];
  g_link.answers.erase(req.seq);
  g_link.waiting.erase(req.seq);
  return got;
}

// A request to a board whose network was set: the board's result, or -1.
int32_t AskBoard(int32_t board, uint32_t kind, int32_t ch, IpDspWire& req, IpDspWire* answer = nullptr) {
  sockaddr_in to{};
  {
    std::lock_guard<std::mutex> lk(g_link.mu);
    auto it = g_link.boards.find(board);
    if (it == g_link.boards.end()) return -1;
    to = it->second;
  }
  req.kind = kind;
  req.board = board;
  req.ch = ch;
  IpDspWire a{};
  if (!Ask(to, req, &a) || a.kind != (kind | IPDSP_ANSWER)) return -1;
  if (answer != nullptr) *answer = a;
  return a.result;
}

}  // namespace

#define IPDSP_DECLARE(ret, name, params, args) extern "C" __attribute__((visibility("default"))) ret name params;
IPDSP_FUNCTIONS(IPDSP_DECLARE)
#undef IPDSP_DECLARE

extern "C" {

int32_t IpDspOpen(void) {
  std::lock_guard<std::mutex> open(g_openMu);
  {
    std::lock_guard<std::mutex> lk(g_link.mu);
    if (g_link.fd >= 0) return 0;
  }
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in any{};
  any.sin_family = AF_INET;
  if (bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
    close(fd);
    return -1;
  }
  std::lock_guard<std::mutex> lk(g_link.mu);
  g_link.fd = fd;
  g_link.stop = false;
  g_link.reader = std::thread(ReadLoop, fd);
  g_link.notifier = std::thread(NotifyLoop);
  return 0;
}

int32_t IpDspClose(void) {
  std::lock_guard<std::mutex> open(g_openMu);
  {
    std::lock_guard<std::mutex> lk(g_link.mu);
    if (g_link.fd < 0) return 0;
    g_link.stop = true;
    g_link.answered.notify_all();
    g_link.queued.notify_all();
  }
  if (g_link.reader.joinable()) g_link.reader.join();
  if (g_link.notifier.joinable()) g_link.notifier.join();
  std::lock_guard<std::mutex> lk(g_link.mu);
  close(g_link.fd);
  g_link.fd = -1;
  g_link.boards.clear();
  g_link.events.clear();
  g_link.answers.clear();
  g_link.waiting.clear();
  g_handler.store(nullptr);
  return 0;
}

int32_t IpDspInitBoard(int32_t, const char*) { return 0; }

int32_t IpDspSetNetwork(int32_t board, const char* ip, const char* mask, const char* gateway, const char* dns) {
  sockaddr_in to{};
  if (!AddressOf(ip, &to)) return SIP_INIT_NET_SET_IP;
  IpDspWire req{};
  req.kind = IPDSP_REQ_SET_NETWORK;
  req.board = board;
  IpDspWireText(req.text[0], ip);
  IpDspWireText(req.text[1], mask);
  IpDspWireText(req.text[2], gateway);
  IpDspWireText(req.text[3], dns);
  IpDspWire a{};
  // No board answering at the address: the board could not be called.
  if (!Ask(to, req, &a) || a.kind != (IPDSP_REQ_SET_NETWORK | IPDSP_ANSWER)) return SIP_INIT_NET_CALL_FAILED;
  if (a.result != 0) return a.result;
  std::lock_guard<std::mutex> lk(g_link.mu);
  g_link.boards[board] = to;
  return 0;
}

int32_t IpDspNewSession(int32_t board, int32_t ch, int32_t mode, const char* local_addr, int32_t local_port,
                        const char* remote_addr, int32_t remote_port, int32_t payload, int32_t payload2) {
  IpDspWire req{};
  req.v[0] = mode;
  req.v[1] = local_port;
  req.v[2] = remote_port;
  req.v[3] = payload;
  req.v[4] = payload2;
  if (!IpDspWireText(req.text[0], local_addr) || !IpDspWireText(req.text[1], remote_addr)) return -1;
  return AskBoard(board, IPDSP_REQ_NEW_SESSION, ch, req);
}

int32_t IpDspDestroySession(int32_t board, int32_t ch) {
  IpDspWire req{};
  return AskBoard(board, IPDSP_REQ_DESTROY_SESSION, ch, req);
}

int32_t IpDspSendDtmf(int32_t board, int32_t ch, const char* digits) {
  IpDspWire req{};
  if (digits == nullptr || !IpDspWireText(req.text[0], digits)) return -1;
  return AskBoard(board, IPDSP_REQ_SEND_DTMF, ch, req);
}

int32_t IpDspSetDtmfPayload(int32_t board, int32_t ch, int32_t payload) {
  IpDspWire req{};
  req.v[0] = payload;
  return AskBoard(board, IPDSP_REQ_DTMF_PAYLOAD, ch, req);
}

int32_t IpDspSetPacketSize(int32_t board, int32_t ch, int32_t g711a, int32_t g711u, int32_t g729, int32_t fourth) {
  IpDspWire req{};
  req.v[0] = g711a;
  req.v[1] = g711u;
  req.v[2] = g729;
  req.v[3] = fourth;
  return AskBoard(board, IPDSP_REQ_PACKET_SIZE, ch, req);
}

int32_t IpDspStunPublicIp(SipDspStunResult* result, int32_t board, int32_t port, const char* server,
                          int32_t nat_override) {
  if (result != nullptr) *result = SipDspStunResult{};
  IpDspWire req{};
  req.v[0] = port;
  req.v[1] = nat_override;
  if (!IpDspWireText(req.text[0], server)) return SIP_NAT_FAILURE;
  IpDspWire a{};
  const int32_t nat = AskBoard(board, IPDSP_REQ_STUN, -1, req, &a);
  if (nat < 0) return SIP_NAT_FAILURE;
  if (result != nullptr) {
    result->port = uint32_t(a.v[0]);
    result->nat_type = uint32_t(nat);
    result->addr = uint32_t(a.v[1]);
  }
  return nat;
}

int32_t IpDspSetEventHandler(SipDspEventFn handler) {
  g_handler.store(handler);
  return 0;
}

}  // extern "C"

AtUnload::~AtUnload() { IpDspClose(); }
