// The sender on the simulated soft-fax board against an independent fax
// terminal (spandsp's T.30 over the line's audio) that answers and
// receives: whole faxes from TIFF and raw G3 files, judged by the far
// end's frame log and statistics and by libtiff-tools on the TIFF it wrote.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "fax/fax_engine.h"
#include "fax/fax_modem_dialogue.h"
#include "fax/fax_record.h"
#include "frame/tables/channel_record.h"
#include "tests/support/fax_far_end.h"
#include "tests/support/fax_fixture.h"
#include "tests/support/fax_page_tools.h"
#include "vxq_j8/fax_api.h"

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

// The far end's frames, for failure messages: "<" from the channel.
std::string FrameLog(FaxFarEnd& far) {
  std::string out;
  char b[8];
  for (const vxqtest::FarEndFrame& f : far.Frames()) {
    std::snprintf(b, sizeof b, " %s%02X", f.incoming ? "<" : ">", f.Fcf());
    out += b;
  }
  return out;
}

// The post-page commands and DCN the far end received, in order.
std::vector<uint8_t> PostPageCommands(FaxFarEnd& far) {
  std::vector<uint8_t> out;
  for (const vxqtest::FarEndFrame& f : far.Frames()) {
    const uint8_t fcf = f.Fcf();
    if (f.incoming && (fcf == vxqtest::kLogMps || fcf == vxqtest::kLogEop || fcf == vxqtest::kLogDcn)) {
      out.push_back(fcf);
    }
  }
  return out;
}

class FaxSendTest : public vxqtest::FaxTest {
 protected:
  FaxSendTest() : FaxTest("faxsend2") {}

  // The modem corrupts `bursts` bursts of what it sends: `count` bytes from
  // byte `first`, every `step` bytes after.
  bool CorruptOutgoing(int bursts, uint32_t count = 40, uint32_t first = 250, uint32_t step = 60) {
    SimFaxModemFaults faults{};
    faults.tx_corrupt_count = count;
    faults.tx_corrupt_first = first;
    faults.tx_corrupt_step = step;
    faults.tx_corrupt_bursts = bursts;
    return sim_.SimFaxModemFault(0, 0, &faults) == 0;
  }

  // Runs the call until our side has ended it and the far end is done, and
  // gives the page and end events on the way; `ended` tells whether ours did.
  std::vector<Event> UntilBothEnd(FaxFarEnd& far, bool& ended) {
    std::vector<Event> ev;
    ended = false;
    for (uint32_t t = 0; t < 60000 && !(ended && far.Done()); ++t) {
      FaxTicks(1);
      const std::vector<Event> e = DrainEvents({E_CHG_FaxPages, E_PROC_FaxEnd});
      ev.insert(ev.end(), e.begin(), e.end());
      ended = ended || !Params(e, E_PROC_FaxEnd).empty();
    }
    return ev;
  }

  // Three pages of text, as tiffcp codes them.
  std::string MakeSource() {
    const std::string path = Path("src.tif");
    std::vector<vxqtest::Bitmap> pages;
    for (uint32_t i = 0; i < 3; ++i) pages.push_back(vxqtest::MakeBitmap(vxqtest::PageKind::kText, 120, i + 1));
    vxqtest::MakeMhTiffPages(path, pages, {});
    return path;
  }

  // The source's pages as a raw G3 file holds them: the MH stream of a fax
  // terminal (EOLs, RTC), DLE doubled, each after its length word.
  std::string MakeRawSource(const std::string& tiff) {
    const std::string path = Path("src.fax");
    std::vector<uint8_t> file = {'G', '3', 3, 0, 0, 0, 0, 0, 0, 0};
    file.resize(128, 0);
    for (uint32_t p = 0; p < 3; ++p) {
      std::vector<uint8_t> page = vxqtest::DleDoubled(vxqtest::SpandspMh(tiff, p));
      page.resize(page.size() - 2);  // the modem's DLE ETX is the sender's to add
      for (int i = 0; i < 4; ++i) file.push_back(uint8_t(page.size() >> (8 * i)));
      file.insert(file.end(), page.begin(), page.end());
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    return path;
  }

  uint32_t Underruns() {
    SimFaxModemStatus m{};
    EXPECT_EQ(sim_.SimGetFaxModemStatus(0, 0, &m), 0);
    return m.underruns;
  }
};

struct SendCase {
  const char* name;
  uint32_t maxSpeed;
  bool raw;
  int32_t hangup;
  int32_t speed;
  int bitRate;
};

void PrintTo(const SendCase& c, std::ostream* os) { *os << c.name; }

class WholeSendTest : public FaxSendTest, public ::testing::WithParamInterface<SendCase> {};

// Three pages to the far end: MPS, MPS, EOP and DCN in its log, its own
// verdict at the rate, each page it wrote equal to the source, the page
// events and the end result. With HangupAfterFax 0 the line is kept: no
// DCN, result 3, and the send's files closed and its buffers freed.
TEST_P(WholeSendTest, ThreePagesToAnIndependentTerminal) {
  const SendCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartFax("MaxSpeed=" + std::to_string(c.maxSpeed) + "\nFaxEcmMode=0"));
  const std::string src = MakeSource();
  const std::string file = c.raw ? MakeRawSource(src) : src;
  FarEndOptions o;
  o.calling = false;
  o.ident = "+49 30 7654321";
  const std::string out = Path("far.tif");
  o.receiveFile = out;
  FaxFarEnd far(o);
  const int open = vxqtest::OpenFileCount();
  ASSERT_EQ(sim_.SimSetLinePeer(0, 0, FaxFarEnd::Tick, &far), 0);
  ASSERT_EQ(TqmFaxSetID(0, "12345"), 0);
  ASSERT_EQ(TqmFaxSetHangup(0, c.hangup), 0);
  ASSERT_EQ(TqmFaxStartSend(0, file.c_str()), 0) << vxqtest::LastErrText();
  std::vector<Event> ev;
  int32_t speed = -1;
  bool ended = false;
  // With the line kept the far end ends by its own time-out.
  for (uint32_t t = 0; t < 60000 && !(ended && far.Done()); ++t) {
    FaxTicks(1);
    const std::vector<Event> e = DrainEvents({E_CHG_FaxPages, E_PROC_FaxEnd});
    if (speed < 0 && !Params(e, E_CHG_FaxPages).empty()) speed = TqmFaxGetSpeed(0);
    ev.insert(ev.end(), e.begin(), e.end());
    ended = ended || !Params(e, E_PROC_FaxEnd).empty();
  }
  ASSERT_TRUE(ended);
  ASSERT_TRUE(far.Done()) << FrameLog(far);
  EXPECT_EQ(TqmGetChState(0), 0);
  EXPECT_EQ(Params(ev, E_CHG_FaxPages), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(Params(ev, E_PROC_FaxEnd), (std::vector<uint32_t>{c.hangup != 0 ? 1u : 3u}));
  EXPECT_EQ(speed, c.speed);
  std::vector<uint8_t> expected = {vxqtest::kLogMps, vxqtest::kLogMps, vxqtest::kLogEop};
  if (c.hangup != 0) expected.push_back(vxqtest::kLogDcn);
  EXPECT_EQ(PostPageCommands(far), expected) << FrameLog(far);
  if (c.hangup != 0) {
    EXPECT_EQ(far.PhaseE(), 0) << FrameLog(far);  // T30_ERR_OK
  }
  EXPECT_EQ(far.RemoteIdent().substr(0, 5), "12345");  // TSI carries 20 characters, blanks after the identity
  const vxqtest::FarEndStats st = far.Stats();
  EXPECT_EQ(st.bitRate, c.bitRate);
  EXPECT_FALSE(st.ecm);
  EXPECT_EQ(st.pagesReceived, 3);
  EXPECT_EQ(st.badRows, 0);
  ASSERT_EQ(vxqtest::TiffPages(out), 3);
  for (uint32_t p = 0; p < 3; ++p) EXPECT_TRUE(vxqtest::SameImage(src, p, out, p)) << "page " << p;
  const vxq::FaxRecord& f = Ch(0)->Fax;
  EXPECT_EQ(f.File, -1);
  EXPECT_EQ(f.Tiff.PageBuffer, nullptr);
  EXPECT_EQ(vxqtest::OpenFileCount(), open);
  EXPECT_EQ(TqmFaxGetFailReason(0), TQM_FAX_FAIL_NONE);
  EXPECT_EQ(Underruns(), 0u);  // the data kept up with the modem, training check included
}

INSTANTIATE_TEST_SUITE_P(Calls, WholeSendTest,
                         ::testing::Values(SendCase{"Tiff9600", 9600, false, 1, 96, 9600},
                                           SendCase{"Tiff14400", 14400, false, 1, 144, 14400},
                                           SendCase{"Tiff9600LineKept", 9600, false, 0, 96, 9600},
                                           SendCase{"Tiff14400LineKept", 14400, false, 0, 144, 14400},
                                           SendCase{"Raw9600", 9600, true, 1, 96, 9600},
                                           SendCase{"Raw14400LineKept", 14400, true, 0, 144, 14400}),
                         [](const auto& info) { return std::string(info.param.name); });

struct EcmCase {
  const char* name;
  uint32_t bursts;  // high-speed bursts corrupted on the way out, from the first page's
  int rnr;          // answers the far end gives as RNR
  int minPpr;
  int ctc;
  int eor;
};

void PrintTo(const EcmCase& c, std::ostream* os) { *os << c.name; }

class EcmSendTest : public FaxSendTest, public ::testing::WithParamInterface<EcmCase> {};

// Three pages with ECM at 14400: PPS after each partial page, PPR for
// frames corrupted on the way out and those frames sent again; through
// four PPRs CTC (answered CTR) and the frames once more at the speed it
// names; RNR answered with RR until the far end is ready.
TEST_P(EcmSendTest, ThreeEcmPagesToAnIndependentTerminal) {
  const EcmCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartFax("MaxSpeed=14400\nFaxEcmMode=1"));
  const std::string src = MakeSource();
  FarEndOptions o;
  o.calling = false;
  o.ecm = true;
  const std::string out = Path("far.tif");
  o.receiveFile = out;
  FaxFarEnd far(o);
  if (c.rnr > 0) far.ReceiverNotReady(c.rnr);
  const int open = vxqtest::OpenFileCount();
  ASSERT_EQ(sim_.SimSetLinePeer(0, 0, FaxFarEnd::Tick, &far), 0);
  ASSERT_EQ(TqmFaxStartSend(0, src.c_str()), 0) << vxqtest::LastErrText();
  if (c.bursts > 0) {
    ASSERT_GE(UntilState(0, vxq::kFaxPhaseC, 5000), 0);
    ASSERT_TRUE(CorruptOutgoing(c.bursts));
  }
  bool ended = false;
  const std::vector<Event> ev = UntilBothEnd(far, ended);
  ASSERT_TRUE(ended) << FrameLog(far);
  ASSERT_TRUE(far.Done()) << FrameLog(far);
  EXPECT_EQ(Params(ev, E_CHG_FaxPages), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(Params(ev, E_PROC_FaxEnd), (std::vector<uint32_t>{1})) << TqmFaxGetFailReason(0);
  EXPECT_EQ(far.PhaseE(), 0) << FrameLog(far);
  const vxqtest::FarEndStats st = far.Stats();
  EXPECT_TRUE(st.ecm);
  EXPECT_EQ(st.bitRate, c.ctc > 0 ? 12000 : 14400);  // CTC goes on one speed down
  EXPECT_EQ(st.pagesReceived, 3);
  EXPECT_GE(far.Count(vxqtest::kLogPps, true), 3) << FrameLog(far);
  EXPECT_GE(far.Count(vxqtest::kLogPpr, false), c.minPpr) << FrameLog(far);
  EXPECT_EQ(far.Count(vxqtest::kLogCtc, true), c.ctc) << FrameLog(far);
  EXPECT_EQ(far.Count(vxqtest::kLogCtr, false), c.ctc);
  EXPECT_EQ(far.Count(vxqtest::kLogEor, true), c.eor) << FrameLog(far);
  EXPECT_EQ(far.Count(vxqtest::kLogRnr, false), c.rnr);
  EXPECT_EQ(far.Count(vxqtest::kLogRr, true), c.rnr);
  std::vector<uint8_t> commands = PostPageCommands(far);
  EXPECT_EQ(commands.back(), vxqtest::kLogDcn);
  ASSERT_EQ(vxqtest::TiffPages(out), 3);
  for (uint32_t p = 0; p < 3; ++p) EXPECT_TRUE(vxqtest::SameImage(src, p, out, p)) << "page " << p;
  EXPECT_EQ(vxqtest::OpenFileCount(), open);
  EXPECT_EQ(Underruns(), 0u);  // frames sent again included
}

INSTANTIATE_TEST_SUITE_P(Calls, EcmSendTest,
                         ::testing::Values(EcmCase{"Clean", 0, 0, 0, 0, 0}, EcmCase{"OnePpr", 1, 0, 1, 0, 0},
                                           EcmCase{"FourPprs", 4, 0, 4, 1, 0},
                                           EcmCase{"ReceiverNotReady", 0, 3, 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Corruption through eight PPRs: CTC (answered CTR) after the fourth, EOR
// after the eighth, answered ERR, and the next page goes out at the CTC
// speed. Every burst from CTR on (the frames sent again, the page after
// ERR) trains long, as the far end expects until it confirms a partial
// page: the next page's frames reach it and its PPS names page 1, partial
// page 0. The far end itself cannot take a page after EOR: it answers ERR
// but keeps its page and partial-page counters (page 0, partial page 0),
// so it takes that PPS as out of step and answers DCN (its "Invalid ECM
// response received from transmitter"); it writes no page, and the send
// ends failed with no file left open.
TEST_F(FaxSendTest, EightPprsGiveEorAndThePageAfterErrGoesOut) {
  ASSERT_NO_FATAL_FAILURE(StartFax("MaxSpeed=14400\nFaxEcmMode=1"));
  const std::string src = MakeSource();
  FarEndOptions o;
  o.calling = false;
  o.ecm = true;
  const std::string out = Path("far.tif");
  o.receiveFile = out;
  FaxFarEnd far(o);
  const int open = vxqtest::OpenFileCount();
  ASSERT_EQ(sim_.SimSetLinePeer(0, 0, FaxFarEnd::Tick, &far), 0);
  ASSERT_EQ(TqmFaxStartSend(0, src.c_str()), 0) << vxqtest::LastErrText();
  ASSERT_GE(UntilState(0, vxq::kFaxPhaseC, 5000), 0);
  ASSERT_TRUE(CorruptOutgoing(8));
  bool ended = false;
  const std::vector<Event> ev = UntilBothEnd(far, ended);
  ASSERT_TRUE(ended) << FrameLog(far);
  ASSERT_TRUE(far.Done()) << FrameLog(far);
  EXPECT_EQ(far.Count(vxqtest::kLogPpr, false), 8) << FrameLog(far);
  EXPECT_EQ(far.Count(vxqtest::kLogCtc, true), 1) << FrameLog(far);
  EXPECT_EQ(far.Count(vxqtest::kLogCtr, false), 1);
  EXPECT_EQ(far.Count(vxqtest::kLogEor, true), 1) << FrameLog(far);
  EXPECT_EQ(far.Count(vxqtest::kLogErr, false), 1) << FrameLog(far);
  EXPECT_EQ(far.Stats().bitRate, 12000);  // CTC went one speed down
  // What follows ERR: the next page's frames, then its PPS.
  const std::vector<vxqtest::FarEndFrame> frames = far.Frames();
  size_t i = 0;
  while (i < frames.size() && !(frames[i].incoming && frames[i].Fcf() == vxqtest::kLogEor)) ++i;
  ASSERT_LT(i, frames.size());
  ASSERT_GE(frames[i].bytes.size(), 4u);
  EXPECT_EQ(frames[i].bytes[3] & 0xFE, vxqtest::kLogMps);  // EOR-MPS: more pages follow
  ASSERT_LT(++i, frames.size());
  EXPECT_EQ(frames[i].Fcf(), vxqtest::kLogErr);
  int pageFrames = 0;
  for (++i; i < frames.size() && frames[i].incoming && frames[i].Fcf() == 0x06; ++i) ++pageFrames;
  EXPECT_GT(pageFrames, 0) << "the page after ERR did not arrive:" << FrameLog(far);
  while (i < frames.size() && frames[i].incoming && frames[i].Fcf() == 0x86) ++i;  // RCP
  ASSERT_LT(i, frames.size());
  EXPECT_TRUE(frames[i].incoming);
  EXPECT_EQ(frames[i].Fcf(), vxqtest::kLogPps) << FrameLog(far);
  ASSERT_GE(frames[i].bytes.size(), 7u);
  EXPECT_EQ(frames[i].bytes[3] & 0xFE, vxqtest::kLogMps);
  EXPECT_EQ(frames[i].bytes[4], 1);  // page 1
  EXPECT_EQ(frames[i].bytes[5], 0);  // its partial page 0
  ASSERT_LT(++i, frames.size());
  EXPECT_FALSE(frames[i].incoming);
  EXPECT_EQ(frames[i].Fcf(), vxqtest::kLogDcn);
  // The far end's own limit, as its phase E code and file tell it.
  EXPECT_EQ(far.PhaseE(), vxqtest::kFarEndEcmOutOfStep);
  EXPECT_EQ(far.Stats().pagesReceived, 0);
  EXPECT_LE(vxqtest::TiffPages(out), 0);  // no file, or one without a page
  // Our side: the page given up counts as sent; the DCN ends the call.
  EXPECT_EQ(Params(ev, E_CHG_FaxPages), (std::vector<uint32_t>{1}));
  EXPECT_EQ(Params(ev, E_PROC_FaxEnd), (std::vector<uint32_t>{2}));
  EXPECT_EQ(TqmFaxGetFailReason(0), TQM_FAX_FAIL_NONE);  // an answer to PPS not provided for gives no reason
  EXPECT_EQ(Ch(0)->Fax.File, -1);
  EXPECT_EQ(vxqtest::OpenFileCount(), open);
  EXPECT_EQ(Underruns(), 0u);
}

// Our sender to our own receiver on the same board, the lines wired
// together, corrupted through six PPRs: CTC after the fourth, CTR, and the
// frames twice more at 12000 trained long before the page completes; all
// three pages arrive equal to the source and both ends report 1.
TEST_F(FaxSendTest, CtcAndMorePprsToOurOwnReceiver) {
  ASSERT_NO_FATAL_FAILURE(StartFax("MaxSpeed=14400\nFaxEcmMode=1"));
  const std::string src = MakeSource();
  const std::string out = Path("own.tif");
  const int open = vxqtest::OpenFileCount();
  ASSERT_EQ(sim_.SimLineConnect(0, 0, 0, 1), 0);
  ASSERT_EQ(TqmFaxStartReceive(1, out.c_str()), 0) << vxqtest::LastErrText();
  ASSERT_EQ(TqmFaxStartSend(0, src.c_str()), 0) << vxqtest::LastErrText();
  ASSERT_GE(UntilState(0, vxq::kFaxPhaseC, 5000), 0);
  ASSERT_TRUE(CorruptOutgoing(6));
  std::vector<Event> ev;
  for (uint32_t t = 0; t < 60000 && !(TqmGetChState(0) == 0 && TqmGetChState(1) == 0); ++t) {
    FaxTicks(1);
    const std::vector<Event> e = DrainEvents({E_PROC_FaxEnd});
    ev.insert(ev.end(), e.begin(), e.end());
  }
  ASSERT_EQ(TqmGetChState(0), 0);
  ASSERT_EQ(TqmGetChState(1), 0);
  EXPECT_EQ(Params(ev, E_PROC_FaxEnd), (std::vector<uint32_t>{1, 1}));
  EXPECT_EQ(TqmFaxGetPages(0), 3);
  EXPECT_EQ(TqmFaxGetPages(1), 3);
  EXPECT_EQ(TqmFaxGetSpeed(0), 120);  // CTC went one speed down
  // The sender's modem trained long for the TCF and for the three bursts
  // from CTR until the page was confirmed, short for all else.
  SimFaxModemStatus m{};
  ASSERT_EQ(sim_.SimGetFaxModemStatus(0, 0, &m), 0);
  EXPECT_EQ(m.long_trainings, 4u);
  ASSERT_EQ(vxqtest::TiffPages(out), 3);
  for (uint32_t p = 0; p < 3; ++p) EXPECT_TRUE(vxqtest::SameImage(src, p, out, p)) << "page " << p;
  EXPECT_EQ(vxqtest::OpenFileCount(), open);
  sim_.SimLineConnect(0, 0, -1, -1);
}

// A far end that stays not ready: RR after RR for 2501 fax ticks from
// the first RNR, then the call ends with reason 30.
TEST_F(FaxSendTest, AReceiverNotReadyTooLong) {
  ASSERT_NO_FATAL_FAILURE(StartFax("MaxSpeed=14400\nFaxEcmMode=1"));
  const std::string src = MakeSource();
  FarEndOptions o;
  o.calling = false;
  o.ecm = true;
  o.receiveFile = Path("far.tif");
  FaxFarEnd far(o);
  far.ReceiverNotReady(1000000);
  ASSERT_EQ(sim_.SimSetLinePeer(0, 0, FaxFarEnd::Tick, &far), 0);
  ASSERT_EQ(TqmFaxStartSend(0, src.c_str()), 0) << vxqtest::LastErrText();
  const int64_t toRr = UntilState(0, vxq::kFaxRnrRr, 10000);
  ASSERT_GE(toRr, 0) << FrameLog(far);
  const uint32_t first = vxq::FaxNow(Ch(0));
  std::vector<Event> ev;
  for (uint32_t t = 0; t < 10000 && Params(ev, E_PROC_FaxEnd).empty(); ++t) {
    FaxTicks(1);
    const std::vector<Event> e = DrainEvents({E_PROC_FaxEnd});
    ev.insert(ev.end(), e.begin(), e.end());
  }
  EXPECT_EQ(Params(ev, E_PROC_FaxEnd), (std::vector<uint32_t>{2}));
  EXPECT_EQ(TqmFaxGetFailReason(0), TQM_FAX_FAIL_RNR);
  EXPECT_GE(vxq::FaxNow(Ch(0)) - first, 2501u);
  EXPECT_GT(far.Count(vxqtest::kLogRr, true), 10) << FrameLog(far);
  EXPECT_EQ(far.Count(vxqtest::kLogRnr, false), far.Count(vxqtest::kLogRr, true) + 1);
}

// The speed each DCS the far end received names (octet 2, fine masked;
// 0 for a rate the sender does not use), in order.
std::vector<uint32_t> DcsSpeeds(FaxFarEnd& far) {
  static constexpr struct {
    uint8_t octet2;
    uint32_t speed;
  } kRates[] = {{0x40, 24}, {0x50, 48}, {0x70, 72}, {0x74, 73}, {0x60, 96}, {0x64, 97}, {0x54, 120}, {0x44, 144}};
  std::vector<uint32_t> out;
  for (const vxqtest::FarEndFrame& f : far.Frames()) {
    if (!f.incoming || f.Fcf() != vxqtest::kLogDcs || f.bytes.size() < 5) continue;
    const uint8_t octet2 = uint8_t(vxqtest::Mirrored({f.bytes[4]})[0] & ~0x02);
    uint32_t speed = 0;
    for (const auto& r : kRates) {
      if (r.octet2 == octet2) speed = r.speed;
    }
    out.push_back(speed);
  }
  return out;
}

struct TrainCase {
  const char* name;
  uint32_t maxSpeed;
  uint32_t bursts;            // training checks corrupted from the first (0: every one)
  std::vector<uint32_t> dcs;  // the speeds of the DCSs in order
  int bitRate;                // of the pages; 0: the call fails
};

void PrintTo(const TrainCase& c, std::ostream* os) { *os << c.name; }

class TrainingTest : public FaxSendTest, public ::testing::WithParamInterface<TrainCase> {};

// Our training check corrupted on the line (a byte inverted every 100):
// the far end judges it and answers FTT, and DCS comes again one speed
// down the fall-back chain. A check that passes at a lower speed carries
// the pages at it (at 2400 the modem's full buffer outlasts the answer's
// usual wait after the page); FTT at 2400 ends the call with reason 4, no
// page sent and the files closed.
TEST_P(TrainingTest, CorruptedTrainingCheckFallsBack) {
  const TrainCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartFax("MaxSpeed=" + std::to_string(c.maxSpeed) + "\nFaxEcmMode=0"));
  const std::string src = MakeSource();
  FarEndOptions o;
  o.calling = false;
  const std::string out = Path("far.tif");
  o.receiveFile = out;
  FaxFarEnd far(o);
  ASSERT_TRUE(CorruptOutgoing(c.bursts, 1000, 50, 100));
  const int open = vxqtest::OpenFileCount();
  ASSERT_EQ(sim_.SimSetLinePeer(0, 0, FaxFarEnd::Tick, &far), 0);
  ASSERT_EQ(TqmFaxStartSend(0, src.c_str()), 0) << vxqtest::LastErrText();
  const bool fails = c.bitRate == 0;
  // A failed call ends on our side first; the far end gives up later and
  // closes the file it made for the pages.
  bool ended = false;
  const std::vector<Event> ev = UntilBothEnd(far, ended);
  ASSERT_TRUE(ended) << FrameLog(far);
  ASSERT_TRUE(far.Done()) << FrameLog(far);
  EXPECT_EQ(DcsSpeeds(far), c.dcs) << FrameLog(far);
  const int ftts = int(c.dcs.size()) - (fails ? 0 : 1);
  EXPECT_EQ(far.Count(vxqtest::kLogFtt, false), ftts) << FrameLog(far);
  EXPECT_EQ(far.Count(vxqtest::kLogCfr, false), fails ? 0 : 1) << FrameLog(far);
  EXPECT_EQ(Ch(0)->Fax.File, -1);
  EXPECT_EQ(vxqtest::OpenFileCount(), open);
  if (fails) {
    EXPECT_EQ(Params(ev, E_PROC_FaxEnd), (std::vector<uint32_t>{2}));
    EXPECT_EQ(TqmFaxGetFailReason(0), TQM_FAX_FAIL_FTT_AT_2400);
    EXPECT_TRUE(Params(ev, E_CHG_FaxPages).empty());
    EXPECT_EQ(far.Stats().pagesReceived, 0);
    EXPECT_NE(far.PhaseE(), 0);
    return;
  }
  EXPECT_EQ(Params(ev, E_PROC_FaxEnd), (std::vector<uint32_t>{1})) << TqmFaxGetFailReason(0);
  EXPECT_EQ(Params(ev, E_CHG_FaxPages), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(far.PhaseE(), 0) << FrameLog(far);
  const vxqtest::FarEndStats st = far.Stats();
  EXPECT_EQ(st.bitRate, c.bitRate);
  EXPECT_EQ(st.pagesReceived, 3);
  ASSERT_EQ(vxqtest::TiffPages(out), 3);
  for (uint32_t p = 0; p < 3; ++p) EXPECT_TRUE(vxqtest::SameImage(src, p, out, p)) << "page " << p;
  EXPECT_EQ(TqmFaxGetFailReason(0), TQM_FAX_FAIL_NONE);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, TrainingTest,
    ::testing::Values(TrainCase{"FailsDownTo2400", 9600, 0, {96, 72, 48, 24}, 0},
                      TrainCase{"FailsFrom14400", 14400, 0, {144, 120, 97, 73, 96, 72, 48, 24}, 0},
                      TrainCase{"PassesAt7200", 9600, 1, {96, 72}, 7200},
                      TrainCase{"PassesAtV17Rate9600", 14400, 2, {144, 120, 97}, 9600},
                      TrainCase{"PassesAt2400", 9600, 3, {96, 72, 48, 24}, 2400}),
    [](const auto& info) { return std::string(info.param.name); });

struct HoldCase {
  const char* name;
  uint32_t maxSpeed;
  bool ecm;
  int bitRate;
};

void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.name; }

class XoffHeldTest : public FaxSendTest, public ::testing::WithParamInterface<HoldCase> {};

// The modem answers the first page's carrier with XOFF and holds it for
// 100 fax ticks (a host told to wait): not one page byte reaches the modem
// meanwhile and the modem fills the line with zeros; once XON comes the
// page follows, no further gap opens, and the far end takes all three
// pages as they were.
TEST_P(XoffHeldTest, PagesAfterAHeldXoff) {
  const HoldCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(
      StartFax("MaxSpeed=" + std::to_string(c.maxSpeed) + "\nFaxEcmMode=" + (c.ecm ? "1" : "0")));
  const std::string src = MakeSource();
  FarEndOptions o;
  o.calling = false;
  o.ecm = c.ecm;
  const std::string out = Path("far.tif");
  o.receiveFile = out;
  FaxFarEnd far(o);
  ASSERT_EQ(sim_.SimSetLinePeer(0, 0, FaxFarEnd::Tick, &far), 0);
  ASSERT_EQ(TqmFaxStartSend(0, src.c_str()), 0) << vxqtest::LastErrText();
  ASSERT_GE(UntilState(0, vxq::kFaxPhaseC, 5000), 0) << FrameLog(far);
  SimFaxModemFaults faults{};
  faults.xoff_held = 1;
  ASSERT_EQ(sim_.SimFaxModemFault(0, 0, &faults), 0);
  SimFaxModemStatus m{};
  for (uint32_t t = 0; t < 1000 && !(m.xoff != 0 && m.state == SIM_FAXMODEM_HS_TX); ++t) {
    FaxTicks(1);
    ASSERT_EQ(sim_.SimGetFaxModemStatus(0, 0, &m), 0);
  }
  ASSERT_NE(m.xoff, 0);
  FaxTicks(2);  // the sender reads the XOFF
  SimFaxModemStatus before{};
  ASSERT_EQ(sim_.SimGetFaxModemStatus(0, 0, &before), 0);
  std::vector<Event> ev = DrainEvents({E_CHG_FaxPages, E_PROC_FaxEnd});
  FaxTicks(100);
  SimFaxModemStatus held{};
  ASSERT_EQ(sim_.SimGetFaxModemStatus(0, 0, &held), 0);
  EXPECT_EQ(held.state, SIM_FAXMODEM_HS_TX);  // the carrier stays up
  EXPECT_EQ(held.hs_bytes_sent, before.hs_bytes_sent);
  EXPECT_GT(held.underruns, before.underruns);
  ASSERT_EQ(sim_.SimFaxModemFault(0, 0, nullptr), 0);  // XON
  bool ended = !Params(ev, E_PROC_FaxEnd).empty();
  uint32_t afterXon = 0;
  for (uint32_t t = 0; t < 60000 && !(ended && far.Done()); ++t) {
    FaxTicks(1);
    if (t == 2) afterXon = Underruns();
    const std::vector<Event> e = DrainEvents({E_CHG_FaxPages, E_PROC_FaxEnd});
    ev.insert(ev.end(), e.begin(), e.end());
    ended = ended || !Params(e, E_PROC_FaxEnd).empty();
  }
  ASSERT_TRUE(ended) << FrameLog(far);
  ASSERT_TRUE(far.Done()) << FrameLog(far);
  EXPECT_EQ(Underruns(), afterXon);
  EXPECT_EQ(Params(ev, E_CHG_FaxPages), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(Params(ev, E_PROC_FaxEnd), (std::vector<uint32_t>{1})) << TqmFaxGetFailReason(0);
  EXPECT_EQ(far.PhaseE(), 0) << FrameLog(far);
  const vxqtest::FarEndStats st = far.Stats();
  EXPECT_EQ(st.bitRate, c.bitRate);
  EXPECT_EQ(st.ecm, c.ecm);
  EXPECT_EQ(st.pagesReceived, 3);
  EXPECT_EQ(st.badRows, 0);
  ASSERT_EQ(vxqtest::TiffPages(out), 3);
  for (uint32_t p = 0; p < 3; ++p) EXPECT_TRUE(vxqtest::SameImage(src, p, out, p)) << "page " << p;
}

INSTANTIATE_TEST_SUITE_P(Calls, XoffHeldTest,
                         ::testing::Values(HoldCase{"Tiff9600", 9600, false, 9600},
                                           HoldCase{"Tiff14400", 14400, false, 14400},
                                           HoldCase{"Ecm14400", 14400, true, 14400}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
