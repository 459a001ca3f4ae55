// MD5 message digest (RFC 1321), used to check a firmware or image file
// against what the IP board's DSP received.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vxq {

inline constexpr size_t kMd5DigestSize = 16;

struct Md5Context {
  uint32_t State[4];
  uint64_t BitCount;
  uint8_t Buffer[64];
};

void Md5Init(Md5Context* ctx);
void Md5Update(Md5Context* ctx, const void* data, size_t length);
void Md5Final(Md5Context* ctx, uint8_t digest[kMd5DigestSize]);
void Md5Buffer(const void* data, size_t length, uint8_t digest[kMd5DigestSize]);

// The digest of the whole file, read in 1024-byte blocks. 0, or -1 with
// "%s can't be opened\n" on the standard output.
int32_t Md5File(const char* path, uint8_t digest[kMd5DigestSize]);

}  // namespace vxq
