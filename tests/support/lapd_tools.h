// What the ISDN tests use beside the driver: the simulator's LAPD controls,
// the ISDN module's control interface (the instance the driver loaded),
// and tshark as the independent reader of the frames the line carried.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "include/vxq_j8/hwsim_lapd.h"
#include "modules/isdn/isdn_control.h"
#include "tests/support/hwsim_client.h"

namespace vxqtest {

// The simulator's LAPD functions, resolved in the instance a client opened.
struct LapdSim {
#define VXQTEST_LAPD_MEMBER(name) decltype(&::name) name = nullptr;
  HWSIM_LAPD_FUNCTIONS(VXQTEST_LAPD_MEMBER)
#undef VXQTEST_LAPD_MEMBER
  explicit LapdSim(const HwSimClient& sim);
  bool Ok() const;
  // The records of (board, link, dir; -1 any) in order.
  std::vector<SimLapdFrame> Frames(int32_t board, int32_t link, int32_t dir) const;
};

// The ISDN module's control functions; the module file is taken from the
// build folder and must already be loaded (by the driver) for Ok().
struct IsdnModuleCtl {
#define VXQTEST_ISDN_MEMBER(name) decltype(&::name) name = nullptr;
  ISDN_CONTROL_FUNCTIONS(VXQTEST_ISDN_MEMBER)
#undef VXQTEST_ISDN_MEMBER
  IsdnModuleCtl();
  ~IsdnModuleCtl();
  IsdnModuleCtl(const IsdnModuleCtl&) = delete;
  IsdnModuleCtl& operator=(const IsdnModuleCtl&) = delete;
  bool Ok() const { return handle_ != nullptr && Dss1CtlLinks != nullptr; }

 private:
  void* handle_ = nullptr;
};

// A LAPD frame as tshark decoded it.
struct DecodedLapd {
  int sapi = -1, tei = -1;
  std::string kind;  // "I", "RR", "RNR", "REJ", "SABME", "UA", "DISC", "DM", "UI", ...
  int ns = -1, nr = -1;
  int poll = -1;     // P/F bit as tshark read it
  int q931 = -1;     // Q.931 message type, -1 none
  bool malformed = false;
  bool operator==(const DecodedLapd&) const = default;
};
std::ostream& operator<<(std::ostream& os, const DecodedLapd& d);

// A Q.931 message of an I-frame as tshark decoded it.
struct DecodedQ931 {
  int type = -1;      // message type
  int cr = -1;        // call reference value
  int cr_flag = -1;   // 1: from the side that took the call
  std::string called, calling, redirecting;
  int cause = -1;     // cause value
  int channel = -1;   // B channel number
  bool malformed = false;
};
std::ostream& operator<<(std::ostream& os, const DecodedQ931& d);
// tshark's reading of the Q.931 messages in the file, one entry per I-frame
// that carries one.
std::vector<DecodedQ931> TsharkQ931(const std::string& path);
// The message types only, in order.
std::vector<int> Q931Types(const std::vector<DecodedQ931>& messages);

// Writes the frames as a pcap of link type 203 (LAPD, no pseudo-header).
void WriteLapdPcap(const std::string& path, const std::vector<std::vector<uint8_t>>& frames);
// tshark's reading of the file, one entry per frame.
std::vector<DecodedLapd> TsharkLapd(const std::string& path);
// The bytes of records.
std::vector<std::vector<uint8_t>> FrameBytes(const std::vector<SimLapdFrame>& records);

}  // namespace vxqtest
