// The SS7 server stand-in (tools/ss7srv) as a child of the test: started on
// 127.0.0.1 with a free port (or a shared object of its own number), driven
// over its line-based control socket, and asked what the client sent it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/helper_process.h"

namespace vxqtest {

// One message the server received, with the client's service count when it
// left (one a client poll).
struct Ss7SrvRx {
  size_t index = 0;
  uint32_t pass = 0;
  std::vector<uint8_t> msg;
};

class Ss7SrvProcess {
 public:
  Ss7SrvProcess() = default;
  ~Ss7SrvProcess();
  Ss7SrvProcess(const Ss7SrvProcess&) = delete;
  Ss7SrvProcess& operator=(const Ss7SrvProcess&) = delete;

  // shm < 0: the network form on a free port; else the shared-memory form
  // of that number. pcap: where every MSU goes ("" none). False with the
  // reason in Error().
  bool Start(int32_t shm = -1, const std::string& pcap = "", const std::vector<std::string>& extra = {});
  const std::string& Error() const { return error_; }
  uint16_t Port() const { return port_; }
  pid_t Pid() const { return child_.Pid(); }

  // One control line; the reply's lines (the last starts with "OK" or "ERR").
  std::vector<std::string> Command(const std::string& line);
  // True when the reply ends in "OK".
  bool Ok(const std::string& line);
  // The received messages from index on.
  std::vector<Ss7SrvRx> Received(size_t from = 0);
  // The received messages of one code.
  std::vector<Ss7SrvRx> ReceivedOf(uint8_t code);
  // A key of the "state" reply (connected, connects, losses, received, sent).
  int64_t State(const std::string& key);
  // Waits until pred holds over everything received; false at the time-out.
  bool WaitFor(const std::function<bool(const std::vector<Ss7SrvRx>&)>& pred, int timeoutMs = 20000);
  // Waits until n messages of the code have arrived.
  bool WaitForCode(uint8_t code, size_t n = 1, int timeoutMs = 20000);
  // Ends it with "quit" (it then removes its shared object) or a signal.
  void Stop();
  void Kill(int sig);

 private:
  HelperProcess child_;
  int control_ = -1;
  uint16_t port_ = 0;
  std::string error_;
  std::string pending_;
};

// The text of the bytes as lower-case hexadecimal.
std::string HexOf(const std::vector<uint8_t>& bytes);

}  // namespace vxqtest
