// Byte-for-byte conversion through a 256-entry table: the G.711 law
// changes and the 8-bit PCM conversions of the play and record refills.
// On x86-64 the bytes go through vector look-ups where the CPU has them
// (AVX-512 VBMI, else AVX2), chosen once at run time; everywhere else, and
// as the fallback, one table read per byte. Every way writes the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vxq {

struct ByteMapTable {
  uint8_t v[256];
};

enum class ByteMapWay : uint8_t {
  kScalar = 0,
  kAvx2 = 1,
  kAvx512Vbmi = 2,
};

// Whether this build and this CPU can take the way (kScalar always).
bool ByteMapWayUsable(ByteMapWay way);
// The way MapBytes takes: the fastest usable one.
ByteMapWay ByteMapBestWay();

// buf[i] = table.v[buf[i]] for the n bytes of buf, in the best way.
void MapBytes(const ByteMapTable& table, uint8_t* buf, size_t n);
// The same in the given way; an unusable way falls back to kScalar.
void MapBytesBy(ByteMapWay way, const ByteMapTable& table, uint8_t* buf, size_t n);

}  // namespace vxq
