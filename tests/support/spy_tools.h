// What the monitoring tests use beside the driver: the simulator's spy
// board controls, and tshark as the independent reader of the frames the
// spy board delivered.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "modules/hwsim/hwsim_spy.h"
#include "tests/support/hwsim_client.h"

namespace vxqtest {

struct SpySim {
#define VXQTEST_SPY_MEMBER(name) decltype(&::name) name = nullptr;
  HWSIM_SPY_FUNCTIONS(VXQTEST_SPY_MEMBER)
#undef VXQTEST_SPY_MEMBER
  explicit SpySim(const HwSimClient& sim);
  bool Ok() const;
  // The records of (board, link, dir; -1 any) in order.
  std::vector<SimSpyFrameRecord> Frames(int32_t board, int32_t link, int32_t dir) const;
};

// The frame (after kind, direction, status and stamp) of a message 42.
std::vector<uint8_t> SpyFrameBytes(const SimSpyFrameRecord& r);

// Writes the frames of message-42 records as a pcap of link type 177
// (LINUX_LAPD): direction 0 as sent, 1 as received.
void WriteSpyLapdPcap(const std::string& path, const std::vector<SimSpyFrameRecord>& records);

// A frame as tshark read it from such a file.
struct SpyLapdRow {
  int dir = -1;  // frame.p2p_dir
  int sapi = -1;
  bool iframe = false;
  int ns = -1, nr = -1;
  int q931 = -1;  // message type, -1 none
  int refFlag = -1, exclusive = -1, channel = -1;  // -1 absent
  std::string calling, called;
  std::string info;
};
std::vector<SpyLapdRow> TsharkSpyLapd(const std::string& path);

// Writes the signal units of message-42 records as a pcap of link type 140
// (MTP2, no check bytes), in record order.
void WriteSpyMtp2Pcap(const std::string& path, const std::vector<SimSpyFrameRecord>& records);

// A signal unit as tshark read it from such a file (-1 / empty: absent).
struct SpyMtp2Row {
  int bsn = -1, bib = -1, fsn = -1, fib = -1, li = -1;
  int sio = -1;  // mtp3 service indicator
  int cic = -1, isup = -1;  // ISUP CIC and message type
  std::string called, calling, redirecting, originalCalled;
  int dpc = -1, opc = -1;  // the routing label's point codes as numbers
};
// standard: the mtp3 standard tshark decodes with ("ITU", "Chinese ITU").
std::vector<SpyMtp2Row> TsharkSpyMtp2(const std::string& path, const std::string& standard);

}  // namespace vxqtest
