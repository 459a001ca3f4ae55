#include "frame/config/system_config.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "frame/config/board_config.h"
#include "frame/config/debug_config.h"
#include "frame/api/last_error.h"
#include "frame/logs/log_mode.h"
#include "frame/config/signal_config.h"
#include "platform/debug_output.h"
#include "tests/support/ini_fixture.h"
#include "tests/support/last_error_text.h"
#include "voice/codec_module.h"

namespace vxq {
namespace {

using vxqtest::LastErrText;

// A valid one-board file; lines given first win over the defaults after them.
std::string ValidFile(const std::string& system = "", const std::string& board = "", const std::string& more = "") {
  return "[SystemConfig]\n" + system +
         "\nCreateDumpWhenCrash=0\nTotalBoards=1\nWhoSupplySysClock=0\n"
         "[BoardId=0]\n" +
         board + "\nBoardModel=VXQ-AT8\n[AppChToBoardChTable]\nTotalAppCh=8\n" + more;
}

std::string SystemHeader(const std::string& path) {
  return "Can not Start RiRuv-driver! config-file error: \n\n" + path + "\n[SystemConfig]\n";
}
std::string BoardHeader(const std::string& path, int board) {
  return "Starting RiRuv-driver failed because config-file error: \n\n" + path + "\n[BoardId=" + std::to_string(board) +
         "]\n";
}

enum class Header { kNone, kSystem, kBoard0, kBoard1 };

struct BadFile {
  const char* name;
  std::string text;
  Header header;
  std::string message;
};

TEST(ReadSystemConfigTest, BadFilesReportTheirExactText) {
  const std::string item = "0,1000,0,0,8,0,0,50,50,20,40,10,0,0,0,1,0,0,3";  // T1 and Param[18] both bad
  const std::string good = "0,1000,0,0,100,0,0,50,50,20,40,10,0,0,0,7,1,1,1";
  const std::string p16 = "0,1000,0,0,100,0,0,50,50,20,40,10,0,0,0,7,2,0,0";
  const BadFile cases[] = {
      {"TotalBoards absent", "[SystemConfig]\nCreateDumpWhenCrash=0\nWhoSupplySysClock=0\n", Header::kSystem,
       "\"TotalBoards=\" parameter must be specified!"},
      {"TotalBoards 0", ValidFile("TotalBoards=0"), Header::kSystem,
       "\"TotalBoards=0\" parameter error! valid range: 1-20"},
      {"TotalBoards 21", ValidFile("TotalBoards=21"), Header::kSystem,
       "\"TotalBoards=21\" parameter error! valid range: 1-20"},
      {"WhoSupplySysClock absent", "[SystemConfig]\nCreateDumpWhenCrash=0\nTotalBoards=1\n", Header::kSystem,
       "\"WhoSupplySysClock=\" must be properly specified!"},
      {"WhoSupplySysClock -2", ValidFile("WhoSupplySysClock=-2"), Header::kSystem,
       "\"WhoSupplySysClock=\" must be properly specified!"},
      {"WhoSupplySysClock TotalBoards+1", ValidFile("WhoSupplySysClock=2"), Header::kSystem,
       "\"WhoSupplySysClock=\" must be properly specified!"},
      {"SysIntTime 10ms", ValidFile("SysIntTime=10ms"), Header::kSystem,
       "\"SysIntTime=10ms\"  this parameter must be 8ms, can't be modified!"},
      {"RecordBufSize below 16384 with GSM", ValidFile("GsmCodecEnable=1\nRecordBufSize=8192"), Header::kSystem,
       "\"RecordBufSize=8192\" is at least 16384 while \"GsmCodecEnable\" is on!"},
      {"RecordBufSize below 16384, bus listen off", ValidFile("BusPlayListen=0\nRecordBufSize=8192"), Header::kSystem,
       "\"RecordBufSize=8192\" is at least 16384 while \"GsmCodecEnable\" is on!"},
      {"MaxPlayFileList -1", ValidFile("MaxPlayFileList=-1"), Header::kSystem,
       "\"MaxPlayFileList=4294967295\"  parameter is out ot range ! valid range: 0-65535"},
      {"MaxWaitDialToneTime 31", ValidFile("MaxWaitDialToneTime=31"), Header::kSystem,
       "\"MaxWaitDialToneTime=31\" parameter error! valid range: 0-30"},
      {"BusyTonePeriod 150", ValidFile("BusyTonePeriod=700,150"), Header::kSystem,
       "\"BusyTonePeriod=700,150\"  parameter is out of range!"},
      {"second ring-back bad with the second analyser",
       ValidFile("Enable2ndToneAnalyzer=1\n2ndRingEchoTonePara=100,100"), Header::kSystem,
       "\"2ndRingEchoTonePara=100,100\"  parameter out of range!"},
      {"the first bad value wins", ValidFile("SysIntTime=10ms\nTotalBoards=0"), Header::kSystem,
       "\"TotalBoards=0\" parameter error! valid range: 1-20"},
      {"Mp3EncodingBitRate 4", ValidFile("Mp3EncodingBitRate=4"), Header::kSystem,
       "\"Mp3EncodingBitRate=4\" parameter error! Mp3EncodingBitRate must be 1,2 or 3!"},
      {"HookEngyConfigMulti 1", ValidFile("HookEngyConfigMulti=1"), Header::kSystem,
       "\"HookEngyConfigMulti=1\"  parameter is out ot range! valid range: 2-65535"},
      {"TonePara F2 without bandwidth", ValidFile("TonePara=450,80,500,0,50"), Header::kSystem,
       "\"TonePara=450,80,500,0,50\"  parameter out of range!"},
      {"2ndIsBusyToneDetermineCount 11", ValidFile("2ndIsBusyToneDetermineCount=11"), Header::kSystem,
       "\"2ndIsBusyToneDetermineCount=11\"  parameter out of range!"},
      {"WaitAfterDialTime 15", ValidFile("WaitAfterDialTime=15"), Header::kSystem,
       "\"WaitAfterDialTime=15\" parameter error! valid range: 16-60000"},
      {"second appointed tone bad with the second analyser",
       ValidFile("Enable2ndToneAnalyzer=1\n2ndAppointedTonePara=2000,7000"), Header::kSystem,
       "\"2ndAppointedTonePara=2000,7000\"  parameter out of range!"},
      {"AppointedTonePara on 10", ValidFile("AppointedTonePara=10,2000"), Header::kSystem,
       "\"AppointedTonePara=10,2000\"  parameter out of range!"},
      {"CCIREnableDetector 2", ValidFile("CCIREnableDetector=2"), Header::kSystem,
       "\"CCIREnableDetector=2\"  parameter out of range!"},
      {"VoiceFreqF1Para time 2000", ValidFile("VoiceFreqF1Para=1100,80,50,2000"), Header::kSystem,
       "\"VoiceFreqF1Para=1100,80,50,2000\"  parameter out of range!"},
      {"VoiceOnDetermineTime 1025", ValidFile("VoiceOnDetermineTime=1025"), Header::kSystem,
       "\"VoiceOnDetermineTime=1025\"  parameter is out of range!"},
      {"IsDialToneDetermineTime past 16 bits", ValidFile("IsDialToneDetermineTime=1048576"), Header::kSystem,
       "\"IsDialToneDetermineTime=1048576\"  parameter out of range!"},
      {"2ndIsAppointedToneDetermineTime past 16 bits", ValidFile("2ndIsAppointedToneDetermineTime=65536"),
       Header::kSystem, "\"2ndIsAppointedToneDetermineTime=65536\"  parameter out of range!"},
      {"VoiceOffDetermineTime past 16 bits", ValidFile("VoiceOffDetermineTime=70000"), Header::kSystem,
       "\"VoiceOffDetermineTime=70000\"  parameter is out of range!"},
      {"MinimumVoiceDetermineEnergy 699", ValidFile("MinimumVoiceDetermineEnergy=699"), Header::kSystem,
       "\"MinimumVoiceDetermineEnergy=699\"  parameter out of range!"},
      {"DtmfCallerIDStyleLength 30", ValidFile("DtmfCallerIDStyleLength=30"), Header::kSystem,
       "\"DtmfCallerIDStyleLength=30\"  parameter is out of range!"},
      {"EventInterfaceType 2", ValidFile("EventInterfaceType=2"), Header::kSystem,
       "\"EventInterfaceType=2\"  parameter out of range!"},
      {"MaxToneDetectorItem 51", ValidFile("MaxToneDetectorItem=51"), Header::kNone,
       "\"MaxToneDetectorItem=51\"  parameter out of range!"},
      {"tone item failing T1 and Param[18]", ValidFile("MaxToneDetectorItem=1\nToneDetectorItem[0]=" + item),
       Header::kNone, "\"ToneDetectorItem[0]=" + item + "\"  parameter out of range!\nDetail:Param[18] >= 2"},
      {"tone item absent: the default fails several checks, the last is reported, cut to 99 characters",
       ValidFile("MaxToneDetectorItem=1"), Header::kNone,
       "\"ToneDetectorItem[0]=0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\"  parameter out of range!\nDetail:Param[15]==0 || "
       "Param[15]==4 || Param[15]==5 || Param[15]==6  || (Param[15]>=0xa && Param[15]<=0x1f"},
      {"tone item mode 3", ValidFile("MaxToneDetectorItem=1\nToneDetectorItem[0]=3,0"), Header::kNone,
       "\"ToneDetectorItem[0]=3,0\"  parameter out of range!\nDetail:Tone Detect Mode >= 3"},
      {"tone item Param[16] 2",
       ValidFile("MaxToneDetectorItem=2\nToneDetectorItem[0]=" + good + "\nToneDetectorItem[1]=" + p16), Header::kNone,
       "\"ToneDetectorItem[1]=" + p16 + "\"  parameter out of range!\nDetail:Param[16] > 0"},
      {"LogMaxKeep 0", ValidFile("", "", "[DebugView]\nLogMaxKeep=0\n"), Header::kNone,
       "\"LogMaxKeep=0\"  parameter out of range!"},
      {"ApiLogEnable 6", ValidFile("", "", "[DebugView]\nApiLogEnable=6\n"), Header::kNone,
       "\"ApiLogEnable=6\"  parameter out of range!"},
      {"no section for board 1",
       "[SystemConfig]\nCreateDumpWhenCrash=0\nTotalBoards=2\nWhoSupplySysClock=0\n[BoardId=0]\nBoardModel=VXQ-AT8\n"
       "[AppChToBoardChTable]\nTotalAppCh=8\n",
       Header::kBoard1, "\nBoardModel= config-item must be specified!"},
      {"TotalAppCh 20001", ValidFile("", "", "").replace(ValidFile().find("TotalAppCh=8"), 12, "TotalAppCh=20001"),
       Header::kBoard0, "\"TotalAppCh=20001\"  parameter out of range!"},
      {"VoiceEnergyMinValue 0", ValidFile("", "VoiceEnergyMinValue=0"), Header::kBoard0,
       "\nVoiceEnergyMinValue= config-item must be specified!"},
      {"unknown model", ValidFile("", "BoardModel=VXQ-NOPE"), Header::kBoard0,
       "BoardModel=VXQ-NOPE\n\n specified board model is not supported!"},
      {"SIP-only board without ProtocolType", ValidFile("", "BoardModel=VXQ-SIP120"), Header::kBoard0,
       "VXQ-SIP cards support sip only,ProtocolType must =1 or 2!"},
      {"SIP-only board with ProtocolType 0", ValidFile("", "BoardModel=VXQ-SIP120\nProtocolType=0"), Header::kBoard0,
       "VXQ-SIP cards support sip only,ProtocolType must =1 or 2!"},
  };
  for (const BadFile& c : cases) {
    SCOPED_TRACE(c.name);
    vxqtest::TempDir dir;
    const std::string path = dir.Write("ZkConfig.ini", c.text);
    SetLastErrCode(5);
    EXPECT_EQ(ReadSystemConfig(path.c_str()), 0u);
    std::string header;
    if (c.header == Header::kSystem) header = SystemHeader(path);
    if (c.header == Header::kBoard0) header = BoardHeader(path, 0);
    if (c.header == Header::kBoard1) header = BoardHeader(path, 1);
    EXPECT_EQ(LastErrText(), header + c.message);
    EXPECT_EQ(GetLastErrCode(), 0);
  }
}

TEST(ReadSystemConfigTest, AcceptedEdgesOfTheBadFiles) {
  const std::string accepted[] = {
      ValidFile("WhoSupplySysClock=-1"),
      ValidFile("WhoSupplySysClock=1"),  // TotalBoards: no clock master
      ValidFile("SysIntTime=8"),
      ValidFile("MaxToneDetectorItem=0"),
      ValidFile("RecordBufSize=16384\nGsmCodecEnable=1"),
      ValidFile("PlayBufSize=16777216\nRecordBufSize=16777216"),
      ValidFile("", "BoardModel=VXQ-SIP120\nProtocolType=2"),
      ValidFile("Enable2ndToneAnalyzer=0\n2ndRingEchoTonePara=100,100"),
      ValidFile("", "", "[DebugView]\nLogMaxKeep=-1\nApiLogCreateMode=1\nApiLogEnable=6\n"),
  };
  for (const std::string& text : accepted) {
    SCOPED_TRACE(text);
    vxqtest::TempDir dir;
    const std::string path = dir.Write("ZkConfig.ini", text);
    EXPECT_EQ(ReadSystemConfig(path.c_str()), 1u) << LastErrText();
    EXPECT_EQ(LastErrText(), "");
  }
}

TEST(ReadSystemConfigTest, LongTextIsCutTo299Characters) {
  vxqtest::TempDir dir;
  const std::string path = dir.Write(std::string(200, 'n') + ".ini", ValidFile("TotalBoards=21"));
  ASSERT_EQ(ReadSystemConfig(path.c_str()), 0u);
  const std::string full = SystemHeader(path) + "\"TotalBoards=21\" parameter error! valid range: 1-20";
  ASSERT_GT(full.size(), 299u);
  EXPECT_EQ(LastErrText(), full.substr(0, 299));
}

TEST(ReadSystemConfigTest, BundledConfigurationIsValid) {
  const std::string path = std::string(VXQ_SOURCE_DIR) + "/config/ZkConfig.ini";
  SetLastErrMsgText("left over");
  ASSERT_EQ(ReadSystemConfig(path.c_str()), 1u) << LastErrText();
  EXPECT_EQ(LastErrText(), "");
  EXPECT_EQ(TotalBoards, 5);
  EXPECT_EQ(WhoSupplySysClock, 0);
  EXPECT_EQ(BoardModelClass[0], 5u);
  EXPECT_EQ(BoardModelClass[1], 6u);
  EXPECT_EQ(BoardModelClass[2], 11u);  // the E1 board of the SS1 call
  EXPECT_EQ(BoardModelClass[3], 5u);   // the soft-fax board of the fax
  EXPECT_EQ(BoardModelClass[4], 22u);  // the IP board of the SIP call
  EXPECT_STREQ(HwModulePath[0], "libvxqhw_pci.so");
  EXPECT_STREQ(HwModulePath[1], "libvxqhw_pci.so");
  EXPECT_STREQ(HwModulePath[2], "libvxqhw_pci.so");
  EXPECT_STREQ(HwModulePath[3], "libvxqhw_pci.so");
  EXPECT_EQ(IpProtocolTypeTable[0], -1);
  EXPECT_EQ(IpProtocolTypeTable[4], 1);  // SIP
  EXPECT_EQ(BoardTable[0].AutoRecAgcSwitch, 65535u);
  EXPECT_EQ(VoiceEnergyMinValue[1], 100000u);
}

// Sizes beyond what a channel's buffers can take are cut to the largest
// one, never refused, and the cut shows in the API log.
TEST(ReadSystemConfigTest, OversizedPlayAndRecordBuffersAreCutAndTheCutIsLogged) {
  struct Case {
    const char* keys;
    uint32_t play, record;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"PlayBufSize=16777729", 16777216, 32768,
       {"Vxq_j8: Warning \"PlayBufSize=16777729\" too large, 16777216 used\n"}},
      {"RecordBufSize=2147483647\nGsmCodecEnable=1", 131072, 16777216,
       {"Vxq_j8: Warning \"RecordBufSize=2147483647\" too large, 16777216 used\n"}},
      {"PlayBufSize=16777216\nRecordBufSize=16777215", 16777216, 16776704, {}},  // within: no cut
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    vxqtest::TempDir dir;
    const std::string path = dir.Write("ZkConfig.ini", ValidFile(c.keys, "", "[DebugView]\nApiLogEnable=1\n"));
    plat::DebugCapture debug;
    ASSERT_EQ(ReadSystemConfig(path.c_str()), 1u) << LastErrText();
    EXPECT_EQ(LastErrText(), "");
    EXPECT_EQ(PlayBufSize, c.play);
    EXPECT_EQ(RecordBufSize, c.record);
    EXPECT_EQ(debug.Lines(), c.lines);
  }
}

struct Conversion {
  const char* name;
  std::string text;
  std::function<int64_t()> value;
  int64_t expected;
};

TEST(ReadSystemConfigTest, ConversionsOfTheStoredValues) {
  const std::string swapItem = "1,440,480,0,100,100,0,50,50,20,40,10,0,5,100,1,0,0,0";
  const Conversion cases[] = {
      {"PlayBufSize rounded down to 512", ValidFile("PlayBufSize=5000"), [] { return PlayBufSize; }, 4608},
      {"PlayBufSize floor", ValidFile("PlayBufSize=100"), [] { return PlayBufSize; }, 4096},
      {"PlayBufSize default", ValidFile(), [] { return PlayBufSize; }, 131072},
      {"RecordBufSize floor then rounding", ValidFile("RecordBufSize=5000"), [] { return RecordBufSize; }, 4608},
      {"RecPlayTimer raised to 50", ValidFile("RecPlayTimer=20ms"), [] { return RecPlayTimer; }, 50},
      {"RecPlayTimer cut to 500", ValidFile("RecPlayTimer=1000"), [] { return RecPlayTimer; }, 500},
      {"RecPlayTimer without a number", ValidFile("RecPlayTimer=abc"), [] { return RecPlayTimer; }, 50},
      {"RecPlayTimer default", ValidFile(), [] { return RecPlayTimer; }, 100},
      {"DefaultTxDelayTime ms to ticks", ValidFile("DefaultTxDelayTime=2000"), [] { return DefaultTxDelayTime; }, 250},
      {"MaxWaitDialToneTime seconds to ticks", ValidFile("MaxWaitDialToneTime=5"), [] { return MaxWaitDialToneTime; },
       625},
      {"MaxWaitAutoDialAnswerTime keeps 16 bits of seconds", ValidFile("MaxWaitAutoDialAnswerTime=65537"),
       [] { return MaxWaitAutoDialAnswerTime; }, 125},
      {"VoiceOnDetermineTime to 16-ms units", ValidFile("VoiceOnDetermineTime=1024"),
       [] { return VoiceOnDetermineTime; }, 64},
      {"IsDialToneDetermineTime at its 16-bit top", ValidFile("IsDialToneDetermineTime=65535"),
       [] { return IsDialToneDetermineTime; }, 4095},
      {"HookValidEngyCnt to 16-ms units", ValidFile("HookValidEngyCnt=48"), [] { return HookValidEngyCnt; }, 3},
      {"AMDTimeOut default in 16-ms units", ValidFile(), [] { return AMDTimeOut; }, 4375},
      {"MaxWaitVocAfterEcho seconds to 16-ms units", ValidFile(), [] { return MaxWaitVocAfterEcho; }, 620},
      {"MaxEventPerChannel 0", ValidFile("MaxEventPerChannel=0"), [] { return MaxEventPerChannel; }, 101},
      {"MaxEventPerChannel 20", ValidFile("MaxEventPerChannel=20"), [] { return MaxEventPerChannel; }, 21},
      {"MaxEventPerChannel largest", ValidFile("MaxEventPerChannel=2147483647"), [] { return MaxEventPerChannel; },
       2147483648LL},
      {"DefaultEventOutput 3", ValidFile("DefaultEventOutput=3"), [] { return DefaultEventOutput; }, 1},
      {"DefaultEventOutput 2", ValidFile("DefaultEventOutput=2"), [] { return DefaultEventOutput; }, 2},
      {"voiceFormat 0 is A-law", ValidFile("voiceFormat=0"), [] { return CodecFormat; }, 6},
      {"voiceFormat 5 is mu-law", ValidFile("voiceFormat=5"), [] { return CodecFormat; }, 7},
      {"TxDtmfBufSize floor", ValidFile("TxDtmfBufSize=10"), [] { return TxDtmfBufSize; }, 50},
      {"TxDtmfBufSize narrowed before the floor", ValidFile("TxDtmfBufSize=65536"), [] { return TxDtmfBufSize; }, 50},
      {"RxDtmfBufSize 0", ValidFile("RxDtmfBufSize=0"), [] { return RxDtmfBufSize; }, 200},
      {"DtmfCallerIDInterTimeOut floor", ValidFile("DtmfCallerIDInterTimeOut=100"),
       [] { return DtmfCallerIDInterTimeOut; }, 300},
      {"DefaultTxFlashChar empty", ValidFile("DefaultTxFlashChar="), [] { return DefaultTxFlashChar; }, '!'},
      {"DefaultTxFlashChar first character", ValidFile("DefaultTxFlashChar=#*"), [] { return DefaultTxFlashChar; },
       '#'},
      {"ring filter without a comma keeps the default off count", ValidFile("RingDetectFilterPara=9"),
       [] { return RingDetectFilterPara[0] * 1000 + RingDetectFilterPara[1]; }, 9040},
      {"ring-back on bounds", ValidFile("RingEchoTonePara=1000,4000"),
       [] { return RingEchoTone.OnLow * 1000 + RingEchoTone.OnHigh; }, 50075},
      {"ring-back off bounds", ValidFile("RingEchoTonePara=1000,4000"),
       [] { return RingEchoTone.OffLow * 1000 + RingEchoTone.OffHigh; }, 200300},
      {"ring-back sum of upper bounds", ValidFile("RingEchoTonePara=1000,4000"), [] { return RingEchoTone.HighSum; },
       375},
      {"RingEndZadTime derived from the ring-back tone", ValidFile(), [] { return RingEndZadTime; }, 750},
      {"RingEndZadTime given in ms", ValidFile("RingEndZadTime=800"), [] { return RingEndZadTime; }, 100},
      {"second ring-back falls back without the second analyser", ValidFile("2ndRingEchoTonePara=100,100"),
       [] { return SecondRingEchoTone.On * 1000 + SecondRingEchoTone.Off; }, 62250},
      {"second appointed tone falls back without the second analyser", ValidFile("2ndAppointedTonePara=1,1"),
       [] { return SecondAppointedTone.On * 1000 + SecondAppointedTone.Off; }, 125125},
      {"appointed tone in 16-ms units", ValidFile("AppointedTonePara=160,3200"),
       [] { return AppointedTone.On * 1000 + AppointedTone.OffHigh; }, 10240},
      {"two busy periods", ValidFile("BusyTonePeriod=350,350"),
       [] { return BusyTone.Count * 1000 + BusyTone.HalfHigh[1]; }, 2013},
      {"mode-1 tone item: F1 and F2 swapped", ValidFile("MaxToneDetectorItem=1\nToneDetectorItem[0]=" + swapItem),
       [] { return ToneDetectorItems[0].F1 * 1000 + ToneDetectorItems[0].F2; }, 480440},
      {"tone item times to 16-ms units", ValidFile("MaxToneDetectorItem=1\nToneDetectorItem[0]=" + swapItem),
       [] { return ToneDetectorItems[0].T1 * 1000 + ToneDetectorItems[0].Param14; }, 6006},
      {"ConfigPci sets the interrupt board and number", ValidFile("ConfigPci=1\nWhoApplySysInt=5\nSysIntNo=9"),
       [] { return WhoApplySysInt * 100 + SysIntNo; }, 3},
      {"channel range in hex", ValidFile("", "", "[DebugView]\nApiLogSetChRange=0x10..0x1F\n"),
       [] { return ApiLogRange.chMin.load() * 1000 + ApiLogRange.chMax.load(); }, 16031},
      {"event range absent is unbounded", ValidFile(),
       [] { return ApiLogRange.evMin.load() * 1000 + ApiLogRange.evMax.load(); }, -1001},
      {"ApiLogEnable sets the log mode", ValidFile("", "", "[DebugView]\nApiLogEnable=2\n"),
       [] { return LogMode.load(); }, 2},
      {"per-channel API logs leave the mode to the log writer",
       ValidFile("", "", "[DebugView]\nApiLogCreateMode=1\nApiLogEnable=2\n"), [] { return LogMode.load(); }, 0},
      {"ring counts: fewer than 16 leave the rest 0", ValidFile("", "ChToRingingOnRingCnt=3,4"),
       [] { return BoardTable[0].ChToRingingOnRingCnt[1] * 100 + BoardTable[0].ChToRingingOnRingCnt[2]; }, 400},
      {"AutoRecAgcSwitch keeps 16 bits", ValidFile("", "AutoRecAgcSwitch=65540"),
       [] { return BoardTable[0].AutoRecAgcSwitch; }, 4},
      {"codec board: the module is tried once", ValidFile("", "BoardModel=VXQ-GSM8"), [] { return CodecModuleReady; }, 1},
      {"IP board protocol type", ValidFile("", "BoardModel=VXQ-IP60\nProtocolType=1"),
       [] { return IpProtocolTypeTable[0]; }, 1},
  };
  for (const Conversion& c : cases) {
    SCOPED_TRACE(c.name);
    vxqtest::TempDir dir;
    const std::string path = dir.Write("ZkConfig.ini", c.text);
    ClearConfigValues();
    ClearBoardTable();
    ASSERT_EQ(ReadSystemConfig(path.c_str()), 1u) << LastErrText();
    EXPECT_EQ(c.value(), c.expected);
  }
}

TEST(ReadSystemConfigTest, RangeWithoutDotsLeavesTheClearedRange) {
  vxqtest::TempDir dir;
  const std::string path = dir.Write("ZkConfig.ini", ValidFile("", "", "[DebugView]\nApiLogSetChRange=5\n"));
  ClearConfigValues();
  ASSERT_EQ(ReadSystemConfig(path.c_str()), 1u) << LastErrText();
  EXPECT_EQ(ApiLogRange.chMin.load(), 0);
  EXPECT_EQ(ApiLogRange.chMax.load(), 0);
}

TEST(ReadSystemConfigTest, LogFilePathResolution) {
  vxqtest::TempDir dir;
  const std::string base = dir.Path() + "/logs";
  std::string path = dir.Write("a.ini", ValidFile("", "", "[DebugView]\nLogFilePath=" + base + "\n"));
  ASSERT_EQ(ReadSystemConfig(path.c_str()), 1u) << LastErrText();
  EXPECT_EQ(std::string(LogBaseDir), base);

  path = dir.Write("b.ini", ValidFile("", "", "[DebugView]\nLogFilePath=" + std::string(201, 'x') + "\n"));
  ASSERT_EQ(ReadSystemConfig(path.c_str()), 0u);
  EXPECT_EQ(LastErrText(), "\"LogFilePath=" + std::string(201, 'x') + "\"  parameter out of range!");

  // A plain name that would not fit beside a deep current folder is refused, not made cut short.
  const std::string deep = dir.Path() + "/" + std::string(80, 'd');
  ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
  const std::string name(200, 'n');
  path = dir.Write("d.ini", ValidFile("", "", "[DebugView]\nLogFilePath=" + name + "\n"));
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(deep.c_str()), 0);
  const uint32_t read = ReadSystemConfig(path.c_str());
  ASSERT_EQ(chdir(previous), 0);
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(LastErrText(),
            "\"LogFilePath=" + name +
                "\"  parameter out of range! Create log directory failed! Error code=" + std::to_string(ENAMETOOLONG));
  EXPECT_TRUE(std::filesystem::is_empty(deep));

  path = dir.Write("c.ini", ValidFile("", "", "[DebugView]\nLogFilePath=" + dir.Path() + "/no/such\n"));
  ASSERT_EQ(ReadSystemConfig(path.c_str()), 0u);
  EXPECT_EQ(LastErrText(), "\"LogFilePath=" + dir.Path() +
                               "/no/such\"  parameter out of range! Create log directory failed! Error code=2");

  // A drive letter names the root; a drive path its folder from the root.
  path = dir.Write("e.ini", ValidFile("", "", "[DebugView]\nLogFilePath=C:\\\n"));
  ASSERT_EQ(ReadSystemConfig(path.c_str()), 1u) << LastErrText();
  EXPECT_EQ(std::string(LogBaseDir), "/");
  std::string windows = "D:" + base;
  for (char& c : windows) c = c == '/' ? '\\' : c;
  path = dir.Write("f.ini", ValidFile("", "", "[DebugView]\nLogFilePath=" + windows + "\n"));
  ASSERT_EQ(ReadSystemConfig(path.c_str()), 1u) << LastErrText();
  EXPECT_EQ(std::string(LogBaseDir), base);
}

}  // namespace
}  // namespace vxq
