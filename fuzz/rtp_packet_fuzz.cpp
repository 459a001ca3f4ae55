// RTP packets and telephone-event payloads from the network: whatever the
// bytes, the reader either refuses them or hands out a payload that lies
// inside them, and a packet it writes reads back as written.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_check.h"
#include "modules/rtp/rtp_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rtp::Packet p;
  if (rtp::Parse(data, size, &p) == rtp::Reject::kNone) {
    FUZZ_CHECK(p.payload >= data && p.payload + p.payloadSize <= data + size);
    rtp::TelEvent e;
    if (rtp::ParseTelEvent(p.payload, p.payloadSize, &e)) FUZZ_CHECK(p.payloadSize >= rtp::kTelEventSize);
    const auto again = rtp::Build(p.header, p.payload, p.payloadSize);
    rtp::Packet q;
    FUZZ_CHECK(rtp::Parse(again.data(), again.size(), &q) == rtp::Reject::kNone);
    FUZZ_CHECK(q.payloadSize == p.payloadSize && q.header.seq == p.header.seq &&
               q.header.timestamp == p.header.timestamp && q.header.payloadType == p.header.payloadType);
  }
  return 0;
}
