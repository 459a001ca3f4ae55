// The built-in decoders of PBX types 7, 10 (phone type 3), 12, 13, 14 and 15
// on the simulated tap board, through the case table of
// tests/support/tap_decoder_cases.h. The messages and what they must give are
// written from the families' message rules, apart from the code. PBX 7,
// PBX 12 phone 0 and PBX 13 phone 0 run with our module loaded and given no
// rules (their module path keeps the call state: of their state changes only
// the link's going up shows); PBX 14 and PBX 12 phone 1 (mode 7), PBX 13
// phones 1 and 2, PBX 10 phone 3 and PBX 15 drive the channel's call state.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/tap_decoder_cases.h"

namespace {

using namespace vxqtest;  // the case table and its event makers

// PBX type 12 frames every uplink and downlink message with two leading bytes.
std::string Framed12(const char* type, const std::string& hex) { return std::string(type) + " aa bb " + hex; }
// n zero bytes, then the rest.
std::string At(const char* type, int zeros, const std::string& hex = "") {
  return std::string(type) + Zeros(zeros) + (hex.empty() ? "" : " " + hex);
}
// PBX type 10 phone 3: a framed downlink whose body follows ' ' '~', and the
// uplink's key byte.
std::string Down10p3(const std::string& body) { return Framed10("0", "20 7e " + body); }
std::string Up10p3(const char* key) { return Framed10("/", std::string("00 00 00 0c 00 00 00 7e 00 00 00 00 ") + key + " 00"); }
// PBX type 12 phone 1's downlink of a length: data[1], data[2], a BCD field
// at `at`, zeros elsewhere.
std::string Down12p1(int length, const char* pair, int at = 0, const char* bcd = "") {
  std::string hex = std::string("00 ") + pair;
  int n = 3;
  if (at > 0) {
    hex += Zeros(at - 3) + " " + bcd;
    n = at + int((std::string(bcd).size() + 1) / 3);
  }
  return Framed12("0", hex + Zeros(length - n));
}
// PBX type 13 phone 0's uplink: ten bytes with data[4] 1, the code and its value.
std::string Up13(const std::string& codeAndValue) { return "/ 00 00 00 00 01 " + codeAndValue + " 00 00 00"; }
// PBX type 13 phone 1's uplink: 01, the code byte, its value, seven more.
std::string Up13p1(const std::string& codeAndValue) { return "/ 01 " + codeAndValue + Zeros(7); }

TEST_F(TapDecodersTest, Pbx7CallsAndMessages) {
  const std::vector<DecoderCase> cases = {
      {"a call of the set's own: two display lines, hook, the speech sources, keys, end",
       0,
       {". 00", "0 63 00 " + Hex("2001"), "0 64 20 " + Hex("CALL"), "/ 61", "0 a4 00", "/ 25", "/ 2b", "/ 70",
        "0 a1 00", "/ 60"},
       {Chg(kOffline, kStandby), Display(4), Display(9), Hook(1), Audio(1), Key('5'), Key('*'), FKey(0x70),
        Audio(0), Direction(1), Hook(0)},
       "2001\nCALL",
       "5*"},
      {"phone 1: 05 is no key, 25 is '5', 70 a function key", 1, {". 00", "/ 05", "/ 25", "/ 70"},
       {Chg(kOffline, kStandby), Key('5'), FKey(0x70)}, "", "5"},
      {"a4 opens the speech path; ac then a1 keep it, ad ends the call", 0,
       {". 00", "0 a4 00", "0 ac 00", "0 a1 00", "0 ad 00"}, {Chg(kOffline, kStandby), Audio(1), Audio(0), Direction(1)},
       "", ""},
      {"line 1 with line 0 empty starts with the line feed; 0x20 again is the same", 0,
       {". 00", "0 63 20 41 42", "0 63 20 41 42"}, {Chg(kOffline, kStandby), Display(3), Display(3)}, "\nAB", ""},
      {"0x21 appends to line 1, 0x20 rewrites it; lines hold 49 characters",
       1,
       {". 00", "0 63 20 41 42", "0 63 21 43", "0 63 20 44", "0 67 00" + Zeros(60)},
       {Chg(kOffline, kStandby), Display(3), Display(4), Display(2), Display(51)},
       std::string(49, ' ') + "\nD",
       ""},
      {"0x90 only ends a ring; rows out of the range do nothing", 0,
       {". 00", "0 90 30", "0 90 00", "0 b8 00", "0 0f 00", "/ 0f"}, {Chg(kOffline, kStandby)}, "", ""},
  };
  Run(7, cases);
}

TEST_F(TapDecodersTest, Pbx13CallsAndMessages) {
  const std::vector<DecoderCase> cases = {
      {"phone 0: ring, display, answer, keys, the hold key and the release; a call of the set's own closed by "
       "its hook",
       0,
       {". 00", At("0", 7, "7b 07"), At("0", 4, "21 00 00 00 " + Hex("2001") + " 00 00 00 00"), Up13("02 00"),
        Up13("07 05"), Up13("0b 07"), At("0", 7, "80 04"), Up13("01 00"), At("0", 7, "79 01"), Up13("07 0c"),
        Up13("01 00")},
       {Chg(kOffline, kStandby), Ring(1), Display(4), Hook(1), Audio(1), Ring(0), Key('5'), FKey(0xb7), Audio(0),
        Direction(0), Hook(0), Audio(1), Key('#'), Audio(0), Direction(1)},
       "2001",
       "#"},
      {"phone 1: a call of the set's own, a ring never answered, one answered",
       1,
       {". 00", Up13p1("00 02"), Up13p1("1a 00"), Up13p1("00 00"), "0 60 00 22 0b" + Zeros(6),
        "0 60 00 32 0b" + Zeros(6), "0 60 00 22 0b" + Zeros(6), "0 10 0f 01 " + Hex("2001") + Zeros(3),
        Up13p1("00 12"), Up13p1("15 00"), Up13p1("1d 00"), Up13p1("00 10")},
       {Chg(kOffline, kStandby), Hook(1), Audio(1), Chg(kStandby, kActive), Key('0'), Hook(0), Dialled(1), Audio(0),
        Direction(1), Chg(kActive, kStandby), Ring(1), Chg(kStandby, kRinging), Ring(0), Direction(0),
        Chg(kRinging, kStandby), Ring(1), Chg(kStandby, kRinging), Display(16), Hook(1), Audio(1), Ring(0),
        Chg(kRinging, kActive), Key('5'), FKey(0x1d), Hook(0), Audio(0), Direction(0), Chg(kActive, kStandby)},
       "2001",
       "5",
       "2001",
       "",
       false,
       16},
      {"phone 0: an 11-byte uplink is nothing; 79 00 with the handset off keeps the call", 0,
       {". 00", Up13("07 05") + " 00", Up13("02 00"), At("0", 7, "79 00")},
       {Chg(kOffline, kStandby), Hook(1), Audio(1)}, "", ""},
      {"phone 0: the scan ends at 79; a 14-byte 30 07 is a key; 30 01 empties the display",
       0,
       {". 00", At("0", 6, "79 05 7b 07"), "0 00 00 00 00 30 07 00 00 00 33 00 00 00 00",
        At("0", 4, "21 00 00 00 41 42 00 00 00 00"), At("0", 4, "30 01 00 00 00")},
       {Chg(kOffline, kStandby), Key('3'), Display(2), Display(0)},
       "",
       "3"},
      {"phone 1: 01 05 is nothing; four letters at columns 8 to 11, and past the 16 shown", 1,
       {". 00", Up13p1("05 00"), "0 10 0f 03 " + Hex("WXYZ") + Zeros(3), "0 20 0f " + Hex("PQRS") + Zeros(4)},
       {Chg(kOffline, kStandby), Display(16), Display(16)}, "", "", "", "", false, 16},
      {"phone 2: ring and answer by indicators, the screen, keys, none lit ends the call",
       2,
       {". 00", "0 00 40 00 00 00 00 00 00", "0 20 0f " + Hex("2001  "), "/ 01 00 a2 00 00 00", "0 00 10 00 00 00 00 00 00",
        "/ 01 15 00 00 00 00", "/ 01 2a 00 00 00 00", "0" + Zeros(8), "/ 01 00 a0 00 00 00 00 00"},
       {Chg(kOffline, kStandby), Ring(1), Chg(kStandby, kRinging), Display(55), Hook(1), Audio(1), Ring(0),
        Chg(kRinging, kActive), Key('5'), FKey(0x2a), Audio(0), Direction(0), Chg(kActive, kStandby), Hook(0)},
       "2001" + std::string(51, ' '),
       "5",
       "2001" + std::string(51, ' ')},
      {"phone 2: field 09 on an empty screen; short indicator messages read 0 past their end", 2,
       {". 00", "0 20 09 " + Hex("ABCDEF"), "0 00", "0 00 40", "0 00 40", "0 01"},
       {Chg(kOffline, kStandby), Display(55), Ring(1), Chg(kStandby, kRinging), Ring(0), Direction(0),
        Chg(kRinging, kStandby)},
       "      ABCDEF" + std::string(43, ' '),
       "",
       "      ABCDEF" + std::string(43, ' ')},
      {"phone 2: line messages 1 to 4 on an empty display give 16 (5 is none)", 2,
       {". 00", "0 10 0f 05 " + Hex("WXYZ"), "0 10 0f 01 " + Hex("abcd"), "0 10 0f 02 " + Hex("efgh"),
        "0 10 0f 03 " + Hex("ijkl"), "0 10 0f 04 " + Hex("mnop")},
       {Chg(kOffline, kStandby), Display(4), Display(8), Display(12), Display(16)}, "abcdefghijklmnop", ""},
  };
  Run(13, cases);
  // Phone 1's columns: 8 to 11 written, 16 on past the terminator.
  const vxq::WqnDecodedState& s = Ch(4)->WqnDecoded;
  EXPECT_EQ(std::string(s.DisplayText + 8, 4), "WXYZ");
  EXPECT_EQ(s.DisplayText[16], '\0');
  EXPECT_EQ(std::string(s.DisplayText + 17, 3), "QRS");
}

TEST_F(TapDecodersTest, Pbx10Phone3CallsAndMessages) {
  const std::vector<DecoderCase> cases = {
      {"a call of the set's own, a ring never answered, one answered with its digits",
       3,
       {". 00", Down10p3("6e 11 4d 2e 00"), Down10p3("c2 0e 02 35 fe 00"), Down10p3("8d 00 1a 00"),
        Down10p3("51 a2 00"), Down10p3("c4 80 00"), Down10p3("52 a2 00"), Down10p3("c1 10 01 32 30 30 31 00"),
        Down10p3("6e 0e 0d 2e 00"), Up10p3("35"), Up10p3("3a"), Up10p3("2a")},
       {Chg(kOffline, kStandby), Audio(1), Chg(kStandby, kActive), Display(2), Dialled(2), Audio(0), Direction(1),
        Chg(kActive, kStandby), Ring(1), Chg(kStandby, kRinging), Ring(0), Direction(0), Chg(kRinging, kStandby),
        Ring(1), Chg(kStandby, kRinging), Display(4), Audio(1), Ring(0), Chg(kRinging, kActive), Key('5'), Key('*'),
        FKey('*'), Audio(0), Direction(0), Chg(kActive, kStandby)},
       "2001",
       "5*",
       "2001"},
      {"without ' ' '~' nothing; with them the digits and their repeat", 3,
       {". 00", Framed10("0", "52 a2 00 00"), Down10p3("c1 10 01 34 35 fe 23 00")},
       {Chg(kOffline, kStandby), Display(4)}, "455#", ""},
      {"a repeat before any digit shows nothing; a body of two bytes is nothing", 3,
       {". 00", Down10p3("c1 10 01 fe 37 00"), Down10p3("52 a2")}, {Chg(kOffline, kStandby), Display(1)}, "7", ""},
  };
  Run(10, cases);
  EXPECT_EQ(Ch(1)->WqnDecoded.LastDigit, '#');
}

TEST_F(TapDecodersTest, Pbx12CallsAndMessages) {
  const std::vector<DecoderCase> cases = {
      {"phone 0: ring, display, answer in two segments, keys, end",
       0,
       {". 00", Framed12("0", "00 00 19 0d 03 15"), Framed12("0", "00 07 " + Hex("2001")), Framed12("/", "10"),
        Framed12("0", "00 00 08 00 0c 06 0e 00 00 1c 1f 19"), Framed12("/", "05"), Framed12("/", "0d"),
        Framed12("0", "00 00 08 00 0a 00"), Framed12("/", "11")},
       {Chg(kOffline, kStandby), Ring(1), Display(6), Hook(1), Audio(1), Ring(0), Key('5'), FKey(0x0d), Audio(0),
        Direction(0), Hook(0)},
       "  2001",
       "5"},
      {"a two-byte uplink is nothing; control bytes of a display segment are spaces", 0,
       {". 00", Framed12("/", "05 05"), Framed12("0", "00 09 41 01 42")}, {Chg(kOffline, kStandby), Display(5)},
       "  A B", ""},
      {"two segments ring and end the ring; a row past the segment's end does not match", 0,
       {". 00", Framed12("0", "00 00 19 0d 03 15 0e 0e 00 00 19"), Framed12("0", "00 00 08 00 0c")},
       {Chg(kOffline, kStandby), Ring(1), Ring(0), Direction(0)}, "", ""},
      {"phone 1: a call of the set's own, a ring never answered, one answered; numbers in BCD fields",
       1,
       {". 00", Down12p1(32, "36 20", 23, "56"), Framed12("/", "85"), Down12p1(56, "35 22", 23, "99"),
        Down12p1(4, "37 21"), Down12p1(58, "37 21", 23, "12 34"), Down12p1(32, "36 20", 23, "56"),
        Framed12("/", "8b"), Framed12("/", "91"), Framed12("/", "40"), Down12p1(4, "36 20")},
       {Chg(kOffline, kStandby), Audio(1), Chg(kStandby, kActive), Display(3), Dialled(3), Audio(0), Direction(1),
        Chg(kActive, kStandby), FKey(0x85), Ring(1), Chg(kStandby, kRinging), Display(3), Ring(0), Direction(0),
        Chg(kRinging, kStandby), Ring(1), Chg(kStandby, kRinging), Display(8), Audio(1), Ring(0),
        Chg(kRinging, kActive), Display(3), Key('5'), Key('0'), FKey(0x40), Audio(0), Direction(0),
        Chg(kActive, kStandby)},
       "",
       "50",
       "99 1234 "},
      {"phone 1: a field byte 1a shows 1 and 0; 0x30 ends a field unposted", 1,
       {". 00", Down12p1(32, "36 20", 23, "1a"), Down12p1(70, "36 20", 44, "30 21")},
       {Chg(kOffline, kStandby), Audio(1), Chg(kStandby, kActive), Display(3), Dialled(3), Audio(0), Direction(1),
        Chg(kActive, kStandby)},
       "", "", "", "10 "},
      {"phone 1: the 4-byte 36 20 while ringing keeps the display", 1,
       {". 00", Down12p1(56, "35 22", 23, "12"), Down12p1(4, "36 20")},
       {Chg(kOffline, kStandby), Ring(1), Chg(kStandby, kRinging), Display(3)}, "12 ", ""},
  };
  Run(12, cases);
}

TEST_F(TapDecodersTest, Pbx14CallsAndMessages) {
  const std::vector<DecoderCase> cases = {
      {"the display, a call of the set's own (dialled: its keys), two rings (the caller taken at the second), "
       "answer, keys, end, a lamp",
       0,
       {". 00", "0 b0 12", "0 b5 32", "0 b5 30", "0 b2 30", "0 b5 31", "0 b0 07", "/ 80 07", "0 a0 03", "/ 82 0b",
        "0 a0 00", "/ 80 17", "0 a0 04", "0 a0 04", "/ 80 07",
        "0 a0 01", "/ 82 05", "/ 43", "/ 80 22", "0 a0 00", "/ 80 17", "0 85 03"},
       {Chg(kOffline, kStandby), Display(0), Display(1), Display(2), Display(3), Display(4), Hook(1), Audio(1),
        Chg(kStandby, kActive), Key('#'), Dialled(1), Audio(0), Direction(1), Chg(kActive, kStandby), Hook(0), Ring(1),
        Chg(kStandby, kRinging), Hook(1), Audio(1), Ring(0), Chg(kRinging, kActive), Key('5'), Key('0'), FKey(0x22),
        Audio(0), Direction(0), Chg(kActive, kStandby), Hook(0), Lamp(0x050003)},
       "2001",
       "50",
       "2001"},
      {"answered after exactly one ring: the caller is taken then", 0,
       {". 00", "0 b0 12", "0 b5 37", "0 b0 07", "0 a0 04", "0 a0 02"},
       {Chg(kOffline, kStandby), Display(0), Display(1), Ring(1), Chg(kStandby, kRinging), Audio(1), Ring(0),
        Chg(kRinging, kActive)},
       "7", "", "7"},
      {"the one-byte 17 is hook-off, 80 17 hook-on", 0, {". 00", "/ 17", "/ 80 17"},
       {Chg(kOffline, kStandby), Hook(1), Hook(0)}, "", ""},
      {"mode 2: b0 11 then b5 appends; b5 straight from mode 2 nothing; a0 00 resets the ring count",
       0,
       {". 00", "0 b0 03", "0 b0 11", "0 b5 41", "0 b5 42", "0 a0 04", "0 a0 00", "0 a0 04", "0 b0 11", "0 b5 43",
        "0 a0 02"},
       {Chg(kOffline, kStandby), Display(0), Display(1), Ring(1), Chg(kStandby, kRinging), Ring(0), Direction(0),
        Chg(kRinging, kStandby), Ring(1), Chg(kStandby, kRinging), Display(2), Audio(1), Ring(0),
        Chg(kRinging, kActive)},
       "AC",
       "",
       "AC"},
  };
  Run(14, cases);
}

TEST_F(TapDecodersTest, Pbx15CallsAndMessages) {
  const std::vector<DecoderCase> cases = {
      {"a call of the set's own, then ring, the text, answer, keys, end, a lamp",
       0,
       {". 00", At("/", 8, "04 00 00 00"), At("0", 14, "02 00 00 00 00"), At("/", 8, "2c 00 39"),
        At("0", 8, "28 02 " + Hex("55")), At("0", 19), At("/", 8, "08 00 00 00"), At("0", 10, "42"), At("0", 8, "28 04 " + Hex("2001")), At("/", 8, "04 00 00 00"),
        At("0", 14, "02 00 00 00 00"), At("/", 8, "2c 00 35"), At("/", 8, "38 00 40 21"), At("0", 19),
        At("/", 8, "08 00 00 00"), At("0", 8, "39 00 00 05 03")},
       {Chg(kOffline, kStandby), Hook(1), Audio(1), Chg(kStandby, kActive), Key('9'), Display(2), Dialled(2),
        Audio(0), Direction(1), Chg(kActive, kStandby), Hook(0), Ring(1), Chg(kStandby, kRinging), Display(4),
        Hook(1), Audio(1), Ring(0), Chg(kRinging, kActive), Key('5'), FKey(0x21), Audio(0), Direction(0), Chg(kActive, kStandby), Hook(0),
        Lamp(0x030005)},
       "2001",
       "5",
       "2001"},
      {"a text of the wrong length is nothing; control runs are one space, none at the start", 0,
       {". 00", At("0", 8, "28 05 41 42 43 44"), At("0", 8, "28 0a 01 02 41 01 02 03 42 0a 43 44")},
       {Chg(kOffline, kStandby), Display(3)}, "A B", ""},
      {"a ring never answered", 3, {". 00", At("0", 10, "42"), At("0", 10, "40")},
       {Chg(kOffline, kStandby), Ring(1), Chg(kStandby, kRinging), Ring(0), Direction(0), Chg(kRinging, kStandby)},
       "", ""},
  };
  Run(15, cases);
}

}  // namespace
