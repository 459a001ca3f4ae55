// The sender against exact bytes, the test playing the soft-fax channel's
// modem: the dial, the remote's CSI and DIS, TSI and the DCS that DIS and
// the highest speed give, the training check and its fall-back on FTT.
//
// Frames go on the serial line bit-mirrored (T.30 notation has bit 1 as an
// octet's high bit), with two FCS bytes before DLE ETX; the expected bytes
// are written out as the line carries them.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "fax/fax_engine.h"
#include "fax/fax_record.h"
#include "frame/tables/channel_record.h"
#include "tests/support/fax_fixture.h"
#include "tests/support/fax_page_tools.h"
#include "tests/support/sim_driver_fixture.h"
#include "vxq_j8/fax_api.h"

namespace {

using vxqtest::LastErrText;
using Bytes = std::vector<uint8_t>;

constexpr int32_t kCh = 2;

uint8_t Mirror(uint8_t b) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i) r = uint8_t(r | (((b >> i) & 1) << (7 - i)));
  return r;
}

// A frame from the remote as the modem delivers it: mirrored, the FCS,
// DLE doubled, DLE ETX.
std::string LineFrame(const Bytes& frame, Bytes fcs = {0x12, 0x34}) {
  std::string out;
  Bytes all;
  for (uint8_t b : frame) all.push_back(Mirror(b));
  all.insert(all.end(), fcs.begin(), fcs.end());
  for (uint8_t b : all) {
    out += char(b);
    if (b == 0x10) out += char(0x10);
  }
  return out + "\x10\x03";
}

std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

const std::string kOk = "\r\nOK\r\n";
const std::string kConnect = "\r\nCONNECT\r\n";

class FaxSenderTest : public vxqtest::FaxTest {
 protected:
  FaxSenderTest() : FaxTest("faxsender") {}
  void SetUp() override {
    FaxTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartFax(FaxConfig()));
    ASSERT_EQ(sim_.SimSerialSetExternal(0, kCh, 1), 0);
    tiff_ = Path("page.tif");
    vxqtest::MakeMhTiffPages(tiff_, {vxqtest::MakeBitmap(vxqtest::PageKind::kText, 20, 1),
                                     vxqtest::MakeBitmap(vxqtest::PageKind::kBars, 12)}, {});
    // A raw G3 file of two pages ("G3", page count, mode, zeros to 128,
    // then each page's length word and bytes), no byte of them a DLE.
    raw_ = Path("pages.fax");
    Bytes file = {'G', '3', 2, 0, 0, 0, 0, 0, 0, 0};
    file.resize(128, 0);
    for (const Bytes& page : rawPages_) {
      for (int i = 0; i < 4; ++i) file.push_back(uint8_t(page.size() >> (8 * i)));
      file.insert(file.end(), page.begin(), page.end());
    }
    std::ofstream(raw_, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  }
  // The [Fax] keys the driver starts with.
  virtual std::string FaxConfig() const { return ""; }
  void TearDown() override {
    if (TqmGetChState(kCh) != 0) {
      TqmFaxStop(kCh);
      for (int i = 0; i < 400 && TqmGetChState(kCh) != 0; ++i) {
        FaxTicks(1);
        Take();
        if (i % 20 == 0) Put("\r\nOK\r\n");
      }
    }
    FaxTest::TearDown();
  }

  void Put(const std::string& bytes) {
    ASSERT_EQ(sim_.SimSerialPut(0, kCh, bytes.data(), uint32_t(bytes.size())), uint32_t(bytes.size()));
  }
  std::string Take() {
    char buf[4096];
    std::string all;
    for (;;) {
      const uint32_t n = sim_.SimSerialTake(0, kCh, buf, sizeof buf);
      all.append(buf, n);
      if (n < sizeof buf) return all;
    }
  }
  // The next n bytes the sender writes, fax ticks run until they came.
  std::string Next(size_t n, uint32_t maxTicks = 400) {
    for (uint32_t t = 0; out_.size() < n && t < maxTicks; ++t) {
      FaxTicks(1);
      out_ += Take();
    }
    out_ += Take();
    const std::string got = out_.substr(0, n);
    out_.erase(0, got.size());
    return got;
  }

  // The send started, the modem reset answered and the dial connected.
  void StartAndDial(const std::string& file = "") {
    ASSERT_EQ(TqmFaxSetID(kCh, "12345"), 0);
    ASSERT_EQ(TqmFaxStartSend(kCh, (file.empty() ? tiff_ : file).c_str()), 0) << LastErrText();
    Put("\r\nRESET OK\r\n");
    ASSERT_EQ(Next(1), "\r");
    ASSERT_EQ(Next(1), "B");  // the dial, after the drain
    EXPECT_EQ(TqmGetChState(kCh), int32_t(vxq::kFaxPhaseB));
    Put(kConnect);
  }
  // CSI then DIS, the second after AT+FRH=3. The identity's characters go
  // on the line as they stand (the modem delivers them as ASCII), so they
  // are written here mirrored, for LineFrame to mirror back.
  void RemoteIdentifies(const Bytes& disFif, const Bytes& fcs = {0x12, 0x34}) {
    Bytes csi = {0xFF, 0xC0, 0x02};
    const std::string id = "4321555";  // "5551234" read last character first
    for (size_t i = 0; i < 20 - id.size(); ++i) csi.push_back(Mirror(' '));
    for (char c : id) csi.push_back(Mirror(uint8_t(c)));
    Put(LineFrame(csi) + kOk);
    ASSERT_EQ(Next(1), "C");
    Bytes dis = {0xFF, 0xC8, 0x01};
    dis.insert(dis.end(), disFif.begin(), disFif.end());
    Put(kConnect + LineFrame(dis, fcs) + kOk);
  }
  // TSI, DCS (returned) and the training check at its letter and length.
  std::string DcsAndTraining(const std::string& rateLetter, size_t tcfBytes) {
    EXPECT_EQ(Next(1), "M");
    Put(kOk);
    EXPECT_EQ(Next(1), "D");
    Put(kConnect);
    const std::string tsi = Next(25);
    EXPECT_EQ(tsi, Str({0xFF, 0x03, 0x43}) + std::string(15, ' ') + "54321" + "\x10\x03");
    Put(kConnect);
    std::string dcs;
    for (int t = 0; t < 100 && (dcs.size() < 2 || dcs.substr(dcs.size() - 2) != "\x10\x03"); ++t) dcs += Next(1, 50);
    Put(kOk);
    EXPECT_EQ(Next(1), "P");
    Put(kOk);
    EXPECT_EQ(Next(1), rateLetter);
    Put(kConnect);
    EXPECT_EQ(Next(tcfBytes + 2, 2000), std::string(tcfBytes, '\0') + "\x10\x03");
    Put(kOk);
    EXPECT_EQ(Next(1), "C");
    return dcs;
  }
  // The page data up to its DLE ETX, DLE doubling undone; false when it did not end.
  bool ReadPageData(std::string* data) {
    bool dle = false;
    for (int empty = 0; empty < 200;) {
      const std::string got = Next(1, 5);
      if (got.empty()) {
        ++empty;
        continue;
      }
      const char c = got[0];
      if (dle) {
        dle = false;
        if (c == '\x03') return true;
        *data += c;
      } else if (c == '\x10') {
        dle = true;
      } else {
        *data += c;
      }
    }
    return false;
  }
  void Answer(uint8_t fcf) { Put(kConnect + LineFrame({0xFF, 0xC8, fcf}) + kOk); }

  std::string tiff_;
  std::string raw_;
  const std::vector<Bytes> rawPages_ = {Bytes(300, 0x5A), Bytes(200, 0xC3)};
  std::string out_;
};

struct SpeedCase {
  const char* what;
  uint32_t ecm;
  int32_t maxSpeed;
  Bytes disFif;
  Bytes fcs;
  Bytes dcs;  // as the line carries it
  std::string letter;
  size_t tcfBytes;
  uint32_t ecmInUse;
};

// DIS to DCS: the speed from the rate bits and the highest speed, ECM
// only when octet 3 announces octet 4 and octet 4 offers it, then CFR
// leads to the page.
TEST_F(FaxSenderTest, DisGivesDcsAndTheTraining) {
  const SpeedCase cases[] = {
      {"V.17 capped at 9600", 0, 9600, {0x00, 0x74, 0x02}, {0x12, 0x34}, {0xFF, 0x13, 0x83, 0x00, 0x06, 0x40, 0x10, 0x03}, "L", 1800, 0},
      {"V.17 at 14400", 0, 14400, {0x00, 0x74, 0x02}, {0x12, 0x34}, {0xFF, 0x13, 0x83, 0x00, 0x22, 0x40, 0x10, 0x03}, "R", 2700, 0},
      {"V.29 at 4800 most", 0, 4800, {0x00, 0x70, 0x02}, {0x12, 0x34}, {0xFF, 0x13, 0x83, 0x00, 0x0A, 0x40, 0x10, 0x03}, "J", 900, 0},
      {"2400 only", 0, 9600, {0x00, 0x40, 0x00}, {0x12, 0x34}, {0xFF, 0x13, 0x83, 0x00, 0x02, 0x40, 0x10, 0x03}, "I", 450, 0},
      {"ECM offered", 1, 9600, {0x00, 0x74, 0x03, 0x20}, {0x12, 0x34},
       {0xFF, 0x13, 0x83, 0x00, 0x06, 0xF0, 0x04, 0x10, 0x03}, "L", 1800, 1},
      // Three octets, the third announcing a fourth, whose FCS would read
      // as an ECM octet 4.
      {"three octets", 1, 9600, {0x00, 0x74, 0x03}, {0x24, 0x24}, {0xFF, 0x13, 0x83, 0x00, 0x06, 0x40, 0x10, 0x03}, "L", 1800, 0},
      // Bit 28 of DIS set: DCS announces 256-octet frames, and the pages are cut so.
      {"ECM, bit 28", 1, 9600, {0x00, 0x74, 0x03, 0x30}, {0x12, 0x34},
       {0xFF, 0x13, 0x83, 0x00, 0x06, 0xF0, 0x04, 0x10, 0x03}, "L", 1800, 1},
      // An octet 4 that octet 3 does not announce.
      {"no extension bit", 1, 9600, {0x00, 0x74, 0x02, 0x20}, {0x12, 0x34},
       {0xFF, 0x13, 0x83, 0x00, 0x06, 0x40, 0x10, 0x03}, "L", 1800, 0},
  };
  for (const SpeedCase& c : cases) {
    SCOPED_TRACE(c.what);
    out_.clear();
    TqmFaxSetMaxSpeed(c.maxSpeed);
    ASSERT_EQ(TqmFaxSetTransMode(kCh, int32_t(c.ecm)), 1);
    ASSERT_NO_FATAL_FAILURE(StartAndDial());
    ASSERT_NO_FATAL_FAILURE(RemoteIdentifies(c.disFif, c.fcs));
    EXPECT_EQ(DcsAndTraining(c.letter, c.tcfBytes), Str(c.dcs));
    EXPECT_EQ(Ch(kCh)->Fax.Ecm.EcmInUse.load(), c.ecmInUse);
    if (c.ecmInUse != 0) {
      EXPECT_EQ(Ch(kCh)->Fax.Ecm.FrameSize, 256);
    }
    char id[21] = {};
    ASSERT_EQ(TqmFaxGetID(kCh, id), 0);
    EXPECT_STREQ(id, ("5551234" + std::string(13, ' ')).c_str());
    Answer(0x21);  // CFR
    EXPECT_GE(UntilState(kCh, vxq::kFaxPhaseC, 200), 0);
    ASSERT_EQ(TqmFaxStop(kCh), 0);
    for (int i = 0; i < 400 && TqmGetChState(kCh) != 0; ++i) {
      FaxTicks(1);
      Take();
      if (i % 20 == 0) Put(kOk);
    }
    ASSERT_EQ(TqmGetChState(kCh), 0);
  }
}

// FTT at each speed: DCS again one step down, 9600, 7200, 4800, 2400, and
// FTT at 2400 ends the call with reason 4.
TEST_F(FaxSenderTest, FttFallsBackToTheEnd) {
  TqmFaxSetMaxSpeed(9600);
  ASSERT_EQ(TqmFaxSetTransMode(kCh, 0), 1);
  ASSERT_NO_FATAL_FAILURE(StartAndDial());
  ASSERT_NO_FATAL_FAILURE(RemoteIdentifies({0x00, 0x74, 0x02}));
  const struct {
    uint8_t octet2;  // mirrored
    const char* letter;
    size_t tcf;
  } steps[] = {{0x06, "L", 1800}, {0x0E, "K", 1350}, {0x0A, "J", 900}, {0x02, "I", 450}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.letter);
    EXPECT_EQ(DcsAndTraining(s.letter, s.tcf), Str({0xFF, 0x13, 0x83, 0x00, s.octet2, 0x40, 0x10, 0x03}));
    Answer(0x22);  // FTT
  }
  for (int i = 0; i < 50 && TqmGetChState(kCh) != int32_t(vxq::kFaxReset) && TqmGetChState(kCh) != 0; ++i) {
    FaxTicks(1);
  }
  EXPECT_EQ(TqmFaxGetFailReason(kCh), TQM_FAX_FAIL_FTT_AT_2400);
}

// A two-page send without ECM: each page after AT+FRS=3 and the long
// training's AT+FTM, its data decoding to the source page, RTC and DLE
// ETX; MPS after the first, EOP after the last, each answered MCF; DCN;
// a page event for each and the end result 1. With HangupAfterFax 0 the
// line stays after EOP: no DCN, result 3, and no file left open.
TEST_F(FaxSenderTest, PagesWithoutEcm) {
  for (const int32_t hangup : {1, 0}) {
    SCOPED_TRACE(hangup);
    out_.clear();
    const int open = vxqtest::OpenFileCount();
    TqmFaxSetMaxSpeed(9600);
    ASSERT_EQ(TqmFaxSetTransMode(kCh, 0), 1);
    ASSERT_EQ(TqmFaxSetHangup(kCh, hangup), 0);
    vxqtest::DrainEvents();
    ASSERT_NO_FATAL_FAILURE(StartAndDial());
    ASSERT_NO_FATAL_FAILURE(RemoteIdentifies({0x00, 0x74, 0x02}));
    DcsAndTraining("L", 1800);
    Answer(0x21);  // CFR
    for (uint32_t page = 0; page < 2; ++page) {
      SCOPED_TRACE(page);
      EXPECT_EQ(Next(1), "M");
      Put(kOk);
      EXPECT_EQ(Next(1), "L");
      Put(kConnect);
      std::string data;
      ASSERT_TRUE(ReadPageData(&data));
      ASSERT_GT(data.size(), 9u);
      EXPECT_EQ(data.substr(data.size() - 9), Str({0x00, 0x08, 0x80, 0x00, 0x08, 0x80, 0x00, 0x08, 0x80}));
      const std::string decoded = Path("decoded" + std::to_string(page) + ".tif");
      ASSERT_EQ(vxqtest::DecodeRawMh(Bytes(data.begin(), data.end()), decoded), 0);
      EXPECT_TRUE(vxqtest::SameImage(tiff_, page, decoded, 0));
      Put(kOk);
      EXPECT_EQ(Next(1), "D");
      Put(kConnect);
      EXPECT_EQ(Next(5), Str({0xFF, 0x13, uint8_t(page == 0 ? 0x4F : 0x2F), 0x10, 0x03}));  // MPS, EOP
      Put(kOk);
      EXPECT_EQ(Next(1), "C");
      Answer(0x31);  // MCF
    }
    if (hangup != 0) {
      EXPECT_EQ(Next(1), "D");
      Put(kConnect);
      EXPECT_EQ(Next(5), Str({0xFF, 0x13, 0xFB, 0x10, 0x03}));  // DCN
      Put(kOk);
    }
    for (int i = 0; i < 400 && TqmGetChState(kCh) != 0; ++i) {
      FaxTicks(1);
      Take();
    }
    ASSERT_EQ(TqmGetChState(kCh), 0);
    const std::vector<vxqtest::Event> events = vxqtest::DrainEvents({E_CHG_FaxPages, E_PROC_FaxEnd});
    std::vector<uint32_t> pages;
    for (const vxqtest::Event& e : events) {
      if (e.code == E_CHG_FaxPages) pages.push_back(e.param);
    }
    EXPECT_EQ(pages, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(FaxEnds(events), (std::vector<uint32_t>{hangup != 0 ? 1u : 3u}));
    EXPECT_EQ(vxqtest::OpenFileCount(), open);
    EXPECT_EQ(Ch(kCh)->Fax.Tiff.PageBuffer, nullptr);
  }
}

// XOFF from the modem holds the page data until any other byte comes;
// the page then goes out whole.
TEST_F(FaxSenderTest, XoffHoldsThePageData) {
  TqmFaxSetMaxSpeed(9600);
  ASSERT_EQ(TqmFaxSetTransMode(kCh, 0), 1);
  ASSERT_NO_FATAL_FAILURE(StartAndDial());
  ASSERT_NO_FATAL_FAILURE(RemoteIdentifies({0x00, 0x74, 0x02}));
  DcsAndTraining("L", 1800);
  Answer(0x21);  // CFR
  EXPECT_EQ(Next(1), "M");
  Put(kOk);
  EXPECT_EQ(Next(1), "L");
  Put(kConnect + "\x13");
  std::string held;
  for (int i = 0; i < 50; ++i) {
    FaxTicks(1);
    held += Take();
  }
  EXPECT_EQ(held, "");
  EXPECT_EQ(Ch(kCh)->Fax.XoffSeen, 1u);
  Put("\x11");
  std::string data;
  ASSERT_TRUE(ReadPageData(&data));
  const std::string decoded = Path("held.tif");
  ASSERT_EQ(vxqtest::DecodeRawMh(Bytes(data.begin(), data.end()), decoded), 0);
  EXPECT_TRUE(vxqtest::SameImage(tiff_, 0, decoded, 0));
}

}  // namespace

namespace {

constexpr uint8_t kMcf = 0x31, kRtn = 0x32, kRtp = 0x33, kPin = 0x34;

struct AnswerCase {
  const char* name;
  const char* config;
  bool raw;
  uint8_t answer;    // to the page sent at
  uint32_t at;       // 0 the first page's MPS, 1 the second page's EOP
  uint8_t dcs;       // octet 2 of the DCS that follows, as the line has it; 0: no new DCS
  const char* letter;
  size_t tcf;
  std::vector<uint32_t> pages;  // the pages the sender sends, in order
  std::vector<uint32_t> pageEvents;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class PageAnswerTest : public FaxSenderTest, public ::testing::WithParamInterface<AnswerCase> {
 protected:
  std::string FaxConfig() const override { return GetParam().config; }
};

// A two-page send whose page is answered other than MCF: what the sender
// does next (a new DCS at which speed, or DCN), which page goes out after
// it, decoded or byte for byte, the page events and the end. Under
// ResendForRTN the rejected page goes again, from a raw file as from a
// TIFF; without it the send goes on with the next page at 9600.
TEST_P(PageAnswerTest, PageAnswersOtherThanMcf) {
  const AnswerCase& c = GetParam();
  ASSERT_EQ(Ch(kCh)->Fax.CanV17, 1u);  // the soft-fax modem has V.17: RTP and PIN keep the fall-back
  TqmFaxSetMaxSpeed(9600);
  ASSERT_EQ(TqmFaxSetTransMode(kCh, 0), 1);
  ASSERT_EQ(TqmFaxSetHangup(kCh, 1), 0);
  vxqtest::DrainEvents();
  ASSERT_NO_FATAL_FAILURE(StartAndDial(c.raw ? raw_ : tiff_));
  ASSERT_NO_FATAL_FAILURE(RemoteIdentifies({0x00, 0x74, 0x02}));
  DcsAndTraining("L", 1800);
  Answer(0x21);  // CFR
  std::string letter = "L";
  for (size_t i = 0; i < c.pages.size(); ++i) {
    SCOPED_TRACE("transmission " + std::to_string(i));
    const uint32_t page = c.pages[i];
    EXPECT_EQ(Next(1), "M");
    Put(kOk);
    EXPECT_EQ(Next(1), letter);
    Put(kConnect);
    std::string data;
    ASSERT_TRUE(ReadPageData(&data));
    const Bytes rtc = {0x00, 0x08, 0x80, 0x00, 0x08, 0x80, 0x00, 0x08, 0x80};
    ASSERT_GT(data.size(), rtc.size());
    EXPECT_EQ(data.substr(data.size() - rtc.size()), Str(rtc));
    if (c.raw) {
      EXPECT_EQ(data.substr(0, data.size() - rtc.size()), Str(rawPages_[page]));
    } else {
      const std::string decoded = Path("decoded" + std::to_string(i) + ".tif");
      ASSERT_EQ(vxqtest::DecodeRawMh(Bytes(data.begin(), data.end()), decoded), 0);
      EXPECT_TRUE(vxqtest::SameImage(tiff_, page, decoded, 0));
    }
    Put(kOk);
    EXPECT_EQ(Next(1), "D");
    Put(kConnect);
    const bool last = page == 1;
    EXPECT_EQ(Next(5), Str({0xFF, 0x13, uint8_t(last ? 0x2F : 0x4F), 0x10, 0x03}));  // EOP, MPS
    Put(kOk);
    EXPECT_EQ(Next(1), "C");
    const bool odd = i == c.at;
    Answer(odd ? c.answer : kMcf);
    if (odd && c.dcs != 0) {
      EXPECT_EQ(DcsAndTraining(c.letter, c.tcf), Str({0xFF, 0x13, 0x83, 0x00, c.dcs, 0x40, 0x10, 0x03}));
      Answer(0x21);  // CFR
      letter = c.letter;
    }
  }
  EXPECT_EQ(Next(1), "D");
  Put(kConnect);
  EXPECT_EQ(Next(5), Str({0xFF, 0x13, 0xFB, 0x10, 0x03}));  // DCN
  Put(kOk);
  for (int i = 0; i < 400 && TqmGetChState(kCh) != 0; ++i) {
    FaxTicks(1);
    Take();
  }
  ASSERT_EQ(TqmGetChState(kCh), 0);
  EXPECT_EQ(out_ + Take(), "");  // nothing after DCN
  const std::vector<vxqtest::Event> events = vxqtest::DrainEvents({E_CHG_FaxPages, E_PROC_FaxEnd});
  std::vector<uint32_t> pages;
  for (const vxqtest::Event& e : events) {
    if (e.code == E_CHG_FaxPages) pages.push_back(e.param);
  }
  EXPECT_EQ(pages, c.pageEvents);
  EXPECT_EQ(FaxEnds(events), (std::vector<uint32_t>{1}));
}

// The first DCS runs at 9600 and leaves 7200 as the fall-back.
INSTANTIATE_TEST_SUITE_P(
    Answers, PageAnswerTest,
    ::testing::Values(
        AnswerCase{"RtnResendsTiff", "ResendForRTN=1", false, kRtn, 0, 0x0E, "K", 1350, {0, 0, 1}, {1, 1, 2}},
        AnswerCase{"RtnResendsRaw", "ResendForRTN=1", true, kRtn, 0, 0x0E, "K", 1350, {0, 0, 1}, {1, 1, 2}},
        AnswerCase{"RtnToEopResendsTiff", "ResendForRTN=1", false, kRtn, 1, 0x0E, "K", 1350, {0, 1, 1}, {1, 2, 2}},
        AnswerCase{"RtnToEopResendsRaw", "ResendForRTN=1", true, kRtn, 1, 0x0E, "K", 1350, {0, 1, 1}, {1, 2, 2}},
        AnswerCase{"RtnGoesOnTiff", "ResendForRTN=0", false, kRtn, 0, 0x06, "L", 1800, {0, 1}, {1, 2}},
        AnswerCase{"RtnGoesOnRaw", "ResendForRTN=0", true, kRtn, 0, 0x06, "L", 1800, {0, 1}, {1, 2}},
        AnswerCase{"RtnToEopEnds", "ResendForRTN=0", false, kRtn, 1, 0, "", 0, {0, 1}, {1, 2}},
        AnswerCase{"Rtp", "", false, kRtp, 0, 0x0E, "K", 1350, {0, 1}, {1, 2}},
        AnswerCase{"Pin", "", true, kPin, 0, 0x0E, "K", 1350, {0, 1}, {1, 2}},
        AnswerCase{"RtpToEop", "", false, kRtp, 1, 0, "", 0, {0, 1}, {1, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

struct EcmEndCase {
  const char* name;
  int pprs;        // PPRs naming frame 0 before the end
  uint8_t answer;  // to CTC after four PPRs, or to PPS; RNR leaves the RRs unanswered
  int32_t reason;
};

void PrintTo(const EcmEndCase& c, std::ostream* os) { *os << c.name; }

class EcmEndTest : public FaxSenderTest, public ::testing::WithParamInterface<EcmEndCase> {};

// ECM on exact bytes: PPS (post-message MPS, page 0, partial page 0) after
// the first block; each PPR naming frame 0 draws the frames again after
// the long training, the fourth a CTC at the fall-back speed, and DCN to
// CTC ends the call (reason 27); RNR draws RR, and four RRs that get no
// answer end the call (reason 29).
TEST_P(EcmEndTest, EcmExchangesOnExactBytes) {
  const EcmEndCase& c = GetParam();
  TqmFaxSetMaxSpeed(9600);
  ASSERT_EQ(TqmFaxSetTransMode(kCh, 1), 1);
  vxqtest::DrainEvents();
  ASSERT_NO_FATAL_FAILURE(StartAndDial());
  ASSERT_NO_FATAL_FAILURE(RemoteIdentifies({0x00, 0x74, 0x03, 0x20}));
  DcsAndTraining("L", 1800);
  Answer(0x21);  // CFR
  EXPECT_EQ(Next(1), "M");
  Put(kOk);
  EXPECT_EQ(Next(1), "L");
  Put(kConnect);
  std::string data;
  ASSERT_TRUE(ReadPageData(&data));
  const auto pps = [&]() {
    Put(kOk);
    EXPECT_EQ(Next(1), "D");
    Put(kConnect);
    const std::string frame = Next(9);
    EXPECT_EQ(frame.substr(0, 6), Str({0xFF, 0x13, 0xBF, 0x4F, 0x00, 0x00}));  // PPS-MPS, page 0, block 0
    EXPECT_EQ(frame.substr(7), "\x10\x03");
    Put(kOk);
    EXPECT_EQ(Next(1), "C");
  };
  pps();
  Bytes ppr = {0xFF, 0xC8, 0x3D, 0x80};  // frame 0 (bit 1 of the first octet); the rest not sent
  for (int n = 1; n <= c.pprs; ++n) {
    SCOPED_TRACE("PPR " + std::to_string(n));
    Put(kConnect + LineFrame(ppr) + kOk);
    if (n == 4) break;
    EXPECT_EQ(Next(1), "M");
    Put(kOk);
    EXPECT_EQ(Next(1), "L");
    Put(kConnect);
    std::string again;
    ASSERT_TRUE(ReadPageData(&again));
    EXPECT_LT(again.size(), data.size());
    pps();
  }
  if (c.pprs == 4) {
    EXPECT_EQ(Next(1), "D");
    Put(kConnect);
    EXPECT_EQ(Next(7), Str({0xFF, 0x13, 0x13, 0x00, 0x0E, 0x10, 0x03}));  // CTC at 7200
    Put(kOk);
    EXPECT_EQ(Next(1), "C");
    Answer(c.answer);
  } else {
    Answer(c.answer);
    for (int rr = 0; rr < 4; ++rr) {
      SCOPED_TRACE("RR " + std::to_string(rr));
      EXPECT_EQ(Next(1), "D");
      Put(kConnect);
      EXPECT_EQ(Next(5), Str({0xFF, 0x13, 0x6E, 0x10, 0x03}));
      Put(kOk);
      EXPECT_EQ(Next(1), "C");
      Put("\r\nNO CARRIER\r\n");
      EXPECT_EQ(Next(1), "Z");
    }
  }
  for (int i = 0; i < 400 && TqmGetChState(kCh) != 0; ++i) {
    FaxTicks(1);
    Take();
    if (i % 20 == 0) Put(kOk);
  }
  ASSERT_EQ(TqmGetChState(kCh), 0);
  EXPECT_EQ(TqmFaxGetFailReason(kCh), c.reason);
  EXPECT_EQ(FaxEnds(vxqtest::DrainEvents({E_PROC_FaxEnd})), (std::vector<uint32_t>{2}));
}

// The training column from CTR on, on exact bytes at 14400 with ECM: the
// page at the short-training code (Q), CTC after the fourth PPR, and from
// CTR every burst at 12000 with the long-training code (S): the frames
// sent after CTR and again after the later PPRs, EOR after the eighth,
// and the next page after ERR; MCF then lets the call end.
TEST_F(FaxSenderTest, FromCtrEveryBurstTrainsLongUntilAPartialPageIsConfirmed) {
  TqmFaxSetMaxSpeed(14400);
  ASSERT_EQ(TqmFaxSetTransMode(kCh, 1), 1);
  vxqtest::DrainEvents();
  ASSERT_NO_FATAL_FAILURE(StartAndDial());
  ASSERT_NO_FATAL_FAILURE(RemoteIdentifies({0x00, 0x74, 0x03, 0x20}));
  DcsAndTraining("R", 2700);
  Answer(0x21);  // CFR
  // A burst after AT+FRS=3 at the letter, its data up to DLE ETX, then the
  // frame that follows it after AT+FTH=3 (n bytes with DLE ETX).
  const auto burst = [&](const char* letter, size_t n) {
    EXPECT_EQ(Next(1), "M");
    Put(kOk);
    EXPECT_EQ(Next(1), letter);
    Put(kConnect);
    std::string data;
    EXPECT_TRUE(ReadPageData(&data));
    Put(kOk);
    EXPECT_EQ(Next(1), "D");
    Put(kConnect);
    const std::string frame = Next(n);
    Put(kOk);
    EXPECT_EQ(Next(1), "C");
    return frame;
  };
  const Bytes ppr = {0xFF, 0xC8, 0x3D, 0x80};  // frame 0
  std::string pps = burst("Q", 9);
  EXPECT_EQ(pps.substr(0, 6), Str({0xFF, 0x13, 0xBF, 0x4F, 0x00, 0x00}));  // PPS-MPS, page 0, partial page 0
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE("PPR " + std::to_string(n));
    Put(kConnect + LineFrame(ppr) + kOk);
    burst("Q", 9);
  }
  Put(kConnect + LineFrame(ppr) + kOk);
  EXPECT_EQ(Next(1), "D");
  Put(kConnect);
  EXPECT_EQ(Next(7), Str({0xFF, 0x13, 0x13, 0x00, 0x2A, 0x10, 0x03}));  // CTC at 12000 (V.17)
  Put(kOk);
  EXPECT_EQ(Next(1), "C");
  Answer(0x23);  // CTR
  for (int n = 5; n <= 7; ++n) {
    SCOPED_TRACE("PPR " + std::to_string(n));
    burst("S", 9);
    Put(kConnect + LineFrame(ppr) + kOk);
  }
  EXPECT_EQ(burst("S", 9).substr(0, 3), Str({0xFF, 0x13, 0xBF}));  // after the seventh PPR
  Put(kConnect + LineFrame(ppr) + kOk);  // the eighth draws EOR
  EXPECT_EQ(Next(1), "D");
  Put(kConnect);
  EXPECT_EQ(Next(6), Str({0xFF, 0x13, 0xCF, 0x4E, 0x10, 0x03}));  // EOR-MPS
  Put(kOk);
  EXPECT_EQ(Next(1), "C");
  Answer(0x38);  // ERR
  pps = burst("S", 9);  // the next page still trains long
  EXPECT_EQ(pps.substr(0, 6), Str({0xFF, 0x13, 0xBF, 0x2F, 0x01, 0x00}));  // PPS-EOP, page 1, partial page 0
  Answer(0x31);  // MCF
  for (int i = 0; i < 400 && TqmGetChState(kCh) != 0; ++i) {
    FaxTicks(1);
    Take();
    if (i % 20 == 0) Put(kOk);
  }
  EXPECT_EQ(TqmGetChState(kCh), 0);
  EXPECT_EQ(FaxEnds(vxqtest::DrainEvents({E_PROC_FaxEnd})), (std::vector<uint32_t>{1}));
}

INSTANTIATE_TEST_SUITE_P(Ends, EcmEndTest,
                         ::testing::Values(EcmEndCase{"DcnAfterCtc", 4, 0x5F, TQM_FAX_FAIL_DCN_FOR_CTC},
                                           EcmEndCase{"RrUnanswered", 0, 0x37, TQM_FAX_FAIL_RR}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
