#include "voice/wave_header.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "frame/api/last_error.h"
#include "frame/tables/channel_record.h"
#include "voice/codec.h"
#include "voice/rec_file.h"

namespace vxq {

namespace {

constexpr uint32_t kRecEndWriteFailed = 6;

void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

uint32_t Get32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

// Sizes and counts are worked out in 64 bits; a field holds at most 2^32 - 1.
uint32_t Clamp32(uint64_t v) { return v > 0xffffffffu ? 0xffffffffu : static_cast<uint32_t>(v); }

void PutTag(uint8_t* p, const char* tag) { std::memcpy(p, tag, 4); }

bool WriteAll(int fd, const uint8_t* data, size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// The RIFF frame common to every header: chunk sizes, fmt and format fields.
void PutFrame(uint8_t* h, uint32_t riffSize, uint32_t fmtSize, uint32_t tag, uint32_t avg, uint32_t align,
              uint32_t bits) {
  PutTag(h, "RIFF");
  Put32(h + 4, riffSize);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, fmtSize);
  Put16(h + 20, tag);
  Put16(h + 22, 1);
  Put32(h + 24, 8000);
  Put32(h + 28, avg);
  Put16(h + 32, align);
  Put16(h + 34, bits);
}

// The fact and data chunks at their offset.
void PutFactData(uint8_t* h, uint32_t at, uint32_t samples, uint32_t dataSize) {
  PutTag(h + at, "fact");
  Put32(h + at + 4, 4);
  Put32(h + at + 8, samples);
  PutTag(h + at + 12, "data");
  Put32(h + at + 16, dataSize);
}

constexpr uint8_t kId3v2Head[kId3v2HeadSize] = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 11, 'P',
                                                'R', 'I', 'V', 0, 0, 0, 1, 0, 0, 0};

bool IsId3Mp3(const RecordBlock& rec) { return rec.RecCodec == uint32_t(CODEC_MP3) && rec.Mp3Id3File != 0; }

}  // namespace

uint32_t RecHeaderSize(const RecordBlock& rec) {
  if (IsId3Mp3(rec)) return kId3v2HeadSize;
  return WaveHeaderSize(static_cast<int32_t>(rec.RecCodec));
}

uint32_t WaveHeaderSize(int32_t codec) {
  switch (codec) {
    case CODEC_IMA_ADPCM:
    case CODEC_GSM610:
      return 60;
    case CODEC_MP3:
      return 70;
    case CODEC_PCM8:
      return 44;
    default:
      return 58;
  }
}

uint32_t BuildWaveHeader(const RecordBlock& rec, bool final, uint64_t L, uint8_t* h) {
  const int32_t codec = static_cast<int32_t>(rec.RecCodec);
  std::memset(h, 0, 70);
  switch (codec) {
    case CODEC_ALAW:
    case CODEC_ULAW:
    case CODEC_PCM16:
    case CODEC_G729A: {
      const uint32_t data = final ? Clamp32(L) : 0xffffffffu - 50;
      const uint32_t riff = final ? Clamp32(L + 50) : 0xffffffffu;
      if (codec == CODEC_PCM16) {
        PutFrame(h, riff, 18, 1, 16000, 2, 16);
      } else if (codec == CODEC_G729A) {
        PutFrame(h, riff, 18, CODEC_G729A, 1000, 10, 1);
      } else {
        PutFrame(h, riff, 18, static_cast<uint32_t>(codec), 8000, 1, 8);
      }
      PutFactData(h, 38, data, data);
      return 58;
    }
    case CODEC_PCM8: {
      PutFrame(h, final ? Clamp32(L + 36) : 0xffffffffu, 16, 1, 8000, 1, 8);
      PutTag(h + 36, "data");
      Put32(h + 40, final ? Clamp32(L) : 0xffffffffu - 36);
      return 44;
    }
    case CODEC_IMA_ADPCM:
    case CODEC_GSM610: {
      const bool ima = codec == CODEC_IMA_ADPCM;
      PutFrame(h, final ? Clamp32(L + 52) : 0xffffffffu, 20, static_cast<uint32_t>(codec), ima ? 4055 : 1625,
               ima ? 256 : 65, ima ? 4 : 0);
      Put16(h + 36, 2);
      Put16(h + 38, ima ? 505 : 320);
      uint32_t samples = 0;
      if (final) samples = Clamp32(static_cast<uint64_t>(static_cast<double>(L) * (8000.0 / (ima ? 4055.0 : 1625.0))));
      PutFactData(h, 40, samples, final ? Clamp32(L) : 0xffffffffu - 52);
      return 60;
    }
    case CODEC_MP3: {
      const uint32_t provisionalRate = rec.Mp3RateIndex == 2 ? 2000 : 1000;
      const uint32_t provisionalBlock = rec.Mp3RateIndex == 2 ? 144 : 72;
      const uint32_t provisionalData = 0xffffffffu - 62;
      uint32_t avg = provisionalRate, block = provisionalBlock, delay = 0, samples = 0;
      if (!final) {
        samples = static_cast<uint32_t>(static_cast<int64_t>(static_cast<int32_t>(provisionalData)) * 8000 /
                                        static_cast<int64_t>(provisionalRate));
      } else if (rec.Mp3HwKind != 0) {
        samples = Clamp32(L * 8000 / provisionalRate);
      } else {
        // The module encoded it: the rate follows from what it consumed. A
        // recording it never fed keeps the provisional rate.
        block = 72;
        delay = 1393;
        samples = rec.Mp3PcmBytes;
        if (rec.Mp3PcmBytes != 0) avg = Clamp32(L * 8000 / rec.Mp3PcmBytes);
      }
      PutFrame(h, final ? Clamp32(L + 62) : 0xffffffffu, 30, CODEC_MP3, avg, 1, 0);
      Put16(h + 36, 12);
      Put16(h + 38, 1);
      Put32(h + 40, 2);
      Put16(h + 44, block);
      Put16(h + 46, 1);
      Put16(h + 48, delay);
      PutFactData(h, 50, samples, final ? Clamp32(L) : provisionalData);
      return 70;
    }
    default:
      return 0;
  }
}

int32_t ReadWaveHeader(const char* fileName, int32_t* format, uint32_t* dataOffset, uint32_t* dataLength) {
  const char* name = fileName != nullptr ? fileName : "";
  const int fd = fileName != nullptr ? open(fileName, O_RDONLY | O_CLOEXEC) : -1;
  if (fd < 0) {
    SetLastError(ERR_FILE, "Error opening file: FileName=\"%s\"!", name);
    return -1;
  }
  uint8_t buf[kWaveReadSize];
  size_t got = 0;
  bool readFailed = false;
  while (got < sizeof buf) {
    const ssize_t r = read(fd, buf + got, sizeof buf - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) readFailed = true;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  struct stat st {};
  const bool sized = fstat(fd, &st) == 0;
  close(fd);
  if (readFailed) {
    SetLastError(ERR_FILE, "Error Reading file: FileName=\"%s\"!", name);
    return -1;
  }
  if (got < 12 || std::memcmp(buf, "RIFF", 4) != 0 || std::memcmp(buf + 8, "WAVE", 4) != 0) return 0;
  size_t p = 0;
  bool found = false;
  for (; p + 8 <= got; ++p) {
    if (std::memcmp(buf + p, "data", 4) == 0) {
      found = true;
      break;
    }
  }
  if (!found) return 0;
  int32_t fmt = got >= 22 ? buf[20] : 0;
  const uint32_t offset = static_cast<uint32_t>(p + 8);
  uint32_t length = Get32(buf + p + 4);
  if (fmt == CODEC_PCM8 && offset >= 44 && buf[34] == 16 && buf[35] == 0) fmt = CODEC_PCM16;
  // A header left provisional (or lying) claims more than the file holds.
  if (sized && st.st_size >= 0) {
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    const uint64_t real = size > offset ? size - offset : 0;
    if (length > real) length = static_cast<uint32_t>(real);
  }
  if (format != nullptr) *format = fmt;
  if (dataOffset != nullptr) *dataOffset = offset;
  if (dataLength != nullptr) *dataLength = length;
  return 1;
}

uint32_t WriteWaveHeader(ChannelRecord& ch) {
  RecordBlock& rec = ch.Record;
  const uint8_t* image = rec.HeaderImage;
  uint32_t size = 0;
  if (IsId3Mp3(rec)) {
    std::memcpy(rec.HeaderImage, kId3v2Head, kId3v2HeadSize);
    size = kId3v2HeadSize;
  } else {
    size = BuildWaveHeader(rec, false, 0, rec.HeaderImage);
  }
  if (size == 0) return 1;  // raw data, OKI ADPCM among it
  if (rec.RecFileHandle < 0 || lseek(rec.RecFileHandle, 0, SEEK_SET) != 0) return 0;
  return WriteAll(rec.RecFileHandle, image, size) ? 1 : 0;
}

void FinishWaveHeader(ChannelRecord& ch, uint32_t inStop) {
  RecordBlock& rec = ch.Record;
  const int fd = rec.RecFileHandle;
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || st.st_size < 0) return;
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  const uint32_t headerSize = RecHeaderSize(rec);
  // A file cut shorter than its header holds no data, never a wrapped size.
  const uint64_t L = size > headerSize ? size - headerSize : 0;
  if (lseek(fd, 0, SEEK_SET) != 0) return;
  if (IsId3Mp3(rec)) {
    WriteAll(fd, kId3v2Head, kId3v2HeadSize);
    std::memset(rec.HeaderImage, 0, kId3v1Size);
    std::memcpy(rec.HeaderImage, "TAG", 3);
    if (lseek(fd, 0, SEEK_END) >= 0) WriteAll(fd, rec.HeaderImage, kId3v1Size);
    return;
  }
  const uint32_t n = BuildWaveHeader(rec, true, L, rec.HeaderImage);
  if (n == 0) return;
  if (!WriteAll(fd, rec.HeaderImage, n)) {
    rec.RecEndReason = kRecEndWriteFailed;
    if (inStop == 0) StopRecToFile(&ch, 1);
  }
}

}  // namespace vxq
