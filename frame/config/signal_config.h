// The signal-detection values of [SystemConfig]: user-defined tone
// detectors, call-progress tones, CCIR tones, voice and energy detection and
// answering-machine detection. Times are stored as the tables of the keys
// say: 16-ms units (ms / 16) or board ticks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/config/config_reader.h"

namespace vxq {

inline constexpr int kMaxToneDetectorItems = 50;

struct ToneDetectorItem {
  // Widest first: every channel keeps a copy of each item in its nodes.
  uint32_t Param10 = 0;
  uint32_t Param14 = 0;  // 16-ms units
  uint32_t Param16 = 0, Param17 = 0;
  uint16_t F1 = 0, F2 = 0, F3 = 0;  // Hz
  uint16_t T1 = 0, T2 = 0, T3 = 0;  // 16-ms units
  uint16_t Param7 = 0, Param8 = 0;
  uint16_t Ferr = 0;  // Hz
  uint16_t Terr = 0;  // percent
  uint16_t Param13 = 0;
  uint16_t Param15 = 0;
  uint8_t Mode = 0;  // 0, 1 or 2
  uint8_t Param12 = 0;
  uint8_t Param18 = 0;
  // Derived when read.
  uint32_t Param10Scaled = 0;                // Param10 * 128 / 100
  uint16_t T1Tol = 0, T2Tol = 0, T3Tol = 0;  // T * Terr / 1600, from the time in ms
};

extern uint16_t MaxToneDetectorItem;
extern ToneDetectorItem ToneDetectorItems[kMaxToneDetectorItems];

// A tone analyser's frequencies: F1 with its bandwidth, F2 with its
// bandwidth (0 when F2 is 0) and the energy percent.
struct TonePara {
  uint16_t F1 = 0, Bw1 = 0, F2 = 0, Bw2 = 0;
  uint32_t Percent = 0;
};

// Up to four busy-tone periods (ms) and the bounds of each half period.
struct BusyTonePeriod {
  uint16_t Count = 0;
  uint16_t Period[4] = {};
  uint16_t HalfLow[4] = {};   // 16-ms units
  uint16_t HalfHigh[4] = {};  // 16-ms units
};

// An on/off cadence: the times as the key gives them (ms for the first
// ring-back tone, 16-ms units for the others) and the bounds of each in
// 16-ms units.
struct ToneCadence {
  uint32_t On = 0, Off = 0;
  uint16_t OnLow = 0, OnHigh = 0, OffLow = 0, OffHigh = 0;
  uint16_t HighSum = 0;  // OnHigh + OffHigh (ring-back tone)
};

// Voice detection at one frequency.
struct VoiceFreqPara {
  uint16_t Freq = 0, Bw = 0;
  uint32_t Percent = 0;
  uint16_t Time = 0;  // 16-ms units
};

// Call-progress tones.
extern int16_t CCIRPara[16];
extern TonePara ToneParam;
extern TonePara SecondToneParam;  // key 2ndTonePara
extern uint32_t Check2ndToneOnAutoDial;
extern uint32_t Enable2ndToneAnalyzer;
extern uint16_t IsDialToneDetermineTime;
extern uint16_t SecondIsDialToneDetermineTime;
extern BusyTonePeriod BusyTone;
extern BusyTonePeriod SecondBusyTone;
extern uint16_t IsBusyToneDetermineCount;
extern uint32_t MaxBsTnOffTime;
extern uint16_t SecondIsBusyToneDetermineCount;
extern ToneCadence RingEchoTone;  // RingEchoTonePara, On/Off in ms
extern uint16_t RingEndZadTime;   // ticks
extern uint16_t EchoOnTolerance;
extern uint16_t EchoOffTolerance;
extern uint16_t IsEchoQuickDetect;
extern uint16_t WaitAfterDialTime;  // 16-ms units
extern uint32_t EchoNoVoiceToTalking;
extern uint32_t MaxWaitVocAfterEcho;    // 16-ms units
extern ToneCadence SecondRingEchoTone;  // 2ndRingEchoTonePara, On/Off in 16-ms units
extern uint16_t IsAppointedToneDetermineTime;
extern uint16_t SecondIsAppointedToneDetermineTime;
extern ToneCadence AppointedTone;
extern ToneCadence SecondAppointedTone;
extern uint16_t IsAppointedToneDetermineCount;
extern uint16_t SecondIsAppointedToneDetermineCount;
extern uint8_t AppointedToneAnalyzerSwitch;
extern uint8_t SecondAppointedToneAnalyzerSwitch;
extern uint8_t CCIREnableDetector;
extern uint8_t ToneDetectorBin;
extern uint8_t ToneDetectorMode;
extern uint16_t ToneHighFilterPoint;
extern uint16_t ToneLowFilterPoint;

// Voice, energy and hook energy.
extern uint16_t VoiceOffDetermineTime;  // 16-ms units
extern VoiceFreqPara VoiceFreqF1;
extern VoiceFreqPara VoiceFreqF2;
extern uint16_t VoiceOnDetermineTime;  // 16-ms units
extern uint32_t MinimumVoiceDetermineEnergy;
extern uint32_t OvrlEnrgEventOut;
extern uint16_t MinOvrlEnrgTime;
extern uint16_t MaxOvrlEnrgTime;
extern uint32_t IsNoSoundDtrmTime;  // 16-ms units
extern uint32_t RelativeEngyHookDetect;
extern uint16_t HookEngyConfigMulti;
extern uint16_t HookValidEngyCnt;  // 16-ms units

// Answering-machine detection; times in 16-ms units.
extern int32_t EnableAMD;
extern uint32_t AMDTOn, AMDTOff, AMDTimeA, AMDTimeB, AMDTimeC, AMDTimeD;
extern uint32_t AMDNoSoundAfterDialTime, AMDNoSoundTime, AMDTimeOut;
extern uint32_t AMDToneCount;

// MaxToneDetectorItem and the items, read before the [SystemConfig] header
// exists: their failures stand alone.
bool ReadToneDetectorItems(const char* file);

// The checks of one tone-detector item as parsed: true when accepted (the
// item then holds its stored form), else false with the detail text of the
// last failing check.
bool CheckToneDetectorItem(ToneDetectorItem& item, char* detail, size_t detailSize);

// Text rules of the signal keys, used by the [SystemConfig] table.
bool ParseCcirPara(const ConfigSection& s, const ConfigKey& row, const char* text);
bool ParseTonePara(const ConfigSection& s, const ConfigKey& row, const char* text);
bool ParseBusyTonePeriod(const ConfigSection& s, const ConfigKey& row, const char* text);
bool ParseRingEchoTonePara(const ConfigSection& s, const ConfigKey& row, const char* text);
bool ParseSecondRingEchoTonePara(const ConfigSection& s, const ConfigKey& row, const char* text);
bool ParseAppointedTonePara(const ConfigSection& s, const ConfigKey& row, const char* text);
bool ParseSecondAppointedTonePara(const ConfigSection& s, const ConfigKey& row, const char* text);
bool ParseVoiceFreqPara(const ConfigSection& s, const ConfigKey& row, const char* text);
bool RingEndZadRule(const ConfigSection& s, const ConfigKey& row, int64_t& value);
int64_t SecondsToUnits16(int64_t seconds);

}  // namespace vxq
