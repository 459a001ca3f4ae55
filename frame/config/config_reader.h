// The one reader of configuration keys. Every reader of the driver describes
// its keys as a table of rows (key, width, default, range, message,
// conversion, destination) and hands the table to ReadKeys, which reads the
// rows in table order and stops at the first bad value.
//
// A row's value goes through these steps:
//   1. read: integer keys as the profile functions read them (an absent key
//      gives the default), text keys with their length limit and default;
//   2. check: the range is tested on the whole 32-bit value read, taken as
//      signed or, for unsigned ranges, as unsigned, so a value that would
//      only look right after narrowing is still refused;
//   3. rule: the few keys whose rule depends on other values (TotalBoards,
//      WhoSupplySysClock, RecordBufSize ...) name a small function of their
//      own, which may refuse the value, change it or set another value;
//   4. narrow: .Bits(16) or .Bits(8) keeps the low bits of the value;
//   5. convert: the row's conversion (milliseconds to ticks, 16-ms units,
//      clamps) works on the narrowed value in 64 bits;
//   6. store into the destination, whose type is the row's width.
// Text rows hand steps 2 to 6 to the parse function named in the row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "frame/api/last_error.h"

namespace vxq {

// Error headers: [SystemConfig] and [AppChToBoardChTable], and [BoardId=n].
inline constexpr char kConfigErrorHeader[] = "Can not Start RiRuv-driver! config-file error: \n\n%s\n[%s]\n";
inline constexpr char kBoardErrorHeader[] = "Starting RiRuv-driver failed because config-file error: \n\n%s\n[%s]\n";

// The section being read and the header that precedes its failure texts.
struct ConfigSection {
  const char* file = "";
  char name[64] = {};
  char header[kLastErrMsgSize] = {};  // empty: failure texts stand alone
};

// Names the section; with a header format (file, section) the header is
// formed and written into LastErrMsg, as the readers do when they start.
void OpenSection(ConfigSection& section, const char* file, const char* name, const char* headerFormat);

// Reports a bad value: header and text into LastErrMsg (cut to 299
// characters), LastErrCode 0. Always returns false.
bool ConfigFail(const ConfigSection& section, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// The value types a row stores into.
enum class Width : uint8_t { None, U8, U16, U32, I32, Char };

enum class Check : uint8_t {
  None,
  Range,   // lo..hi on the value as a signed 32-bit number
  RangeU,  // lo..hi on the value as an unsigned 32-bit number
  PositiveOrMinusOne,
};

// How the message of a row is filled.
enum class Msg : uint8_t {
  Key,        // key
  KeyInt,     // key, value as signed
  KeyUInt,    // key, value as unsigned
  KeyULong,   // key, value as unsigned long
  KeyIntArg,  // key, value, first message number
  IntLoHi,    // value, the two message numbers
};

struct ConfigKey;
using Convert = int64_t (*)(int64_t value);
// A text row's own parse and check; returns false after ConfigFail.
using TextRule = bool (*)(const ConfigSection& section, const ConfigKey& row, const char* text);
// An integer row's own rule after the read; may change the value or fail.
using IntRule = bool (*)(const ConfigSection& section, const ConfigKey& row, int64_t& value);
// Another reader called at this place of the table.
using StepRule = bool (*)(const char* file);
using Condition = bool (*)();

struct ConfigKey {
  const char* key = nullptr;
  Width width = Width::None;
  void* dest = nullptr;
  uint32_t destSize = 0;  // bytes at dest, so that start-up can clear it
  int32_t def = 0;
  const char* defText = nullptr;  // non-null: a text key
  uint16_t maxLen = 0;            // text keys: at most this many characters read
  uint8_t bits = 32;              // low bits kept of the value read
  Check check = Check::None;
  int64_t lo = 0;
  int64_t hi = 0;
  const char* msg = nullptr;
  Msg form = Msg::KeyInt;
  int32_t msgArg1 = 0;
  int32_t msgArg2 = 0;
  Convert convert = nullptr;
  IntRule intRule = nullptr;
  TextRule textRule = nullptr;
  StepRule step = nullptr;
  Condition when = nullptr;  // row read only when this answers true

  constexpr ConfigKey Range(int64_t l, int64_t h, const char* m, Msg f = Msg::KeyInt) const {
    ConfigKey r = *this;
    r.check = Check::Range, r.lo = l, r.hi = h, r.msg = m, r.form = f;
    return r;
  }
  constexpr ConfigKey RangeU(int64_t l, int64_t h, const char* m, Msg f = Msg::KeyUInt) const {
    ConfigKey r = Range(l, h, m, f);
    r.check = Check::RangeU;
    return r;
  }
  constexpr ConfigKey PositiveOrMinusOne(const char* m) const {
    ConfigKey r = Range(0, 0, m, Msg::KeyInt);
    r.check = Check::PositiveOrMinusOne;
    return r;
  }
  constexpr ConfigKey Args(int32_t a1, int32_t a2 = 0) const {
    ConfigKey r = *this;
    r.msgArg1 = a1, r.msgArg2 = a2;
    return r;
  }
  constexpr ConfigKey Bits(uint8_t b) const {
    ConfigKey r = *this;
    r.bits = b;
    return r;
  }
  constexpr ConfigKey Conv(Convert c) const {
    ConfigKey r = *this;
    r.convert = c;
    return r;
  }
  // A message given here is the rule's own; without one the row keeps the
  // message of its range.
  constexpr ConfigKey Rule(IntRule rule, const char* m = nullptr, Msg f = Msg::KeyInt) const {
    ConfigKey r = *this;
    r.intRule = rule;
    if (m != nullptr) r.msg = m, r.form = f;
    return r;
  }
  constexpr ConfigKey When(Condition c) const {
    ConfigKey r = *this;
    r.when = c;
    return r;
  }
};

template <typename T>
constexpr Width WidthOf() {
  if constexpr (std::is_same_v<T, uint8_t>) return Width::U8;
  if constexpr (std::is_same_v<T, uint16_t>) return Width::U16;
  if constexpr (std::is_same_v<T, uint32_t>) return Width::U32;
  if constexpr (std::is_same_v<T, int32_t>) return Width::I32;
  if constexpr (std::is_same_v<T, char>) return Width::Char;
  return Width::None;
}

// An integer key stored into *dest; the width follows the destination's type.
template <typename T>
constexpr ConfigKey IntKey(const char* key, T* dest, int32_t def) {
  static_assert(WidthOf<T>() != Width::None, "unsupported destination type");
  ConfigKey r;
  r.key = key, r.width = WidthOf<T>(), r.dest = dest, r.destSize = sizeof(T), r.def = def;
  return r;
}

// A text key of at most maxLen characters, parsed and checked by rule.
// Its message, when it has one, is handed to the rule in the row.
template <typename T>
constexpr ConfigKey TextKey(const char* key, T* dest, const char* def, uint16_t maxLen, TextRule rule,
                            const char* msg = nullptr) {
  ConfigKey r;
  r.key = key, r.dest = dest, r.destSize = sizeof(T), r.defText = def, r.maxLen = maxLen, r.textRule = rule;
  r.msg = msg;
  r.form = Msg::Key;
  return r;
}

// Another reader, called where it stands in the table.
constexpr ConfigKey StepRow(const char* name, StepRule step) {
  ConfigKey r;
  r.key = name, r.step = step;
  return r;
}

// Reads the rows in order; false at the first bad value (LastErrMsg set).
bool ReadKeys(const ConfigSection& section, std::span<const ConfigKey> rows);

// Fills a row's message with the value as read, as its form says.
bool FailRow(const ConfigSection& section, const ConfigKey& row, int64_t value);
// The message of a text row: "key" and the text as read.
bool FailText(const ConfigSection& section, const ConfigKey& row, const char* text);

// Stores a value into a row's destination, narrowed to its width.
void StoreValue(const ConfigKey& row, int64_t value);
// Zeroes the destinations of the rows.
void ClearRows(std::span<const ConfigKey> rows);

// Time conversions of the configuration: milliseconds to board ticks
// (SysIntTime) and to the 16-ms units of the signal analysers.
int64_t MsToTicks(int64_t ms);
int64_t MsToUnits16(int64_t ms);
int64_t SecondsToTicks(int64_t seconds);

}  // namespace vxq
