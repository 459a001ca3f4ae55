// What the benchmarks of IP boards share: the CPU clocks, simulated
// VXQ-IP60 boards with [SIP] on the loopback, and the driver started on
// them at free ports. Built with the tests' helpers (shared-object prefix,
// folders, free ports).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "tests/support/sim_driver_fixture.h"
#include "tests/support/sip_peers.h"
#include "vxq_j8/callctl_api.h"

namespace vxqbench {

// The clock's CPU time in seconds (CLOCK_PROCESS_CPUTIME_ID,
// CLOCK_THREAD_CPUTIME_ID).
inline double CpuSeconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The boards: perBoard channels each, one board after another in the
// channel map, and [SIP] on 127.0.0.1.
struct IpBoardSet {
  uint32_t boards = 1;
  uint32_t perBoard = 120;
  uint32_t protocolType = 1;  // 2: IP media channels
  std::string simKeys;        // more [HwSimBoard=n] keys
  uint32_t logLevel = 1;
  uint16_t sipPort = 0;   // set by StartIpDriver
  uint16_t rtpFirst = 0;  // set by StartIpDriver
  uint16_t rtpCount = 64;
};

inline vxqtest::SimConfig IpBoardsConfig(const IpBoardSet& set, const std::string& dir) {
  vxqtest::SimConfig c;
  c.totalBoards = int32_t(set.boards);
  std::string map, sims;
  for (uint32_t b = 0; b < set.boards; ++b) {
    const std::string id = std::to_string(b);
    c.boards += "[BoardId=" + id + "]\nBoardModel=VXQ-IP60\nProtocolType=" + std::to_string(set.protocolType) + "\n\n";
    map += "AppCh[" + std::to_string(b * set.perBoard) + "]=" + id + ",0.." + std::to_string(set.perBoard - 1) + "\n";
    sims += "[HwSimBoard=" + id + "]\nPreset=IpBoard\nChannels=" + std::to_string(set.perBoard) + "\n" + set.simKeys +
            "\n";
  }
  c.boards +=
      "[AppChToBoardChTable]\nTotalAppCh=" + std::to_string(set.boards * set.perBoard) + "\n" + map + "\n" + sims;
  c.boards += "[SIP]\nLocalSipIp=127.0.0.1\nLocalSipPort=" + std::to_string(set.sipPort) +
              "\nRTPRange=" + std::to_string(set.rtpFirst) + "," + std::to_string(set.rtpFirst + set.rtpCount - 1) +
              "\nLogFile=" + dir + "/sip.log\nLogLevel=" + std::to_string(set.logLevel) + "\nEventThreadNum=2\n";
  return c;
}

// The driver started on the boards, the boards ticking in real time: a
// free SIP port, the RTP range at the start of a free block of rtpCount +
// extraPorts ports (the extra ones, after the range, are the caller's).
// The reason when it did not start, else "".
inline std::string StartIpDriver(vxqtest::HwSimClient& sim, const vxqtest::TempDir& dir, IpBoardSet& set,
                                 uint16_t extraPorts = 0) {
  if (!sim.Ok()) return sim.Error();
  set.rtpFirst = vxqtest::FreeUdpPortRange(uint16_t(set.rtpCount + extraPorts));
  if (set.rtpFirst == 0) return "no free range of RTP ports";
  sim.SimReset();
  set.sipPort = vxqtest::FreeUdpPort();
  const std::string file = dir.Write("ZkConfig.ini", vxqtest::SimConfigText(IpBoardsConfig(set, dir.Path()), dir.Path()));
  if (TqmStartCti(file.c_str(), nullptr) != 0) return "start: " + vxqtest::LastErrText();
  if (sim.SimSetTickMode(-1, SIM_TICK_REALTIME) != 0) return "tick mode";
  return "";
}

}  // namespace vxqbench
