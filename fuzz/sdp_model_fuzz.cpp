// Session descriptions from a peer: whatever the text, the reader ends, and
// a media line it keeps has a port of 1..65535 and payload numbers of
// 0..127; an answer to it reads back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "modules/sip/sdp_model.h"

namespace {
bool Any(int32_t, int32_t pt) { return pt >= 0; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto d = sipmod::ParseSdp(text);
  if (d == nullptr || d->Media() == nullptr) return 0;
  FUZZ_CHECK(d->port >= 1 && d->port <= 65535);
  for (int32_t pt : d->payloads) FUZZ_CHECK(pt >= 0 && pt <= 127);
  const std::string answer = sipmod::BuildAnswer(*d, "127.0.0.1", 4000, &Any, 0, false);
  if (!answer.empty()) FUZZ_CHECK(sipmod::ParseSdp(answer) != nullptr);
  return 0;
}
