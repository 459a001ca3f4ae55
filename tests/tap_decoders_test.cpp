// The built-in decoders of PBX types 0, 3, 10 (phone types 0 to 2), 11 and
// 29 on the simulated tap board: each case is a script of station messages
// (one a tick) played on a channel of its own, and the E_RCV_ZAD_* events,
// state changes, display, keys and numbers it leaves. The messages and what
// they must give are written from the families' message rules, apart from
// the code. Pairs whose mode also feeds the decoder module run with our
// module loaded and given no rules; PBX 0 phone type 4 and PBX 29, which the
// mode table leaves undecoded, get the decoding mode from the test. The
// module path keeps the call state of the module's pairs: of their state
// changes only the link's going up shows here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/tap_decoder_cases.h"

namespace {

using namespace vxqtest;  // the case table and its event makers

// Whole calls of PBX type 0: rung, shown the caller, answered, keys, ended;
// phone type 3 also makes a call of its own.
TEST_F(TapDecodersTest, Pbx0CallsOfEveryPhoneType) {
  const std::vector<DecoderCase> cases = {
      {"phone 0: lamp and ring in one list, the 40-column display, hook, keys",
       0,
       {". 00", "0 0b 03 21 05 01 02 29 06", "0 27 00 00 32 30 30 31", "/ 01", "0 29 01", "/ 03 05", "/ 20 11",
        "/ 02", "0 0b 02 29 00"},
       {Chg(kOffline, kStandby), Lamp(0x050001), Ring(1), Display(40), Hook(1), Audio(1), Ring(0), Key('5'), FKey(0x11), Hook(0), Audio(0),
        Direction(0)},
       "2001" + std::string(36, ' '),
       "5"},
      {"phone 1: ring, the display a character at a time, answer, a key, end",
       1,
       {". 00", "0 0b 07 4f 01 00 00 00 00 00", "0 0b 08 00 00 00 00 00 48 01 32", "0 0b 08 00 00 00 00 00 48 01 30",
        "0 0b 08 00 00 00 00 00 48 01 30", "0 0b 08 00 00 00 00 00 48 01 31", "0 0b 02 3f 00", "/ 15 04 00 35",
        "0 0b 06 00 00 00 10 01 00"},
       {Chg(kOffline, kStandby), Ring(1), Chg(kStandby, kRinging), Display(1), Display(2), Display(3), Display(4),
        Audio(1), Ring(0), Chg(kRinging, kActive), Key('5'), Audio(0), Direction(0), Chg(kActive, kStandby)},
       "",
       "5",
       "2001"},
      {"phone 2: ring record, counted display, speech path, keys, the release scan",
       2,
       {". 00", "0 02 00 00 00 00 00 2a 00 1b 07 00 00 00 00 00 01 00",
        "0 02 00 00 00 00 00 1c" + Zeros(25) + " 04 32 30 30 31",
        "0 02 00 00 00 00 00 1a", "/ 00 00 00 00 00 00 00 00 05", "/ 00 00 00 00 00 00 00 00 00 00 00 00 00 21 00",
        "0 05 00 00 00 02 29 00"},
       {Chg(kOffline, kStandby), Ring(1), Display(0), Display(5), Audio(1), Ring(0), Key('5'), FKey(0x21), Audio(0), Direction(0), Display(0)},
       "",
       ""},
      {"phone 3: an answered call, then one the set makes",
       3,
       {". 00", "0 00 00 00 00 03 21 01 1d", "0 00 00 00 00 09 53 1e 04 05 00 32 30 30 31",
        "0 00 00 00 00 03 21 01 17", "/ 05 00 00 25 00 37", "0 00 00 00 00 04 50 00 01 05", "/ 05 00 00 0b 02",
        "/ 05 00 00 25 00 33", "/ 05 00 00 20 00 15", "0 00 00 00 00 03 21 00 17"},
       {Chg(kOffline, kStandby), Ring(1), Chg(kStandby, kRinging), Display(4), Audio(1), Ring(0),
        Chg(kRinging, kActive), Key('7'), Audio(0), Direction(0), Chg(kActive, kStandby), Hook(1), Audio(1),
        Chg(kStandby, kActive), Key('3'), Hook(0), Dialled(1), Audio(0), Direction(1), Chg(kActive, kStandby)},
       "",
       "3",
       "",
       "3"},
      {"phone 4: ring, text element, answer, keys, end",
       4,
       {". 00", "0 0b 05 29 00 00 00 00", "0 0b 06 27 00 32 30 30 31", "0 0b 02 3f 01", "/ 03 0a", "/ 20 07",
        "/ 01", "0 0b 02 29 00"},
       {Chg(kOffline, kStandby), Ring(1), Chg(kStandby, kRinging), Display(4), Audio(1), Ring(0),
        Chg(kRinging, kActive), Key('*'), FKey(7), Hook(1), Audio(0), Direction(0), Chg(kActive, kStandby)},
       "2001",
       "*",
       "2001",
       "",
       true},
  };
  Run(0, cases);
}

// Single messages of PBX type 0 at the edges of their rules.
TEST_F(TapDecodersTest, Pbx0MessagesAtTheirEdges) {
  const std::vector<DecoderCase> cases = {
      {"phone 0: a ring element starts ringing, its 0 form ends it", 0, {". 00", "0 0b 02 29 06", "0 0b 02 29 00"},
       {Chg(kOffline, kStandby), Ring(1), Ring(0), Direction(0)}, "", ""},
      {"phone 0: column 5 pads to 40; at column 39 the text does not fit and only the clearing stays",
       0,
       {". 00", "0 27 00 05 41 42 43", "0 27 00 27 41 42 43"},
       {Chg(kOffline, kStandby), Display(40)},
       "",
       ""},
      {"phone 0: an element claiming more than is left ends the list", 0, {". 00", "0 0b 03 21 05 01 05 29 06"},
       {Chg(kOffline, kStandby), Lamp(0x050001)}, "", ""},
      {"phone 1: hook and key forms, another first byte, a ring element that overruns, a text sub-element",
       1,
       {". 00", "/ 15 04 07 00", "/ 15 04 00 35", "/ 16 04 00 35", "0 0b 08 4f 01 00 00 00 00 00",
        "0 0b 0e 00 00 00 00 00 00 00 00 37 03 41 80 42 00"},
       {Chg(kOffline, kStandby), Hook(1), Key('5'), Display(4)},
       " A B",
       "5"},
      {"phone 2: a text record after a ring record, a stray 0x1B, a count larger than the message",
       2,
       {". 00", "0 02 00 00 00 00 00 2a 1b 07 00 00 00 00 00 00 00 77 00 00 00 00 00 00 00 02 41 42",
        "0 02 00 00 00 00 00 2a 00 1b 00 00", "0 02 00 00 00 00 00 1c" + Zeros(25) + " ff 58 59 5a"},
       {Chg(kOffline, kStandby), Display(3), Display(0), Display(4)},
       "XYZ ",
       ""},
      {"phone 3: a text element passes its 0 bytes over", 3, {". 00", "0 00 00 00 00 09 53 1e 04 05 00 58 59 00 5a"},
       {Chg(kOffline, kStandby), Display(3)}, "XYZ", ""},
      {"phone 4: the key code of 10, none of 12, a text element keeps 0x80",
       4,
       {". 00", "/ 03 0a", "/ 03 0c", "0 0b 04 27 00 41 80"},
       {Chg(kOffline, kStandby), Key('*'), Display(2)},
       "A\x80",
       "*",
       "",
       "",
       true},
  };
  Run(0, cases);
}

TEST_F(TapDecodersTest, Pbx3CallsAndMessages) {
  const std::vector<DecoderCase> cases = {
      {"a call: ring, text, lamp, answer, keys, end",
       0,
       {". 00", Framed3("0", "00 00 80 03 01"), Framed3("0", "00 00 83 04 32 30 30 31"), Framed3("0", "00 00 80 20 05"),
        Framed3("/", "00 00 80 02"), Framed3("/", "00 00 80 22 0a"), Framed3("/", "00 00 80 20 31"),
        Framed3("0", "00 00 80 0e")},
       {Chg(kOffline, kStandby), Ring(1), Display(5), Lamp(0x200005), Hook(1), Audio(1), Ring(0), Key('5'),
        FKey(0x31), Hook(0), Audio(0), Direction(0)},
       " 2001",
       "5"},
      {"a key not in the dial pad does nothing at all", 0, {". 00", Framed3("/", "00 00 80 22 03")},
       {Chg(kOffline, kStandby)}, "", ""},
      {"a key with no call starts the set's own", 0, {". 00", Framed3("/", "00 00 80 22 0a")},
       {Chg(kOffline, kStandby), Key('5'), Hook(1), Audio(1)}, "", ""},
      {"phone 1: ringing is not ended by 80 03 00", 1,
       {". 00", Framed3("0", "00 00 80 03 01"), Framed3("0", "00 00 80 03 00")}, {Chg(kOffline, kStandby), Ring(1)},
       "", ""},
      {"the text forms after 0x1B: appended after a space, then anew", 0,
       {". 00", Framed3("0", "00 00 e3 1b 00 00 00 01 00 41 42"),
        Framed3("0", "00 00 e3 1b 00 00 00 00 00 00 00 00 00 43 44")},
       {Chg(kOffline, kStandby), Display(3), Display(2)}, "CD", ""},
      {"phone 1: a lamp list with 0x0F rings", 1, {". 00", Framed3("0", "00 00 80 28 0f")},
       {Chg(kOffline, kStandby), Lamp(0x28000f), Ring(1)}, "", ""},
  };
  Run(3, cases);
}

TEST_F(TapDecodersTest, Pbx11CallsAndTheUsersOwnActivity) {
  const std::vector<DecoderCase> cases = {
      {"a call: ring, display, the speech-path lamp, keys, end",
       1,
       {". 00", "0 c1 00 00 00 01 45", "0 00 00 00 00 07 40 03 00 32 30 30 31", "0 00 00 00 00 03 15 2e 03",
        "/ c1 00 00 00 02 05 22", "/ 00 00 00 00 02 05 31", "0 00 00 00 00 02 24 00"},
       {Chg(kOffline, kStandby), Ring(1), Chg(kStandby, kRinging), Display(4), Lamp(0x03002e), Audio(1), Ring(0),
        Chg(kRinging, kActive), Key('5'), FKey(0x31), Audio(0), Direction(0), Chg(kActive, kStandby)},
       "2001",
       "5",
       "2001"},
      {"0x24 opens the speech path only after the set's own key; a downlink key ends the walk",
       1,
       {". 00", "0 00 00 00 00 02 24 01", "/ c1 00 00 00 02 05 22", "0 00 00 00 00 02 24 01",
        "0 c1 00 00 00 05 99 00 05 00 37 01 45"},
       {Chg(kOffline, kStandby), Key('5'), Audio(1), Chg(kStandby, kActive), Key('7')},
       "",
       "7"},
  };
  Run(11, cases);
}

TEST_F(TapDecodersTest, Pbx29ReadsTheLinkOnly) {
  Run(29, {{"uplink and downlink change nothing", 0, {". 00", "/ 01", "0 29 06", "0 0b 02 29 06", "0 55"},
            {Chg(kOffline, kStandby)}, "", "", "", "", true}});
}

TEST_F(TapDecodersTest, Pbx10CallsAndMessages) {
  const std::string pad = Zeros(15);
  const std::vector<DecoderCase> cases = {
      {"phone 0: ring, a write by column, lamp, answer, keys, end, erase",
       0,
       {". 00", Framed10("0", "55"), Framed10("0", "43 00 03 03 32 30 30 31 35"), Framed10("0", "40 05 01"),
        Framed10("/", "41"), Framed10("0", "54 01"), Framed10("/", "40 ca"), Framed10("/", "40 45"),
        Framed10("/", "40 15"), Framed10("/", "42"), Framed10("0", "54 10"), Framed10("0", "45 00 00 18")},
       {Chg(kOffline, kStandby), Ring(1), Display(8), Lamp(0x010005), Hook(1), Audio(1), Ring(0), Key('0'), Key('5'),
        FKey(0x15), Hook(0), Audio(0), Direction(0), Display(0)},
       "",
       "05"},
      {"phone 1: records over messages, the display segment, answer, keys, end",
       1,
       {". 00", Framed10("0", "3e 00 00 51 a2"), Framed10("0", "3e 00 00 80 c3 00 00 32 30"),
        Framed10("0", "3e 30 31 a2"), Framed10("0", "3e 00 00 05 a2"), Framed10("/", "3e fe 00 35 00"),
        Framed10("/", "3e fe 00 90 00"), Framed10("0", "3e 00 00 2c a2")},
       {Chg(kOffline, kStandby), Ring(1), Chg(kStandby, kRinging), Display(5), Audio(1), Ring(0),
        Chg(kRinging, kActive), Key('5'), FKey(0x90), Audio(0), Direction(0), Chg(kActive, kStandby)},
       "2001 ",
       "5",
       "2001 "},
      {"phone 2: a call, the caller taken again at its end",
       2,
       {". 00", Framed10("0", pad + " 51 a2"), Framed10("0", pad + " 80 c3 00 00 32 30 30 31 a2"),
        Framed10("0", pad + " 9f 02 fe 01 02 a2"), Framed10("/", Zeros(10) + " fe 00 35 00"),
        Framed10("/", Zeros(10) + " fe 00 9f 00 21"), Framed10("0", pad + " 9f 02 fe 01 fe a2")},
       {Chg(kOffline, kStandby), Ring(1), Chg(kStandby, kRinging), Display(5), Audio(1), Ring(0),
        Chg(kRinging, kActive), Key('5'), FKey(0x21), Audio(0), Direction(0), Chg(kActive, kStandby)},
       "2001 ",
       "5",
       "2001 "},
      {"phone 0: 40 4d is no key; 54 01 opens the speech path, 54 10 ends the call", 0,
       {". 00", Framed10("/", "40 4d"), Framed10("0", "54 01"), Framed10("0", "54 10")},
       {Chg(kOffline, kStandby), Audio(1), Audio(0), Direction(1)}, "", ""},
      {"phone 1: an end with nothing collected, the repeat byte", 1,
       {". 00", Framed10("0", "3e 00 00 a2"), Framed10("0", "3e 00 00 80 c2 00 00 41 fe 42 a2")},
       {Chg(kOffline, kStandby), Display(4)}, "AAB ", ""},
  };
  Run(10, cases);
}

}  // namespace
