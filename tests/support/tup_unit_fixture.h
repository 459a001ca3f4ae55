// TUP's tables built over a PCM table of the test's own (no board, no
// server): PCM 0 TUP carrying its signalling link on timeslot 16, PCM 1 TUP
// with timeslot 16 unused, PCM 2 ISUP, PCM 3 SS1; one destination (DPC 200,
// OPC 100) whose send queue the test reads back.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "e1/pcm/pcm_link_table.h"
#include "frame/queues/msg_fifo.h"
#include "frame/seams/seam_call_log.h"
#include "ss7/client/ss7_client.h"
#include "ss7/tup/tup_codec.h"
#include "ss7/tup/tup_config.h"
#include "ss7/tup/tup_tables.h"
#include "tests/support/ini_fixture.h"
#include "tests/support/tup_wire.h"

namespace vxqtest {

inline constexpr uint32_t kUnitLinkPcm = 0, kUnitTupPcm = 1, kUnitIsupPcm = 2, kUnitSs1Pcm = 3;
inline constexpr char kUnitTup[] = "DefaultRcvPhoNumLen=8\n";

class TupUnitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    using namespace vxq;
    TotalPcm = 4;
    for (int32_t p = 0; p < TotalPcm; ++p) {
      PcmLinkRecord& r = PcmLinkTable[p];
      std::memset(&r, 0, sizeof r);
      r.Board = -1;
      for (int32_t& ch : r.TsToBoardCh) ch = -1;
      r.InUse = 1;
      r.PcmSignalingMode = p == int32_t(kUnitSs1Pcm) ? PCM_SS1 : PCM_SS7;
      r.Ss7SignalingTs = 16;
      r.Ts16UseMode = p == int32_t(kUnitLinkPcm) ? 0 : 1;
      r.Ss7UserPart = p == int32_t(kUnitIsupPcm) ? 1 : 0;
      r.Ss7CircuitMap = 0xFFFEFFFEu;  // every timeslot but 0 and 16
      r.Ss7CircuitRangeCount = Ss7CircuitRuns(r.Ss7CircuitMap, r.Ss7CircuitRanges);
      r.CicPcm = 0xFFFF;
    }
    DpcRecord& d = DpcList[0];
    d.Dpc[0] = 200, d.Dpc[1] = d.Dpc[2] = 0;
    d.Opc[0] = 100, d.Opc[1] = d.Opc[2] = 0;
    d.DpcValue = 200;
    d.OpcValue = 100;
    ASSERT_EQ(FifoCreate(&d.Q_C4T, 2000, 40960, 274, "DpcList[0].Q_C4T"), 1);
    d.Q_C4TCreated = 1;
    DpcListCount = 1;
    AutoHandleTup = 1;
  }

  void TearDown() override {
    using namespace vxq;
    SetSeamCallLog(false);
    TupStop();
    TupClearConfig();
    FifoFree(&DpcList[0].Q_C4T);
    DpcList[0].Q_C4TCreated = 0;
    DpcListCount = 0;
    TotalPcm = 0;
    AutoHandleTup = 1;
  }

  // TupStart over the [TUP] section given (keys only).
  uint32_t Start(const std::string& keys = kUnitTup) {
    file_ = dir_.Write("ZkConfig.ini", "[TUP]\n" + keys);
    return vxq::TupStart(file_.c_str(), 8);
  }
  // The server binds a PCM: its number in CICs becomes cicPcm.
  static void Bind(uint32_t pcm, uint16_t cicPcm) { vxq::PcmLinkTable[pcm].CicPcm = cicPcm; }

  // Every MSU queued so far, taken.
  static std::vector<std::vector<uint8_t>> Sent() {
    std::vector<std::vector<uint8_t>> out;
    uint8_t buf[512];
    uint8_t type = 0;
    while (uint16_t n = vxq::FifoPop(&vxq::DpcList[0].Q_C4T, &type, buf, sizeof buf)) out.emplace_back(buf, buf + n);
    return out;
  }

  // An MSU as the client hands it to TUP: label towards us, the CIC with
  // the local PCM.
  static std::vector<uint8_t> Incoming(TupMsg m, uint32_t pcm, uint32_t ts) {
    m.cic = TupCic(pcm, ts);
    return TupEncode(TupLabel{8, 100, 200}, m);
  }

  TempDir dir_;
  std::string file_;
};

}  // namespace vxqtest
