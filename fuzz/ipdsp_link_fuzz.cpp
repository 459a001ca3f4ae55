// The control link's datagram reader (IP boards with RTP on their DSP and
// the DSP interface both read what comes from the other side with it): a
// datagram is taken only when it is exactly one message with every text
// ended inside its field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "modules/contract/ipdsp_link.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IpDspWire m;
  if (IpDspWireRead(data, size, &m) == 0) return 0;
  if (size != sizeof m || m.magic != IPDSP_WIRE_MAGIC) std::abort();
  for (const auto& t : m.text) {
    if (std::strlen(t) >= IPDSP_TEXT) std::abort();
  }
  char field[IPDSP_TEXT];
  IpDspWireText(field, m.text[0]);
  if (std::strcmp(field, m.text[0]) != 0) std::abort();
  return 0;
}
