// Trunk monitoring's configuration through the driver's start on simulated
// monitoring boards: every refusal with its exact text and code, the tables
// a good configuration builds, a stop and a restart, and the circuit-state
// reports of the tick (first report, loss of synchronisation, event output
// off).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "e1/pcm/pcm_link_table.h"
#include "frame/api/last_error.h"
#include "frame/events/app_events.h"
#include "frame/life/driver_start.h"
#include "frame/queues/msg_fifo.h"
#include "frame/tables/shared_word.h"
#include "monitor/spy_start.h"
#include "monitor/spy_tables.h"
#include "tests/support/sim_driver_fixture.h"
#include "vxq_j8/vxq_j8.h"

namespace {

using vxqtest::Event;
using vxqtest::LastErrText;

// Board 0: a monitoring board of 8 links: PCMs 0, 1 ISDN, 2..5 SS7, 6, 7
// SS1. Board 1: an ordinary E1 board (PCMs 8, 9). Board 2: a T1 monitoring
// board (PCMs 10, 11, SS7). Board 3: a monitoring board whose links carry
// 31 channels each (PCMs 12, 13, SS7).
std::string Boards(const std::string& monitoring) {
  std::string s =
      "[BoardId=0]\nBoardModel=VXQ-SPY4\n\n[BoardId=1]\nBoardModel=VXQ-E1-2\nPcmNumber=2\nPcmSSx[0]=1\nPcmSSx[1]=1\n"
      "\n[BoardId=2]\nBoardModel=VXQ-E1-2\nPcmNumber=2\nPcmSSx[0]=7\nPcmSSx[1]=7\n"
      "\n[BoardId=3]\nBoardModel=VXQ-E1-2\nPcmNumber=2\nPcmSSx[0]=7\nPcmSSx[1]=7\n"
      "\n[AppChToBoardChTable]\nTotalAppCh=240\nAppCh[0]=0,0..239\n\n[PcmInfo]\nTotalPcm=14\n";
  for (int p = 0; p < 8; ++p) s += "Pcm[" + std::to_string(p) + "]=0," + std::to_string(p) + "\n";
  s += "Pcm[8]=1,0\nPcm[9]=1,1\nPcm[10]=2,0\nPcm[11]=2,1\nPcm[12]=3,0\nPcm[13]=3,1\n";
  s += "\n[HwSimBoard=0]\nPreset=E1\nSpy=1\nPcmLinks=8\n";
  const int modes[8] = {0, 0, 7, 7, 7, 7, 1, 1};
  const int types[8] = {7, 7, 6, 6, 6, 6, 4, 4};
  for (int l = 0; l < 8; ++l) {
    s += "PcmSSxMode[" + std::to_string(l) + "]=" + std::to_string(modes[l]) + "\nPcmChType[" + std::to_string(l) +
         "]=" + std::to_string(types[l]) + "\n";
  }
  s += "\n[HwSimBoard=1]\nPreset=E1\nPcmLinks=2\n";
  s += "\n[HwSimBoard=2]\nPreset=E1\nSpy=1\nCardType=1\nPcmLinks=2\nPcmSSxMode=7\nPcmTsMap[0]=1..24=0\n"
       "PcmTsMap[1]=1..24=24\nChannels=48\nPcmChType=6\n";
  s += "\n[HwSimBoard=3]\nPreset=E1\nSpy=1\nPcmLinks=2\nPcmSSxMode=7\nPcmTsMap[0]=1..31=0\nPcmTsMap[1]=1..31=31\n"
       "Channels=62\nPcmChType=6\n";
  return s + "\n" + monitoring;
}

vxqtest::SimConfig Config(const std::string& monitoring) {
  return vxqtest::SimConfig{.totalBoards = 4, .clock = 1, .system = "", .boards = Boards(monitoring)};
}

constexpr char kTrunks[] = "[SpyPcm]\nTotalSpyPcm=5\nSpyPCM[0]=Pcm[0],Pcm[1]\nSpyPCM[1]=Pcm[2],Pcm[3]\n"
                           "SpyPCM[2]=Pcm[4],Pcm[5]\nSpyPCM[3]=Pcm[6],Pcm[7]\nSpyPCM[4]=Pcm[12],Pcm[13]\n";
constexpr char kOneLink[] = "[SS7Spy]\nTotalSpyLinkPcm=1\nSpyLinkPcm[0]=SpyPcm[1]\n";

class SpyConfigTest : public vxqtest::SimDriverTest {
 protected:
  SpyConfigTest() : SimDriverTest("spycfg") {}

  std::string Header() const {
    return "fail to start RiRuv driver\xEF\xBC\x9A" "following errors in configuration file are detected:\n\n" +
           dir_.Path() + "/ZkConfig.ini\n[SpyPcm]\n";
  }
};

// The reading's refusals are one table in monitor/spy_config_test.cpp; here
// the start fails with them, and with those that need the boards' channels
// and card types.
TEST_F(SpyConfigTest, ARefusalStopsTheStartWithItsText) {
  struct Case {
    const char* name;
    std::string sections;
    std::string line;    // after the header
    bool whole = false;  // the line is the whole text
  };
  const std::string t1 = "[SpyPcm]\nTotalSpyPcm=1\nSpyPCM[0]=Pcm[10],Pcm[11]\n[SS7Spy]\nTotalSpyLinkPcm=1\n"
                         "SpyLinkPcm[0]=SpyPcm[0]\n[AppSpyCICTable]\n";
  const std::vector<Case> cases = {
      {"no TotalSpyPcm", "", "\"TotalSpyPcm\"=0 is invalid! "},
      {"a range to 30 on T1", t1 + "TotalAppSpyCIC=31\nAppSpyCIC[0]=SpyPcm[0],0..30\n",
       "\"AppSpyCIC[0]=SpyPcm[0],0..30\"  parameter out of range!", true},
      // A T1 trunk has no channels on slots 24..29, which the single form names.
      {"a slot without channels", t1 + "TotalAppSpyCIC=1\nAppSpyCIC[0]=SpyPcm[0],24\n",
       "\"AppSpyCIC[0]=SpyPcm[0],24\"  parameter out of range!", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(TqmStartCti(WriteConfig(Config(c.sections)).c_str(), nullptr), -1);
    EXPECT_EQ(TqmGetLastErrCode(), 0);
    EXPECT_EQ(LastErrText(), c.whole ? c.line : Header() + c.line);
  }
}

TEST_F(SpyConfigTest, AGoodConfigurationBuildsTheTables) {
  const std::string sections = std::string(kTrunks) +
                               "[SS7Spy]\nbOpenSpySS7Msu=1\nTotalCicMap=1\nTotalSpyLinkSet=1\n"
                               "SpyLinkSet[0]=SpyPcm[1]+SpyPcm[2]\nSpyLinkSet[0].SpyCICPcm[0]=SpyPcm[4]\n"
                               "SpyLinkSet[0].SpyIsupCICPcm[7]=SpyPcm[2]\n"
                               "CicMap[0]=[1.2.3][4.5.6][7][8]-[12][9]\n"
                               "[AppSpyCICTable]\nTotalAppSpyCIC=64\nAppSpyCIC[0]=SpyPcm[4],0..30\n"
                               "AppSpyCIC[31]=SpyPcm[0],3\nAppSpyCIC[32]=SpyPcm[3],0..29\nAppSpyCIC[62]=SpyPcm[0],3\n"
                               "AppSpyCIC[63]=SpyPcm[1],29\n";
  ASSERT_EQ(TqmStartCti(WriteConfig(Config(sections)).c_str(), nullptr), 0) << LastErrText();
  EXPECT_EQ(LastErrText().find("fail to start"), std::string::npos);
  ASSERT_EQ(vxq::TotalSpyPcm, 5);
  const uint16_t kinds[5] = {vxq::SPY_ISDN, vxq::SPY_SS7_LINK, vxq::SPY_SS7_LINK, vxq::SPY_SS1, vxq::SPY_SS7_CIRCUITS};
  for (int n = 0; n < 5; ++n) EXPECT_EQ(vxq::SpyPcmTable[n].Kind, kinds[n]) << n;
  EXPECT_EQ(vxq::IsdnSpyOn, 1u);
  EXPECT_EQ(vxq::Ss7SpyOn, 1u);
  EXPECT_EQ(vxq::Ss1SpyOn, 1u);
  EXPECT_EQ(vxq::IsdnSpyList.Count, 1u);
  EXPECT_EQ(vxq::SpyPcmTable[0].IsdnIndex, 0);
  EXPECT_EQ(vxq::Ss1SpyList.Count, 1u);
  ASSERT_EQ(vxq::TotalSpyLinkSet, 1);
  const vxq::SpyLinkSetRecord& set = vxq::SpyLinkSetTable[0];
  EXPECT_EQ(set.LinkPcmCount, 2u);
  EXPECT_EQ(set.LinkPcm[0], &vxq::SpyPcmTable[1]);
  EXPECT_EQ(set.LinkPcm[1], &vxq::SpyPcmTable[2]);
  EXPECT_EQ(vxq::SpyLinkPcmTotal, 2u);
  ASSERT_EQ(set.TupCount, 1u);
  EXPECT_EQ(set.TupCicPcm[0], 0u);
  EXPECT_EQ(set.TupSpyPcm[0], 4u);
  ASSERT_EQ(set.IsupCount, 1u);
  EXPECT_EQ(set.IsupCicPcm[0], 7u);
  EXPECT_EQ(set.IsupSpyPcm[0], 2u);
  ASSERT_EQ(vxq::TotalCicMap, 1);
  const vxq::CicMapRecord& m = vxq::CicMapTable[0];
  EXPECT_EQ(std::vector<int32_t>({m.Dpc[0], m.Dpc[1], m.Dpc[2], m.Opc[0], m.Opc[1], m.Opc[2], m.CicPcm, m.CicTs,
                                  m.Pcm, m.Ts}),
            std::vector<int32_t>({1, 2, 3, 4, 5, 6, 7, 8, 12, 9}));
  EXPECT_EQ(vxq::bOpenSpySS7Msu, 1u);
  // The PCMs know their trunk and direction.
  EXPECT_EQ(vxq::PcmLinkTable[6].SpyPcm, 3);
  EXPECT_EQ(vxq::PcmLinkTable[7].SpyDirection, 1);
  EXPECT_EQ(vxq::PcmLinkTable[8].SpyPcm, vxq::kSpyNoPcm);
  // The range of 31 slots on the 31-channel trunk, the next key after it,
  // and the later of two CICs on one slot.
  EXPECT_EQ(vxq::AppSpyCicTable[30].SpyPcmNo, 4u);
  EXPECT_EQ(vxq::AppSpyCicTable[30].Slot, 30u);
  EXPECT_EQ(vxq::SpyPcmTable[4].Slots[30].AppCic, 30u);
  EXPECT_EQ(vxq::AppSpyCicTable[31].SpyPcmNo, 0u);
  EXPECT_EQ(vxq::SpyPcmTable[0].Slots[3].AppCic, 62u);
  // The slots and their two channels: board channel c and c + the PCM's channel count.
  const vxq::SpyTimeslotRecord& s = vxq::SpyPcmTable[3].Slots[0];
  EXPECT_EQ(s.Kind, vxq::SPY_SS1);
  ASSERT_NE(s.Ch0, nullptr);
  EXPECT_EQ(s.Ch0->BoardCh, 180u);
  EXPECT_EQ(s.Ch1->BoardCh, 210u);
  EXPECT_EQ(s.ActiveCh, s.Ch0);
  EXPECT_EQ(s.Ch0->SpyTimeslot, 0);
  EXPECT_EQ(s.Ch1->SpyPcm, 3);
  EXPECT_EQ(s.Ch1->SpyChIdle, 1u);
  EXPECT_EQ(s.MixOnBoard, 1u);  // the model mixes on board
  EXPECT_EQ(vxq::SpyPcmTable[4].Slots[30].Ch1->BoardCh, 61u);
  EXPECT_EQ(vxq::SpyPcmTable[4].Slots[0].MixOnBoard, 0u);
  EXPECT_EQ(vxq::SpyPcmTable[1].Slots[29].Kind, vxq::SPY_SS7_LINK);
  EXPECT_EQ(vxq::SpyPcmTable[0].Slots[0].Kind, vxq::SPY_ISDN);
  EXPECT_EQ(vxq::SpyPcmTable[0].Slots[0].LastState, vxq::kSpyNone);
  EXPECT_EQ(TqmGetChState(s.Ch0->AppCh), 0);

  // Stop twice, then start again from the same file.
  ASSERT_EQ(TqmCloseCti(), 1);
  vxq::StopSpy();
  EXPECT_EQ(vxq::TotalSpyPcm, 0);
  EXPECT_EQ(vxq::SpyPcmTable, nullptr);
  EXPECT_EQ(vxq::PcmLinkTable[6].SpyPcm, vxq::kSpyNoPcm);
  ASSERT_EQ(TqmStartCti(WriteConfig(Config(sections)).c_str(), nullptr), 0) << LastErrText();
  EXPECT_EQ(vxq::TotalSpyPcm, 5);
}

TEST_F(SpyConfigTest, TheTickReportsCircuitStatesAndSynchronisationLoss) {
  const std::string sections = std::string(kTrunks) + kOneLink +
                               "[AppSpyCICTable]\nTotalAppSpyCIC=2\nAppSpyCIC[0]=SpyPcm[2],0\nAppSpyCIC[1]=SpyPcm[1],1\n";
  ASSERT_NO_FATAL_FAILURE(StartDriver(Config(sections), SIM_TICK_MANUAL));
  // The links come into synchronisation (a link reads out of sync until its first status).
  for (int32_t link = 0; link < 8; ++link) ASSERT_NO_FATAL_FAILURE(AwaitDelivered(sim_.SimPcmLinkStatus(0, link, 0)));
  // Event output is off until the application sets it up: nothing is
  // posted and nothing is taken as reported.
  Settle();
  {
    plat::CriticalSectionGuard hold(vxq::SpyLock);
    EXPECT_EQ(vxq::EventWorkMode.load(), 0u);
    EXPECT_EQ(vxq::SpyPcmTable[2].Slots[0].LastState, vxq::kSpyNone);
    // Switched on between two ticks.
    ASSERT_NO_FATAL_FAILURE(PollEvents());
    ASSERT_NO_FATAL_FAILURE(PollEvents(E_CHG_SpyState));
  }
  Settle();
  EXPECT_EQ(vxqtest::DrainEvents({E_CHG_SpyState}),
            (std::vector<Event>{{E_CHG_SpyState, 0, 0xFFFF0000u}, {E_CHG_SpyState, 1, 0xFFFF0000u}}));
  // A PCM of the link trunk out of synchronisation for more than 80 ticks:
  // its circuits read 11; the circuit-only trunk keeps its own state.
  ASSERT_NE(sim_.SimPcmLinkStatus(0, 3, 2), 0u);
  for (int i = 0; i < 200 && vxq::LoadShared(vxq::PcmLinkTable[3].TicksSinceSyncChange) < 81; ++i) Settle();
  Settle();
  EXPECT_EQ(vxqtest::DrainEvents({E_CHG_SpyState}), (std::vector<Event>{{E_CHG_SpyState, 1, 11}}));
  EXPECT_EQ(TqmGetChState(vxq::SpyPcmTable[1].Slots[1].Ch0->AppCh), 11);
  ASSERT_NO_FATAL_FAILURE(AwaitDelivered(sim_.SimPcmLinkStatus(0, 3, 0)));
  Settle();
  EXPECT_EQ(vxqtest::DrainEvents({E_CHG_SpyState}), (std::vector<Event>{{E_CHG_SpyState, 1, 11u << 16}}));
  EXPECT_EQ(vxq::LoadShared(vxq::SpyPcmTable[1].Dir[1].LinkUp), 1);
}

// The raw MSUs: the application's reader beside the poll thread's writer
// (here the test's own thread) gets every MSU whole and in order, in a
// buffer of its own that the next push cannot touch.
TEST_F(SpyConfigTest, TheMsuReaderGetsEveryMsuWholeBesideTheWriter) {
  const std::string sections = std::string(kTrunks) + kOneLink + "[AppSpyCICTable]\nTotalAppSpyCIC=1\nAppSpyCIC[0]=SpyPcm[1],0\n";
  ASSERT_NO_FATAL_FAILURE(StartDriver(Config(sections), SIM_TICK_MANUAL));
  uint8_t* msu = nullptr;
  EXPECT_EQ(TqmGetSs7SpyMsu(&msu), 0);  // empty
  constexpr int kMsus = 4000;  // twice what the queue holds
  auto length = [](int i) { return 1 + (i * 7) % 273; };
  auto byte = [](int i, int j) { return uint8_t(i * 31 + j); };
  std::atomic<int> taken{0};
  std::atomic<int> refused{0};
  std::thread writer([&] {
    std::vector<uint8_t> m(273);
    for (int i = 0; i < kMsus; ++i) {
      // Never more than a queue's worth ahead of the reader: nothing is refused.
      while (i - taken.load() > 40) std::this_thread::yield();
      for (int j = 0; j < length(i); ++j) m[size_t(j)] = byte(i, j);
      refused += vxq::FIFOPush(&vxq::Q_SPYSS7, 7, uint16_t(length(i)), m.data()) == 1 ? 0 : 1;
    }
  });
  int bad = 0;
  for (int i = 0; i < kMsus && bad == 0;) {
    const int32_t n = TqmGetSs7SpyMsu(&msu);
    if (n == 0) {
      std::this_thread::yield();
      continue;
    }
    bad += n == length(i) ? 0 : 1;
    for (int j = 0; j < n && bad == 0; ++j) bad += msu[j] == byte(i, j) ? 0 : 1;
    EXPECT_EQ(bad, 0) << "MSU " << i;
    taken = ++i;
  }
  taken = kMsus;  // a reader that stopped early lets the writer end
  writer.join();
  EXPECT_EQ(refused.load(), 0);
  EXPECT_EQ(TqmGetSs7SpyMsu(&msu), 0);
}

// Without monitoring the reader answers -1 and leaves the last error as it was.
TEST_F(SpyConfigTest, WithoutMonitoringTheMsuReaderAnswersMinusOne) {
  const std::string boards =
      "[BoardId=0]\nBoardModel=VXQ-E1-2\nPcmNumber=2\nPcmSSx[0]=1\nPcmSSx[1]=1\n"
      "\n[AppChToBoardChTable]\nTotalAppCh=60\nAppCh[0]=0,0..59\n\n[PcmInfo]\nTotalPcm=2\nPcm[0]=0,0\nPcm[1]=0,1\n"
      "\n[HwSimBoard=0]\nPreset=E1\nPcmLinks=2\n";
  ASSERT_NO_FATAL_FAILURE(StartDriver(vxqtest::SimConfig{.totalBoards = 1, .clock = 1, .system = "", .boards = boards},
                                      SIM_TICK_MANUAL));
  ASSERT_EQ(vxq::SpyActive, 0u);
  vxq::SetLastError(vxq::ERR_PARAM, "before");
  uint8_t* msu = nullptr;
  EXPECT_EQ(TqmGetSs7SpyMsu(&msu), -1);
  EXPECT_EQ(TqmGetLastErrCode(), vxq::ERR_PARAM);
  EXPECT_EQ(LastErrText(), "before");
}

}  // namespace
