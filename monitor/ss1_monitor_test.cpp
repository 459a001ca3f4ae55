// The SS1 monitor's number rebuild on R2 logs written by hand, and the
// pairing of a circuit's two directions. The expected numbers come from the
// register exchange as a compelled R2 sequence reads: each forward signal
// answers the backward signal before it.
#include "monitor/ss1_monitor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e1/ss1/ss1_config.h"
#include "frame/tables/channel_record.h"

namespace {

struct Step {
  uint8_t fwd;  // forward signal
  uint8_t bwd;  // the backward signal that acknowledges it
};

// Two directions with their logs; forward signal k starts at 100 k and
// lasts 60 ms, its acknowledgement starts 20 ms in and lasts 80.
struct Pair {
  vxq::ChannelRecord x, y;
  vxq::R2LogEntry logX[vxq::kR2LogEntries] = {}, logY[vxq::kR2LogEntries] = {};
  Pair() {
    x.Ss1Spy.R2Log = logX;
    y.Ss1Spy.R2Log = logY;
  }
  void Add(vxq::ChannelRecord& ch, const vxq::R2LogEntry& e) {
    if (ch.Ss1Spy.R2LogCount < vxq::kR2LogUsed) ch.Ss1Spy.R2Log[ch.Ss1Spy.R2LogCount++] = e;
  }
  void Exchange(const std::vector<Step>& steps, bool forwardOnX = true) {
    vxq::ChannelRecord& f = forwardOnX ? x : y;
    vxq::ChannelRecord& b = forwardOnX ? y : x;
    uint32_t t = 1000;
    for (const Step& s : steps) {
      Add(f, {t, 60, s.fwd, 0});
      Add(b, {t + 20, 80, s.bwd, 1});
      t += 100;
    }
  }
  struct Result {
    uint32_t code;
    std::string called, calling;
  };
  Result Rebuild() {
    char called[50], calling[50];
    uint32_t nCalled = 99, nCalling = 99;
    const uint32_t r = vxq::RebuildSs1SpyNumbers(&x, &y, called, &nCalled, calling, &nCalling);
    EXPECT_EQ(std::string(called).size(), nCalled);
    EXPECT_EQ(std::string(calling).size(), nCalling);
    return {r, called, calling};
  }
};

class Ss1SpyRebuildTest : public ::testing::Test {
 protected:
  void Variant(const char* code) { vxq::SetR2CountryVariant(vxq::Ss1SignalTable, vxq::FindR2Country(code)); }
};

// Default meanings: A-1 next digit, A-2 last but one, A-3 changeover,
// A-5 category / next calling digit, A-7 last but two, A-8 last but three.
TEST_F(Ss1SpyRebuildTest, TheExchangeGivesTheNumbers) {
  Variant("itu");
  struct Case {
    const char* name;
    std::vector<Step> steps;
    uint32_t code;
    const char* called;
    const char* calling;
  };
  const std::vector<Case> cases = {
      {"three digits, then the changeover", {{1, 1}, {2, 1}, {3, 3}}, 1, "123", ""},
      {"code 10 is the digit 0", {{10, 1}, {9, 3}}, 1, "09", ""},
      {"A-2: the next digit takes the last one's place", {{1, 1}, {2, 2}, {7, 1}, {4, 3}}, 1, "174", ""},
      {"A-7 and A-8 move back two and three", {{1, 1}, {2, 1}, {3, 7}, {5, 1}, {6, 8}, {9, 3}}, 1, "9", ""},
      {"A-5: category, calling digits up to 15, then called digits again",
       {{1, 1}, {2, 5}, {2, 5}, {8, 5}, {10, 5}, {15, 1}, {3, 3}},
       1,
       "123",
       "80"},
      {"A-6 ends without the changeover: partial", {{1, 1}, {2, 6}}, 2, "12", ""},
      {"congestion ends it", {{1, 1}, {2, 4}, {3, 1}}, 2, "12", ""},
      {"no ending signal", {{1, 1}, {2, 1}}, 2, "12", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool onX : {true, false}) {
      Pair p;
      p.Exchange(c.steps, onX);
      const Pair::Result r = p.Rebuild();
      EXPECT_EQ(r.code, c.code);
      EXPECT_EQ(r.called, c.called);
      EXPECT_EQ(r.calling, c.calling);
      // Both logs are empty afterwards.
      EXPECT_EQ(p.x.Ss1Spy.R2LogCount + p.y.Ss1Spy.R2LogCount, 0u);
      EXPECT_EQ(p.logX[0].Group, 2);
      EXPECT_EQ(p.logY[0].Signal, '2');
    }
  }
}

TEST_F(Ss1SpyRebuildTest, MisalignedLogsGivePartialNumbersAndNoLogNone) {
  Variant("itu");
  {
    // The acknowledgement of the second digit starts before it: the other
    // forward signals are still read by their acknowledgements.
    Pair p;
    p.Exchange({{1, 1}, {2, 1}, {3, 3}});
    p.logY[1].Start = p.logX[1].Start - 10;
    const Pair::Result r = p.Rebuild();
    EXPECT_EQ(r.code, 2u);
    EXPECT_EQ(r.called, "13");
  }
  {
    Pair p;
    const Pair::Result r = p.Rebuild();
    EXPECT_EQ(r.code, 0u);
    EXPECT_EQ(r.called, "");
  }
}

TEST_F(Ss1SpyRebuildTest, ANumberStopsAtFortyNineDigits) {
  Variant("itu");
  Pair p;
  std::vector<Step> steps(60, Step{7, 1});
  steps.push_back({1, 3});
  p.Exchange(steps);
  const Pair::Result r = p.Rebuild();
  EXPECT_EQ(r.called, std::string(49, '7'));
}

TEST_F(Ss1SpyRebuildTest, ChinaReadsTheCallingPartAfterA6) {
  // China No.1: A-1 next digit, A-6 category, then A-1 for calling digits
  // until 15, A-3 changeover, KD and the group-B answer follow.
  Variant("cn");
  Pair p;
  p.Exchange({{6, 1}, {1, 6}, {1, 1}, {5, 1}, {15, 1}, {8, 3}});
  const Pair::Result r = p.Rebuild();
  EXPECT_EQ(r.code, 1u);
  EXPECT_EQ(r.called, "618");
  EXPECT_EQ(r.calling, "5");
}

TEST(Ss1SpyPartnerTest, TheOtherDirectionIsThirtyChannelsAway) {
  struct Case {
    int32_t ch;
    uint32_t count;
    int32_t partner;
  };
  const Case cases[] = {{0, 60, 30}, {29, 60, 59}, {30, 60, 0}, {45, 120, 15}, {75, 120, 105},
                        {105, 120, 75}, {15, 40, -1}, {45, 60, 15}, {-1, 60, -1}, {119, 120, 89}};
  for (const Case& c : cases) EXPECT_EQ(vxq::Ss1SpyPartnerCh(c.ch, c.count), c.partner) << c.ch << "/" << c.count;
}

}  // namespace
