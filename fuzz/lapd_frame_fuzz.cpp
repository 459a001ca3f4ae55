// The ISDN module's LAPD frame reader and data link: any bytes from the
// board, in any order with the ticks, are read or refused without harm, a
// frame the reader takes comes out of the builders the same, and the data
// link keeps its window and its queues within their bounds.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>

#include "fuzz/fuzz_check.h"
#include "modules/contract/isdn_contract.h"
#include "modules/isdn/lapd_frame.h"
#include "modules/isdn/lapd_link.h"

namespace {

// A frame the reader took, built again from its fields: the same bytes.
void CheckRoundTrip(const uint8_t* data, size_t len, const isdn::LapdFrame& f) {
  uint8_t out[isdn::kMaxFrame];
  size_t n = 0;
  switch (f.kind) {
    case isdn::FrameKind::I:
      n = isdn::BuildIFrame(out, f.sapi, f.tei, f.cr, f.ns, f.nr, f.pf, f.info, f.info_len);
      break;
    case isdn::FrameKind::RR:
    case isdn::FrameKind::RNR:
    case isdn::FrameKind::REJ:
      n = isdn::BuildSFrame(out, f.sapi, f.tei, f.cr, f.kind, f.nr, f.pf);
      break;
    default:
      n = isdn::BuildUFrame(out, f.sapi, f.tei, f.cr, f.kind, f.pf);
      if (f.info_len != 0) {
        std::memcpy(out + n, f.info, f.info_len);
        n += f.info_len;
      }
      break;
  }
  FUZZ_CHECK(n == len);
  FUZZ_CHECK(std::memcmp(out, data, len) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  isdn::LapdTimers timers;
  timers.t200 = 3;
  timers.t203 = 7;
  timers.retry = 5;
  isdn::LapdLink link;
  isdn::LapdInit(link, in.ConsumeBool(), timers);
  isdn::LapdStart(link);
  isdn::LapdSetLayer1(link, true);
  while (in.remaining_bytes() > 0) {
    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
      case 0:
      case 1: {
        const std::vector<uint8_t> frame = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 300));
        isdn::LapdFrame f;
        if (isdn::ParseLapdFrame(frame.data(), frame.size(), &f)) {
          FUZZ_CHECK(f.info_len <= isdn::kMaxInfo);
          CheckRoundTrip(frame.data(), frame.size(), f);
        }
        isdn::LapdReceive(link, frame.data(), frame.size());
        break;
      }
      case 2:
        isdn::LapdTick(link);
        break;
      case 3: {
        const std::vector<uint8_t> l3 = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 270));
        isdn::LapdSendL3(link, l3.data(), l3.size());
        break;
      }
      case 4:
        isdn::LapdSetLayer1(link, in.ConsumeBool());
        break;
      case 5:
        if (in.ConsumeBool()) {
          isdn::LapdStop(link);
        } else {
          isdn::LapdStart(link);
        }
        break;
    }
    // What the link sends is always a frame it could read back.
    while (!link.out.empty()) {
      isdn::LapdFrame f;
      FUZZ_CHECK(isdn::ParseLapdFrame(link.out.front().data(), link.out.front().size(), &f));
      link.out.pop_front();
    }
    FUZZ_CHECK(((link.vs - link.va) & 0x7F) <= timers.k);
    FUZZ_CHECK(link.i_queue.size() <= isdn::kQueueLimit);
    FUZZ_CHECK(link.l3_in.size() <= isdn::kQueueLimit);
    FUZZ_CHECK(link.commands.size() <= isdn::kCommandLimit);
  }
  return 0;
}
