// ISUP on the E1 fixture against ss7srv: [SS7] names PCMs 2 (board 1's
// first link) and 8 (no board) as ISUP; helpers start the driver, give the
// server a destination and a CIC base, and read back the MSUs the server got.
#pragma once

#include <string>
#include <vector>

#include "ss7/isup/isup_machine.h"
#include "ss7/isup/isup_tables.h"
#include "tests/support/isup_vectors.h"
#include "tests/support/ss7_fixture.h"

namespace vxqtest {

// Board 1's first link: timeslot t (1..15) is board channel t - 1.
inline int32_t AppChOfTs(uint32_t ts) { return kSs7Board * kE1ChannelsPerBoard + int32_t(ts < 16 ? ts - 1 : ts - 2); }

// [SS7] naming PCMs 2 and 8 as ISUP, then [ISUP] with its keys first.
inline std::string IsupSections(const Ss7SrvProcess& srv, const std::string& isup) {
  return "\n[SS7]\nSs7ServerIP=" + ServerText(srv) +
         "\nLocalIP=127.0.0.2-0\nTotalIsupPcm=2\nIsupPcm[0]=LocalPcm[2]\nIsupPcm[1]=LocalPcm[8]\n\n[ISUP]\n" + isup +
         "DefaultRcvPhoNumLen=8\n";
}

class IsupTest : public Ss7DriverTest {
 public:
  IsupTest() : Ss7DriverTest("isup") {}

  void StartIsup(const std::string& isup = "", const std::string& pcap = "", int32_t tickMode = SIM_TICK_PER_ISR) {
    ASSERT_TRUE(srv_.Start(-1, pcap)) << srv_.Error();
    ASSERT_TRUE(srv_.Ok("ignore 8 1"));
    ASSERT_NO_FATAL_FAILURE(StartSs7(IsupSections(srv_, isup), tickMode));
    ASSERT_TRUE(Ss7ClientActive());
  }
  // One destination with the user parts' sending enabled.
  void Destination(uint32_t opc, uint32_t dpc) {
    ASSERT_TRUE(srv_.Ok("dpcs " + std::to_string(opc) + ":" + std::to_string(dpc)));
    ASSERT_TRUE(srv_.Ok("l4 0 1"));
    ASSERT_TRUE(Ss7WaitUntil([&] {
      return vxq::DpcListCount == 1 && vxq::DpcList[0].OpcValue == opc && vxq::DpcList[0].L4SendEnabled != 0;
    }));
  }
  void Base(int32_t pcm, uint32_t base) {
    ASSERT_TRUE(srv_.Ok("isupbase 0 " + std::to_string(pcm) + " " + std::to_string(base)));
    ASSERT_TRUE(Ss7WaitUntil([&] { return vxq::PcmLinkTable[pcm].CicPcm == 0; }));
  }
  // The MSUs the server received from the client (code 5), from index on.
  std::vector<IsupBytes> SentMsus(size_t from = 0) {
    std::vector<IsupBytes> out;
    for (const Ss7SrvRx& r : srv_.ReceivedOf(5)) {
      if (r.msg.size() >= 4) out.emplace_back(r.msg.begin() + 4, r.msg.end());
    }
    return from < out.size() ? std::vector<IsupBytes>(out.begin() + long(from), out.end()) : std::vector<IsupBytes>{};
  }
  static vxq::IsupCicRecord* Cic(int32_t pcm, uint32_t ts) { return vxq::IsupCicOf(uint32_t(pcm), ts); }

  // On manual ticks: one destination, the CIC base of PCM 2, its link in
  // synchronisation and MTP3 usable; the far end answers the two group
  // resets and every circuit of PCM 2 is idle.
  void StartInService(uint32_t opc = 0x0A0B0C, uint32_t dpc = 0x010203) {
    ASSERT_NO_FATAL_FAILURE(StartIsup("", "", SIM_TICK_MANUAL));
    ASSERT_NO_FATAL_FAILURE(InService(opc, dpc));
  }
  // The same from a driver already started against the server.
  void InService(uint32_t opc = 0x0A0B0C, uint32_t dpc = 0x010203) {
    ASSERT_NO_FATAL_FAILURE(PollEvents());
    for (uint16_t code : {E_CHG_RemoteChBlock, E_CHG_RemotePCMBlock}) ASSERT_NO_FATAL_FAILURE(PollEvents(code));
    ASSERT_NO_FATAL_FAILURE(Destination(opc, dpc));
    ASSERT_NO_FATAL_FAILURE(Base(kIsupPcm, 0));
    AwaitDelivered(sim_.SimPcmLinkStatus(kSs7Board, kSs7LinkOnBoard, 0x0000));
    Ss7Locked([] { vxq::IsupOnTimer(); });
    ASSERT_TRUE(srv_.Ok("mtp3 0 1"));
    ASSERT_TRUE(srv_.WaitForCode(5, 2));
    for (const IsupBytes& m : SentMsus()) {
      ASSERT_EQ(m[10], 23);
      Far(IsupMsuOf(uint16_t(m[8]), 0x29, {1, 3, 14, 0x00, 0x00}));
    }
    ASSERT_TRUE(Ss7WaitUntil([] {
      return Cic(kIsupPcm, 31)->CallData.ChState == S_CALL_STANDBY &&
             Cic(kIsupPcm, 1)->CallData.ChState == S_CALL_STANDBY;
    }));
    DrainEvents();
  }
  // The far end sends an MSU on PCM 2.
  void Far(const IsupBytes& msu) { ASSERT_TRUE(srv_.Ok("msu 2 " + HexOf(msu))); }
  // Waits until the circuit of PCM 2's timeslot is in the state.
  static bool WaitState(uint32_t ts, uint16_t state) {
    return Ss7WaitUntil([ts, state] { return Cic(kIsupPcm, ts)->CallData.ChState == state; });
  }
};

}  // namespace vxqtest
