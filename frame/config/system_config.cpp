// ReadSystemConfig and the key table of [SystemConfig]. The table is the
// reading order: values that depend on others (GsmCodecEnable before
// BusPlayListen and RecordBufSize, TotalBoards before WhoSupplySysClock,
// SysIntTime before every conversion into ticks) follow from it.
#include "frame/config/system_config.h"

#include <cstdio>
#include <cstring>

#include "callctl/rec_ch_config.h"
#include "callctl/station.h"
#include "e1/ss1/ss1_config.h"
#include "fax/fax_engine.h"
#include "frame/config/board_config.h"
#include "frame/config/config_reader.h"
#include "frame/config/debug_config.h"
#include "frame/config/signal_config.h"
#include "frame/life/crash_dump.h"
#include "frame/logs/api_log.h"
#include "platform/format.h"
#include "signal/fsk_tx.h"
#include "switching/conf_group.h"

namespace vxq {

int32_t TotalBoards;
int32_t WhoApplySysInt;
int32_t SysIntNo;
int32_t WhoSupplySysClock;
uint32_t SysIntTime;
int32_t BusPlayListen;
int32_t EnableCommonTimeSlot;
int32_t LoadVxq_j8AsSIU;

uint32_t EventInterfaceType;
uint32_t MaxEventPerChannel;
int32_t MaxUserEventSize;
uint32_t DefaultEventOutput;

uint32_t RecPlayTimer;
uint32_t PlayBufSize;
uint32_t RecordBufSize;
uint16_t MaxPlayFileList;
uint16_t MaxPlayIndexList;
uint16_t MaxPlayMemList;
int32_t GsmCodecEnable;
int32_t Mp3EncodingBitRate;
uint32_t CodecFormat;
int32_t RecAsWavFormat;
int32_t RecordAndPlayUseAsIP;
int32_t TruncateTailOnRecordToFile;
uint16_t FastPlayTime;
int32_t LoadRecognize;

uint16_t TxDtmfBufSize;
uint16_t RxDtmfBufSize;
char DefaultTxFlashChar;
uint16_t DefaultTxFlashTime;
uint16_t DefaultTxDelayTime;

uint16_t MaxWaitDialToneTime;
uint32_t MaxWaitAutoDialAnswerTime;
int32_t DtmfCallerIDInterTimeOut;
uint16_t DtmfCallerIDStyleLength;
int32_t CloseCallerIdOnReceived;
int32_t AutoClearCallerIdBufOnHangup;
uint16_t AlwaysToRingingOnRingCntX;
uint16_t RingDetectFilterPara[2];
uint16_t CallBackRingDetectFilterPara[2];

int32_t EnableKewlStart;
uint32_t KSVoltageThreshold;
uint16_t KSKeepTime;
int32_t DEventUpdates;
char HwSimFolder[kHwSimFolderSize];

namespace {

constexpr char kSection[] = "SystemConfig";

// Message texts shared by many keys.
constexpr char kOutOfRange[] = "\"%s=%d\"  parameter out of range!";
constexpr char kIsOutOfRange[] = "\"%s=%d\"  parameter is out of range!";
constexpr char kTextOutOfRange[] = "\"%s=%s\"  parameter out of range!";
constexpr char kListOutOfRange[] = "\"%s=%u\"  parameter is out ot range ! valid range: 0-65535";

int32_t ConfigPci;  // read, acted on, not kept

// --- rules of the keys that depend on other values -------------------------

bool TotalBoardsRule(const ConfigSection& s, const ConfigKey& row, int64_t& v) {
  if (v == -1) return ConfigFail(s, "\"%s=\" parameter must be specified!", row.key);
  if (v < 1 || v > 20) return ConfigFail(s, "\"%s=%d\" parameter error! valid range: 1-%d", row.key, int(v), 20);
  return true;
}

bool ConfigPciRule(const ConfigSection&, const ConfigKey&, int64_t& v) {
  if (v != 0) WhoApplySysInt = 0, SysIntNo = 3;
  return true;
}
bool NoConfigPci() { return ConfigPci == 0; }

bool WhoSupplySysClockRule(const ConfigSection& s, const ConfigKey& row, int64_t& v) {
  if (v < -1 || v > TotalBoards) return ConfigFail(s, "\"%s=\" must be properly specified!", row.key);
  return true;
}

bool BusPlayListenRule(const ConfigSection&, const ConfigKey&, int64_t& v) {
  if (v == 0) GsmCodecEnable = 1;  // boards then hear each other through record and play
  return true;
}

// Buffers are allocated per channel from these sizes: a size beyond what
// can be allocated sensibly is cut to the largest one, as the small ones
// are raised, and the cut is written to the API log so that it is seen.
void CutToMaxBufSize(const ConfigKey& row, int64_t& v) {
  if (v <= kMaxChannelBufSize) return;
  char line[128];
  plat::FormatText(line, sizeof line, "Vxq_j8: Warning \"%s=%lld\" too large, %d used\n", row.key,
                   static_cast<long long>(v), kMaxChannelBufSize);
  WriteApiLog(line);
  v = kMaxChannelBufSize;
}

bool PlayBufSizeRule(const ConfigSection&, const ConfigKey& row, int64_t& v) {
  if (v < 4096) v = 4096;
  CutToMaxBufSize(row, v);
  v -= v % 512;
  return true;
}

bool RecordBufSizeRule(const ConfigSection& s, const ConfigKey& row, int64_t& v) {
  const int64_t read = v;
  if (v < 4096) v = 4096;
  if (GsmCodecEnable != 0 && v < 16384) {
    return ConfigFail(s, "\"RecordBufSize=%d\" is at least %d while \"GsmCodecEnable\" is on!", int(read), 16384);
  }
  CutToMaxBufSize(row, v);
  v -= v % 512;
  return true;
}

bool SysIntTimeRule(const ConfigSection& s, const ConfigKey& row, const char* text) {
  int ms = 0;
  std::sscanf(text, "%d", &ms);
  if (ms != 8) return ConfigFail(s, row.msg, row.key, ms);
  SysIntTime = 8;
  return true;
}

bool RecPlayTimerRule(const ConfigSection&, const ConfigKey&, const char* text) {
  int ms = 0;
  std::sscanf(text, "%d", &ms);
  RecPlayTimer = static_cast<uint32_t>(ms < 50 ? 50 : ms > 500 ? 500 : ms);
  return true;
}

// A folder that does not fit is refused, never cut short: it might name another.
bool FolderTextRule(const ConfigSection& s, const ConfigKey& row, const char* text) {
  if (std::strlen(text) >= row.destSize) return ConfigFail(s, kTextOutOfRange, row.key, text);
  plat::CopyText(static_cast<char*>(row.dest), row.destSize, text);
  return true;
}

bool FlashCharRule(const ConfigSection&, const ConfigKey&, const char* text) {
  DefaultTxFlashChar = text[0] != '\0' ? text[0] : '!';
  return true;
}

// "on,off" counts; a field the text does not give keeps the default's.
bool FilterPairRule(const ConfigSection&, const ConfigKey& row, const char* text) {
  unsigned v[2] = {};
  std::sscanf(row.defText, "%u,%u", &v[0], &v[1]);
  std::sscanf(text, "%u,%u", &v[0], &v[1]);
  auto* dest = static_cast<uint16_t*>(row.dest);
  dest[0] = static_cast<uint16_t>(v[0]), dest[1] = static_cast<uint16_t>(v[1]);
  return true;
}

// --- conversions ------------------------------------------------------------

int64_t VoiceFormatToCodec(int64_t v) { return v == 0 ? 6 : 7; }  // A-law, else mu-law
int64_t AtLeast50(int64_t v) { return v < 50 ? 50 : v; }
int64_t ZeroTo200(int64_t v) { return v == 0 ? 200 : v; }
int64_t AtLeast300(int64_t v) { return v < 300 ? 300 : v; }
int64_t EventDepth(int64_t v) { return v > 0 ? v + 1 : 101; }
int64_t EventOutputDefault(int64_t v) { return v >= 0 && v <= 2 ? v : 1; }

// clang-format off
const ConfigKey kEarlyKeys[] = {
  IntKey("CreateDumpWhenCrash", &CreateDumpWhenCrash, 1).Rule(ApplyCrashDumpOption),
  IntKey("OvrlEnrgEventOut", &OvrlEnrgEventOut, 0).Bits(16),
  StepRow("ToneDetectorItem", ReadToneDetectorItems),
};

const ConfigKey kSystemKeys[] = {
  // Answering-machine detection.
  IntKey("EnableAMD", &EnableAMD, 1),
  IntKey("AMDTOn", &AMDTOn, 80).Conv(MsToUnits16),
  IntKey("AMDTOff", &AMDTOff, 400).Conv(MsToUnits16),
  IntKey("AMDTimeA", &AMDTimeA, 600).Conv(MsToUnits16),
  IntKey("AMDTimeB", &AMDTimeB, 160).Conv(MsToUnits16),
  IntKey("AMDTimeC", &AMDTimeC, 1200).Conv(MsToUnits16),
  IntKey("AMDTimeD", &AMDTimeD, 1000).Conv(MsToUnits16),
  IntKey("AMDNoSoundAfterDialTime", &AMDNoSoundAfterDialTime, 15000).Conv(MsToUnits16),
  IntKey("AMDNoSoundTime", &AMDNoSoundTime, 15000).Conv(MsToUnits16),
  IntKey("AMDTimeOut", &AMDTimeOut, 70000).Conv(MsToUnits16),
  IntKey("AMDToneCount", &AMDToneCount, 10),
  // Boards, clock, codecs.
  IntKey("LoadVxq_j8AsSIU", &LoadVxq_j8AsSIU, 0),
  IntKey("EnableKewlStart", &EnableKewlStart, 0),
  IntKey("KSVoltageThreshold", &KSVoltageThreshold, 0),
  IntKey("KSKeepTime", &KSKeepTime, 256),
  IntKey("RecordAndPlayUseAsIP", &RecordAndPlayUseAsIP, 0),
  IntKey("RecAsWavFormat", &RecAsWavFormat, 0),
  IntKey("DEventUpdates", &DEventUpdates, 0),
  IntKey("LoadRecognize", &LoadRecognize, 0),
  IntKey("voiceFormat", &CodecFormat, 1).Conv(VoiceFormatToCodec),
  IntKey("GsmCodecEnable", &GsmCodecEnable, 0),
  IntKey("TotalBoards", &TotalBoards, -1).Rule(TotalBoardsRule),
  IntKey("Mp3EncodingBitRate", &Mp3EncodingBitRate, 1)
      .Range(1, 3, "\"%s=%d\" parameter error! Mp3EncodingBitRate must be 1,2 or 3!"),
  IntKey("ConfigPci", &ConfigPci, 0).Rule(ConfigPciRule),
  IntKey("WhoApplySysInt", &WhoApplySysInt, 0).When(NoConfigPci),
  IntKey("WhoSupplySysClock", &WhoSupplySysClock, -100).Rule(WhoSupplySysClockRule),
  IntKey("BusPlayListen", &BusPlayListen, 1).Rule(BusPlayListenRule),
  IntKey("RelativeEngyHookDetect", &RelativeEngyHookDetect, 1),
  IntKey("HookEngyConfigMulti", &HookEngyConfigMulti, 6)
      .RangeU(2, 65535, "\"%s=%u\"  parameter is out ot range! valid range: 2-65535"),
  IntKey("HookValidEngyCnt", &HookValidEngyCnt, 48)
      .RangeU(32, 65535, "\"%s=%u\"  parameter is out ot range ! valid range: 32-65535").Conv(MsToUnits16),
  IntKey("MaxPlayFileList", &MaxPlayFileList, 256).RangeU(0, 65535, kListOutOfRange),
  IntKey("MaxPlayIndexList", &MaxPlayIndexList, 256).RangeU(0, 65535, kListOutOfRange),
  IntKey("MaxPlayMemList", &MaxPlayMemList, 256).RangeU(0, 65535, kListOutOfRange),
  IntKey("SysIntNo", &SysIntNo, 3).When(NoConfigPci),
  TextKey("SysIntTime", &SysIntTime, "8ms", 49, SysIntTimeRule,
          "\"%s=%dms\"  this parameter must be 8ms, can't be modified!"),
  TextKey("RecPlayTimer", &RecPlayTimer, "100ms", 19, RecPlayTimerRule),
  IntKey("PlayBufSize", &PlayBufSize, 131072).Rule(PlayBufSizeRule),
  IntKey("RecordBufSize", &RecordBufSize, 32768).Rule(RecordBufSizeRule),
  IntKey("TxDtmfBufSize", &TxDtmfBufSize, 50).Bits(16).Conv(AtLeast50),
  IntKey("RxDtmfBufSize", &RxDtmfBufSize, 200).Bits(16).Conv(ZeroTo200),
  TextKey("DefaultTxFlashChar", &DefaultTxFlashChar, "!", 19, FlashCharRule),
  IntKey("AutoClearCallerIdBufOnHangup", &AutoClearCallerIdBufOnHangup, 0),
  IntKey("DefaultTxFlashTime", &DefaultTxFlashTime, 500),
  IntKey("DefaultTxDelayTime", &DefaultTxDelayTime, 2000).Bits(16).Conv(MsToTicks),
  StepRow("ReadLocalFlashTime", ReadLocalFlashTime),
  StepRow("ReadRecChConfig", ReadRecChConfig),
  IntKey("TruncateTailOnRecordToFile", &TruncateTailOnRecordToFile, 0),
  IntKey("AlwaysToRingingOnRingCntX", &AlwaysToRingingOnRingCntX, 0),
  IntKey("MaxWaitDialToneTime", &MaxWaitDialToneTime, 5)
      .Range(1, 30, "\"MaxWaitDialToneTime=%d\" parameter error! valid range: %d-%d", Msg::IntLoHi).Args(0, 30)
      .Bits(16).Conv(SecondsToTicks),
  IntKey("MaxWaitAutoDialAnswerTime", &MaxWaitAutoDialAnswerTime, 25).Bits(16).Conv(SecondsToTicks),
  // Call-progress tones.
  TextKey("CCIRPara", &CCIRPara, "1981,1124,1197,1275,1358,1446,1540,1640,1747,1860,2400,930,2247,991,2100,1055", 99,
          ParseCcirPara),
  TextKey("TonePara", &ToneParam, "450,80,0,0,50", 39, ParseTonePara, kTextOutOfRange),
  TextKey("2ndTonePara", &SecondToneParam, "450,80,0,0,50", 39, ParseTonePara, kTextOutOfRange),
  IntKey("Check2ndToneOnAutoDial", &Check2ndToneOnAutoDial, 0),
  // 16-bit times with only a lower bound: past 65535 refused, never wrapped.
  IntKey("IsDialToneDetermineTime", &IsDialToneDetermineTime, 1500)
      .Range(1200, UINT16_MAX, kOutOfRange).Conv(MsToUnits16),
  IntKey("2ndIsDialToneDetermineTime", &SecondIsDialToneDetermineTime, 1500)
      .Range(1200, UINT16_MAX, kOutOfRange).Conv(MsToUnits16),
  TextKey("BusyTonePeriod", &BusyTone, "700", 39, ParseBusyTonePeriod, "\"%s=%s\"  parameter is out of range!"),
  TextKey("2ndBusyTonePeriod", &SecondBusyTone, "700", 39, ParseBusyTonePeriod, kTextOutOfRange),
  IntKey("IsBusyToneDetermineCount", &IsBusyToneDetermineCount, 2).Range(1, 10, kOutOfRange),
  IntKey("MaxBsTnOffTime", &MaxBsTnOffTime, 3000).Conv(MsToUnits16),
  IntKey("2ndIsBusyToneDetermineCount", &SecondIsBusyToneDetermineCount, 2).Range(1, 10, kOutOfRange),
  TextKey("RingEchoTonePara", &RingEchoTone, "1000,4000", 39, ParseRingEchoTonePara, kTextOutOfRange),
  IntKey("RingEndZadTime", &RingEndZadTime, 65535).Rule(RingEndZadRule),
  IntKey("EchoOnTolerance", &EchoOnTolerance, 40),
  IntKey("EchoOffTolerance", &EchoOffTolerance, 50),
  IntKey("IsEchoQuickDetect", &IsEchoQuickDetect, 0),
  IntKey("WaitAfterDialTime", &WaitAfterDialTime, 18000)
      .Range(16, 60000, "\"WaitAfterDialTime=%d\" parameter error! valid range: %d-%d", Msg::IntLoHi).Args(16, 60000)
      .Conv(MsToUnits16),
  IntKey("EchoNoVoiceToTalking", &EchoNoVoiceToTalking, 0),
  IntKey("MaxWaitVocAfterEcho", &MaxWaitVocAfterEcho, 10).Bits(16).Conv(SecondsToUnits16),
  TextKey("RingDetectFilterPara", &RingDetectFilterPara, "6,40", 9, FilterPairRule),
  TextKey("CallBackRingDetectFilterPara", &CallBackRingDetectFilterPara, "25,40", 9, FilterPairRule),
  IntKey("Enable2ndToneAnalyzer", &Enable2ndToneAnalyzer, 0),
  IntKey("EnableCommonTimeSlot", &EnableCommonTimeSlot, 0),
  TextKey("2ndRingEchoTonePara", &SecondRingEchoTone, "1000,4000", 39, ParseSecondRingEchoTonePara, kTextOutOfRange),
  IntKey("IsAppointedToneDetermineTime", &IsAppointedToneDetermineTime, 80)
      .Range(16, UINT16_MAX, kOutOfRange).Conv(MsToUnits16),
  IntKey("2ndIsAppointedToneDetermineTime", &SecondIsAppointedToneDetermineTime, 80)
      .Range(16, UINT16_MAX, kOutOfRange).Conv(MsToUnits16),
  TextKey("AppointedTonePara", &AppointedTone, "2000,2000", 39, ParseAppointedTonePara, kTextOutOfRange),
  TextKey("2ndAppointedTonePara", &SecondAppointedTone, "2000,2000", 39, ParseSecondAppointedTonePara,
          kTextOutOfRange),
  IntKey("IsAppointedToneDetermineCount", &IsAppointedToneDetermineCount, 2).Range(1, 10, kOutOfRange),
  IntKey("2ndIsAppointedToneDetermineCount", &SecondIsAppointedToneDetermineCount, 2).Range(1, 10, kOutOfRange),
  IntKey("AppointedToneAnalyzerSwitch", &AppointedToneAnalyzerSwitch, 0).Range(0, 2, kOutOfRange),
  IntKey("2ndAppointedToneAnalyzerSwitch", &SecondAppointedToneAnalyzerSwitch, 0).Range(0, 2, kOutOfRange),
  IntKey("CCIREnableDetector", &CCIREnableDetector, 0).Range(0, 1, kOutOfRange),
  IntKey("ToneDetectorBin", &ToneDetectorBin, 1).Range(0, 1, kOutOfRange),
  IntKey("ToneDetectorMode", &ToneDetectorMode, 0).Range(0, 1, kOutOfRange),
  // Voice and energy.
  IntKey("VoiceOffDetermineTime", &VoiceOffDetermineTime, 6000)
      .Range(16, UINT16_MAX, kIsOutOfRange).Conv(MsToUnits16),
  TextKey("VoiceFreqF1Para", &VoiceFreqF1, "1100,80,50,250", 39, ParseVoiceFreqPara, kTextOutOfRange),
  TextKey("VoiceFreqF2Para", &VoiceFreqF2, "2100,80,50,250", 39, ParseVoiceFreqPara, kTextOutOfRange),
  IntKey("VoiceOnDetermineTime", &VoiceOnDetermineTime, 96).Range(16, 1024, kIsOutOfRange).Conv(MsToUnits16),
  IntKey("MinimumVoiceDetermineEnergy", &MinimumVoiceDetermineEnergy, 100000)
      .RangeU(700, UINT32_MAX, "\"%s=%lu\"  parameter out of range!", Msg::KeyULong),
  IntKey("MinOvrlEnrgTime", &MinOvrlEnrgTime, 50),
  IntKey("MaxOvrlEnrgTime", &MaxOvrlEnrgTime, 5000),
  IntKey("DtmfCallerIDStyleLength", &DtmfCallerIDStyleLength, 1)
      .RangeU(1, 29, "\"%s=%lu\"  parameter is out of range!", Msg::KeyULong),
  IntKey("IsNoSoundDtrmTime", &IsNoSoundDtrmTime, 5000).Conv(MsToUnits16),
  IntKey("FastPlayTime", &FastPlayTime, 1000),
  IntKey("ToneHighFilterPoint", &ToneHighFilterPoint, 4),
  IntKey("ToneLowFilterPoint", &ToneLowFilterPoint, 10),
  IntKey("CloseCallerIdOnReceived", &CloseCallerIdOnReceived, 1),
  // Event delivery.
  IntKey("MaxEventPerChannel", &MaxEventPerChannel, 100).Conv(EventDepth),
  IntKey("MaxUserEventSize", &MaxUserEventSize, 0),
  IntKey("DefaultEventOutput", &DefaultEventOutput, 1).Conv(EventOutputDefault),
  IntKey("DtmfCallerIDInterTimeOut", &DtmfCallerIDInterTimeOut, 500).Conv(AtLeast300),
  IntKey("EventInterfaceType", &EventInterfaceType, 0)
      .RangeU(0, 1, "\"%s=%lu\"  parameter out of range!", Msg::KeyULong),
  // Before the board sections, whose model may load a module.
  TextKey("HwSimFolder", &HwSimFolder, "", kHwSimFolderSize, FolderTextRule),
};
// clang-format on

}  // namespace

void ClearConfigValues() {
  ClearRows(kEarlyKeys);
  ClearRows(kSystemKeys);
  MaxToneDetectorItem = 0;
  for (ToneDetectorItem& item : ToneDetectorItems) item = ToneDetectorItem{};
  ClearDebugConfig();
  ClearBoardConfig();
}

uint32_t ReadSystemConfig(const char* file) {
  for (int32_t& type : IpProtocolTypeTable) type = -1;

  ConfigSection early;
  OpenSection(early, file, kSection, nullptr);
  if (!ReadKeys(early, kEarlyKeys)) return 0;
  if (!ReadDebugViewConfig(file)) return 0;

  ConfigSection system;
  OpenSection(system, file, kSection, kConfigErrorHeader);
  if (!ReadKeys(system, kSystemKeys)) return 0;

  if (!ReadConfConfig(file) || !ReadSs1Config(file) || !ReadFskConfig(file)) return 0;
  ReadFaxConfig(file);  // fax settings never stop the start

  for (int32_t board = 0; board < TotalBoards; ++board) {
    if (!ReadBoardConfig(file, board)) return 0;
  }
  // Empty, with the start's own code: nothing of an earlier call's error stays.
  SetLastErrMsgText("");
  SetLastErrCode(ERR_CONFIG);
  return 1;
}

}  // namespace vxq
