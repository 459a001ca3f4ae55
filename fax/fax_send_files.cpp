// The send files (see fax_send_files.h).
#include "fax/fax_send_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fax/fax_engine.h"
#include "fax/fax_record.h"
#include "fax/hdlc_coding.h"
#include "fax/t4_lines.h"
#include "vxq_j8/fax_api.h"

namespace vxq {

namespace {

constexpr uint32_t kMaxIfdEntries = 100;
constexpr uint16_t kLastFirstTag = 768;
constexpr uint16_t kTypeShort = 3, kTypeLong = 4, kTypeRational = 5;

bool ReadAt(int fd, uint64_t at, void* buf, size_t n) { return ::pread(fd, buf, n, off_t(at)) == ssize_t(n); }

uint16_t U16(const TiffReadState& t, const uint8_t* p) {
  const auto v = uint16_t(p[0] | p[1] << 8);
  return t.ByteOrder == 0 ? Swap16(v) : v;
}
uint32_t U32(const TiffReadState& t, const uint8_t* p) {
  const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  return t.ByteOrder == 0 ? Swap32(v) : v;
}

uint64_t FileSize(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && st.st_size > 0 ? uint64_t(st.st_size) : 0;
}

void FreeStrips(TiffReadState& t) {
  std::free(t.StripOffsets);
  std::free(t.StripByteCounts);
  t.StripOffsets = t.StripByteCounts = nullptr;
}

// A SHORT or LONG array of count elements, from the value field when it
// fits in 4 bytes, else from the offset it holds; null when it cannot be
// had or does not lie inside the file.
uint32_t* ReadArray(int fd, const TiffReadState& t, uint16_t type, uint32_t count, const uint8_t* value) {
  const uint32_t size = type == kTypeShort ? 2 : 4;
  const uint64_t bytes = uint64_t(count) * size;
  if (count == 0 || bytes > FileSize(fd)) return nullptr;
  std::vector<uint8_t> raw(bytes);
  if (bytes <= 4) {
    std::memcpy(raw.data(), value, bytes);
  } else if (!ReadAt(fd, U32(t, value), raw.data(), bytes)) {
    return nullptr;
  }
  auto* out = static_cast<uint32_t*>(std::malloc(size_t(count) * sizeof(uint32_t)));
  if (out == nullptr) return nullptr;
  for (uint32_t i = 0; i < count; ++i) out[i] = size == 2 ? U16(t, &raw[i * 2]) : U32(t, &raw[i * 4]);
  return out;
}

}  // namespace

uint16_t Swap16(uint16_t v) { return uint16_t(v >> 8 | v << 8); }
uint32_t Swap32(uint32_t v) {
  return v >> 24 | (v >> 8 & 0xFF00u) | (v << 8 & 0xFF0000u) | v << 24;
}

int32_t ReadTiffIfdEntry(int fd, const uint8_t* entry, TiffReadState& t) {
  const uint16_t tag = U16(t, entry);
  const uint16_t type = U16(t, entry + 2);
  const uint32_t count = U32(t, entry + 4);
  const uint8_t* value = entry + 8;
  const bool oneShort = type == kTypeShort && count == 1;
  switch (tag) {
    case 256:  // ImageWidth, SHORT or LONG
      if ((type != kTypeShort && type != kTypeLong) || count != 1) return 0;
      t.ImageWidth = type == kTypeShort ? U16(t, value) : U32(t, value);
      return 1;
    case 259:
      if (!oneShort) return 0;
      t.Compression = U16(t, value);
      return 1;
    case 262:
      if (!oneShort) return 0;
      t.Photometric = U16(t, value);
      return 1;
    case 266:
      if (!oneShort) return 0;
      t.FillOrder = U16(t, value);
      return 1;
    case 273:
    case 279: {
      if (type != kTypeShort && type != kTypeLong) return 0;
      // Offsets and byte counts of different lengths would be read past
      // the shorter array.
      const uint32_t* other = tag == 273 ? t.StripByteCounts : t.StripOffsets;
      if (other != nullptr && t.StripCount != count) return 0;
      uint32_t* array = ReadArray(fd, t, type, count, value);
      if (array == nullptr) return 0;
      uint32_t*& slot = tag == 273 ? t.StripOffsets : t.StripByteCounts;
      std::free(slot);
      slot = array;
      (tag == 273 ? t.OffsetSize : t.CountSize) = uint8_t(type == kTypeShort ? 2 : 4);
      t.StripCount = count;
      return 1;
    }
    case 282:
    case 283: {
      if (type != kTypeRational || count != 1) return 0;
      uint8_t r[8];
      if (!ReadAt(fd, U32(t, value), r, sizeof r)) return 0;
      (tag == 282 ? t.XResNum : t.YResNum) = U32(t, r);
      (tag == 282 ? t.XResDen : t.YResDen) = U32(t, r + 4);
      return 1;
    }
    case 292:  // T4Options, LONG
      if (count != 1 || (type != kTypeLong && type != kTypeShort)) return 0;
      t.T4Options = type == kTypeShort ? U16(t, value) : U32(t, value);
      return 1;
    case 297:
      return 1;
    default:
      return 2;
  }
}

int32_t CheckTiffFile(int fd, TiffReadState& t) {
  const off_t here = ::lseek(fd, 0, SEEK_CUR);
  if (here < 0) return 4;
  const uint64_t fileSize = FileSize(fd);
  uint8_t word[4];
  if (!ReadAt(fd, uint64_t(here), word, 4)) return 4;
  uint32_t ifd = U32(t, word);
  if (ifd == 0) return 3;
  std::vector<uint32_t> seen;
  int32_t result = 0;
  while (ifd != 0 && result == 0) {
    for (uint32_t s : seen) {
      if (s == ifd) return 1;  // the chain comes back: a loop
    }
    if (seen.size() >= kMaxFaxFilePages) return 1;
    seen.push_back(ifd);
    t.Compression = 0xFFFF;
    FreeStrips(t);
    t.StripCount = 0;
    t.PageLength = 0;
    t.XResNum = t.XResDen = t.YResNum = t.YResDen = 0;
    t.ImageWidth = 1728;  // a file that does not say is taken as the fax width
    t.Photometric = 0;
    t.T4Options = 0;
    uint8_t countBytes[2];
    if (!ReadAt(fd, ifd, countBytes, 2)) return 4;
    const uint16_t entries = U16(t, countBytes);
    if (entries > kMaxIfdEntries) return 1;
    std::vector<uint8_t> raw(size_t(entries) * 12 + 4);
    if (!ReadAt(fd, uint64_t(ifd) + 2, raw.data(), raw.size())) {
      FreeStrips(t);
      return 4;
    }
    for (uint16_t i = 0; i < entries; ++i) {
      const uint8_t* e = &raw[size_t(i) * 12];
      if (i == 0 && U16(t, e) > kLastFirstTag) result = 1;
      if (result == 0 && ReadTiffIfdEntry(fd, e, t) == 0) result = 1;
      if (result != 0) break;
    }
    if (result == 0) {
      const bool strips = t.StripOffsets != nullptr && t.StripByteCounts != nullptr && t.StripCount > 0;
      if ((t.Compression != 2 && t.Compression != 3) || !strips || t.XResDen == 0 || t.YResDen == 0) result = 2;
      // A 2-D or uncompressed-mode page, another width or black as 0 would
      // be sent as 1-D MH and reported sent: refused.
      if (result == 0 && (t.ImageWidth != kFaxLinePels || t.Photometric != 0 ||
                          (t.Compression == 3 && (t.T4Options & 3u) != 0))) {
        result = 2;
      }
      uint64_t sum = 0;
      for (uint32_t s = 0; result == 0 && s < t.StripCount; ++s) {
        if (uint64_t(t.StripOffsets[s]) + t.StripByteCounts[s] > fileSize) result = 2;  // a strip past the end
        sum += t.StripByteCounts[s];
      }
      if (result == 0 && sum > kMaxFaxPageBytes) result = 2;
    }
    if (result == 0) {
      const uint32_t x = t.XResNum / t.XResDen, y = t.YResNum / t.YResDen;
      t.Fine = (x == y || y >= 190) ? 1 : 0;
      ifd = U32(t, &raw[size_t(entries) * 12]);
    }
    FreeStrips(t);
  }
  if (result != 0) return result;
  t.PrevEntriesEnd = t.EntriesEnd = uint32_t(here);
  return 0;
}

uint32_t MinLineBytes(uint32_t compression, uint32_t scanMs) {
  if (compression == 2) {
    switch (scanMs) {
      case 0: return 5;
      case 5: return 7;
      case 10: return 13;
      case 40: return 48;
      default: return 25;
    }
  }
  switch (scanMs) {
    case 0: return 5;
    case 5: return 11;
    case 10: return 18;
    case 40: return 48;
    default: return 30;
  }
}

namespace {

// The page's strips in order into one buffer with extra bytes behind, bit
// reversed for fill order 1 (first pel in the high bit); the strip tables
// are freed. Sizes are summed wide and every strip must lie in the file.
uint8_t* ReadStrips(int fd, TiffReadState& t, uint32_t extra, uint32_t* length) {
  *length = 0;
  if (t.StripOffsets == nullptr || t.StripByteCounts == nullptr || t.StripCount == 0) return nullptr;
  const uint64_t fileSize = FileSize(fd);
  uint64_t sum = 0;
  for (uint32_t s = 0; s < t.StripCount; ++s) {
    if (uint64_t(t.StripOffsets[s]) + t.StripByteCounts[s] > fileSize) return nullptr;
    sum += t.StripByteCounts[s];
  }
  if (sum == 0 || sum > kMaxFaxPageBytes) return nullptr;
  auto* buf = static_cast<uint8_t*>(std::malloc(size_t(sum) + extra));
  if (buf == nullptr) return nullptr;
  uint64_t at = 0;
  for (uint32_t s = 0; s < t.StripCount; ++s) {
    if (!ReadAt(fd, t.StripOffsets[s], buf + at, t.StripByteCounts[s])) {
      std::free(buf);
      return nullptr;
    }
    at += t.StripByteCounts[s];
  }
  t.PageStart = t.StripOffsets[0];
  if (t.FillOrder == 1) ReverseBitsInBytes(buf, uint32_t(sum));
  FreeStrips(t);
  *length = uint32_t(sum);
  return buf;
}

// The stream for the modem: 0x10 doubled, then trailing zero bytes.
bool SetDleDoubled(const uint8_t* src, size_t length, uint32_t trailer, uint8_t** out, uint32_t* outLength) {
  size_t dles = 0;
  for (size_t i = 0; i < length; ++i) dles += src[i] == 0x10 ? 1 : 0;
  const size_t total = length + dles + trailer;
  auto* buf = static_cast<uint8_t*>(std::malloc(total == 0 ? 1 : total));
  if (buf == nullptr) return false;
  size_t w = 0;
  for (size_t i = 0; i < length; ++i) {
    buf[w++] = src[i];
    if (src[i] == 0x10) buf[w++] = 0x10;
  }
  std::memset(buf + w, 0, trailer);
  std::free(*out);
  *out = buf;
  *outLength = uint32_t(total);
  return true;
}

void AppendPadding(std::vector<uint8_t>& out, uint32_t lineBytes, uint32_t minBytes) {
  if (lineBytes >= minBytes) return;
  uint32_t shortfall = minBytes - lineBytes;
  if (shortfall <= 2) shortfall += 2;
  out.insert(out.end(), shortfall, 0);
}

}  // namespace

int32_t PrepareT4Page(int fd, TiffReadState& t) {
  uint32_t length = 0;
  uint8_t* data = ReadStrips(fd, t, 0, &length);
  if (data == nullptr) return 0;
  const uint32_t minBytes = MinLineBytes(3, t.MinScanMs);
  // The byte holding the final 1 of every EOL.
  std::vector<uint32_t> eols;
  uint32_t zeros = 0;
  for (uint32_t i = 0; i < length; ++i) {
    bool eol = false;
    for (uint32_t bit = 0; bit < 8; ++bit) {
      if ((data[i] >> bit & 1u) != 0) {
        eol = eol || zeros >= 11;
        zeros = 0;
      } else {
        ++zeros;
      }
    }
    if (eol) eols.push_back(i);
  }
  std::vector<uint8_t> out;
  out.reserve(size_t(length) + eols.size() * (minBytes + 2) + 16);
  uint32_t lineStart = 0;
  bool rtcDropped = false;
  if (eols.empty()) {
    out.assign(data, data + length);
  } else {
    lineStart = eols[0];
    for (size_t e = 1; e < eols.size(); ++e) {
      const uint32_t lineEnd = eols[e];
      const uint32_t lineBytes = lineEnd - lineStart;
      if (e == 1) {
        out.insert(out.end(), data, data + lineEnd);
      } else if (lineBytes < 4 && lineEnd + 15 >= length) {
        // The page's own RTC: the sender appends its own. The EOL that
        // ends the last line is kept whole, with the byte holding its 1.
        out.push_back(data[lineStart]);
        rtcDropped = true;
        break;
      } else {
        out.insert(out.end(), data + lineStart, data + lineEnd);
      }
      AppendPadding(out, lineBytes, minBytes);
      lineStart = lineEnd;
    }
    if (!rtcDropped) out.insert(out.end(), data + lineStart, data + length);
  }
  std::free(data);
  const bool ok = SetDleDoubled(out.data(), out.size(), kPageTrailerZeros, &t.PageBuffer, &t.PageLength);
  return ok ? 1 : 0;
}

int32_t PrepareMhPage(int fd, TiffReadState& t) {
  uint32_t length = 0;
  uint8_t* data = ReadStrips(fd, t, 0, &length);
  if (data == nullptr) return 0;
  const uint32_t minBytes = MinLineBytes(2, t.MinScanMs);
  std::vector<uint8_t> lines(PaddedPageCapacity(length, minBytes));
  uint32_t linesLength = 0;
  PadFaxPageLines(data, length, lines.data(), &linesLength, minBytes);
  std::free(data);
  return SetDleDoubled(lines.data(), linesLength, kPageTrailerZeros, &t.PageBuffer, &t.PageLength) ? 1 : 0;
}

namespace {

bool FailPage(FaxRecord& f) {
  f.State.store(kFaxReset, std::memory_order_release);
  f.FailFlag = 1;
  f.FailReason = TQM_FAX_FAIL_PAGE_DATA;
  return false;
}

bool ReadPageIfd(int fd, TiffReadState& t) {
  if (t.IfdOffset == 0) return false;
  uint8_t countBytes[2];
  if (!ReadAt(fd, t.IfdOffset, countBytes, 2)) return false;
  const uint16_t entries = U16(t, countBytes);
  if (entries > kMaxIfdEntries) return false;
  std::vector<uint8_t> raw(size_t(entries) * 12);
  if (!ReadAt(fd, uint64_t(t.IfdOffset) + 2, raw.data(), raw.size())) return false;
  FreeStrips(t);
  t.StripCount = 0;
  t.Compression = 0xFFFF;
  t.FillOrder = 1;
  for (uint16_t i = 0; i < entries; ++i) {
    if (ReadTiffIfdEntry(fd, &raw[size_t(i) * 12], t) == 0) return false;
  }
  t.PrevEntriesEnd = t.EntriesEnd;
  t.EntriesEnd = t.IfdOffset + 2 + uint32_t(entries) * 12;
  return t.Compression == 2 || t.Compression == 3;
}

}  // namespace

int32_t ReadTiffPage(FaxRecord& f) {
  TiffReadState& t = f.Tiff;
  bool ok = ReadPageIfd(f.File, t);
  if (ok) {
    const bool ecm = f.Ecm.EcmInUse != 0 && f.Ecm.EcmEnabled != 0;
    if (ecm) {
      ok = PrepareEcmPage(f.File, f) == 1;
    } else {
      ok = (t.Compression == 2 ? PrepareMhPage(f.File, t) : PrepareT4Page(f.File, t)) == 1;
      f.PageLength = int32_t(t.PageLength);
    }
    ok = ok && t.PageBuffer != nullptr;
  }
  FreeStrips(t);
  if (!ok) {
    FailPage(f);
    return 0;
  }
  return 1;
}

int32_t ReadG3Page(FaxRecord& f) {
  TiffReadState& t = f.Tiff;
  std::free(t.PageBuffer);
  t.PageBuffer = nullptr;
  t.PageLength = 0;
  const int32_t length = f.PageLength.load();
  const off_t at = f.File >= 0 ? ::lseek(f.File, 0, SEEK_CUR) : -1;
  if (length <= 0 || at < 0 || uint64_t(length) > kMaxFaxPageBytes) {
    f.PageLength = 0;
    return 0;
  }
  auto* buf = static_cast<uint8_t*>(std::malloc(size_t(length)));
  if (buf == nullptr || ::read(f.File, buf, size_t(length)) != ssize_t(length)) {
    std::free(buf);
    f.PageLength = 0;
    return 0;
  }
  t.PageStart = uint32_t(at);
  t.PageBuffer = buf;
  t.PageLength = uint32_t(length);
  return 1;
}

// ---- ECM ----

namespace {

constexpr uint8_t kFcdHeader[3] = {0xFF, 0x03, 0x06};
constexpr uint8_t kRcpFrame[3] = {0xFF, 0x03, 0x86};
constexpr uint8_t kRtc[9] = {0x00, 0x08, 0x80, 0x00, 0x08, 0x80, 0x00, 0x08, 0x80};

// A frame's worst case in the stream: zero-bit insertion of its bytes
// with the FCS, and a partial byte.
size_t StuffedFrameBytes(uint32_t frameBytes) { return size_t(frameBytes + 2) * 6 / 5 + 3; }

// One frame (its bytes without the FCS) with its FCS, stuffed, onto the stream.
bool AppendFrame(BitStream& s, std::vector<uint8_t>& frame, std::vector<uint8_t>& stuffed) {
  const uint16_t fcs = HdlcFcs(frame.data(), uint32_t(frame.size()));
  frame.push_back(uint8_t(fcs & 0xFF));
  frame.push_back(uint8_t(fcs >> 8));
  stuffed.resize(StuffedFrameBytes(uint32_t(frame.size())));
  uint32_t stuffedLength = 0, bitsInLast = 8;
  StuffHdlcBits(frame.data(), uint32_t(frame.size()), stuffed.data(), &stuffedLength, &bitsInLast);
  return AppendBitStream(s, stuffed.data(), stuffedLength, bitsInLast);
}

bool AppendRcps(BitStream& s, std::vector<uint8_t>& frame, std::vector<uint8_t>& stuffed) {
  for (int i = 0; i < 3; ++i) {
    frame.assign(kRcpFrame, kRcpFrame + 3);
    if (!AppendFrame(s, frame, stuffed) || !AppendFlags(s, 5)) return false;
  }
  return true;
}

bool OpenStream(BitStream& s, size_t capacity) {
  s = BitStream{};
  s.buf = static_cast<uint8_t*>(std::malloc(capacity));
  s.capacity = s.buf != nullptr ? capacity : 0;
  return s.buf != nullptr;
}

size_t RcpBytes() { return 3 * (StuffedFrameBytes(3) + 5); }

}  // namespace

int32_t PrepareEcmPage(int fd, FaxRecord& f) {
  TiffReadState& t = f.Tiff;
  EcmBlock& e = f.Ecm;
  if (e.FrameSize != 256 && e.FrameSize != 64) return 0;
  const uint32_t frameSize = uint32_t(e.FrameSize);
  uint32_t length = 0;
  uint8_t* data = ReadStrips(fd, t, 0, &length);
  if (data == nullptr) return 0;
  std::vector<uint8_t> page;
  if (t.Compression == 2) {
    // Lines stored without EOLs get them: the receiver decodes T.4 lines.
    page.resize(PaddedPageCapacity(length, 0));
    uint32_t linesLength = 0;
    PadFaxPageLines(data, length, page.data(), &linesLength, 0);
    page.resize(linesLength);
  } else {
    page.assign(data, data + length);
  }
  std::free(data);
  page.insert(page.end(), kRtc, kRtc + sizeof kRtc);
  // Padded to whole frames; data on a frame boundary gets one zero frame.
  page.resize((page.size() / frameSize + 1) * frameSize, 0);
  const uint32_t frames = uint32_t(page.size() / frameSize);
  const uint32_t partials = (frames + kEcmFrames - 1) / kEcmFrames;
  // The boundaries hold 19 partial pages: a longer page is refused whole.
  if (partials > kMaxEcmPartialPages) return 0;
  auto* buf = static_cast<uint8_t*>(std::malloc(page.size()));
  if (buf == nullptr) return 0;
  std::memcpy(buf, page.data(), page.size());
  FreeEcmPageBuffer(f);
  e.PartialIndex = 0;
  e.PartialCount = partials;
  e.FramesInPartial = frames;
  e.FramesInBlock = std::min(frames, kEcmFrames);
  e.PartialState = partials == 1 ? 2 : 1;
  for (uint32_t i = 0; i < partials; ++i) e.Boundaries[i] = buf + size_t(i) * frameSize * kEcmFrames;
  e.Boundaries[partials] = buf + page.size();
  t.PageLength = uint32_t(e.Boundaries[1] - e.Boundaries[0]);
  e.FramesToResend = 0;
  return BuildEcmBlock(f);
}

int32_t BuildEcmBlock(FaxRecord& f) {
  TiffReadState& t = f.Tiff;
  EcmBlock& e = f.Ecm;
  if (e.FrameSize != 256 && e.FrameSize != 64) return 0;
  const uint32_t frameSize = uint32_t(e.FrameSize);
  const uint8_t* data = e.PartialIndex < kEcmBoundaries ? e.Boundaries[e.PartialIndex] : nullptr;
  const uint8_t* end = data != nullptr ? e.Boundaries[e.PartialIndex + 1] : nullptr;
  // The partial page's data lies between its boundaries.
  if (end == nullptr || t.PageLength > uint32_t(end - data)) return 0;
  const uint32_t frames = (t.PageLength + frameSize - 1) / frameSize;
  if (frames > kEcmFrames) return 0;
  if (e.FrameStoreBlock == nullptr && AllocEcmFrameStore(e, kEcmFrames, frameSize) == 0) return 0;
  BitStream s;
  if (!OpenStream(s, 200 + size_t(frames) * (StuffedFrameBytes(4 + frameSize) + 5) + 5 + RcpBytes() + 4 + 16)) return 0;
  bool ok = AppendFlags(s, 200);
  std::vector<uint8_t> frame, stuffed;
  for (uint32_t n = 0; ok && n < frames; ++n) {
    const uint32_t at = n * frameSize;
    const uint32_t take = std::min(frameSize, t.PageLength - at);
    frame.assign(kFcdHeader, kFcdHeader + 3);
    frame.push_back(uint8_t(n));
    frame.insert(frame.end(), data + at, data + at + take);
    frame.resize(4 + frameSize, 0);  // the last frame zero-filled
    PutEcmFrame(e, n, frame.data() + 4, frameSize);
    ok = AppendFrame(s, frame, stuffed) && AppendFlags(s, 5);
  }
  ok = ok && AppendFlags(s, 5) && AppendRcps(s, frame, stuffed) && AppendFlags(s, 4);
  if (ok) {
    e.FramesInBlock = e.FramesInPartial = frames;
    ok = SetDleDoubled(s.buf, s.length, 0, &t.PageBuffer, &t.PageLength);
    if (ok) f.PageLength = int32_t(t.PageLength);
  }
  std::free(s.buf);
  FreeStrips(t);
  return ok ? 1 : 0;
}

int32_t NextEcmPartialPage(FaxRecord& f) {
  EcmBlock& e = f.Ecm;
  ++e.PartialIndex;
  e.PartialState = e.PartialIndex + 1 < e.PartialCount ? 1 : 2;
  if (e.PartialIndex + 1 >= kEcmBoundaries || e.Boundaries[e.PartialIndex] == nullptr ||
      e.Boundaries[e.PartialIndex + 1] == nullptr) {
    return 0;
  }
  f.Tiff.PageLength = uint32_t(e.Boundaries[e.PartialIndex + 1] - e.Boundaries[e.PartialIndex]);
  return BuildEcmBlock(f);
}

int32_t BuildEcmResendBlock(FaxRecord& f) {
  EcmBlock& e = f.Ecm;
  if ((e.FrameSize != 256 && e.FrameSize != 64) || e.FrameStoreBlock == nullptr) return 0;
  const uint32_t frameSize = uint32_t(e.FrameSize);
  // The first flagged frame goes twice.
  BitStream s;
  const size_t capacity = 300 + size_t(e.FramesToResend + 1) * (StuffedFrameBytes(4 + frameSize) + 30) + RcpBytes() + 50 + 16;
  if (!OpenStream(s, capacity)) return 0;
  bool ok = AppendFlags(s, 300);
  std::vector<uint8_t> frame, stuffed;
  bool first = true;
  for (uint32_t n = 0; ok && n < e.FramesInPartial && n < kEcmFrames; ++n) {
    if (e.ResendFlags[n] == 0 || e.FrameStore[n].Data == nullptr) continue;
    for (int copy = first ? 2 : 1; ok && copy > 0; --copy) {
      frame.assign(kFcdHeader, kFcdHeader + 3);
      frame.push_back(uint8_t(n));
      frame.insert(frame.end(), e.FrameStore[n].Data, e.FrameStore[n].Data + frameSize);
      ok = AppendFrame(s, frame, stuffed) && AppendFlags(s, 30);
    }
    first = false;
  }
  ok = ok && AppendRcps(s, frame, stuffed) && AppendFlags(s, 50);
  if (ok) {
    uint8_t* out = nullptr;
    uint32_t outLength = 0;
    ok = SetDleDoubled(s.buf, s.length, 0, &out, &outLength);
    if (ok) {
      std::free(e.StreamBuf);
      e.StreamBuf = out;
      e.StreamLen = outLength;
      e.StreamPos = 0;
      e.FramesInBlock = e.FramesToResend;
    }
  }
  std::free(s.buf);
  return ok ? 1 : 0;
}

void FreeEcmPageBuffer(FaxRecord& f) {
  std::free(f.Ecm.Boundaries[0]);
  for (uint8_t*& p : f.Ecm.Boundaries) p = nullptr;
}

void ReleaseFaxSendFiles(FaxRecord& f) {
  std::free(f.Tiff.PageBuffer);
  f.Tiff.PageBuffer = nullptr;
  f.Tiff.PageLength = 0;
  FreeStrips(f.Tiff);
  if (f.File >= 0) ::close(f.File);
  f.File = -1;
  plat::CriticalSectionGuard hold(f.QueueLock);
  f.QueueOpen = 0;
  uint32_t head = f.QueueHead.load();
  const uint32_t tail = f.QueueTail.load();
  while (head != tail && head < kFaxQueueSlots) {
    int32_t& fd = f.MultiFileEx != 0 ? f.FileQueueEx[head].File : f.FileQueue[head];
    if (fd >= 0) ::close(fd);
    fd = -1;
    head = (head + 1) % kFaxQueueSlots;
  }
  f.QueueHead = head;
  f.SendDone = 0;
  f.RecvDone = 0;
  f.FilePages = 0;
  f.FilesDone = 0;
  f.EndPage = -1;
  f.AbortRequest = 0;
}

}  // namespace vxq
