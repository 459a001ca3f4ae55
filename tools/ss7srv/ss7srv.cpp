// ss7srv: a stand-in for the external SS7 server, for tests and for trying
// the driver's SS7 client by hand. It speaks the server side of the client
// protocol (message codes, bytes after the code) in either transport form,
// answers the client's handshake on its own, and does everything else on
// command over a line-based control socket: destination lists, MTP3 and
// flow states, switch-over, closing, liveness, MTP2 states, its send window,
// raw messages, and MSUs towards the client. It keeps every message it got
// for the control side to read back and writes every MSU it sends or gets
// to a pcap file of link type 141 (MTP3), and, with a tap, sends each as one
// datagram (u8 direction: 0 from the client, 1 towards it; then the MSU,
// SIO first) to a Unix datagram socket, which a monitoring board can bind.
// The tap carries the MSU as the signalling link has it: after "pclen 14"
// with the 14-bit routing label (4 octets, TUP's CIC in it), otherwise in
// the 3-byte form of the client protocol, which the pcap always keeps.
//
// Both sockets listen on 127.0.0.1 only: the protocol knows no login.
//
//   ss7srv [--shm N] [--port P] [--control P] [--pcap FILE] [--tap PATH] [--ni N] [--no-auto]
//
// It prints "READY port=<p> control=<c>" once it listens (port 0 in the
// shared-memory form) and runs until "quit", SIGTERM or SIGINT.
//
// Control lines (numbers decimal or 0x..; each reply ends with "OK ..." or
// "ERR ..."): state; rx FROM (lines "RX index pass hex"); count CODE;
// clear; ignore CODE 0|1; auto ready|link|logout|exit 0|1; ni N; window N;
// drop; send HEX (any message); readyack NI; dpcs OPC:DPC ...; mtp3 DPC
// 0|1; l4 DPC 0|1; l2 LINK 0|1; linkready LINK; logout LINK; tcpip 0|1;
// switch CODE (20, 21, 24, 25, 26, 56, 59); serverclose; ping; pclen N
// (14 or 24 also the link's, and so the tap's, point-code length);
// tupcic DPC CICPCM PCM; isupbase DPC PCM BASE; mtp2count N; mtp2 REF LINK
// STATUS; msu PCM HEX; l2msu LINK HEX; burst PCM COUNT HEX; l2burst LINK
// COUNT HEX; l2cmd LINK HEX14; tap PATH; quit.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

volatile sig_atomic_t g_quit = 0;
void OnSignal(int) { g_quit = 1; }

// ---- pcap, link type 141: one record per MSU, SIO first ----

class Pcap {
 public:
  bool Open(const std::string& path) {
    f_ = fopen(path.c_str(), "wb");
    if (f_ == nullptr) return false;
    const uint32_t head[6] = {0xa1b2c3d4u, 0x00040002u, 0, 0, 65535, 141};
    fwrite(head, sizeof head, 1, f_);
    fflush(f_);
    return true;
  }
  void Write(const uint8_t* msu, size_t n) {
    if (f_ == nullptr || n == 0) return;
    timeval tv{};
    gettimeofday(&tv, nullptr);
    const uint32_t rec[4] = {static_cast<uint32_t>(tv.tv_sec), static_cast<uint32_t>(tv.tv_usec),
                             static_cast<uint32_t>(n), static_cast<uint32_t>(n)};
    fwrite(rec, sizeof rec, 1, f_);
    fwrite(msu, n, 1, f_);
    fflush(f_);
  }
  ~Pcap() {
    if (f_ != nullptr) fclose(f_);
  }

 private:
  FILE* f_ = nullptr;
};

Pcap g_pcap;

// ---- tap: one datagram per MSU, direction first ----

constexpr uint8_t kFromClient = 0;
constexpr uint8_t kToClient = 1;

class Tap {
 public:
  bool Open(const std::string& path) {
    if (path.empty() || path.size() >= sizeof addr_.sun_path) return false;
    if (fd_ < 0) fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    addr_ = sockaddr_un{};
    addr_.sun_family = AF_UNIX;
    std::memcpy(addr_.sun_path, path.data(), path.size());
    return true;
  }
  // Nobody bound at the path, or a full socket: the datagram is lost, as on a line.
  void Send(uint8_t dir, const uint8_t* msu, size_t n) {
    if (fd_ < 0 || n == 0) return;
    std::vector<uint8_t> d(1 + n);
    d[0] = dir;
    std::memcpy(d.data() + 1, msu, n);
    sendto(fd_, d.data(), d.size(), MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&addr_),
           sizeof addr_);
  }
  ~Tap() {
    if (fd_ >= 0) close(fd_);
  }

 private:
  int fd_ = -1;
  sockaddr_un addr_{};
};

Tap g_tap;

// The point-code length of the signalling link, as the last "pclen" set it.
int g_linkPcLen = 24;

// A point code of the 3-byte form (low byte first) whose bytes hold the
// 3, 8 and 3 bits of a 14-bit code.
uint32_t Pc14Of(const uint8_t* pc) { return (pc[0] & 7u) | (uint32_t(pc[1]) << 3) | ((pc[2] & 7u) << 11); }

// The MSU as a 14-bit link carries it: DPC, OPC and the SLS (for TUP the
// CIC's low 4 bits) in a 32-bit label, TUP's other 8 CIC bits after it,
// then the rest. One too short for its label stays as it is.
Bytes LinkForm14(const uint8_t* msu, size_t n) {
  const bool tup = n > 0 && (msu[0] & 15) == 4;
  if (n < (tup ? 9u : 8u)) return Bytes(msu, msu + n);
  const uint32_t label = Pc14Of(msu + 1) | (Pc14Of(msu + 4) << 14) | (uint32_t(msu[7] & 15) << 28);
  Bytes out{msu[0]};
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(label >> (8 * i)));
  size_t rest = 8;
  if (tup) {
    out.push_back(static_cast<uint8_t>((msu[7] >> 4) | ((msu[8] & 15) << 4)));
    rest = 9;
  }
  out.insert(out.end(), msu + rest, msu + n);
  return out;
}

// Every MSU sent or received: to the pcap and to the tap.
void NoteMsu(uint8_t dir, const uint8_t* msu, size_t n) {
  g_pcap.Write(msu, n);
  if (g_linkPcLen == 14) {
    const Bytes link = LinkForm14(msu, n);
    g_tap.Send(dir, link.data(), link.size());
  } else {
    g_tap.Send(dir, msu, n);
  }
}

// ---- transport: frames of u16 length, kind, rest ----

constexpr uint8_t kKindMessage = 0;
constexpr uint8_t kKindWindow = 1;
constexpr size_t kFrameMax = 4096;

Bytes Frame(uint8_t kind, const Bytes& rest) {
  const size_t n = 1 + rest.size();
  Bytes f{static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), kind};
  f.insert(f.end(), rest.begin(), rest.end());
  return f;
}

// The shared object of the local form, laid out as the transport says.
constexpr uint32_t kMagic = 0x4D533753;
constexpr uint32_t kRing = 65536;
struct Ring {
  std::atomic<uint32_t> head;
  std::atomic<uint32_t> tail;
  uint8_t data[kRing];
};
struct Shared {
  std::atomic<uint32_t> magic;
  uint32_t version;
  std::atomic<int32_t> server_pid;
  std::atomic<int32_t> client_pid;
  std::atomic<uint32_t> client_gen;
  std::atomic<uint32_t> drop_gen;
  Ring up;    // client to server
  Ring down;  // server to client
};

bool ProcessLives(int32_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

class Transport {
 public:
  virtual ~Transport() = default;
  virtual bool Connected() const = 0;
  virtual void Send(const Bytes& frame) = 0;
  virtual void Drop() = 0;
  // Adds its descriptors to the poll set.
  virtual void AddPoll(std::vector<pollfd>& fds) = 0;
  // Works after a poll; new frame bodies go to frames. connected/lost report changes.
  virtual void Step(const std::vector<pollfd>& fds, std::vector<Bytes>& frames, bool& connected, bool& lost) = 0;
};

// Splits a byte stream into frame bodies; false when it breaks the framing.
bool SplitFrames(Bytes& in, std::vector<Bytes>& frames) {
  size_t at = 0;
  bool ok = true;
  while (in.size() - at >= 2) {
    const size_t n = in[at] | (in[at + 1] << 8);
    if (n == 0 || n > kFrameMax) {
      ok = false;
      break;
    }
    if (in.size() - at < 2 + n) break;
    frames.emplace_back(in.begin() + static_cast<long>(at + 2), in.begin() + static_cast<long>(at + 2 + n));
    at += 2 + n;
  }
  in.erase(in.begin(), in.begin() + static_cast<long>(at));
  return ok;
}

int ListenLoopback(uint16_t port, uint16_t* bound) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd, 8) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
    close(fd);
    return -1;
  }
  *bound = ntohs(sa.sin_port);
  return fd;
}

class TcpTransport : public Transport {
 public:
  explicit TcpTransport(int listen_fd) : listen_(listen_fd) {}
  ~TcpTransport() override {
    Drop();
    close(listen_);
  }
  bool Connected() const override { return fd_ >= 0; }
  void Send(const Bytes& frame) override {
    if (fd_ < 0) return;
    out_.insert(out_.end(), frame.begin(), frame.end());
    Flush();
  }
  void Drop() override {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    in_.clear();
    out_.clear();
  }
  void AddPoll(std::vector<pollfd>& fds) override {
    fds.push_back({listen_, POLLIN, 0});
    if (fd_ >= 0) fds.push_back({fd_, static_cast<short>(POLLIN | (out_.empty() ? 0 : POLLOUT)), 0});
  }
  void Step(const std::vector<pollfd>& fds, std::vector<Bytes>& frames, bool& connected, bool& lost) override {
    for (const pollfd& p : fds) {
      if (p.fd == listen_ && (p.revents & POLLIN) != 0) {
        const int c = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (c >= 0) {
          if (fd_ >= 0) {  // a new client replaces the old one
            Drop();
            lost = true;
          }
          const int one = 1;
          setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
          fd_ = c;
          connected = true;
        }
      } else if (fd_ >= 0 && p.fd == fd_) {
        if ((p.revents & POLLIN) != 0) {
          uint8_t chunk[16384];
          const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
          if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            Drop();
            lost = true;
            return;
          }
          if (n > 0) {
            in_.insert(in_.end(), chunk, chunk + n);
            if (!SplitFrames(in_, frames)) {
              Drop();
              lost = true;
              return;
            }
          }
        } else if ((p.revents & (POLLERR | POLLHUP)) != 0) {
          Drop();
          lost = true;
          return;
        }
        if ((p.revents & POLLOUT) != 0) Flush();
      }
    }
  }

 private:
  void Flush() {
    while (!out_.empty()) {
      const ssize_t n = send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      out_.erase(out_.begin(), out_.begin() + n);
    }
  }
  int listen_;
  int fd_ = -1;
  Bytes in_, out_;
};

class ShmTransport : public Transport {
 public:
  static std::string NameFor(uint32_t number) {
    const char* prefix = getenv("VXQ_SHM_PREFIX");
    std::string name = std::string("/") + (prefix != nullptr ? prefix : "") + "VxqSs7Link_" + std::to_string(number);
    for (size_t i = 1; i < name.size(); ++i) {
      if (name[i] == '/' || name[i] == '\\') name[i] = '_';
    }
    return name;
  }
  bool Create(uint32_t number) {
    name_ = NameFor(number);
    shm_unlink(name_.c_str());  // what a server before us left
    const int fd = shm_open(name_.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return false;
    if (ftruncate(fd, sizeof(Shared)) != 0) {
      close(fd);
      shm_unlink(name_.c_str());
      return false;
    }
    void* p = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (p == MAP_FAILED) {
      shm_unlink(name_.c_str());
      return false;
    }
    s_ = static_cast<Shared*>(p);
    s_->version = 1;
    s_->server_pid.store(static_cast<int32_t>(getpid()));
    s_->magic.store(kMagic, std::memory_order_release);
    return true;
  }
  ~ShmTransport() override {
    if (s_ != nullptr) {
      s_->magic.store(0);
      munmap(s_, sizeof(Shared));
      shm_unlink(name_.c_str());
    }
  }
  bool Connected() const override { return attached_; }
  void Send(const Bytes& frame) override {
    if (!attached_) return;
    pending_.push_back(frame);
    Flush();
  }
  void Drop() override {
    if (!attached_) return;
    s_->drop_gen.store(gen_, std::memory_order_release);
    attached_ = false;
    dropped_pid_ = pid_;
    pending_.clear();
    in_.clear();
  }
  void AddPoll(std::vector<pollfd>&) override {}
  void Step(const std::vector<pollfd>&, std::vector<Bytes>& frames, bool& connected, bool& lost) override {
    const int32_t pid = s_->client_pid.load(std::memory_order_acquire);
    if (!attached_) {
      // A dropped client first clears its id; a dead one is cleared here.
      if (pid != 0 && !ProcessLives(pid)) {
        int32_t dead = pid;
        s_->client_pid.compare_exchange_strong(dead, 0);
        return;
      }
      if (pid == 0) dropped_pid_ = 0;
      if (pid != 0 && pid != dropped_pid_ && s_->client_gen.load() != gen_) {
        gen_ = s_->client_gen.load();
        pid_ = pid;
        attached_ = true;
        connected = true;
      }
      return;
    }
    if (pid != pid_ || s_->client_gen.load() != gen_ || !ProcessLives(pid)) {
      if (pid == pid_ && !ProcessLives(pid)) {
        int32_t dead = pid;
        s_->client_pid.compare_exchange_strong(dead, 0);
      }
      attached_ = false;
      pending_.clear();
      in_.clear();
      lost = true;
      return;
    }
    Flush();
    const uint32_t tail = s_->up.tail.load(std::memory_order_relaxed);
    const uint32_t head = s_->up.head.load(std::memory_order_acquire);
    for (uint32_t i = tail; i != head; ++i) in_.push_back(s_->up.data[i % kRing]);
    s_->up.tail.store(head, std::memory_order_release);
    if (!SplitFrames(in_, frames)) {
      Drop();
      lost = true;
    }
  }

 private:
  void Flush() {
    while (!pending_.empty()) {
      const Bytes& f = pending_.front();
      const uint32_t head = s_->down.head.load(std::memory_order_relaxed);
      const uint32_t tail = s_->down.tail.load(std::memory_order_acquire);
      if (kRing - (head - tail) < f.size()) return;
      for (size_t i = 0; i < f.size(); ++i) s_->down.data[(head + i) % kRing] = f[i];
      s_->down.head.store(head + static_cast<uint32_t>(f.size()), std::memory_order_release);
      pending_.erase(pending_.begin());
    }
  }
  std::string name_;
  Shared* s_ = nullptr;
  bool attached_ = false;
  uint32_t gen_ = 0;
  int32_t pid_ = 0;
  int32_t dropped_pid_ = 0;
  std::vector<Bytes> pending_;
  Bytes in_;
};

// ---- the server ----

struct Received {
  uint32_t pass;  // the client's service count
  Bytes msg;
};

std::string Hex(const Bytes& b) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (uint8_t v : b) {
    s += d[v >> 4];
    s += d[v & 15];
  }
  return s;
}

bool ParseHex(const std::string& text, Bytes* out) {
  out->clear();
  std::string t;
  for (char c : text) {
    if (c != ' ' && c != ':') t += c;
  }
  if (t.size() % 2 != 0) return false;
  for (size_t i = 0; i < t.size(); i += 2) {
    char* end = nullptr;
    const std::string pair = t.substr(i, 2);
    const long v = strtol(pair.c_str(), &end, 16);
    if (end == nullptr || *end != '\0') return false;
    out->push_back(static_cast<uint8_t>(v));
  }
  return true;
}

bool ParseNumber(const std::string& text, long* v) {
  char* end = nullptr;
  *v = strtol(text.c_str(), &end, 0);
  return !text.empty() && end != nullptr && *end == '\0';
}

void PutU16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutPc(Bytes& b, uint32_t pc) {
  for (int i = 0; i < 3; ++i) b.push_back(static_cast<uint8_t>(pc >> (8 * i)));
}

class Server {
 public:
  Server(Transport* t, uint8_t ni, bool autoAnswer) : t_(t), ni_(ni) {
    for (const char* n : {"ready", "link", "logout", "exit"}) auto_[n] = autoAnswer;
  }

  void Connected() {
    ++connects_;
    if (window_ >= 0) SendWindow(static_cast<uint16_t>(window_));
  }
  void Lost() { ++losses_; }

  void OnFrame(const Bytes& f) {
    if (f[0] != kKindMessage || f.size() < 6) return;  // clients send messages only
    Received r;
    r.pass = f[1] | (f[2] << 8) | (f[3] << 16) | (static_cast<uint32_t>(f[4]) << 24);
    r.msg.assign(f.begin() + 5, f.end());
    OnMessage(r.msg);
    ++counts_[r.msg[0]];
    if (ignored_.count(r.msg[0]) == 0) rx_.push_back(std::move(r));
  }

  // The server's own answers to the client's handshake and exit.
  void OnMessage(const Bytes& m) {
    const uint8_t code = m[0];
    const uint8_t about = m.size() > 1 ? m[1] : 0;
    switch (code) {
      case 3:  // CLIENT_TqmReady
        if (auto_["ready"]) SendMsg({35, 0, ni_});
        break;
      case 4:  // CLIENT_TqmExit
        if (auto_["exit"]) SendMsg({36, 0, 0});
        break;
      case 5:  // CLIENT_MsuFromL4ToL3: DPC index, u16 length, MSU
        LogMsu(m, 2);
        break;
      case 6:  // SS7LNK_LinkReady
        if (auto_["link"]) {
          SendMsg({47, about, 0});
          SendMsg({46, about, 0});
        }
        break;
      case 7:  // SS7LNK_LinkExit
        if (auto_["logout"]) SendMsg({52, about, 0});
        break;
      case 11:  // changeover and received link MSUs: link, board body (u16 length, MSU)
      case 12:
        LogMsu(m, 2);
        break;
      default:
        break;
    }
  }

  void SendMsg(const Bytes& m) {
    if (!t_->Connected()) return;
    t_->Send(Frame(kKindMessage, m));
    ++sent_;
  }
  void SendWindow(uint16_t w) {
    Bytes rest;
    PutU16(rest, w);
    t_->Send(Frame(kKindWindow, rest));
  }

  // One control line; the reply lines end with "OK ..." or "ERR ...".
  std::string Command(const std::string& line) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    std::vector<std::string> a;
    for (std::string w; in >> w;) a.push_back(w);
    std::vector<long> n(a.size());
    bool numbers = true;
    for (size_t i = 0; i < a.size(); ++i) numbers = numbers && ParseNumber(a[i], &n[i]);
    auto need = [&](size_t count) { return a.size() == count && numbers; };
    const std::string ok = "OK\n";
    const std::string bad = "ERR " + line + "\n";

    if (cmd == "state") {
      return "OK connected=" + std::to_string(t_->Connected() ? 1 : 0) + " connects=" + std::to_string(connects_) +
             " losses=" + std::to_string(losses_) + " received=" + std::to_string(rx_.size()) +
             " sent=" + std::to_string(sent_) + "\n";
    }
    if (cmd == "rx" && need(1)) {
      std::string out;
      for (size_t i = static_cast<size_t>(n[0]); i < rx_.size(); ++i) {
        out += "RX " + std::to_string(i) + " " + std::to_string(rx_[i].pass) + " " + Hex(rx_[i].msg) + "\n";
      }
      return out + "OK " + std::to_string(rx_.size()) + "\n";
    }
    if (cmd == "count" && need(1)) return "OK " + std::to_string(counts_[static_cast<uint8_t>(n[0])]) + "\n";
    if (cmd == "clear") {
      rx_.clear();
      counts_.clear();
      return ok;
    }
    if (cmd == "ignore" && need(2)) {
      // ignore CODE 1: counted but not kept (the link reports of every pass)
      if (n[1] != 0) {
        ignored_.insert(static_cast<uint8_t>(n[0]));
      } else {
        ignored_.erase(static_cast<uint8_t>(n[0]));
      }
      return ok;
    }
    if (cmd == "auto" && a.size() == 2 && auto_.count(a[0]) != 0) {
      auto_[a[0]] = a[1] != "0";
      return ok;
    }
    if (cmd == "ni" && need(1)) {
      ni_ = static_cast<uint8_t>(n[0]);
      return ok;
    }
    if (cmd == "window" && need(1)) {
      window_ = n[0];
      SendWindow(static_cast<uint16_t>(n[0]));
      return ok;
    }
    if (cmd == "drop") {
      t_->Drop();
      ++losses_;
      return ok;
    }
    if (cmd == "send" && a.size() >= 1) {
      Bytes m;
      std::string hex;
      for (const std::string& w : a) hex += w;
      if (!ParseHex(hex, &m) || m.empty()) return bad;
      SendMsg(m);
      return ok;
    }
    if (cmd == "tap" && a.size() == 1) return g_tap.Open(a[0]) ? ok : "ERR tap\n";
    if (!t_->Connected() && cmd != "quit") return "ERR not connected\n";
    if (cmd == "readyack" && need(1)) return SendOk({35, 0, static_cast<uint8_t>(n[0])});
    if (cmd == "dpcs") {
      // dpcs OPC:DPC ... (point codes as numbers, sent low byte first)
      Bytes m{37, static_cast<uint8_t>(a.size())};
      for (const std::string& w : a) {
        const size_t colon = w.find(':');
        long opc = 0, dpc = 0;
        if (colon == std::string::npos || !ParseNumber(w.substr(0, colon), &opc) ||
            !ParseNumber(w.substr(colon + 1), &dpc)) {
          return bad;
        }
        PutPc(m, static_cast<uint32_t>(opc));
        PutPc(m, static_cast<uint32_t>(dpc));
      }
      return SendOk(m);
    }
    if (cmd == "mtp3" && need(2)) return SendOk({static_cast<uint8_t>(n[1] != 0 ? 43 : 44), Byte(n[0]), 0});
    if (cmd == "l4" && need(2)) return SendOk({static_cast<uint8_t>(n[1] != 0 ? 42 : 41), Byte(n[0]), 0});
    if (cmd == "l2" && need(2)) return SendOk({static_cast<uint8_t>(n[1] != 0 ? 46 : 45), Byte(n[0]), 0});
    if (cmd == "linkready" && need(1)) return SendOk({47, Byte(n[0]), 0});
    if (cmd == "logout" && need(1)) return SendOk({52, Byte(n[0]), 0});
    if (cmd == "tcpip" && need(1)) return SendOk({static_cast<uint8_t>(n[0] != 0 ? 40 : 39), 0, 0});
    if (cmd == "switch" && need(1)) return SendOk({Byte(n[0]), 0xFF, 0});
    if (cmd == "serverclose") return SendOk({48, 0, 0});
    if (cmd == "ping") return SendOk({61, 0, 0});
    if (cmd == "pclen" && need(1)) {
      // The client hears the length; the link takes it when it is one of the two.
      if (n[0] == 14 || n[0] == 24) g_linkPcLen = static_cast<int>(n[0]);
      return SendOk({65, Byte(n[0]), 0});
    }
    if (cmd == "tupcic" && need(3)) return SendOk({38, Byte(n[0]), Byte(n[1]), Byte(n[2])});
    if (cmd == "isupbase" && need(3)) {
      Bytes m{63, Byte(n[0])};
      PutU16(m, static_cast<uint32_t>(n[1]));
      PutU16(m, static_cast<uint32_t>(n[2]));
      return SendOk(m);
    }
    if (cmd == "mtp2count" && need(1)) {
      Bytes m{68, 0};
      PutU32(m, static_cast<uint32_t>(n[0]));
      return SendOk(m);
    }
    if (cmd == "mtp2" && need(3)) {
      Bytes m{67, Byte(n[0])};
      PutU32(m, static_cast<uint32_t>(n[1]));
      PutU32(m, static_cast<uint32_t>(n[2]));
      return SendOk(m);
    }
    if ((cmd == "msu" || cmd == "l2msu") && a.size() >= 2) {
      // msu PCM HEX: an MSU to the client's user parts; l2msu LINK HEX: to a link.
      long about = 0;
      Bytes msu;
      std::string hex;
      for (size_t i = 1; i < a.size(); ++i) hex += a[i];
      if (!ParseNumber(a[0], &about) || !ParseHex(hex, &msu) || msu.empty()) return bad;
      return SendMsu(cmd == "msu" ? 2 : 1, Byte(about), msu, 1);
    }
    if ((cmd == "burst" || cmd == "l2burst") && a.size() >= 3) {
      // burst PCM COUNT HEX: COUNT MSUs towards the user parts; l2burst LINK COUNT HEX: to a link.
      long about = 0, count = 0;
      Bytes msu;
      if (!ParseNumber(a[0], &about) || !ParseNumber(a[1], &count) || !ParseHex(a[2], &msu) || msu.empty()) {
        return bad;
      }
      return SendMsu(cmd == "burst" ? 2 : 1, Byte(about), msu, count);
    }
    if (cmd == "l2cmd" && a.size() == 2) {
      long link = 0;
      Bytes block;
      if (!ParseNumber(a[0], &link) || !ParseHex(a[1], &block) || block.size() != 14) return bad;
      Bytes m{0, Byte(link)};
      m.insert(m.end(), block.begin(), block.end());
      return SendOk(m);
    }
    return bad;
  }

 private:
  static uint8_t Byte(long v) { return static_cast<uint8_t>(v); }
  std::string SendOk(const Bytes& m) {
    SendMsg(m);
    return "OK\n";
  }
  std::string SendMsu(uint8_t code, uint8_t about, const Bytes& msu, long count) {
    Bytes m{code, about};
    PutU16(m, static_cast<uint32_t>(msu.size()));
    m.insert(m.end(), msu.begin(), msu.end());
    for (long i = 0; i < count; ++i) {
      NoteMsu(kToClient, msu.data(), msu.size());
      SendMsg(m);
    }
    return "OK\n";
  }
  // An MSU behind a u16 length at offset `at` of a received message.
  static void LogMsu(const Bytes& m, size_t at) {
    if (m.size() < at + 2) return;
    const size_t len = m[at] | (m[at + 1] << 8);
    if (m.size() >= at + 2 + len) NoteMsu(kFromClient, m.data() + at + 2, len);
  }

  Transport* t_;
  uint8_t ni_;
  std::map<std::string, bool> auto_;
  long window_ = -1;
  std::vector<Received> rx_;
  std::map<uint8_t, size_t> counts_;
  std::set<uint8_t> ignored_;
  size_t connects_ = 0, losses_ = 0, sent_ = 0;
};

struct ControlClient {
  int fd;
  std::string in;
};

}  // namespace

int main(int argc, char** argv) {
  long shm = -1, port = 0, control = 0, ni = 8;
  bool autoAnswer = true;
  std::string pcap, tap;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](long* v) { return i + 1 < argc && ParseNumber(argv[++i], v); };
    bool ok = true;
    if (a == "--shm") {
      ok = value(&shm);
    } else if (a == "--port") {
      ok = value(&port);
    } else if (a == "--control") {
      ok = value(&control);
    } else if (a == "--ni") {
      ok = value(&ni);
    } else if (a == "--pcap" && i + 1 < argc) {
      pcap = argv[++i];
    } else if (a == "--tap" && i + 1 < argc) {
      tap = argv[++i];
    } else if (a == "--no-auto") {
      autoAnswer = false;
    } else {
      ok = false;
    }
    if (!ok) {
      fprintf(stderr, "usage: ss7srv [--shm N] [--port P] [--control P] [--pcap FILE] [--tap PATH] [--ni N] [--no-auto]\n");
      return 2;
    }
  }
  signal(SIGPIPE, SIG_IGN);
  signal(SIGTERM, OnSignal);
  signal(SIGINT, OnSignal);
  if (!pcap.empty() && !g_pcap.Open(pcap)) {
    fprintf(stderr, "ss7srv: cannot write %s\n", pcap.c_str());
    return 1;
  }
  if (!tap.empty() && !g_tap.Open(tap)) {
    fprintf(stderr, "ss7srv: cannot tap to %s\n", tap.c_str());
    return 1;
  }
  uint16_t controlPort = 0, serverPort = 0;
  const int controlFd = ListenLoopback(static_cast<uint16_t>(control), &controlPort);
  if (controlFd < 0) {
    fprintf(stderr, "ss7srv: cannot listen for control: %s\n", strerror(errno));
    return 1;
  }
  Transport* t = nullptr;
  if (shm >= 0) {
    auto* s = new ShmTransport;
    if (!s->Create(static_cast<uint32_t>(shm))) {
      fprintf(stderr, "ss7srv: cannot create the shared object: %s\n", strerror(errno));
      delete s;
      return 1;
    }
    t = s;
  } else {
    const int fd = ListenLoopback(static_cast<uint16_t>(port), &serverPort);
    if (fd < 0) {
      fprintf(stderr, "ss7srv: cannot listen: %s\n", strerror(errno));
      return 1;
    }
    t = new TcpTransport(fd);
  }
  Server server(t, static_cast<uint8_t>(ni), autoAnswer);
  printf("READY port=%u control=%u\n", serverPort, controlPort);
  fflush(stdout);

  std::vector<ControlClient> controls;
  bool quit = false;
  while (!quit && g_quit == 0) {
    std::vector<pollfd> fds{{controlFd, POLLIN, 0}};
    for (const ControlClient& c : controls) fds.push_back({c.fd, POLLIN, 0});
    const size_t first = fds.size();
    t->AddPoll(fds);
    poll(fds.data(), fds.size(), shm >= 0 ? 1 : 50);
    std::vector<Bytes> frames;
    bool connected = false, lost = false;
    t->Step(std::vector<pollfd>(fds.begin() + static_cast<long>(first), fds.end()), frames, connected, lost);
    if (lost) server.Lost();
    if (connected) server.Connected();
    for (const Bytes& f : frames) server.OnFrame(f);
    // Only the control connections that were polled have an entry in fds.
    const size_t polled = controls.size();
    if ((fds[0].revents & POLLIN) != 0) {
      const int c = accept4(controlFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c >= 0) controls.push_back({c, ""});
    }
    for (size_t i = 0; i < polled; ++i) {
      if ((fds[1 + i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char buf[4096];
      const ssize_t n = recv(controls[i].fd, buf, sizeof buf, 0);
      if (n <= 0) {
        close(controls[i].fd);
        controls[i].fd = -1;
        continue;
      }
      controls[i].in.append(buf, static_cast<size_t>(n));
      size_t nl;
      while ((nl = controls[i].in.find('\n')) != std::string::npos) {
        const std::string line = controls[i].in.substr(0, nl);
        controls[i].in.erase(0, nl + 1);
        std::string reply;
        if (line == "quit") {
          quit = true;
          reply = "OK\n";
        } else {
          reply = server.Command(line);
        }
        for (size_t off = 0; off < reply.size();) {
          const ssize_t w = send(controls[i].fd, reply.data() + off, reply.size() - off, MSG_NOSIGNAL);
          if (w <= 0) break;
          off += static_cast<size_t>(w);
        }
      }
    }
    std::vector<ControlClient> open;
    for (const ControlClient& c : controls) {
      if (c.fd >= 0) open.push_back(c);
    }
    controls.swap(open);
  }
  for (const ControlClient& c : controls) close(c.fd);
  delete t;
  close(controlFd);
  return 0;
}
