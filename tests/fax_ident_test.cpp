// The identities a soft-fax channel exchanges with an independent fax
// terminal (spandsp's T.30 over the line's audio), both ways: what the far
// end reads of the channel's TSI or CSI, and what TqmFaxGetID reads of the
// far end's CSI or TSI while the fax runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fax_far_end.h"
#include "tests/support/fax_fixture.h"
#include "tests/support/fax_page_tools.h"
#include "vxq_j8/fax_api.h"

namespace {

using vxqtest::FarEndOptions;
using vxqtest::FaxFarEnd;

std::string Trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

class FaxIdentTest : public vxqtest::FaxTest {
 protected:
  FaxIdentTest() : FaxTest("faxident") {}
};

struct IdentCase {
  const char* what;
  bool sending;  // the channel sends (the far end answers), else it receives
};

TEST_F(FaxIdentTest, BothIdentitiesCrossTheLineAsTheyWereSet) {
  ASSERT_NO_FATAL_FAILURE(StartFax("MaxSpeed=9600\nFaxEcmMode=0"));
  const std::string src = Path("src.tif");
  vxqtest::MakeMhTiffPages(src, {vxqtest::MakeBitmap(vxqtest::PageKind::kText, 40, 1)}, {});
  const IdentCase cases[] = {{"sending", true}, {"receiving", false}};
  for (const IdentCase& c : cases) {
    SCOPED_TRACE(c.what);
    FarEndOptions o;
    o.calling = !c.sending;
    o.ident = "+49 30 1234567";
    if (c.sending) {
      o.receiveFile = Path("far.tif");
    } else {
      o.sendFile = src;
    }
    FaxFarEnd far(o);
    ASSERT_EQ(sim_.SimSetLinePeer(0, 0, FaxFarEnd::Tick, &far), 0);
    ASSERT_EQ(TqmFaxSetID(0, "5551234"), 0);
    ASSERT_EQ(TqmFaxSetTransMode(0, 0), 1);
    ASSERT_EQ(c.sending ? TqmFaxStartSend(0, src.c_str()) : TqmFaxStartReceive(0, Path("got.tif").c_str()), 0)
        << vxqtest::LastErrText();
    std::string seen;
    for (uint32_t t = 0; t < 60000; ++t) {
      FaxTicks(1);
      const std::vector<vxqtest::Event> ev = vxqtest::DrainEvents({E_CHG_FaxPages});
      if (seen.empty() && !ev.empty()) {
        char id[21] = {};
        EXPECT_EQ(TqmFaxGetID(0, id), 0);
        seen = id;
      }
      if (TqmGetChState(0) == 0 && far.Done()) break;
    }
    EXPECT_EQ(TqmGetChState(0), 0);
    EXPECT_EQ(far.PhaseE(), 0) << " reason " << TqmFaxGetFailReason(0);
    EXPECT_EQ(Trimmed(seen), o.ident);
    // The far end keeps the padding of a TSI, whose spaces come first.
    EXPECT_EQ(Trimmed(far.RemoteIdent()), "5551234");
    ASSERT_EQ(sim_.SimSetLinePeer(0, 0, nullptr, nullptr), 0);
  }
}

}  // namespace
