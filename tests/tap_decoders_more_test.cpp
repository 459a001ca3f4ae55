// The built-in decoders of PBX types 2, 6, 8, 9, 16, 17, 18, 19 and 20 on
// the simulated tap board: each case is a script of station messages (one
// a tick) played on a channel of its own, and the E_RCV_ZAD_* events, state
// changes, display, keys and numbers each channel is left with. The
// messages and what they must give are written from the families' message
// rules, apart from the code. Pairs whose mode also feeds the decoder module
// (PBX 6, 16, 18 phones 0 and 1, 19) run with our module loaded and given no
// rules; PBX 2, 8 and 9, which the mode table leaves to the module alone,
// get the decoding mode from the test.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/tap_decoder_cases.h"

namespace {

using namespace vxqtest;  // the case table and its event makers

// Every case decoded although the mode table says not.
std::vector<DecoderCase> Forced(std::vector<DecoderCase> cases) {
  for (DecoderCase& c : cases) c.forceMode = true;
  return cases;
}

// One line a tick from the first.
std::string Script(const std::vector<std::string>& lines) {
  std::string script;
  for (size_t k = 0; k < lines.size(); ++k) script += std::to_string(k + 1) + " " + lines[k] + "\n";
  return script;
}

// The case table, and for the cases it does not reach (a board model of its
// own, decoding without the call state, one channel's timing) the board
// started by hand.
class TapDecodersMoreTest : public TapDecodersTest {
 protected:
  void TearDown() override {
    if (modelSet_) {
      vxq::BoardTable[kTapBoard].IdentityWordValid = identityValid_;
      vxq::BoardTable[kTapBoard].IdentityWord = identity_;
    }
    TapDecodersTest::TearDown();
  }

  void StartBoard(uint16_t pbx, const std::vector<uint8_t>& phones) {
    std::string keys = "PbxType=" + std::to_string(pbx) + "\n";
    for (size_t i = 0; i < phones.size(); ++i) keys += "PhoneType." + std::to_string(i) + "=" + std::to_string(phones[i]) + "\n";
    ASSERT_NO_FATAL_FAILURE(StartTap({.simKeys = keys}));
  }

  // The board model the decoding sees, put back at the end.
  void SetModel(uint32_t model) {
    modelSet_ = true;
    identityValid_ = vxq::BoardTable[kTapBoard].IdentityWordValid;
    identity_ = vxq::BoardTable[kTapBoard].IdentityWord;
    vxq::BoardTable[kTapBoard].IdentityWordValid = 1;
    vxq::BoardTable[kTapBoard].IdentityWord = model << 10;
  }

  static void SetMode(int32_t ch, uint8_t mode) {
    plat::CriticalSectionGuard hold(vxq::TapPairLockOf(Ch(ch)));
    Ch(ch)->WqnTap.WqnDecoderMode = mode;
  }

  static std::vector<Ev> EventsOf(int32_t ch) {
    std::vector<Ev> got;
    for (const Event& e : TapEvents(ch)) got.push_back({e.code, e.param});
    return got;
  }

 private:
  bool modelSet_ = false;
  uint32_t identityValid_ = 0, identity_ = 0;
};

// Two calls on one channel pair, told apart by their call references: the
// first into the even channel's record, the second into the odd one's; the
// odd channel's own messages carry none. Then a call the set makes.
TEST_F(TapDecodersMoreTest, Pbx2CallsOnAChannelPair) {
  const std::vector<DecoderCase> cases = {
      {"even channel: a call rung, answered, a digit, released; then one made from the set",
       0,
       {". 00", "0 aa bb 08 01 01 05 6c 06 00 80 32 30 30 31 ee ee", "0 aa bb 08 01 02 05 6c 06 00 80 32 30 30 32 ee ee",
        "0 aa bb 08 01 01 07 ee ee", "/ aa bb 08 01 81 7b 70 02 80 35 ee ee", "0 aa bb 08 01 02 5a ee ee",
        "0 aa bb 08 01 01 45 ee ee", "/ aa bb 08 01 01 05 ee ee", "0 aa bb 08 01 81 0d ee ee",
        "/ aa bb 08 01 01 7b 70 02 80 37 ee ee", "0 aa bb 08 01 81 07 ee ee", "/ aa bb 08 01 01 45 ee ee"},
       {Chg(kOffline, kStandby), Ring(1), Chg(kStandby, kRinging), Display(4), Audio(1), Ring(0), Chg(kRinging, kActive),
        Key('5'), Display(5), Audio(0), Direction(0), Chg(kActive, kStandby), Ring(1), Chg(kStandby, kRinging), Key('7'),
        Display(1), Audio(1), Ring(0), Chg(kRinging, kActive), Audio(0), Direction(0), Chg(kActive, kStandby)},
       "",
       "7",
       "7",
       "",
       true},
      {"odd channel: the second call, rung and released unanswered", 1, {". 00", "0 aa bb 08 01 01 05 ee ee"},
       {Chg(kOffline, kStandby), Ring(1), Chg(kStandby, kRinging), Display(4), Ring(0), Direction(0),
        Chg(kRinging, kStandby)},
       "",
       "",
       "2002",
       "",
       true},
  };
  Run(2, cases);
  for (int32_t ch : {0, 1}) EXPECT_EQ(Ch(ch)->WqnDecoded.PairState, 0) << ch;  // both calls freed their pairing
}

TEST_F(TapDecodersMoreTest, Pbx2MessagesAtTheirEdges) {
  const std::string online = ". 00";
  const std::vector<DecoderCase> cases = {
      {"leading bytes passed over, the last two not read", 0, {online, "0 11 22 08 01 01 05 33 44"},
       {Chg(kOffline, kStandby), Ring(1), Chg(kStandby, kRinging)}, "", "", "", "", true},
      {"partner", 0, {online}, {Chg(kOffline, kStandby)}, "", "", "", "", true},
      {"a DISCONNECT in 14 bytes keeps the call, in 15 ends it",
       0,
       {online, "0 aa bb 08 01 01 05 ee ee", "0 aa bb 08 01 01 07 ee ee", "0 aa bb 08 01 01 45" + std::string(" 00") + " 00 00 00 00 00 ee ee",
        "0 aa bb 08 01 01 45 00 00 00 00 00 00 00 ee ee"},
       {Chg(kOffline, kStandby), Ring(1), Chg(kStandby, kRinging), Audio(1), Ring(0), Chg(kRinging, kActive), Audio(0),
        Direction(0), Chg(kActive, kStandby)},
       "",
       "",
       "",
       "",
       true},
      {"partner", 0, {online}, {Chg(kOffline, kStandby)}, "", "", "", "", true},
      {"the calling number after its type and presentation bytes", 0, {online, "0 aa bb 08 01 01 05 6c 05 00 80 31 32 33 ee ee"},
       {Chg(kOffline, kStandby), Ring(1), Chg(kStandby, kRinging), Display(3)}, "123", "", "", "", true},
      {"partner", 0, {online}, {Chg(kOffline, kStandby)}, "", "", "", "", true},
      {"an element longer than the bytes counted ends the walk", 0,
       {online, "0 aa bb 08 01 01 05 6c 05 00 80 31 32 ee ee"}, {Chg(kOffline, kStandby), Ring(1), Chg(kStandby, kRinging)}, "",
       "", "", "", true},
      {"partner", 0, {online}, {Chg(kOffline, kStandby)}, "", "", "", "", true},
  };
  Run(2, cases);
  // The calls still in progress keep the pairing the messages made; the released one freed it.
  const int32_t pairs[] = {1, 0, 0, 0, 1, 0, 1, 0};
  for (int32_t ch = 0; ch < 8; ++ch) EXPECT_EQ(Ch(ch)->WqnDecoded.PairState, pairs[ch]) << ch;
}

// Built-in decoding that keeps its own call state (the call block's stays
// offline): a release still ends the call it reads.
TEST_F(TapDecodersMoreTest, Pbx2ReleasesByTheDecodersOwnCallState) {
  ASSERT_NO_FATAL_FAILURE(StartBoard(2, {0, 0}));
  for (int32_t ch : {0, 1}) SetMode(ch, vxq::kModeBuiltin);
  ASSERT_NO_FATAL_FAILURE(PlayScript(0, Script({". 00", "0 aa bb 08 01 01 05 ee ee", "0 aa bb 08 01 01 07 ee ee",
                                                "0 aa bb 08 01 01 45 ee ee", "0 aa bb 08 01 02 05 ee ee",
                                                "0 aa bb 08 01 02 4d ee ee"}),
                                     6));
  EXPECT_EQ(EventsOf(0), (std::vector<Ev>{Ring(1), Audio(1), Ring(0), Audio(0), Direction(0), Ring(1), Ring(0), Direction(0)}));
  EXPECT_EQ(Ch(0)->WqnDecoded.DecoderState, kStandby);
  EXPECT_EQ(Ch(0)->WqnDecoded.PairState, 0);
  EXPECT_EQ(State(0), int32_t(kOffline));
}

TEST_F(TapDecodersMoreTest, Pbx6CallAndDisplay) {
  const std::vector<DecoderCase> cases = {
      {"phone 0: ring, two display lines, answer, keys, end; then a call from the set",
       0,
       {". 00", "0 55", "0 6a 00 80 32 30 30 31", "0 6a 00 c0 41 6a 01 02 42", "/ cd", "0 4b", "/ 85", "/ 9a", "0 51", "/ cc",
        "/ cd", "0 68 05 87 00 00", "/ 8b", "0 00 51 45", "/ cc"},
       {Chg(kOffline, kStandby), Ring(1), Display(16), Display(32), Hook(1), Audio(1), Ring(0), Key('5'), FKey(0x9a),
        Audio(0), Direction(0), Hook(0), Hook(1), Audio(1), Key('*'), Audio(0), Direction(1), Hook(0)},
       "2001" + std::string(12, ' ') + "AB",
       "*",
       "",
       "",
       false,
       32},
      {"phone 1: 0x85 is '5', 0x90 nothing", 1, {". 00", "/ 85", "/ 90"}, {Chg(kOffline, kStandby), Key('5')}, "", "5"},
      {"phone 1: 'e' x 80 and 16 characters fill line 1, 'j' x C0 and text write line 2",
       1,
       {". 00", "0 65 00 80 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50", "0 6a 00 c0 51 52"},
       {Chg(kOffline, kStandby), Display(16), Display(32)},
       "ABCDEFGHIJKLMNOPQR",
       "",
       "",
       "",
       false,
       32},
      {"phone 0: 'e' 03 00 'Z' writes column 3, the length kept", 0,
       {". 00", "0 65 00 80 41 42 43 44", "0 65 03 00 5a"}, {Chg(kOffline, kStandby), Display(16), Display(16)},
       "ABCZ" + std::string(12, ' '), ""},
      {"phone 1: the ring-off rows, audio from standby, its end", 1,
       {". 00", "0 55", "0 60 40", "0 55", "0 71 00 00 00 00 00 ff ff 00 00 05 09 00", "0 4b", "0 51 45"},
       {Chg(kOffline, kStandby), Ring(1), Ring(0), Direction(0), Ring(1), Ring(0), Direction(0), Audio(1), Audio(0),
        Direction(1)},
       "", ""},
      {"phone 1: 'f' x fills line 1 and writes x at column 0; a 'j' without a target byte changes nothing", 1,
       {". 00", "0 66 07", "0 66 41", "0 6a 00"}, {Chg(kOffline, kStandby), Display(16), Display(16), Display(16)},
       "A" + std::string(15, ' '), ""},
  };
  Run(6, cases);
}

// A ring 'U' starts on a PBX type 6 line is ended on the 688th board tick
// after it, on phone type 0 of a class-15 board only; a repeated 'U' does
// not restart the count.
TEST_F(TapDecodersMoreTest, Pbx6RingEndsByTheTimeoutOnPhoneType0) {
  ASSERT_NO_FATAL_FAILURE(StartBoard(6, {0, 1}));
  for (int32_t ch : {0, 1}) ASSERT_EQ(sim_.SimStationScript(kTapBoard, ch, "1 . 00\n2 0 55\n102 0 55\n"), 0);
  ASSERT_NO_FATAL_FAILURE(Ticks(2));
  TapEvents();
  for (int32_t ch : {0, 1}) ASSERT_EQ(Ch(ch)->WqnDecoded.RingOn, 1u) << ch;
  ASSERT_NO_FATAL_FAILURE(Ticks(687));
  EXPECT_EQ(TapEvents(), std::vector<Event>{});
  EXPECT_EQ(Ch(0)->WqnDecoded.RingTimerOn, 1u);
  ASSERT_NO_FATAL_FAILURE(Ticks(1));
  EXPECT_EQ(TapEvents(), (std::vector<Event>{Zad(E_RCV_ZAD_RING, 0, 0), Zad(E_RCV_ZAD_DIRECTION, 0, 0)}));
  EXPECT_EQ(Ch(0)->WqnDecoded.RingTimerOn, 0u);
  EXPECT_EQ(Ch(1)->WqnDecoded.RingTimerOn, 1u);
  ASSERT_NO_FATAL_FAILURE(Ticks(700));
  EXPECT_EQ(TapEvents(), std::vector<Event>{});
  EXPECT_EQ(Ch(1)->WqnDecoded.RingOn, 1u);
}

// PBX type 8 messages: a fixed header whose data[4] selects the message,
// two bytes at the end that are not read.
std::vector<std::string> Pbx8Call() {
  return {". 00",
          "0 00 00 00 00 20 00 01 00 00 00 00 04 02 00 00 01 ee ee",
          "/ 00 00 00 00 13 ee ee",
          "/ 00 00 00 00 23 00 00 05 ee ee",
          "/ 00 00 00 00 02 ee ee",
          "/ 00 00 00 00 12 00 00 03 03 00 00 ee ee",
          "0 00 00 00 00 21 00 00 02 01 0a ee ee",
          "/ 00 00 00 00 02 ee ee"};
}

const std::vector<Ev> kPbx8CallEvents = {
    Chg(kOffline, kStandby), Ring(1), Chg(kStandby, kRinging), Display(4), Hook(1), Audio(1), Ring(0),
    Chg(kRinging, kActive), Key('5'), Hook(0), Audio(0), Direction(0), Chg(kActive, kStandby), Display(3), Hook(1),
    Audio(1), Chg(kStandby, kActive), Display(5), Hook(0), Dialled(5), Audio(0), Direction(1), Chg(kActive, kStandby)};

TEST_F(TapDecodersMoreTest, Pbx8CallsAndMessages) {
  const std::vector<DecoderCase> cases = {
      {"a call rung with the caller's digits, answered, a key, ended; then one from the set", 0, Pbx8Call(),
       kPbx8CallEvents, "", "", "", "3001*"},
      {"'#' with data[7] 0x0B in a message of 10", 0, {". 00", "/ 00 00 00 00 23 00 00 0b ee ee"},
       {Chg(kOffline, kStandby), Key('#')}, "", "#"},
      {"a ring with the values 1, 0x0A shows 1*", 0, {". 00", "0 00 00 00 00 20 00 00 00 00 00 00 02 01 0a ee ee"},
       {Chg(kOffline, kStandby), Ring(1), Chg(kStandby, kRinging), Display(2)}, "1*", ""},
      {"the ring ended by 0x09 00 '0', its display cleared", 0,
       {". 00", "0 00 00 00 00 20 00 01 00 00 00 00 01 07 ee ee", "0 00 00 00 00 09 00 30 ee ee"},
       {Chg(kOffline, kStandby), Ring(1), Chg(kStandby, kRinging), Display(1), Ring(0), Direction(0),
        Chg(kRinging, kStandby)},
       "", "", "7"},
      {"'#' in a message of 11, a ring with data[6] 2, a message of 5: nothing", 0,
       {". 00", "/ 00 00 00 00 23 00 00 05 00 ee ee", "0 00 00 00 00 20 00 02 ee ee", "/ 00 00 00 00 13"},
       {Chg(kOffline, kStandby)}, "", ""},
  };
  Run(8, Forced(cases));
}

// Boards of model 105 put a byte in front of every message and keep one
// byte at the end; the decoder reads the same call.
TEST_F(TapDecodersMoreTest, Pbx8OnABoardOfModel105) {
  std::vector<std::string> lines = Pbx8Call();
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    lines[i] = l.substr(0, 2) + "ff " + l.substr(2, l.size() - 2 - 3);  // one trailing byte of the two
  }
  ASSERT_NO_FATAL_FAILURE(StartBoard(8, {0}));
  SetModel(105);
  SetMode(0, vxq::kModeBuiltin | vxq::kModeDrivesState);
  ASSERT_NO_FATAL_FAILURE(PlayScript(0, Script(lines), uint32_t(lines.size())));
  EXPECT_EQ(EventsOf(0), kPbx8CallEvents);
  char number[300] = "";
  TqmGetPhoNumStr(0, number);
  EXPECT_EQ(std::string(number), "3001*");
  EXPECT_EQ(Ch(0)->WqnDecoded.DisplayLen, 0);
}

TEST_F(TapDecodersMoreTest, Pbx9CallsAndMessages) {
  const std::vector<DecoderCase> cases = {
      {"a call rung, answered, a key, FF FF; then one from the set",
       0,
       {". 00", "0 00 00 00 00 00 20 00 01 00 00 00 00 04 02 00 00 01", "/ 00 00 00 00 00 13", "/ 00 00 00 00 00 23 00 00 0b",
        "/ ff ff", "/ ff ff", "/ 00 00 00 00 00 12 00 00 02 03 01", "/ ff ff"},
       {Chg(kOffline, kStandby), Ring(1), Chg(kStandby, kRinging), Display(4), Hook(1), Audio(1), Ring(0),
        Chg(kRinging, kActive), Key('#'), Hook(0), Audio(0), Direction(0), Chg(kActive, kStandby), Display(2), Hook(1),
        Audio(1), Chg(kStandby, kActive), Hook(0), Dialled(2), Audio(0), Direction(1), Chg(kActive, kStandby)},
       "",
       "",
       "",
       "31"},
      {"a ring with data[8] 5 shows data[9] to the end", 0, {". 00", "0 00 00 00 00 00 20 00 00 05 03 01 04"},
       {Chg(kOffline, kStandby), Ring(1), Chg(kStandby, kRinging), Display(3)}, "314", ""},
      {"FF FF only in a call; a ring without digits; 0x09 00 '0' ends it", 0,
       {". 00", "/ ff ff", "0 00 00 00 00 00 20 00 00 00", "/ ff ff", "0 00 00 00 00 00 09 00 30"},
       {Chg(kOffline, kStandby), Ring(1), Chg(kStandby, kRinging), Ring(0), Direction(0), Chg(kRinging, kStandby)}, "",
       ""},
      {"0x02 is no on-hook here", 0, {". 00", "/ 00 00 00 00 00 13", "/ 00 00 00 00 00 02"},
       {Chg(kOffline, kStandby), Hook(1), Audio(1), Chg(kStandby, kActive)}, "", ""},
  };
  Run(9, Forced(cases));
}

TEST_F(TapDecodersMoreTest, Pbx17CallsAndMessages) {
  const std::vector<DecoderCase> cases = {
      {"a call rung with its number, answered, keys, ended; then one from the set",
       0,
       {". 00", "0 72", "0 55", "0 0c", "0 32", "0 30", "0 30", "0 31", "/ e2", "/ e2", "0 72", "0 12", "/ 74", "/ 74",
        "/ 90", "/ 90", "0 72", "0 19", "/ f3", "/ f3", "/ e2", "/ e2", "0 72", "0 20", "0 73", "0 00", "/ 6c", "/ 6c",
        "/ b8", "/ b8", "0 70", "0 13", "/ f3", "/ f3"},
       {Chg(kOffline, kStandby), Ring(1), Chg(kStandby, kRinging), Display(0), Display(1), Display(2), Display(3),
        Display(4), Hook(1), Audio(1), Ring(0), Chg(kRinging, kActive), Key('5'), FKey(0x90), Audio(0), Direction(0),
        Chg(kActive, kStandby), Hook(0), Hook(1), Audio(1), Chg(kStandby, kActive), Key('2'), Key('#'), Dialled(2),
        Audio(0), Direction(1), Chg(kActive, kStandby), Hook(0)},
       "",
       "2#",
       "",
       "2#"},
      {"ED ED is one '1', a third ED another", 0, {". 00", "/ ed", "/ ed", "/ ed"},
       {Chg(kOffline, kStandby), Key('1'), Key('1')}, "", "11"},
      {"'r' 31 opens the speech path and shows 1", 0, {". 00", "0 72", "0 31"},
       {Chg(kOffline, kStandby), Audio(1), Chg(kStandby, kActive), Display(1)}, "1", ""},
      {"'r' 55 rings; 55 after 55 does nothing", 0, {". 00", "0 72", "0 55", "0 55"},
       {Chg(kOffline, kStandby), Ring(1), Chg(kStandby, kRinging)}, "", ""},
      {"':' clears and shows the display", 0, {". 00", "0 35", "0 3a"}, {Chg(kOffline, kStandby), Display(1), Display(0)},
       "", ""},
  };
  Run(17, cases);
}

TEST_F(TapDecodersMoreTest, Pbx18ReadsTheLinkOnly) {
  const std::vector<std::string> lines = {". 00", "0 55", "0 72", "0 55", "/ ed", "0 c8", "0 8c 41 42"};
  Run(18, {{"phone 0", 0, lines, {Chg(kOffline, kStandby)}, "", ""},
                    {"phone 1", 1, lines, {Chg(kOffline, kStandby)}, "", ""},
                    {"phone 2", 2, lines, {Chg(kOffline, kStandby)}, "", ""}});
}

TEST_F(TapDecodersMoreTest, Pbx16CallsAndMessages) {
  const std::vector<DecoderCase> cases = {
      {"a call rung, its number written, answered, keys, ended; then one from the set",
       0,
       {". 00", "0 85 c0", "0 8e 81", "0 8c 32 30 30 31", "0 8c 20 b5", "0 81 af", "/ b5", "/ ba", "0 80 af", "0 8c 41",
        "0 8a bb", "/ bb", "/ 8b"},
       {Chg(kOffline, kStandby), Ring(1), Display(4), Display(6), Audio(1), Ring(0), Key('5'), Key('*'), Audio(0),
        Direction(0), Audio(1), Key('#'), Audio(0), Direction(1)},
       "2001 5",
       "#"},
      {"8E 81 then 8C 'H' 'I', then 8C '!'", 0, {". 00", "0 8e 81", "0 8c 48 49", "0 8c 21"},
       {Chg(kOffline, kStandby), Display(2), Display(3)}, "HI!", ""},
      {"mode 0 ignores a write", 0, {". 00", "0 8c 41 42"}, {Chg(kOffline, kStandby)}, "", ""},
      {"8F C0: four characters at columns 16 to 19, line 1's zeros spaces", 0, {". 00", "0 8f c0", "0 8c 57 58 59 5a"},
       {Chg(kOffline, kStandby), Display(20)}, std::string(16, ' ') + "WXYZ", ""},
      {"C1 shows as A", 0, {". 00", "0 8f 80", "0 8c c1"}, {Chg(kOffline, kStandby), Display(1)}, "A", ""},
      {"a ring ended by 80 98", 0, {". 00", "0 85 d4", "0 80 98"}, {Chg(kOffline, kStandby), Ring(1), Ring(0), Direction(0)},
       "", ""},
  };
  Run(16, cases);
}

// A PBX type 19 uplink: 17 bytes, its kind in data[4], a key in data[8].
std::string Up19(uint8_t kind, uint8_t key = 0) {
  char text[80];
  std::snprintf(text, sizeof text, "/ 00 00 00 00 %02x 00 00 00 %02x 00 00 00 00 00 00 00 00", kind, key);
  return text;
}

TEST_F(TapDecodersMoreTest, Pbx19CallsAndMessages) {
  const std::vector<DecoderCase> cases = {
      {"a call rung, its number in fields, answered, keys, ended; then one from the set",
       0,
       {". 00", "0 e4", "0 00 07 32 30 30 31 00", "0 00 0a 20 20 20 20 00", Up19(5), "0 c8", Up19(1, 5), Up19(1, 0x2a),
        "0 c0", Up19(4), Up19(5), "0 c4", Up19(1, 11), "0 00 00 33", "0 c0 20", Up19(4)},
       {Chg(kOffline, kStandby), Ring(1), Chg(kStandby, kRinging), Display(16), Display(16), Hook(1), Audio(1), Ring(0),
        Chg(kRinging, kActive), Key('5'), FKey(0x2a), Audio(0), Direction(0), Chg(kActive, kStandby), Hook(0), Hook(1),
        Audio(1), Chg(kStandby, kActive), Key('*'), Display(1), Dialled(1), Audio(0), Direction(1), Chg(kActive, kStandby),
        Hook(0)},
       "",
       "*",
       "",
       "3"},
      {"00 07 WXYZ x at column 0, then 00 08 STUV x at column 4", 0,
       {". 00", "0 00 07 57 58 59 5a 21", "0 00 08 53 54 55 56 21"}, {Chg(kOffline, kStandby), Display(16), Display(16)},
       "WXYZSTUV", "", "", "", false, 16},
      {"C0 alone in state 0 does nothing", 0, {". 00", "0 c0"}, {Chg(kOffline, kStandby)}, "", ""},
      {"a field with no sequence open writes nothing; a character write appends", 0,
       {". 00", "0 00 08 41 42 43 44 00", "0 00 00 41"}, {Chg(kOffline, kStandby), Display(0), Display(1)}, "A", ""},
      {"an uplink of 16 bytes and the key 13 do nothing", 0,
       {". 00", "/ 00 00 00 00 01 00 00 00 05 00 00 00 00 00 00 00", Up19(1, 13)}, {Chg(kOffline, kStandby)}, "", ""},
  };
  Run(19, cases);
}

TEST_F(TapDecodersMoreTest, Pbx20CallsAndMessages) {
  const std::vector<DecoderCase> cases = {
      {"a call rung, the caller by column, answered, a key, ended; then one from the set",
       0,
       {". 00", "0 90 04", "0 40 c0", "0 41 4c", "0 49 43", "/ 42", "0 8a 31", "/ 95", "0 88 00", "/ 41", "/ 42", "0 8a 51",
        "/ 9c", "/ 77", "/ 33", "0 40 c0", "0 33 30", "0 88 00", "/ 41"},
       {Chg(kOffline, kStandby), Ring(1), Chg(kStandby, kRinging), Display(2), Display(4), Hook(1), Audio(1), Ring(0),
        Chg(kRinging, kActive), Key('5'), Audio(0), Direction(0), Chg(kActive, kStandby), Hook(0), Hook(1), Audio(1),
        Chg(kStandby, kActive), Key('#'), FKey(0x33), Display(2), Dialled(2), Audio(0), Direction(1),
        Chg(kActive, kStandby), Hook(0)},
       "30",
       "#",
       "",
       "30"},
      {"48 C0 on an empty display: eight spaces, a sequence; then 'O' 'K'", 0, {". 00", "0 48 c0", "0 4f 4b"},
       {Chg(kOffline, kStandby), Display(10)}, "        OK", ""},
      {"03 05 a lamp; 03 07 the display protocol", 0, {". 00", "0 03 05", "0 03 07", "0 40 c0", "0 03 07"},
       {Chg(kOffline, kStandby), Lamp(0x030005), Display(2)}, "  ", ""},
      {"a lone 00 ends the ring", 0, {". 00", "0 90 04", "0 00"},
       {Chg(kOffline, kStandby), Ring(1), Chg(kStandby, kRinging), Ring(0), Direction(0), Chg(kRinging, kStandby)}, "",
       ""},
      {"x 80 appends x unshown and closes the sequence", 0, {". 00", "0 40 c0", "0 41 80", "0 42 43"},
       {Chg(kOffline, kStandby)}, "A", ""},
      {"three bytes, 90 with another byte: nothing", 0, {". 00", "0 90 04 00", "0 90 01"}, {Chg(kOffline, kStandby)}, "",
       ""},
  };
  Run(20, cases);
}

}  // namespace
