// Tapped-station channels on the simulated tap board: their set-up, the
// routing of each raw station message, the decoding part every decoder
// shares, the station events with their call states and numbers, the PBX
// type 2 call-reference pairing, the families' trimming and the ring-off
// timeout. The expected values are the tapping rules' own tables written
// out here apart from the code; the station is hwsim's scripted one.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "frame/tables/board_table.h"
#include "platform/debug_output.h"
#include "tap/station_decode.h"
#include "tap/station_events.h"
#include "tap/station_msg_route.h"
#include "tests/support/tap_fixture.h"

namespace {

using vxqtest::Event;
using vxqtest::StateChange;
using vxqtest::TapBoard;
using vxqtest::TapEvents;
using vxqtest::Zad;

constexpr uint32_t kOffline = 8, kStandby = 0, kRinging = 2, kActive = 128;

class TapCoreTest : public vxqtest::TapFixture {
 protected:
  // Station events applied as a decoder applies them, under the pair's lock.
  static void Apply(int32_t ch, uint32_t event, std::vector<uint8_t> data = {}) {
    vxq::ChannelRecord* r = Ch(ch);
    plat::CriticalSectionGuard hold(vxq::TapPairLockOf(r));
    vxq::ApplyStationEvent(r, event, uint16_t(data.size()), data.empty() ? nullptr : data.data());
  }
  static void SetDisplay(int32_t ch, const std::string& text) {
    vxq::WqnDecodedState& s = Ch(ch)->WqnDecoded;
    std::memset(s.DisplayText, 0, sizeof s.DisplayText);
    std::memcpy(s.DisplayText, text.data(), text.size());
    s.DisplayLen = uint16_t(text.size());
  }
  static std::string CallerId(int32_t ch) {
    char text[300] = "";
    TqmGetCallerId(ch, text);
    return text;
  }
  static std::string Dialled(int32_t ch) {
    char text[300] = "";
    TqmGetPhoNumStr(ch, text);
    return text;
  }
};

TEST_F(TapCoreTest, TappedChannelsStartOfflineWithDtmfAndToneAnalysisOn) {
  ASSERT_NO_FATAL_FAILURE(StartTap());
  for (int32_t ch = 0; ch < 8; ++ch) {
    SCOPED_TRACE(ch);
    EXPECT_EQ(State(ch), int32_t(kOffline));
    EXPECT_EQ(Ch(ch)->WqnTap.WqnTapCapability, 1u);
    EXPECT_EQ(Ch(ch)->WqnTap.WqnDecoderMode, 5);  // PBX type 15
    EXPECT_EQ(Ch(ch)->WqnTap.StationTimeoutTicks, -1);
    EXPECT_EQ(sim_.SimCmdCount(21, kTapBoard, ch), 1u);  // DTMF reception on
    EXPECT_GE(sim_.SimCmdCount(12, kTapBoard, ch), 1u);  // tone analysis stopped,
    EXPECT_EQ(sim_.SimCmdCount(11, kTapBoard, ch), 1u);  // and started again
    SimCmdRecord stop{}, start{};
    ASSERT_EQ(sim_.SimGetCmd(12, kTapBoard, ch, -1, &stop), 1);
    ASSERT_EQ(sim_.SimGetCmd(11, kTapBoard, ch, -1, &start), 1);
    EXPECT_LT(stop.seq, start.seq);
  }
  EXPECT_EQ(Ch(kTrunkCh)->WqnTap.WqnTapCapability, 0u);
  EXPECT_EQ(Ch(kTrunkCh)->WqnTap.WqnDecoderMode, 0);
  // Nothing was posted for the offline state, and a tick later nothing is either.
  ASSERT_NO_FATAL_FAILURE(Ticks(2));
  EXPECT_EQ(TapEvents(), std::vector<Event>{});
}

// More than 1000 channels for the decoder module stop the start before
// any module is looked for; a board that needs none starts without it.
TEST_F(TapCoreTest, TooManyModuleChannelsFailTheStartWithTheirText) {
  std::string boards;
  for (int b = 0; b < 4; ++b) {
    boards += "[BoardId=" + std::to_string(b) + "]\nBoardModel=VXQ-TAP32\n\n[HwSimBoard=" + std::to_string(b) +
              "]\nPreset=Tap\nChannels=251\nPbxType=2\n\n";
  }
  boards += "[AppChToBoardChTable]\nTotalAppCh=1\nAppCh[0]=0,0\n";
  const std::string cfg = WriteConfig({.totalBoards = 4, .system = "", .boards = boards});
  EXPECT_EQ(TqmStartCti(cfg.c_str(), nullptr), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 0);
  EXPECT_EQ(vxqtest::LastErrText(), "Wqn Channels must less than or equal to 1000");
}

TEST_F(TapCoreTest, ABoardWithoutWqnChStateDecodesNothing) {
  ASSERT_NO_FATAL_FAILURE(StartTap({.boardKeys = "WqnChState=0\n"}));
  ASSERT_NO_FATAL_FAILURE(PlayScript(1, "1 . 00\n2 1 01\n", 2));
  EXPECT_EQ(TapEvents(), std::vector<Event>{});
  EXPECT_EQ(State(1), int32_t(kOffline));
  EXPECT_EQ(Ch(1)->WqnDecoded.VoxOn, 0);
}

// Link status and voice activity through the scripted station on a pair
// whose decoding drives the call state.
TEST_F(TapCoreTest, StatusAndVoiceActivityDriveTheCallState) {
  ASSERT_NO_FATAL_FAILURE(StartTap());
  ASSERT_NO_FATAL_FAILURE(PlayScript(2,
                                     "1 . 00\n"   // online
                                     "2 . 02\n"   // status 2: nothing
                                     "3 . 03\n"   // offline
                                     "4 . 01\n"   // signal error while offline: nothing
                                     "5 . 04\n"   // bits 0..1 are 0: online again
                                     "6 1 01\n"   // voice
                                     "7 1 01\n"   // the same again: nothing
                                     "8 1 02\n"   // no such value
                                     "9 1 00\n",  // silence
                                     9));
  EXPECT_EQ(TapEvents(), (std::vector<Event>{StateChange(2, kOffline, kStandby), StateChange(2, kStandby, kOffline),
                                             StateChange(2, kOffline, kStandby), Zad(E_RCV_ZAD_VOX, 2, 1),
                                             StateChange(2, kStandby, kActive), Zad(E_RCV_ZAD_VOX, 2, 0),
                                             StateChange(2, kActive, kStandby)}));
  EXPECT_EQ(State(2), int32_t(kStandby));
}

// The scripted station: lines in tick order whatever their order in the
// text, each on its tick; a line that does not parse keeps nothing.
TEST_F(TapCoreTest, TheScriptedStationSendsEachLineOnItsTick) {
  ASSERT_NO_FATAL_FAILURE(StartTap());
  for (const char* bad : {"x . 00\n", "1 z 00\n", "1 . 0g\n", "1 . 123\n", "1\n"}) {
    EXPECT_EQ(sim_.SimStationScript(kTapBoard, 2, bad), -1) << bad;
    EXPECT_EQ(sim_.SimStationScriptLeft(kTapBoard, 2), 0u) << bad;
  }
  ASSERT_EQ(sim_.SimStationScript(kTapBoard, 2, "3 1 01\n\n1 . 00\n"), 0);
  EXPECT_EQ(sim_.SimStationScriptLeft(kTapBoard, 2), 2u);
  ASSERT_NO_FATAL_FAILURE(Ticks(1));
  EXPECT_EQ(TapEvents(), (std::vector<Event>{StateChange(2, kOffline, kStandby)}));
  ASSERT_NO_FATAL_FAILURE(Ticks(1));
  EXPECT_EQ(TapEvents(), std::vector<Event>{});
  ASSERT_NO_FATAL_FAILURE(Ticks(1));
  EXPECT_EQ(TapEvents(), (std::vector<Event>{Zad(E_RCV_ZAD_VOX, 2, 1), StateChange(2, kStandby, kActive)}));
}

// The board measures the line's voice activity itself, as its voice
// detector does: voice after the determine time, silence after 240 ms.
TEST_F(TapCoreTest, VoiceOnTheLineIsTheBoardsVoiceActivityMessage) {
  ASSERT_NO_FATAL_FAILURE(StartTap());
  ASSERT_NO_FATAL_FAILURE(PlayScript(5, "1 . 00\n", 1));
  TapEvents();
  ASSERT_EQ(sim_.SimSourceTone(kTapBoard, 5, 440, 0, 8000), 0);
  ASSERT_NO_FATAL_FAILURE(Ticks(12));
  EXPECT_EQ(TapEvents(), (std::vector<Event>{Zad(E_RCV_ZAD_VOX, 5, 1), StateChange(5, kStandby, kActive)}));
  ASSERT_EQ(sim_.SimSourceSilence(kTapBoard, 5), 0);
  ASSERT_NO_FATAL_FAILURE(Ticks(26));
  EXPECT_EQ(TapEvents(), std::vector<Event>{});  // still within the hang-over
  ASSERT_NO_FATAL_FAILURE(Ticks(10));
  EXPECT_EQ(TapEvents(), (std::vector<Event>{Zad(E_RCV_ZAD_VOX, 5, 0), StateChange(5, kActive, kStandby)}));
}

// Without the state flag the decoding keeps a state of its own.
TEST_F(TapCoreTest, WithoutTheStateFlagOnlyTheDecodersOwnStateMoves) {
  ASSERT_NO_FATAL_FAILURE(StartTap());
  Ch(3)->WqnTap.WqnDecoderMode = 0x01;
  ASSERT_NO_FATAL_FAILURE(PlayScript(3, "1 . 00\n2 1 01\n", 2));
  EXPECT_EQ(TapEvents(), (std::vector<Event>{Zad(E_RCV_ZAD_VOX, 3, 1)}));
  EXPECT_EQ(State(3), int32_t(kOffline));
  EXPECT_EQ(Ch(3)->WqnDecoded.DecoderState, kActive);
}

struct EventStep {
  uint32_t event;
  std::vector<uint8_t> data;
};

struct EventSequence {
  const char* name;
  std::string display;  // what the set shows before the first step
  std::vector<EventStep> steps;
  std::vector<Event> events;  // on application channel 4
  uint32_t state;
  std::string caller, dialled;
  int32_t keys;  // what ZADGetDKeyStr counts after it
};

TEST_F(TapCoreTest, StationEventSequencesPostTheirEventsAndFillTheNumbers) {
  ASSERT_NO_FATAL_FAILURE(StartTap());
  constexpr int32_t c = 4;
  auto cs = [](uint32_t from, uint32_t to) { return StateChange(c, from, to); };
  std::vector<EventStep> keys255;
  std::vector<Event> keyEvents255;
  for (int i = 0; i < 255; ++i) {
    keys255.push_back({vxq::SE_DIGIT_KEY, {uint8_t('0' + i % 10)}});
    keyEvents255.push_back(Zad(E_RCV_ZAD_DKEY, c, uint32_t('0' + i % 10)));
  }
  const EventSequence sequences[] = {
      {"a call that rings and is answered",
       "5551234",
       {{vxq::SE_RING_ON, {}}, {vxq::SE_AUDIO_ON, {}}, {vxq::SE_RING_OFF, {}}, {vxq::SE_AUDIO_OFF, {}}},
       {Zad(E_RCV_ZAD_RING, c, 1), cs(kStandby, kRinging), Zad(E_RCV_ZAD_AUDIO, c, 1), Zad(E_RCV_ZAD_RING, c, 0),
        cs(kRinging, kActive), Zad(E_RCV_ZAD_AUDIO, c, 0), Zad(E_RCV_ZAD_DIRECTION, c, 0), cs(kActive, kStandby)},
       kStandby,
       "5551234",
       "",
       0},
      {"a call that only rings",
       "5550000",
       {{vxq::SE_RING_ON, {}}, {vxq::SE_RING_OFF, {}}},
       {Zad(E_RCV_ZAD_RING, c, 1), cs(kStandby, kRinging), Zad(E_RCV_ZAD_RING, c, 0), Zad(E_RCV_ZAD_DIRECTION, c, 0),
        cs(kRinging, kStandby)},
       kStandby,
       "5550000",
       "",
       0},
      {"a call made from the set takes the dialled number from the display",
       "80012",
       {{vxq::SE_AUDIO_ON, {}}, {vxq::SE_DIGIT_KEY, {'7'}}, {vxq::SE_AUDIO_OFF, {}}},
       {Zad(E_RCV_ZAD_AUDIO, c, 1), cs(kStandby, kActive), Zad(E_RCV_ZAD_DKEY, c, '7'), Zad(E_CHG_RxPhoNumBuf, c, 5),
        Zad(E_RCV_ZAD_AUDIO, c, 0), Zad(E_RCV_ZAD_DIRECTION, c, 1), cs(kActive, kStandby)},
       kStandby,
       "",
       "80012",
       1},
      {"with nothing shown, the keys are the dialled number",
       "",
       {{vxq::SE_AUDIO_ON, {}}, {vxq::SE_DIGIT_KEY, {'4'}}, {vxq::SE_DIGIT_KEY, {'2'}}, {vxq::SE_AUDIO_OFF, {}}},
       {Zad(E_RCV_ZAD_AUDIO, c, 1), cs(kStandby, kActive), Zad(E_RCV_ZAD_DKEY, c, '4'), Zad(E_RCV_ZAD_DKEY, c, '2'),
        Zad(E_CHG_RxPhoNumBuf, c, 2), Zad(E_RCV_ZAD_AUDIO, c, 0), Zad(E_RCV_ZAD_DIRECTION, c, 1),
        cs(kActive, kStandby)},
       kStandby,
       "",
       "42",
       2},
      // The numbers stay until the next call begins.
      {"the 255th key is posted but not kept", "", keys255, keyEvents255, kStandby, "", "42", 254},
      {"a repeated hook-off posts once",
       "",
       {{vxq::SE_HOOK_OFF, {}}, {vxq::SE_HOOK_OFF, {}}, {vxq::SE_HOOK_ON, {}}, {vxq::SE_HOOK_ON, {}}},
       {Zad(E_RCV_ZAD_HOOK, c, 1), Zad(E_RCV_ZAD_HOOK, c, 0)},
       kStandby,
       "",
       "42",
       0},
      {"lamps and function keys in every state, a lamp without its two bytes nothing",
       "",
       {{vxq::SE_LAMP, {0x90, 0x0B}}, {vxq::SE_LAMP, {0x90}}, {vxq::SE_FUNC_KEY, {0x15}}, {vxq::SE_FUNC_KEY, {}}},
       {Zad(E_RCV_ZAD_LAMP, c, 0x90000B), Zad(E_RCV_ZAD_FKEY, c, 0x15)},
       kStandby,
       "",
       "42",
       0},
      {"a signal error while offline posts nothing",
       "",
       {{vxq::SE_OFFLINE, {}}, {vxq::SE_SIGNAL_ERROR, {}}, {vxq::SE_RING_ON, {}}, {vxq::SE_ONLINE, {}}},
       {cs(kStandby, kOffline), cs(kOffline, kStandby)},
       kStandby,
       "",
       "42",
       0},
  };
  for (const EventSequence& s : sequences) {
    SCOPED_TRACE(s.name);
    // Each sequence starts from a fresh line: offline, online.
    Apply(c, vxq::SE_OFFLINE);
    Apply(c, vxq::SE_ONLINE);
    TapEvents();
    SetDisplay(c, s.display);
    for (const EventStep& step : s.steps) Apply(c, step.event, step.data);
    EXPECT_EQ(TapEvents(c), s.events);
    EXPECT_EQ(uint32_t(State(c)), s.state);
    EXPECT_EQ(CallerId(c), s.caller);
    EXPECT_EQ(Dialled(c), s.dialled);
    char keys[300] = "";
    EXPECT_EQ(ZADGetDKeyStr(c, keys), s.keys);
  }
}

// The 688th board tick ends a ring that no message ended, on a class-15
// board's PBX type 6 phone type 0 channels only.
TEST_F(TapCoreTest, TheRingOffTimeoutEndsAnUnendedRingOnThe688thTick) {
  ASSERT_NO_FATAL_FAILURE(StartTap());
  struct Armed {
    int32_t ch;
    uint16_t pbx;
    uint8_t phone;
    bool timesOut;
  };
  const Armed armed[] = {{5, 6, 0, true}, {6, 6, 1, false}, {7, 15, 0, false}};
  for (const Armed& a : armed) {
    Ch(a.ch)->PBXType = a.pbx;
    Ch(a.ch)->PhoneType = a.phone;
    Apply(a.ch, vxq::SE_ONLINE);
    Apply(a.ch, vxq::SE_RING_ON);
    Ch(a.ch)->WqnDecoded.RingTimerOn = 1;
  }
  TapEvents();
  ASSERT_NO_FATAL_FAILURE(Ticks(687));
  EXPECT_EQ(TapEvents(), std::vector<Event>{});
  EXPECT_EQ(Ch(5)->WqnDecoded.RingOffTicks, 687);
  ASSERT_NO_FATAL_FAILURE(Ticks(1));
  EXPECT_EQ(TapEvents(), (std::vector<Event>{Zad(E_RCV_ZAD_RING, 5, 0), Zad(E_RCV_ZAD_DIRECTION, 5, 0),
                                             StateChange(5, kRinging, kStandby)}));
  EXPECT_EQ(Ch(5)->WqnDecoded.RingTimerOn, 0u);
  EXPECT_EQ(Ch(5)->WqnDecoded.RingOffTicks, 0);
  for (int32_t ch : {6, 7}) EXPECT_EQ(State(ch), int32_t(kRinging)) << ch;
}

// What a decoder is handed, recorded in place of the decoders.
struct Decoded {
  int32_t ch;  // application channel of the record decoded into
  uint8_t type;
  std::vector<uint8_t> data;
  bool operator==(const Decoded&) const = default;
};

std::mutex g_decodedLock;
std::vector<Decoded> g_decoded;

void RecordDecoded(vxq::ChannelRecord* ch, uint8_t type, uint16_t length, const uint8_t* data) {
  std::lock_guard<std::mutex> hold(g_decodedLock);
  g_decoded.push_back({ch->AppCh, type, std::vector<uint8_t>(data, data + length)});
}

std::vector<Decoded> TakeDecoded() {
  std::lock_guard<std::mutex> hold(g_decodedLock);
  return std::exchange(g_decoded, {});
}

class TapDecodeTableTest : public TapCoreTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TapCoreTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(StartTap());
    identityValid_ = vxq::BoardTable[kTapBoard].IdentityWordValid;
    identity_ = vxq::BoardTable[kTapBoard].IdentityWord;
    TakeDecoded();
    vxq::SetStationDecoderOverride(RecordDecoded);
  }
  void TearDown() override {
    vxq::SetStationDecoderOverride(nullptr);
    vxq::BoardTable[kTapBoard].IdentityWordValid = identityValid_;
    vxq::BoardTable[kTapBoard].IdentityWord = identity_;
    TapCoreTest::TearDown();
  }
  void SetModel(uint32_t model) {
    vxq::BoardTable[kTapBoard].IdentityWordValid = 1;
    vxq::BoardTable[kTapBoard].IdentityWord = model << 10;
  }
  // A message decoded as the poll thread decodes it.
  static void Decode(int32_t boardCh, uint8_t type, std::vector<uint8_t> data) {
    BoardMsg msg{};
    msg.type = type;
    msg.channel = uint16_t(boardCh);
    msg.length = uint16_t(data.size());
    std::memcpy(msg.data, data.data(), data.size());
    vxq::OnWqnStationMsg(vxq::BoardTable[kTapBoard], msg);
  }
  static void SetPbx(int32_t ch, uint16_t pbx, uint8_t phone = 0) {
    Ch(ch)->PBXType = pbx;
    Ch(ch)->PhoneType = phone;
  }

 private:
  uint32_t identityValid_ = 0;
  uint32_t identity_ = 0;
};

struct TrimCase {
  const char* name;
  uint16_t pbx;
  uint32_t model;  // 0: the board's own
  uint8_t type;
  std::vector<uint8_t> message;
  std::vector<Decoded> decoded;  // on application channel 5
};

TEST_F(TapDecodeTableTest, EachFamilyTrimsItsUplinkAndDownlinkFraming) {
  constexpr uint8_t up = 47, down = 48, status = 46;
  const TrimCase cases[] = {
      {"PBX 1 after 0x80: two bytes in front and one behind", 1, 0, up, {0x80, 0x11, 0x22, 0x33}, {{5, up, {0x22}}}},
      {"PBX 1 otherwise: one in front, one behind", 1, 0, down, {0x05, 0x11, 0x22, 0x33}, {{5, down, {0x11, 0x22}}}},
      {"PBX 1 below 3 bytes: dropped", 1, 0, down, {0x80, 0x11}, {}},
      {"PBX 1 status: untouched", 1, 0, status, {0x00}, {{5, status, {0x00}}}},
      {"PBX 3: two behind", 3, 0, up, {0x01, 0x02, 0x03, 0x04}, {{5, up, {0x01, 0x02}}}},
      {"PBX 3 below 3 bytes: dropped", 3, 0, up, {0x01, 0x02}, {}},
      {"PBX 10: one in front, two behind", 10, 0, down, {0x01, 0x02, 0x03, 0x04}, {{5, down, {0x02}}}},
      {"PBX 10 downlink of 3 bytes: dropped", 10, 0, down, {0x01, 0x02, 0x03}, {}},
      {"PBX 12: two in front", 12, 0, up, {0x01, 0x02, 0x03}, {{5, up, {0x03}}}},
      {"PBX 12 below 2 bytes: dropped", 12, 0, up, {0x01}, {}},
      {"PBX 8 on model 105: the first byte of every type, the length kept", 8, 105, status, {0x09, 0x00},
       {{5, status, {0x00, 0x00}}}},
      {"PBX 8 on model 140", 8, 140, down, {0x09, 0x21, 0x22}, {{5, down, {0x21, 0x22, 0x00}}}},
      {"PBX 8 on another model: untouched", 8, 106, down, {0x09, 0x21, 0x22}, {{5, down, {0x09, 0x21, 0x22}}}},
      {"PBX 15: untouched", 15, 0, down, {0x01, 0x02, 0x03}, {{5, down, {0x01, 0x02, 0x03}}}},
      {"a pair without a decoder: nothing", 4, 0, down, {0x01, 0x02, 0x03}, {}},
  };
  for (const TrimCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetPbx(5, c.pbx);
    if (c.model != 0) SetModel(c.model);
    Decode(5, c.type, c.message);
    EXPECT_EQ(TakeDecoded(), c.decoded);
  }
}

struct PairStep {
  const char* name;
  int32_t boardCh;
  uint8_t type;
  std::vector<uint8_t> message;
  std::vector<int32_t> decodedInto;  // application channels, in order
  int32_t state0, state1;            // PairState of channels 0 and 1 after it
  uint8_t ref0, ref1;
};

// Two calls share board channels 0 and 1; each message goes to the record
// of the call its Q.931 call reference belongs to.
TEST_F(TapDecodeTableTest, Pbx2MessagesGoToTheRecordOfTheirCallReference) {
  SetPbx(0, 2);
  SetPbx(1, 2);
  auto q931 = [](uint8_t ref) { return std::vector<uint8_t>{0x00, 0x00, 0x08, 0x01, ref, 0x05, 0x00, 0x00}; };
  const PairStep steps[] = {
      {"a downlink call with both records free claims the even channel", 0, 48, q931(1), {0}, 1, 0, 1, 0},
      {"its answer on the uplink (flag of the answering side) goes to the same record", 0, 47, q931(0x81), {0}, 1, 0,
       1, 0},
      {"a second call's reference claims the odd channel", 0, 48, q931(2), {1}, 1, 1, 1, 2},
      {"the answer to the second call", 0, 47, q931(0x82), {1}, 1, 1, 1, 2},
      {"an answer nobody claimed", 0, 47, q931(0x83), {}, 1, 1, 1, 2},
      {"an odd channel's own messages are ignored", 1, 48, q931(1), {}, 1, 1, 1, 2},
      {"a one-byte message goes to its own record", 1, 48, {0x00}, {1}, 1, 1, 1, 2},
      {"a triple that does not fit the message: nothing", 0, 48, {0x00, 0x00, 0x08, 0x01}, {}, 1, 1, 1, 2},
      {"two triples in one message: decoded twice", 0, 48,
       {0x00, 0x00, 0x08, 0x01, 0x01, 0x07, 0x08, 0x01, 0x02, 0x07}, {0, 1}, 1, 1, 1, 2},
  };
  for (const PairStep& s : steps) {
    SCOPED_TRACE(s.name);
    Decode(s.boardCh, s.type, s.message);
    std::vector<int32_t> into;
    for (const Decoded& d : TakeDecoded()) into.push_back(d.ch);
    EXPECT_EQ(into, s.decodedInto);
    EXPECT_EQ(Ch(0)->WqnDecoded.PairState, s.state0);
    EXPECT_EQ(Ch(1)->WqnDecoded.PairState, s.state1);
    EXPECT_EQ(Ch(0)->WqnDecoded.PairRef, s.ref0);
    EXPECT_EQ(Ch(1)->WqnDecoded.PairRef, s.ref1);
  }
  // A line that comes online gives the claims up (both are still offline).
  vxq::SetStationDecoderOverride(nullptr);
  Decode(0, 46, {0x00});
  Decode(1, 46, {0x00});
  EXPECT_EQ(Ch(0)->WqnDecoded.PairState, 0);
  EXPECT_EQ(Ch(0)->WqnDecoded.PairRef, 0);
  EXPECT_EQ(Ch(1)->WqnDecoded.PairState, 0);
  // A call begun on the uplink with both free claims the even channel with -1.
  vxq::SetStationDecoderOverride(RecordDecoded);
  Decode(0, 47, q931(2));
  EXPECT_EQ(Ch(0)->WqnDecoded.PairState, -1);
  EXPECT_EQ(Ch(0)->WqnDecoded.PairRef, 2);
}

// A PBX type 5 phone type 1 set uses two board channels; the even one
// holds the state of both.
TEST_F(TapDecodeTableTest, Pbx5Phone1DecodesAnOddChannelIntoTheEvenOne) {
  SetPbx(6, 5, 1);
  SetPbx(7, 5, 1);
  Decode(7, 48, {0x01, 0x02});
  Decode(6, 48, {0x03, 0x04});
  EXPECT_EQ(TakeDecoded(), (std::vector<Decoded>{{6, 48, {0x01, 0x02}}, {6, 48, {0x03, 0x04}}}));
}

void Collect(int32_t ch, int32_t kind, uint8_t type, uint16_t length, const uint8_t* data,
             const TqmWqnDecodedMsg* decoded);

struct RawCall {
  int32_t ch, kind;
  uint8_t type;
  std::vector<uint8_t> data;
  bool decoded;
  bool operator==(const RawCall&) const = default;
};
std::vector<RawCall> g_raw;

void Collect(int32_t ch, int32_t kind, uint8_t type, uint16_t length, const uint8_t* data,
             const TqmWqnDecodedMsg* decoded) {
  g_raw.push_back({ch, kind, type, data != nullptr ? std::vector<uint8_t>(data, data + length) : std::vector<uint8_t>{},
                   decoded != nullptr});
}

std::vector<std::string> TraceLines(const plat::DebugCapture& debug) {
  std::vector<std::string> out;
  for (const std::string& line : debug.Lines()) {
    if (line.rfind("Wqn ch[", 0) == 0) out.push_back(line);
  }
  return out;
}

// The trace, the application's raw-data callback and the decoding by
// OutputZADRawData, in their order around the decoding.
TEST_F(TapDecodeTableTest, RoutingTracesAndHandsRawDataToTheApplication) {
  plat::DebugCapture debug;
  vxq::WqnRawDataCallback.store(Collect);
  g_raw.clear();

  vxq::OutputZADRawData = vxq::kZadTraceOnly;
  Send(2, '.', {0x00});
  EXPECT_EQ(TraceLines(debug), (std::vector<std::string>{"Wqn ch[  2] CmdType[S] Len[  1] Data-->  0 "}));
  EXPECT_EQ(g_raw, std::vector<RawCall>{});
  EXPECT_EQ(TakeDecoded(), (std::vector<Decoded>{{2, 46, {0x00}}}));

  debug.Clear();
  vxq::OutputZADRawData = vxq::kZadRawDataOn;
  Send(3, '/', {0x1a, 0x05});
  EXPECT_EQ(TraceLines(debug), (std::vector<std::string>{"Wqn ch[  3] CmdType[U] Len[  2] Data--> 1a  5 "}));
  EXPECT_EQ(g_raw, (std::vector<RawCall>{{3, 0, 47, {0x1a, 0x05}, false}, {3, 2, 0, {}, false}}));
  EXPECT_EQ(TakeDecoded(), (std::vector<Decoded>{{3, 47, {0x1a, 0x05}}}));

  // 255 bytes are decoded and handed on, but not traced; neither is a
  // type without a name, which is still handed on.
  debug.Clear();
  g_raw.clear();
  Send(4, '0', std::vector<uint8_t>(255, 0x41));
  EXPECT_EQ(TraceLines(debug), std::vector<std::string>{});
  ASSERT_EQ(g_raw.size(), 2u);
  EXPECT_EQ(g_raw[0].data.size(), 255u);
  EXPECT_EQ(TakeDecoded().size(), 1u);
  debug.Clear();
  g_raw.clear();
  AwaitDelivered(sim_.SimInjectMsg(kTapBoard, 46, 4, nullptr, 0));  // no data: handed on, not traced
  EXPECT_EQ(TraceLines(debug), std::vector<std::string>{});
  EXPECT_EQ(g_raw, (std::vector<RawCall>{{4, 0, 46, {}, false}, {4, 2, 0, {}, false}}));
  TakeDecoded();

  // A channel of mode 0 is traced and handed on only; one of the decoder
  // module is routed to it, a PBX 5 phone 1 odd channel as the even one.
  debug.Clear();
  g_raw.clear();
  Ch(6)->WqnTap.WqnDecoderMode = 0;
  Send(6, '.', {0x00});
  EXPECT_EQ(TakeDecoded(), std::vector<Decoded>{});
  EXPECT_EQ(TraceLines(debug).size(), 1u);
  EXPECT_EQ(g_raw.size(), 2u);
  SetPbx(6, 5, 1);
  SetPbx(7, 5, 1);
  Ch(6)->WqnTap.WqnDecoderMode = 0x02;
  Ch(7)->WqnTap.WqnDecoderMode = 0x02;
  g_raw.clear();
  Send(7, '.', {0x00});
  EXPECT_EQ(State(6), 0);  // the module path's link status of the even channel
  EXPECT_EQ(State(7), 8);
  EXPECT_EQ(g_raw, (std::vector<RawCall>{{7, 0, 46, {0x00}, false}, {7, 2, 0, {}, false}}));  // the callbacks do not
}

}  // namespace
