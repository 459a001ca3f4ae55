#include "voice/byte_map.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VXQ_BYTE_MAP_X86 1
#include <immintrin.h>
#endif

namespace vxq {

namespace {

void MapScalar(const ByteMapTable& t, uint8_t* buf, size_t n) {
  for (size_t i = 0; i < n; ++i) buf[i] = t.v[buf[i]];
}

#ifdef VXQ_BYTE_MAP_X86

// 64 bytes at a time: one two-register permute per half of the table
// (indexed by the low seven bits), the half chosen by the top bit.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void MapAvx512Vbmi(const ByteMapTable& t, uint8_t* buf,
                                                                          size_t n) {
  const __m512i t0 = _mm512_loadu_si512(t.v);
  const __m512i t1 = _mm512_loadu_si512(t.v + 64);
  const __m512i t2 = _mm512_loadu_si512(t.v + 128);
  const __m512i t3 = _mm512_loadu_si512(t.v + 192);
  size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const __m512i x = _mm512_loadu_si512(buf + i);
    const __m512i lo = _mm512_permutex2var_epi8(t0, x, t1);
    const __m512i hi = _mm512_permutex2var_epi8(t2, x, t3);
    _mm512_storeu_si512(buf + i, _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), lo, hi));
  }
  MapScalar(t, buf + i, n - i);
}

// 32 bytes at a time. A byte shuffle looks up 16 entries and gives zero
// where the index has its top bit set. Each half of the table is eight rows
// of 16; row k is looked up with the index less 16k, which is negative (so
// contributes nothing) for the rows above the byte's own. With each row
// stored as its exclusive-or with the row below, the rows 0..h that do
// contribute fold to row h. The half is then chosen by the byte's top bit.
__attribute__((target("avx2"))) void MapAvx2(const ByteMapTable& t, uint8_t* buf, size_t n) {
  __m256i d[16];
  for (int k = 0; k < 16; ++k) {
    const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.v + 16 * k));
    const __m128i below = (k % 8) == 0 ? _mm_setzero_si128()
                                       : _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.v + 16 * (k - 1)));
    d[k] = _mm256_broadcastsi128_si256(_mm_xor_si128(row, below));
  }
  const __m256i low7 = _mm256_set1_epi8(0x7f);
  const __m256i sixteen = _mm256_set1_epi8(16);
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buf + i));
    __m256i idx = _mm256_and_si256(x, low7);
    __m256i lo = _mm256_shuffle_epi8(d[0], idx);
    __m256i hi = _mm256_shuffle_epi8(d[8], idx);
#pragma GCC unroll 8
    for (int k = 1; k < 8; ++k) {
      idx = _mm256_sub_epi8(idx, sixteen);
      lo = _mm256_xor_si256(lo, _mm256_shuffle_epi8(d[k], idx));
      hi = _mm256_xor_si256(hi, _mm256_shuffle_epi8(d[8 + k], idx));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(buf + i), _mm256_blendv_epi8(lo, hi, x));
  }
  MapScalar(t, buf + i, n - i);
}

bool CpuHasAvx512Vbmi() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vbmi");
}

bool CpuHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

#endif

ByteMapWay FindBestWay() {
  if (ByteMapWayUsable(ByteMapWay::kAvx512Vbmi)) return ByteMapWay::kAvx512Vbmi;
  if (ByteMapWayUsable(ByteMapWay::kAvx2)) return ByteMapWay::kAvx2;
  return ByteMapWay::kScalar;
}

}  // namespace

bool ByteMapWayUsable(ByteMapWay way) {
  switch (way) {
    case ByteMapWay::kScalar:
      return true;
#ifdef VXQ_BYTE_MAP_X86
    case ByteMapWay::kAvx2: {
      static const bool has = CpuHasAvx2();
      return has;
    }
    case ByteMapWay::kAvx512Vbmi: {
      static const bool has = CpuHasAvx512Vbmi();
      return has;
    }
#endif
    default:
      return false;
  }
}

ByteMapWay ByteMapBestWay() {
  static const ByteMapWay best = FindBestWay();
  return best;
}

void MapBytes(const ByteMapTable& table, uint8_t* buf, size_t n) { MapBytesBy(ByteMapBestWay(), table, buf, n); }

void MapBytesBy(ByteMapWay way, const ByteMapTable& table, uint8_t* buf, size_t n) {
  if (buf == nullptr || n == 0) return;
  if (!ByteMapWayUsable(way)) way = ByteMapWay::kScalar;
  switch (way) {
#ifdef VXQ_BYTE_MAP_X86
    case ByteMapWay::kAvx512Vbmi:
      MapAvx512Vbmi(table, buf, n);
      return;
    case ByteMapWay::kAvx2:
      MapAvx2(table, buf, n);
      return;
#endif
    default:
      MapScalar(table, buf, n);
      return;
  }
}

}  // namespace vxq
