// [ISUP]: the address signals, the answer wait, the calling numbers, the
// indicator defaults of every message, the called-number length or rules,
// and the preset user-to-user information and location number. A bad value
// stops the start with the section's header and the key's text; a value
// too long for its field is refused, never cut.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "frame/config/config_reader.h"
#include "platform/format.h"
#include "platform/ini.h"
#include "ss7/isup/isup_tables.h"

namespace vxq {

IsupConfigRecord IsupConfig;

namespace {

constexpr char kSection[] = "ISUP";
constexpr char kHeader[] = "Initialization failed \xef\xbc\x9a" "error in config file :\n\n%s\n[%s]\n";
constexpr char kTooLong[] = "\"%s=%s\"  parameter out of range!";
constexpr uint32_t kLongText = 300;
constexpr uint32_t kCauses[] = {1, 16, 17, 18, 21, 28, 31, 42};

struct Reader {
  ConfigSection section;
  const char* file;

  uint32_t Int(const char* key, int32_t def) const { return plat::GetPrivateProfileIntA(kSection, key, def, file); }
  void Text(const char* key, const char* def, char* buf, uint32_t size) const {
    plat::GetPrivateProfileStringA(kSection, key, def, buf, size, file);
  }
  // A hexadecimal key read into a 20-character buffer with "%x".
  uint32_t Hex(const char* key, const char* def) const {
    char buf[20];
    Text(key, def, buf, sizeof buf);
    unsigned v = 0;
    if (std::sscanf(buf, "%x", &v) != 1) v = 0;
    return v;
  }
};

bool AllDigits(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    if (DigitToBcd(*p) == kBadDigit) return false;
  }
  return true;
}

bool ReadAddressSignals(const Reader& r) {
  for (int code = 0; code < 10; ++code) IsupConfig.AddressSignal[code] = uint8_t('0' + code);
  for (int code = 10; code < 15; ++code) {
    char key[24];
    char value[kLongText];
    plat::FormatText(key, sizeof key, "AddressSignal[%d]", code);
    r.Text(key, "", value, sizeof value);
    if (value[0] >= '0' && value[0] <= '9') return ConfigFail(r.section, "%s=%s config error!\n", key, value);
    IsupConfig.AddressSignal[code] = uint8_t(value[0]);
  }
  IsupConfig.AddressSignal[15] = kStCode;
  return true;
}

bool ReadCallerIds(const Reader& r) {
  char value[kLongText];
  r.Text("CalloutCallerId", "", value, sizeof value);
  const size_t n = std::strlen(value);
  if (n > kMaxIsupPhoNum) {
    return ConfigFail(r.section, "CalloutCallerId=%s\n\nlength=%d of caller-ID out of range!", value, int(n));
  }
  if (!AllDigits(value)) return ConfigFail(r.section, "CalloutCallerId=%s\n\nphone number must be 0..9!", value);
  plat::CopyText(IsupConfig.CalloutCallerId, sizeof IsupConfig.CalloutCallerId, value);
  for (int32_t pcm = 0; pcm < TotalPcm && pcm < kMaxPcm; ++pcm) {
    char key[32];
    plat::FormatText(key, sizeof key, "CalloutCallerId[%d]", int(pcm));
    r.Text(key, "Unknown", value, sizeof value);
    const size_t len = std::strlen(value);
    if (len > kMaxIsupPhoNum) {
      return ConfigFail(r.section, "CalloutCallerId[%d]=%s\n\nlength=%d of caller-ID out of range!", int(pcm), value,
                        int(len));
    }
    char* dest = IsupConfig.PcmCalloutCallerId[pcm];
    if (std::strcmp(value, "Unknown") == 0) {
      plat::CopyText(dest, kMaxIsupPhoNum + 1, IsupConfig.CalloutCallerId);
      continue;
    }
    if (!AllDigits(value)) return ConfigFail(r.section, "CalloutCallerId=%s\n\nphone number must be 0..9!", value);
    plat::CopyText(dest, kMaxIsupPhoNum + 1, value);
  }
  return true;
}

// Up to eleven comma-separated hexadecimal bytes.
void ReadSubscriberSi(const Reader& r) {
  char value[kLongText];
  r.Text("SubscriberSI", "", value, sizeof value);
  const char* p = value;
  for (int i = 0; i < 11 && *p != '\0'; ++i) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(p, &end, 16);
    if (end == p) break;
    IsupConfig.SubscriberSI[i] = uint8_t(v);
    p = std::strchr(end, ',');
    if (p == nullptr) break;
    ++p;
  }
}

// A hexadecimal octet string: "0x" skipped where an octet starts, two
// nibbles an octet (first high), any other character closes an octet that
// has begun. False when it needs more than max octets.
bool ParseHexOctets(const char* text, uint8_t* out, uint32_t max, uint32_t* count) {
  uint32_t n = 0;
  int nibbles = 0;
  uint8_t octet = 0;
  auto close = [&]() {
    if (nibbles == 0) return true;
    if (n >= max) return false;
    out[n++] = octet;
    nibbles = 0;
    octet = 0;
    return true;
  };
  for (const char* p = text; *p != '\0'; ++p) {
    if (nibbles == 0 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
      ++p;
      continue;
    }
    const char c = *p;
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    if (v < 0) {
      if (!close()) return false;
      continue;
    }
    octet = uint8_t((octet << 4) | v);
    if (++nibbles == 2 && !close()) return false;
  }
  if (!close()) return false;
  *count = n;
  return true;
}

bool ReadHexOctets(const Reader& r, const char* key, uint8_t* out, uint32_t max, uint32_t* count) {
  char value[kLongText + 2];
  r.Text(key, "", value, sizeof value);
  // The key holds 300 characters; a longer value is refused whole.
  if (std::strlen(value) > kLongText || !ParseHexOctets(value, out, max, count)) {
    *count = 0;
    return ConfigFail(r.section, kTooLong, key, value);
  }
  return true;
}

// "prefix",length,caller-id[,hold]
bool ParseRule(const Reader& r, const char* key, const char* value, IsupPhoNumRule* rule) {
  if (value[0] == '\0') return ConfigFail(r.section, "%s=\n\n%s must be specified!", key, key);
  const char* close = value[0] == '"' ? std::strchr(value + 1, '"') : nullptr;
  if (close == nullptr) return ConfigFail(r.section, "%s=%s\n\nprefix-format error!", key, value);
  const size_t prefixLen = size_t(close - value - 1);
  for (const char* p = value + 1; p < close; ++p) {
    if (*p < '0' || *p > '9') return ConfigFail(r.section, "%s=%s\n\nprefix must be number 0..9!", key, value);
  }
  if (prefixLen == 0) return ConfigFail(r.section, "%s=%s\n\nprefix can not be empty!", key, value);
  if (prefixLen > kIsupRulePrefixMax) return ConfigFail(r.section, "%s=%s\n\nprefix-format error!", key, value);
  const char* rest = close + 1;
  int commas = 0;
  for (const char* p = rest + 1; *p != '\0'; ++p) commas += *p == ',' ? 1 : 0;
  if (*rest != ',' || commas < 1 || commas > 2) return ConfigFail(r.section, "%s=%s\n\nprefix-format error!!", key, value);
  int length = 0, callerId = 0, hold = 0;
  std::sscanf(rest + 1, "%d,%d,%d", &length, &callerId, &hold);
  if (length < int(prefixLen)) {
    return ConfigFail(r.section, "%s=%s\n\nMaxPhoNum must be greater or equal to length of prefix!", key, value);
  }
  std::memset(rule, 0, sizeof *rule);
  rule->MaxPhoNum = uint8_t(length);
  rule->PrefixLen = uint8_t(prefixLen);
  std::memcpy(rule->Prefix, value + 1, prefixLen);
  rule->CallerIdExpected = uint8_t(callerId);
  rule->HoldForApp = uint8_t(hold);
  return true;
}

bool ReadNumberRules(const Reader& r) {
  const auto length = int32_t(r.Int("DefaultRcvPhoNumLen", 0));
  if (length < 0 || length > 40) {
    return ConfigFail(r.section, "DefaultRcvPhoNumLen=%d\n\nValue of DefaultRcvPhoNumLen out of range!", int(length));
  }
  IsupConfig.DefaultRcvPhoNumLen = uint8_t(length);
  if (length != 0) {
    IsupConfig.DefaultRcvCallerID = r.Int("DefaultRcvCallerID", 0);
    return true;
  }
  const auto count = int32_t(r.Int("MaxPhoNumRule", 0));
  if (count <= 0) {
    return ConfigFail(r.section, "MaxPhoNumRule=%d\n\nMaxPhoNumRule must be specified with value greater than 0!",
                      int(count));
  }
  if (count > 0xFFFF) return ConfigFail(r.section, "\"%s=%d\"  parameter out of range!", "MaxPhoNumRule", int(count));
  IsupConfig.PhoNumRules = new (std::nothrow) IsupPhoNumRule[size_t(count)];
  if (IsupConfig.PhoNumRules == nullptr) {
    return ConfigFail(r.section, "Init Failure: not enough memory for Isup phone number rule list!");
  }
  IsupConfig.PhoNumRuleCount = uint16_t(count);
  for (int32_t i = 0; i < count; ++i) {
    char key[24];
    char value[41];  // 40 characters
    plat::FormatText(key, sizeof key, "Rule[%d]", int(i));
    r.Text(key, "", value, sizeof value);
    if (!ParseRule(r, key, value, &IsupConfig.PhoNumRules[i])) {
      FreeIsupConfig();
      return false;
    }
  }
  return true;
}

bool ReadIndicators(const Reader& r) {
  IsupConfig.DefaultIAM_CAT = uint8_t(r.Hex("DefaultIAM_CAT", "0x0a"));
  IsupConfig.DefaultIAM_ForwardCallInd = uint16_t(r.Hex("DefaultIAM_ForwardCallInd", "0x0040"));
  IsupConfig.DefaultCauseInd = uint16_t(r.Hex("DefaultCauseInd", "0x0000"));
  IsupConfig.DefaultBackwardCallInd = uint16_t(r.Hex("DefaultBackwardCallInd", "0x1416"));
  IsupConfig.DefaultIAM_CallerParam = uint16_t(r.Hex("DefaultIAM_CallerParam", "0x1001"));
  IsupConfig.DefaultIAM_OriginalCalleeParam = uint16_t(r.Hex("DefaultIAM_OriginalCalleeParam", "0x1001"));
  IsupConfig.DefaultIAM_RedirectingNumber = uint16_t(r.Hex("DefaultIAM_RedirectingNumber", "0x1001"));
  IsupConfig.DefaultIAM_TransmissionMediumRequirment = uint8_t(r.Hex("DefaultIAM_TransmissionMediumRequirment", "0x02"));
  for (uint32_t i = 0; i < kIsupTmrPcms; ++i) {
    char key[64];
    plat::FormatText(key, sizeof key, "DefaultIAM_TransmissionMediumRequirment[%u]", unsigned(i));
    IsupConfig.PcmTransmissionMediumRequirment[i] = uint8_t(r.Hex(key, "0x02"));
  }
  IsupConfig.DefaultIAM_CalleeParam = uint16_t(r.Hex("DefaultIAM_CalleeParam", "0x1003"));
  IsupConfig.DefaultNatureOfConnectionInd = uint8_t(r.Hex("DefaultNatureOfConnectionInd", "0x00"));
  const uint32_t cause = r.Hex("DefaultHangupRELInd", "0x15");
  IsupConfig.DefaultHangupRELInd = 21;
  for (uint32_t c : kCauses) {
    if (c == cause) IsupConfig.DefaultHangupRELInd = cause;
  }
  return true;
}

}  // namespace

void FreeIsupConfig() {
  delete[] IsupConfig.PhoNumRules;
  IsupConfig.PhoNumRules = nullptr;
  IsupConfig.PhoNumRuleCount = 0;
}

uint32_t ReadIsupConfig(const char* file) {
  FreeIsupConfig();
  std::memset(&IsupConfig, 0, sizeof IsupConfig);
  Reader r{{}, file};
  OpenSection(r.section, file, kSection, kHeader);
  IsupConfig.CircuitReset = r.Int("CircuitReset", 1);
  if (!ReadAddressSignals(r)) return 0;
  // Seconds to ticks in 32 bits: a long answer wait must not wrap.
  const uint64_t ticks = uint64_t(r.Int("MaxWaitAutoDialAnswerTime", 180)) * 1000u / 8u;
  IsupConfig.MaxWaitAutoDialAnswerTime = ticks > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(ticks);
  if (!ReadCallerIds(r)) return 0;
  IsupConfig.SetSTSignal = uint8_t(r.Int("SetSTSignal", 0));
  IsupConfig.bSubscriberSI = r.Int("bSubscriberSI", 0);
  if (IsupConfig.bSubscriberSI != 0) ReadSubscriberSi(r);
  IsupConfig.bOptionalFCI = r.Int("bOptionalFCI", 0);
  if (IsupConfig.bOptionalFCI != 0) IsupConfig.OptionalFCI = uint8_t(r.Hex("OptionalFCI", ""));
  IsupConfig.AutoSendACM = r.Int("AutoSendACM", 1);
  IsupConfig.AutoSendINF = r.Int("AutoSendINF", 1);
  if (!ReadIndicators(r) || !ReadNumberRules(r)) return 0;
  const uint32_t pickup = r.Hex("DefaultCalledPickupMsg", "0x09");
  IsupConfig.DefaultCalledPickupMsg = uint8_t(pickup == 7 ? 7 : 9);
  IsupConfig.RingToPending = r.Int("RingToPending", 0);
  IsupConfig.SaveRGNTo1stPhoNumStr = r.Int("SaveRGNTo1stPhoNumStr", 1);
  if (!ReadHexOctets(r, "Usr2UsrInfo", IsupConfig.Usr2UsrInfo, kIsupUsr2UsrMax, &IsupConfig.Usr2UsrInfoCount) ||
      !ReadHexOctets(r, "LocationNumber", IsupConfig.LocationNumber, kIsupLocationMax,
                     &IsupConfig.LocationNumberCount)) {
    FreeIsupConfig();
    return 0;
  }
  SetLastErrMsgText("");
  return 1;
}

}  // namespace vxq
