#include "frame/config/signal_config.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/format.h"
#include "platform/ini.h"

namespace vxq {

uint16_t MaxToneDetectorItem;
ToneDetectorItem ToneDetectorItems[kMaxToneDetectorItems];

int16_t CCIRPara[16];
TonePara ToneParam;
TonePara SecondToneParam;
uint32_t Check2ndToneOnAutoDial;
uint32_t Enable2ndToneAnalyzer;
uint16_t IsDialToneDetermineTime;
uint16_t SecondIsDialToneDetermineTime;
BusyTonePeriod BusyTone;
BusyTonePeriod SecondBusyTone;
uint16_t IsBusyToneDetermineCount;
uint32_t MaxBsTnOffTime;
uint16_t SecondIsBusyToneDetermineCount;
ToneCadence RingEchoTone;
uint16_t RingEndZadTime;
uint16_t EchoOnTolerance;
uint16_t EchoOffTolerance;
uint16_t IsEchoQuickDetect;
uint16_t WaitAfterDialTime;
uint32_t EchoNoVoiceToTalking;
uint32_t MaxWaitVocAfterEcho;
ToneCadence SecondRingEchoTone;
uint16_t IsAppointedToneDetermineTime;
uint16_t SecondIsAppointedToneDetermineTime;
ToneCadence AppointedTone;
ToneCadence SecondAppointedTone;
uint16_t IsAppointedToneDetermineCount;
uint16_t SecondIsAppointedToneDetermineCount;
uint8_t AppointedToneAnalyzerSwitch;
uint8_t SecondAppointedToneAnalyzerSwitch;
uint8_t CCIREnableDetector;
uint8_t ToneDetectorBin;
uint8_t ToneDetectorMode;
uint16_t ToneHighFilterPoint;
uint16_t ToneLowFilterPoint;

uint16_t VoiceOffDetermineTime;
VoiceFreqPara VoiceFreqF1;
VoiceFreqPara VoiceFreqF2;
uint16_t VoiceOnDetermineTime;
uint32_t MinimumVoiceDetermineEnergy;
uint32_t OvrlEnrgEventOut;
uint16_t MinOvrlEnrgTime;
uint16_t MaxOvrlEnrgTime;
uint32_t IsNoSoundDtrmTime;
uint32_t RelativeEngyHookDetect;
uint16_t HookEngyConfigMulti;
uint16_t HookValidEngyCnt;

int32_t EnableAMD;
uint32_t AMDTOn, AMDTOff, AMDTimeA, AMDTimeB, AMDTimeC, AMDTimeD;
uint32_t AMDNoSoundAfterDialTime, AMDNoSoundTime, AMDTimeOut;
uint32_t AMDToneCount;

namespace {

constexpr char kSection[] = "SystemConfig";
constexpr char kToneItemDefault[] = "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0";

// The +-20 % window of a time, in 16-ms units.
uint16_t LowBound(uint32_t ms) { return static_cast<uint16_t>(ms * 80 / 100 / 16); }
uint16_t HighBound(uint32_t ms) { return static_cast<uint16_t>(ms * 120 / 100 / 16); }

bool InBand(uint32_t v, uint32_t lo, uint32_t hi) { return v >= lo && v <= hi; }

// Two unsigned numbers "a,b"; false when the text does not give both.
bool ParsePair(const char* text, uint32_t& a, uint32_t& b) {
  unsigned x = 0, y = 0;
  if (std::sscanf(text, "%u,%u", &x, &y) != 2) return false;
  a = x, b = y;
  return true;
}

void SetCadence(ToneCadence& c, uint32_t on, uint32_t off, bool timesInUnits) {
  c.On = timesInUnits ? on / 16 : on;
  c.Off = timesInUnits ? off / 16 : off;
  c.OnLow = LowBound(on), c.OnHigh = HighBound(on);
  c.OffLow = LowBound(off), c.OffHigh = HighBound(off);
  c.HighSum = static_cast<uint16_t>(c.OnHigh + c.OffHigh);
}

}  // namespace

bool CheckToneDetectorItem(ToneDetectorItem& it, char* detail, size_t detailSize) {
  bool bad = false;
  auto fail = [&](const char* fmt, unsigned arg) {
    plat::FormatText(detail, detailSize, fmt, arg);
    bad = true;
  };
  const unsigned mode = it.Mode;
  if (mode >= 3) {
    fail("Tone Detect Mode >= %u", 3);
    return false;
  }
  auto outside = [](unsigned f) { return f < 300 || f > 3400; };
  if (outside(it.F1)) fail("F1<300 || F1>3400", 0);
  if (mode == 0 && it.F2 != 0 && outside(it.F2)) fail("F2!=0 && (F2<300 || F2>3400)", 0);
  if (mode == 1 && it.F2 != 0 && outside(it.F2)) fail("F2!=0 && (F2<300 ||F2>3400)", 0);
  if (mode == 2 && outside(it.F2)) fail("F2<300 || F2>3400", 0);
  if (mode == 2 && outside(it.F3)) fail("F3<300 || F3>3400", 0);
  // The analyser expects the higher frequency first.
  if (mode <= 1 && it.F1 <= it.F2) {
    uint16_t f = it.F1;
    it.F1 = it.F2;
    it.F2 = f;
  }
  if (it.T1 < 16) fail("T1 < %u", 16);
  if (mode >= 1 && it.T2 < 16) fail("T2 < %u", 16);
  if (mode == 2 && it.T3 < 16) fail("T3 < %u", 16);
  if (it.Param7 == 0 || it.Param7 > 100) fail("Param[7]<=0 || Param[7]>100", 0);
  if (it.Param8 == 0 || it.Param8 > 100) fail("Param[8]<=0 || Param[8]>100", 0);
  if (it.Ferr == 0 || it.Ferr > 3400) fail("Ferr<=0 || Ferr>3400", 0);
  if (it.Param10 < 10 || it.Param10 > 80) fail("Param[10]<10 || Param[10]>80", 0);
  if (it.Terr == 0 || it.Terr >= 100) fail(mode == 0 ? "Param[11]<=0 || Param[11]>=100" : "Terr<=0 || Terr>=100", 0);
  if (mode == 1) {
    if (it.Param12 >= 2) fail("Param[12] >= %u", 2);
    if (it.Param13 == 0 || it.Param13 > 10) fail("Param[13]<=0 || Param[13]>10", 0);
    if (it.Param14 < 16) fail("Param[14] < %u", 16);
  }
  const unsigned p15 = it.Param15;
  if (p15 == 0 || p15 == 4 || p15 == 5 || p15 == 6 || (p15 >= 0xa && p15 <= 0x1f)) {
    fail("Param[15]==0 || Param[15]==4 || Param[15]==5 || Param[15]==6  || (Param[15]>=0xa && Param[15]<=0x1f)", 0);
  }
  if (it.Param16 > 1) fail("Param[16] > 0", 0);
  if (it.Param17 > 1) fail("Param[17] > 0", 0);
  if (it.Param18 >= 2) fail("Param[18] >= %u", 2);
  if (bad) return false;

  it.Param10Scaled = it.Param10 * 128 / 100;
  it.T1Tol = static_cast<uint16_t>(uint32_t{it.T1} * it.Terr / 1600);
  it.T2Tol = static_cast<uint16_t>(uint32_t{it.T2} * it.Terr / 1600);
  it.T3Tol = static_cast<uint16_t>(uint32_t{it.T3} * it.Terr / 1600);
  it.T1 /= 16, it.T2 /= 16, it.T3 /= 16;
  it.Param14 /= 16;
  return true;
}

bool ReadToneDetectorItems(const char* file) {
  ConfigSection s;
  OpenSection(s, file, kSection, nullptr);
  const ConfigKey count = IntKey("MaxToneDetectorItem", &MaxToneDetectorItem, 0)
                              .RangeU(0, kMaxToneDetectorItems, "\"%s=%d\"  parameter out of range!", Msg::KeyInt)
                              .Bits(16);
  if (!ReadKeys(s, std::span(&count, 1))) return false;

  for (unsigned n = 0; n < MaxToneDetectorItem; ++n) {
    char key[32];
    char text[1000];
    plat::FormatText(key, sizeof key, "ToneDetectorItem[%u]", n);
    plat::GetPrivateProfileStringA(kSection, key, kToneItemDefault, text, sizeof text, file);
    ToneDetectorItem it;
    unsigned char p16 = 0, p17 = 0;
    std::sscanf(text, "%hhu,%hu,%hu,%hu,%hu,%hu,%hu,%hu,%hu,%hu,%u,%hu,%hhu,%hu,%u,%hu,%hhu,%hhu,%hhu", &it.Mode,
                &it.F1, &it.F2, &it.F3, &it.T1, &it.T2, &it.T3, &it.Param7, &it.Param8, &it.Ferr, &it.Param10, &it.Terr,
                &it.Param12, &it.Param13, &it.Param14, &it.Param15, &p16, &p17, &it.Param18);
    it.Param16 = p16, it.Param17 = p17;
    char detail[100] = {};
    if (!CheckToneDetectorItem(it, detail, sizeof detail)) {
      char msg[200];
      plat::FormatText(msg, sizeof msg, "\"%s=%s\"  parameter out of range!\nDetail:%s", key, text, detail);
      return ConfigFail(s, "%s", msg);
    }
    ToneDetectorItems[n] = it;
  }
  return true;
}

bool ParseCcirPara(const ConfigSection&, const ConfigKey&, const char* text) {
  short f[16] = {};
  std::sscanf(text, "%hd,%hd,%hd,%hd,%hd,%hd,%hd,%hd,%hd,%hd,%hd,%hd,%hd,%hd,%hd,%hd", &f[0], &f[1], &f[2], &f[3],
              &f[4], &f[5], &f[6], &f[7], &f[8], &f[9], &f[10], &f[11], &f[12], &f[13], &f[14], &f[15]);
  for (int i = 0; i < 16; ++i) CCIRPara[i] = f[i];
  return true;
}

bool ParseTonePara(const ConfigSection& s, const ConfigKey& row, const char* text) {
  // Read as plain ints so that an oversized number cannot wrap into range.
  int f1 = 0, bw1 = 0, f2 = 0, bw2 = 0;
  unsigned pct = 0;
  std::sscanf(text, "%d,%d,%d,%d,%u", &f1, &bw1, &f2, &bw2, &pct);
  if (f2 == 0) bw2 = 0;
  auto freqOk = [](int f) { return f >= 300 && f <= 3400; };
  auto bwOk = [](int bw) { return bw == 0 || (bw >= 40 && bw <= 120); };
  bool ok =
      freqOk(f1) && bw1 != 0 && (f2 == 0 || (freqOk(f2) && bw2 != 0)) && bwOk(bw1) && bwOk(bw2) && InBand(pct, 15, 80);
  if (!ok) return FailText(s, row, text);
  *static_cast<TonePara*>(row.dest) = TonePara{static_cast<uint16_t>(f1), static_cast<uint16_t>(bw1),
                                               static_cast<uint16_t>(f2), static_cast<uint16_t>(bw2), pct};
  return true;
}

bool ParseBusyTonePeriod(const ConfigSection& s, const ConfigKey& row, const char* text) {
  BusyTonePeriod b;
  const char* p = text;
  for (;;) {
    char* end = nullptr;
    while (*p == ' ' || *p == '\t') ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p))) return FailText(s, row, text);
    long v = std::strtol(p, &end, 10);
    while (*end == ' ' || *end == '\t') ++end;
    if (b.Count == 4 || v < 200 || v > 2000 || (*end != ',' && *end != '\0')) return FailText(s, row, text);
    const uint32_t half = static_cast<uint32_t>(v) / 2;
    b.Period[b.Count] = static_cast<uint16_t>(v);
    b.HalfLow[b.Count] = LowBound(half);
    b.HalfHigh[b.Count] = HighBound(half);
    ++b.Count;
    if (*end == '\0') break;
    p = end + 1;
  }
  *static_cast<BusyTonePeriod*>(row.dest) = b;
  return true;
}

namespace {

// The accepted times of an "on,off" cadence key and how it is stored. A
// second-analyser key that is out of range uses its default while that
// analyser is off, so only a second analyser in use makes it fatal.
struct CadenceBounds {
  uint32_t onLo, onHi, offLo, offHi;
  bool inUnits;         // On and Off stored in 16-ms units, else in ms
  bool secondAnalyser;  // falls back to the default without Enable2ndToneAnalyzer
};

bool ParseCadence(const ConfigSection& s, const ConfigKey& row, const char* text, const CadenceBounds& b) {
  uint32_t on = 0, off = 0;
  if (!ParsePair(text, on, off) || !InBand(on, b.onLo, b.onHi) || !InBand(off, b.offLo, b.offHi)) {
    if (!b.secondAnalyser || Enable2ndToneAnalyzer != 0) return FailText(s, row, text);
    ParsePair(row.defText, on, off);
  }
  SetCadence(*static_cast<ToneCadence*>(row.dest), on, off, b.inUnits);
  return true;
}

}  // namespace

bool ParseRingEchoTonePara(const ConfigSection& s, const ConfigKey& row, const char* text) {
  return ParseCadence(
      s, row, text,
      {.onLo = 300, .onHi = 2500, .offLo = 800, .offHi = 6000, .inUnits = false, .secondAnalyser = false});
}

bool ParseSecondRingEchoTonePara(const ConfigSection& s, const ConfigKey& row, const char* text) {
  return ParseCadence(
      s, row, text, {.onLo = 500, .onHi = 2500, .offLo = 1000, .offHi = 6000, .inUnits = true, .secondAnalyser = true});
}

bool ParseAppointedTonePara(const ConfigSection& s, const ConfigKey& row, const char* text) {
  return ParseCadence(s, row, text,
                      {.onLo = 16, .onHi = 6000, .offLo = 16, .offHi = 6000, .inUnits = true, .secondAnalyser = false});
}

bool ParseSecondAppointedTonePara(const ConfigSection& s, const ConfigKey& row, const char* text) {
  return ParseCadence(s, row, text,
                      {.onLo = 16, .onHi = 6000, .offLo = 16, .offHi = 6000, .inUnits = true, .secondAnalyser = true});
}

bool ParseVoiceFreqPara(const ConfigSection& s, const ConfigKey& row, const char* text) {
  int freq = 0, bw = 0, time = 0;
  unsigned pct = 0;
  std::sscanf(text, "%d,%d,%u,%d", &freq, &bw, &pct, &time);
  if (freq == 0) bw = 0;
  bool ok = (freq == 0 || (freq >= 300 && freq <= 3400)) && (bw == 0 || (bw >= 40 && bw <= 120)) &&
            InBand(pct, 15, 80) && time >= 16 && time <= 1024;
  if (!ok) return FailText(s, row, text);
  *static_cast<VoiceFreqPara*>(row.dest) =
      VoiceFreqPara{static_cast<uint16_t>(freq), static_cast<uint16_t>(bw), pct, static_cast<uint16_t>(time / 16)};
  return true;
}

// 65535 asks for the ring-back cadence plus 20 %; the value is in ms and
// stored in ticks.
bool RingEndZadRule(const ConfigSection&, const ConfigKey&, int64_t& value) {
  value &= 0xFFFF;
  if (value == 0xFFFF) value = (int64_t{RingEchoTone.On} + RingEchoTone.Off) * 120 / 100;
  value = MsToTicks(value);
  return true;
}

// About 1000 / 16 units per second.
int64_t SecondsToUnits16(int64_t seconds) { return seconds * 62; }

}  // namespace vxq
