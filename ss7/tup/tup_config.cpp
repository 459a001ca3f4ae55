#include "ss7/tup/tup_config.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "e1/pcm/pcm_link_table.h"
#include "frame/api/last_error.h"
#include "platform/format.h"
#include "platform/ini.h"

namespace vxq {

TupConfigRecord TupConfig;
char TupAddressSignal[16];
char TupPcmCallerId[256][51];

namespace {

constexpr char kSection[] = "TUP";
constexpr uint32_t kTickMs = 8;
constexpr char kUnknown[] = "Unknown";

// The error heading with the key's line after it, as the start reports it.
class ConfigError {
 public:
  explicit ConfigError(const char* file) {
    plat::FormatText(text_, sizeof text_,
                     "Initialization failed: errors found in the configuration file: \n\n%s\n[%s]\n", file, kSection);
  }
  bool Fail(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, fmt);
    plat::AppendTextV(text_, sizeof text_, fmt, args);
    va_end(args);
    SetLastError(ERR_CONFIG, "%s", text_);
    return false;
  }

 private:
  char text_[kLastErrMsgSize];
};

uint32_t ReadInt(const char* key, int32_t def, const char* file) {
  return plat::GetPrivateProfileIntA(kSection, key, def, file);
}

// A hexadecimal key ("0x18" or "18") of at most max characters.
uint32_t ReadHex(const char* key, const char* def, uint32_t max, const char* file) {
  char text[24] = {};
  plat::GetPrivateProfileStringA(kSection, key, def, text, max + 1 < sizeof text ? max + 1 : sizeof text, file);
  return uint32_t(std::strtoul(text, nullptr, 16));
}

void DefaultAddressSignals() {
  for (int i = 0; i < 10; ++i) TupAddressSignal[i] = char('0' + i);
  for (int i = 10; i < 15; ++i) TupAddressSignal[i] = 0;
  TupAddressSignal[15] = char(kTupEndOfPulsing);
}

bool ReadAddressSignals(const char* file, ConfigError& err) {
  DefaultAddressSignals();
  for (int n = 10; n <= 14; ++n) {
    char key[24];
    char value[49] = {};
    plat::FormatText(key, sizeof key, "AddressSignal[%d]", n);
    plat::GetPrivateProfileStringA(kSection, key, "", value, sizeof value, file);
    if (value[0] == '\0') continue;
    if (std::isdigit(static_cast<unsigned char>(value[0])) != 0) return err.Fail("%s=%s config error!\n", key, value);
    TupAddressSignal[n] = value[0];
  }
  return true;
}

// A calling number of at most 15 characters, each with an address code.
bool CheckCallerId(const char* key, const char* shownKey, const char* value, ConfigError& err) {
  const size_t n = std::strlen(value);
  if (n > kTupCallerIdMax) return err.Fail("%s=%s\n\nlength=%d of caller-ID out of range!", key, value, int(n));
  for (size_t i = 0; i < n; ++i) {
    if (TupDigitToCode(value[i]) == kTupNoCode) return err.Fail("%s=%s\n\nphone number must be 0..9!", shownKey, value);
  }
  return true;
}

bool ReadCallerIds(const char* file, ConfigError& err) {
  char value[50] = {};
  plat::GetPrivateProfileStringA(kSection, "CalloutCallerId", "", value, sizeof value, file);
  if (!CheckCallerId("CalloutCallerId", "CalloutCallerId", value, err)) return false;
  plat::CopyText(TupConfig.CalloutCallerId, sizeof TupConfig.CalloutCallerId, value);
  for (int32_t pcm = 0; pcm < TotalPcm && pcm < kMaxPcm; ++pcm) {
    char key[32];
    plat::FormatText(key, sizeof key, "CalloutCallerId[%d]", pcm);
    plat::GetPrivateProfileStringA(kSection, key, kUnknown, value, sizeof value, file);
    if (std::strcmp(value, kUnknown) == 0) {
      plat::CopyText(TupPcmCallerId[pcm], sizeof TupPcmCallerId[pcm], TupConfig.CalloutCallerId);
      continue;
    }
    if (!CheckCallerId(key, "CalloutCallerId", value, err)) return false;
    plat::CopyText(TupPcmCallerId[pcm], sizeof TupPcmCallerId[pcm], value);
  }
  return true;
}

// "prefix",length,requested[,hold[,drop]]; the character after the closing
// quote is not looked at.
bool ParseRule(const char* key, const char* value, TupPhoNumRule& rule, ConfigError& err) {
  rule = TupPhoNumRule{};
  if (value[0] == '\0') return err.Fail("%s=\n\n%s must be specified!", key, key);
  if (value[0] != '"') return err.Fail("%s=%s\n\nprefix-format error!", key, value);
  const char* p = value + 1;
  uint32_t length = 0;
  while (*p != '"') {
    if (*p == '\0' || length == kTupPrefixMax) return err.Fail("%s=%s\n\nprefix-format error!", key, value);
    if (*p < '0' || *p > '9') return err.Fail("%s=%s\n\nprefix must be number 0..9!", key, value);
    rule.Prefix[length++] = *p++;
  }
  if (length == 0) return err.Fail("%s=%s\n\nprefix can not be empty!", key, value);
  rule.PrefixLength = uint8_t(length);
  ++p;                  // the closing quote
  if (*p != '\0') ++p;  // the separator after it
  int commas = 0;
  for (const char* q = p; *q != '\0'; ++q) commas += *q == ',' ? 1 : 0;
  if (commas < 1 || commas > 3) return err.Fail("%s=%s\n\nprefix-format error!!", key, value);
  long numbers[4] = {0, 0, 0, 0};
  for (int i = 0; i <= commas; ++i) {
    numbers[i] = std::strtol(p, nullptr, 10);
    p = std::strchr(p, ',');
    if (p == nullptr) break;
    ++p;
  }
  rule.NumberLength = uint8_t(numbers[0]);
  rule.CallerIdRequested = uint8_t(numbers[1]);
  rule.HoldForApp = uint8_t(numbers[2]);
  rule.DropSurplus = uint32_t(numbers[3]);
  if (numbers[0] < long(length)) {
    return err.Fail("%s=%s\n\nMaxPhoNum must be greater or equal to length of prefix!", key, value);
  }
  return true;
}

bool ReadRules(const char* file, ConfigError& err) {
  TupConfig.MaxPhoNumRule = uint16_t(ReadInt("MaxPhoNumRule", 0, file));
  if (TupConfig.MaxPhoNumRule == 0) {
    return err.Fail("MaxPhoNumRule=%d\n\nMaxPhoNumRule must be specified with value greater than 0!",
                    int(TupConfig.MaxPhoNumRule));
  }
  TupConfig.Rules = new (std::nothrow) TupPhoNumRule[TupConfig.MaxPhoNumRule];
  if (TupConfig.Rules == nullptr) return err.Fail("Init Failure: not enough memory for TUP phone number rule list!");
  TupConfig.LongestPrefix = 0;
  for (uint32_t n = 0; n < TupConfig.MaxPhoNumRule; ++n) {
    char key[24];
    char value[40] = {};
    plat::FormatText(key, sizeof key, "Rule[%u]", n);
    plat::GetPrivateProfileStringA(kSection, key, "", value, sizeof value, file);
    if (!ParseRule(key, value, TupConfig.Rules[n], err)) {
      TupFreeNumRules();
      return false;
    }
    if (TupConfig.Rules[n].PrefixLength > TupConfig.LongestPrefix) {
      TupConfig.LongestPrefix = TupConfig.Rules[n].PrefixLength;
    }
  }
  return true;
}

bool ReadKeys(const char* file, ConfigError& err) {
  TupConfigRecord& c = TupConfig;
  const auto seconds = int64_t(int32_t(ReadInt("MaxWaitAutoDialAnswerTime", 60, file)));
  c.MaxWaitAutoDialAnswerTime = seconds <= 0 ? 0 : uint32_t(seconds * 1000 / kTickMs);
  c.DebugViewTupCallProc = uint8_t(ReadInt("DebugViewTupCallProc", 0, file));
  c.CalloutIAM_MsgPntr = uint16_t(ReadHex("CalloutIAM_MsgPntr", "0x0000", 9, file));
  c.CalloutIAM_CAT = uint8_t(ReadHex("CalloutIAM_CAT", "0x18", 9, file));
  c.CallerAddrInd = uint8_t(ReadHex("CallerAddrInd", "0x02", 9, file));
  if (!ReadCallerIds(file, err)) return false;
  c.CallingIndicatorBit = (ReadHex("CallingIndicatorBit", "0x10", 9, file) & 4) != 0 ? 4 : 16;
  c.SetSTSignal = uint8_t(ReadInt("SetSTSignal", 0, file));
  c.SendGRMRange = uint8_t(ReadInt("SendGRMRange", 1, file));
  c.AutoSendACM = ReadInt("AutoSendACM", 1, file);
  c.IgnoreBlockInGra = ReadInt("IgnoreBlockInGra", 0, file);
  c.AutoSendGSM = ReadInt("AutoSendGSM", 1, file);
  c.OriginalCalleeAddrInd = uint8_t(ReadInt("OriginalCalleeAddrInd", 2, file));
  c.DefaultACM = uint8_t(ReadHex("DefaultACM", "0x05", 19, file));
  c.ReqTypeIndicators = uint8_t(ReadHex("ReqTypeIndicators", "0x3", 19, file) & 0x3F);
  const auto fixedLength = int32_t(ReadInt("DefaultRcvPhoNumLen", 0, file));
  if (fixedLength < 0 || fixedLength > 40) {
    return err.Fail("DefaultRcvPhoNumLen=%d\n\nValue of DefaultRcvPhoNumLen out of range!", fixedLength);
  }
  c.DefaultRcvPhoNumLen = uint8_t(fixedLength);
  if (fixedLength != 0) {
    c.RcvPhoNumCfgLen = ReadInt("RcvPhoNumCfgLen", 0, file);
    c.DefaultRcvCallerID = ReadInt("DefaultRcvCallerID", 0, file);
  } else if (!ReadRules(file, err)) {
    return false;
  }
  c.RingToPending = ReadInt("RingToPending", 0, file);
  c.HangupRingSendCBK = ReadInt("HangupRingSendCBK", 0, file);
  c.ConnectReqMsg = ReadInt("ConnectReqMsg", 0, file);
  if (c.ConnectReqMsg > 2) c.ConnectReqMsg = 0;
  return true;
}

}  // namespace

uint32_t TupReadConfig(const char* file) {
  TupFreeNumRules();
  TupClearConfig();
  ConfigError err(file);
  if (!ReadAddressSignals(file, err) || !ReadKeys(file, err)) {
    TupFreeNumRules();
    return 0;
  }
  return 1;
}

void TupFreeNumRules() {
  delete[] TupConfig.Rules;
  TupConfig.Rules = nullptr;
  TupConfig.MaxPhoNumRule = 0;
  TupConfig.LongestPrefix = 0;
}

void TupClearConfig() {
  TupFreeNumRules();
  TupConfig = TupConfigRecord{};
  std::memset(TupPcmCallerId, 0, sizeof TupPcmCallerId);
  DefaultAddressSignals();
}

uint8_t TupDigitToCode(char c) {
  if (c == 0 || c == char(kTupEndOfPulsing)) return kTupNoCode;
  for (uint8_t code = 0; code < 16; ++code) {
    if (TupAddressSignal[code] == c) return code;
  }
  return kTupNoCode;
}

char TupCodeToDigit(uint8_t code) {
  const char c = TupAddressSignal[code & 15];
  return c == char(kTupEndOfPulsing) ? 0 : c;
}

int32_t TupMatchPhoNumRule(const char* digits, uint32_t count) {
  bool mayMatch = false;
  for (uint32_t i = 0; i < TupConfig.MaxPhoNumRule && TupConfig.Rules != nullptr; ++i) {
    const TupPhoNumRule& r = TupConfig.Rules[i];
    const uint32_t n = count < r.PrefixLength ? count : r.PrefixLength;
    if (std::memcmp(digits, r.Prefix, n) != 0) continue;
    if (count >= r.PrefixLength) return int32_t(i);
    mayMatch = true;
  }
  return mayMatch ? -2 : -1;
}

}  // namespace vxq
