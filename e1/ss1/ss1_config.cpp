#include "e1/ss1/ss1_config.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "e1/pcm/pcm_link_table.h"
#include "frame/api/last_error.h"
#include "frame/config/config_reader.h"
#include "frame/tables/channel_record.h"
#include "platform/format.h"
#include "platform/ini.h"

namespace vxq {

Ss1ConfigRecord Ss1Config;
uint8_t Ss1SignalTable[kSs1SignalTableSize];
char Ss1PcmTxCallerId[kMaxPcm][kSs1TxCallerIdSize];
uint32_t Ss1DefaultWaitAnswerTicks = 0;
Ss1NumRule* Ss1NumRuleTable = nullptr;
uint16_t PcmSyncMask = 0x0206;

namespace {

constexpr char kSection[] = "SS1Config";
constexpr char kUnknown[] = "Unknown";

constexpr const char* kCountries[kR2Countries] = {
    "al", "ar", "bh", "bo", "br",      "cl", "cn", "co-land", "co-cell", "cz", "cd", "eg", "gn", "hd", "in",
    "id", "iq", "itu", "kr", "kw",     "my", "mx", "ng",      "pa",      "ph", "ro", "sa", "sg", "th", "ve"};

constexpr uint8_t kDefaultRow[kSs1SignalTableSize] = {9, 1, 9, 9, 13, 5, 13, 13, 15, 15, 0, 1, 1, 2, 3,
                                                      4, 5, 6, 7, 8,  0, 5, 0,  2,  3,  4, 5, 6, 7, 8};
constexpr uint8_t kChinaRow[kSs1SignalTableSize] = {11, 3, 11, 11, 15, 7, 15, 15, 0, 15, 0, 3, 1, 0, 3,
                                                    4,  6, 0,  0,  0,  2, 1, 5,  2, 2,  4, 5, 1, 6, 8};

// A country's changes from the default row: position, value; a zero
// position ends the list (position 0 is never changed).
struct Change {
  uint8_t pos, value;
};
struct CountryChanges {
  const char* code;
  Change changes[11];
};
constexpr CountryChanges kChanges[] = {
    {"ar", {{8, 0}, {10, 12}, {13, 9}, {20, 10}}},
    {"bo", {{10, 12}, {19, 0}, {20, 9}}},
    {"br", {{8, 0}, {10, 12}, {13, 9}, {17, 0}, {20, 2}, {23, 6}, {26, 7}, {27, 1}, {28, 5}}},
    {"co-land", {{16, 6}, {17, 0}, {21, 1}}},
    {"eg", {{16, 6}, {17, 0}, {21, 1}}},
    {"co-cell", {{8, 0}, {13, 0}, {16, 6}, {17, 0}, {18, 0}, {19, 0}, {20, 2}, {21, 1}}},
    {"in", {{13, 9}, {20, 2}, {21, 4}}},
    {"id", {{13, 8}, {16, 6}, {17, 5}, {18, 9}, {19, 0}, {20, 2}}},
    {"kr", {{20, 9}}},
    {"pa", {{20, 9}}},
    {"kw", {{16, 6}, {17, 0}, {21, 2}, {24, 2}, {27, 5}}},
    {"my", {{13, 8}, {16, 6}, {17, 0}, {18, 9}, {19, 0}, {20, 2}}},
    {"sg", {{13, 8}, {16, 6}, {17, 0}, {18, 9}, {19, 0}, {20, 2}}},
    {"mx", {{8, 0}, {11, 2}, {16, 6}, {17, 0}, {20, 2}, {21, 1}, {24, 2}, {26, 2}, {27, 1}, {28, 5}}},
    {"ph", {{20, 10}}},
    {"sa", {{16, 5}, {27, 1}}},
    {"ve", {{21, 9}}},
};

// The nibble keys: nibble i of the value goes to position pos[i] (0: unused).
struct NibbleKey {
  const char* key;
  uint8_t pos[4];
};
constexpr NibbleKey kNibbleKeys[] = {
    {"tonesrepeatrequest", {13, 18, 19, 20}}, {"tonesanswer", {27, 28, 17, 0}}, {"tonesendofinfo", {8, 0, 9, 10}},
    {"tonesgroupA", {12, 16, 21, 14}},        {"tonesgroupB", {25, 26, 24, 29}},
};

bool IsCountry(int32_t country, const char* code) { return std::strcmp(R2CountryName(country), code) == 0; }

uint8_t DefaultKB(int32_t country) {
  for (const char* code : {"br", "cn", "mx", "sa", "th"}) {
    if (IsCountry(country, code)) return 1;
  }
  if (country == kR2CountryUnknown) return 1;
  return IsCountry(country, "kw") ? 5 : 6;
}

int32_t ReadInt(const char* file, const char* key, int32_t def) {
  return int32_t(plat::GetPrivateProfileIntA(kSection, key, def, file));
}

uint32_t SecondsKey(const char* file, const char* key, int32_t def) {
  return uint32_t(SecondsToTicks(ReadInt(file, key, def)));
}
uint32_t MsKey(const char* file, const char* key, int32_t def) { return uint32_t(MsToTicks(ReadInt(file, key, def))); }

unsigned HexKey(const char* file, const char* key, const char* def) {
  char text[16];
  plat::GetPrivateProfileStringA(kSection, key, def, text, sizeof text, file);
  unsigned value = 0;
  if (std::sscanf(text, "%x", &value) != 1) std::sscanf(def, "%x", &value);
  return value;
}

// Up to ten comma-separated decimal values; values not given keep theirs.
void ListKey(const char* file, const char* key, const char* def, uint32_t (&out)[10]) {
  char text[128];
  plat::GetPrivateProfileStringA(kSection, key, def, text, sizeof text, file);
  const char* p = text;
  for (uint32_t& v : out) {
    char* end = nullptr;
    const long n = std::strtol(p, &end, 10);
    if (end == p) break;
    v = uint32_t(n);
    p = end;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p != ',') break;
    ++p;
  }
}

// A value outside lo..hi milliseconds is taken as fallback.
uint32_t BoundedMsKey(const char* file, const char* key, int32_t def, int32_t lo, int32_t hi, int32_t fallback) {
  int32_t ms = ReadInt(file, key, def);
  if (ms < lo || ms > hi) ms = fallback;
  return uint32_t(MsToTicks(ms));
}

void ApplyNibbleKeys(const char* file) {
  for (const NibbleKey& k : kNibbleKeys) {
    const uint32_t value = uint32_t(ReadInt(file, k.key, 0));
    if (value == 0) continue;
    for (int i = 0; i < 4; ++i) {
      if (k.pos[i] != 0) Ss1SignalTable[k.pos[i]] = uint8_t((value >> (4 * i)) & 0xF);
    }
  }
}

bool ReadTxCallerIds(const char* file, const ConfigSection& sec) {
  char value[101] = {};
  plat::GetPrivateProfileStringA(kSection, "TxCallerId", "", value, sizeof value, file);
  size_t n = std::strlen(value);
  if (n >= kSs1TxCallerIdSize) {
    return ConfigFail(sec, "SS1 CalloutCallerId=%s\n\nlength=%d of caller-ID out of range!", value, int(n));
  }
  plat::CopyText(Ss1Config.TxCallerId, sizeof Ss1Config.TxCallerId, value);
  for (int32_t pcm = 0; pcm < TotalPcm && pcm < kMaxPcm; ++pcm) {
    char key[32];
    plat::FormatText(key, sizeof key, "TxCallerId[%d]", pcm);
    plat::GetPrivateProfileStringA(kSection, key, kUnknown, value, sizeof value, file);
    n = std::strlen(value);
    if (n >= kSs1TxCallerIdSize) {
      return ConfigFail(sec, "SS1 CalloutCallerId[%d]=%s\n\nlength=%d of caller-ID out of range!", pcm, value,
                               int(n));
    }
    const char* id = std::strcmp(value, kUnknown) == 0 ? Ss1Config.TxCallerId : value;
    plat::CopyText(Ss1PcmTxCallerId[pcm], sizeof Ss1PcmTxCallerId[pcm], id);
  }
  return true;
}

// "prefix" sep MaxPhoNum,flag
bool ParseRule(const ConfigSection& sec, const char* key, const char* value, Ss1NumRule& rule) {
  if (value[0] == '\0') return ConfigFail(sec, "%s=\n\n%s must be specified!", key, key);
  const char* close = value[0] == '"' ? std::strchr(value + 1, '"') : nullptr;
  if (close == nullptr) return ConfigFail(sec, "%s=%s\n\nprefix-format error!", key, value);
  const size_t given = size_t(close - (value + 1));
  const size_t taken = given < kSs1RulePrefixMax ? given : kSs1RulePrefixMax;
  if (taken == 0) return ConfigFail(sec, "%s=%s\n\nprefix can not be empty!", key, value);
  for (size_t i = 0; i < taken; ++i) {
    const char c = value[1 + i];
    if (c < '0' || c > '9') return ConfigFail(sec, "%s=%s\n\nprefix must be number 0..9!", key, value);
    rule.Prefix[i] = c;
  }
  rule.PrefixLen = uint8_t(taken);
  const char* numbers = close[1] != '\0' ? close + 2 : close + 1;  // one separator after the quote
  int maxPhoNum = 0, callerId = 0;
  if (std::sscanf(numbers, "%d,%d", &maxPhoNum, &callerId) < 1) maxPhoNum = 0;
  if (maxPhoNum < int(taken)) {
    return ConfigFail(sec, "%s=%s\n\nMaxPhoNum must be greater or equal to length of prefix!", key, value);
  }
  rule.MaxPhoNum = uint8_t(maxPhoNum);
  rule.CallerIdFlag = uint32_t(callerId);
  return true;
}

bool ReadRules(const char* file, const ConfigSection& sec) {
  Ss1Config.MaxPhoNumRule = uint16_t(ReadInt(file, "MaxPhoNumRule", 0));
  if (Ss1Config.MaxPhoNumRule == 0) return true;
  Ss1NumRuleTable = new (std::nothrow) Ss1NumRule[Ss1Config.MaxPhoNumRule]();
  if (Ss1NumRuleTable == nullptr) {
    return ConfigFail(sec, "Init Failure: not enough memory for SS1 phone number rule list!");
  }
  for (uint32_t n = 0; n < Ss1Config.MaxPhoNumRule; ++n) {
    char key[24], value[41] = {};
    plat::FormatText(key, sizeof key, "Rule[%u]", n);
    plat::GetPrivateProfileStringA(kSection, key, "", value, sizeof value, file);
    if (!ParseRule(sec, key, value, Ss1NumRuleTable[n])) {
      FreeSs1NumRules();
      return false;
    }
  }
  return true;
}

}  // namespace

int32_t FindR2Country(const char* code) {
  if (code == nullptr) return kR2CountryUnknown;
  for (int32_t i = 0; i < kR2Countries; ++i) {
    if (std::strcmp(kCountries[i], code) == 0) return i + 1;
  }
  return kR2CountryUnknown;
}

const char* R2CountryName(int32_t country) {
  return country >= 1 && country <= kR2Countries ? kCountries[country - 1] : "?";
}

void SetR2CountryVariant(uint8_t* table, int32_t country) {
  if (IsCountry(country, "cn") || IsCountry(country, "th")) {
    std::memcpy(table, kChinaRow, sizeof kChinaRow);
    return;
  }
  std::memcpy(table, kDefaultRow, sizeof kDefaultRow);
  for (const CountryChanges& c : kChanges) {
    if (!IsCountry(country, c.code)) continue;
    for (const Change& ch : c.changes) {
      if (ch.pos != 0) table[ch.pos] = ch.value;
    }
  }
}

bool ReadSs1Config(const char* file) {
  Ss1ConfigRecord& c = Ss1Config;
  c = Ss1ConfigRecord{};
  c.TxCasCd = uint8_t(HexKey(file, "TxCAS_CD", "0x03"));
  c.MfcR2ToRxCallerIdBuf = uint32_t(ReadInt(file, "MfcR2ToRxCallerIdBuf", 0));
  c.MaxWaitMfcTime = SecondsKey(file, "MaxWaitMfcTime", 10);
  char code[32] = {};
  plat::GetPrivateProfileStringA(kSection, "mfcr2_Protocol", "cn", code, sizeof code, file);
  c.Country = FindR2Country(code);
  SetR2CountryVariant(Ss1SignalTable, c.Country);
  if (c.Country != kR2CountryCn) ApplyNibbleKeys(file);
  c.MfcKD = uint8_t(ReadInt(file, "MfcKD", 3));
  c.MfcKA = uint8_t(ReadInt(file, "MfcKA", 1));
  c.MaxWaitOccupyAckTime = SecondsKey(file, "MaxWaitOccupyAckTime", 60);
  c.MaxWaitKBTime = SecondsKey(file, "MaxWaitKBTime", 60);
  Ss1DefaultWaitAnswerTicks = SecondsKey(file, "MaxWaitAutoDialAnswerTime", 90);
  c.MaxWaitKDTime = SecondsKey(file, "MaxWaitKDTime", 60);
  c.AutoSendKB = uint32_t(ReadInt(file, "AutoSendKB", 1));
  c.MfcKB = uint8_t(ReadInt(file, "MfcKB", DefaultKB(c.Country)));
  c.MaxWaitSetKBTime = SecondsKey(file, "MaxWaitSetKBTime", 3);
  const int32_t holdup = ReadInt(file, "PhoNumHoldup", 0);
  if (holdup < 0 || holdup > 2) {
    SetLastError(ERR_CONFIG, "\"[%s] PhoNumHoldup=%x\"  parameter is out of range, must be 0 or 1 or 2!", kSection,
                 unsigned(holdup));
    return false;
  }
  c.PhoNumHoldup = uint8_t(holdup);
  c.A1ToA3pWaitTime = MsKey(file, "A1ToA3pWaitTime", 1000);
  c.A3pTime = MsKey(file, "A3pTime", 150);
  PcmSyncMask = uint16_t(HexKey(file, "PcmSyncMask", "0x0206"));
  c.IsBlockSS1In = uint32_t(ReadInt(file, "IsBlockSS1In", 0));
  c.MfcLenCtrlPos = uint32_t(ReadInt(file, "MfcLenCtrlPos", 1));
  ListKey(file, "MfcLengthTable", "8,8,8,8,8,8,8,8,8,8", c.MfcLengthTable);
  ListKey(file, "CallerIdEnTable", "0,0,0,0,0,0,0,0,0,0", c.CallerIdEnTable);
  c.ToRingingDelayTime = MsKey(file, "ToRingingDelayTime", 0);
  c.RepeatPhoNumOn1stR2bwdIsA5 = uint32_t(ReadInt(file, "RepeatPhoNumOn1stR2bwdIsA5", 1));
  c.ProtocolType = uint32_t(ReadInt(file, "ProtocolType", 0));
  c.LSWaitPickup = BoundedMsKey(file, "LSWaitPickup", 100, 16, 10000, 96);
  c.Ss1SendIdleState = uint32_t(ReadInt(file, "Ss1SendIdleState", 0));
  c.LSRingTimeout = BoundedMsKey(file, "LSRingTimeout", 6000, 1000, 20000, 6000);
  return true;
}

uint32_t ReadSs1ChannelConfig(const char* file) {
  // The heading goes before a failure's text only: a start that succeeds
  // leaves no text behind.
  ConfigSection sec;
  OpenSection(sec, file, kSection, nullptr);
  plat::FormatText(sec.header, sizeof sec.header, kConfigErrorHeader, sec.file, sec.name);
  if (!ReadTxCallerIds(file, sec)) return 0;
  const int32_t fixed = ReadInt(file, "DefaultRcvPhoNumLen", 0);
  if (fixed < 0 || fixed > int32_t(kSs1DefaultRcvPhoNumLenMax)) {
    ConfigFail(sec, "DefaultRcvPhoNumLen=%d\n\nValue of DefaultRcvPhoNumLen out of range!", fixed);
    return 0;
  }
  Ss1Config.DefaultRcvPhoNumLen = uint8_t(fixed);
  if (fixed != 0) {
    Ss1Config.DefaultRcvCallerID = uint32_t(ReadInt(file, "DefaultRcvCallerID", 0));
    return 1;
  }
  return ReadRules(file, sec) ? 1 : 0;
}

uint32_t FreeSs1NumRules() {
  delete[] Ss1NumRuleTable;
  Ss1NumRuleTable = nullptr;
  return 1;
}

uint16_t MatchSs1NumRule(const char* digits, uint32_t count) {
  if (Ss1NumRuleTable == nullptr) return kSs1RuleNoMatch;
  bool open = false;  // some rule still agrees with the digits
  for (uint32_t n = 0; n < Ss1Config.MaxPhoNumRule; ++n) {
    const Ss1NumRule& r = Ss1NumRuleTable[n];
    uint32_t same = 0;
    while (same < r.PrefixLen && same < count && r.Prefix[same] == digits[same]) ++same;
    if (same == r.PrefixLen) return uint16_t(n);
    if (same == count) open = true;  // stopped at the end of the digits, not at a difference
  }
  return open ? kSs1RuleUndecided : kSs1RuleNoMatch;
}

uint16_t FindSs1NumRule(const ChannelRecord* ch) {
  const CallDataBlock& b = *ch->CallData;
  const int32_t n = b.RxPhoNumLen < 0 ? 0 : b.RxPhoNumLen;
  return MatchSs1NumRule(b.RxPhoNum, uint32_t(n));
}

}  // namespace vxq
