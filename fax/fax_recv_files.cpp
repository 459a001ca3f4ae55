// The receive files (see fax_recv_files.h).
#include "fax/fax_recv_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "fax/fax_engine.h"
#include "fax/fax_record.h"
#include "fax/hdlc_coding.h"
#include "fax/t4_lines.h"

namespace vxq {

namespace {

constexpr uint32_t kShortPage = 10;
constexpr uint32_t kFrameBufferSize = 600;
constexpr uint32_t kJoinHeadroom = 500;
constexpr uint8_t kFcdHeader[3] = {0xFF, 0x03, 0x06};  // address, control, FCD as received

void PutU16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

bool WriteAt(int fd, uint64_t at, const void* data, size_t n) {
  return ::pwrite(fd, data, n, off_t(at)) == ssize_t(n);
}
bool ReadAt(int fd, uint64_t at, void* data, size_t n) { return ::pread(fd, data, n, off_t(at)) == ssize_t(n); }
uint64_t Position(int fd) {
  const off_t p = ::lseek(fd, 0, SEEK_CUR);
  return p < 0 ? 0 : uint64_t(p);
}
void Seek(int fd, uint64_t at) { ::lseek(fd, off_t(at), SEEK_SET); }

FaxPageRecord& Current(FaxRecord& f) { return f.Pages[std::min<uint32_t>(f.PageIndex, kFaxPageRecords - 1)]; }

// The page's bytes (PageLength of them, up to the position) read back and
// unstuffed into a buffer with room for the check's two more bytes; null
// when it cannot be had.
uint8_t* ReadBack(FaxRecord& f, uint64_t start, uint32_t* length) {
  const uint32_t n = uint32_t(f.PageLength.load());
  auto* buf = static_cast<uint8_t*>(std::malloc(size_t(n) + 2));
  if (buf == nullptr) return nullptr;
  if (!ReadAt(f.File, start, buf, n)) {
    std::free(buf);
    return nullptr;
  }
  *length = DleUnstuff(buf, n);
  return buf;
}

// The page's bytes given back: the position back at the page's start and
// the page's count cleared, so that nothing later (the close ending a
// pending page) takes those bytes off the file's position a second time
// and cuts into the page before.
void GiveBackPage(FaxRecord& f, uint64_t start) {
  Seek(f.File, start);
  f.PageLength = 0;
}

void FreeCarry(EcmRxState& rx) {
  std::free(rx.Carry);
  rx.Carry = nullptr;
  rx.CarryLength = 0;
}

}  // namespace

int32_t WriteTiffIfd(int fd, uint32_t at, uint32_t lines, uint32_t stripBytes, uint32_t stripOffset, uint32_t nextIfd,
                     uint32_t fine) {
  struct Entry {
    uint16_t tag, type;
    uint32_t value;
  };
  const Entry entries[16] = {
      {256, 3, kFaxLinePels},
      {257, 3, std::min<uint32_t>(lines, 0xFFFF)},
      {258, 3, 1},
      {259, 3, 3},
      {262, 3, 0},
      {266, 3, 2},
      {273, 4, stripOffset},
      {274, 3, 1},
      {277, 3, 1},
      {278, 4, 0xFFFFFFFFu},
      {279, 4, stripBytes},
      {282, 5, 8},
      {283, 5, fine != 0 ? 24u : 16u},
      {284, 3, 1},
      {292, 4, 0},
      {296, 3, 2},
  };
  uint8_t ifd[kTiffIfdSize] = {};
  PutU16(ifd, 16);
  for (int i = 0; i < 16; ++i) {
    uint8_t* e = ifd + 2 + 12 * i;
    PutU16(e, entries[i].tag);
    PutU16(e + 2, entries[i].type);
    PutU32(e + 4, 1);
    PutU32(e + 8, entries[i].value);
  }
  PutU32(ifd + kTiffNextIfdAt, nextIfd);
  return WriteAt(fd, at, ifd, sizeof ifd) ? 1 : 0;
}

int32_t CreateFaxRecvFile(FaxRecord& f) {
  if (f.File >= 0) return 2;
  const int fd = ::open(f.RecvFileName, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return 0;
  uint8_t header[kTiffHeaderSize] = {};
  if (f.FileFormat == 0) {
    header[0] = 'G';
    header[1] = '3';
  } else {
    header[0] = header[1] = 'I';
    PutU16(header + 2, 42);
    PutU32(header + 4, kTiffHeaderSize);
    PutU32(header + 8, 204);
    PutU32(header + 12, 1);
    PutU32(header + 16, 98);
    PutU32(header + 20, 1);
    PutU32(header + 24, 196);
    PutU32(header + 28, 1);
    std::memset(header + 32, 0xFF, 96);
    f.PageIndex = 0;
    f.Pages[0].DataReceived = f.Pages[0].Complete = 0;
    f.PrevIfdOffset = 0;
    f.PageOpen = 0;
    FreeCarry(f.EcmRx);
  }
  if (::write(fd, header, sizeof header) != ssize_t(sizeof header)) {
    ::close(fd);
    return 0;
  }
  f.File = fd;
  return 1;
}

int32_t WriteFaxRecvData(FaxRecord& f, const uint8_t* data, uint32_t length) {
  if (f.File < 0) return -1;
  uint32_t done = 0;
  while (done < length) {
    const ssize_t n = ::write(f.File, data + done, length - done);
    if (n <= 0) break;
    done += uint32_t(n);
  }
  f.PageLength += int32_t(done);
  return done == length ? int32_t(done) : -1;
}

// ---- raw G3 ----

int32_t BeginG3Page(FaxRecord& f) {
  if (f.File < 0) return -1;
  const off_t end = ::lseek(f.File, 0, SEEK_END);
  uint8_t word[4];
  PutU32(word, uint32_t(f.PageLength.load()));
  f.PageLength = 0;
  return end >= 0 && ::write(f.File, word, 4) == 4 ? 1 : -1;
}

void EndG3Page(FaxRecord& f) {
  if (f.File < 0) return;
  const off_t end = ::lseek(f.File, 0, SEEK_END);
  const uint32_t n = uint32_t(f.PageLength.load());
  if (end < off_t(n) + 4) return;
  uint8_t word[4];
  PutU32(word, n);
  WriteAt(f.File, uint64_t(end) - n - 4, word, 4);
}

int32_t RestartG3Page(FaxRecord& f) {
  if (f.File < 0) return -1;
  const off_t end = ::lseek(f.File, 0, SEEK_END);
  const uint64_t n = uint64_t(f.PageLength.load());
  if (end < 0 || uint64_t(end) < n + 4) return -1;
  const uint64_t word = uint64_t(end) - n - 4;
  if (::ftruncate(f.File, off_t(word)) != 0) return -1;
  Seek(f.File, word);
  f.PageLength = 0;
  return BeginG3Page(f);
}

void JudgeG3Page(FaxRecord& f) {
  f.PageCheck = 1;
  if (f.File < 0) return;
  const uint64_t end = Position(f.File);
  const uint32_t n = uint32_t(f.PageLength.load());
  if (end < n) return;
  uint32_t length = 0;
  uint8_t* buf = ReadBack(f, end - n, &length);
  if (buf == nullptr) return;
  FaxPageRecord scratch;
  scratch.StripBytes = length;
  const int32_t r = CheckFaxPageLines(buf, scratch, FaxSettings.PercentageForRTN);
  std::free(buf);
  f.PageCheck = r == 0 ? 1 : 2;
}

void CloseG3RecvFile(FaxRecord& f) {
  if (f.File < 0) return;
  uint8_t counts[8];
  PutU32(counts, f.PageCount.load());
  PutU32(counts + 4, f.RecvFine.load());
  WriteAt(f.File, 2, counts, sizeof counts);
  ::close(f.File);
  f.File = -1;
}

// ---- TIFF ----

int32_t BeginTiffPage(FaxRecord& f) {
  FaxPageRecord& rec = Current(f);
  rec.IfdOffset = uint32_t(Position(f.File));
  if (f.PrevIfdOffset != 0) {
    uint8_t word[4];
    PutU32(word, rec.IfdOffset);
    WriteAt(f.File, uint64_t(f.PrevIfdOffset) + kTiffNextIfdAt, word, 4);
    if (f.PageIndex > 0 && f.Pages[f.PageIndex - 1].IfdOffset == f.PrevIfdOffset) {
      f.Pages[f.PageIndex - 1].NextIfd = rec.IfdOffset;
    }
  }
  f.PrevIfdOffset = rec.IfdOffset;
  rec.Lines = 0;
  rec.NextIfd = 0;
  rec.EarlierStripBytes = rec.EarlierLines = 0;
  rec.StripOffset = rec.IfdOffset + kTiffIfdSize;
  const int32_t ok = WriteTiffIfd(f.File, rec.IfdOffset, 0, rec.StripBytes, rec.StripOffset, 0, f.RecvFine.load());
  Seek(f.File, rec.StripOffset);
  return ok;
}

int32_t FinishTiffPage(FaxRecord& f) {
  FaxPageRecord& rec = Current(f);
  f.PageLength = 0;
  rec.Complete = 1;
  return WriteTiffIfd(f.File, rec.IfdOffset, rec.Lines, rec.StripBytes, rec.StripOffset, 0, f.RecvFine.load());
}

int32_t NextTiffPageRecord(FaxRecord& f) {
  if (f.PageIndex < kFaxPageRecords - 1) ++f.PageIndex;
  FaxPageRecord& rec = Current(f);
  rec.DataReceived = 0;
  rec.Complete = 0;
  return 1;
}

int32_t EndTiffPage(FaxRecord& f) {
  f.PageCheck = 2;
  FaxPageRecord& rec = Current(f);
  const uint64_t end = Position(f.File);
  const uint32_t n = uint32_t(f.PageLength.load());
  const uint64_t start = end >= n ? end - n : end;
  if (n < kShortPage) {
    GiveBackPage(f, start);  // the next page writes over it
    f.PageCheck = 1;
    return 0;
  }
  uint32_t length = 0;
  uint8_t* buf = ReadBack(f, start, &length);
  if (buf == nullptr) {
    GiveBackPage(f, start);
    f.PageCheck = 1;
    return -1;
  }
  rec.StripBytes = length;
  uint32_t lines = 0;
  const int32_t judged = CheckFaxPageLines(buf, rec, FaxSettings.PercentageForRTN, &lines);
  if (judged < 0) {
    std::free(buf);
    GiveBackPage(f, start);
    f.PageCheck = 1;
    return -1;
  }
  if (judged == 0) {
    f.PageCheck = 1;
    if (FaxSettings.KeepPageForRTN == 0) {  // dropped: the next page takes its place
      rec.DataReceived = rec.Complete = 0;
      std::free(buf);
      GiveBackPage(f, start);
      return 0;
    }
  }
  Seek(f.File, start);
  BeginTiffPage(f);
  rec.Lines = lines;
  const bool written = WriteAt(f.File, rec.StripOffset, buf, rec.StripBytes);
  std::free(buf);
  FinishTiffPage(f);
  Seek(f.File, uint64_t(rec.StripOffset) + rec.StripBytes);
  NextTiffPageRecord(f);
  if (!written) f.PageCheck = 1;  // a page the disk did not take counts as bad
  return judged == 1 && written ? 1 : 0;
}

uint32_t ParseEcmBlock(FaxRecord& f, const uint8_t* stream, uint32_t length) {
  EcmRxState& rx = f.EcmRx;
  rx.HighestFrame = 0;
  HdlcReader r;
  if (FindHdlcFlag(stream, length, r) != 1) return 0;
  uint8_t frame[kFrameBufferSize];
  uint32_t n = 0;
  uint32_t found = 0;
  for (;;) {
    const int32_t v = ReadHdlcByte(stream, length, 8, true, r);
    if (v == kHdlcEnd) break;
    if (v != kHdlcFlagSeen) {
      if (n == kFrameBufferSize) n = kFrameBufferSize - 1;  // further bytes overwrite the last one
      frame[n++] = uint8_t(v);
      continue;
    }
    if (n >= 5 && std::memcmp(frame, kFcdHeader, 3) == 0) {
      const uint32_t number = frame[3];
      rx.HighestFrame = std::max(rx.HighestFrame, number);
      const bool intact = CheckHdlcFcs(frame, n);
      const bool hadIntact = rx.FrameBad[number] == 0;
      if (intact) {
        rx.FrameBad[number] = 0;
        rx.MissingMap[number / 8] = uint8_t(rx.MissingMap[number / 8] & ~(1u << (number % 8)));
      }
      // A copy that fails its check never replaces one that passed.
      if (intact || !hadIntact) {
        const uint32_t data = n >= 6 ? n - 6 : 0;
        PutEcmFrame(f.Ecm, number, frame + 4, data);
        found += data;
      }
    }
    n = 0;
  }
  return found;
}

int32_t CheckEcmBlockComplete(FaxRecord& f) {
  EcmRxState& rx = f.EcmRx;
  rx.PpsPage = rx.LastPps[1];
  rx.PpsBlock = rx.LastPps[2];
  if (rx.PprSent == 0 && rx.LastFrame == 0) rx.LastFrame = rx.LastPps[3];
  for (uint32_t n = 0; n <= rx.LastFrame && n < kEcmFrames; ++n) {
    if (rx.FrameBad[n] != 0) return 0;
  }
  return 1;
}

int32_t StoreEcmBlock(FaxRecord& f) {
  FaxPageRecord& rec = Current(f);
  EcmRxState& rx = f.EcmRx;
  if (f.PageOpen == 0) {
    f.PageOpen = 1;
    rec.StripBytes = 0;
    BeginTiffPage(f);
  }
  const uint32_t size = f.Ecm.FrameSize > 0 ? uint32_t(f.Ecm.FrameSize) : 256;
  const uint32_t last = std::min<uint32_t>(rx.LastFrame, kEcmFrames - 1);
  // The unfinished line of the partial page before, behind two bytes of
  // fill so that its EOL is found again, then the frames in order.
  const size_t capacity = 2 + rx.CarryLength + size_t(size) * (last + 1) + kJoinHeadroom;
  auto* buf = static_cast<uint8_t*>(std::malloc(capacity));
  if (buf == nullptr) return 0;
  uint32_t n = 0;
  if (rx.CarryLength > 0) {
    buf[n++] = 0;
    buf[n++] = 0;
    std::memcpy(buf + n, rx.Carry, rx.CarryLength);
    n += rx.CarryLength;
  }
  for (uint32_t k = 0; k <= last; ++k) {
    const EcmFrameEntry& e = f.Ecm.FrameStore[k];
    if (rx.FrameBad[k] != 0 || e.Data == nullptr) {  // never arrived intact: fill
      std::memset(buf + n, 0, size);
      n += size;
      continue;
    }
    std::memcpy(buf + n, e.Data, e.Length);
    n += e.Length;
  }
  const bool lastOfPage = f.Ecm.PartialState == 2;
  FaxPageRecord part;
  part.StripBytes = n;
  uint32_t lines = 0;
  std::vector<uint8_t> tail;
  CheckFaxPageLines(buf, part, FaxSettings.PercentageForRTN, &lines, lastOfPage ? nullptr : &tail);
  FreeCarry(rx);
  if (!tail.empty()) {
    rx.Carry = static_cast<uint8_t*>(std::malloc(tail.size()));
    if (rx.Carry != nullptr) {
      std::memcpy(rx.Carry, tail.data(), tail.size());
      rx.CarryLength = uint32_t(tail.size());
    }
  }
  const uint64_t at = Position(f.File);
  const bool written = WriteAt(f.File, at, buf, part.StripBytes);
  std::free(buf);
  rec.StripBytes = part.StripBytes + rec.EarlierStripBytes;
  rec.Lines = lines + rec.EarlierLines;
  rec.EarlierStripBytes = rec.StripBytes;
  rec.EarlierLines = rec.Lines;
  FinishTiffPage(f);
  Seek(f.File, at + part.StripBytes);
  if (lastOfPage) {
    NextTiffPageRecord(f);
    f.PageOpen = 0;
  }
  if (!written) f.PageCheck = 1;
  return 1;
}

int32_t EndEcmTiffPage(FaxRecord& f) {
  EcmRxState& rx = f.EcmRx;
  const uint64_t end = Position(f.File);
  const uint32_t n = uint32_t(f.PageLength.load());
  const uint64_t start = end >= n ? end - n : end;
  if (n < kShortPage) {
    GiveBackPage(f, start);
    if (rx.PprSent == 0 && rx.LastFrame == 0) rx.LastFrame = rx.LastPps[3];
    f.PageCheck = 1;
    return 0;
  }
  uint32_t length = 0;
  uint8_t* buf = ReadBack(f, start, &length);
  // The partial page's frames come again to the same place of the file.
  GiveBackPage(f, start);
  if (buf == nullptr) {
    f.PageCheck = 1;
    return -1;
  }
  ParseEcmBlock(f, buf, length);
  std::free(buf);
  if (CheckEcmBlockComplete(f) == 0) {
    f.PageCheck = 1;
    return 0;
  }
  if (StoreEcmBlock(f) == 0) {
    f.PageCheck = 1;
    return -1;
  }
  f.PageCheck = 2;
  return 1;
}

void CloseTiffRecvFile(FaxRecord& f) {
  if (f.File < 0) return;
  FaxPageRecord& rec = Current(f);
  const bool ecm = f.Ecm.EcmInUse != 0 && f.Ecm.EcmEnabled != 0;
  if (rec.Complete == 0 && rec.DataReceived != 0 && f.PageLength.load() != 0) {
    if (!ecm) {
      EndTiffPage(f);
    } else if (f.PageLength.load() >= int32_t(kShortPage)) {
      const uint64_t end = Position(f.File);
      const uint32_t n = uint32_t(f.PageLength.load());
      uint32_t length = 0;
      uint8_t* buf = ReadBack(f, end - n, &length);
      Seek(f.File, end - n);
      if (buf != nullptr) {
        ParseEcmBlock(f, buf, length);
        std::free(buf);
        f.EcmRx.LastFrame = f.EcmRx.HighestFrame;
        f.Ecm.PartialState = 2;
        StoreEcmBlock(f);
      }
    }
  }
  FreeCarry(f.EcmRx);
  // Nothing stale behind the last page.
  if (::ftruncate(f.File, off_t(Position(f.File))) != 0) {
    // the file keeps what it had; every page before is complete
  }
  ::close(f.File);
  f.File = -1;
}

}  // namespace vxq
