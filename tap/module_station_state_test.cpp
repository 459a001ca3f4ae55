// The module path's repeat filter and station call state on a channel
// record built here, event output off: the filter's code groups from its
// table and edge cases, StationCallProc's rows, the number copies, keys
// and display. The expected values are the tapping rules' own, written out
// apart from the code.
#include "tap/module_station_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using vxq::ChannelRecord;

struct Record {
  Record() : ch(std::make_unique<ChannelRecord>()) {
    ch->CallData = &ch->OwnCallData;
    ch->CallData->ChState = 8;
    vxq::InitModuleFilterState(*ch);
    vxq::InitModuleBlock(*ch);
  }
  std::unique_ptr<ChannelRecord> ch;
};

WqnDecodedMsg Msg(uint32_t code, uint32_t p1 = 0, const std::string& text = "", int32_t claimed = -1) {
  WqnDecodedMsg m{};
  m.code = code;
  m.param1 = p1;
  std::memcpy(m.data, text.data(), std::min<size_t>(text.size(), sizeof m.data));
  m.data_length = claimed >= 0 ? uint32_t(claimed) : uint32_t(text.size());
  return m;
}

struct FilterStep {
  const char* name;
  uint32_t code, p1;
  const char* text;
  uint32_t dropped;
};

TEST(ModuleFilterTest, EachCodeGroupPassesWhatDiffersFromTheLastThatPassed) {
  Record r;
  const FilterStep steps[] = {
      {"a new display", 4104, 0, "HELLO", 0},
      {"its first repeat passes and disarms", 4104, 0, "HELLO", 0},
      {"then it is dropped", 4104, 0, "HELLO", 1},
      {"another text", 4104, 0, "BYE", 0},
      {"the first text again is new", 4104, 0, "HELLO", 0},
      {"a hook message", 8, 0, "", 0},
      {"re-armed the display repeat", 4104, 0, "HELLO", 0},
      {"once", 4104, 0, "HELLO", 1},
      {"the same hook message", 8, 0, "", 1},
      {"the other one", 14, 0, "", 0},
      {"re-armed again", 4104, 0, "HELLO", 0},
      {"a hook state", 4170, 1, "", 0},
      {"the same state", 4170, 1, "", 1},
      {"re-armed by the hook state", 4104, 0, "HELLO", 0},
      {"a ring end without a ring passes once", 4128, 0, "", 0},
      {"not twice", 4128, 0, "", 1},
      {"a ring, never dropped", 4127, 0, "", 0},
      {"and again", 4127, 0, "", 0},
      {"re-armed the ring end", 4280, 0, "", 0},
      {"lamp 5 on with value 1", 4097, 0x105, "", 0},
      {"the same", 4097, 0x105, "", 1},
      {"lamp 5 off", 4098, 0x105, "", 0},
      {"lamp 5 on with another value", 4097, 0x205, "", 0},
      {"item 45 is never filtered", 4097, 45, "", 0},
      {"item 45 again", 4097, 45, "", 0},
      {"the second group", 4196, 0x105, "", 0},
      {"the second group again", 4196, 0x105, "", 1},
      {"a slot group", 4304, 0, "", 0},
      {"another code of it", 4305, 0, "", 0},
      {"repeated", 4305, 0, "", 1},
      {"4701 shares slot 8", 4320, 0, "", 0},
      {"with 4320..4326", 4701, 0, "", 0},
      {"a code of no group", 9999, 0, "", 0},
      {"always", 9999, 0, "", 0},
  };
  for (const FilterStep& s : steps) {
    SCOPED_TRACE(s.name);
    const WqnDecodedMsg m = Msg(s.code, s.p1, s.text);
    EXPECT_EQ(vxq::WqnFilterRepeatedMsg(r.ch.get(), &m), s.dropped);
  }
  // A display text claiming more than the data holds keeps 499 characters at most.
  const WqnDecodedMsg big = Msg(4104, 0, std::string(600, 'x'), 100000);
  EXPECT_EQ(vxq::WqnFilterRepeatedMsg(r.ch.get(), &big), 0u);
  EXPECT_EQ(std::strlen(r.ch->WqnFilter.LastDisplay), 499u);
}

struct CallStep {
  const char* name;
  uint16_t from;
  uint32_t event;
  uint8_t directionBefore;
  uint16_t to;
  uint8_t directionAfter;
};

TEST(StationCallProcTest, EachEventActsInItsStatesOnly) {
  const CallStep steps[] = {
      {"link OK from offline", 8, vxq::SC_LINK_OK, 2, 0, 0},
      {"link OK from a signal error", 139, vxq::SC_LINK_OK, 1, 0, 0},
      {"link OK from a frame error", 140, vxq::SC_LINK_OK, 0, 0, 0},
      {"link OK in standby does nothing", 0, vxq::SC_LINK_OK, 2, 0, 2},
      {"offline from a call", 128, vxq::SC_OFFLINE, 1, 8, 1},
      {"ring from standby", 0, vxq::SC_RING, 0, 2, 1},
      {"ring while ringing does nothing", 2, vxq::SC_RING, 1, 2, 1},
      {"ring end", 2, vxq::SC_RING_END, 1, 0, 0},
      {"ring end in standby does nothing", 0, vxq::SC_RING_END, 0, 0, 0},
      {"connect from standby: a call of the set", 0, vxq::SC_CONNECT, 0, 128, 2},
      {"connect while ringing keeps the direction", 2, vxq::SC_CONNECT, 1, 128, 1},
      {"release", 128, vxq::SC_RELEASE, 2, 0, 0},
      {"release while ringing does nothing", 2, vxq::SC_RELEASE, 1, 2, 1},
      {"signal error from any state", 2, vxq::SC_SIGNAL_ERROR, 1, 139, 1},
      {"frame error", 139, vxq::SC_FRAME_ERROR, 0, 140, 0},
      {"an unknown event", 0, 77, 0, 0, 0},
  };
  for (const CallStep& s : steps) {
    SCOPED_TRACE(s.name);
    Record r;
    r.ch->CallData->ChState = s.from;
    r.ch->WqnModule.CallDirection = s.directionBefore;
    vxq::StationCallProc(r.ch.get(), s.event);
    EXPECT_EQ(r.ch->CallData->ChState, s.to);
    EXPECT_EQ(r.ch->WqnModule.CallDirection, s.directionAfter);
  }
}

TEST(StationCallProcTest, NumbersComeFromTheDisplayOncePerCall) {
  Record r;
  const WqnDecodedMsg display = Msg(4104, 0, std::string(300, '7'));
  vxq::SetModuleDisplay(r.ch.get(), &display);
  EXPECT_EQ(r.ch->WqnModule.ModuleLcdLen, 300);
  r.ch->CallData->ChState = 0;
  vxq::StationCallProc(r.ch.get(), vxq::SC_RING);
  vxq::StationCallProc(r.ch.get(), vxq::SC_CALLER_FROM_LCD);
  EXPECT_EQ(r.ch->CallData->CallerIdLen, 254u);
  EXPECT_EQ(std::strlen(r.ch->CallData->CallerId), 254u);
  EXPECT_EQ(r.ch->WqnModule.CallDirection, 0);
  vxq::StationCallProc(r.ch.get(), vxq::SC_RING_END);
  vxq::StationCallProc(r.ch.get(), vxq::SC_CONNECT);  // a call of the set
  vxq::StationCallProc(r.ch.get(), vxq::SC_CALLER_FROM_LCD);  // not an incoming call: nothing
  EXPECT_EQ(r.ch->CallData->CallerIdLen, 0u);
  vxq::StationCallProc(r.ch.get(), vxq::SC_CALLEE_FROM_LCD);
  EXPECT_EQ(r.ch->CallData->RxPhoNumLen, 50);
  vxq::StationCallProc(r.ch.get(), vxq::SC_CALLEE_FROM_LCD);  // once per call
  EXPECT_EQ(r.ch->WqnModule.CallDirection, 0);
  // A display claiming more than 499 characters keeps 499.
  const WqnDecodedMsg big = Msg(4104, 0, std::string(600, 'A'), 600);
  vxq::SetModuleDisplay(r.ch.get(), &big);
  EXPECT_EQ(r.ch->WqnModule.ModuleLcdLen, 499);
  EXPECT_EQ(r.ch->WqnModule.ModuleLcdStr[499], '\0');
}

TEST(StationCallProcTest, The255thKeyEmptiesTheKeyString) {
  Record r;
  for (int i = 0; i < 254; ++i) {
    const WqnDecodedMsg key = Msg(4102, uint32_t('0' + i % 10));
    vxq::AppendModuleKey(r.ch.get(), &key);
  }
  char keys[256] = "";
  EXPECT_EQ(vxq::GetModuleDKeyStr(r.ch.get(), keys), 254);
  EXPECT_EQ(keys[253], '0' + 253 % 10);
  const WqnDecodedMsg last = Msg(4102, '9');
  vxq::AppendModuleKey(r.ch.get(), &last);
  EXPECT_EQ(vxq::GetModuleDKeyStr(r.ch.get(), keys), 0);
  EXPECT_STREQ(keys, "");
}

}  // namespace
