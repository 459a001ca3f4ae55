#include "legacy/config_writer.h"

#include <cctype>
#include <cstring>

#include "frame/api/last_error.h"
#include "frame/config/config_file.h"
#include "legacy/legacy_ports.h"
#include "platform/format.h"
#include "platform/ini.h"
#include "platform/paths.h"

namespace vxq {

namespace {

struct KeyValue {
  const char* key;
  const char* value;
};

// A new [SystemConfig], after the four board keys.
constexpr KeyValue kSystemDefaults[] = {
    {"RecPlayTimer", "100ms"},
    {"PlayBufSize", "32768"},
    {"RecordBufSize", "32768"},
    {"TxDtmfBufSize", "50"},
    {"RxDtmfBufSize", "200"},
    {"AutoClearCallerIdBufOnHangup", "0"},
    {"CallerIdToRxDtmfBuf", "1"},
    {"PrerecordEnable", "0"},
    {"TruncateTailOnRecordToFile", "0"},
    {"Enable2ndToneAnalyzer", "0"},
    {"MaxWaitDialToneTime", "5"},
    {"MaxWaitAutoDialAnswerTime", "25"},
    {"DefaultTxFlashChar", "!"},
    {"DefaultTxFlashTime", "500"},
    {"DefaultTxDelayTime", "2000"},
    {"MaxLocalFlashTime", "700"},
    {"TonePara", "450,80,0,0,50"},
    {"BusyTonePeriod", "700"},
    {"IsBusyToneDetermineCount", "2"},
    {"IsDialToneDetermineTime", "1500"},
    {"RingEchoTonePara", "1000,4000"},
    {"2ndTonePara", "1100,60,2100,60,50"},
    {"2ndBusyTonePeriod", "700"},
    {"2ndIsBusyToneDetermineCount", "2"},
    {"2ndIsDialToneDetermineTime", "1500"},
    {"2ndRingEchoTonePara", "1000,4000"},
    {"VoiceFreqF1Para", "1100,60,50,250"},
    {"VoiceFreqF2Para", "2100,60,50,250"},
    {"VoiceOnDetermineTime", "96"},
    {"MinimumVoiceDetermineEnergy", "100000"},
    {"IsNoSoundDtrmTime", "5000"},
    {"ConfMaxGroup", "64"},
    {"ConfDefaultMaxGroupMember", "64"},
    {"ConfDefaultMaxGroupSpeaker", "24"},
    {"ConfDefaultMaxGroupSpeaking", "10"},
    {"ConfDefaultMaxSilenceTime", "5"},
};

constexpr char kEightTimes80[] = "{80,80},{80,80},{80,80},{80,80},{80,80},{80,80},{80,80},{80,80}";

// A new standard board section, after BoardModel and IoBasePort; eight
// comma-separated values are one per channel.
constexpr KeyValue kStandardBoardDefaults[] = {
    {"ChannelStyle", "1,1,1,1,1,1,1,1"},
    {"DefaultPlayVolume", "0,0,0,0,0,0,0,0"},
    {"DefaultPlayFormat", "7,7,7,7,7,7,7,7"},
    {"DefaultDtmfStopPlay", "1,1,1,1,1,1,1,1"},
    {"DefaultBargeInStopPlay", "0,0,0,0,0,0,0,0"},
    {"DefaultRecordVolume", "0,0,0,0,0,0,0,0"},
    {"DefaultRecordMixerVolume", "0,0,0,0,0,0,0,0"},
    {"DefaultRecordFormat", "7,7,7,7,7,7,7,7"},
    {"CallerIdStyle", "1,1,1,1,1,1,1,1"},
    {"TxDtmfTimePara", kEightTimes80},
    {"ReceiveDtmfSensitive", "4"},
    {"OmitABCD", "0,0,0,0,0,0,0,0"},
    {"DefaultPausePlayOnRxDtmf", "1,1,1,1,1,1,1,1"},
    {"DtrmOnDtmfHighLevel", "0,0,0,0,0,0,0,0"},
    {"DefaultSendToneFrequence", "450,0"},
    {"DefaultSendToneVolume", "0,-7"},
    {"VoiceEnergyMinValue", "100000"},
    {"ConfirmSilenceTime", "2000"},
    {"ConfirmAdjustFinishTime", "160"},
    {"AutoSendDialTone", "0,0,0,0,0,0,0,0"},
    {"BargeInSensitive", "4,4,4,4,4,4,4,4"},
    {"BargeInDtrmTime", "32,32,32,32,32,32,32,32"},
    {"DefaultStudyState", "1,1,1,1,1,1,1,1"},
};

constexpr KeyValue kUserBoardDefaults[] = {
    {"ReceiveDtmfSensitive", "4"},
    {"AutoSendDialTone", "0,0,0,0,0,0,0,0"},
    {"TxDtmfTimePara", kEightTimes80},
    {"DtrmOnDtmfHighLevel", "0,0,0,0,0,0,0,0"},
};

constexpr uint32_t kModelReadSize = 41;  // BoardModel: 40 characters at most

// One file written key by key. The first write that fails stops the rest
// and leaves its text as the last error: a start on a file only partly
// written would run on whatever the old file said.
class ProfileFile {
 public:
  explicit ProfileFile(const char* name) {
    char dir[kConfigPathSize];
    ok_ = plat::GetWindowsDir(dir, sizeof dir) && plat::JoinPath(dir, name, path_, sizeof path_);
    if (!ok_) Fail();
  }

  bool Ok() const { return ok_; }
  const char* Path() const { return path_; }

  void Put(const char* section, const char* key, const char* value) {
    if (ok_ && !plat::WritePrivateProfileStringA(section, key, value, path_)) Fail();
  }
  void PutAll(const char* section, const KeyValue* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) Put(section, rows[i].key, rows[i].value);
  }
  void DeleteSection(const char* section) { Put(section, nullptr, nullptr); }

  uint32_t GetInt(const char* section, const char* key) const {
    return plat::GetPrivateProfileIntA(section, key, 0, path_);
  }
  void GetText(const char* section, const char* key, char* out, uint32_t size) const {
    plat::GetPrivateProfileStringA(section, key, "", out, size, path_);
  }

  // 1, or 0 with the text of the failure.
  uint32_t Result() const { return ok_ ? 1 : 0; }

 private:
  void Fail() {
    ok_ = false;
    SetLastError(ERR_CONFIG, "Init failed: can not write configuration file! FileName=%s", path_);
  }

  char path_[kConfigPathSize] = {};
  bool ok_ = false;
};

template <size_t N>
void PutAll(ProfileFile& f, const char* section, const KeyValue (&rows)[N]) {
  f.PutAll(section, rows, N);
}

void WriteSystemSection(ProfileFile& f, uint32_t count, uint32_t workMode, uint32_t irq) {
  constexpr char kSection[] = "SystemConfig";
  const bool fresh = f.GetInt(kSection, "TotalBoards") == 0;
  if (fresh) f.DeleteSection(kSection);
  char text[32];
  plat::FormatText(text, sizeof text, "%u", count);
  f.Put(kSection, "TotalBoards", text);
  f.Put(kSection, "WhoApplySysInt", "0");
  // Without the work mode the clock comes from no board: the board count names none.
  plat::FormatText(text, sizeof text, "%u", workMode != 0 ? 0u : count);
  f.Put(kSection, "WhoSupplySysClock", text);
  plat::FormatText(text, sizeof text, "%ld", long(irq));
  f.Put(kSection, "SysIntNo", text);
  if (fresh) PutAll(f, kSection, kSystemDefaults);
}

void WriteChannelMap(ProfileFile& f, uint32_t count) {
  constexpr char kSection[] = "AppChToBoardChTable";
  f.DeleteSection(kSection);
  const uint32_t total = kLegacyChannelsPerBoard * count;
  char key[32], value[32];
  plat::FormatText(value, sizeof value, "%u", total);
  f.Put(kSection, "TotalAppCh", value);
  for (uint32_t n = 0; n < total; ++n) {
    plat::FormatText(key, sizeof key, "AppCh[%d]", int(n));
    plat::FormatText(value, sizeof value, "%d,%d", int(n / kLegacyChannelsPerBoard), int(n % kLegacyChannelsPerBoard));
    f.Put(kSection, key, value);
  }
}

bool NamesModel(const char* found, const char* model) {
  char upper[kModelReadSize];
  size_t i = 0;
  for (; found[i] != '\0' && i + 1 < sizeof upper; ++i) upper[i] = char(std::toupper(uint8_t(found[i])));
  upper[i] = '\0';
  return std::strstr(upper, model) != nullptr;
}

void WriteBoardSection(ProfileFile& f, uint32_t board, const LegacyBoard& b) {
  char section[32];
  plat::FormatText(section, sizeof section, "BoardId=%d", int(board));
  const bool user = b.kind == LEGACY_USER_BOARD;
  const char* model = user ? kLegacyUserModel : kLegacyStandardModel;
  char found[kModelReadSize];
  f.GetText(section, "BoardModel", found, sizeof found);
  const bool fresh = !NamesModel(found, model);
  if (fresh) f.DeleteSection(section);
  f.Put(section, "BoardModel", model);
  char port[32];
  plat::FormatText(port, sizeof port, "0x%lx", static_cast<unsigned long>(b.port));
  f.Put(section, "IoBasePort", port);
  if (!fresh) return;
  if (user) {
    PutAll(f, section, kUserBoardDefaults);
  } else {
    PutAll(f, section, kStandardBoardDefaults);
  }
}

}  // namespace

uint32_t WriteLegacyConfig(const LegacyBoard* boards, uint32_t count, uint32_t workMode, uint32_t irq) {
  ProfileFile f(kDefaultConfigName);
  WriteSystemSection(f, count, workMode, irq);
  WriteChannelMap(f, count);
  for (uint32_t b = 0; b < count; ++b) WriteBoardSection(f, b, boards[b]);
  for (uint32_t b = count; b <= kLegacyLastBoardSection; ++b) {
    char section[32];
    plat::FormatText(section, sizeof section, "BoardId=%d", int(b));
    f.DeleteSection(section);
  }
  return f.Result();
}

uint32_t WriteLegacyIndexConfig() {
  ProfileFile f("ZkIndex.ini");
  if (f.Ok() && f.GetInt("System", "MaxIndexSeg") == 0) {
    f.DeleteSection("System");
    f.Put("System", "MaxIndexSeg", "2000");
  }
  return f.Result();
}

}  // namespace vxq
