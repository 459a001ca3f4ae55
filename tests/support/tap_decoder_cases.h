// The case table of the built-in decoders' tests: each case is a script of
// station messages (one a tick) played on a channel of its own of the
// simulated tap board, and the E_RCV_ZAD_* events, state changes, display,
// keys and numbers it must leave.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform/sync.h"
#include "tap/station_events.h"
#include "tap/station_msg_route.h"
#include "tests/support/tap_fixture.h"

namespace vxqtest {

inline constexpr uint32_t kOffline = 8, kStandby = 0, kRinging = 2, kActive = 128;

// An event of the case's channel.
struct Ev {
  uint16_t code;
  uint32_t param;
  bool operator==(const Ev&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Ev& e) { return os << "{" << e.code << ", 0x" << std::hex << e.param << std::dec << "}"; }

inline Ev Ring(uint32_t on) { return {E_RCV_ZAD_RING, on}; }
inline Ev Audio(uint32_t on) { return {E_RCV_ZAD_AUDIO, on}; }
inline Ev Hook(uint32_t off) { return {E_RCV_ZAD_HOOK, off}; }
inline Ev Key(char k) { return {E_RCV_ZAD_DKEY, uint8_t(k)}; }
inline Ev FKey(uint32_t code) { return {E_RCV_ZAD_FKEY, code}; }
inline Ev Lamp(uint32_t word) { return {E_RCV_ZAD_LAMP, word}; }
inline Ev Display(uint32_t length) { return {E_RCV_ZAD_DISPLAY, length}; }
inline Ev Direction(uint32_t bySet) { return {E_RCV_ZAD_DIRECTION, bySet}; }
inline Ev Chg(uint32_t from, uint32_t to) { return {E_CHG_ChState, (from << 16) | to}; }
inline Ev Dialled(uint32_t n) { return {E_CHG_RxPhoNumBuf, n}; }

struct DecoderCase {
  const char* name;
  uint8_t phone;
  std::vector<std::string> lines;  // "type hex-bytes", one a tick
  std::vector<Ev> events;
  std::string display;  // the decoded display (DisplayLen is its size)
  std::string keys;
  std::string caller = "";   // where the decoding writes the numbers
  std::string dialled = "";
  bool forceMode = false;  // decoded although the mode table says not
  int displayLen = -1;     // DisplayLen where it is not the text's size
};

// PBX type 10 frames every uplink and downlink message with a leading byte
// and two trailing ones; PBX type 3 with two trailing ones.
inline std::string Framed10(const char* type, const std::string& hex) { return std::string(type) + " aa " + hex + " ee ee"; }
inline std::string Framed3(const char* type, const std::string& hex) { return std::string(type) + " " + hex + " ee ee"; }
// The bytes of a text, as hex.
inline std::string Hex(const std::string& text) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : text) {
    hex += ' ';
    hex += kDigits[uint8_t(c) >> 4];
    hex += kDigits[uint8_t(c) & 0x0F];
  }
  return hex.empty() ? hex : hex.substr(1);
}
inline std::string Zeros(int n) {
  std::string hex;
  for (int i = 0; i < n; ++i) hex += " 00";
  return hex;
}

class TapDecodersTest : public vxqtest::TapFixture {
 protected:
  // Up to eight cases of one PBX type, case i on channel i.
  void Run(uint16_t pbx, const std::vector<DecoderCase>& cases) {
    ASSERT_LE(cases.size(), 8u);
    std::string keys = "PbxType=" + std::to_string(pbx) + "\n";
    for (size_t i = 0; i < cases.size(); ++i) {
      keys += "PhoneType." + std::to_string(i) + "=" + std::to_string(cases[i].phone) + "\n";
    }
    ASSERT_NO_FATAL_FAILURE(StartTap({.simKeys = keys}));
    uint32_t ticks = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
      if (cases[i].forceMode) {
        plat::CriticalSectionGuard hold(vxq::TapPairLockOf(Ch(int32_t(i))));
        Ch(int32_t(i))->WqnTap.WqnDecoderMode = vxq::kModeBuiltin | vxq::kModeDrivesState;
      }
      std::string script;
      for (size_t k = 0; k < cases[i].lines.size(); ++k) script += std::to_string(k + 1) + " " + cases[i].lines[k] + "\n";
      if (script.empty()) continue;  // a channel that only hears another's messages
      ASSERT_EQ(sim_.SimStationScript(kTapBoard, int32_t(i), script.c_str()), 0) << cases[i].name;
      ticks = std::max<uint32_t>(ticks, uint32_t(cases[i].lines.size()));
    }
    ASSERT_NO_FATAL_FAILURE(Ticks(ticks));
    const std::vector<Event> all = vxqtest::TapEvents();
    for (size_t i = 0; i < cases.size(); ++i) {
      const DecoderCase& c = cases[i];
      SCOPED_TRACE(c.name);
      const int32_t ch = int32_t(i);
      EXPECT_EQ(sim_.SimStationScriptLeft(kTapBoard, ch), 0u);
      std::vector<Ev> got;
      for (const Event& e : all) {
        if (e.ref == ch) got.push_back({e.code, e.param});
      }
      EXPECT_EQ(got, c.events);
      vxq::ChannelRecord* r = Ch(ch);
      char text[vxq::kDisplayBytes] = "";
      const size_t length = c.displayLen >= 0 ? size_t(c.displayLen) : c.display.size();
      EXPECT_EQ(vxq::GetDecodedLcdStr(r, text), length);
      EXPECT_EQ(std::string(text), c.display);
      char keysText[vxq::kDKeyBytes] = "";
      vxq::GetDecodedDKeyStr(r, keysText);
      EXPECT_EQ(std::string(keysText), c.keys);
      if ((r->WqnTap.WqnDecoderMode & vxq::kModeDrivesState) != 0) {
        char lcd[vxq::kDisplayBytes] = "", dkeys[vxq::kDKeyBytes] = "";
        EXPECT_EQ(ZADGetLCDStr(uint32_t(ch), lcd), int32_t(length));
        EXPECT_EQ(std::string(lcd), c.display);
        EXPECT_EQ(ZADGetDKeyStr(uint32_t(ch), dkeys), int32_t(c.keys.size()));
        char number[300] = "";
        TqmGetCallerId(ch, number);
        EXPECT_EQ(std::string(number), c.caller);
        std::memset(number, 0, sizeof number);
        TqmGetPhoNumStr(ch, number);
        EXPECT_EQ(std::string(number), c.dialled);
      }
    }
  }
};

}  // namespace vxqtest
