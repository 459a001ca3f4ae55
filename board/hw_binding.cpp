#include "board/hw_binding.h"

#include <dlfcn.h>
#include <strings.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "board/hw_wrappers.h"
#include "frame/life/hw_module_names.h"
#include "frame/api/last_error.h"
#include "frame/life/module_search.h"
#include "platform/format.h"
#include "platform/module_files.h"

namespace vxq {

BoardHwBinding HwBindingTable[kMaxBoards];

const HwFunctionInfo kHwFunctionInfo[HW_FUNCTION_COUNT] = {
#define HW_FN(group, ret, name, params, args) {#name, group},
#include "modules/contract/hw_functions.def"
};

namespace {

// ---------------------------------------------------------------------------
// Loaded instances. Boards naming the same file (or a link to it) share one
// instance; the loader is asked once per file and the boards are counted
// here, so the instance goes when its last board lets it go. Only the start
// and close thread gets here, before the poll thread runs and after it has
// ended.

struct LoadedModule {
  std::string file;  // resolved file name
  void* handle = nullptr;
  int users = 0;
  bool simulated = false;
};
LoadedModule g_loaded[kMaxBoards];

const LoadedModule* LoadedBy(void* handle) {
  if (handle == nullptr) return nullptr;
  for (const LoadedModule& m : g_loaded) {
    if (m.handle == handle) return &m;
  }
  return nullptr;
}

// A file the loader refuses is reported with the loader's reason.
void* AcquireModule(const char* name) {
  bool simulated = false;
  std::string file = FindDriverModule(name, &simulated);
  for (LoadedModule& m : g_loaded) {
    if (m.handle != nullptr && m.file == file) {
      ++m.users;
      return m.handle;
    }
  }
  for (LoadedModule& m : g_loaded) {
    if (m.handle != nullptr) continue;
    std::string reason;
    void* handle = plat::OpenModuleFile(file, &reason);
    if (handle == nullptr) {
      ReportModuleLoadFailure(name, file, reason);
      return nullptr;
    }
    // Another name of a file already loaded (an installed simulator's names
    // are links to one file): the loader hands back that instance.
    for (LoadedModule& same : g_loaded) {
      if (same.handle == handle) {
        dlclose(handle);
        ++same.users;
        return handle;
      }
    }
    m.file = file;
    m.handle = handle;
    m.users = 1;
    m.simulated = simulated;
    return handle;
  }
  return nullptr;  // more files than boards cannot happen
}

void ReleaseModule(void* handle) {
  for (LoadedModule& m : g_loaded) {
    if (m.handle != handle) continue;
    if (--m.users == 0) {
      dlclose(m.handle);
      m.handle = nullptr;
      m.file.clear();
    }
    return;
  }
}

// ---------------------------------------------------------------------------
// Looking names up.

// The IP and tail names of the core list: their texts have no blank after
// the colon.
bool IsTightMissName(const char* name) {
  for (int id = HWF_HwStartTxIPDataToRtp; id <= HWF_HwGetIsAnalogToRec; ++id) {
    if (strcmp(name, kHwFunctionInfo[id].name) == 0) return true;
  }
  return false;
}

bool IsBusRecordName(const char* name) {
  return strcmp(name, "HwSetNoModuleChBusRec") == 0 || strcmp(name, "HwGetNoModuleChBusRec") == 0;
}

// Looks one name up into its entry; a miss writes its text.
bool BindOne(uint32_t board, HwFunctionId id, char* errText) {
  BoardHwBinding& b = HwBindingTable[board];
  // A null handle would ask the whole process: no module, no entry.
  void* sym = b.ModuleHandle != nullptr ? dlsym(b.ModuleHandle, kHwFunctionInfo[id].name) : nullptr;
  if (sym == nullptr) {
    FormatHwMissText(errText, kHwFunctionInfo[id].name, b.ModulePath);
    return false;
  }
  b.Entry[id] = reinterpret_cast<HwEntry>(sym);
  return true;
}

// Every name of a group, in list order; the first miss ends it.
bool BindGroup(uint32_t board, HwGroup group, char* errText) {
  for (int id = 0; id < HW_FUNCTION_COUNT; ++id) {
    if (kHwFunctionInfo[id].group != group) continue;
    if (!BindOne(board, static_cast<HwFunctionId>(id), errText)) return false;
  }
  return true;
}

void EmptyEntry(uint32_t board, HwFunctionId id) { HwBindingTable[board].Entry[id] = nullptr; }

bool HasChannelWith(uint32_t board, bool (*test)(uint32_t board, int32_t ch)) {
  int32_t n = HwGetMaxCh(board);
  for (int32_t ch = 0; ch < n; ++ch) {
    if (test(board, ch)) return true;
  }
  return false;
}

// Board counts come from the configuration (1..20); nothing past the table
// is ever touched whatever a caller passes.
uint32_t BoardsIn(int32_t count) {
  return static_cast<uint32_t>(count < 0 ? 0 : count > kMaxBoards ? kMaxBoards : count);
}

bool IsPerBusModule(const char* path) {
  return strcasecmp(path, kHwModulePci) == 0 || strcasecmp(path, kHwModuleUsb) == 0 ||
         strcasecmp(path, kHwModulePcie) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------

const char* HwModuleDirectory() { return plat::CodeDir(); }

int HwModuleUseCount(void* handle) {
  const LoadedModule* m = LoadedBy(handle);
  return m != nullptr ? m->users : 0;
}

const char* HwModuleFile(uint32_t board) {
  const LoadedModule* m = board < kMaxBoards ? LoadedBy(HwBindingTable[board].ModuleHandle) : nullptr;
  return m != nullptr ? m->file.c_str() : "";
}

bool HwModuleSimulated(uint32_t board) {
  const LoadedModule* m = board < kMaxBoards ? LoadedBy(HwBindingTable[board].ModuleHandle) : nullptr;
  return m != nullptr && m->simulated;
}

void FormatHwMissText(char* errText, const char* name, const char* modulePath) {
  if (IsTightMissName(name)) {
    plat::FormatText(errText, kLastErrMsgSize, "Init error:\"%s()\" not found! DLL=%s!", name, modulePath);
  } else if (IsBusRecordName(name)) {
    plat::FormatText(errText, kLastErrMsgSize, "Init error: \"%s\" not found! DLL=%s", name, modulePath);
  } else {
    plat::FormatText(errText, kLastErrMsgSize, "Init error: \"%s()\" not found! DLL=%s!", name, modulePath);
  }
}

bool BoardHasCap(uint32_t board, uint32_t code) {
  int32_t n = HwGetMaxCh(board);
  for (int32_t ch = 0; ch < n; ++ch) {
    if (HwQuery(board, ch, code) != 0) return true;
  }
  return false;
}

bool BoardHasBoardCap(uint32_t board, uint32_t code) { return HwQuery(board, -1, code) != 0; }

uint32_t LoadHwModules(int32_t count, const char* const* modulePaths, char* errText) {
  count = static_cast<int32_t>(BoardsIn(count));
  for (int32_t b = 0; b < count; ++b) HwBindingTable[b].ModuleHandle = nullptr;
  for (int32_t b = 0; b < count; ++b) {
    BoardHwBinding& binding = HwBindingTable[b];
    const char* name = modulePaths[b] != nullptr ? modulePaths[b] : "";
    plat::CopyText(binding.ModulePath, sizeof binding.ModulePath, name);
    // A name that does not fit is never loaded cut short: it might name
    // another file.
    if (strlen(name) < sizeof binding.ModulePath) binding.ModuleHandle = AcquireModule(name);
    if (binding.ModuleHandle == nullptr) {
      FreeHwModules(count);
      bool simulated = false;
      const std::string file = FindDriverModule(name, &simulated);
      if (access(file.c_str(), F_OK) != 0) {
        // No such file: the device and version guess would send the reader astray.
        plat::FormatText(errText, kLastErrMsgSize, "Can't load module %s: not found; tried %s", binding.ModulePath,
                         ModuleFilesTried(name).c_str());
      } else {
        plat::FormatText(errText, kLastErrMsgSize,
                         "Can't load module %s, the device does not exist, or the %s 's version is too low",
                         binding.ModulePath, kKernelDriverName);
      }
      SetLastErrMsgText(errText);
      SetLastErrCode(ERR_CONFIG);
      return 0;
    }
  }
  if (BindHwCoreFunctions(count, errText) == 0) {
    FreeHwModules(count);
    SetLastErrMsgText(errText);
    SetLastErrCode(ERR_CONFIG);
    return 0;
  }
  return 1;
}

uint32_t BindHwCoreFunctions(int32_t count, char* errText) {
  for (uint32_t board = 0; board < BoardsIn(count); ++board) {
    for (int id = 0; id < HW_FUNCTION_COUNT; ++id) {
      if (kHwFunctionInfo[id].group != HWG_CORE) continue;
      if (!BindOne(board, static_cast<HwFunctionId>(id), errText)) return 0;
      if (id != HWF_HwGetDllVersion) continue;
      uint32_t v[4] = {0, 0, 0, 0};
      reinterpret_cast<HwFn_HwGetDllVersion>(HwBindingTable[board].Entry[id])(&v[0], &v[1], &v[2], &v[3]);
      if (CheckModuleVersion(static_cast<uint16_t>(v[0]), static_cast<uint16_t>(v[1]), static_cast<uint16_t>(v[2]),
                             static_cast<uint16_t>(v[3]), errText, HwBindingTable[board].ModulePath,
                             HW_MIN_VERSION_MAJOR, HW_MIN_VERSION_MINOR, HW_MIN_VERSION_BUILD,
                             HW_MIN_VERSION_REVISION) == 0) {
        return 0;
      }
    }
  }
  return 1;
}

uint32_t CheckModuleVersion(uint16_t major, uint16_t minor, uint16_t build, uint16_t revision, char* errText,
                            const char* modulePath, uint16_t reqMajor, uint16_t reqMinor, uint16_t reqBuild,
                            uint16_t reqRevision) {
  const uint16_t have[4] = {major, minor, build, revision};
  const uint16_t need[4] = {reqMajor, reqMinor, reqBuild, reqRevision};
  for (int i = 0; i < 4; ++i) {
    if (have[i] > need[i]) return 1;
    if (have[i] < need[i]) {
      plat::FormatText(errText, kLastErrMsgSize,
                       "%sCurrent version %d.%d.%d.%d is too old! Ver. %d.%d.%d.%d or above is required!", modulePath,
                       major, minor, build, revision, reqMajor, reqMinor, reqBuild, reqRevision);
      return 0;
    }
  }
  return 1;
}

uint32_t BindHwFunctions(int32_t count, char* errText) {
  using Binder = uint32_t (*)(int32_t, char*);
  static constexpr Binder kBinders[] = {
      BindPlayFunctions,
      BindRecordFunctions,
      BindRxDtmfFunctions,
      BindTxDtmfFunctions,
      BindBusLinkFunctions,
      BindStationFunctions,
      BindTxToneFunctions,
      BindToneAnalyzeFunctions,
      BindRingFunctions,
      BindFskEchoFunctions,
      BindBargeInFunctions,
      BindEchoCancelFunctions,
      BindBoardIdentityWordFunction,
      BindLineVoltageFunctions,
      BindPolarityFunctions,
      BindPcmHwFunctions,
      BindSerialLineFunctions,
      BindModemLineFunctions,
      BindRxTxBufFunctions,
      BindTapFunctions,
  };
  static_assert(sizeof kBinders / sizeof kBinders[0] == 20);
  for (Binder binder : kBinders) {
    if (binder(count, errText) == 0) {
      SetLastErrMsgText(errText);
      return 0;
    }
  }
  return 1;
}

// ---------------------------------------------------------------------------
// The group binders. Each board's group is bound only when its condition
// holds; a missing name of a group that is not bound is never noticed.

#define VXQ_FOR_EACH_BOARD(count) for (uint32_t board = 0; board < BoardsIn(count); ++board)

namespace {

// A group and the capability that gets it bound on a board; kEveryBoard
// binds it on every board without asking.
struct CapGroup {
  int32_t cap;
  HwGroup group;
};
constexpr int32_t kEveryBoard = -1;

// The binders that are nothing but such pairs: per board, in the order given.
uint32_t BindByCaps(int32_t count, char* errText, std::initializer_list<CapGroup> rows) {
  VXQ_FOR_EACH_BOARD(count) {
    for (const CapGroup& row : rows) {
      if (row.cap != kEveryBoard && !BoardHasCap(board, static_cast<uint32_t>(row.cap))) continue;
      if (!BindGroup(board, row.group, errText)) return 0;
    }
  }
  return 1;
}

}  // namespace

uint32_t BindPlayFunctions(int32_t count, char* errText) {
  VXQ_FOR_EACH_BOARD(count) {
    if (!BoardHasCap(board, HWCAP_PLAY)) continue;
    if (!BindGroup(board, HWG_PLAY, errText)) return 0;
    if (BoardHasCap(board, HWCAP_RX_DTMF) && !BindGroup(board, HWG_PLAY_DTMF_STOP, errText)) return 0;
    if (BoardHasCap(board, HWCAP_REC_BACK) && !BindGroup(board, HWG_PLAY_REC_BACK, errText)) return 0;
    if (BoardHasCap(board, HWCAP_BARGE_IN) && !BindGroup(board, HWG_PLAY_BARGE_IN_STOP, errText)) return 0;
  }
  return 1;
}

uint32_t BindRecordFunctions(int32_t count, char* errText) {
  VXQ_FOR_EACH_BOARD(count) {
    if (!BoardHasCap(board, HWCAP_RECORD)) continue;
    if (!BindGroup(board, HWG_RECORD, errText)) return 0;
    if (BoardHasCap(board, HWCAP_REC_AGC) && !BindGroup(board, HWG_RECORD_AGC, errText)) return 0;
    if (BoardHasCap(board, HWCAP_REC_MIXER) && !BindGroup(board, HWG_RECORD_MIXER, errText)) return 0;
    if (BoardHasCap(board, HWCAP_RX_DTMF) && !BindGroup(board, HWG_RECORD_DTMF_STOP, errText)) return 0;
  }
  VXQ_FOR_EACH_BOARD(count) {
    if (!BoardHasCap(board, HWCAP_HW_MP3)) continue;
    if (!BindGroup(board, HWG_MP3_RECORD, errText)) return 0;
    auto agcAndMp3 = [](uint32_t b, int32_t ch) {
      return HwQuery(b, ch, HWCAP_REC_AGC) != 0 && HwQuery(b, ch, HWCAP_HW_MP3) != 0;
    };
    if (HasChannelWith(board, agcAndMp3) && !BindGroup(board, HWG_MP3_AGC, errText)) return 0;
  }
  VXQ_FOR_EACH_BOARD(count) {
    if (BoardHasCap(board, HWCAP_HW_GSM) && !BindGroup(board, HWG_GSM_RECORD, errText)) return 0;
  }
  return 1;
}

uint32_t BindRxDtmfFunctions(int32_t count, char* errText) {
  return BindByCaps(count, errText, {{HWCAP_RX_DTMF, HWG_RX_DTMF}});
}

uint32_t BindTxDtmfFunctions(int32_t count, char* errText) {
  return BindByCaps(count, errText, {{HWCAP_TX_DTMF, HWG_TX_DTMF}, {HWCAP_TX_FLASH, HWG_TX_FLASH}});
}

// Switching and conferencing's binder; it lives with the others because
// it only writes this table.
uint32_t BindBusLinkFunctions(int32_t count, char* errText) {
  VXQ_FOR_EACH_BOARD(count) {
    if (!BindGroup(board, HWG_BUS_RES, errText)) return 0;
    if (BoardHasCap(board, HWCAP_BUS_LINK) && !BindGroup(board, HWG_BUS_LINK, errText)) return 0;
    if (BoardHasCap(board, HWCAP_LINK_FROM_BUS_VOLUME) && !BindGroup(board, HWG_BUS_VOLUME, errText)) return 0;
    if (BoardHasCap(board, HWCAP_BUS_SLOT)) {
      if (!BindGroup(board, HWG_BUS_SLOT, errText)) return 0;
    } else {
      // Start-up tests these two entries before it calls them.
      EmptyEntry(board, HWF_HwGetSlotNum);
      EmptyEntry(board, HWF_HwCont812Resistor);
    }
  }
  return 1;
}

// The analog station's binder (hook flag and DTMF on idle).
uint32_t BindStationFunctions(int32_t count, char* errText) {
  VXQ_FOR_EACH_BOARD(count) {
    auto hookChannel = [](uint32_t b, int32_t ch) {
      return HwQuery(b, ch, HWCAP_STATION_HOOK) != 0 || HwGetChType(b, ch) == 21;  // HOOKSWITCH_CH
    };
    if (HasChannelWith(board, hookChannel) && !BindGroup(board, HWG_STATION_HOOK, errText)) return 0;
    if (BoardHasCap(board, HWCAP_STATION_RING) && !BindGroup(board, HWG_STATION_DTMF, errText)) return 0;
  }
  return 1;
}

uint32_t BindTxToneFunctions(int32_t count, char* errText) {
  return BindByCaps(count, errText, {{HWCAP_TX_TONE_PARA, HWG_TX_TONE}});
}

uint32_t BindToneAnalyzeFunctions(int32_t count, char* errText) {
  VXQ_FOR_EACH_BOARD(count) {
    if (!BoardHasCap(board, HWCAP_TONE_ANALYZE)) continue;
    if (!BindGroup(board, HWG_TONE_PEAK, errText)) return 0;
    // Only the per-model modules take the tone flag.
    if (IsPerBusModule(HwBindingTable[board].ModulePath)) {
      EmptyEntry(board, HWF_HwSetIsToneFlag);
    } else if (!BindGroup(board, HWG_TONE_FLAG, errText)) {
      return 0;
    }
  }
  return 1;
}

uint32_t BindRingFunctions(int32_t count, char* errText) {
  return BindByCaps(count, errText, {{HWCAP_RING_DETECT, HWG_RING}, {HWCAP_CALLER_ID, HWG_CALLER_ID}});
}

uint32_t BindFskEchoFunctions(int32_t count, char* errText) {
  return BindByCaps(count, errText, {{kEveryBoard, HWG_FSK_ECHO}});
}

uint32_t BindBargeInFunctions(int32_t count, char* errText) {
  return BindByCaps(count, errText, {{HWCAP_BARGE_IN, HWG_BARGE_IN}});
}

uint32_t BindEchoCancelFunctions(int32_t count, char* errText) {
  return BindByCaps(count, errText, {{HWCAP_ECHO_CANCEL, HWG_ECHO_CANCEL}, {HWCAP_DELAY_FILTER, HWG_DELAY_FILTER}});
}

uint32_t BindBoardIdentityWordFunction(int32_t count, char* errText) {
  VXQ_FOR_EACH_BOARD(count) {
    if (BoardHasBoardCap(board, HWCAP_IDENTITY_WORD) && !BindGroup(board, HWG_IDENTITY, errText)) return 0;
  }
  return 1;
}

// The recording line's binder (line voltage and microphone gain).
uint32_t BindLineVoltageFunctions(int32_t count, char* errText) {
  return BindByCaps(count, errText, {{HWCAP_LINE_VOLTAGE, HWG_LINE_VOLTAGE}, {HWCAP_MIC_GAIN, HWG_MIC_GAIN}});
}

uint32_t BindPolarityFunctions(int32_t count, char* errText) {
  VXQ_FOR_EACH_BOARD(count) {
    if (BoardHasCap(board, HWCAP_POLAR_REVERSE) && !BindGroup(board, HWG_POLAR_RVRS, errText)) return 0;
    int32_t type = HwGetBoardType(board);
    if (type != 11 && type != 12 && type != 14 && type != 16) continue;
    auto polarChannel = [](uint32_t b, int32_t ch) {
      return HwQuery(b, ch, HWCAP_POLAR_STATE) != 0 || HwQuery(b, ch, HWCAP_UNIMODULE_STATE) != 0;
    };
    if (HasChannelWith(board, polarChannel) && !BindGroup(board, HWG_POLAR_STATE, errText)) return 0;
  }
  return 1;
}

// The E1/T1 trunks' binder.
uint32_t BindPcmHwFunctions(int32_t count, char* errText) {
  VXQ_FOR_EACH_BOARD(count) {
    if (BoardHasBoardCap(board, HWCAP_PCM_LINK) && !BindGroup(board, HWG_PCM, errText)) return 0;
  }
  return 1;
}

uint32_t BindSerialLineFunctions(int32_t count, char* errText) {
  return BindByCaps(count, errText, {{HWCAP_SERIAL, HWG_SERIAL}});
}

uint32_t BindModemLineFunctions(int32_t count, char* errText) {
  VXQ_FOR_EACH_BOARD(count) {
    if (!BoardHasCap(board, HWCAP_MODEM_LINE)) continue;
    if (!BindOne(board, HWF_HwGetRTS, errText) || !BindOne(board, HWF_HwDetectCarry, errText)) return 0;
  }
  return 1;
}

uint32_t BindRxTxBufFunctions(int32_t count, char* errText) {
  return BindByCaps(count, errText, {{HWCAP_RX_TX_BUF, HWG_RX_TX_BUF}});
}

uint32_t BindTapFunctions(int32_t count, char* errText) { return BindByCaps(count, errText, {{kEveryBoard, HWG_TAP}}); }

#undef VXQ_FOR_EACH_BOARD

void FreeHwModules(int32_t count) {
  for (int32_t b = 0; b < count && b < kMaxBoards; ++b) {
    BoardHwBinding& binding = HwBindingTable[b];
    if (binding.ModuleHandle == nullptr) continue;
    // No entry may outlive its module: callers test some of them.
    for (HwEntry& e : binding.Entry) e = nullptr;
    binding.PauseRestart = nullptr;
    void* handle = binding.ModuleHandle;
    binding.ModuleHandle = nullptr;
    ReleaseModule(handle);
  }
}

}  // namespace vxq
