// The driver started on simulated IP boards with SIP on the loopback: the
// configuration of a VXQ-IP60 board (RTP in the library) and of VXQ-SIP120
// boards (RTP on the board's DSP), [SIP] on free ports of 127.0.0.1 with
// the SIP log in the test's folder, and what a test waits for.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/sim_driver_fixture.h"
#include "tests/support/sip_peers.h"

namespace vxqtest {

// The entries of a /proc/self folder (task: the threads, fd: the open
// descriptors), -1 when it cannot be read.
inline int CountEntries(const char* dir) {
  DIR* d = opendir(dir);
  if (d == nullptr) return -1;
  int n = 0;
  while (readdir(d) != nullptr) ++n;
  closedir(d);
  return n;
}

// A joined thread may still be listed for a moment while the kernel
// finishes its exit: the count is awaited, not read once.
inline int TasksBecome(int n) {
  for (int i = 0; i < 5000 && CountEntries("/proc/self/task") != n; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return CountEntries("/proc/self/task");
}

struct SipBoardShape {
  std::string model = "VXQ-IP60";  // or VXQ-SIP120
  std::string keys;                // more [BoardId=n] keys
  std::string sim = "Preset=IpBoard\nChannels=4\n";
  uint32_t channels = 4;
  uint32_t protocolType = 1;  // 2: the board carries IP media channels
};

struct SipShape {
  std::vector<SipBoardShape> boards{SipBoardShape{}};
  std::string sip;  // more [SIP] keys (the test's own come first)
  uint16_t sipPort = 0;  // 0: a free one
  uint32_t logLevel = 4;
};

// True once cond holds, polling for up to ms.
inline bool WaitFor(const std::function<bool()>& cond, int ms = 10000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!cond()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

class SipDriverTest : public SimDriverTest {
 protected:
  explicit SipDriverTest(std::string stem) : SimDriverTest(std::move(stem)) {}

  // The configuration of the shape; sipPort_ and the SIP log's path set.
  SimConfig SipConfigOf(const SipShape& shape) {
    sipPort_ = shape.sipPort != 0 ? shape.sipPort : FreeUdpPort();
    sipLog_ = dir_.Path() + "/sip.log";
    rtpFirst_ = FreeUdpPortRange(64);
    SimConfig c;
    c.totalBoards = int32_t(shape.boards.size());
    std::string map;
    uint32_t appCh = 0;
    for (size_t b = 0; b < shape.boards.size(); ++b) {
      const SipBoardShape& s = shape.boards[b];
      c.boards += "[BoardId=" + std::to_string(b) + "]\nBoardModel=" + s.model +
                  "\nProtocolType=" + std::to_string(s.protocolType) + "\n" + s.keys + "\n";
      map += "AppCh[" + std::to_string(appCh) + "]=" + std::to_string(b) + ",0.." + std::to_string(s.channels - 1) + "\n";
      appCh += s.channels;
    }
    c.boards += "[AppChToBoardChTable]\nTotalAppCh=" + std::to_string(appCh) + "\n" + map + "\n";
    for (size_t b = 0; b < shape.boards.size(); ++b) {
      c.boards += "[HwSimBoard=" + std::to_string(b) + "]\n" + shape.boards[b].sim + "\n";
    }
    c.boards += "[SIP]\n" + shape.sip + "LocalSipIp=127.0.0.1\nLocalSipPort=" + std::to_string(sipPort_) +
                "\nRTPRange=" + std::to_string(rtpFirst_) + "," + std::to_string(rtpFirst_ + 63) +
                "\nLogFile=" + sipLog_ + "\nLogLevel=" + std::to_string(shape.logLevel) + "\nEventThreadNum=2\n";
    return c;
  }

  std::string SipLogText() const { return ReadWholeFile(sipLog_); }

  // Starts the driver on the shape. A free port may be taken by another
  // program before the stack binds it: the start is tried again on fresh
  // ports. With drain, what the start reported is read and dropped.
  void StartSip(const SipShape& shape = SipShape{}, int32_t tickMode = SIM_TICK_REALTIME, bool drain = true) {
    int32_t started = -1;
    for (int attempt = 0; attempt < 3 && started != 0; ++attempt) {
      started = TryStartDriver(SipConfigOf(shape), tickMode);
    }
    ASSERT_EQ(started, 0) << LastErrText();
    if (drain) {
      PollEvents();
      DrainEvents();
    }
  }

  // Waits until the channel has moved into the state (by its events, so
  // that a state passed through is seen too).
  bool WaitState(int32_t ch, uint32_t to, int ms = 15000) {
    return WaitFor(
        [&] {
          CollectStates();
          for (const Event& e : seen_) {
            if (e.ref == ch && (e.param & 0xFFFF) == to) return true;
          }
          return false;
        },
        ms);
  }

  // The states the channel moved into, in order.
  std::vector<uint32_t> StatesOf(int32_t ch) {
    CollectStates();
    std::vector<uint32_t> out;
    for (const Event& e : seen_) {
      if (e.ref == ch) out.push_back(e.param & 0xFFFF);
    }
    return out;
  }

  void CollectStates() {
    for (const Event& e : DrainEvents({E_CHG_ChState})) seen_.push_back(e);
  }

  uint16_t sipPort_ = 0;
  uint16_t rtpFirst_ = 0;
  std::string sipLog_;
  std::vector<Event> seen_;  // the state changes read so far
};

}  // namespace vxqtest
