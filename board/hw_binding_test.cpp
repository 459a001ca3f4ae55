#include "board/hw_binding.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "board/hw_wrappers.h"
#include "tests/support/hwsim_test_access.h"
#include "frame/api/last_error.h"
#include "frame/config/system_config.h"
#include "platform/debug_output.h"
#include "platform/format.h"

namespace vxq {
namespace {

using vxqtest::ModuleFile;
using vxqtest::ModuleLoaded;
using vxqtest::SimApi;

// The simulator's failure-path builds.
constexpr const char kSimOld[] = "libvxqhw_old.so";  // reports 4.2.9.9

// Every capability some group needs, on every channel.
constexpr uint32_t kGroupCaps[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x0a, 0x0b,
                                   0x0c, 0x0d, 0x0f, 0x10, 0x13, 0x14, 0x16, 0x17, 0x1a, 0x1b,
                                   0x1e, 0x1f, 0x28, 0x29, 0x2a, 0x2b, 0x2c, 0x3b, 0x3e};

class HwBindingTest : public ::testing::Test {
 protected:
  void SetUp() override { vxqtest::NameSimulatorFolder(); }
  void TearDown() override {
    FreeHwModules(kMaxBoards);
    HwSimFolder[0] = '\0';
  }

  uint32_t Load(const std::vector<const char*>& names) {
    err_[0] = '\0';
    return LoadHwModules(static_cast<int32_t>(names.size()), names.data(), err_);
  }

  // A fresh simulator behind every loaded board, each board shaped by
  // preset with no capability, then opened.
  void OpenBoards(int count, const char* preset = "AnalogTrunk", int channels = 4) {
    for (int b = 0; b < count; ++b) {
      SimApi sim(static_cast<uint32_t>(b));
      ASSERT_NE(sim.SimReset, nullptr) << "not the simulator";
      if (b == 0 || HwBindingTable[b].ModuleHandle != HwBindingTable[b - 1].ModuleHandle) sim.SimReset();
    }
    for (int b = 0; b < count; ++b) {
      SimApi sim(static_cast<uint32_t>(b));
      ASSERT_EQ(sim.SimConfigureBoard(b, preset, channels), 0);
      ClearCaps(b);
      ASSERT_NE(HwInitBoard(static_cast<uint32_t>(b), 8, 0, 0, ""), 0);
    }
  }

  static void ClearCaps(int board) {
    SimApi sim(static_cast<uint32_t>(board));
    for (uint32_t code = 0; code <= 0x43; ++code) {
      sim.SimSetCap(board, -2, code, 0);
      sim.SimSetCap(board, -1, code, 0);
    }
  }

  static void GiveEveryCap(int board) {
    SimApi sim(static_cast<uint32_t>(board));
    for (uint32_t code : kGroupCaps) ASSERT_EQ(sim.SimSetCap(board, -2, code, 1), 0);
    ASSERT_EQ(sim.SimSetCap(board, -1, HWCAP_IDENTITY_WORD, 1), 0);
    ASSERT_EQ(sim.SimSetCap(board, -1, HWCAP_PCM_LINK, 1), 0);
  }

  static int BoundCount(uint32_t board, HwGroup group) {
    int n = 0;
    for (int id = 0; id < HW_FUNCTION_COUNT; ++id) {
      if (kHwFunctionInfo[id].group == group && HwBindingTable[board].Entry[id] != nullptr) ++n;
    }
    return n;
  }

  static int GroupSize(HwGroup group) {
    int n = 0;
    for (const HwFunctionInfo& f : kHwFunctionInfo) n += f.group == group;
    return n;
  }

  char err_[kLastErrMsgSize];
};

TEST_F(HwBindingTest, EveryCoreAndGroupEntryIsTheModulesOwnFunction) {
  ASSERT_EQ(Load({vxqtest::kSimPerModel}), 1u) << err_;
  // The core is bound by the load alone, the groups only once bound.
  EXPECT_EQ(BoundCount(0, HWG_CORE), 40);
  EXPECT_EQ(BoundCount(0, HWG_PLAY), 0);
  OpenBoards(1);
  GiveEveryCap(0);
  ASSERT_EQ(BindHwFunctions(1, err_), 1u) << err_;

  void* handle = HwBindingTable[0].ModuleHandle;
  for (int id = 0; id < HW_FUNCTION_COUNT; ++id) {
    const char* name = kHwFunctionInfo[id].name;
    EXPECT_EQ(reinterpret_cast<void*>(HwBindingTable[0].Entry[id]), dlsym(handle, name)) << name;
  }
  EXPECT_EQ(HwBindingTable[0].PauseRestart, nullptr);

  FreeHwModules(1);
  EXPECT_EQ(HwBindingTable[0].ModuleHandle, nullptr);
  for (HwEntry e : HwBindingTable[0].Entry) EXPECT_EQ(e, nullptr);
  VXQ_EXPECT_UNLOADED(ModuleFile(vxqtest::kSimPerModel));
}

TEST(HwMissText, EachNameInItsWording) {
  struct Case {
    const char* name;
    const char* text;
  } cases[] = {
      {"HwInitBoard", "Init error: \"HwInitBoard()\" not found! DLL=m.so!"},
      {"HwGetToneAnalyzeAtRcvFskInfo", "Init error: \"HwGetToneAnalyzeAtRcvFskInfo()\" not found! DLL=m.so!"},
      {"HwStartTxIPDataToRtp", "Init error:\"HwStartTxIPDataToRtp()\" not found! DLL=m.so!"},
      {"HwCloseIPChan", "Init error:\"HwCloseIPChan()\" not found! DLL=m.so!"},
      {"HwGetIsAnalogToRec", "Init error:\"HwGetIsAnalogToRec()\" not found! DLL=m.so!"},
      {"HwSetNoModuleChBusRec", "Init error: \"HwSetNoModuleChBusRec\" not found! DLL=m.so"},
      {"HwGetNoModuleChBusRec", "Init error: \"HwGetNoModuleChBusRec\" not found! DLL=m.so"},
      {"HwChkRecord", "Init error: \"HwChkRecord()\" not found! DLL=m.so!"},
      {"HwGetMicGain", "Init error: \"HwGetMicGain()\" not found! DLL=m.so!"},
      {"HwSetVoxChSelect", "Init error: \"HwSetVoxChSelect()\" not found! DLL=m.so!"},
  };
  for (const Case& c : cases) {
    char text[kLastErrMsgSize];
    FormatHwMissText(text, c.name, "m.so");
    EXPECT_STREQ(text, c.text);
  }
  // A path too long for the text is cut, never overrun.
  std::string longPath(400, 'p');
  char text[kLastErrMsgSize + 8];
  memset(text, 'x', sizeof text);
  FormatHwMissText(text, "HwInitBoard", longPath.c_str());
  EXPECT_EQ(strlen(text), kLastErrMsgSize - 1);
  EXPECT_EQ(text[kLastErrMsgSize], 'x');
}

TEST(HwModuleVersion, AtLeastTheRequiredVersionPasses) {
  struct Case {
    uint16_t v[4];
    bool passes;
  } cases[] = {
      {{4, 3, 0, 0}, true},  {{4, 3, 0, 1}, true},  {{5, 0, 0, 0}, true},
      {{4, 4, 0, 0}, true},  {{4, 3, 1, 0}, true},  {{4, 2, 9, 9}, false},
      {{3, 9, 0, 0}, false}, {{0, 0, 0, 0}, false}, {{4, 2, 65535, 65535}, false},
  };
  for (const Case& c : cases) {
    char text[kLastErrMsgSize] = "untouched";
    uint32_t r = CheckModuleVersion(c.v[0], c.v[1], c.v[2], c.v[3], text, "/m/x.so", 4, 3, 0, 0);
    EXPECT_EQ(r, c.passes ? 1u : 0u) << c.v[0] << "." << c.v[1] << "." << c.v[2] << "." << c.v[3];
    if (c.passes) {
      EXPECT_STREQ(text, "untouched");
    }
  }
  char text[kLastErrMsgSize];
  ASSERT_EQ(CheckModuleVersion(4, 2, 9, 9, text, "libvxqhw_pci.so", 4, 3, 0, 0), 0u);
  EXPECT_STREQ(text, "libvxqhw_pci.soCurrent version 4.2.9.9 is too old! Ver. 4.3.0.0 or above is required!");
}

TEST_F(HwBindingTest, TooOldModuleIsRefusedAndUnloaded) {
  ASSERT_EQ(Load({vxqtest::kSimPci, kSimOld}), 0u);
  EXPECT_STREQ(err_, "libvxqhw_old.soCurrent version 4.2.9.9 is too old! Ver. 4.3.0.0 or above is required!");
  char published[kLastErrMsgSize];
  CopyLastErrMsg(published);
  EXPECT_STREQ(published, err_);
  EXPECT_EQ(GetLastErrCode(), 0);
  for (int b = 0; b < 2; ++b) {
    EXPECT_EQ(HwBindingTable[b].ModuleHandle, nullptr);
    for (HwEntry e : HwBindingTable[b].Entry) EXPECT_EQ(e, nullptr);
  }
  VXQ_EXPECT_UNLOADED(ModuleFile(kSimOld));
  VXQ_EXPECT_UNLOADED(ModuleFile(vxqtest::kSimPci));
}

TEST_F(HwBindingTest, VersionIsCheckedAgainstWhatTheModuleReports) {
  // Hold the instance, so the version set here is what the load sees.
  std::string file = ModuleFile(vxqtest::kSimPci);
  void* held = dlopen(file.c_str(), RTLD_NOW);
  ASSERT_NE(held, nullptr) << dlerror();
  SimApi sim(held);
  sim.SimReset();
  sim.SimSetDllVersion(4, 2, 9, 9);
  EXPECT_EQ(Load({vxqtest::kSimPci}), 0u);
  EXPECT_STREQ(err_, "libvxqhw_pci.soCurrent version 4.2.9.9 is too old! Ver. 4.3.0.0 or above is required!");
  // Nothing after the version was bound.
  EXPECT_EQ(HwBindingTable[0].Entry[HWF_HwGetUserHookFilterTime], nullptr);
  sim.SimSetDllVersion(4, 3, 0, 0);
  EXPECT_EQ(Load({vxqtest::kSimPci}), 1u) << err_;
  FreeHwModules(1);
  sim.SimReset();
  dlclose(held);
}

TEST_F(HwBindingTest, LoadFailureUnloadsEveryEarlierModuleAndNamesTheFailingOne) {
  const char* missing = "libvxqhw_absent.so";
  ASSERT_EQ(Load({vxqtest::kSimPci, missing, vxqtest::kSimUsb}), 0u);
  const std::string lib = HwModuleDirectory();
  EXPECT_EQ(std::string(err_), "Can't load module libvxqhw_absent.so: not found; tried " + lib + "/" VXQ_SIM_SUBDIR
                                   "/libvxqhw_absent.so, " + lib + "/libvxqhw_absent.so");
  EXPECT_EQ(GetLastErrCode(), 0);
  for (int b = 0; b < 3; ++b) EXPECT_EQ(HwBindingTable[b].ModuleHandle, nullptr);
  for (HwEntry e : HwBindingTable[0].Entry) EXPECT_EQ(e, nullptr);
  VXQ_EXPECT_UNLOADED(ModuleFile(vxqtest::kSimPci));
  // The board after the failing one was never tried.
  EXPECT_STRNE(HwBindingTable[2].ModulePath, vxqtest::kSimUsb);
  // Board 0 let its instance go: a new load is its only user.
  ASSERT_EQ(Load({vxqtest::kSimPci}), 1u) << err_;
  EXPECT_EQ(HwModuleUseCount(HwBindingTable[0].ModuleHandle), 1);
}

TEST_F(HwBindingTest, ANameTooLongForThePathIsNeverLoadedCutShort) {
  // A module whose path is exactly 259 characters: the configured name is
  // that path and one character more, so cutting it would load the module.
  char base[] = "/tmp/vxq_long_XXXXXX";
  ASSERT_NE(mkdtemp(base), nullptr);
  std::string dir = std::string(base) + "/" + std::string(kHwModulePathSize - 1 - strlen(base) - 1 - 5, 'd');
  std::string file = dir + "/m.so";
  ASSERT_EQ(file.size(), kHwModulePathSize - 1);
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  ASSERT_EQ(system(("cp '" + ModuleFile(vxqtest::kSimPci) + "' '" + file + "'").c_str()), 0);
  std::string name = file + "x";

  EXPECT_EQ(Load({name.c_str()}), 0u);
  EXPECT_EQ(HwBindingTable[0].ModuleHandle, nullptr);
  EXPECT_STREQ(HwBindingTable[0].ModulePath, file.c_str());
  EXPECT_EQ(strlen(err_), kLastErrMsgSize - 1);  // the text is cut to fit
  EXPECT_EQ(strncmp(err_, "Can't load module /tmp/vxq_long_", 32), 0) << err_;
  // The path itself loads.
  EXPECT_EQ(Load({file.c_str()}), 1u) << err_;
  FreeHwModules(1);
  unlink(file.c_str());
  rmdir(dir.c_str());
  rmdir(base);
}

TEST_F(HwBindingTest, BareNamesAreResolvedBesideTheLibraryOnly) {
  // The tests are linked with the library code, so its directory is theirs.
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = '\0';
  std::string dir(exe);
  EXPECT_EQ(std::string(HwModuleDirectory()), dir.substr(0, dir.rfind('/')));
  // A system library reachable on the search path is not one of ours.
  EXPECT_EQ(Load({"libm.so.6"}), 0u);
  const std::string lib = dir.substr(0, dir.rfind('/'));
  EXPECT_EQ(std::string(err_), "Can't load module libm.so.6: not found; tried " + lib + "/" VXQ_SIM_SUBDIR
                                   "/libm.so.6, " + lib + "/libm.so.6");
  // A file that is there but does not load keeps the device and version text.
  const std::string notModule = dir.substr(0, dir.rfind('/')) + "/ZkConfig.ini";
  EXPECT_EQ(Load({notModule.c_str()}), 0u);
  EXPECT_EQ(std::string(err_), "Can't load module " + notModule +
                                   ", the device does not exist, or the vxqboard.ko 's version is too low");
}

TEST_F(HwBindingTest, TheSimulatorIsFoundOnlyInTheFolderTheConfigurationNames) {
  const std::string libDir = HwModuleDirectory();
  const std::string simDir = libDir + "/" VXQ_SIM_SUBDIR;
  struct Case {
    const char* what;
    std::string folder;  // HwSimFolder
    bool loads;
    std::string file;   // the file loaded, or the last one tried
    std::string tried;  // every file tried
  } cases[] = {
      {"not named", "", false, libDir + "/libvxqhw_pci.so", libDir + "/libvxqhw_pci.so"},
      {"relative to the library", VXQ_SIM_SUBDIR, true, simDir + "/libvxqhw_pci.so", ""},
      {"absolute, with a final slash", simDir + "/", true, simDir + "/libvxqhw_pci.so", ""},
      {"a folder without the module", libDir + "/nowhere", false, libDir + "/libvxqhw_pci.so",
       libDir + "/nowhere/libvxqhw_pci.so, " + libDir + "/libvxqhw_pci.so"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::CopyText(HwSimFolder, sizeof HwSimFolder, c.folder.c_str());
    plat::DebugCapture debug;
    ASSERT_EQ(Load({vxqtest::kSimPci}), c.loads ? 1u : 0u) << err_;
    if (c.loads) {
      EXPECT_EQ(HwModuleFile(0), c.file);
      EXPECT_TRUE(HwModuleSimulated(0));
      EXPECT_EQ(debug.All(), "");
    } else {
      // Not there: said so, with every file tried, not a guess at the device.
      EXPECT_EQ(std::string(err_), "Can't load module libvxqhw_pci.so: not found; tried " + c.tried);
      EXPECT_STREQ(HwModuleFile(0), "");
      // The debugger output names the files tried and the loader's reason.
      EXPECT_EQ(debug.All(), "Loading module libvxqhw_pci.so failed: tried " + c.tried + ": " + c.file +
                                 ": cannot open shared object file: No such file or directory\n");
    }
    FreeHwModules(1);
  }
  // A path given whole is taken as it stands, and is nobody's simulator folder.
  HwSimFolder[0] = '\0';
  const std::string whole = simDir + "/libvxqhw_pci.so";
  ASSERT_EQ(Load({whole.c_str()}), 1u) << err_;
  EXPECT_EQ(HwModuleFile(0), whole);
  EXPECT_FALSE(HwModuleSimulated(0));
}

TEST_F(HwBindingTest, MissingNamesGiveTheirOwnTextThroughTheLoader) {
  struct Case {
    const char* module;
    bool atLoad;         // the core binding misses it, else the group binding
    bool recordChannel;  // a channel has the record capability
    const char* text;
    bool pcmBoard = false;  // the board has PCM links
  } cases[] = {
      {"libvxqhw_nocore.so", true, false, "Init error: \"HwGetSerialNo()\" not found! DLL=libvxqhw_nocore.so!"},
      {"libvxqhw_nocoreip.so", true, false, "Init error:\"HwCloseIPChan()\" not found! DLL=libvxqhw_nocoreip.so!"},
      {"libvxqhw_nogroup.so", false, true, "Init error: \"HwStartRecord()\" not found! DLL=libvxqhw_nogroup.so!"},
      {"libvxqhw_nobusrec.so", false, true,
       "Init error: \"HwSetNoModuleChBusRec\" not found! DLL=libvxqhw_nobusrec.so"},
      {"libvxqhw_nofskecho.so", false, false,
       "Init error: \"HwSetFskEchoCancDelay()\" not found! DLL=libvxqhw_nofskecho.so!"},
      {"libvxqhw_notap.so", false, false, "Init error: \"HwStartRecBitFlow()\" not found! DLL=libvxqhw_notap.so!"},
      // The sixth of the ten PCM names: the five before it were found.
      {"libvxqhw_nopcm.so", false, false, "Init error: \"HwGetPcmTS16UseMode()\" not found! DLL=libvxqhw_nopcm.so!",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    if (c.atLoad) {
      ASSERT_EQ(Load({vxqtest::kSimPci, c.module}), 0u);
      EXPECT_STREQ(err_, c.text);
      EXPECT_EQ(GetLastErrCode(), 0);
      EXPECT_EQ(HwBindingTable[0].ModuleHandle, nullptr);
      VXQ_EXPECT_UNLOADED(ModuleFile(c.module));
      continue;
    }
    ASSERT_EQ(Load({c.module}), 1u) << err_;
    OpenBoards(1);
    if (c.recordChannel) SimApi(0u).SimSetCap(0, 2, HWCAP_RECORD, 1);
    if (c.pcmBoard) SimApi(0u).SimSetCap(0, -1, HWCAP_PCM_LINK, 1);
    EXPECT_EQ(BindHwFunctions(1, err_), 0u);
    EXPECT_STREQ(err_, c.text);
    char published[kLastErrMsgSize];
    CopyLastErrMsg(published);
    EXPECT_STREQ(published, c.text);
    // The modules stay loaded until the caller unloads them.
    EXPECT_NE(HwBindingTable[0].ModuleHandle, nullptr);
    FreeHwModules(1);
  }
}

TEST_F(HwBindingTest, NamesOfAGroupNotNeededAreNeverMissed) {
  // No record channel: the record group is never looked at.
  ASSERT_EQ(Load({"libvxqhw_nogroup.so"}), 1u) << err_;
  OpenBoards(1);
  ASSERT_EQ(BindHwFunctions(1, err_), 1u) << err_;
  EXPECT_EQ(BoundCount(0, HWG_RECORD), 0);
  FreeHwModules(1);
  // Nor the PCM group on a board without links.
  ASSERT_EQ(Load({"libvxqhw_nopcm.so"}), 1u) << err_;
  OpenBoards(1);
  ASSERT_EQ(BindHwFunctions(1, err_), 1u) << err_;
  EXPECT_EQ(BoundCount(0, HWG_PCM), 0);
}

TEST_F(HwBindingTest, AFileThatIsNoModuleFailsTheLoad) {
  ASSERT_EQ(Load({"libvxqhw_broken.so"}), 0u);
  EXPECT_STREQ(err_,
               "Can't load module libvxqhw_broken.so, the device does not exist, or the vxqboard.ko 's version is "
               "too low");
}

TEST_F(HwBindingTest, GroupsFollowTheChannelsCapabilities) {
  ASSERT_EQ(Load({vxqtest::kSimPerModel, vxqtest::kSimPerModel}), 1u) << err_;
  OpenBoards(2);
  SimApi sim(0u);
  // Board 0: record on one channel only, MP3 on another: no MP3 AGC pair,
  // which needs both on one channel. Board 1: nothing but what every board gets.
  sim.SimSetCap(0, 1, HWCAP_RECORD, 1);
  sim.SimSetCap(0, 1, HWCAP_REC_AGC, 1);
  sim.SimSetCap(0, 3, HWCAP_HW_MP3, 1);
  ASSERT_EQ(BindHwFunctions(2, err_), 1u) << err_;

  EXPECT_EQ(BoundCount(0, HWG_RECORD), GroupSize(HWG_RECORD));
  EXPECT_EQ(BoundCount(0, HWG_RECORD_AGC), GroupSize(HWG_RECORD_AGC));
  EXPECT_EQ(BoundCount(0, HWG_MP3_RECORD), GroupSize(HWG_MP3_RECORD));
  EXPECT_EQ(BoundCount(0, HWG_MP3_AGC), 0);
  EXPECT_EQ(BoundCount(0, HWG_RECORD_MIXER), 0);
  for (HwGroup g : {HWG_FSK_ECHO, HWG_TAP, HWG_BUS_RES}) {
    EXPECT_EQ(BoundCount(0, g), GroupSize(g));
    EXPECT_EQ(BoundCount(1, g), GroupSize(g));
  }
  for (int g = HWG_PLAY; g < HWG_COUNT; ++g) {
    if (g == HWG_FSK_ECHO || g == HWG_TAP || g == HWG_BUS_RES) continue;
    EXPECT_EQ(BoundCount(1, static_cast<HwGroup>(g)), 0) << "group " << g;
  }
}

TEST_F(HwBindingTest, GuardedWrappersAnswerTheirDefaultsWhenUnbound) {
  ASSERT_EQ(Load({vxqtest::kSimPerModel}), 1u) << err_;
  OpenBoards(1);
  ASSERT_EQ(BindHwFunctions(1, err_), 1u) << err_;
  SimApi sim(0u);
  sim.SimClearLogs();

  char mixer[16] = {};
  EXPECT_EQ(LTM_Join(7, 3, 1, 0, 2), -1);
  EXPECT_EQ(LTM_Exit(7, 3, 0, 2), -1);
  EXPECT_EQ(LTM_Connect(0, mixer, 7, 1, mixer, mixer), -1);
  LTM_CheckOut(0, mixer, 7, 1);
  HwSetIsToneFlag(0, 1, 1);
  for (const char* name : {"LTM_Join", "LTM_Exit", "LTM_Connect", "LTM_CheckOut", "HwSetIsToneFlag"}) {
    EXPECT_EQ(sim.SimCallCount(name), 0u) << name;
  }
  // The core guards too: an empty table answers without a call.
  FreeHwModules(1);
  EXPECT_EQ(HwGetCodecType(0, 0), -1);
  EXPECT_EQ(HwGetDisablePolarReverseFlag(0, 0), 0);
}

TEST_F(HwBindingTest, EachGroupFollowsItsOwnCondition) {
  using Setup = std::function<void(SimApi&)>;
  auto caps = [](std::vector<std::pair<int32_t, uint32_t>> list) -> Setup {
    return [list](SimApi& sim) {
      for (const auto& [ch, code] : list) ASSERT_EQ(sim.SimSetCap(0, ch, code, 1), 0);
    };
  };
  auto boardType = [](const char* type, Setup more) -> Setup {
    return [type, more](SimApi& sim) {
      ASSERT_EQ(sim.SimSetBoardValue(0, "BoardType", type), 0);
      more(sim);
    };
  };
  struct Row {
    const char* what;
    Setup setup;
    std::vector<HwFunctionId> bound;
    std::vector<HwFunctionId> unbound;
  } rows[] = {
      {"nothing: only the every-board groups",
       caps({}),
       {HWF_HwLinkResDsp, HWF_HwSetFskEchoCancDelay, HWF_HwSetVoxChSelect},
       {HWF_HwSetPlayDest, HWF_HwGetSlotNum, HWF_HwCont812Resistor, HWF_LTM_Join, HWF_HwGetHookFlag}},
      {"DTMF reception without play or record",
       caps({{2, HWCAP_RX_DTMF}}),
       {HWF_HwGetIsRcvDtmfOnIdle},
       {HWF_HwSetDSPF, HWF_HwGetHSRF}},
      {"play with DTMF reception",
       caps({{1, HWCAP_PLAY}, {3, HWCAP_RX_DTMF}}),
       {HWF_HwGetHSPF, HWF_HwGetDTMFStopPlayCharSet},
       {HWF_HwSetRecBack, HWF_HwSetBISPF, HWF_HwGetDfltRecCodec}},
      {"record mixer without AGC",
       caps({{0, HWCAP_RECORD}, {0, HWCAP_REC_MIXER}}),
       {HWF_HwGetNoModuleChBusRec, HWF_HwGetRecMixer},
       {HWF_HwSetRecAGC, HWF_HwSetRecListen}},
      {"GSM in hardware without plain record", caps({{1, HWCAP_HW_GSM}}), {HWF_HwSetGsmRecVolume}, {HWF_HwStartRecord}},
      {"a hook-switch channel without hook detection",
       [](SimApi& sim) { ASSERT_EQ(sim.SimSetChType(0, 1, 21), 0); },
       {HWF_HwGetHookFlag},
       {HWF_HwGetUserIsRcvDtmfOnIdle}},
      {"station ring generation", caps({{3, HWCAP_STATION_RING}}), {HWF_HwGetUserIsRcvDtmfOnIdle}, {HWF_HwGetHookFlag}},
      {"polarity state on board type 11",
       boardType("11", caps({{2, HWCAP_POLAR_STATE}})),
       {HWF_HwSetPolarState},
       {HWF_HwGetPolarRvrs}},
      {"unimodule state on board type 16",
       boardType("16", caps({{0, HWCAP_UNIMODULE_STATE}})),
       {HWF_HwSetPolarState},
       {}},
      {"polarity state on board type 5", boardType("5", caps({{2, HWCAP_POLAR_STATE}})), {}, {HWF_HwSetPolarState}},
      {"polarity reversal",
       boardType("12", caps({{1, HWCAP_POLAR_REVERSE}})),
       {HWF_HwGetPolarRvrs},
       {HWF_HwSetPolarState}},
      {"modem line: two serial entries",
       caps({{3, HWCAP_MODEM_LINE}}),
       {HWF_HwGetRTS, HWF_HwDetectCarry},
       {HWF_HwEnableCh, HWF_HwGetCTS, HWF_HwGetOH}},
      {"bus links and slots",
       caps({{0, HWCAP_BUS_LINK}, {1, HWCAP_BUS_SLOT}}),
       {HWF_LTM_CheckOut, HWF_HwGetSlotNum, HWF_HwCont812Resistor},
       {HWF_HwSetLinkFromBusVolume}},
      {"PCM links and identity asked of a channel",
       caps({{0, HWCAP_PCM_LINK}, {0, HWCAP_IDENTITY_WORD}}),
       {},
       {HWF_HwGetPcmNumber, HWF_HwGetBoardIdentityWord}},
      {"PCM links and identity of the board",
       caps({{-1, HWCAP_PCM_LINK}, {-1, HWCAP_IDENTITY_WORD}}),
       {HWF_HwGetPcmNumber, HWF_HwGetPcmMaxCh, HWF_HwGetBoardIdentityWord},
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_EQ(Load({vxqtest::kSimPerModel}), 1u) << err_;
    OpenBoards(1);
    SimApi sim(0u);
    row.setup(sim);
    ASSERT_EQ(BindHwFunctions(1, err_), 1u) << err_;
    for (HwFunctionId id : row.bound) EXPECT_TRUE(HwBound(0, id)) << kHwFunctionInfo[id].name;
    for (HwFunctionId id : row.unbound) EXPECT_FALSE(HwBound(0, id)) << kHwFunctionInfo[id].name;
    FreeHwModules(1);
  }
}

TEST_F(HwBindingTest, ABoardWithoutModuleBindsNothingFromTheProcess) {
  // A simulator loaded into the global scope by someone else: a board with
  // no module of its own must not pick its names up from there.
  void* global = dlopen(ModuleFile(vxqtest::kSimUsb).c_str(), RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(global, nullptr) << dlerror();
  ASSERT_EQ(HwBindingTable[0].ModuleHandle, nullptr);
  plat::CopyText(HwBindingTable[0].ModulePath, sizeof HwBindingTable[0].ModulePath, "none.so");
  EXPECT_EQ(BindHwCoreFunctions(1, err_), 0u);
  EXPECT_STREQ(err_, "Init error: \"HwInitBoard()\" not found! DLL=none.so!");
  for (HwEntry e : HwBindingTable[0].Entry) EXPECT_EQ(e, nullptr);
  dlclose(global);
}

TEST_F(HwBindingTest, ToneFlagOnlyOnPerModelModules) {
  ASSERT_EQ(Load({vxqtest::kSimPci, vxqtest::kSimPerModel}), 1u) << err_;
  OpenBoards(2);
  for (int b = 0; b < 2; ++b) SimApi(static_cast<uint32_t>(b)).SimSetCap(b, 0, HWCAP_TONE_ANALYZE, 1);
  ASSERT_EQ(BindHwFunctions(2, err_), 1u) << err_;
  EXPECT_NE(HwBindingTable[0].Entry[HWF_HwGetPeakBW], nullptr);
  EXPECT_EQ(HwBindingTable[0].Entry[HWF_HwSetIsToneFlag], nullptr);
  EXPECT_NE(HwBindingTable[1].Entry[HWF_HwSetIsToneFlag], nullptr);
}

TEST_F(HwBindingTest, BoardsNamingOneModuleShareOneInstance) {
  // A copy of the file under another path is a module of its own.
  char dir[] = "/tmp/vxq_hwcopy_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string copy = std::string(dir) + "/libvxqhw_copy.so";
  std::string cmd = "cp '" + ModuleFile(vxqtest::kSimPci) + "' '" + copy + "'";
  ASSERT_EQ(system(cmd.c_str()), 0);
  // A link to the file (as an install names the simulator) is the file.
  std::string link = std::string(dir) + "/libvxqhw_link.so";
  ASSERT_EQ(symlink(ModuleFile(vxqtest::kSimPci).c_str(), link.c_str()), 0);

  ASSERT_EQ(Load({vxqtest::kSimPci, copy.c_str(), vxqtest::kSimPci, link.c_str()}), 1u) << err_;
  void* shared = HwBindingTable[0].ModuleHandle;
  EXPECT_EQ(HwBindingTable[2].ModuleHandle, shared);
  EXPECT_EQ(HwBindingTable[3].ModuleHandle, shared);
  EXPECT_NE(HwBindingTable[1].ModuleHandle, shared);
  EXPECT_EQ(HwModuleUseCount(shared), 3);
  EXPECT_EQ(std::string(HwModuleFile(3)), ModuleFile(vxqtest::kSimPci));
  EXPECT_EQ(HwModuleUseCount(HwBindingTable[1].ModuleHandle), 1);
  EXPECT_STREQ(HwBindingTable[1].ModulePath, copy.c_str());

  // One simulator state per instance.
  SimApi a(0u), b(1u);
  a.SimReset();
  b.SimReset();
  ASSERT_EQ(a.SimSetValue(0, 0, "HwGetUserHookFilterTime", 11), 0);
  ASSERT_EQ(b.SimSetValue(0, 0, "HwGetUserHookFilterTime", 22), 0);
  int64_t v = 0;
  ASSERT_EQ(SimApi(2u).SimGetValue(0, 0, "HwGetUserHookFilterTime", &v), 1);
  EXPECT_EQ(v, 11);

  // The shared instance goes with its last board.
  FreeHwModules(1);
  EXPECT_TRUE(ModuleLoaded(ModuleFile(vxqtest::kSimPci)));
  FreeHwModules(4);
  VXQ_EXPECT_UNLOADED(ModuleFile(vxqtest::kSimPci));
  VXQ_EXPECT_UNLOADED(copy);
  unlink(link.c_str());
  unlink(copy.c_str());
  rmdir(dir);
}

}  // namespace
}  // namespace vxq
