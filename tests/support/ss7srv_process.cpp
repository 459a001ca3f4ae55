#include "tests/support/ss7srv_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace vxqtest {

namespace {

std::vector<uint8_t> BytesOfHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

}  // namespace

std::string HexOf(const std::vector<uint8_t>& bytes) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (uint8_t b : bytes) {
    s += d[b >> 4];
    s += d[b & 15];
  }
  return s;
}

Ss7SrvProcess::~Ss7SrvProcess() { Stop(); }

bool Ss7SrvProcess::Start(int32_t shm, const std::string& pcap, const std::vector<std::string>& extra) {
  std::vector<std::string> args;
  if (shm >= 0) args = {"--shm", std::to_string(shm)};
  if (!pcap.empty()) {
    args.push_back("--pcap");
    args.push_back(pcap);
  }
  args.insert(args.end(), extra.begin(), extra.end());
  child_ = StartProgram(std::string(VXQ_BIN_DIR) + "/ss7srv", args);
  std::string line;
  if (!child_.Started() || !child_.ReadLine(&line)) {
    error_ = "ss7srv did not start: " + Describe(child_.Result());
    return false;
  }
  unsigned port = 0, control = 0;
  if (std::sscanf(line.c_str(), "READY port=%u control=%u", &port, &control) != 2) {
    error_ = "ss7srv said: " + line;
    return false;
  }
  port_ = uint16_t(port);
  control_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  timeval tv{30, 0};
  setsockopt(control_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(uint16_t(control));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(control_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    error_ = "no control connection";
    return false;
  }
  return true;
}

std::vector<std::string> Ss7SrvProcess::Command(const std::string& line) {
  std::vector<std::string> lines;
  if (control_ < 0) return {"ERR no server"};
  const std::string out = line + "\n";
  if (send(control_, out.data(), out.size(), MSG_NOSIGNAL) != ssize_t(out.size())) return {"ERR send"};
  for (;;) {
    size_t nl;
    while ((nl = pending_.find('\n')) != std::string::npos) {
      lines.push_back(pending_.substr(0, nl));
      pending_.erase(0, nl + 1);
      if (lines.back().rfind("OK", 0) == 0 || lines.back().rfind("ERR", 0) == 0) return lines;
    }
    char buf[65536];
    const ssize_t n = recv(control_, buf, sizeof buf, 0);
    if (n <= 0) {
      lines.push_back("ERR no answer");
      return lines;
    }
    pending_.append(buf, size_t(n));
  }
}

bool Ss7SrvProcess::Ok(const std::string& line) {
  const std::vector<std::string> reply = Command(line);
  return !reply.empty() && reply.back().rfind("OK", 0) == 0;
}

std::vector<Ss7SrvRx> Ss7SrvProcess::Received(size_t from) {
  std::vector<Ss7SrvRx> out;
  for (const std::string& l : Command("rx " + std::to_string(from))) {
    if (l.rfind("RX ", 0) != 0) continue;
    std::istringstream in(l.substr(3));
    Ss7SrvRx r;
    std::string hex;
    in >> r.index >> r.pass >> hex;
    r.msg = BytesOfHex(hex);
    out.push_back(r);
  }
  return out;
}

std::vector<Ss7SrvRx> Ss7SrvProcess::ReceivedOf(uint8_t code) {
  std::vector<Ss7SrvRx> out;
  for (Ss7SrvRx& r : Received()) {
    if (!r.msg.empty() && r.msg[0] == code) out.push_back(std::move(r));
  }
  return out;
}

int64_t Ss7SrvProcess::State(const std::string& key) {
  const std::vector<std::string> reply = Command("state");
  const std::string& l = reply.back();
  const size_t at = l.find(" " + key + "=");
  return at == std::string::npos ? -1 : std::atoll(l.c_str() + at + key.size() + 2);
}

bool Ss7SrvProcess::WaitFor(const std::function<bool(const std::vector<Ss7SrvRx>&)>& pred, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (pred(Received())) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool Ss7SrvProcess::WaitForCode(uint8_t code, size_t n, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const std::vector<std::string> reply = Command("count " + std::to_string(code));
    if (reply.back().rfind("OK ", 0) == 0 && size_t(std::atoll(reply.back().c_str() + 3)) >= n) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void Ss7SrvProcess::Stop() {
  if (control_ >= 0) {
    Command("quit");
    close(control_);
    control_ = -1;
    if (!child_.Wait(10000)) child_.Kill();
  } else if (child_.Started()) {
    child_.Kill();
  }
}

void Ss7SrvProcess::Kill(int sig) {
  if (control_ >= 0) close(control_);
  control_ = -1;
  child_.Kill(sig);
}

}  // namespace vxqtest
