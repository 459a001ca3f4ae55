// The raw MSU queue of the SS7 monitor, filled through the whole monitoring
// path: signal units put on a monitoring board's signalling-link pair go
// through the frame ring, the MTP2 monitor and the merge to the dispatch,
// which queues each MSU for TqmGetSs7SpyMsu and posts E_RCV_Ss7SpyMsu when
// [SS7Spy] bOpenSpySS7Msu is 1, and does neither when it is 0.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "monitor/ss1_monitor.h"
#include "monitor/spy_tables.h"
#include "tests/support/isup_vectors.h"
#include "tests/support/sim_driver_fixture.h"
#include "tests/support/spy_tools.h"
#include "vxq_j8/spy_api.h"
#include "vxq_j8/vxq_j8.h"

namespace {

using Bytes = std::vector<uint8_t>;
using vxqtest::Event;

constexpr int32_t kBoard = 0;
constexpr int32_t kLinkPair = 0;  // PCMs 0 and 1: the signalling link
constexpr int kBatch = 25;        // signal units put on between two ticks

// Board 0 monitors one signalling link (PCMs 0, 1) and the 30 circuits of
// CIC-PCM 0 (PCMs 2, 3).
vxqtest::SimConfig QueueConfig(int open) {
  std::string s =
      "[BoardId=0]\nBoardModel=VXQ-SPY4\nPcmNumber=4\nPcmSSx[0]=7\nPcmSSx[1]=7\nPcmSSx[2]=7\nPcmSSx[3]=7\n"
      "\n[AppChToBoardChTable]\nTotalAppCh=120\nAppCh[0]=0,0..119\n\n[PcmInfo]\nTotalPcm=4\n"
      "Pcm[0]=0,0\nPcm[1]=0,1\nPcm[2]=0,2\nPcm[3]=0,3\n"
      "\n[HwSimBoard=0]\nPreset=E1\nSpy=1\nCardType=0\nPcmLinks=4\nPcmSSxMode=7\nPcmTs16UseMode=1\nCapsAdd=0x0a\n"
      "\n[SpyPcm]\nTotalSpyPcm=2\nSpyPCM[0]=Pcm[0],Pcm[1]\nSpyPCM[1]=Pcm[2],Pcm[3]\n"
      "\n[SS7Spy]\nbOpenSpySS7Msu=" +
      std::to_string(open) +
      "\nTotalSpyLinkSet=1\nSpyLinkSet[0]=SpyPcm[0]\nSpyLinkSet[0].SpyIsupCICPcm[0]=SpyPcm[1]\n"
      "\n[AppSpyCICTable]\nTotalAppSpyCIC=30\nAppSpyCIC[0]=SpyPcm[1],0..29\n";
  return vxqtest::SimConfig{.totalBoards = 1, .clock = 1, .system = "", .boards = s};
}

// A short ISUP MSU (16 octets) numbered n, on a CIC of a CIC-PCM no link
// set names: the monitor locates no circuit for it.
Bytes FillerMsu(int n) {
  const uint16_t cic = uint16_t(5 << 5 | 1);
  return {0x85, 0x0C, 0x0B, 0x0A, 0x03, 0x02, 0x01, 0x01, uint8_t(cic), uint8_t(cic >> 8),
          0x2C, uint8_t(n), uint8_t(n >> 8), 0x5A, 0xA5, 0x00};
}

class Ss7SpyQueueTest : public vxqtest::SimDriverTest {
 protected:
  Ss7SpyQueueTest() : SimDriverTest("spyq") {}

  void Up(int open) {
    ASSERT_NO_FATAL_FAILURE(StartDriver(QueueConfig(open), SIM_TICK_MANUAL));
    ASSERT_TRUE(spy_.Ok());
    for (int32_t link = 0; link < 4; ++link) ASSERT_NO_FATAL_FAILURE(AwaitDelivered(sim_.SimPcmLinkStatus(kBoard, link, 0)));
    ASSERT_NO_FATAL_FAILURE(PollEvents());
    ASSERT_NO_FATAL_FAILURE(PollEvents(E_RCV_Ss7SpyMsu));  // a driver-wide event: not among all the others
    StepTicks(kBoard, 2);
    vxqtest::DrainEvents();
  }
  // The MSUs on the link towards the monitored side, as a sending MTP2
  // puts them on (FSN counted on, LI capped at 63), kBatch between two ticks.
  // The E_RCV_Ss7SpyMsu events they bring are counted into events_.
  void PutOn(const std::vector<Bytes>& msus) {
    for (size_t i = 0; i < msus.size(); ++i) {
      const Bytes& m = msus[i];
      fsn_ = uint8_t((fsn_ + 1) & 0x7F);
      stamp_ += 64;
      Bytes d = {16, 0, 0, uint8_t(stamp_), uint8_t(stamp_ >> 8), uint8_t(stamp_ >> 16), uint8_t(stamp_ >> 24),
                 0xFF, uint8_t(fsn_ | 0x80), uint8_t(m.size() < 63 ? m.size() : 63)};
      d.insert(d.end(), m.begin(), m.end());
      ASSERT_EQ(spy_.SimSpyFrame(kBoard, kLinkPair, d.data(), uint16_t(d.size())), 0);
      if ((i + 1) % kBatch == 0 || i + 1 == msus.size()) {
        ASSERT_NO_FATAL_FAILURE(StepTicks(kBoard, 2));
        events_ += vxqtest::DrainEvents({E_RCV_Ss7SpyMsu}).size();
      }
    }
  }
  // Ticks on (draining events) until pred holds.
  bool WaitFor(const std::function<bool()>& pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      StepTicks(kBoard, 1);
      events_ += vxqtest::DrainEvents({E_RCV_Ss7SpyMsu}).size();
    }
    return true;
  }
  static std::vector<Bytes> Queued() {
    std::vector<Bytes> out;
    uint8_t* msu = nullptr;
    for (int32_t n; (n = TqmGetSs7SpyMsu(&msu)) > 0;) out.emplace_back(msu, msu + n);
    return out;
  }

  vxqtest::SpySim spy_{sim_};
  uint8_t fsn_ = 127;
  uint32_t stamp_ = 0;
  size_t events_ = 0;
};

// The queue holds 2000 MSUs: the next is refused, and the application still
// hears of it; the monitor follows the refused MSU all the same. Taken out,
// the 2000 come back whole and in order, and the queue takes MSUs again.
TEST_F(Ss7SpyQueueTest, TheQueueHolds2000MsusAndRefusesTheNextButStillPostsIt) {
  ASSERT_NO_FATAL_FAILURE(Up(1));
  std::vector<Bytes> msus;
  for (int n = 0; n < int(vxq::kSpyMsuQueueMsus); ++n) msus.push_back(FillerMsu(n));
  const Bytes iam = vxqtest::IamVector(1, "12345", "5550001");  // CIC-PCM 0, timeslot 1: monitored CIC 0
  msus.push_back(iam);
  ASSERT_NO_FATAL_FAILURE(PutOn(msus));
  ASSERT_TRUE(WaitFor([&] { return events_ >= msus.size(); })) << events_;
  ASSERT_TRUE(WaitFor([] { return SpyGetState(0) == vxq::kSpySetup; }));
  EXPECT_EQ(events_, msus.size());
  const std::vector<Bytes> queued = Queued();
  ASSERT_EQ(queued.size(), size_t(vxq::kSpyMsuQueueMsus));
  for (size_t i = 0; i < queued.size(); ++i) ASSERT_EQ(queued[i], msus[i]) << i;
  // Emptied, it takes the next MSU.
  const Bytes after = FillerMsu(9999);
  ASSERT_NO_FATAL_FAILURE(PutOn({after}));
  ASSERT_TRUE(WaitFor([&] { return events_ >= msus.size() + 1; }));
  EXPECT_EQ(Queued(), std::vector<Bytes>{after});
}

// With bOpenSpySS7Msu=0 the monitor still follows the MSUs, but none is
// queued and no E_RCV_Ss7SpyMsu is posted.
TEST_F(Ss7SpyQueueTest, WithoutTheQueueNothingIsQueuedOrPosted) {
  ASSERT_NO_FATAL_FAILURE(Up(0));
  std::vector<Bytes> msus;
  for (int n = 0; n < 2 * kBatch; ++n) msus.push_back(FillerMsu(n));
  msus.push_back(vxqtest::IamVector(1, "12345", "5550001"));
  ASSERT_NO_FATAL_FAILURE(PutOn(msus));
  ASSERT_TRUE(WaitFor([] { return SpyGetState(0) == vxq::kSpySetup; }));
  StepTicks(kBoard, 2);
  events_ += vxqtest::DrainEvents({E_RCV_Ss7SpyMsu}).size();
  EXPECT_EQ(events_, 0u);
  uint8_t* msu = nullptr;
  EXPECT_EQ(TqmGetSs7SpyMsu(&msu), 0);
}

}  // namespace
