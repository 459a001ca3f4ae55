// A driver state for event tests without a start: a few usable application
// channels on one board, the event configuration, open API calls, and event
// output taken down again after each test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "frame/api/api_open.h"
#include "frame/api/last_error.h"
#include "frame/config/system_config.h"
#include "frame/events/app_events.h"
#include "frame/events/event_features.h"
#include "frame/events/event_output.h"
#include "frame/events/event_settings.h"
#include "frame/tables/app_channel_map.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "vxq_j8/event_api.h"

namespace vxqtest {

class EventFixture : public ::testing::Test {
 protected:
  static constexpr int32_t kChannels = 4;

  void SetUp() override {
    vxq::TotalBoards = 1;
    vxq::BoardTable[0].ChCount = kChannels;
    records_ = new vxq::ChannelRecord[kChannels];
    vxq::BoardTable[0].ChArray = records_;
    vxq::BoardTable[0].BoardState.store(vxq::BOARD_USABLE);
    vxq::TotalAppCh = kChannels;
    ASSERT_EQ(vxq::AllocAppChTable(), 1u);
    for (int32_t ch = 0; ch < kChannels; ++ch) vxq::AppChTable[ch] = {0, ch, vxq::APPCH_USABLE, -1, -1, -1};
    vxq::EventInterfaceType = 0;
    vxq::MaxEventPerChannel = 3;  // 12 records of room, 11 held
    vxq::MaxUserEventSize = 8;
    vxq::DefaultEventOutput = 2;
    vxq::SetChEventFeatureHook(AllFeatures);
    vxq::SetApiEnabled(1);
  }

  void TearDown() override {
    vxq::SetApiEnabled(0);
    vxq::ShutdownEventOutput();
    vxq::FreeAppChTable();
    vxq::BoardTable[0].ChArray = nullptr;
    delete[] records_;
    records_ = nullptr;
    vxq::SetChEventFeatureHook(nullptr);
  }

  vxq::ChannelRecord* records_ = nullptr;

  static bool AllFeatures(int32_t, vxq::EventFeature) { return true; }

  // The global set-up; the array as the call left it goes to *words when given.
  static int32_t SetUpEvents(uint32_t mode, uintptr_t target = 0, uintptr_t userValue = 0, uint32_t enable = 1,
                             uintptr_t* words = nullptr) {
    uintptr_t local[TQM_EVSET_COUNT] = {mode, target, 0, 0, userValue};
    uintptr_t* setting = words != nullptr ? words : local;
    if (words != nullptr) {
      setting[TQM_EVSET_MODE] = mode;
      setting[TQM_EVSET_TARGET] = target;
      setting[TQM_EVSET_USER_VALUE] = userValue;
    }
    return TqmSetEvent(TQM_ALL_EVENTS, -1, enable, setting);
  }

  static std::string LastErrText() {
    char text[vxq::kLastErrMsgSize];
    vxq::CopyLastErrMsg(text);
    return text;
  }
};

}  // namespace vxqtest
