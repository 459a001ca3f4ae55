// The receiver on the simulated soft-fax board against an independent fax
// terminal (spandsp's T.30 over the line's audio): whole faxes into TIFF and
// raw G3 files, judged by the far end's own report and by libtiff-tools;
// then the receiver's edge cases against exact modem bytes, the test
// playing the modem.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fax/fax_engine.h"
#include "fax/fax_record.h"
#include "frame/tables/channel_record.h"
#include "tests/support/fax_far_end.h"
#include "tests/support/fax_ecm_stream.h"
#include "tests/support/fax_fixture.h"
#include "tests/support/fax_modem_peer.h"
#include "tests/support/fax_page_tools.h"

namespace {

using vxqtest::DrainEvents;
using vxqtest::Event;
using vxqtest::FarEndOptions;
using vxqtest::FaxFarEnd;

std::vector<uint32_t> Params(const std::vector<Event>& events, uint16_t code) {
  std::vector<uint32_t> out;
  for (const Event& e : events) {
    if (e.code == code) out.push_back(e.param);
  }
  return out;
}

std::string Trimmed(std::string s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  const size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The far end's frames, for failure messages: ">" sent to the channel.
std::string FrameLog(FaxFarEnd& far) {
  std::string out;
  char b[8];
  for (const vxqtest::FarEndFrame& f : far.Frames()) {
    if (f.Fcf() == 0x06 || f.Fcf() == 0x86) continue;  // ECM data frames and RCP
    std::snprintf(b, sizeof b, " %s%02X", f.incoming ? "<" : ">", f.Fcf());
    out += b;
  }
  return out;
}

class FaxReceiveTest : public vxqtest::FaxTest {
 protected:
  FaxReceiveTest() : FaxTest("faxrecv") {}

  // Three pages of text, as tiffcp codes them.
  std::string MakeSource(bool fine) {
    const std::string path = Path(fine ? "src_fine.tif" : "src.tif");
    std::vector<vxqtest::Bitmap> pages;
    for (uint32_t i = 0; i < 3; ++i) pages.push_back(vxqtest::MakeBitmap(vxqtest::PageKind::kText, 120, i + 1));
    vxqtest::MhOptions o;
    o.fine = fine;
    vxqtest::MakeMhTiffPages(path, pages, o);
    return path;
  }

  // What a whole call showed while it ran and at its end.
  struct CallSeen {
    std::string id;
    int32_t speed = -1;
    uint32_t fine = 9, ecm = 9;
    std::vector<Event> events;
  };

  // Runs the fax on channel 0 until the engine and the far end are done.
  CallSeen RunCall(FaxFarEnd& far, const std::string& file, uint32_t maxFaxTicks = 60000) {
    CallSeen seen;
    EXPECT_EQ(sim_.SimSetLinePeer(0, 0, FaxFarEnd::Tick, &far), 0);
    EXPECT_EQ(TqmFaxStartReceive(0, file.c_str()), 0);
    // One fax tick at a time: the driver answers the modem as promptly as a
    // board's poll would (the V.29 training after CFR is short).
    for (uint32_t t = 0; t < maxFaxTicks; ++t) {
      FaxTicks(1);
      std::vector<Event> ev = DrainEvents({E_CHG_FaxPages, E_PROC_FaxEnd, E_PROC_FaxDcnTag});
      if (seen.speed < 0 && !Params(ev, E_CHG_FaxPages).empty()) {
        // Read while the call runs: the mode is only there then.
        char id[21] = {};
        EXPECT_EQ(TqmFaxGetID(0, id), 0);
        seen.id = id;
        seen.speed = TqmFaxGetSpeed(0);
        uint32_t dir = 9;
        EXPECT_EQ(TqmFaxGetMode(0, &dir, &seen.fine, &seen.ecm), 1);
        EXPECT_EQ(dir, 0u);
      }
      seen.events.insert(seen.events.end(), ev.begin(), ev.end());
      if (TqmGetChState(0) == 0 && far.Done()) break;
    }
    EXPECT_EQ(TqmGetChState(0), 0);
    EXPECT_TRUE(far.Done());
    return seen;
  }
};

struct WholeCase {
  const char* name;
  uint32_t maxSpeed;
  bool ecm;
  bool fine;
  const char* file;
  int32_t speed;
  int bitRate;
};

class WholeFaxTest : public FaxReceiveTest, public ::testing::WithParamInterface<WholeCase> {};

// Three MH pages from the far end into a file: the page events, the end,
// the queries, the far end's own verdict at the rate, each page equal to
// its source.
TEST_P(WholeFaxTest, ThreePagesFromAnIndependentTerminal) {
  const WholeCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartFax("MaxSpeed=" + std::to_string(c.maxSpeed) + "\nFaxEcmMode=" + (c.ecm ? "1" : "0")));
  const std::string src = MakeSource(c.fine);
  FarEndOptions o;
  o.ident = "+49 30 1234567";
  o.ecm = c.ecm;
  o.sendFile = src;
  FaxFarEnd far(o);
  const std::string out = Path(c.file);
  const CallSeen seen = RunCall(far, out);
  EXPECT_EQ(Params(seen.events, E_CHG_FaxPages), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(Params(seen.events, E_PROC_FaxEnd), (std::vector<uint32_t>{1}));
  EXPECT_EQ(Trimmed(seen.id), o.ident);
  EXPECT_EQ(seen.speed, c.speed);
  EXPECT_EQ(seen.fine, c.fine ? 1u : 0u);
  EXPECT_EQ(seen.ecm, c.ecm ? 1u : 0u);
  EXPECT_EQ(far.PhaseE(), 0) << FrameLog(far) << " reason " << TqmFaxGetFailReason(0);  // T30_ERR_OK
  const vxqtest::FarEndStats st = far.Stats();
  EXPECT_EQ(st.bitRate, c.bitRate);
  EXPECT_EQ(st.ecm, c.ecm);
  EXPECT_EQ(st.pagesSent, 3);
  EXPECT_EQ(vxqtest::TiffPages(out), 3);
  for (uint32_t p = 0; p < 3; ++p) EXPECT_TRUE(vxqtest::SameImage(src, p, out, p)) << "page " << p;
}

INSTANTIATE_TEST_SUITE_P(Calls, WholeFaxTest,
                         ::testing::Values(WholeCase{"Tiff9600", 9600, false, false, "in.tif", 96, 9600},
                                           WholeCase{"TiffEcm14400", 14400, true, true, "in.tif", 144, 14400},
                                           WholeCase{"Tiff14400", 14400, false, false, "in.tif", 144, 14400}),
                         [](const auto& info) { return std::string(info.param.name); });

// Into a raw G3 file: ECM stays off although configured and offered by
// the far end; the header's count and fine flag, each page's exact length
// word, and each page (DLE undone) decoded by fax2tiff equal to its source.
TEST_F(FaxReceiveTest, ThreePagesIntoARawG3File) {
  ASSERT_NO_FATAL_FAILURE(StartFax("MaxSpeed=14400\nFaxEcmMode=1"));
  const std::string src = MakeSource(true);
  FarEndOptions o;
  o.ecm = true;
  o.sendFile = src;
  FaxFarEnd far(o);
  const std::string out = Path("in.fax");
  const CallSeen seen = RunCall(far, out);
  EXPECT_EQ(Params(seen.events, E_CHG_FaxPages), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(Params(seen.events, E_PROC_FaxEnd), (std::vector<uint32_t>{1}));
  EXPECT_EQ(seen.ecm, 0u);
  EXPECT_EQ(seen.fine, 1u);
  EXPECT_EQ(far.PhaseE(), 0) << FrameLog(far);
  EXPECT_FALSE(far.Stats().ecm);
  const std::vector<uint8_t> file = FileBytes(out);
  ASSERT_GE(file.size(), 128u);
  EXPECT_EQ(file[0], 'G');
  EXPECT_EQ(file[1], '3');
  EXPECT_EQ(vxqtest::U32At(file, 2), 3u);
  EXPECT_EQ(vxqtest::U32At(file, 6), 1u);
  size_t at = 128;
  for (uint32_t p = 0; p < 3; ++p) {
    SCOPED_TRACE("page " + std::to_string(p));
    ASSERT_LE(at + 4, file.size());
    const uint32_t n = vxqtest::U32At(file, at);
    ASSERT_LE(at + 4 + n, file.size());
    const std::vector<uint8_t> stream(file.begin() + long(at + 4), file.begin() + long(at + 4 + n));
    bool ended = false;
    const std::vector<uint8_t> data = vxqtest::DleUndo(stream, &ended);
    EXPECT_TRUE(ended);
    const std::string page = Path("page" + std::to_string(p) + ".tif");
    ASSERT_EQ(vxqtest::DecodeRawMh(data, page, true), 0);
    EXPECT_TRUE(vxqtest::SameImage(src, p, page, 0));
    at += 4 + n;
  }
  EXPECT_EQ(at, file.size());  // nothing after the last page
}

// Every training check corrupted on reception: FTT at each rate the far
// end steps down to, and at 2400 bit/s the call fails with reason 4.
TEST_F(FaxReceiveTest, TrainingThatFailsDownTo2400) {
  ASSERT_NO_FATAL_FAILURE(StartFax("MaxSpeed=14400\nFaxEcmMode=0"));
  SimFaxModemFaults faults{};
  faults.rx_corrupt_count = 400;
  faults.rx_corrupt_first = 100;
  faults.rx_corrupt_step = 2;
  ASSERT_EQ(sim_.SimFaxModemFault(0, 0, &faults), 0);
  FarEndOptions o;
  o.sendFile = MakeSource(false);
  FaxFarEnd far(o);
  const CallSeen seen = RunCall(far, Path("in.tif"));
  EXPECT_TRUE(Params(seen.events, E_CHG_FaxPages).empty());
  EXPECT_EQ(Params(seen.events, E_PROC_FaxEnd), (std::vector<uint32_t>{2}));
  EXPECT_EQ(TqmFaxGetFailReason(0), 4);
  EXPECT_EQ(TqmFaxGetSpeed(0), 24);
  EXPECT_GE(far.Count(vxqtest::kLogFtt, true), 5) << FrameLog(far);
  EXPECT_EQ(far.Count(vxqtest::kLogCfr, true), 0);
  EXPECT_NE(far.PhaseE(), 0);
}

// White noise on the line for the first part of the first training check
// (after the modem has trained at 14400 bit/s): too many errors, FTT; the
// far end steps down to 12000, the line is quiet, CFR, and the fax
// completes at that rate.
TEST_F(FaxReceiveTest, LineNoiseStepsTheRateDown) {
  ASSERT_NO_FATAL_FAILURE(StartFax("MaxSpeed=14400\nFaxEcmMode=1"));
  const std::string src = MakeSource(false);
  FarEndOptions o;
  o.ecm = true;
  o.sendFile = src;
  FaxFarEnd far(o);
  const std::string out = Path("in.tif");
  ASSERT_EQ(sim_.SimSetLinePeer(0, 0, FaxFarEnd::Tick, &far), 0);
  ASSERT_EQ(TqmFaxStartReceive(0, out.c_str()), 0);
  enum { kBefore, kNoisy, kQuiet } noise = kBefore;
  std::vector<Event> ev;
  int32_t speed = -1;
  uint32_t noisyFrom = 0;
  for (uint32_t t = 0; t < 60000 && !(TqmGetChState(0) == 0 && far.Done()); ++t) {
    FaxTicks(1);
    const std::vector<Event> e = DrainEvents({E_CHG_FaxPages, E_PROC_FaxEnd});
    ev.insert(ev.end(), e.begin(), e.end());
    if (speed < 0 && !Params(e, E_CHG_FaxPages).empty()) speed = TqmFaxGetSpeed(0);
    SimFaxModemStatus m{};
    ASSERT_EQ(sim_.SimGetFaxModemStatus(0, 0, &m), 0);
    if (noise == kBefore && TqmGetChState(0) == 54 && m.state == SIM_FAXMODEM_HS_RX) {
      ASSERT_EQ(TqmFaxGetSpeed(0), 144);
      ASSERT_EQ(sim_.SimSetLineNoise(0, 0, -30, 58), 0);
      noise = kNoisy;
      noisyFrom = t;
    } else if (noise == kNoisy && t - noisyFrom >= 30) {  // before the check's end
      ASSERT_EQ(sim_.SimSetLineNoise(0, 0, -100, 0), 0);
      noise = kQuiet;
    }
  }
  ASSERT_EQ(TqmGetChState(0), 0);
  ASSERT_EQ(noise, kQuiet);
  EXPECT_EQ(Params(ev, E_CHG_FaxPages), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(Params(ev, E_PROC_FaxEnd), (std::vector<uint32_t>{1}));
  EXPECT_EQ(far.PhaseE(), 0) << FrameLog(far) << " reason " << TqmFaxGetFailReason(0);
  EXPECT_EQ(far.Count(vxqtest::kLogFtt, true), 1) << FrameLog(far);
  EXPECT_EQ(far.Count(vxqtest::kLogCfr, true), 1) << FrameLog(far);
  EXPECT_EQ(far.Count(vxqtest::kLogDcs, false), 2) << FrameLog(far);
  EXPECT_EQ(far.Stats().bitRate, 12000);
  EXPECT_EQ(speed, 120);
  EXPECT_TRUE(far.Stats().ecm);
  ASSERT_EQ(vxqtest::TiffPages(out), 3);
  for (uint32_t p = 0; p < 3; ++p) EXPECT_TRUE(vxqtest::SameImage(src, p, out, p)) << "page " << p;
}

// A stop while a page comes in: the call ends with reason 28, and the
// TIFF holds the pages before, readable.
TEST_F(FaxReceiveTest, AStopDuringPageData) {
  ASSERT_NO_FATAL_FAILURE(StartFax("MaxSpeed=14400\nFaxEcmMode=0"));
  const std::string src = MakeSource(false);
  FarEndOptions o;
  o.sendFile = src;
  FaxFarEnd far(o);
  const std::string out = Path("in.tif");
  ASSERT_EQ(sim_.SimSetLinePeer(0, 0, FaxFarEnd::Tick, &far), 0);
  ASSERT_EQ(TqmFaxStartReceive(0, out.c_str()), 0);
  bool firstPage = false;
  uint32_t t = 0;
  for (; t < 20000; ++t) {
    FaxTicks(1);
    if (!Params(DrainEvents({E_CHG_FaxPages}), E_CHG_FaxPages).empty()) firstPage = true;
    if (firstPage && TqmGetChState(0) == 55 && TqmFaxGetRcvBytes(0) > 2000) break;
  }
  ASSERT_TRUE(firstPage);
  ASSERT_EQ(TqmGetChState(0), 55);
  ASSERT_EQ(TqmFaxStop(0), 0);
  ASSERT_GE(UntilState(0, 0, 200), 0);
  EXPECT_EQ(Params(DrainEvents({E_PROC_FaxEnd}), E_PROC_FaxEnd), (std::vector<uint32_t>{2}));
  EXPECT_EQ(TqmFaxGetFailReason(0), 28);
  EXPECT_GE(vxqtest::TiffPages(out), 1);
  EXPECT_TRUE(vxqtest::SameImage(src, 0, out, 0));
}

struct BadPageCase {
  const char* name;
  const char* config;
  std::vector<uint32_t> pageEvents;
  int32_t filePages;
  int32_t firstGood;  // the file's page that holds the first source page; -1 none
  int32_t reason;
  uint32_t end;
};
class BadPageTest : public FaxReceiveTest, public ::testing::WithParamInterface<BadPageCase> {};

// The first page corrupted on reception (its training check was not):
// RTN and a new DCS with the defaults (the page counted), the page left out
// of the file with KeepPageForRTN 0, the call ended (15) with ResetRcvForRTN 1.
TEST_P(BadPageTest, ABadPageWithoutEcm) {
  const BadPageCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartFax(std::string("MaxSpeed=14400\nFaxEcmMode=0\n") + c.config));
  const std::string src = MakeSource(false);
  FarEndOptions o;
  o.sendFile = src;
  FaxFarEnd far(o);
  const std::string out = Path("in.tif");
  ASSERT_EQ(sim_.SimSetLinePeer(0, 0, FaxFarEnd::Tick, &far), 0);
  ASSERT_EQ(TqmFaxStartReceive(0, out.c_str()), 0);
  ASSERT_GE(UntilState(0, 64, 5000), 0);
  SimFaxModemFaults faults{};
  faults.rx_corrupt_count = 3000;
  faults.rx_corrupt_first = 200;
  faults.rx_corrupt_step = 3;
  faults.rx_corrupt_bursts = 1;
  ASSERT_EQ(sim_.SimFaxModemFault(0, 0, &faults), 0);
  std::vector<Event> ev;
  for (uint32_t t = 0; t < 60000 && !(TqmGetChState(0) == 0 && far.Done()); ++t) {
    FaxTicks(1);
    const std::vector<Event> e = DrainEvents({E_CHG_ChState, E_CHG_FaxPages, E_PROC_FaxEnd});
    ev.insert(ev.end(), e.begin(), e.end());
  }
  ASSERT_EQ(TqmGetChState(0), 0);
  EXPECT_EQ(Params(ev, E_CHG_FaxPages), c.pageEvents);
  EXPECT_EQ(Params(ev, E_PROC_FaxEnd), (std::vector<uint32_t>{c.end}));
  EXPECT_EQ(TqmFaxGetFailReason(0), c.reason);
  const bool rtn = c.reason != 15;
  const auto moved = [&](uint32_t from, uint32_t to) {
    return std::count(ev.begin(), ev.end(), vxqtest::StateChange(0, from, to)) > 0;
  };
  EXPECT_EQ(moved(57, 302), rtn);
  EXPECT_EQ(moved(302, 62), rtn);  // a new DCS is awaited
  EXPECT_EQ(far.Count(vxqtest::kLogRtn, true), rtn ? 1 : 0) << FrameLog(far);
  EXPECT_EQ(far.PhaseE() == 0, rtn);
  EXPECT_EQ(vxqtest::TiffPages(out), c.filePages);
  for (int32_t p = 0; c.firstGood >= 0 && p < 3; ++p) {
    EXPECT_TRUE(vxqtest::SameImage(src, uint32_t(p), out, uint32_t(c.firstGood + p))) << "page " << p;
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, BadPageTest,
                         ::testing::Values(BadPageCase{"Defaults", "", {1, 2, 3, 4}, 4, 1, -1, 1},
                                           BadPageCase{"DropIt", "KeepPageForRTN=0", {1, 2, 3}, 3, 0, -1, 1},
                                           BadPageCase{"EndTheCall", "ResetRcvForRTN=1", {1}, 1, -1, 15, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// A bad page into a raw G3 file: after RTN and the new training the page
// is begun once, so every length word belongs to a page and the header's
// count matches them (the bad page kept, then the three sent again).
TEST_F(FaxReceiveTest, ABadPageIntoARawG3File) {
  ASSERT_NO_FATAL_FAILURE(StartFax("MaxSpeed=14400\nFaxEcmMode=0"));
  const std::string src = MakeSource(false);
  FarEndOptions o;
  o.sendFile = src;
  FaxFarEnd far(o);
  const std::string out = Path("in.fax");
  ASSERT_EQ(sim_.SimSetLinePeer(0, 0, FaxFarEnd::Tick, &far), 0);
  ASSERT_EQ(TqmFaxStartReceive(0, out.c_str()), 0);
  ASSERT_GE(UntilState(0, 64, 5000), 0);
  SimFaxModemFaults faults{};
  faults.rx_corrupt_count = 3000;
  faults.rx_corrupt_first = 200;
  faults.rx_corrupt_step = 3;
  faults.rx_corrupt_bursts = 1;
  ASSERT_EQ(sim_.SimFaxModemFault(0, 0, &faults), 0);
  for (uint32_t t = 0; t < 60000 && !(TqmGetChState(0) == 0 && far.Done()); ++t) FaxTicks(1);
  ASSERT_EQ(TqmGetChState(0), 0);
  EXPECT_EQ(far.PhaseE(), 0) << FrameLog(far);
  EXPECT_EQ(far.Count(vxqtest::kLogRtn, true), 1) << FrameLog(far);
  const std::vector<uint8_t> file = FileBytes(out);
  ASSERT_GE(file.size(), 128u);
  EXPECT_EQ(vxqtest::U32At(file, 2), 4u);
  size_t at = 128;
  uint32_t pages = 0;
  while (at + 4 <= file.size()) {
    const uint32_t n = vxqtest::U32At(file, at);
    EXPECT_GT(n, 50u) << "page " << pages;
    ASSERT_LE(at + 4 + n, file.size());
    if (pages >= 1) {
      const std::vector<uint8_t> stream(file.begin() + long(at + 4), file.begin() + long(at + 4 + n));
      const std::string page = Path("page" + std::to_string(pages) + ".tif");
      ASSERT_EQ(vxqtest::DecodeRawMh(vxqtest::DleUndo(stream), page, false), 0);
      EXPECT_TRUE(vxqtest::SameImage(src, pages - 1, page, 0)) << "page " << pages;
    }
    at += 4 + n;
    ++pages;
  }
  EXPECT_EQ(pages, 4u);
  EXPECT_EQ(at, file.size());
}

struct EcmFaultCase {
  const char* name;
  uint32_t bursts;  // high-speed bursts corrupted after CFR
  int minPpr;
  int ctc;
};
class EcmFaultTest : public FaxReceiveTest, public ::testing::WithParamInterface<EcmFaultCase> {};

// ECM frames corrupted on reception: PPR asks for them again and the page
// is stored whole; corrupted through four PPRs, the far end sends CTC, is
// answered CTR, and the call completes.
TEST_P(EcmFaultTest, CorruptedFramesAreAskedForAgain) {
  const EcmFaultCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartFax("MaxSpeed=14400\nFaxEcmMode=1"));
  const std::string src = MakeSource(false);
  FarEndOptions o;
  o.ecm = true;
  o.sendFile = src;
  FaxFarEnd far(o);
  const std::string out = Path("in.tif");
  ASSERT_EQ(sim_.SimSetLinePeer(0, 0, FaxFarEnd::Tick, &far), 0);
  ASSERT_EQ(TqmFaxStartReceive(0, out.c_str()), 0);
  ASSERT_GE(UntilState(0, 64, 5000), 0);
  SimFaxModemFaults faults{};
  faults.rx_corrupt_count = 4;
  faults.rx_corrupt_first = 600;
  faults.rx_corrupt_step = 700;
  faults.rx_corrupt_bursts = c.bursts;
  ASSERT_EQ(sim_.SimFaxModemFault(0, 0, &faults), 0);
  std::vector<Event> ev;
  for (uint32_t t = 0; t < 60000 && !(TqmGetChState(0) == 0 && far.Done()); ++t) {
    FaxTicks(1);
    const std::vector<Event> e = DrainEvents({E_CHG_FaxPages, E_PROC_FaxEnd});
    ev.insert(ev.end(), e.begin(), e.end());
  }
  ASSERT_EQ(TqmGetChState(0), 0);
  EXPECT_EQ(Params(ev, E_CHG_FaxPages), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(Params(ev, E_PROC_FaxEnd), (std::vector<uint32_t>{1}));
  EXPECT_EQ(far.PhaseE(), 0) << FrameLog(far);
  EXPECT_GE(far.Count(vxqtest::kLogPpr, true), c.minPpr) << FrameLog(far);
  EXPECT_EQ(far.Count(vxqtest::kLogCtc, false), c.ctc) << FrameLog(far);
  EXPECT_EQ(far.Count(vxqtest::kLogCtr, true), c.ctc);
  ASSERT_EQ(vxqtest::TiffPages(out), 3);
  for (uint32_t p = 0; p < 3; ++p) EXPECT_TRUE(vxqtest::SameImage(src, p, out, p)) << "page " << p;
}

INSTANTIATE_TEST_SUITE_P(Faults, EcmFaultTest,
                         ::testing::Values(EcmFaultCase{"OnePpr", 1, 1, 0}, EcmFaultCase{"FourPprs", 5, 4, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A fax channel (AT commands on a serial line) receives a whole fax: its
// modem is driven in AT text, and the call ends with ATZ (on hook, "Idle").
TEST_F(FaxReceiveTest, AFaxChannelReceivesInAtText) {
  ASSERT_NO_FATAL_FAILURE(StartFax("MaxSpeed=9600\nFaxEcmMode=0"));
  const std::string src = MakeSource(false);
  FarEndOptions o;
  o.sendFile = src;
  FaxFarEnd far(o);
  const std::string out = Path("in.tif");
  constexpr int32_t kAtCh = 4;
  ASSERT_EQ(sim_.SimSetLinePeer(0, kAtCh, FaxFarEnd::Tick, &far), 0);
  ASSERT_EQ(TqmFaxStartReceive(kAtCh, out.c_str()), 0);
  std::vector<Event> ev;
  for (uint32_t t = 0; t < 60000 && !(TqmGetChState(kAtCh) == 0 && far.Done()); ++t) {
    FaxTicks(1);
    const std::vector<Event> e = DrainEvents({E_CHG_FaxPages, E_PROC_FaxEnd});
    ev.insert(ev.end(), e.begin(), e.end());
  }
  ASSERT_EQ(TqmGetChState(kAtCh), 0);
  EXPECT_EQ(Params(ev, E_CHG_FaxPages), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(Params(ev, E_PROC_FaxEnd), (std::vector<uint32_t>{1}));
  EXPECT_EQ(far.PhaseE(), 0) << FrameLog(far);
  EXPECT_EQ(far.Stats().bitRate, 9600);
  ASSERT_EQ(vxqtest::TiffPages(out), 3);
  for (uint32_t p = 0; p < 3; ++p) EXPECT_TRUE(vxqtest::SameImage(src, p, out, p)) << "page " << p;
  // The reset's ATZ and its OK.
  SimFaxModemStatus m{};
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(sim_.SimGetFaxModemStatus(0, kAtCh, &m), 0);
    if (m.off_hook == 0 && std::string(Ch(kAtCh)->Fax.StatusText) == "Idle") break;
    FaxTicks(1);
  }
  EXPECT_EQ(m.off_hook, 0);
  EXPECT_STREQ(Ch(kAtCh)->Fax.StatusText, "Idle");
}

// ---- exact bytes: the test plays the channel's modem ----

const char kOkText[] = "\r\nOK\r\n";
const char kConnectText[] = "\r\nCONNECT\r\n";
const char kNoCarrierText[] = "\r\nNO CARRIER\r\n";

uint8_t Rev(uint8_t b) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i) r |= uint8_t(((b >> i) & 1) << (7 - i));
  return r;
}

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// A V.21 frame as the modem delivers it after AT+FRH=3: header mirrored,
// the information field as given (capability octets mirrored by the
// caller), two FCS bytes, DLE doubled, DLE ETX, then OK.
std::string FrameIn(bool final, uint8_t fcf, const std::vector<uint8_t>& fif, std::vector<uint8_t> fcs = {0x5A, 0xA5}) {
  std::vector<uint8_t> raw = {0xFF, Rev(final ? 0xC8 : 0xC0), Rev(fcf)};
  raw.insert(raw.end(), fif.begin(), fif.end());
  raw.insert(raw.end(), fcs.begin(), fcs.end());
  return Bytes(vxqtest::DleDoubled(raw)) + kOkText;
}
std::vector<uint8_t> Caps(std::vector<uint8_t> octets) {
  for (uint8_t& o : octets) o = Rev(o);
  return octets;
}
// DCS at 9600 bit/s (V.29), normal resolution; with ECM octet 4 asks for it.
std::vector<uint8_t> Dcs9600(bool ecm = false) {
  return ecm ? Caps({0x00, 0x60, 0x21, 0x20}) : Caps({0x00, 0x60, 0x20});
}
std::vector<uint8_t> Id(const std::string& id) {
  std::string padded = id + std::string(20 - id.size(), ' ');
  return std::vector<uint8_t>(padded.rbegin(), padded.rend());
}

class ExactBytesTest : public FaxReceiveTest {
 protected:
  static constexpr int32_t kCh = 0;

  void SetUp() override {
    FaxReceiveTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartFax("MaxSpeed=9600\nFaxEcmMode=1"));
    ASSERT_EQ(sim_.SimSerialSetExternal(0, kCh, 1), 0);
  }
  vxq::FaxRecord& F() { return Ch(kCh)->Fax; }

  // Into the receive ring as room comes (the driver reads it a tick at a time).
  void Put(const std::string& bytes) {
    size_t done = 0;
    for (uint32_t t = 0; t < 2000 && done < bytes.size(); ++t) {
      done += sim_.SimSerialPut(0, kCh, bytes.data() + done, uint32_t(bytes.size() - done));
      if (done < bytes.size()) FaxTicks(1);
    }
    ASSERT_EQ(done, bytes.size());
  }
  // Fax ticks until the driver has written the text; what it wrote before
  // and the text itself are consumed.
  bool Await(const std::string& text, uint32_t max = 2000) {
    for (uint32_t t = 0; t <= max; ++t) {
      char buf[4096];
      const uint32_t n = sim_.SimSerialTake(0, kCh, buf, sizeof buf);
      out_.append(buf, n);
      const size_t at = out_.find(text);
      if (at != std::string::npos) {
        out_.erase(0, at + text.size());
        return true;
      }
      FaxTicks(1);
    }
    ADD_FAILURE() << "the driver did not write " << vxqtest::Printable(text) << "; it wrote "
                  << vxqtest::Printable(out_);
    return false;
  }
  // What the driver wrote up to and with the text (empty when it did not).
  std::string Written(const std::string& text, uint32_t max = 2000) {
    for (uint32_t t = 0; t <= max; ++t) {
      char buf[4096];
      const uint32_t n = sim_.SimSerialTake(0, kCh, buf, sizeof buf);
      out_.append(buf, n);
      const size_t at = out_.find(text);
      if (at != std::string::npos) {
        const std::string w = out_.substr(0, at + text.size());
        out_.erase(0, at + text.size());
        return w;
      }
      FaxTicks(1);
    }
    ADD_FAILURE() << "the driver did not write " << vxqtest::Printable(text) << "; it wrote "
                  << vxqtest::Printable(out_);
    return "";
  }
  // Start, modem reset, answer, CSI and DIS, AT+FRH=3 with its CONNECT:
  // the receiver waits for the first frame of the DCS burst.
  void ToDcs(const std::string& file) {
    out_.clear();
    ASSERT_EQ(TqmFaxStartReceive(kCh, Path(file).c_str()), 0);
    FaxTicks(2);  // the reset empties the receive ring first
    Put("\r\nRESET OK\r\n");
    ASSERT_TRUE(Await("A"));
    Put(kConnectText);
    ASSERT_TRUE(Await("\x10\x03"));  // CSI
    Put(kConnectText);
    ASSERT_TRUE(Await("\x10\x03"));  // DIS
    Put(kOkText);
    ASSERT_TRUE(Await("C"));
    Put(kConnectText);
  }
  // A DCS at 9600 and its TCF: the receiver answers; true for CFR.
  bool Train(const std::string& tcf, const std::vector<uint8_t>& dcs = Dcs9600()) {
    Put(FrameIn(true, 0x41, dcs));
    if (!Await("H")) return false;  // AT+FRM, short column
    Put(std::string(kConnectText) + tcf + "\x10\x03" + kNoCarrierText);
    for (uint32_t t = 0; t < 800 && TqmGetChState(kCh) != 63 && TqmGetChState(kCh) != 64; ++t) FaxTicks(1);
    const bool cfr = TqmGetChState(kCh) == 64;
    if (!Await("D")) return false;
    Put(kConnectText);
    if (!Await("\x10\x03")) return false;
    Put(kOkText);
    return cfr;
  }
  // Through CFR to the page's CONNECT.
  void ToPage(const std::string& file, bool ecm = false) {
    ASSERT_NO_FATAL_FAILURE(ToDcs(file));
    ASSERT_TRUE(Train(std::string(1800, '\0'), Dcs9600(ecm)));
    ASSERT_TRUE(Await("H"));  // AT+FRM, long column
    ASSERT_EQ(TqmGetChState(kCh), 55);
    Put(kConnectText);
  }
  // Page data, DLE ETX, the modem's end, then the post-page CONNECT.
  void Page(const std::vector<uint8_t>& data) {
    Put(Bytes(vxqtest::DleDoubled(data)) + "\r\nNO CARRIER\r\n");
  }
  // Waits for the end of the call.
  void ToIdle(uint32_t max = 3000) { ASSERT_GE(UntilState(kCh, 0, max, 2), 0); }

  std::string out_;
};

// DCS exchanges: TSI then DCS, NSF alone, DIS instead, a 3-octet DCS
// whose FCS looks like an ECM octet.
TEST_F(ExactBytesTest, TheDcsExchange) {
  // TSI (more frames follow), then DCS: the state restarts for the second frame.
  ASSERT_NO_FATAL_FAILURE(ToDcs("a.tif"));
  Put(FrameIn(false, 0x42, Id("12345")));
  ASSERT_TRUE(Await("C"));
  EXPECT_EQ(TqmGetChState(kCh), 62);
  char id[21] = {};
  ASSERT_EQ(TqmFaxGetID(kCh, id), 0);
  EXPECT_EQ(Trimmed(id), "12345");
  Put(kConnectText);
  Put(FrameIn(true, 0x41, Dcs9600()));
  ASSERT_TRUE(Await("H"));
  EXPECT_EQ(TqmGetChState(kCh), 54);
  EXPECT_EQ(TqmFaxGetSpeed(kCh), 96);
  ASSERT_EQ(TqmFaxStop(kCh), 0);
  ASSERT_NO_FATAL_FAILURE(ToIdle());
  DrainEvents();

  // A TSI of five characters: the ident is those five, nothing of the FCS
  // or of the ident before.
  ASSERT_NO_FATAL_FAILURE(ToDcs("s.tif"));
  Put(FrameIn(false, 0x42, {'9', '8', '7', '6', '5'}, {0x41, 0x42}));
  ASSERT_TRUE(Await("C"));
  ASSERT_EQ(TqmFaxGetID(kCh, id), 0);
  EXPECT_STREQ(id, "56789");
  ASSERT_EQ(TqmFaxStop(kCh), 0);
  ASSERT_NO_FATAL_FAILURE(ToIdle());
  DrainEvents();

  struct Case {
    const char* name;
    std::string frame;
    int32_t reason;
  };
  const Case cases[] = {
      {"NSF alone as the final frame", FrameIn(true, 0x04, {0x00, 0x11, 0x22}), 1},
      {"DIS while DCS is awaited", FrameIn(true, 0x01, Caps({0x00, 0x72, 0x26})), 2},
      {"an unexpected frame", FrameIn(true, 0x31, {}), 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(ToDcs("b.tif"));
    Put(c.frame);
    ASSERT_NO_FATAL_FAILURE(ToIdle());
    EXPECT_EQ(TqmFaxGetFailReason(kCh), c.reason);
    EXPECT_EQ(FaxEnds(DrainEvents({E_PROC_FaxEnd})), (std::vector<uint32_t>{2}));
  }

  // A 3-octet DCS with the extension bit set: the FCS bytes that follow
  // would ask for ECM if they were read as octet 4; ECM stays off.
  ASSERT_NO_FATAL_FAILURE(ToDcs("c.tif"));
  Put(FrameIn(true, 0x41, Caps({0x00, 0x60, 0x21}), Caps({0x20, 0x00})));
  ASSERT_TRUE(Await("H"));
  EXPECT_EQ(F().Ecm.EcmInUse.load(), 0u);
  EXPECT_EQ(F().Ecm.FrameSize, 256);
  ASSERT_EQ(TqmFaxStop(kCh), 0);
  ASSERT_NO_FATAL_FAILURE(ToIdle());
  // With its fourth octet the same DCS does ask for ECM.
  ASSERT_NO_FATAL_FAILURE(ToDcs("d.tif"));
  Put(FrameIn(true, 0x41, Dcs9600(true)));
  ASSERT_TRUE(Await("H"));
  EXPECT_EQ(F().Ecm.EcmInUse.load(), 1u);
  ASSERT_EQ(TqmFaxStop(kCh), 0);
  ASSERT_NO_FATAL_FAILURE(ToIdle());
}

// The training check at 9600 bit/s: too few counted bytes give FTT and a
// new DCS is awaited; 1800 zeros with a few noise bytes give CFR.
TEST_F(ExactBytesTest, TheTrainingCheck) {
  ASSERT_NO_FATAL_FAILURE(ToDcs("a.tif"));
  EXPECT_FALSE(Train(std::string(1400, '\0')));
  ASSERT_TRUE(Await("C"));
  EXPECT_EQ(TqmGetChState(kCh), 62);
  Put(kConnectText);
  std::string noisy(1800, '\0');
  for (size_t i = 300; i < 1800; i += 150) noisy[i] = '\x55';
  EXPECT_TRUE(Train(noisy));
  ASSERT_TRUE(Await("H"));
  EXPECT_EQ(TqmGetChState(kCh), 55);
  ASSERT_EQ(TqmFaxStop(kCh), 0);
  ASSERT_NO_FATAL_FAILURE(ToIdle());
}

// The high-speed carrier of the page does not come: CFR is sent again
// (after AT+FRS=Z) four times, then the call fails with reason 7. A
// carrier without data fails it with reason 16 after 250 fax ticks.
TEST_F(ExactBytesTest, NoPageCarrierOrNoPageData) {
  const std::string cfr = Bytes({0xFF, Rev(0xC8), Rev(0x21), 0x10, 0x03});
  ASSERT_NO_FATAL_FAILURE(ToDcs("nc.tif"));
  ASSERT_TRUE(Train(std::string(1800, '\0')));
  ASSERT_EQ(Written("H"), "H");
  for (int again = 1; again <= 4; ++again) {
    SCOPED_TRACE("CFR again " + std::to_string(again));
    Put(kNoCarrierText);
    ASSERT_EQ(Written("D"), "ZD");
    Put(kConnectText);
    EXPECT_EQ(vxqtest::Printable(Written("\x10\x03")), vxqtest::Printable(cfr));
    Put(kOkText);
    ASSERT_EQ(Written("H"), "H");
    EXPECT_EQ(TqmGetChState(kCh), 55);
  }
  DrainEvents();
  Put(kNoCarrierText);
  ASSERT_NO_FATAL_FAILURE(ToIdle());
  EXPECT_EQ(TqmFaxGetFailReason(kCh), 7);
  EXPECT_EQ(FaxEnds(DrainEvents({E_PROC_FaxEnd})), (std::vector<uint32_t>{2}));

  ASSERT_NO_FATAL_FAILURE(ToPage("nd.tif"));
  const int64_t ticks = UntilState(kCh, 60, 600);
  EXPECT_GE(ticks, 240);
  ASSERT_NO_FATAL_FAILURE(ToIdle());
  EXPECT_EQ(TqmFaxGetFailReason(kCh), 16);
  EXPECT_EQ(FaxEnds(DrainEvents({E_PROC_FaxEnd})), (std::vector<uint32_t>{2}));
}

// A small real page as a fax terminal codes it (spandsp's MH coder).
std::vector<uint8_t> MhPage(FaxReceiveTest& t, const std::string& dir) {
  const std::string tif = dir + "/small.tif";
  vxqtest::MakeMhTiff(tif, vxqtest::MakeBitmap(vxqtest::PageKind::kText, 60, 7), {});
  (void)t;
  return vxqtest::SpandspMh(tif, 0);
}

// EOP answered with MCF (AT+FTH=3, the frame, OK), then AT+FRH=3.
#define EXPECT_MCF()                    \
  do {                                  \
    ASSERT_TRUE(Await("D"));            \
    Put(kConnectText);                  \
    ASSERT_TRUE(Await("\x10\x03"));     \
    Put(kOkText);                       \
    ASSERT_TRUE(Await("C"));            \
  } while (0)

// A page under 50 bytes is received again in its place of a raw G3 file;
// the next one is stored with an exact length word, and the call ends on
// DCN after MCF.
TEST_F(ExactBytesTest, AShortPageIsReceivedAgainInPlace) {
  const std::vector<uint8_t> page = MhPage(*this, dir_.Path());
  ASSERT_GT(page.size(), 100u);
  ASSERT_NO_FATAL_FAILURE(ToPage("short.fax"));
  EXPECT_EQ(F().Ecm.EcmEnabled.load(), 0u);  // never with a raw file
  Page(std::vector<uint8_t>(30, 0x55));
  ASSERT_TRUE(Await("H"));
  EXPECT_EQ(TqmGetChState(kCh), 55);
  EXPECT_EQ(F().ShortPageRetries, 1u);
  EXPECT_EQ(FileBytes(Path("short.fax")).size(), 128u + 4u);  // the header and the page's length word
  Put(kConnectText);
  Page(page);
  ASSERT_TRUE(Await("C"));
  Put(kConnectText + FrameIn(true, 0x74, {}));
  EXPECT_MCF();
  Put(kConnectText + FrameIn(true, 0x5F, {}));
  ASSERT_NO_FATAL_FAILURE(ToIdle());
  const std::vector<Event> ev = DrainEvents({E_CHG_FaxPages, E_PROC_FaxEnd, E_PROC_FaxDcnTag});
  EXPECT_EQ(Params(ev, E_CHG_FaxPages), (std::vector<uint32_t>{1}));
  EXPECT_EQ(Params(ev, E_PROC_FaxEnd), (std::vector<uint32_t>{1}));
  EXPECT_TRUE(Params(ev, E_PROC_FaxDcnTag).empty());
  const std::vector<uint8_t> file = FileBytes(Path("short.fax"));
  const std::vector<uint8_t> stream = vxqtest::DleDoubled(page);
  ASSERT_EQ(file.size(), 128u + 4u + stream.size());
  EXPECT_EQ(vxqtest::U32At(file, 2), 1u);
  EXPECT_EQ(vxqtest::U32At(file, 6), 0u);
  EXPECT_EQ(vxqtest::U32At(file, 128), uint32_t(stream.size()));
  EXPECT_TRUE(std::equal(stream.begin(), stream.end(), file.begin() + 132));
}

// Long zero runs: the call fails with reason 17 without ECM; with ECM the
// run is page data like any other.
TEST_F(ExactBytesTest, TenThousandZeros) {
  ASSERT_NO_FATAL_FAILURE(ToPage("z.fax"));
  Put(std::string(10000, '\0'));
  ASSERT_NO_FATAL_FAILURE(ToIdle());
  EXPECT_EQ(TqmFaxGetFailReason(kCh), 17);
  EXPECT_EQ(FaxEnds(DrainEvents({E_PROC_FaxEnd})), (std::vector<uint32_t>{2}));
  ASSERT_NO_FATAL_FAILURE(ToPage("z.tif", true));
  EXPECT_EQ(F().Ecm.EcmInUse.load(), 1u);
  Put(std::string(10000, '\0'));
  FaxTicks(60);
  EXPECT_EQ(TqmGetChState(kCh), 55);
  EXPECT_GE(F().PageLength.load(), 9000);
  ASSERT_EQ(TqmFaxStop(kCh), 0);
  ASSERT_NO_FATAL_FAILURE(ToIdle());
}

// The ends of a call after page data: DCN at once keeps the page; ERROR
// for a post-page frame ends the call without a retry; EOP, MCF and then
// silence end it without a failure.
TEST_F(ExactBytesTest, TheEndsOfACall) {
  const std::vector<uint8_t> page = MhPage(*this, dir_.Path());
  ASSERT_NO_FATAL_FAILURE(ToPage("dcn.tif"));
  Page(page);
  ASSERT_TRUE(Await("C"));
  EXPECT_EQ(F().DcnTag.load(), 2);
  Put(kConnectText + FrameIn(true, 0x5F, {}));
  ASSERT_NO_FATAL_FAILURE(ToIdle());
  std::vector<Event> ev = DrainEvents({E_CHG_FaxPages, E_PROC_FaxEnd, E_PROC_FaxDcnTag});
  EXPECT_EQ(Params(ev, E_CHG_FaxPages), (std::vector<uint32_t>{1}));
  EXPECT_EQ(Params(ev, E_PROC_FaxEnd), (std::vector<uint32_t>{1}));
  EXPECT_EQ(Params(ev, E_PROC_FaxDcnTag), (std::vector<uint32_t>{1}));
  EXPECT_EQ(TqmFaxGetDcnTag(kCh), 1);
  EXPECT_EQ(vxqtest::TiffPages(Path("dcn.tif")), 1);

  ASSERT_NO_FATAL_FAILURE(ToPage("err.tif"));
  Page(page);
  ASSERT_TRUE(Await("C"));
  DrainEvents();
  std::string mps = FrameIn(true, 0x72, {});
  mps.replace(mps.size() - std::strlen(kOkText), std::strlen(kOkText), "\r\nERROR\r\n");
  Put(kConnectText + mps);
  ASSERT_NO_FATAL_FAILURE(ToIdle(100));
  ev = DrainEvents({E_CHG_ChState, E_PROC_FaxEnd});
  EXPECT_EQ(ev.front(), vxqtest::StateChange(kCh, 57, 60));
  EXPECT_EQ(Params(ev, E_PROC_FaxEnd), (std::vector<uint32_t>{2}));
  EXPECT_EQ(out_.find('C'), std::string::npos);  // no AT+FRH=3 again

  ASSERT_NO_FATAL_FAILURE(ToPage("eop.tif"));
  Page(page);
  ASSERT_TRUE(Await("C"));
  Put(kConnectText + FrameIn(true, 0x74, {}));
  EXPECT_MCF();
  DrainEvents();
  const int64_t ticks = UntilState(kCh, 60, 400);
  EXPECT_GE(ticks, 240);
  ASSERT_NO_FATAL_FAILURE(ToIdle());
  ev = DrainEvents({E_CHG_FaxPages, E_PROC_FaxEnd});
  EXPECT_EQ(Params(ev, E_PROC_FaxEnd), (std::vector<uint32_t>{1}));
  EXPECT_EQ(TqmFaxGetFailReason(kCh), -1);
  EXPECT_EQ(vxqtest::TiffPages(Path("eop.tif")), 1);
}

// An ECM partial page whose frame 1 never arrives intact: PPR with that
// frame's bit after each try, and after the fourth PPR the receiver
// listens for a command instead of data; CTC is answered CTR, the frame
// comes intact, and the page is stored whole.
TEST_F(ExactBytesTest, TheFourthPprListensForCtc) {
  const std::string tif = Path("ecm_src.tif");
  vxqtest::MakeMhTiff(tif, vxqtest::MakeBitmap(vxqtest::PageKind::kText, 120, 5), {});
  const std::vector<std::vector<uint8_t>> frames = vxqtest::EcmFrames(vxqtest::SpandspMh(tif, 0), 256);
  ASSERT_GE(frames.size(), 3u);
  const uint8_t last = uint8_t(frames.size() - 1);
  std::vector<uint32_t> all;
  for (uint32_t n = 0; n <= last; ++n) all.push_back(n);
  // PPS with EOP as its post-message command: page 0, block 0, the last frame.
  const std::string pps = kConnectText + FrameIn(true, 0x7D, {Rev(0x74), 0x00, 0x00, last});

  // The PPR as the modem gets it: the header mirrored, the map as it is.
  uint8_t map[32];
  std::memset(map, 0xFF, sizeof map);
  for (uint32_t n = 0; n <= last; ++n) {
    if (n != 1) map[n / 8] = uint8_t(map[n / 8] & ~(1u << (n % 8)));
  }
  std::vector<uint8_t> ppr = {0xFF, Rev(0xC8), Rev(0x3D)};
  const std::vector<uint8_t> mapOut = vxqtest::DleDoubled(std::vector<uint8_t>(map, map + 32));
  ppr.insert(ppr.end(), mapOut.begin(), mapOut.end());

  ASSERT_NO_FATAL_FAILURE(ToPage("ppr.tif", true));
  ASSERT_EQ(F().Ecm.EcmInUse.load(), 1u);
  ASSERT_EQ(F().Ecm.FrameSize, 256);
  for (uint32_t attempt = 1; attempt <= 4; ++attempt) {
    SCOPED_TRACE("PPR " + std::to_string(attempt));
    if (attempt == 1) {
      Page(vxqtest::EcmStream(frames, all, 1));
    } else {
      Page(vxqtest::EcmStream(frames, {1}, 1));
    }
    ASSERT_EQ(Written("C"), "C");  // AT+FRH=3 for the post-page command
    Put(pps);
    ASSERT_EQ(Written("D"), "D");
    Put(kConnectText);
    EXPECT_EQ(vxqtest::Printable(Written("\x10\x03")), vxqtest::Printable(Bytes(ppr)));
    EXPECT_EQ(F().EcmRx.PprSent, attempt);
    Put(kOkText);
    if (attempt < 4) {
      ASSERT_EQ(Written("H"), "H");  // the page's frames again
      EXPECT_EQ(TqmGetChState(kCh), 55);
      Put(kConnectText);
    }
  }
  ASSERT_EQ(Written("C"), "C");  // a command, not data
  EXPECT_EQ(TqmGetChState(kCh), 57);
  Put(kConnectText + FrameIn(true, 0x48, Caps({0x00, 0x60})));
  ASSERT_EQ(Written("D"), "D");
  Put(kConnectText);
  const std::vector<uint8_t> ctr = {0xFF, Rev(0xC8), Rev(0x23), 0x10, 0x03};
  EXPECT_EQ(vxqtest::Printable(Written("\x10\x03")), vxqtest::Printable(Bytes(ctr)));
  Put(kOkText);
  ASSERT_EQ(Written("H"), "H");
  EXPECT_EQ(TqmGetChState(kCh), 55);
  EXPECT_EQ(TqmFaxGetSpeed(kCh), 96);
  Put(kConnectText);
  Page(vxqtest::EcmStream(frames, {1}));
  ASSERT_EQ(Written("C"), "C");
  Put(pps);
  EXPECT_MCF();
  Put(kConnectText + FrameIn(true, 0x5F, {}));
  ASSERT_NO_FATAL_FAILURE(ToIdle());
  const std::vector<Event> ev = DrainEvents({E_CHG_FaxPages, E_PROC_FaxEnd});
  EXPECT_EQ(Params(ev, E_CHG_FaxPages), (std::vector<uint32_t>{1}));
  EXPECT_EQ(Params(ev, E_PROC_FaxEnd), (std::vector<uint32_t>{1}));
  ASSERT_EQ(vxqtest::TiffPages(Path("ppr.tif")), 1);
  EXPECT_TRUE(vxqtest::SameImage(tif, 0, Path("ppr.tif"), 0));
}

}  // namespace
