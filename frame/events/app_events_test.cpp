#include "frame/events/app_events.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "frame/logs/log_mode.h"
#include "platform/debug_output.h"
#include "platform/window_msg.h"
#include "tests/support/event_fixture.h"

namespace vxq {
namespace {

using vxqtest::EventFixture;

std::vector<PlainEventRecord> DrainPlain() {
  std::vector<PlainEventRecord> out;
  PlainEventRecord r;
  while (TqmGetEvent(&r) == 0) out.push_back(r);
  return out;
}

TEST(AppEventNameTest, NamesCodesAndLeavesUnnamedEmpty) {
  char text[kEventNameSize];
  const struct {
    uint16_t code;
    const char* name;
  } cases[] = {{0, "E_PROC_Recognize"},
               {4, ""},
               {8, "E_CHG_LineVoltage"},
               {44, "E_CHG_RingEchoToneTime"},
               {68, "E_CHG_ToneDetectorItem"},
               {69, ""},
               {74, ""},
               {79, ""},
               {80, "E_REFER_Status"},
               {84, "E_CHG_Pcm32LineState"},
               {85, ""},
               {0xFFFF, ""}};
  for (const auto& c : cases) {
    AppEventName(text, c.code);
    EXPECT_STREQ(text, c.name) << "code " << c.code;
  }
}

class PollingTest : public EventFixture {};

TEST_F(PollingTest, PlainEventsComeOutInOrderAndAFullQueueDropsNewOnes) {
  ASSERT_EQ(SetUpEvents(TQM_EVENT_POLLING), 0);
  // 4 channels x 3 records = 12 records of room; the ring keeps one byte free.
  int delivered = 0;
  for (uint32_t i = 0; i < 15; ++i) {
    if (PostEvent(E_CHG_ChState, static_cast<int32_t>(i % kChannels), i) == 0) ++delivered;
  }
  EXPECT_EQ(delivered, 11);
  std::vector<PlainEventRecord> got = DrainPlain();
  ASSERT_EQ(got.size(), 11u);
  for (uint32_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].wEvent, E_CHG_ChState);
    EXPECT_EQ(got[i].nReference, static_cast<int32_t>(i % kChannels));
    EXPECT_EQ(got[i].dwParam, i);
  }
  EXPECT_EQ(LastErrText(), "Event queue now is empty !!");
  // Room again after reading.
  EXPECT_EQ(PostEvent(E_CHG_RingCount, 2, 77), 0);
  ASSERT_EQ(DrainPlain().size(), 1u);
}

TEST_F(PollingTest, AFullExtendedQueueDropsNewEventsAndKeepsTheOldInOrder) {
  EventInterfaceType = 1;
  ASSERT_EQ(SetUpEvents(TQM_EVENT_POLLING), 0);
  uint32_t delivered = 0;
  while (PostEvent(E_CHG_ChState, 1, delivered) == 0) ++delivered;
  // As many records without data as units of 517 bytes held records of 41.
  ASSERT_GE(delivered, kChannels * 3u * kNarrowExtUnit / kNarrowExtRecordFixedSize);
  EXPECT_EQ(PostEvent(E_CHG_ChState, 1, 999), -1);
  AppEventRecord app{};
  for (uint32_t i = 0; i < delivered; ++i) {
    ASSERT_EQ(TqmGetEventA(&app), 0);
    EXPECT_EQ(app.dwParam, i);
  }
  EXPECT_EQ(TqmGetEventA(&app), -1);
}

// Poster and reader each work from their own, older view of the other's
// position: the room a poster finds must still be what the application
// took, and the reader must still find every record, across the wrap and
// queues made anew. Each post and read is mirrored on a ring of the same
// size used directly: every post is taken or refused alike, and the reads
// come out alike.
TEST_F(PollingTest, RoomAndOrderFollowWhatTheApplicationRead) {
  const struct {
    uint32_t form;
    uint32_t perChannel;
  } cases[] = {{0, 3}, {0, 200}, {1, 3}, {1, 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "form " << c.form << ", records per channel " << c.perChannel);
    ShutdownEventOutput();
    EventInterfaceType = c.form;
    MaxEventPerChannel = c.perChannel;
    ASSERT_EQ(SetUpEvents(TQM_EVENT_POLLING), 0);
    ASSERT_NE(EventQueue, nullptr);
    RingBuffer* model = RingBufCreate("model", EventQueue->Size, nullptr, 0);
    ASSERT_NE(model, nullptr);
    uint8_t data[200];
    for (size_t i = 0; i < sizeof data; ++i) data[i] = static_cast<uint8_t>(i * 7);
    uint32_t param = 0;
    uint32_t taken = 0;
    // Reads one record from the queue and one from the model; false when both are empty.
    auto readBoth = [&]() -> bool {
      uint32_t want = 0;
      bool modelHad;
      if (c.form == 0) {
        PlainEventRecord m;
        modelHad = RingBufGet(model, &m, sizeof m) == sizeof m;
        want = m.dwParam;
      } else {
        const uint8_t* m = RingBufGetRecord(model);
        modelHad = m != nullptr;
        if (modelHad) {
          EventRecord rec;
          std::memcpy(&rec, m + kRecordHeadSize, sizeof rec);
          want = rec.dwParam;
        }
      }
      uint32_t got = 0;
      bool had;
      if (c.form == 0) {
        PlainEventRecord r{};
        had = TqmGetEvent(&r) == 0;
        got = r.dwParam;
      } else {
        uint8_t buffer[256];
        AppEventRecord app{};
        app.pvBuffer = buffer;
        app.dwBufferSize = sizeof buffer;
        had = TqmGetEventA(&app) == 0;
        got = app.dwParam;
        if (had) {
          EXPECT_EQ(app.DataLength, (got * 37) % 160);
          EXPECT_EQ(std::memcmp(buffer, data, app.DataLength), 0);
        }
      }
      EXPECT_EQ(had, modelHad) << "read " << taken;
      if (had && modelHad) {
        EXPECT_EQ(got, want);
      }
      ++taken;
      return had || modelHad;
    };
    for (uint32_t round = 0; round < 60; ++round) {
      // Posts until the queue refuses twice, then reads a few.
      for (int refused = 0; refused < 2; ++param) {
        bool posted;
        bool modelPosted;
        if (c.form == 0) {
          posted = PostEvent(E_CHG_ChState, 1, param) == 0;
          PlainEventRecord m{E_CHG_ChState, 0, 1, param};
          modelPosted = RingBufPut(model, sizeof m, &m) == 1;
        } else {
          EventRecord rec{};
          rec.EventCode = E_CHG_ChState;
          rec.nReference = 1;
          rec.dwParam = param;
          rec.DataLength = (param * 37) % 160;
          posted = PostEventRecord(rec, data) == 0;
          const uint32_t n = kExtRecordFixedSize + rec.DataLength;
          uint8_t m[kExtRecordFixedSize + sizeof data];
          RingBufMakeRecordHead(m, 0, 0, static_cast<uint16_t>(sizeof rec + rec.DataLength));
          std::memcpy(m + kRecordHeadSize, &rec, sizeof rec);
          std::memcpy(m + kExtRecordFixedSize, data, rec.DataLength);
          modelPosted = RingBufPutRecord(model, n, m) == 1;
        }
        ASSERT_EQ(posted, modelPosted) << "post " << param;
        if (!posted) ++refused;
      }
      for (uint32_t k = 0; k < 1 + (round * 7) % 23; ++k) readBoth();
    }
    while (readBoth()) {
    }
    RingBufFree(model);
  }
}

TEST_F(PollingTest, ExtendedEventsCarryTheirFieldsAndDataIntoASmallerBufferIsCut) {
  EventInterfaceType = 1;
  ASSERT_EQ(SetUpEvents(TQM_EVENT_POLLING), 0);
  uint8_t data[300];
  for (int i = 0; i < 300; ++i) data[i] = static_cast<uint8_t>(i);
  EventRecord rec{};
  rec.EventCode = E_RCV_WqnDChannel;
  rec.nReference = 3;
  rec.dwParam = 0x11;
  rec.SubReason = 0x22;
  rec.XtraInfo = 0x33;
  rec.DataLength = sizeof data;
  ASSERT_EQ(PostEventRecord(rec, data), 0);
  ASSERT_EQ(PostEvent(E_CHG_ChState, 1, 0x55), 0);

  uint8_t buffer[100] = {};
  AppEventRecord app{};
  app.pvBuffer = buffer;
  app.dwBufferSize = sizeof buffer;
  ASSERT_EQ(TqmGetEventA(&app), 0);
  EXPECT_EQ(app.EventCode, E_RCV_WqnDChannel);
  EXPECT_EQ(app.nReference, 3);
  EXPECT_EQ(app.dwParam, 0x11u);
  EXPECT_EQ(app.SubReason, 0x22u);
  EXPECT_EQ(app.XtraInfo, 0x33u);
  EXPECT_EQ(app.DataLength, 100u);
  EXPECT_EQ(app.EventFlag, TQM_EVENT_FLAG_DATA_CUT);
  EXPECT_EQ(std::memcmp(buffer, data, 100), 0);

  ASSERT_EQ(TqmWaitForEventA(1000, &app), 0);
  EXPECT_EQ(app.EventCode, E_CHG_ChState);
  EXPECT_EQ(app.dwParam, 0x55u);
  EXPECT_EQ(app.DataLength, 0u);
  EXPECT_EQ(app.EventFlag, 0u);
  EXPECT_EQ(TqmGetEventA(&app), -1);
  EXPECT_EQ(LastErrText(), "Event queue now is empty!");
}

TEST_F(PollingTest, NullDataBufferCountsAsNoRoomAndSetsTheCutFlag) {
  EventInterfaceType = 1;
  ASSERT_EQ(SetUpEvents(TQM_EVENT_POLLING), 0);
  uint8_t data[20] = {1, 2, 3};
  EventRecord rec{};
  rec.EventCode = E_RCV_WqnDChannel;
  rec.nReference = 0;
  rec.DataLength = sizeof data;
  ASSERT_EQ(PostEventRecord(rec, data), 0);
  AppEventRecord app{};
  app.pvBuffer = nullptr;
  app.dwBufferSize = 512;  // a size without a buffer is no room
  ASSERT_EQ(TqmGetEventA(&app), 0);
  EXPECT_EQ(app.DataLength, 0u);
  EXPECT_EQ(app.EventFlag, TQM_EVENT_FLAG_DATA_CUT);
}

// The get, wait and put exports in the wrong mode or form: refused with the
// mode text, and LastErrCode left as it was.
TEST_F(PollingTest, WrongModeOrFormIsRefusedWithTheTextAndTheCodeUnchanged) {
  struct Case {
    const char* what;
    uint32_t setUpMode;
    uint32_t form;
    int32_t (*call)();
    int32_t result;
    const char* text;
  };
  const char* plainText = "Operation is not supported! Because EventWorkMode is not 1, or EventInterfaceType is not 0";
  const char* extText = "Operation is not supported! Because EventWorkMode is not 1, or EventInterfaceType is not 1";
  const Case cases[] = {
      {"get plain on extended", TQM_EVENT_POLLING, 1,
       [] {
         PlainEventRecord r;
         return TqmGetEvent(&r);
       },
       -1, plainText},
      {"wait plain on extended", TQM_EVENT_POLLING, 1,
       [] {
         PlainEventRecord r;
         return TqmWaitForEvent(0, &r);
       },
       -2, plainText},
      {"get extended on plain", TQM_EVENT_POLLING, 0,
       [] {
         AppEventRecord r{};
         return TqmGetEventA(&r);
       },
       -1, extText},
      {"wait extended on plain", TQM_EVENT_POLLING, 0,
       [] {
         AppEventRecord r{};
         return TqmWaitForEventA(0, &r);
       },
       -2, extText},
      {"put plain on extended", TQM_EVENT_POLLING, 1, [] { return TqmPutUserEvent(1, 0, 0); }, -1, plainText},
      {"put extended on plain", TQM_EVENT_POLLING, 0,
       [] {
         AppEventRecord r{};
         return TqmPutUserEventA(&r);
       },
       -1, extText},
      {"get in window mode", TQM_EVENT_WINDOW, 0,
       [] {
         PlainEventRecord r;
         return TqmGetEvent(&r);
       },
       -1, plainText},
      {"put in callback mode", TQM_EVENT_CALLBACK, 0, [] { return TqmPutUserEvent(1, 0, 0); }, -1, plainText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShutdownEventOutput();
    EventInterfaceType = c.form;
    const uintptr_t target = c.setUpMode == TQM_EVENT_CALLBACK ? 1 : 0;  // never called: nothing is posted
    ASSERT_EQ(SetUpEvents(c.setUpMode, target), 0);
    SetLastErrCode(42);
    EXPECT_EQ(c.call(), c.result);
    EXPECT_EQ(LastErrText(), c.text);
    EXPECT_EQ(GetLastErrCode(), 42);
  }
}

TEST_F(PollingTest, WithoutEventOutputNothingIsQueuedAndGetsAreRefused) {
  EXPECT_EQ(PostEvent(E_CHG_ChState, 0, 1), -1);
  PlainEventRecord r;
  EXPECT_EQ(TqmGetEvent(&r), -1);
  EXPECT_EQ(TqmWaitForEvent(0, &r), -2);
}

TEST_F(PollingTest, ReferencesOutsideTheirTablesAreDropped) {
  ASSERT_EQ(SetUpEvents(TQM_EVENT_POLLING), 0);
  const struct {
    uint16_t code;
    int32_t ref;
  } cases[] = {
      {E_CHG_ChState, kChannels},
      {E_CHG_ChState, -5},
      {E_CHG_LineVoltage, 100000},
      {E_SYS_TIMEOUT, 128},
      {E_SYS_TIMEOUT, -2},
      {E_CHG_Mtp2Status, 768},
      {E_CHG_PcmLinkStatus, 0},
      {E_CHG_Mtp3State, 0},
      {E_CHG_CICState, 33},
      {E_RCV_Ss7IsupCpg, 1},
      {E_CHG_ChState, -1},
      {69, 0},
      {77, 0},
      {85, 0},
      {0xFFFF, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(PostEvent(c.code, c.ref, 1), -1) << c.code << " " << c.ref;
  EXPECT_TRUE(DrainPlain().empty());
  // In range they go through.
  EXPECT_EQ(PostEvent(E_CHG_ChState, kChannels - 1, 1), 0);
  EXPECT_EQ(PostEvent(E_CHG_Mtp2Status, 767, 1), 0);
  EXPECT_EQ(PostEvent(E_RCV_Ss7Msu, 12345, 1), 0);  // driver-wide: any reference
  EXPECT_EQ(DrainPlain().size(), 3u);
}

TEST_F(PollingTest, QueueSizeBeyond32BitsIsRefusedWithTheRingText) {
  MaxEventPerChannel = 0x40000000u;  // 4 x 2^30 x 12 bytes
  EXPECT_EQ(SetUpEvents(TQM_EVENT_POLLING), -1);
  EXPECT_EQ(LastErrText(), "fata error: invalid MaxSize=51539607552 for Event Polling Queue!");
  EXPECT_EQ(EventWorkMode.load(), 0u);
  EXPECT_EQ(EventQueue, nullptr);
}

TEST_F(PollingTest, UserQueueFailureFreesTheEventQueue) {
  MaxUserEventSize = -1;
  EXPECT_EQ(SetUpEvents(TQM_EVENT_POLLING), -1);
  EXPECT_EQ(LastErrText(), "fata error: invalid MaxSize=0 for UserEvent Polling Queue!");
  EXPECT_EQ(EventQueue, nullptr);
  EXPECT_EQ(EventWorkMode.load(), 0u);
}

class WindowTest : public EventFixture {};

TEST_F(WindowTest, TheWindowReceivesTheMessageOfTheCodeWithReferenceAndParameter) {
  int window = 0;
  plat::WindowHandle handle = &window;
  ASSERT_EQ(SetUpEvents(TQM_EVENT_WINDOW, reinterpret_cast<uintptr_t>(handle)), 0);
  EXPECT_EQ(EventQueue, nullptr);
  ASSERT_EQ(PostEvent(E_PROC_PlayEnd, 2, 0xABCD), 0);
  ASSERT_EQ(PostEvent(E_SYS_TIMEOUT, 7, 0), 0);
  plat::WindowMessage m;
  ASSERT_TRUE(plat::PeekWindowMessage(handle, &m));
  EXPECT_EQ(m.message, 0x400u + E_PROC_PlayEnd);
  EXPECT_EQ(m.wparam, 2u);
  EXPECT_EQ(m.lparam, 0xABCD);
  ASSERT_TRUE(plat::PeekWindowMessage(handle, &m));
  EXPECT_EQ(m.message, 0x400u + E_SYS_TIMEOUT);
  EXPECT_EQ(m.wparam, 7u);
  EXPECT_FALSE(plat::PeekWindowMessage(handle, &m));
  plat::ClearWindowMessages(handle);
}

class SettingsTest : public EventFixture {};

TEST_F(SettingsTest, DefaultEventOutputOneEnablesTheCodesOfItsTable) {
  DefaultEventOutput = 1;
  ASSERT_EQ(SetUpEvents(TQM_EVENT_POLLING), 0);
  const struct {
    uint16_t code;
    uint32_t ref;
    uint16_t enabled;
  } cases[] = {
      {E_PROC_FaxEnd, 0, 1},       {E_CHG_RcvDTMF, 1, 1},   {E_CHG_ChState, 2, 1},   {E_CHG_HookState, 0, 1},
      {E_SYS_TIMEOUT, 5, 1},       {E_CHG_AMD, 3, 1},       {E_REFER_Status, 0, 1},  {E_CHG_Pcm32LineState, 1, 1},
      {E_CHG_LineVoltage, 0, 0},   {E_PROC_PlayFile, 1, 0}, {E_CHG_RingFlag, 2, 0},  {E_OverallEnergy, 3, 0},
      {E_CHG_SpyLinkStatus, 0, 0}, {E_RCV_Ss7Msu, 0, 0},    {E_RCV_Ss7SpyMsu, 0, 0}, {E_CHG_PeakFrq, 0, 0},
  };
  for (const auto& c : cases) {
    uint16_t enable = 9;
    uintptr_t words[TQM_EVSET_COUNT] = {};
    ASSERT_EQ(TqmGetEventMode(c.code, c.ref, &enable, words), 0) << c.code;
    EXPECT_EQ(enable, c.enabled) << AppEventNameText(c.code);
    EXPECT_EQ(words[TQM_EVSET_MODE], TQM_EVENT_POLLING) << c.code;
  }
}

TEST_F(SettingsTest, GlobalSetUpWritesTheCodeDefaultsAsItsLoopReachesThem) {
  uintptr_t words[TQM_EVSET_COUNT] = {0, 0, 7, 8, 0};
  ASSERT_EQ(SetUpEvents(TQM_EVENT_POLLING, 0, 0x99, 1, words), 0);
  EXPECT_EQ(words[TQM_EVSET_THRESHOLD], 100u);
  EXPECT_EQ(words[TQM_EVSET_PARAM], 2u);
  const struct {
    uint16_t code;
    uintptr_t threshold;
    uintptr_t param;
  } cases[] = {{E_CHG_FaxPages, 7, 8},     {E_CHG_LineVoltage, 5, 8},    {E_PROC_PlayFile, 1000, 1},
               {E_PROC_PlayMem, 64, 2},    {E_PROC_RecordFile, 1000, 0}, {E_CHG_ChState, 64, 2},
               {E_OverallEnergy, 1000, 2}, {E_CHG_PeakFrq, 100, 2},      {E_CHG_RcvMF, 100, 2}};
  for (const auto& c : cases) {
    uint16_t enable = 0;
    uintptr_t got[TQM_EVSET_COUNT] = {};
    ASSERT_EQ(TqmGetEventMode(c.code, 1, &enable, got), 0);
    EXPECT_EQ(got[TQM_EVSET_THRESHOLD], c.threshold) << c.code;
    EXPECT_EQ(got[TQM_EVSET_PARAM], c.param) << c.code;
    EXPECT_EQ(got[TQM_EVSET_USER_VALUE], 0x99u) << c.code;
  }
}

TEST_F(SettingsTest, LineVoltageIsDeliveredOnlyForChangesOfTheThreshold) {
  DefaultEventOutput = 1;
  ASSERT_EQ(SetUpEvents(TQM_EVENT_POLLING), 0);
  // Disabled by the default table, but the last value still follows.
  EXPECT_EQ(PostEvent(E_CHG_LineVoltage, 0, 100), -1);
  ASSERT_EQ(TqmSetEvent(E_CHG_LineVoltage, 0, 1, nullptr), 0);
  EXPECT_EQ(PostEvent(E_CHG_LineVoltage, 0, 104), -1);  // 4 from 100
  EXPECT_EQ(PostEvent(E_CHG_LineVoltage, 0, 105), 0);   // 5 from 100
  EXPECT_EQ(PostEvent(E_CHG_LineVoltage, 0, 101), -1);  // 4 below 105
  EXPECT_EQ(PostEvent(E_CHG_LineVoltage, 0, 100), 0);   // 5 below 105
  // Each channel keeps its own last value.
  EXPECT_EQ(TqmSetEvent(E_CHG_LineVoltage, -1, 1, nullptr), 0);
  EXPECT_EQ(PostEvent(E_CHG_LineVoltage, 1, 4), -1);
  EXPECT_EQ(PostEvent(E_CHG_LineVoltage, 1, 5), 0);
  std::vector<PlainEventRecord> got = DrainPlain();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].dwParam, 105u);
  EXPECT_EQ(got[1].dwParam, 100u);
  EXPECT_EQ(got[2].nReference, 1);
}

// Energy and peak frequency keep 32-bit last values of their own, with the
// thresholds the global set-up gives them (1000 and 100).
TEST_F(SettingsTest, EnergyAndPeakFrequencyMeasureAgainstTheirOwnLastValues) {
  ASSERT_EQ(SetUpEvents(TQM_EVENT_POLLING), 0);
  const struct {
    uint16_t code;
    uint32_t param;
    int32_t result;
  } cases[] = {
      {E_OverallEnergy, 70000, 0}, {E_OverallEnergy, 70999, -1}, {E_OverallEnergy, 69001, -1},
      {E_OverallEnergy, 71000, 0}, {E_CHG_PeakFrq, 99, -1},      {E_CHG_PeakFrq, 100, 0},
      {E_CHG_PeakFrq, 199, -1},    {E_CHG_PeakFrq, 0, 0},        {E_OverallEnergy, 70001, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(PostEvent(c.code, 2, c.param), c.result) << c.code << " " << c.param;
  EXPECT_EQ(DrainPlain().size(), 4u);
}

// A disabled energy event delivers nothing, but its last value still
// follows every change that passes the threshold (one below it moves
// nothing), so the enabled event measures from there.
TEST_F(SettingsTest, DisabledEnergyEventStillMovesItsLastValue) {
  ASSERT_EQ(SetUpEvents(TQM_EVENT_POLLING), 0);
  ASSERT_EQ(TqmSetEvent(E_OverallEnergy, 2, 0, nullptr), 0);
  const struct {
    uint32_t param;
    int32_t result;
  } disabled[] = {{70000, -1}, {70500, -1}, {71200, -1}}, enabled[] = {{72000, -1}, {72200, 0}, {71300, -1}};
  for (const auto& c : disabled) EXPECT_EQ(PostEvent(E_OverallEnergy, 2, c.param), c.result) << c.param;
  ASSERT_EQ(TqmSetEvent(E_OverallEnergy, 2, 1, nullptr), 0);
  for (const auto& c : enabled) EXPECT_EQ(PostEvent(E_OverallEnergy, 2, c.param), c.result) << c.param;
  std::vector<PlainEventRecord> got = DrainPlain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].dwParam, 72200u);
}

// The energy event is posted by the analysers while the application turns
// it on and off and moves its threshold: the post reads the setting beside
// those writes, and the last value stays the poster's. Once the setting
// stands, the post measures against the last value it kept.
TEST_F(SettingsTest, EnergyPostsBesideSettingChangesMeasureFromTheirOwnLastValue) {
  ASSERT_EQ(SetUpEvents(TQM_EVENT_POLLING), 0);
  std::atomic<bool> done{false};
  std::thread setter([&] {
    uintptr_t words[TQM_EVSET_COUNT] = {TQM_EVENT_POLLING, 0, 0, 0, 0};
    for (uint32_t i = 0; !done.load(); ++i) {
      words[TQM_EVSET_THRESHOLD] = (i % 3) * 1000;
      TqmSetEvent(E_OverallEnergy, 2, i % 2, words);
    }
  });
  for (uint32_t k = 0; k < 20000; ++k) PostEvent(E_OverallEnergy, 2, (k % 7) * 600);
  done.store(true);
  setter.join();
  uintptr_t words[TQM_EVSET_COUNT] = {TQM_EVENT_POLLING, 0, 1000, 0, 0};
  ASSERT_EQ(TqmSetEvent(E_OverallEnergy, 2, 1, words), 0);
  DrainPlain();
  ASSERT_EQ(PostEvent(E_OverallEnergy, 2, 100000), 0);
  EXPECT_EQ(PostEvent(E_OverallEnergy, 2, 100999), -1);
  EXPECT_EQ(PostEvent(E_OverallEnergy, 2, 98999), 0);
  EXPECT_EQ(DrainPlain().size(), 2u);
}

TEST_F(SettingsTest, ReferStatusIsDeliveredEvenAfterItWasDisabled) {
  ASSERT_EQ(SetUpEvents(TQM_EVENT_POLLING), 0);
  ASSERT_EQ(TqmSetEvent(E_REFER_Status, 1, 0, nullptr), 0);
  EXPECT_EQ(PostEvent(E_REFER_Status, 1, 3), 0);
  ASSERT_EQ(TqmSetEvent(E_CHG_ChState, 1, 0, nullptr), 0);
  EXPECT_EQ(PostEvent(E_CHG_ChState, 1, 3), -1);
}

TEST_F(SettingsTest, SecondGlobalSetUpIsRefusedUnlessItsEnableIsZero) {
  ASSERT_EQ(SetUpEvents(TQM_EVENT_POLLING), 0);
  RingBuffer* queue = EventQueue;
  SetLastErrCode(42);
  EXPECT_EQ(SetUpEvents(TQM_EVENT_CALLBACK, 1), -1);
  EXPECT_EQ(LastErrText(), "Error: event global setting is already setted!!");
  EXPECT_EQ(GetLastErrCode(), 42);
  EXPECT_EQ(SetUpEvents(TQM_EVENT_WINDOW, 0, 0, 0), 0);
  EXPECT_EQ(EventWorkMode.load(), static_cast<uint32_t>(TQM_EVENT_POLLING));
  EXPECT_EQ(EventQueue, queue);
  // The per-object settings stayed as the first set-up made them.
  uint16_t enable = 0;
  uintptr_t words[TQM_EVSET_COUNT];
  ASSERT_EQ(TqmGetEventMode(E_CHG_ChState, 0, &enable, words), 0);
  EXPECT_EQ(enable, 1);
}

TEST_F(SettingsTest, BadGlobalFormsAndModesAreRefused) {
  uintptr_t words[TQM_EVSET_COUNT] = {TQM_EVENT_POLLING, 0, 0, 0, 0};
  EXPECT_EQ(TqmSetEvent(TQM_ALL_EVENTS, 0, 1, words), -1);  // global code with one object
  EXPECT_EQ(TqmSetEvent(TQM_ALL_EVENTS, -1, 1, nullptr), -1);
  words[TQM_EVSET_MODE] = 4;
  EXPECT_EQ(TqmSetEvent(TQM_ALL_EVENTS, -1, 1, words), -1);
  EXPECT_EQ(EventWorkMode.load(), 0u);
}

TEST_F(SettingsTest, PerObjectSettingsCheckTheObject) {
  ASSERT_EQ(SetUpEvents(TQM_EVENT_POLLING), 0);
  SetChEventFeatureHook(nullptr);  // channels without any capability
  EXPECT_EQ(TqmSetEvent(E_CHG_LineVoltage, 0, 1, nullptr), -1);
  EXPECT_EQ(GetLastErrCode(), ERR_NOT_SUPPORTED);
  EXPECT_EQ(LastErrText(), "Operation not supported on specifed channel! ch=0");
  EXPECT_EQ(TqmSetEvent(E_CHG_ChState, kChannels, 1, nullptr), -1);
  EXPECT_EQ(GetLastErrCode(), ERR_CHANNEL);
  // Capabilities the channel record carries.
  EXPECT_EQ(TqmSetEvent(E_PROC_PlayFile, 1, 1, nullptr), -1);
  EXPECT_EQ(LastErrText(), "Play operation not supported!");
  records_[1].Play.PlayCap = 1;
  EXPECT_EQ(TqmSetEvent(E_PROC_PlayFile, 1, 1, nullptr), 0);
  EXPECT_EQ(TqmSetEvent(E_PROC_FaxEnd, 1, 1, nullptr), -1);
  records_[1].FaxChFlag = 1;
  EXPECT_EQ(TqmSetEvent(E_PROC_FaxEnd, 1, 1, nullptr), 0);
  // Hook state for all channels reaches hook-switch lines; one channel needs the station check.
  records_[2].ChType = HOOKSWITCH_CH;
  ASSERT_EQ(TqmSetEvent(E_CHG_HookState, -1, 0, nullptr), 0);  // all enabled by the set-up before
  EXPECT_EQ(PostEvent(E_CHG_HookState, 2, 1), -1);             // switched off
  EXPECT_EQ(PostEvent(E_CHG_HookState, 1, 1), 0);              // not reached: no hook switch
  EXPECT_EQ(TqmSetEvent(E_CHG_HookState, 2, 1, nullptr), -1);
  EXPECT_EQ(TqmSetEvent(E_CHG_PcmLinkStatus, 0, 1, nullptr), -1);
  EXPECT_EQ(TqmSetEvent(E_SYS_TIMEOUT, 128, 1, nullptr), -1);
  EXPECT_EQ(TqmSetEvent(E_CHG_Mtp2Status, 768, 1, nullptr), -1);
  EXPECT_EQ(TqmSetEvent(E_CHG_Mtp2Status, 767, 1, nullptr), 0);
  EXPECT_EQ(TqmSetEvent(E_CHG_CICState, 40, 1, nullptr), 0);  // no circuit there: nothing changes
  EXPECT_EQ(TqmSetEvent(77, 0, 1, nullptr), 0);               // a code without a setting
  uint16_t enable;
  uintptr_t words[TQM_EVSET_COUNT];
  EXPECT_EQ(TqmGetEventMode(85, 0, &enable, words), -1);
  EXPECT_EQ(TqmGetEventMode(E_CHG_ChState, 0, nullptr, words), -1);
  EXPECT_EQ(TqmGetEventMode(E_CHG_Mtp2Status, 0, &enable, words), -1);  // no SS7 link in use
}

TEST_F(SettingsTest, ProgressReportModesOutsideTheirRangeAreReplaced) {
  ASSERT_EQ(SetUpEvents(TQM_EVENT_POLLING), 0);
  uintptr_t words[TQM_EVSET_COUNT] = {TQM_EVENT_POLLING, 0, 10, 5, 0};
  ASSERT_EQ(TqmSetEvent(E_PROC_RecordFile, 0, 1, words), 0);
  ASSERT_EQ(TqmSetEvent(E_PROC_RecordMem, 0, 1, words), 0);
  uint16_t enable;
  uintptr_t got[TQM_EVSET_COUNT];
  ASSERT_EQ(TqmGetEventMode(E_PROC_RecordFile, 0, &enable, got), 0);
  EXPECT_EQ(got[TQM_EVSET_PARAM], 0u);
  ASSERT_EQ(TqmGetEventMode(E_PROC_RecordMem, 0, &enable, got), 0);
  EXPECT_EQ(got[TQM_EVSET_PARAM], 2u);
}

TEST_F(SettingsTest, InterfaceTypeIsCheckedAndKeptWhileAQueueHoldsRecords) {
  EXPECT_EQ(TqmSetInterEventType(2), -1);
  EXPECT_EQ(LastErrText(), "parameter nType ERROR!");
  EXPECT_EQ(TqmSetInterEventType(1), 0);
  EXPECT_EQ(TqmGetInterEventType(), 1);
  ASSERT_EQ(SetUpEvents(TQM_EVENT_POLLING), 0);
  EXPECT_EQ(TqmSetInterEventType(0), -1);
  EXPECT_EQ(TqmGetInterEventType(), 1);
  EXPECT_EQ(TqmSetInterEventType(1), 0);
}

class EventLogTest : public EventFixture {};

TEST_F(EventLogTest, DebuggerModeWritesTheEventLineWithinTheEventRange) {
  ASSERT_EQ(SetUpEvents(TQM_EVENT_POLLING), 0);
  plat::DebugCapture capture;
  LogMode.store(5);
  SetApiLogRange(-1, -1, E_CHG_ChState, E_CHG_ChState);
  ASSERT_EQ(PostEvent(E_CHG_ChState, 1, 0x10), 0);
  ASSERT_EQ(PostEvent(E_CHG_RingCount, 1, 0x10), 0);  // outside the event range
  ASSERT_EQ(TqmSetEvent(E_SYS_TIMEOUT, 3, 1, nullptr), 0);
  SetApiLogRange(-1, -1, -1, -1);
  ASSERT_EQ(PostEvent(E_SYS_TIMEOUT, 3, 0), 0);
  LogMode.store(0);
  const std::string all = capture.All();
  EXPECT_NE(all.find(" ch=0001 Event:         E_CHG_ChState(0x18) Ref:0x1 Param:0x10"), std::string::npos) << all;
  EXPECT_EQ(all.find("E_CHG_RingCount"), std::string::npos);
  EXPECT_NE(all.find("Event:         E_SYS_TIMEOUT(0x30) Ref:0x3 Param:0x0"), std::string::npos);
  EXPECT_EQ(all.find(" ch=0003 Event:"), std::string::npos);
}

}  // namespace
}  // namespace vxq
