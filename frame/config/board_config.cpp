#include "frame/config/board_config.h"

#include <strings.h>

#include <cstdio>

#include "frame/config/config_reader.h"
#include "frame/config/system_config.h"
#include "frame/life/hw_module_names.h"
#include "platform/format.h"
#include "platform/ini.h"
#include "voice/codec_module.h"

namespace vxq {

char BoardModelName[kMaxBoards][50];
uint32_t BoardModelClass[kMaxBoards];
char HwModulePath[kMaxBoards][260];
int32_t IpProtocolTypeTable[kMaxBoards];
uint32_t VoiceEnergyMinValue[kMaxBoards];

// clang-format off
const BoardModel kBoardModels[] = {
  {"VXQ-A4",      1, "4-channel analog board, first generation"},
  {"VXQ-A8",      2, "8-channel analog board, first generation"},
  {"VXQ-D30",     4, "single E1 digital board, first generation"},
  {"VXQ-FX4",     8, "4-channel fax board"},
  {"VXQ-E1H",     9, "E1 board with on-board signalling"},
  {"VXQ-T1H",    10, "T1 board with on-board signalling"},
  {"VXQ-AT8",     5, "8-channel analog trunk board"},
  {"VXQ-AS8",     6, "8-channel analog station board"},
  {"VXQ-AM16",    7, "16-channel mixed analog trunk and station board"},
  {"VXQ-E1-2",   11, "two E1/T1 links"},
  {"VXQ-E1-4",   12, "four E1/T1 links"},
  {"VXQ-E1-8",   13, "eight E1/T1 links"},
  {"VXQ-REC16",  14, "16-channel line recording board"},
  {"VXQ-TAP8",   15, "8-channel digital station tapping board"},
  {"VXQ-USB4",   16, "4-channel analog box on the USB bus"},
  {"VXQ-SPY4",   17, "four-link trunk monitoring board"},
  {"VXQ-EM8",    18, "8-channel E&M trunk board"},
  {"VXQ-HK8",    19, "8-channel hook-switch board"},
  {"VXQ-TAP16",  20, "16-channel digital station tapping board"},
  {"VXQ-GSM8",   21, "8-channel board with codec conversion"},
  {"VXQ-IP60",   22, "60-channel IP board, H.323 or SIP"},
  {"VXQ-SIP120", 23, "120-channel IP board with DSP, SIP only"},
  {"VXQ-TAPG16", 24, "16-channel tapping board with codec conversion"},
  {"VXQ-TAP32",  25, "32-channel digital station tapping board"},
};
// clang-format on
const int kBoardModelCount = static_cast<int>(sizeof kBoardModels / sizeof kBoardModels[0]);

const BoardModel* FindBoardModel(const char* name) {
  for (const BoardModel& model : kBoardModels) {
    if (strcasecmp(model.name, name) == 0) return &model;
  }
  return nullptr;
}

bool HwModuleForClass(uint32_t modelClass, char* path) {
  switch (modelClass) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 9:
    case 10:
      plat::FormatText(path, 260, kHwModuleOwnFormat, static_cast<int>(modelClass));
      return true;
    case 16:
      plat::CopyText(path, 260, kHwModuleUsb);
      return true;
    case 3:
      return false;
    default:
      if (modelClass > 25) return false;
      plat::CopyText(path, 260, kHwModulePci);
      return true;
  }
}

int32_t GetIpProtocolType(int32_t board) { return board >= 0 && board < kMaxBoards ? IpProtocolTypeTable[board] : -1; }

namespace {

constexpr char kMustBeSpecified[] = "\n%s= config-item must be specified!";

bool RingCountRule(const ConfigSection&, const ConfigKey& row, const char* text) {
  auto* counts = static_cast<uint32_t*>(row.dest);
  int v[16] = {};
  std::sscanf(text, "%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
              &v[7], &v[8], &v[9], &v[10], &v[11], &v[12], &v[13], &v[14], &v[15]);
  for (int i = 0; i < 20; ++i) counts[i] = i < 16 ? static_cast<uint32_t>(v[i]) : 0;
  return true;
}

bool NonZeroRule(const ConfigSection& s, const ConfigKey& row, int64_t& v) { return v != 0 || FailRow(s, row, v); }

bool ModelTextRule(const ConfigSection&, const ConfigKey& row, const char* text) {
  plat::CopyText(static_cast<char*>(row.dest), 50, text);
  return true;
}

// Model classes 21 and 24 carry codec conversion: the module is loaded once,
// and a missing module leaves the start going without it.
void LoadCodecModuleOnce(int32_t appChannels) {
  if (GsmCodecEnable != 0 || CodecModuleReady != 0) return;
  char text[300] = {};
  if (LoadCodecModule(text) != 0) {
    int32_t mask = StreamCvtInit(appChannels);
    GsmCodecEnable = mask > 0 ? mask : 0;
  } else {
    SetLastErrMsgText(text);
  }
  CodecModuleReady = 1;
}

}  // namespace

bool ReadBoardConfig(const char* file, int32_t n) {
  if (n < 0 || n >= kMaxBoards) return false;
  char name[32];
  plat::FormatText(name, sizeof name, "BoardId=%d", n);
  ConfigSection s;
  OpenSection(s, file, name, kBoardErrorHeader);

  BoardRecord& b = BoardTable[n];
  b.RingingChCount = 0;
  // clang-format off
  const ConfigKey rows[] = {
    IntKey("AutoRecAgcSwitch", &b.AutoRecAgcSwitch, 65535).Bits(16),
    IntKey("UserChGenerateRingMode", &b.UserChGenerateRingMode, 0),
    IntKey("WqnRecRawData", &b.WqnRecRawData, 0),
    IntKey("CardType", &b.CardType, 0),
    IntKey("AMDSilentEnergy", &b.AMDSilentEnergy, 32768),
    IntKey("AMDPeakAllScaleX100", &b.AMDPeakAllScaleX100, 200),
    IntKey("WqnChState", &b.WqnChState, 0),
    TextKey("ChToRingingOnRingCnt", &b.ChToRingingOnRingCnt, "", 99, RingCountRule),
    IntKey("VoiceEnergyMinValue", &VoiceEnergyMinValue[n], 100000).Rule(NonZeroRule, kMustBeSpecified, Msg::Key),
    TextKey("BoardModel", &BoardModelName[n], "", 49, ModelTextRule),
  };
  // clang-format on
  if (!ReadKeys(s, rows)) return false;

  // TotalAppCh is tested here first, so that a bad value names this board.
  const int32_t totalAppCh =
      static_cast<int32_t>(plat::GetPrivateProfileIntA("AppChToBoardChTable", "TotalAppCh", 0, file));
  if (totalAppCh < 1 || totalAppCh > 20000) {
    return ConfigFail(s, "\"%s=%d\"  parameter out of range!", "TotalAppCh", totalAppCh);
  }

  if (BoardModelName[n][0] == '\0') return ConfigFail(s, kMustBeSpecified, "BoardModel");
  const BoardModel* model = FindBoardModel(BoardModelName[n]);
  if (model == nullptr || !HwModuleForClass(model->modelClass, HwModulePath[n])) {
    return ConfigFail(s, "%s=%s\n\n specified board model is not supported!", "BoardModel", BoardModelName[n]);
  }
  BoardModelClass[n] = model->modelClass;

  switch (model->modelClass) {
    case 22:
      IpProtocolTypeTable[n] = static_cast<int32_t>(plat::GetPrivateProfileIntA(name, "ProtocolType", 0, file));
      break;
    case 23: {
      const int32_t type = static_cast<int32_t>(plat::GetPrivateProfileIntA(name, "ProtocolType", 0, file));
      if (type != 1 && type != 2) {
        return ConfigFail(s, "%s cards support sip only,ProtocolType must =1 or 2!", kSipOnlySeries);
      }
      IpProtocolTypeTable[n] = type;
      break;
    }
    case 21:
    case 24:
      LoadCodecModuleOnce(totalAppCh);
      break;
    default:
      break;
  }
  return true;
}

void ClearBoardConfig() {
  for (int n = 0; n < kMaxBoards; ++n) {
    BoardModelName[n][0] = '\0';
    BoardModelClass[n] = 0;
    HwModulePath[n][0] = '\0';
    IpProtocolTypeTable[n] = 0;
    VoiceEnergyMinValue[n] = 0;
  }
}

}  // namespace vxq
