// TUP on PCM 3 in service against the far-end switch behind ss7srv: one
// destination, PCM 3 bound, the group reset answered and every circuit idle.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "tests/support/ss7_fixture.h"
#include "tests/support/tup_far_end.h"

namespace vxqtest {

inline constexpr uint32_t kTupOpc = 0x0A0B0C, kTupDpc = 0x010203;
inline constexpr uint16_t kTupWirePcm = 5;   // the server's number for PCM 3
inline constexpr int32_t kTupBoard = 1;
inline constexpr int32_t kTupFirstBoardCh = 30;  // link 1 of board 1, timeslot 1
inline int32_t TupAppChOf(uint32_t ts) {
  return 60 * kTupBoard + kTupFirstBoardCh + int32_t(ts < 16 ? ts - 1 : ts - 2);
}

class TupInServiceTest : public Ss7DriverTest {
 protected:
  explicit TupInServiceTest(std::string stem) : Ss7DriverTest(std::move(stem)) {}

  // MTP3 usable starts the group reset, which the far end answers.
  void StartInService(const std::string& pcap = "") {
    ASSERT_TRUE(srv_.Start(-1, pcap, {"--ni", "8"})) << srv_.Error();
    ASSERT_TRUE(srv_.Ok("ignore 8 1"));
    ASSERT_NO_FATAL_FAILURE(StartSs7(Ss7Section(ServerText(srv_))));
    ASSERT_NO_FATAL_FAILURE(InService());
  }
  // The same from a driver already started against the server.
  void InService() {
    ASSERT_TRUE(Ss7ClientActive());
    ASSERT_NO_FATAL_FAILURE(PollEvents());
    ASSERT_TRUE(srv_.Ok("dpcs 0x0A0B0C:0x010203"));
    ASSERT_TRUE(srv_.Ok("l4 0 1"));
    ASSERT_TRUE(srv_.Ok("tupcic 0 " + std::to_string(kTupWirePcm) + " " + std::to_string(kTupPcm)));
    ASSERT_TRUE(Ss7WaitUntil([] { return vxq::DpcListCount == 1 && vxq::PcmLinkTable[kTupPcm].CicPcm == kTupWirePcm; }));
    ScriptReleaseAndReset(far_);
    // The link in synchronisation (board 1, link 1), then MTP3 usable.
    ASSERT_NO_FATAL_FAILURE(AwaitDelivered(sim_.SimPcmLinkStatus(kTupBoard, 1, 0)));
    ASSERT_TRUE(srv_.Ok("mtp3 0 1"));
    ASSERT_TRUE(far_.WaitFor("GRS", 17));
    for (uint32_t ts = 1; ts < 32; ++ts) {
      if (ts == 16) continue;
      ASSERT_TRUE(Ss7WaitUntil([ts] { return TqmGetChState(TupAppChOf(ts)) == S_CALL_STANDBY; })) << ts;
    }
    far_.Serve();
    DrainEvents();
  }

  // Waits until pred holds, serving the far end meanwhile. pred runs under
  // Ss7Lock: what the machines wrote before it held is then seen whole.
  bool WaitServing(const std::function<bool()>& pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
    for (;;) {
      far_.Serve();
      if (Ss7Locked(pred)) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  bool WaitState(int32_t ch, int32_t state) {
    return WaitServing([&] { return TqmGetChState(ch) == state; });
  }

  TupFarEnd far_{srv_, {8, kTupOpc, kTupDpc}, uint32_t(kTupPcm), kTupWirePcm};
};

}  // namespace vxqtest
