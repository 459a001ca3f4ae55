// The driver on the E1 fixture's boards with its SS7 client talking to
// ss7srv: board 1 link 0 (PCM 2, ISUP) carries the one signalling link, PCM
// 3 is TUP. Helpers read the client's state under Ss7Lock and wait for it.
#pragma once

#include <sys/mman.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "frame/life/driver_start.h"
#include "frame/seams/seam_call_log.h"
#include "ss7/client/ss7_handler.h"
#include "tests/support/e1_fixture.h"
#include "tests/support/sim_driver_fixture.h"
#include "tests/support/ss7srv_process.h"

namespace vxqtest {

inline constexpr int32_t kSs7Board = 1;
inline constexpr int32_t kSs7LinkOnBoard = 0;
inline constexpr uint8_t kSs7LinkPcm = uint8_t(kIsupPcm);

// [SS7] for a server text ("127.0.0.1:port-n") and this machine's address;
// PCM 2 is the ISUP PCM. [ISUP] follows with isup's keys first, then a
// fixed called-number length of 8 (a key given in isup wins).
inline std::string Ss7Section(const std::string& server, const std::string& extra = "",
                              const std::string& local = "127.0.0.2-0", const std::string& isup = "") {
  return "\n[SS7]\nSs7ServerIP=" + server + "\nLocalIP=" + local + "\nTotalIsupPcm=1\nIsupPcm[0]=LocalPcm[2]\n" + extra +
         "\n[ISUP]\n" + isup + "DefaultRcvPhoNumLen=8\n";
}

inline std::string ServerText(const Ss7SrvProcess& srv, int32_t number = 0) {
  return "127.0.0.1:" + std::to_string(srv.Port()) + "-" + std::to_string(number);
}

// Runs fn under Ss7Lock, as the poll thread runs the client.
template <class Fn>
auto Ss7Locked(Fn fn) {
  plat::CriticalSectionGuard guard(vxq::Ss7Lock);
  return fn();
}

// Waits until pred (run under Ss7Lock) holds.
inline bool Ss7WaitUntil(const std::function<bool()>& pred, int timeoutMs = 20000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (Ss7Locked(pred)) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The server is active and in service and the link is ready with its
// received MSUs enabled.
inline bool Ss7ClientActive(uint8_t server = 0) {
  return Ss7WaitUntil([server] {
    const vxq::Ss7ServerRecord& r = vxq::Ss7Servers[server];
    return r.State == vxq::S_ACTIVE && r.InService != 0 && vxq::Ss7LinkCount == 1 &&
           vxq::Ss7LinkTable[0].LinkReady != 0 && vxq::Ss7LinkTable[0].L2SendEnabled != 0;
  });
}

class Ss7DriverTest : public SimDriverTest {
 protected:
  explicit Ss7DriverTest(std::string stem) : SimDriverTest(std::move(stem)) {}

  void TearDown() override {
    vxq::SetSeamCallLog(false);
    vxq::SetSs7ClientModuleFiles(nullptr, nullptr);
    TqmCloseCti();
    srv_.Stop();
    srv2_.Stop();
    // A server that died cannot remove its shared object.
    if (shmNumber_ >= 0) {
      const char* prefix = std::getenv("VXQ_SHM_PREFIX");
      shm_unlink(("/" + std::string(prefix != nullptr ? prefix : "") + "VxqSs7Link_" + std::to_string(shmNumber_)).c_str());
    }
    SimDriverTest::TearDown();
  }

  // The fixture with its [SS7] section; every board ticks on every poll.
  void StartSs7(const std::string& ss7Section, int32_t tickMode = SIM_TICK_PER_ISR) {
    ASSERT_NO_FATAL_FAILURE(StartDriver(E1FixtureConfig("", ss7Section), tickMode));
  }

  // ss7srv (network form, link reports of every pass counted only) and the
  // driver against it, up to the active server and the ready link.
  void StartWithServer(const std::string& extraSs7 = "", const std::string& pcap = "") {
    ASSERT_TRUE(srv_.Start(-1, pcap)) << srv_.Error();
    ASSERT_TRUE(srv_.Ok("ignore 8 1"));
    ASSERT_NO_FATAL_FAILURE(StartSs7(Ss7Section(ServerText(srv_), extraSs7)));
    ASSERT_TRUE(Ss7ClientActive());
  }

  // Passes of the poll thread (each polls board 0 once).
  void Passes(uint32_t n) { ASSERT_EQ(sim_.SimWaitIsr(0, sim_.SimGetIsrCount(0) + n, kWait), 1); }

  Ss7SrvProcess srv_, srv2_;
  int32_t shmNumber_ = -1;  // the shared-memory form's object of the test
};

}  // namespace vxqtest
