#include "tests/support/fax_ecm_stream.h"

#include <algorithm>

#include "tests/support/fax_page_tools.h"

extern "C" {
#include <spandsp.h>
}

namespace vxqtest {

std::vector<std::vector<uint8_t>> EcmFrames(const std::vector<uint8_t>& data, size_t frameSize) {
  std::vector<std::vector<uint8_t>> frames;
  for (size_t at = 0; at < data.size(); at += frameSize) {
    frames.emplace_back(data.begin() + long(at), data.begin() + long(std::min(data.size(), at + frameSize)));
  }
  return frames;
}

std::vector<uint8_t> EcmStream(const std::vector<std::vector<uint8_t>>& frames, const std::vector<uint32_t>& numbers,
                               int32_t corrupt) {
  hdlc_tx_state_t* tx = hdlc_tx_init(nullptr, 0, 2, 0, nullptr, nullptr);
  hdlc_tx_flags(tx, 20);
  std::vector<uint8_t> out;
  size_t next = 0;
  bool ending = false;
  for (size_t guard = 0; guard < 1000000; ++guard) {
    if (next < numbers.size()) {
      const uint32_t n = numbers[next];
      std::vector<uint8_t> frame = {0xFF, 0x03, 0x06, uint8_t(n)};
      frame.insert(frame.end(), frames[n].begin(), frames[n].end());
      if (hdlc_tx_frame(tx, frame.data(), frame.size()) == 0) {
        if (int32_t(n) == corrupt) hdlc_tx_corrupt_frame(tx);
        ++next;
      }
    } else if (!ending) {
      // The end of the transmission: the sender's bytes stop after the
      // last frame's closing flag (idle, it would send flags for ever).
      ending = hdlc_tx_frame(tx, nullptr, 0) == 0;
    }
    const int b = hdlc_tx_get_byte(tx);
    if (b < 0 || b > 0xFF) break;
    out.push_back(uint8_t(b));
  }
  hdlc_tx_free(tx);
  return Mirrored(out);
}

}  // namespace vxqtest
