#include "frame/config/config_reader.h"

#include <cstdarg>
#include <cstring>
#include <vector>

#include "frame/config/system_config.h"
#include "platform/format.h"
#include "platform/ini.h"

namespace vxq {

void OpenSection(ConfigSection& section, const char* file, const char* name, const char* headerFormat) {
  section.file = file != nullptr ? file : "";
  plat::CopyText(section.name, sizeof section.name, name);
  section.header[0] = '\0';
  if (headerFormat != nullptr) {
    plat::FormatText(section.header, sizeof section.header, headerFormat, section.file, section.name);
    SetLastErrMsgText(section.header);
  }
}

bool ConfigFail(const ConfigSection& section, const char* fmt, ...) {
  char text[kLastErrMsgSize];
  va_list args;
  va_start(args, fmt);
  plat::FormatTextV(text, sizeof text, fmt, args);
  va_end(args);
  SetLastError(ERR_CONFIG, "%s%s", section.header, text);
  return false;
}

bool FailRow(const ConfigSection& section, const ConfigKey& row, int64_t value) {
  const uint32_t raw = static_cast<uint32_t>(value);
  const char* msg = row.msg != nullptr ? row.msg : "\"%s=%d\"  parameter out of range!";
  switch (row.form) {
    case Msg::Key:
      return ConfigFail(section, msg, row.key);
    case Msg::KeyInt:
      return ConfigFail(section, msg, row.key, static_cast<int>(static_cast<int32_t>(raw)));
    case Msg::KeyUInt:
      return ConfigFail(section, msg, row.key, static_cast<unsigned>(raw));
    case Msg::KeyULong:
      return ConfigFail(section, msg, row.key, static_cast<unsigned long>(raw));
    case Msg::KeyIntArg:
      return ConfigFail(section, msg, row.key, static_cast<int>(static_cast<int32_t>(raw)), row.msgArg1);
    case Msg::IntLoHi:
      return ConfigFail(section, msg, static_cast<int>(static_cast<int32_t>(raw)), row.msgArg1, row.msgArg2);
  }
  return ConfigFail(section, "%s", msg);
}

bool FailText(const ConfigSection& section, const ConfigKey& row, const char* text) {
  return ConfigFail(section, row.msg != nullptr ? row.msg : "\"%s=%s\"  parameter out of range!", row.key, text);
}

void StoreValue(const ConfigKey& row, int64_t value) {
  switch (row.width) {
    case Width::U8:
      *static_cast<uint8_t*>(row.dest) = static_cast<uint8_t>(value);
      break;
    case Width::U16:
      *static_cast<uint16_t*>(row.dest) = static_cast<uint16_t>(value);
      break;
    case Width::U32:
      *static_cast<uint32_t*>(row.dest) = static_cast<uint32_t>(value);
      break;
    case Width::I32:
      *static_cast<int32_t*>(row.dest) = static_cast<int32_t>(static_cast<uint32_t>(value));
      break;
    case Width::Char:
      *static_cast<char*>(row.dest) = static_cast<char>(value);
      break;
    case Width::None:
      break;
  }
}

void ClearRows(std::span<const ConfigKey> rows) {
  for (const ConfigKey& row : rows) {
    if (row.dest != nullptr && row.destSize != 0) std::memset(row.dest, 0, row.destSize);
  }
}

namespace {

bool InRange(const ConfigKey& row, int64_t value) {
  switch (row.check) {
    case Check::None:
      return true;
    case Check::Range:
    case Check::RangeU:
      return value >= row.lo && value <= row.hi;
    case Check::PositiveOrMinusOne:
      return value > 0 || value == -1;
  }
  return true;
}

bool ReadIntRow(const ConfigSection& section, const ConfigKey& row) {
  const uint32_t raw = plat::GetPrivateProfileIntA(section.name, row.key, row.def, section.file);
  int64_t value =
      row.check == Check::RangeU ? static_cast<int64_t>(raw) : static_cast<int64_t>(static_cast<int32_t>(raw));
  if (!InRange(row, value)) return FailRow(section, row, raw);
  if (row.intRule != nullptr && !row.intRule(section, row, value)) return false;
  if (row.bits == 16) value &= 0xFFFF;
  if (row.bits == 8) value &= 0xFF;
  if (row.convert != nullptr) value = row.convert(value);
  if (row.dest != nullptr) StoreValue(row, value);
  return true;
}

bool ReadTextRow(const ConfigSection& section, const ConfigKey& row) {
  std::vector<char> text(static_cast<size_t>(row.maxLen) + 1);
  plat::GetPrivateProfileStringA(section.name, row.key, row.defText, text.data(), row.maxLen + 1u, section.file);
  return row.textRule(section, row, text.data());
}

}  // namespace

bool ReadKeys(const ConfigSection& section, std::span<const ConfigKey> rows) {
  for (const ConfigKey& row : rows) {
    if (row.when != nullptr && !row.when()) continue;
    bool ok = row.step != nullptr      ? row.step(section.file)
              : row.defText != nullptr ? ReadTextRow(section, row)
                                       : ReadIntRow(section, row);
    if (!ok) return false;
  }
  return true;
}

namespace {
}  // namespace

int64_t MsToTicks(int64_t ms) { return ms / TickMs(); }
int64_t MsToUnits16(int64_t ms) { return ms / 16; }
int64_t SecondsToTicks(int64_t seconds) { return seconds * (1000 / TickMs()); }

}  // namespace vxq
