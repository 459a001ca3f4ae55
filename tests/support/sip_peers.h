// The independent peers of the SIP tests and their wire judge: free local
// ports, SIPp and stund run in the foreground under `timeout` (never
// daemonised), and a dumpcap capture of the loopback filtered to the
// test's ports, read back with tshark.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/helper_process.h"
#include "tests/support/tshark_fields.h"

namespace vxqtest {

// A UDP port nothing uses now, from a block of FreeUdpPortRange; with pair,
// an even one whose next three neighbours are free too (and kept so).
uint16_t FreeUdpPort(bool pair = false);
// The first of count consecutive free UDP ports (even), below the kernel's
// ephemeral range and claimed for the rest of the program's life, so that
// no other test program running beside it is given them too.
uint16_t FreeUdpPortRange(uint16_t count);

// In a copy of the bundled configuration: the SIP stack's port and the RTP
// range of [SIP] replaced by free ones of this program, so that runs side
// by side (and beside a run on the bundled file) do not meet on the
// loopback. False when the file could not be written.
bool UseFreeSipPorts(const std::string& configFile);
// The bundled configuration copied into dir as ZkConfig.ini, with free SIP
// ports; its path ("" when it could not be written).
std::string BundledConfigWithFreeSipPorts(const std::string& dir);

// The scenario file of the tests (tests/sip/<name>).
std::string SippScenario(const std::string& name);

// A peer program run in the foreground under `timeout -s KILL`: it ends by
// itself, at its time limit, or when the test stops it (an early end of
// the time limit, so that `timeout` kills the peer itself, which a peer
// that ignores SIGTERM would otherwise outlive).
class Peer {
 public:
  Peer() = default;
  Peer(const std::string& program, int seconds, const std::vector<std::string>& args);
  ~Peer() { Stop(); }
  Peer(Peer&&) = default;
  Peer& operator=(Peer&&) = default;
  bool Started() const { return p_.Started(); }
  // Waits for the end; true when the peer ended with 0.
  bool Passed(int timeoutMs = 30000);
  void Stop();
  HelperProcess& Process() { return p_; }
  std::string Describe() const { return vxqtest::Describe(p_.Result()) + "\n" + p_.Result().out; }

 private:
  HelperProcess p_;
};

// SIPp on 127.0.0.1:port with the scenario, one call, at most seconds;
// extra arguments follow (a remote address for a client scenario, -s ...).
// Returns once SIPp listens.
Peer StartSipp(const std::string& scenario, uint16_t port, int seconds, const std::vector<std::string>& extra = {});
// Waits until a UDP socket is bound to the port (a peer is listening),
// looking at the kernel's socket tables rather than binding it; false at
// the time-out.
bool WaitUdpBound(uint16_t port, int timeoutMs = 10000);

// stund on 127.0.0.1:port with its second address 127.0.0.2 (altPort), for
// at most seconds.
Peer StartStund(uint16_t port, uint16_t altPort, int seconds);
// Waits until something answers UDP on the port of 127.0.0.1 with a STUN
// binding response (false at the time-out).
bool WaitStunReady(uint16_t port, int timeoutMs = 5000);

// A capture of the loopback with a BPF filter, into a file of the test.
class LoopbackCapture {
 public:
  // Starts dumpcap and waits until it captures; Ok() false (with the
  // reason in Error()) when it cannot, e.g. without capture rights.
  LoopbackCapture(const std::string& file, const std::string& filter);
  ~LoopbackCapture();
  bool Ok() const { return ok_; }
  const std::string& Error() const { return error_; }
  // Stops the capture (what was captured is in the file).
  void Stop();
  const std::string& File() const { return file_; }

 private:
  std::string file_;
  HelperProcess dumpcap_;
  bool ok_ = false;
  bool stopped_ = false;
  std::string error_;
};

// The decode-as preferences for SIP on these ports (and RTP on others).
std::vector<std::string> DecodeAs(const std::vector<uint16_t>& sipPorts, const std::vector<uint16_t>& rtpPorts = {});

}  // namespace vxqtest
