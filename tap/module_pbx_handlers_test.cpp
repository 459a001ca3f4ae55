// The module path's per-PBX handlers on channel records built here, event
// output off: a message sequence per handler and the call state, direction
// and numbers it leaves, from the handlers' rows written out apart from the
// code.
#include "tap/module_pbx_handlers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tap/module_station_state.h"

namespace {

using vxq::ChannelRecord;

struct Record {
  Record(uint16_t pbx, uint8_t phone) : ch(std::make_unique<ChannelRecord>()) {
    ch->CallData = &ch->OwnCallData;
    ch->CallData->ChState = 0;  // the line is up
    ch->PBXType = pbx;
    ch->PhoneType = phone;
    vxq::InitModuleFilterState(*ch);
    vxq::InitModuleBlock(*ch);
  }
  std::unique_ptr<ChannelRecord> ch;
};

struct Message {
  uint32_t code;
  uint32_t p1;
  std::string text;
};

void Feed(ChannelRecord* ch, const std::vector<Message>& messages) {
  for (const Message& m : messages) {
    WqnDecodedMsg msg{};
    msg.code = m.code;
    msg.param1 = m.p1;
    std::memcpy(msg.data, m.text.data(), m.text.size());
    msg.data_length = uint32_t(m.text.size());
    vxq::RunModuleHandler(ch, &msg);
  }
}

struct HandlerCase {
  const char* name;
  uint16_t pbx;
  uint8_t phone;
  std::vector<Message> messages;
  uint16_t state;
  std::string caller;
};

TEST(ModuleHandlersTest, EachHandlerTurnsItsMessagesIntoTheCall) {
  const HandlerCase cases[] = {
      {"PBX 5: a lamp ringing from idle rings", 5, 0, {{4099, 3, ""}}, 2, ""},
      {"PBX 5: answered, the caller from the display", 5, 0, {{4099, 3, ""}, {4104, 0, "2001"}, {4097, 3, ""}}, 128,
       "2001"},
      {"PBX 5: every lamp off ends it", 5, 0, {{4099, 3, ""}, {4097, 3, ""}, {4098, 3, ""}}, 0, ""},
      {"PBX 5: lamp 20 changes nothing", 5, 0, {{4099, 20, ""}}, 0, ""},
      {"PBX 5: a second lamp still on keeps the call", 5, 2,
       {{4097, 3, ""}, {4097, 4, ""}, {4098, 3, ""}}, 128, ""},
      {"PBX 5 phone 3: lamp 2 on is not recorded", 5, 3, {{4097, 2, ""}}, 0, ""},
      {"PBX 12: a ring end takes no caller", 12, 0, {{4104, 0, "3003"}, {4127, 0, ""}, {4128, 0, ""}}, 0, ""},
      {"PBX 10: a ring end takes the caller", 10, 0, {{4127, 0, ""}, {4104, 0, "3003"}, {4128, 0, ""}}, 0, "3003"},
      {"PBX 2: code 0 leaves the display", 2, 0, {{0, 0, "X"}}, 0, ""},
      {"PBX 2: 110 with p1 2 only shows", 2, 0, {{110, 2, "Y"}}, 0, ""},
      {"PBX 2: 110 with p1 1 rings", 2, 0, {{110, 1, "4004"}, {111, 0, "4004"}}, 128, "4004"},
      {"PBX 3 phone 1: \"a=\" without a ring connects", 3, 1, {{4104, 0, "a=100"}}, 128, ""},
      {"PBX 3 phone 1: not after a ring", 3, 1, {{4127, 0, ""}, {4104, 0, "a=100"}}, 2, ""},
      {"PBX 14: no handler", 14, 0, {{4127, 0, ""}, {8, 0, ""}}, 0, ""},
      {"PBX 0: hook state 1 connects, 0 releases", 0, 0, {{4170, 1, ""}, {4170, 0, ""}}, 0, ""},
      {"PBX 23: hook state 8 rings", 23, 0, {{4170, 8, ""}}, 2, ""},
      {"PBX 21: release only once armed", 21, 0, {{8, 0, ""}, {4208, 0, ""}}, 128, ""},
      {"PBX 21: armed by 4118", 21, 0, {{8, 0, ""}, {4118, 0, ""}, {4208, 0, ""}}, 0, ""},
      {"PBX 16: 4127 with the flag rings", 16, 0, {{4127, 0x100, ""}}, 2, ""},
  };
  for (const HandlerCase& c : cases) {
    SCOPED_TRACE(c.name);
    Record r(c.pbx, c.phone);
    Feed(r.ch.get(), c.messages);
    EXPECT_EQ(r.ch->CallData->ChState, c.state);
    EXPECT_EQ(std::string(r.ch->CallData->CallerId), c.caller);
  }
  EXPECT_FALSE(vxq::HasModuleHandler(14, 0));
  EXPECT_TRUE(vxq::HasModuleHandler(3, 5));  // any other phone type of PBX type 3
}

// PBX type 6: each ring message starts the station timeout again; the ring
// ends on the 652nd board tick after the last one.
TEST(ModuleHandlersTest, Pbx6RingsEndByTheStationTimeout) {
  Record r(6, 0);
  ChannelRecord* ch = r.ch.get();
  Feed(ch, {{4127, 0, ""}});
  EXPECT_EQ(ch->CallData->ChState, 2);
  EXPECT_EQ(ch->WqnTap.StationTimeoutTicks, 0);
  for (int t = 0; t < 400; ++t) vxq::WqnStationTimeout(ch);
  Feed(ch, {{4127, 0, ""}});  // a second ring 400 ticks later
  EXPECT_EQ(ch->WqnTap.StationTimeoutTicks, 0);
  for (int t = 1; t <= 651; ++t) vxq::WqnStationTimeout(ch);
  EXPECT_EQ(ch->CallData->ChState, 2);
  vxq::WqnStationTimeout(ch);  // the 652nd
  EXPECT_EQ(ch->CallData->ChState, 0);
  EXPECT_EQ(ch->WqnTap.StationTimeoutTicks, -1);
}

}  // namespace
