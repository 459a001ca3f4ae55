// The fax control and query exports: which channels they take, their
// argument checks, texts and codes, and what they read and set.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "fax/fax_engine.h"
#include "fax/fax_record.h"
#include "frame/tables/channel_record.h"
#include "platform/debug_output.h"
#include "tests/support/fax_fixture.h"

namespace {

using vxqtest::LastErrText;

class FaxApiTest : public vxqtest::FaxTest {
 protected:
  FaxApiTest() : FaxTest("faxapi") {}
  void SetUp() override {
    FaxTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartFax());
  }
  void TearDown() override {
    TqmSetDV(0);
    FaxTest::TearDown();
  }
  static vxq::FaxRecord& Fax(int32_t ch) { return vxqtest::SimDriverTest::Ch(ch)->Fax; }
  // A known last error (code 2) to see that a refusal leaves the code.
  static void KnownError() { TqmGetChState(99); }
};

uint16_t g_state = 0;
char g_text[100];
uint32_t g_w1, g_w2, g_w3;

struct Checked {
  const char* name;
  std::function<int32_t(int32_t)> call;
};

// The exports with the soft-fax check refuse a FAX_CH channel: -1, code 3,
// the text, and the error line written without the channel.
TEST_F(FaxApiTest, ExportsWithTheSoftFaxCheckRefuseAFaxChannel) {
  const std::vector<Checked> checked = {
      {"TqmFaxStop", TqmFaxStop},
      {"TqmFaxCheckEnd", TqmFaxCheckEnd},
      {"TqmFaxGetChState", [](int32_t ch) { return TqmFaxGetChState(ch, &g_state); }},
      {"TqmFaxGetChStateMsg", [](int32_t ch) { return TqmFaxGetChStateMsg(ch, g_text); }},
      {"TqmFaxGetPages", TqmFaxGetPages},
      {"TqmFaxGetSpeed", TqmFaxGetSpeed},
      {"TqmFaxSetID", [](int32_t ch) { return TqmFaxSetID(ch, "me"); }},
      {"TqmFaxGetID", [](int32_t ch) { return TqmFaxGetID(ch, g_text); }},
      {"TqmFaxGetDcnTag", TqmFaxGetDcnTag},
      {"TqmFaxGetMode", [](int32_t ch) { return TqmFaxGetMode(ch, &g_w1, &g_w2, &g_w3); }},
      {"TqmFaxSetTransMode", [](int32_t ch) { return TqmFaxSetTransMode(ch, 1); }},
      {"TqmFaxGetRcvBytes", TqmFaxGetRcvBytes},
      {"TqmFaxGetSendBytes", TqmFaxGetSendBytes},
      {"TqmFaxGetAllBytes", TqmFaxGetAllBytes},
      {"TqmFaxGetFailReason", TqmFaxGetFailReason},
  };
  plat::DebugCapture debug;
  TqmSetDV(1);
  for (const Checked& c : checked) {
    SCOPED_TRACE(c.name);
    debug.Clear();
    EXPECT_EQ(c.call(4), -1);
    const std::vector<std::string> lines = debug.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("<API> ", 0), 0u) << lines[0];  // no " ch=0004 " before it
    EXPECT_NE(lines[0].find("return=ERROR: Ch=4 not SOFTFAX_CH!"), std::string::npos) << lines[0];
    EXPECT_EQ(TqmGetLastErrCode(), 3);
    EXPECT_EQ(LastErrText(), "Error channel Type, Not SOFTFAX_CH!");
  }
  // The three that take a FAX_CH channel too.
  EXPECT_EQ(TqmFaxSetHangup(4, 0), 0);
  EXPECT_EQ(Fax(4).HangupAfterFax.load(), 0u);
  EXPECT_EQ(TqmFaxSetSendMode(4, 1), 0);
  EXPECT_EQ(Fax(4).SendFine.load(), 1u);
  EXPECT_EQ(TqmFaxStartReceive(4, Path("r.tif").c_str()), 0);
}

struct NameCase {
  std::string name;
  int32_t result;
  int32_t code;  // -1: unchanged
  std::string text;
  int32_t format;
};

TEST_F(FaxApiTest, TheReceiveFileName) {
  const std::string long259 = Path(std::string(259 - Path("").size(), 'n'));
  const std::string long260 = long259 + "f";
  const std::vector<NameCase> cases = {
      {Path("a.TIFF"), 0, -1, "", 1},
      {Path("b.tif"), 0, -1, "", 1},
      {Path("c.Fax"), 0, -1, "", 0},
      {Path("d.doc"), -1, -1, "No support " + Path("d.doc") + " file type", -1},
      {"a.t", -1, 8, "FaxCh0 TqmFaxStartSend File is NULL ", -1},
      {"", -1, 8, "FaxCh0 TqmFaxStartSend File is NULL ", -1},
      {long260, -1, 8, "Length of filename must less than 260", -1},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name.size() > 40 ? std::to_string(c.name.size()) : c.name);
    KnownError();
    EXPECT_EQ(TqmFaxStartReceive(0, c.name.c_str()), c.result);
    if (c.result == 0) {
      EXPECT_EQ(Fax(0).FileFormat, c.format);
      EXPECT_STREQ(Fax(0).RecvFileName, c.name.c_str());
      ASSERT_EQ(TqmFaxStop(0), 0);
      ASSERT_GE(UntilState(0, 0, 10), 0);
      continue;
    }
    EXPECT_EQ(TqmGetLastErrCode(), c.code < 0 ? 2 : c.code);
    EXPECT_EQ(LastErrText(), c.text);
    EXPECT_EQ(TqmGetChState(0), 0);
  }
  EXPECT_EQ(TqmFaxStartReceive(0, nullptr), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
}

// A start on a running channel leaves the running fax alone.
TEST_F(FaxApiTest, ABusyChannelKeepsItsFax) {
  ASSERT_EQ(TqmFaxStartReceive(1, Path("first.fax").c_str()), 0);
  EXPECT_EQ(TqmFaxStartReceive(1, Path("second.tif").c_str()), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 6);
  EXPECT_EQ(LastErrText(), "Fax Ch Is Busy");
  EXPECT_STREQ(Fax(1).RecvFileName, Path("first.fax").c_str());
  EXPECT_EQ(Fax(1).FileFormat, 0);
  // A channel whose buffer could not be had takes no fax.
  Fax(2).Usable = 0;
  EXPECT_EQ(TqmFaxStartReceive(2, Path("x.tif").c_str()), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 6);
  EXPECT_EQ(LastErrText(), "Fax channel not usable!");
  EXPECT_EQ(TqmGetChState(2), 0);
  Fax(2).Usable = 1;
  // The engine was started once.
  EXPECT_EQ(vxq::InitFaxEngine(), 0);
}

TEST_F(FaxApiTest, IdentitiesSpeedAndModes) {
  const std::string id20(20, 'i');
  EXPECT_EQ(TqmFaxSetID(0, id20.c_str()), 0);
  EXPECT_STREQ(Fax(0).LocalId, id20.c_str());
  KnownError();
  EXPECT_EQ(TqmFaxSetID(0, (id20 + "j").c_str()), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  EXPECT_EQ(LastErrText(), "Length of myid must less than or equal to 20");
  EXPECT_EQ(TqmFaxSetID(0, nullptr), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  EXPECT_STREQ(Fax(0).LocalId, id20.c_str());

  char id[21] = "untouched";
  ASSERT_EQ(TqmFaxStartReceive(0, Path("i.tif").c_str()), 0);
  EXPECT_EQ(TqmFaxGetID(0, id), 0);
  EXPECT_STREQ(id, " ");
  KnownError();
  EXPECT_EQ(TqmFaxGetID(0, nullptr), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 2);
  EXPECT_EQ(LastErrText(), "#0 TqmFaxGetID ID is NULL!");

  // The maximum speed: four values only, the code left as it was otherwise.
  KnownError();
  for (int32_t bad : {7200, 2400}) {
    TqmFaxSetMaxSpeed(bad);
    EXPECT_EQ(vxq::FaxMaxSpeed.load(), 9600u);
    EXPECT_EQ(TqmGetLastErrCode(), 2);
    EXPECT_EQ(LastErrText(), "parameter out of range");
  }
  TqmFaxSetMaxSpeed(14400);
  EXPECT_EQ(vxq::FaxMaxSpeed.load(), 14400u);

  // Modes: ECM on and off (result 1), the send resolution by bit 0.
  EXPECT_EQ(TqmFaxSetTransMode(0, 5), 1);
  EXPECT_EQ(Fax(0).Ecm.EcmEnabled.load(), 1u);
  EXPECT_EQ(TqmFaxSetTransMode(0, 0), 1);
  EXPECT_EQ(Fax(0).Ecm.EcmMode.load(), 0u);
  EXPECT_EQ(TqmFaxSetSendMode(0, 2), 0);
  EXPECT_EQ(Fax(0).SendFine.load(), 0u);
  EXPECT_EQ(TqmFaxSetSendMode(0, 3), 0);
  EXPECT_EQ(Fax(0).SendFine.load(), 1u);

  // The mode of a running fax, and of an idle channel (nothing written).
  Fax(0).RecvFine = 1;
  Fax(0).Ecm.EcmInUse = 1;
  uint32_t dir = 9, mode = 9, ecm = 9;
  EXPECT_EQ(TqmFaxGetMode(0, &dir, &mode, &ecm), 1);
  EXPECT_EQ(dir, 0u);
  EXPECT_EQ(mode, 1u);
  EXPECT_EQ(ecm, 1u);
  EXPECT_EQ(TqmFaxGetMode(0, nullptr, &mode, &ecm), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  dir = mode = ecm = 9;
  EXPECT_EQ(TqmFaxGetMode(1, &dir, &mode, &ecm), 0);
  EXPECT_EQ(dir + mode + ecm, 27u);
}

// The byte counts by direction, the DCN tag and the status text and state.
TEST_F(FaxApiTest, QueriesReadTheRecord) {
  vxq::FaxRecord& f = Fax(3);
  f.IsSender = 0;
  f.PageLength = 700;
  f.PageTotal = 900;
  EXPECT_EQ(TqmFaxGetRcvBytes(3), 700);
  EXPECT_EQ(TqmFaxGetSendBytes(3), 0);
  EXPECT_EQ(TqmFaxGetAllBytes(3), 0);
  f.IsSender = 1;
  EXPECT_EQ(TqmFaxGetRcvBytes(3), 0);
  EXPECT_EQ(TqmFaxGetSendBytes(3), 200);
  EXPECT_EQ(TqmFaxGetAllBytes(3), 900);
  f.IsSender = 0;
  for (uint8_t tag : {0, 1, 2}) {
    f.DcnTag = tag;
    EXPECT_EQ(TqmFaxGetDcnTag(3), tag == 2 ? 0 : tag);
  }
  f.PageCount = 4;
  EXPECT_EQ(TqmFaxGetPages(3), 4);
  f.Speed = 144;
  EXPECT_EQ(TqmFaxGetSpeed(3), 144);
  f.BoardFaxState = 0x0102;
  uint16_t state = 0;
  EXPECT_EQ(TqmFaxGetChState(3, &state), 0);
  EXPECT_EQ(state, 0x0102);
  EXPECT_EQ(TqmFaxGetChState(3, nullptr), -1);
  EXPECT_EQ(TqmGetLastErrCode(), 8);
  vxq::SetFaxStatusText(f, 17);
  plat::DebugCapture debug;
  TqmSetDV(1);
  char text[100] = "";
  EXPECT_EQ(TqmFaxGetChStateMsg(3, text), 0);
  EXPECT_STREQ(text, "Error!!\a\a");
  EXPECT_EQ(TqmFaxGetChStateMsg(3, nullptr), -1);
  EXPECT_EQ(TqmFaxGetSpeed(3), 144);
  const std::vector<std::string> lines = debug.Lines();
  ASSERT_EQ(lines.size(), 3u);
  char head[128];
  std::snprintf(head, sizeof head, "<API> TqmFaxGetChStateMsg(3,0x%08lx):  return=OK: ChStateMsg=", (unsigned long)text);
  EXPECT_EQ(lines[0], std::string(" ch=0003 ") + head + "Error!!\a\a");
  EXPECT_EQ(lines[2], " ch=0003 <API> TqmFaxGetSpee(3): return=OK");
}

}  // namespace
