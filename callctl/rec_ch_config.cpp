// ReadRecChConfig and the key table of the recording-line settings. The
// pre-recording checks apply only while pre-recording is switched on; the
// pulse-key switch and the pre-recording codec are checked always.
#include "callctl/rec_ch_config.h"

#include "frame/config/config_reader.h"
#include "frame/config/system_config.h"

namespace vxq {

uint32_t PrerecordEnable = 0;
uint32_t PrerecordMode = 0;
uint32_t PrerecordInsertTime = 500;
uint16_t OffLineSet = 5;
uint16_t OffLineDetermineTicks = 25;
uint32_t RecChClearRingDelayTicks = 0;
uint32_t LineOncnt = 25;
uint16_t Mp3IsOnlyRead = 1;
uint8_t JudgeLineVoltage = 15;
uint32_t EnablePulseKeyDetect = 0;
uint32_t PrerecordCodec = 6;
uint16_t MaxRecChFlashFilterTicks = 25;

namespace {

constexpr char kSection[] = "SystemConfig";

// The value as the profile functions read it, for the messages.
int AsRead(int64_t v) { return static_cast<int>(static_cast<int32_t>(v)); }

bool PrerecordModeRule(const ConfigSection& s, const ConfigKey&, int64_t& v) {
  if (PrerecordEnable != 0 && v != 0 && v != 1) {
    return ConfigFail(s, "Config-file error: PrerecordMode=%d out of range!", AsRead(v));
  }
  return true;
}

// Taken as unsigned, as it is stored: a negative time is refused too.
bool PrerecordInsertTimeRule(const ConfigSection& s, const ConfigKey&, int64_t& v) {
  if (PrerecordEnable != 0 && static_cast<uint32_t>(v) > RecordBufSize / 16) {
    return ConfigFail(s, "Config-file error: PrerecordInsertTime=%d out of range!", AsRead(v));
  }
  return true;
}

bool PulseKeyRule(const ConfigSection& s, const ConfigKey&, int64_t& v) {
  if (v != 0 && v != 1) return ConfigFail(s, "Config-file error: EnablePulseKeyDetect=%d out of range!", AsRead(v));
  return true;
}

// A-law, mu-law, IMA ADPCM, GSM, MP3 and the codec 1.
bool PrerecordCodecRule(const ConfigSection& s, const ConfigKey&, int64_t& v) {
  switch (v) {
    case 1:
    case 6:
    case 7:
    case 17:
    case 49:
    case 85:
      return true;
    default:
      return ConfigFail(s, "Config-file error: PrerecordCodec=%d is invalid codec!", AsRead(v));
  }
}

int64_t EighthsOfMs(int64_t ms) { return ms / 8; }

// clang-format off
const ConfigKey kRecChKeys[] = {
  IntKey("PrerecordEnable", &PrerecordEnable, 0),
  IntKey("PrerecordMode", &PrerecordMode, 0).Rule(PrerecordModeRule),
  IntKey("PrerecordInsertTime", &PrerecordInsertTime, 500).Rule(PrerecordInsertTimeRule),
  IntKey("OffLineSet", &OffLineSet, 5),
  IntKey("OffLineDetermineTime", &OffLineDetermineTicks, 200).Conv(MsToTicks),
  IntKey("RecChClearRingDelayTime", &RecChClearRingDelayTicks, 0).Conv(SecondsToTicks),
  IntKey("LineOncnt", &LineOncnt, 25),
  IntKey("Mp3IsOnlyRead", &Mp3IsOnlyRead, 1),
  IntKey("JudgeLineVoltage", &JudgeLineVoltage, 15),
  IntKey("EnablePulseKeyDetect", &EnablePulseKeyDetect, 0).Rule(PulseKeyRule),
  IntKey("PrerecordCodec", &PrerecordCodec, 6).Rule(PrerecordCodecRule),
  IntKey("MaxRecChFlashFilterTime", &MaxRecChFlashFilterTicks, 200).Conv(EighthsOfMs),
};
// clang-format on

}  // namespace

bool ReadRecChConfig(const char* file) {
  ConfigSection section;
  OpenSection(section, file, kSection, kConfigErrorHeader);
  return ReadKeys(section, kRecChKeys);
}

}  // namespace vxq
