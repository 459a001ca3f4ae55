// Analog stations on the simulated board through the station exports: the
// hook switch scripted tick by tick against the debounce and flash limits,
// ring generation with the cadence of command 110 and the per-board limit,
// an off-hook while the set rings, and ring with FSK caller ID started after
// its delay, with the refusals of bad bit buffers and caller-ID texts.
#include "callctl/station.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board/ch_operation_lock.h"
#include "callctl/call_model.h"
#include "callctl/caller_id_fsk.h"
#include "frame/seams/seam_call_log.h"
#include "frame/tables/shared_word.h"
#include "platform/debug_output.h"
#include "platform/format.h"
#include "tests/support/shm_prefix.h"
#include "tests/support/station_fixture.h"

namespace {

using vxqtest::Event;
using vxqtest::FlashEvent;
using vxqtest::HookEvent;
using vxqtest::LastErrText;
using vxqtest::StateChange;

class StationTest : public vxqtest::StationFixture {
 protected:
  // Plays the board started on a board channel: each start of the
  // prepared caller ID is one.
  int FskStarts(int32_t boardCh) {
    int n = 0;
    SimCallRecord c{};
    for (int32_t i = 0; sim_.SimGetCall("HwStartPlay", i, &c) == 1; ++i)
      if (c.args[0] == kStationBoard && c.args[1] == boardCh) ++n;
    return n;
  }
};

// One step of a hook script: the raw hook flag held for some ticks, and the
// events those ticks must post (none: nothing may happen yet).
struct HookStep {
  int32_t offHook;
  uint32_t ticks;
  std::vector<Event> events;
};

struct HookScript {
  const char* name;
  int32_t ch;
  std::vector<HookStep> steps;
  int32_t flashCount;  // TqmGetFlashCount at the end
  int32_t hookState;   // TqmGetHookState at the end
};

// With a 64-ms hook filter an off-hook needs 8 equal samples, an on-hook 2;
// with MaxLocalFlashTime 700 the flash window ends at 87 ticks. Each script
// runs on a channel of its own, so earlier ones cannot colour it.
TEST_F(StationTest, HookScriptsGiveOffHookOnHookAndFlashesExactlyAtTheirLimits) {
  auto pickup = [](int32_t ch) { return std::vector<Event>{HookEvent(ch, 1), StateChange(ch, 0, 1)}; };
  auto hangup = [](int32_t ch) { return std::vector<Event>{HookEvent(ch, 0), StateChange(ch, 1, 0)}; };
  const HookScript scripts[] = {
      {"the 8th equal sample confirms an off-hook; a one-tick drop starts the count again",
       0,
       {{1, 7, {}}, {0, 1, {}}, {1, 7, {}}, {1, 1, pickup(0)}},
       0,
       1},
      {"a one-sample on-hook is a glitch, not a flash",
       1,
       {{1, 8, pickup(1)}, {0, 1, {}}, {1, 20, {}}},
       0,
       1},
      {"a two-sample on-hook is a flash, counted once the set is confirmed off hook again",
       2,
       {{1, 8, pickup(2)}, {0, 2, {}}, {1, 7, {}}, {1, 1, {FlashEvent(2, 1)}}},
       1,
       1},
      {"80 ticks on hook stay within the flash window: two flashes",
       3,
       {{1, 8, pickup(3)}, {0, 80, {}}, {1, 8, {FlashEvent(3, 1)}}, {0, 80, {}}, {1, 8, {FlashEvent(3, 2)}}},
       2,
       1},
      {"81 ticks on hook reach the limit on the 87th window tick: a hang-up, then a new off-hook",
       4,
       {{1, 8, pickup(4)}, {0, 81, {}}, {1, 6, {}}, {1, 1, hangup(4)}, {1, 1, pickup(4)}},
       0,
       1},
      {"a long on-hook hangs up while the set stays down", 5, {{1, 8, pickup(5)}, {0, 87, {}}, {0, 1, hangup(5)}},
       0, 0},
      {"a hook filter below one tick confirms on the first sample", 7, {{1, 1, pickup(7)}}, 0, 1},
  };
  for (const HookScript& s : scripts) {
    SCOPED_TRACE(s.name);
    uint32_t tick = 0;
    for (const HookStep& step : s.steps) {
      ASSERT_EQ(sim_.SimSetHook(kStationBoard, s.ch, step.offHook), 0);
      Ticks(kStationBoard, step.ticks);
      tick += step.ticks;
      EXPECT_EQ(Events(s.ch), step.events) << "after tick " << tick;
    }
    EXPECT_EQ(TqmGetFlashCount(s.ch), s.flashCount);
    EXPECT_EQ(TqmGetHookState(s.ch), s.hookState);
    EXPECT_EQ(DetectInter(s.ch), s.hookState);
  }
  // What an off-hook and a hang-up do besides their events: dial tone on
  // off-hook (the switch is on), DTMF reception while off hook, command 77.
  EXPECT_EQ(sim_.SimCmdCount(7, kStationBoard, 0), 1u);  // the dial tone
  EXPECT_EQ(Ch(0)->RxDtmf.RecvState, 1);
  EXPECT_EQ(LastCmdData(77, kStationBoard, 0), (std::vector<uint8_t>{1}));
  EXPECT_EQ(Ch(5)->RxDtmf.RecvState, 0);
  EXPECT_EQ(LastCmdData(77, kStationBoard, 5), (std::vector<uint8_t>{0}));
  // The older reader clears what it reads.
  EXPECT_EQ(GetFlash(3), 2);
  EXPECT_EQ(GetFlash(3), 0);
  EXPECT_EQ(TqmGetFlashCount(2), 1);
  EXPECT_EQ(TqmClearFlashCount(2), 0);
  EXPECT_EQ(TqmGetFlashCount(2), 0);
}

TEST_F(StationTest, TheFlashLimitFollowsTheFlashTimeSetAndRefusesValuesOutOfRange) {
  EXPECT_EQ(TqmSetLocalFlashTime(2001), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  EXPECT_EQ(LastErrText(), "Parameter out of range!");
  EXPECT_EQ(SetFlashTime(31), 0);
  EXPECT_EQ(vxq::LocalFlashLimitTicks, 87);  // unchanged
  ASSERT_EQ(SetFlashTime(200), 1);            // 25 ticks
  ASSERT_EQ(sim_.SimSetHook(kStationBoard, 6, 1), 0);
  Ticks(kStationBoard, 8);
  ASSERT_EQ(sim_.SimSetHook(kStationBoard, 6, 0), 0);
  Ticks(kStationBoard, 25);
  EXPECT_EQ(Events(6), (std::vector<Event>{HookEvent(6, 1), StateChange(6, 0, 1)}));
  Ticks(kStationBoard, 1);  // window tick 25
  EXPECT_EQ(Events(6), (std::vector<Event>{HookEvent(6, 0), StateChange(6, 1, 0)}));
  EXPECT_EQ(TqmSetLocalFlashTime(700), 0);
  EXPECT_EQ(vxq::LocalFlashLimitTicks, 87);
  // A limit lowered while a window runs past it still ends that window.
  ASSERT_EQ(sim_.SimSetHook(kStationBoard, 6, 1), 0);
  Ticks(kStationBoard, 8);
  ASSERT_EQ(sim_.SimSetHook(kStationBoard, 6, 0), 0);
  Ticks(kStationBoard, 51);  // window tick 50
  EXPECT_EQ(Events(6), (std::vector<Event>{HookEvent(6, 1), StateChange(6, 0, 1)}));
  ASSERT_EQ(TqmSetLocalFlashTime(200), 0);
  Ticks(kStationBoard, 1);
  EXPECT_EQ(Events(6), (std::vector<Event>{HookEvent(6, 0), StateChange(6, 1, 0)}));
}

TEST_F(StationTest, RingsWithTheCadenceOfCommand110AndCountsItsCycles) {
  EXPECT_EQ(TqmSetRingPeriod(0, 15, 16), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  EXPECT_EQ(LastErrText(), "High or low param of ring period to low,must > 16 ms");
  EXPECT_EQ(sim_.SimCmdCount(110, kStationBoard, 0), 0u);
  ASSERT_EQ(TqmSetRingPeriod(0, 4000, 2000), 0);  // 500 and 250 ticks, each low byte first
  EXPECT_EQ(LastCmdData(110, kStationBoard, 0), (std::vector<uint8_t>{0xF4, 0x01, 0xFA, 0x00}));
  ASSERT_EQ(TqmSetRingPeriod(0, 16, 16), 0);
  EXPECT_EQ(LastCmdData(110, kStationBoard, 0), (std::vector<uint8_t>{2, 0, 2, 0}));  // ticks, on then off

  uint32_t cycles = 99;
  EXPECT_EQ(TqmCheckSendRing(0, &cycles), 0);
  ASSERT_EQ(TqmStartRing(0), 0) << LastErrText();
  EXPECT_EQ(sim_.SimCmdCount(57, kStationBoard, 0), 1u);
  EXPECT_EQ(TqmCheckSendRing(0, &cycles), 1);
  EXPECT_EQ(cycles, 0u);
  // Two ticks on, two off: a cycle ends after ticks 2, 6, 10.
  const uint32_t steps[][2] = {{1, 0}, {1, 1}, {3, 1}, {1, 2}, {4, 3}};
  for (const auto& [ticks, expected] : steps) {
    Ticks(kStationBoard, ticks);
    EXPECT_EQ(TqmCheckSendRing(0, &cycles), 1);
    EXPECT_EQ(cycles, expected);
  }
  EXPECT_EQ(sim_.SimGetRingCycles(kStationBoard, 0), 3u);

  EXPECT_EQ(TqmStartRing(0), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 6);
  EXPECT_EQ(LastErrText(), "operation disabled when specified channel=0 is generating ring!");
  EXPECT_EQ(sim_.SimCmdCount(57, kStationBoard, 0), 1u);
  ASSERT_EQ(TqmStopRing(0), 0);
  EXPECT_EQ(sim_.SimCmdCount(58, kStationBoard, 0), 1u);
  EXPECT_EQ(sim_.SimIsRinging(kStationBoard, 0), 0);
  EXPECT_EQ(TqmCheckSendRing(0, &cycles), 0);
  EXPECT_EQ(cycles, 0u);
  EXPECT_EQ(TqmStopRing(0), 0);  // not ringing: nothing more is sent
  EXPECT_EQ(sim_.SimCmdCount(58, kStationBoard, 0), 1u);
  EXPECT_EQ(TqmCheckSendRing(0, nullptr), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);

  // A ring command the board refuses: the channel counts as ringing, the
  // board's ring generation as off, until the ring is stopped.
  sim_.SimSetCmdResult(57, kStationBoard, 0, 0, 1);
  ASSERT_EQ(TqmStartRing(0), 0);
  EXPECT_EQ(TqmCheckSendRing(0, &cycles), 0);
  EXPECT_EQ(TqmStartRing(0), -1);
  ASSERT_EQ(TqmStopRing(0), 0);
  ASSERT_EQ(TqmStartRing(0), 0);
  EXPECT_EQ(TqmCheckSendRing(0, &cycles), 1);
  ASSERT_EQ(TqmStopRing(0), 0);
}

TEST_F(StationTest, AFifthRingingChannelOfTheBoardIsRefusedUntilOneStops) {
  for (int32_t ch = 0; ch < 4; ++ch) ASSERT_EQ(TqmStartRing(ch), 0) << ch << ": " << LastErrText();
  EXPECT_EQ(TqmStartRing(4), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 6);
  EXPECT_EQ(LastErrText(), "operation disabled when more than 4 channel is generating ring!");
  EXPECT_EQ(sim_.SimCmdCount(57, kStationBoard, 4), 0u);
  EXPECT_EQ(vxq::BoardTable[kStationBoard].RingingChCount, 4u);
  EXPECT_EQ(TqmStartRing(0), -1);  // ringing already, but the board's limit is told first
  EXPECT_EQ(LastErrText(), "operation disabled when more than 4 channel is generating ring!");
  ASSERT_EQ(TqmStopRing(1), 0);
  ASSERT_EQ(TqmStartRing(4), 0) << LastErrText();
  EXPECT_EQ(TqmStartRing(1), -1);  // the four places are taken again
  // The older forms share the rules; they answer nothing.
  StopSendRing(4);
  EXPECT_EQ(sim_.SimIsRinging(kStationBoard, 4), 0);
  StartSendRing(1);
  EXPECT_EQ(sim_.SimIsRinging(kStationBoard, 1), 1);
  for (int32_t ch : {0, 1, 2, 3}) ASSERT_EQ(TqmStopRing(ch), 0);
  EXPECT_EQ(vxq::BoardTable[kStationBoard].RingingChCount, 0u);
}

// Ring starts and stops from several threads keep the board's count right:
// the limit and the ringing flag are tested and changed under one lock.
TEST_F(StationTest, RingStartsAndStopsFromManyThreadsKeepTheBoardsCount) {
  std::vector<std::thread> threads;
  std::atomic<int> overLimit{0};
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        const int32_t ch = (t + i) % 6;
        if (TqmStartRing(ch) == 0) {
          plat::CriticalSectionGuard hold(vxq::ChOperationLock);
          if (vxq::BoardTable[kStationBoard].RingingChCount > 4) ++overLimit;
        }
        TqmStopRing(ch);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(overLimit.load(), 0);
  EXPECT_EQ(vxq::BoardTable[kStationBoard].RingingChCount, 0u);
  for (int32_t ch = 0; ch < 6; ++ch) EXPECT_EQ(Ch(ch)->Station.Ringing, 0u) << ch;
}

// A board set up again (after a re-plug) rings nothing and keeps no caller
// ID: its count starts again from 0 with the flags.
TEST_F(StationTest, ABoardSetUpAgainStartsWithNoRingAndNoCallerId) {
  const uint8_t bits[2] = {0x12, 0x34};
  for (int32_t ch = 0; ch < 4; ++ch) ASSERT_EQ(TqmStartRingWithFskCID(ch, bits, 16, 1000), 0) << ch;
  ASSERT_EQ(vxq::BoardTable[kStationBoard].RingingChCount, 4u);
  vxq::InitStationBlocks(kStationBoard);
  EXPECT_EQ(vxq::BoardTable[kStationBoard].RingingChCount, 0u);
  for (int32_t ch = 0; ch < 4; ++ch) {
    EXPECT_EQ(Ch(ch)->Station.Ringing, 0u);
    EXPECT_FALSE(Ch(ch)->FskTx.BitBuf);
    EXPECT_EQ(Ch(ch)->Station.FskPending, 0u);
  }
  EXPECT_EQ(TqmStartRing(4), 0) << LastErrText();
  // The call set-up of a board set up again keeps the application's tone
  // switches; the start-up one takes them from the capabilities.
  ASSERT_EQ(TqmSetASDT(5, 0), 0);
  ASSERT_EQ(TqmSetASTOD(5, 0), 0);
  vxq::InitCallControl(kStationBoard);
  EXPECT_EQ(TqmGetASDT(5), 0);
  EXPECT_EQ(TqmGetASTOD(5), 0);
  vxq::InitStationCallControl(Ch(5), 1);
  EXPECT_EQ(TqmGetASDT(5), 1);
  EXPECT_EQ(TqmGetASTOD(5), 1);
}

TEST_F(StationTest, AnOffHookWhileTheSetRingsAnswersWithoutDialToneAndTheRingIsStoppedOnRequest) {
  ASSERT_EQ(TqmGetASDT(5), 1);  // dial tone on off-hook is on
  ASSERT_EQ(TqmStartRing(5), 0);
  Ticks(kStationBoard, 130);  // the default cadence: one burst of 125 ticks ended
  uint32_t cycles = 0;
  EXPECT_EQ(TqmCheckSendRing(5, &cycles), 1);
  EXPECT_EQ(cycles, 1u);
  ASSERT_EQ(sim_.SimSetHook(kStationBoard, 5, 1), 0);
  Ticks(kStationBoard, 8);
  EXPECT_EQ(Events(5), (std::vector<Event>{HookEvent(5, 1), StateChange(5, 0, 1)}));
  EXPECT_EQ(sim_.SimCmdCount(7, kStationBoard, 5), 0u);  // a ringing set gets no dial tone
  EXPECT_EQ(TqmGetHookState(5), 1);
  // The set is answered: the ring stops when asked, and no new ring starts
  // while the set is off hook.
  ASSERT_EQ(TqmStopRing(5), 0);
  EXPECT_EQ(sim_.SimIsRinging(kStationBoard, 5), 0);
  EXPECT_EQ(TqmCheckSendRing(5, &cycles), 0);
  EXPECT_EQ(TqmStartRing(5), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 6);
  EXPECT_EQ(LastErrText(), "operation disabled when channel pickuped!");
  EXPECT_EQ(sim_.SimCmdCount(57, kStationBoard, 5), 1u);
  // An off-hook without ring, with the switch off, gets no dial tone either.
  ASSERT_EQ(TqmSetASDT(6, 0), 0);
  EXPECT_EQ(TqmGetASDT(6), 0);
  ASSERT_EQ(sim_.SimSetHook(kStationBoard, 6, 1), 0);
  Ticks(kStationBoard, 8);
  EXPECT_EQ(TqmGetHookState(6), 1);
  EXPECT_EQ(sim_.SimCmdCount(7, kStationBoard, 6), 0u);
  EXPECT_EQ(TqmSetASTOD(6, 0), 0);
  EXPECT_EQ(TqmGetASTOD(6), 0);
}

TEST_F(StationTest, RingWithFskCallerIdStartsTheBitsTheDelayAfterTheCallerIdWindowOpens) {
  ASSERT_EQ(TqmSetRingPeriod(2, 16, 16), 0);
  // The bits are copied at the start: the caller's buffer is its own again.
  std::unique_ptr<uint8_t[]> bits(new uint8_t[2]{0xA5, 0x3C});
  ASSERT_EQ(TqmStartRingWithFskCID(2, bits.get(), 16, 100), 0) << LastErrText();  // 100 ms: 500 ms
  bits[0] = 0;
  const vxq::ChannelRecord& ch = *Ch(2);
  ASSERT_TRUE(ch.FskTx.BitBuf);
  EXPECT_EQ(ch.FskTx.BitCount, 16u);
  EXPECT_EQ(ch.FskTx.BitBuf[0], 0xA5);
  EXPECT_EQ(ch.FskTx.BitBuf[1], 0x3C);
  EXPECT_EQ(ch.FskTx.BitBuf[2], 0);
  EXPECT_EQ(ch.Station.FskDelay, 63u);
  EXPECT_EQ(ch.Station.FskPending, 1u);

  vxq::SetSeamCallLog(true);
  Ticks(kStationBoard, 2);  // the first burst ends: board message 41 opens the window
  EXPECT_EQ(ch.Station.FskDelayCountdown, 63);
  Ticks(kStationBoard, 62);
  EXPECT_EQ(FskStarts(2), 0);
  Ticks(kStationBoard, 1);
  EXPECT_EQ(FskStarts(2), 1);
  EXPECT_EQ(ch.Station.FskDelayCountdown, -1);
  Ticks(kStationBoard, 70);
  EXPECT_EQ(FskStarts(2), 1);  // once per window

  ASSERT_EQ(TqmStopRing(2), 0);
  EXPECT_FALSE(ch.FskTx.BitBuf);  // the caller ID goes with the ring
  EXPECT_EQ(ch.Station.FskPending, 0u);

  // The delay is kept to 1500 ms.
  ASSERT_EQ(TqmStartRingWithFskCID(3, bits.get(), 12, 3000), 0);
  EXPECT_EQ(Ch(3)->Station.FskDelay, 188u);
  EXPECT_EQ(Ch(3)->FskTx.BitBuf[1], 0x3C);  // 12 bits: two bytes
  ASSERT_EQ(TqmStopRing(3), 0);
}

// Rings with caller ID stopped from the application while the board ticks
// on its own and counts the caller-ID delay down: every stop ends the
// countdown for good, so no caller ID ever starts (each ring is stopped
// long before its delay runs out) and the channel ends with nothing held.
TEST_F(StationTest, RingsWithCallerIdStoppedWhileTheBoardTicksNeverSendTheCallerId) {
  ASSERT_EQ(TqmSetRingPeriod(2, 16, 16), 0);  // the caller-ID window opens 2 ticks after the start
  const uint8_t bits[2] = {0xA5, 0x3C};
  vxq::SetSeamCallLog(true);
  ASSERT_EQ(sim_.SimSetTickMode(kStationBoard, SIM_TICK_PER_ISR), 0);
  for (int i = 0; i < 40; ++i) {
    ASSERT_EQ(TqmStartRingWithFskCID(2, bits, 16, 1000), 0) << LastErrText();
    // A few polls, each with its tick: the window opens and the delay runs.
    ASSERT_EQ(sim_.SimWaitIsr(kStationBoard, sim_.SimGetIsrCount(kStationBoard) + 4 + i % 5, kWait), 1);
    ASSERT_EQ(TqmStopRing(2), 0);
  }
  ASSERT_EQ(sim_.SimSetTickMode(kStationBoard, SIM_TICK_MANUAL), 0);
  ASSERT_EQ(sim_.SimWaitIsr(kStationBoard, sim_.SimGetIsrCount(kStationBoard) + 2, kWait), 1);
  Ticks(kStationBoard, 130);  // past every delay that might still run
  EXPECT_EQ(FskStarts(2), 0);
  const vxq::ChannelRecord& ch = *Ch(2);
  EXPECT_EQ(vxq::LoadShared(ch.Station.FskDelayCountdown), -1);
  EXPECT_EQ(ch.Station.FskPending, 0u);
  EXPECT_FALSE(ch.FskTx.BitBuf);
}

TEST_F(StationTest, RingWithCallerIdRefusesBitCountsAndTextsItCannotSend) {
  const uint8_t bits[4] = {1, 2, 3, 4};
  struct Case {
    const char* name;
    int32_t count;
  };
  for (const Case& c : {Case{"no bits", 0}, Case{"a negative count", -8}, Case{"more than the sender holds", 4001}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TqmStartRingWithFskCID(1, bits, c.count, 1000), -1);
    EXPECT_EQ(TqmGetLastErrCode(), 8);
  }
  EXPECT_EQ(TqmStartRingWithFskCID(1, nullptr, 16, 1000), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  EXPECT_EQ(TqmStartRingWithCIDStr(1, nullptr, 7, 1000), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  EXPECT_EQ(TqmStartRingWithCIDStr(1, "5551234", 0, 1000), -1);
  EXPECT_EQ(LastErrText(), "No CallerID, Len = 0!");
  EXPECT_EQ(sim_.SimCmdCount(57, kStationBoard, 1), 0u);  // nothing rang

  // A 25-character number: the first 20 go out, in the message's layout.
  ASSERT_EQ(TqmStartRingWithCIDStr(1, "1234567890123456789012345", 25, 1000), 0) << LastErrText();
  const vxq::ChannelRecord& ch = *Ch(1);
  ASSERT_EQ(ch.FskTx.BitCount, 246u + 129u + 31u * 10u + 28u);
  std::vector<uint8_t> chars;
  for (uint32_t pos = 246 + 129; pos + 10 <= ch.FskTx.BitCount;) {
    auto bit = [&](uint32_t i) { return (ch.FskTx.BitBuf[i / 8] >> (i % 8)) & 1; };
    if (bit(pos) == 1) {
      ++pos;  // a mark between characters
      continue;
    }
    uint8_t value = 0;
    for (uint32_t b = 0; b < 8; ++b) value |= uint8_t(bit(pos + 1 + b) << b);
    chars.push_back(value);
    pos += 10;
  }
  ASSERT_EQ(chars.size(), 31u);
  EXPECT_EQ(chars[0], 0x04);
  EXPECT_EQ(chars[1], 28);
  EXPECT_EQ(std::string(chars.begin() + 10, chars.begin() + 30), "12345678901234567890");
  unsigned sum = 0;
  for (uint8_t b : chars) sum += b;
  EXPECT_EQ(sum % 256, 0u);
  EXPECT_EQ(ch.Station.FskDelay, 1000u / 8 + 1);
  ASSERT_EQ(TqmStopRing(1), 0);
}

TEST_F(StationTest, ApiLinesShowAtMostTwentyCharactersAndTheRingStateOnlyWhenItChanges) {
  uint32_t cycles = 0;
  char pointer[24];
  plat::FormatText(pointer, sizeof pointer, "0x%08lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&cycles)));
  plat::DebugCapture debug;
  TqmSetDV(1);
  EXPECT_EQ(TqmStartRingWithCIDStr(1, nullptr, 7, 1000), -1);
  ASSERT_EQ(TqmStartRingWithCIDStr(1, "1234567890123456789012345", 25, 1000), 0);
  EXPECT_EQ(TqmCheckSendRing(1, &cycles), 1);
  EXPECT_EQ(TqmCheckSendRing(1, &cycles), 1);  // polled again, unchanged: no line
  ASSERT_EQ(TqmStopRing(1), 0);
  EXPECT_EQ(TqmCheckSendRing(1, &cycles), 0);
  // A text that goes on past the length given: the line shows the length only.
  ASSERT_EQ(TqmStartRingWithCIDStr(1, "5551234999", 7, 1000), 0);
  ASSERT_EQ(TqmStopRing(1), 0);
  TqmSetDV(0);
  const std::string head = " ch=0001 <API> ";
  const std::string check = head + "TqmCheckSendRing(1, " + pointer + "): ";
  EXPECT_EQ(debug.Lines(),
            (std::vector<std::string>{
                head + "TqmStartRingWithCIDStr(1, 0x00000000, 7, 1000): return=ERROR: No CallerID, text is NULL!",
                head + "TqmStartRingWithCIDStr(1, 12345678901234567890, 25, 1000): return=OK",
                check + "return=1",
                head + "TqmStopRing(1): return=OK",
                check + "return=0",
                head + "TqmStartRingWithCIDStr(1, 5551234, 7, 1000): return=OK",
                head + "TqmStopRing(1): return=OK",
            }));
}

// A flash time out of range in the configuration stops the start.
TEST(StationConfig, AFlashTimeOutOfRangeStopsTheStart) {
  vxqtest::BeginShmPrefix("stcfg");
  plat::CloseLoadSection();
  vxqtest::TempDir dir;
  for (const char* value : {"31", "2001"}) {
    SCOPED_TRACE(value);
    const std::string file = dir.Write("ZkConfig.ini", std::string("[SystemConfig]\nTotalBoards=1\nWhoSupplySysClock=0\n"
                                                                   "CreateDumpWhenCrash=0\nMaxLocalFlashTime=") +
                                                           value + "\n[DebugView]\nApiLogEnable=0\nLogFilePath=" +
                                                           dir.Path() + "\n[BoardId=0]\nBoardModel=VXQ-AS8\n");
    EXPECT_NE(TqmStartCti(file.c_str(), nullptr), 0);
    EXPECT_EQ(TqmGetLastErrCode(), 0);
    const std::string text = LastErrText();
    EXPECT_EQ(text.rfind("Can not Start RiRuv-driver! config-file error: ", 0), 0u) << text;
    const std::string tail = "[SystemConfig]\nConfig-file error: MaxLocalFlashTime out of range!";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  }
  vxqtest::EndShmPrefix();
}

TEST_F(StationTest, ChannelsWithoutAStationSideAreRefused) {
  // The ring line has the station capability; an application channel past
  // the table has nothing at all.
  EXPECT_EQ(TqmStartRing(12), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 2);
  uintptr_t words[TQM_EVSET_COUNT] = {TQM_EVENT_POLLING, 0, 0, 0, 0};
  EXPECT_EQ(TqmSetEvent(E_CHG_HookState, 0, 1, words), 0);
  Ch(0)->Station.StationCap = 0;
  EXPECT_EQ(TqmSetEvent(E_CHG_HookState, 0, 1, words), -1);
  EXPECT_EQ(TqmStartRing(0), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 3);
  EXPECT_EQ(LastErrText(), "Operation not supported on specified channel!");
  EXPECT_EQ(TqmGetHookState(0), -1);
  EXPECT_EQ(DetectInter(0), 0);
  EXPECT_EQ(GetFlash(0), 0);
  // The flash count falls back to a recording line's; with neither it is refused.
  const uint32_t recordCap = Ch(0)->Record.RecCap;
  vxq::StoreShared(Ch(0)->Record.RecCap, 0u);  // whole: the record/play timer reads it
  EXPECT_EQ(TqmGetFlashCount(0), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 3);
  EXPECT_EQ(LastErrText(), "Operation not supported by specified channel!");
  EXPECT_EQ(TqmClearFlashCount(0), -1);
  vxq::StoreShared(Ch(0)->Record.RecCap, recordCap);
  Ch(0)->Station.StationCap = 1;
  Ch(0)->Station.RingGenCap = 0;
  EXPECT_EQ(TqmGetHookState(0), 0);
  EXPECT_EQ(TqmStartRing(0), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 3);
}

}  // namespace
