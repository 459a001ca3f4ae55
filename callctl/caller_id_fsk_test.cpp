// The caller-ID message and its FSK bit stream: the layout bit by bit, the
// number rules of TqmStartRingWithCIDStr, and an independent check: the bit
// stream rendered as Bell 202 audio and decoded by minimodem gives back the
// message bytes.
#include "callctl/caller_id_fsk.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "callctl/station.h"
#include "frame/api/last_error.h"
#include "platform/clock.h"
#include "tests/support/ini_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr plat::LocalTime kDec27At1605{2026, 12, 0, 27, 16, 5, 30, 0};

// The message written out by hand: type, length, "MMDDHHMM", number, and
// the byte that brings the sum of all bytes to 0 modulo 256.
Bytes ExpectedMessage(const std::string& dateTime, const std::string& number) {
  Bytes m{0x04, uint8_t(dateTime.size() + number.size())};
  m.insert(m.end(), dateTime.begin(), dateTime.end());
  m.insert(m.end(), number.begin(), number.end());
  unsigned sum = 0;
  for (uint8_t b : m) sum += b;
  m.push_back(uint8_t((256 - sum % 256) % 256));
  return m;
}

Bytes Message(const std::string& number, const plat::LocalTime& at = kDec27At1605) {
  uint8_t out[vxq::kCidMessageMax];
  const uint32_t n = vxq::BuildCidMessage(number.data(), uint32_t(number.size()), at, out);
  return Bytes(out, out + n);
}

struct Stream {
  Bytes buf = Bytes(vxq::kFskBitBufBytes, 0xEE);  // not zero: the builder must clear it
  uint32_t bits = 0;
  uint32_t Bit(uint32_t i) const { return (buf[i / 8] >> (i % 8)) & 1u; }
};

Stream BitsOf(const Bytes& message) {
  Stream s;
  s.bits = vxq::BuildFskCallerId(message.data(), uint32_t(message.size()), s.buf.data(), uint32_t(s.buf.size()));
  return s;
}

TEST(CallerIdMessage, HoldsTypeLengthDateTimeNumberAndChecksum) {
  EXPECT_EQ(Message("5551234"), ExpectedMessage("12271605", "5551234"));
  // Single digits get their leading zero; the seconds are not sent.
  EXPECT_EQ(Message("7", plat::LocalTime{2027, 1, 0, 2, 3, 4, 59, 0}), ExpectedMessage("01020304", "7"));
  const std::string twenty = "12345678901234567890";
  EXPECT_EQ(Message(twenty + "12345"), ExpectedMessage("12271605", twenty));
}

// The stream read back field by field: seizure, marks, characters with
// their start and stop bits, the mark runs between the blocks, the bit
// count and the zero fill after it.
TEST(CallerIdBitStream, FollowsTheSeizureMarksAndCharacterLayout) {
  for (const std::string number : {"7", "5551234", "12345678901234567890"}) {
    SCOPED_TRACE(number);
    const Bytes message = Message(number);
    const Stream s = BitsOf(message);
    const uint32_t n = uint32_t(number.size());
    ASSERT_EQ(s.bits, 246u + 129u + 10u * (11u + n) + 4u * 7u);
    uint32_t pos = 0;
    for (; pos < 246; ++pos) ASSERT_EQ(s.Bit(pos), pos % 2) << "seizure bit " << pos;
    for (; pos < 246 + 129; ++pos) ASSERT_EQ(s.Bit(pos), 1u) << "lead mark " << pos;
    const size_t runAfter[] = {0, 1, 9, 9 + n};  // the character each 7-mark run follows
    size_t run = 0;
    for (size_t c = 0; c < message.size(); ++c) {
      ASSERT_EQ(s.Bit(pos++), 0u) << "start bit of character " << c;
      uint8_t value = 0;
      for (uint32_t b = 0; b < 8; ++b) value |= uint8_t(s.Bit(pos++) << b);
      EXPECT_EQ(value, message[c]) << "character " << c;
      ASSERT_EQ(s.Bit(pos++), 1u) << "stop bit of character " << c;
      if (run < 4 && runAfter[run] == c) {
        for (int m = 0; m < 7; ++m) ASSERT_EQ(s.Bit(pos++), 1u) << "mark run after character " << c;
        ++run;
      }
    }
    EXPECT_EQ(run, 4u);
    EXPECT_EQ(pos, s.bits);
    for (; pos < s.buf.size() * 8; ++pos) ASSERT_EQ(s.Bit(pos), 0u) << "fill bit " << pos;
  }
}

TEST(CallerIdBitStream, RefusesMalformedMessagesAndTooSmallBuffers) {
  const Bytes message = Message("5551234");
  uint8_t out[vxq::kFskBitBufBytes];
  EXPECT_EQ(vxq::BuildFskCallerId(message.data(), uint32_t(message.size() - 1), out, sizeof out), 0u);
  Bytes shortLength = message;
  shortLength[1] = 7;  // less than the date and time
  EXPECT_EQ(vxq::BuildFskCallerId(shortLength.data(), uint32_t(shortLength.size()), out, sizeof out), 0u);
  // 583 bits need 73 bytes: one fewer is refused, and nothing is written past it.
  std::vector<uint8_t> tight(73 + 1, 0xAB);
  EXPECT_EQ(vxq::BuildFskCallerId(message.data(), uint32_t(message.size()), tight.data(), 72), 0u);
  EXPECT_EQ(tight[72], 0xAB);
  EXPECT_EQ(vxq::BuildFskCallerId(message.data(), uint32_t(message.size()), tight.data(), 73), 583u);
}

// The number as TqmStartRingWithCIDStr hands it over: never read past the
// text's end or past 20 characters; a null text or no characters fail.
TEST(CallerIdFromText, TakesAtMostTwentyCharactersAndNeverReadsPastTheText) {
  plat::ScopedFakeClock clock(kDec27At1605);
  ASSERT_TRUE(clock.Installed());
  struct Case {
    const char* name;
    std::string text;  // copied into a block of exactly its size
    int32_t length;
    std::string sent;  // empty: refused
    uint16_t code;     // LastErrCode of a refusal (preset 99: never left standing)
    std::string error;
  };
  const Case cases[] = {
      {"whole number", "5551234", 7, "5551234", 0, ""},
      {"length cuts the text", "5551234", 3, "555", 0, ""},
      {"text ends before the length", "123", 10, "123", 0, ""},
      {"twenty-five characters send twenty", "1234567890123456789012345", 25, "12345678901234567890", 0, ""},
      {"length zero", "5551234", 0, "", 8, "No CallerID, Len = 0!"},
      {"negative length", "5551234", -3, "", 8, "No CallerID, Len = -3!"},
      {"empty text", "", 5, "", 8, "No CallerID, Len = 0!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<char[]> text(new char[c.text.size() + 1]);
    std::memcpy(text.get(), c.text.c_str(), c.text.size() + 1);
    vxq::SetLastErrCode(99);
    uint8_t out[vxq::kFskBitBufBytes];
    uint32_t bits = 0;
    const uint32_t ok = vxq::BuildCidStrMessage(text.get(), c.length, out, sizeof out, &bits);
    if (c.sent.empty()) {
      EXPECT_EQ(ok, 0u);
      EXPECT_EQ(vxq::GetLastErrCode(), c.code);
      char msg[vxq::kLastErrMsgSize];
      vxq::CopyLastErrMsg(msg);
      EXPECT_STREQ(msg, c.error.c_str());
      continue;
    }
    ASSERT_EQ(ok, 1u);
    const Stream expected = BitsOf(ExpectedMessage("12271605", c.sent));
    EXPECT_EQ(bits, expected.bits);
    EXPECT_EQ(Bytes(out, out + sizeof out), expected.buf);
  }
  vxq::SetLastErrCode(99);
  uint32_t bits = 0;
  uint8_t out[vxq::kFskBitBufBytes];
  EXPECT_EQ(vxq::BuildCidStrMessage(nullptr, 5, out, sizeof out, &bits), 0u);
  EXPECT_EQ(vxq::GetLastErrCode(), vxq::ERR_PARAM);
}

// ---- The independent decoder ----

bool OnPath(const std::string& program) {
  const char* path = getenv("PATH");
  std::string dirs = path != nullptr ? path : "";
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t end = dirs.find(':', start);
    const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

// Bell 202 at 1200 baud: mark 1200 Hz, space 2200 Hz, phase-continuous, as
// 16-bit mono samples at 48000 Hz; a little silence before, and marks and
// silence after so that the decoder finishes the last character.
std::vector<int16_t> Bell202(const Stream& s) {
  constexpr double kRate = 48000, kBaud = 1200, kPi = 3.14159265358979323846;
  std::vector<int16_t> samples(size_t(kRate * 0.05), 0);
  double phase = 0;
  auto tone = [&](uint32_t bit, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      phase += 2 * kPi * (bit != 0 ? 1200.0 : 2200.0) / kRate;
      samples.push_back(int16_t(12000 * std::sin(phase)));
    }
  };
  for (uint32_t i = 0; i < s.bits; ++i) tone(s.Bit(i), size_t(kRate / kBaud));
  tone(1, size_t(kRate * 0.1));
  samples.insert(samples.end(), size_t(kRate * 0.05), 0);
  return samples;
}

void WriteWav(const std::string& file, const std::vector<int16_t>& samples) {
  auto u32 = [](std::ofstream& f, uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [](std::ofstream& f, uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  const uint32_t data = uint32_t(samples.size() * 2);
  std::ofstream f(file, std::ios::binary);
  f.write("RIFF", 4);
  u32(f, 36 + data);
  f.write("WAVEfmt ", 8);
  u32(f, 16);
  u16(f, 1);  // PCM
  u16(f, 1);  // mono
  u32(f, 48000);
  u32(f, 48000 * 2);
  u16(f, 2);
  u16(f, 16);
  f.write("data", 4);
  u32(f, data);
  f.write(reinterpret_cast<const char*>(samples.data()), data);
}

Bytes Decode(const std::string& wav) {
  const std::string command = "minimodem --rx -q -f '" + wav + "' 1200 2>/dev/null";
  Bytes out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  uint8_t buf[256];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.insert(out.end(), buf, buf + n);
  pclose(p);
  return out;
}

TEST(CallerIdBitStream, DecodesWithAnIndependentBell202Receiver) {
  if (!OnPath("minimodem")) GTEST_SKIP() << "minimodem is not on the PATH";
  vxqtest::TempDir dir;
  for (const std::string number : {"5551234", "12345678901234567890"}) {
    SCOPED_TRACE(number);
    const Bytes message = ExpectedMessage("12271605", number);
    ASSERT_EQ(Message(number), message);
    const std::string wav = dir.Path() + "/cid.wav";
    WriteWav(wav, Bell202(BitsOf(message)));
    const Bytes decoded = Decode(wav);
    // The seizure reads as 0x55 characters (its last, cut short by the marks,
    // as one more byte); the message follows it whole.
    ASSERT_GE(decoded.size(), message.size() + 16);
    const Bytes tail(decoded.end() - ptrdiff_t(message.size()), decoded.end());
    EXPECT_EQ(tail, message);
    const size_t seizure = decoded.size() - message.size();
    for (size_t i = 0; i + 1 < seizure; ++i) EXPECT_EQ(decoded[i], 0x55) << "seizure byte " << i;
    EXPECT_EQ(tail[0], 0x04);
    EXPECT_EQ(tail[1], 8 + number.size());
    unsigned sum = 0;
    for (uint8_t b : tail) sum += b;
    EXPECT_EQ(sum % 256, 0u);  // the checksum closes the sum
  }
}

}  // namespace
