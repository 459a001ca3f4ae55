// The fax send exports: one file, a page range of one file, a list of
// names in a directory, an array of file entries, and a file appended to a
// running send. Each opens its files, checks their headers, places each at
// its start page and fills the channel's send queue before the fax starts;
// the engine owns the files from then on. A start that fails closes every
// file it opened and leaves the queue empty.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fax/fax_engine.h"
#include "fax/fax_record.h"
#include "fax/fax_recv_files.h"
#include "fax/fax_send_files.h"
#include "fax/fax_start.h"
#include "frame/api/api_call.h"
#include "frame/api/last_error.h"
#include "frame/logs/api_log.h"
#include "frame/tables/channel_record.h"
#include "vxq_j8/fax_api.h"

static_assert(sizeof(FaxFileEntry) == 272, "FaxFileEntry is 272 bytes");
static_assert(offsetof(FaxFileEntry, nStartPage) == 256 && offsetof(FaxFileEntry, nEndPage) == 260,
              "FaxFileEntry page fields at 256 and 260");

namespace vxq {

namespace {

constexpr uint16_t kCodeUnchanged = 0xFFFF;
// The codes an append gives for a file it cannot open or whose raw header is wrong.
constexpr uint16_t kAppendOpenCode = 1;
constexpr uint16_t kAppendHeaderCode = 2;
// A listed name of TqmFaxSendMultiFile, and the name joined to the path.
constexpr size_t kListedNameMax = 283;
constexpr size_t kJoinedNameMax = 299;
constexpr uint32_t kMaxSendFiles = kFaxQueueSlots;  // the current file and 99 queued

// What the check of an opened send file found.
enum HeaderResult : int {
  kHeaderOk = 0,
  kRawHeader,
  kOrderUnread,
  kOrderUnknown,
  kNotVersion42,
  kTiffBadTag,
  kTiffNotG3,
  kTiffEmpty,
  kTiffFileOp,
  kHeaderResults
};

struct HeaderText {
  const char* text;  // %s: the file name
  uint16_t code;
};
using HeaderTexts = HeaderText[kHeaderResults];

constexpr HeaderTexts kStartTexts = {
    {"", 0},
    {"File Format Error!", ERR_FILE},
    {"File Format Error!", ERR_FILE},
    {"File Format Error!", kCodeUnchanged},
    {"File Format Error!", kCodeUnchanged},
    {"Tiff File have bad Tag!", kCodeUnchanged},
    {"Not g3 format Tiff File !", kCodeUnchanged},
    {"Empty Tiff File !", kCodeUnchanged},
    {"File Operation Fail!", kCodeUnchanged},
};
constexpr HeaderTexts kListTexts = {
    {"", 0},
    {"File %s Format Error!", ERR_FILE},
    {"File(%s) Format Error!", kCodeUnchanged},
    {"File(%s) Format Error!", kCodeUnchanged},
    {"File %s Format Error!", kCodeUnchanged},
    {"File %s have bad Tag!", kCodeUnchanged},
    {"%s Not g3 format Tiff File!", kCodeUnchanged},
    {"Empty Tiff File %s!", kCodeUnchanged},
    {"%s File Operation Fail!", kCodeUnchanged},
};
constexpr HeaderTexts kEntryTexts = {
    {"", 0},
    {"File Format Error!", ERR_FILE},
    {"File(%s) Format Error!", kCodeUnchanged},
    {"File(%s) Format Error!", kCodeUnchanged},
    {"File Format Error!", kCodeUnchanged},
    {"Tiff File have bad Tag!", kCodeUnchanged},
    {"Not g3 format Tiff File !", kCodeUnchanged},
    {"Empty Tiff File !", kCodeUnchanged},
    {"File Operation Fail!", kCodeUnchanged},
};
constexpr HeaderTexts kAppendTexts = {
    {"", 0},
    {"File Format Error!", kAppendHeaderCode},
    {"File Format Error!", kCodeUnchanged},
    {"File Format Error!", kCodeUnchanged},
    {"File Format Error!", kCodeUnchanged},
    {"Tiff File have bad Tag!", kCodeUnchanged},
    {"Not g3 format Tiff File !", kCodeUnchanged},
    {"Empty Tiff File !", kCodeUnchanged},
    {"File Operation Fail!", kCodeUnchanged},
};

int32_t Fail(ApiCall& call, uint16_t code, const std::string& text) {
  if (code == kCodeUnchanged) return call.FailText("%s", text.c_str());
  return call.Fail(code, "%s", text.c_str());
}

// A text whose one "%s" stands for the name.
std::string WithName(const char* text, const char* name) {
  std::string out(text);
  const size_t at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, name);
  return out;
}

int32_t HeaderFailure(ApiCall& call, const HeaderTexts& texts, HeaderResult r, const char* name) {
  return Fail(call, texts[r].code, WithName(texts[r].text, name));
}

bool ReadFull(int fd, void* buf, size_t n) {
  auto* p = static_cast<uint8_t*>(buf);
  while (n > 0) {
    const ssize_t got = ::read(fd, p, n);
    if (got <= 0) return false;
    p += got;
    n -= size_t(got);
  }
  return true;
}

uint32_t Word32(const TiffReadState& t, const uint8_t* b) {
  const uint32_t le = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return t.ByteOrder == 0 ? Swap32(le) : le;
}
uint16_t Word16(const TiffReadState& t, const uint8_t* b) {
  const uint16_t le = uint16_t(b[0] | b[1] << 8);
  return t.ByteOrder == 0 ? Swap16(le) : le;
}

// The check of a file just opened, read from its start. On success a raw
// file stands after its 128-byte header, a TIFF at the link to its first
// page's directory, with t holding its byte order and resolution.
HeaderResult CheckSendFileHeader(int fd, int32_t format, TiffReadState& t) {
  if (::lseek(fd, 0, SEEK_SET) != 0) return format == kFaxFileG3 ? kRawHeader : kOrderUnread;
  if (format == kFaxFileG3) {
    uint8_t header[kG3HeaderSize];
    if (!ReadFull(fd, header, sizeof header) || header[0] != 'G' || header[1] != '3') return kRawHeader;
    return kHeaderOk;
  }
  std::free(t.StripOffsets);
  std::free(t.StripByteCounts);
  t.StripOffsets = t.StripByteCounts = nullptr;
  uint8_t b[2];
  if (!ReadFull(fd, b, 2)) return kOrderUnread;
  if (b[0] == 'I' && b[1] == 'I') {
    t.ByteOrder = 1;
  } else if (b[0] == 'M' && b[1] == 'M') {
    t.ByteOrder = 0;
  } else {
    return kOrderUnknown;
  }
  if (!ReadFull(fd, b, 2) || Word16(t, b) != 42) return kNotVersion42;
  switch (CheckTiffFile(fd, t)) {
    case 0: return kHeaderOk;
    case 1: return kTiffBadTag;
    case 2: return kTiffNotG3;
    case 3: return kTiffEmpty;
    default: return kTiffFileOp;
  }
}

HeaderResult CheckSendFile(int fd, int32_t format, TiffReadState& t) {
  const HeaderResult r = CheckSendFileHeader(fd, format, t);
  // The check keeps no strip table; the reader reads them page by page.
  std::free(t.StripOffsets);
  std::free(t.StripByteCounts);
  t.StripOffsets = t.StripByteCounts = nullptr;
  return r;
}

// Moves a checked file over the pages before startPage: it then stands
// where the engine reads the start page (its length word, or the link to
// its directory). false when no such page exists.
bool SkipToStartPage(int fd, int32_t format, const TiffReadState& t, int32_t startPage) {
  uint8_t w[4];
  for (int32_t page = 1; page < startPage; ++page) {
    if (format == kFaxFileG3) {
      if (!ReadFull(fd, w, 4)) return false;
      const uint32_t length = uint32_t(w[0]) | uint32_t(w[1]) << 8 | uint32_t(w[2]) << 16 | uint32_t(w[3]) << 24;
      const off_t next = ::lseek(fd, off_t(length), SEEK_CUR);
      if (next < 0 || !ReadFull(fd, w, 4) || ::lseek(fd, next, SEEK_SET) != next) return false;
      continue;
    }
    if (!ReadFull(fd, w, 4)) return false;
    const uint32_t ifd = Word32(t, w);
    if (ifd == 0 || ::lseek(fd, off_t(ifd), SEEK_SET) != off_t(ifd)) return false;
    uint8_t c[2];
    if (!ReadFull(fd, c, 2)) return false;
    const off_t link = off_t(ifd) + 2 + 12 * off_t(Word16(t, c));
    if (::lseek(fd, link, SEEK_SET) != link || !ReadFull(fd, w, 4) || Word32(t, w) == 0) return false;
    if (::lseek(fd, link, SEEK_SET) != link) return false;
  }
  return true;
}

// The current file after a skip: the engine reads its next page link
// where the file stands.
void TakeCurrentPosition(FaxRecord& f) {
  TiffReadState& t = f.Tiff;
  const off_t at = ::lseek(f.File, 0, SEEK_CUR);
  if (f.FileFormat != kFaxFileG3 && at > 0) t.PrevEntriesEnd = t.EntriesEnd = uint32_t(at);
  t.PageLength = 0;
  t.IfdOffset = 0;
}

int OpenForReading(const char* name) { return ::open(name, O_RDONLY | O_CLOEXEC); }

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Everything a failed start opened: the current file, the file just
// opened if it is neither current nor queued, and the queue.
void CloseFailedStart(FaxRecord& f, int& justOpened) {
  if (justOpened == f.File) justOpened = -1;
  CloseFd(f.File);
  CloseFd(justOpened);
  uint32_t head = f.QueueHead.load();
  const uint32_t tail = f.QueueTail.load();
  while (head != tail && head < kFaxQueueSlots) {
    int32_t& fd = f.MultiFileEx != 0 ? f.FileQueueEx[head].File : f.FileQueue[head];
    CloseFd(fd);
    head = (head + 1) % kFaxQueueSlots;
  }
  f.QueueHead = head;
}

bool QueueFull(const FaxRecord& f) { return (f.QueueTail.load() + 1) % kFaxQueueSlots == f.QueueHead.load(); }

// The slot at the tail is filled before the tail moves on.
void Append(FaxRecord& f, int fd, bool entryForm, int32_t pageLimit, uint8_t byteOrder) {
  const uint32_t tail = f.QueueTail.load();
  if (entryForm) {
    f.FileQueueEx[tail] = FaxQueueEntry{fd, pageLimit};
  } else {
    f.FileQueue[tail] = fd;
  }
  if (f.FileFormat != kFaxFileG3) f.FileByteOrder[tail] = byteOrder;
  f.QueueTail.store((tail + 1) % kFaxQueueSlots, std::memory_order_release);
}

void StartSending(ChannelRecord* r) {
  FaxRecord& f = r->Fax;
  f.FilesDone = 1;
  f.RxRun = 0;
  f.IsSender = 1;
  f.QueueOpen.store(1);
  StartFax(r);
}

bool IdleForStart(ApiCall& call, ChannelRecord* r) {
  if (r->Fax.State.load() != 0) {
    call.Fail(ERR_FILE, "ch=%d is not idle!", r->AppCh);
    return false;
  }
  return FaxChannelUsable(call, r);
}

// The first steps of both one-file starts; the file open and checked in
// File, or -1 after the failure was reported.
int32_t OpenSingle(ApiCall& call, int32_t ch, const char* name, ChannelRecord** out) {
  const bool named = name != nullptr && *name != '\0';
  if (named && strnlen(name, kFaxFileNameSize) >= kFaxFileNameSize) {
    return call.Fail(ERR_PARAM, "Length of filename must less than %d", int(kFaxFileNameSize));
  }
  ChannelRecord* r = FaxChannel(call, ch, true);
  if (r == nullptr) return -1;
  if (!named || std::strlen(name) < 4) return call.Fail(ERR_PARAM, "FaxCh%d TqmFaxStartSend File is NULL ", ch);
  const int32_t type = FaxFileTypeOfName(name);
  if (type < 0) return call.FailText("No support %s file type", name);
  if (!IdleForStart(call, r)) return -1;
  FaxRecord& f = r->Fax;
  f.FileFormat = uint8_t(type);
  f.File = OpenForReading(name);
  if (f.File < 0) return call.Fail(ERR_FILE, "Open File %s Error!", name);
  const HeaderResult checked = CheckSendFile(f.File, type, f.Tiff);
  if (checked != kHeaderOk) {
    CloseFd(f.File);
    return HeaderFailure(call, kStartTexts, checked, name);
  }
  if (type == kFaxFileTiff) f.SendFine = f.Tiff.Fine;
  *out = r;
  return 0;
}

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

}  // namespace vxq

using namespace vxq;

extern "C" VXQ_API int32_t TqmFaxStartSend(int32_t ch, const char* szFileName) {
  const bool named = szFileName != nullptr && *szFileName != '\0';
  ApiCall call = named ? ApiCall(ChLine(ch), "<API> TqmFaxStartSend(%d, %s)", ch, szFileName)
                       : ApiCall(ChLine(ch), "<API> TqmFaxStartSend(%d, NULL)", ch);
  ChannelRecord* r = nullptr;
  if (OpenSingle(call, ch, szFileName, &r) != 0) return -1;
  FaxRecord& f = r->Fax;
  f.QueueHead = 0;
  f.QueueTail = 0;
  f.MultiFileEx = 0;
  f.EndPage = -1;
  StartSending(r);
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmFaxStartSendEx(int32_t ch, const char* szFileName, int32_t nStartPage,
                                             int32_t nEndPage) {
  const bool named = szFileName != nullptr && *szFileName != '\0';
  ApiCall call = named ? ApiCall(ChLine(ch), "<API> TqmFaxStartSendEx(%d, %s, %d, %d)", ch, szFileName, nStartPage,
                                 nEndPage)
                       : ApiCall(ChLine(ch), "<API> TqmFaxStartSendEx(%d, NULL, %d, %d)", ch, nStartPage, nEndPage);
  ChannelRecord* r = nullptr;
  if (OpenSingle(call, ch, szFileName, &r) != 0) return -1;
  FaxRecord& f = r->Fax;
  std::string refused;
  if (nEndPage < -1) {
    refused = "nEndPage=" + std::to_string(nEndPage) + "--EndPage too small!";
  } else if (nEndPage != -1 && nStartPage > nEndPage) {
    refused = "nStartPage=" + std::to_string(nStartPage) + " nEndPage=" + std::to_string(nEndPage) + " Invalide para!";
  } else if (nStartPage < 1) {
    refused = "nStartPage=" + std::to_string(nStartPage) + "--StartPage too small!";
  } else if (!SkipToStartPage(f.File, f.FileFormat, f.Tiff, nStartPage)) {
    refused = "start page too great!";
  }
  if (!refused.empty()) {
    CloseFd(f.File);
    f.Tiff.PageLength = 0;
    return call.FailText("%s", refused.c_str());
  }
  TakeCurrentPosition(f);
  f.EndPage = nEndPage == -1 ? -1 : nEndPage - nStartPage;
  f.QueueHead = 0;
  f.QueueTail = 0;
  f.MultiFileEx = 0;
  StartSending(r);
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmFaxSendMultiFile(int32_t ch, const char* szFilePath, const char* szFileList) {
  const bool hasPath = szFilePath != nullptr && *szFilePath != '\0';
  const bool hasList = szFileList != nullptr && *szFileList != '\0';
  ApiCall call = !hasList  ? ApiCall(ChLine(ch), "<API> TqmFaxSendMultiFile(%d,  NULL)", ch)
                 : hasPath ? ApiCall(ChLine(ch), "<API> TqmFaxSendMultiFile(%d, %s, %s)", ch, szFilePath, szFileList)
                           : ApiCall(ChLine(ch), "<API> TqmFaxSendMultiFile(%d, NULL, %s)", ch, szFileList);
  if (hasPath && strnlen(szFilePath, kFaxFileNameSize) >= kFaxFileNameSize) {
    return call.Fail(ERR_PARAM, "Length of szFilePath must less than %d", int(kFaxFileNameSize));
  }
  ChannelRecord* r = FaxChannel(call, ch, true);
  if (r == nullptr) return -1;
  if (!hasList) return call.Fail(ERR_PARAM, "FaxCh%d TqmFaxStartSend File is NULL ", ch);
  if (std::strlen(szFileList) < 5) return call.Fail(ERR_FAX_FILE_TYPE, "No Fax File!");
  FaxRecord& f = r->Fax;
  const std::string list(szFileList);
  const std::string path = hasPath ? std::string(szFilePath) : std::string();
  const bool separated = !path.empty() && (path.back() == '/' || path.back() == '\\');
  int32_t firstType = -1;
  uint32_t files = 0;
  int opened = -1;
  bool anyOpened = false;
  const auto failAfterOpen = [&](int32_t result) {
    if (anyOpened) CloseFailedStart(f, opened);
    return result;
  };
  size_t at = 0;
  while (at < list.size()) {
    size_t end = list.find(';', at);
    if (end == std::string::npos) end = list.size();
    const std::string listed = list.substr(at, end - at);
    at = end + 1;
    // Names that do not fit the name buffers, and files beyond what the
    // queue holds, are refused rather than cut or overwritten.
    if (listed.size() > kListedNameMax) {
      return failAfterOpen(call.Fail(ERR_PARAM, "Length of file name must not exceed %d", int(kListedNameMax)));
    }
    const std::string upper = Upper(listed);
    const int32_t type = FaxFileTypeOfName(upper.c_str());
    if (type < 0) return failAfterOpen(call.Fail(ERR_FAX_FILE_TYPE, "No support %s file type", szFileList));
    if (firstType >= 0 && type != firstType) continue;
    if (firstType < 0) {
      if (!IdleForStart(call, r)) return -1;
      f.FileFormat = uint8_t(type);
      f.QueueHead = 0;
      f.QueueTail = 0;
      f.MultiFileEx = 0;
      firstType = type;
    }
    const std::string base = path.empty() ? std::string() : separated ? path : path + "/";
    if (base.size() + listed.size() > kJoinedNameMax) {
      return failAfterOpen(call.Fail(ERR_PARAM, "Length of path and file name must not exceed %d", int(kJoinedNameMax)));
    }
    if (files >= kMaxSendFiles) {
      return failAfterOpen(call.Fail(ERR_PARAM, "More than %d fax files!", int(kMaxSendFiles)));
    }
    // Names are matched upper-cased first; on a file system that tells
    // case apart, the name as listed is tried next.
    const std::string joined = base + upper;
    std::string name = joined;
    opened = OpenForReading(joined.c_str());
    if (opened < 0 && upper != listed) {
      name = base + listed;
      opened = OpenForReading(name.c_str());
    }
    if (opened < 0) return failAfterOpen(call.Fail(ERR_FILE, "Open File %s Error!", joined.c_str()));
    anyOpened = true;
    TiffReadState scratch;
    TiffReadState& t = files == 0 ? f.Tiff : scratch;
    const HeaderResult checked = CheckSendFile(opened, type, t);
    if (checked != kHeaderOk) return failAfterOpen(HeaderFailure(call, kListTexts, checked, name.c_str()));
    if (files == 0) {
      f.File = opened;
      if (type == kFaxFileTiff) f.SendFine = f.Tiff.Fine;
    } else {
      Append(f, opened, false, -1, scratch.ByteOrder);
    }
    opened = -1;
    ++files;
  }
  if (files == 0) return call.Fail(ERR_FAX_FILE_TYPE, "No Fax File!");
  f.MultiFileEx = 0;
  f.EndPage = -1;
  StartSending(r);
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmFaxSendMultiFileEx(int32_t ch, const FaxFileEntry* pEntries, int32_t nCount) {
  ApiCall call(ChLine(ch), "<API> TqmFaxSendMultiFileEx(%d, %x, %d)", ch, unsigned(uintptr_t(pEntries)), nCount);
  ChannelRecord* r = FaxChannel(call, ch, false);
  if (r == nullptr) return -1;
  if (nCount < 1 || pEntries == nullptr) {
    SetLastErrMsg("Fax Error: File Point=%x File Num = %d!", unsigned(uintptr_t(pEntries)), nCount);
    return -1;
  }
  if (!SoftFaxChannel(call, r)) return -1;
  if (!IdleForStart(call, r)) return -1;
  FaxRecord& f = r->Fax;
  if (uint32_t(nCount) > kMaxSendFiles) return call.Fail(ERR_PARAM, "More than %d fax files!", int(kMaxSendFiles));
  f.MultiFileEx = 1;
  int opened = -1;
  bool anyOpened = false;
  const auto failAfterOpen = [&](int32_t result) {
    if (anyOpened) CloseFailedStart(f, opened);
    return result;
  };
  for (int32_t i = 0; i < nCount; ++i) {
    const FaxFileEntry& e = pEntries[i];
    // A name that fills its field without its zero is not read past it.
    if (strnlen(e.szFileName, sizeof e.szFileName) >= sizeof e.szFileName) {
      return failAfterOpen(
          call.Fail(ERR_PARAM, "Length of filename must less than %d", int(sizeof e.szFileName)));
    }
    const char* name = e.szFileName;
    if (e.nStartPage < 1 || (e.nEndPage != -1 && e.nEndPage < e.nStartPage)) {
      return failAfterOpen(
          call.FailText("File(%s) Error Page:StartPage=%d, EndPage=%d", name, e.nStartPage, e.nEndPage));
    }
    const int32_t type = FaxFileTypeOfName(name);
    if (type < 0) return failAfterOpen(call.Fail(ERR_FAX_FILE_TYPE, "No support %s file type", name));
    if (i == 0) {
      f.FileFormat = uint8_t(type);
    } else if (type != f.FileFormat) {
      return failAfterOpen(call.FailText("File(%s) different format", name));
    }
    opened = OpenForReading(name);
    if (opened < 0) return failAfterOpen(call.Fail(ERR_FILE, "Open File %s Error!", name));
    anyOpened = true;
    TiffReadState scratch;
    TiffReadState& t = i == 0 ? f.Tiff : scratch;
    const HeaderResult checked = CheckSendFile(opened, type, t);
    if (checked != kHeaderOk) return failAfterOpen(HeaderFailure(call, kEntryTexts, checked, name));
    const bool ranged = e.nEndPage != -1;
    if (ranged && !SkipToStartPage(opened, type, t, e.nStartPage)) {
      f.Tiff.PageLength = 0;
      return failAfterOpen(call.FailText("start page too great!"));
    }
    const int32_t limit = ranged ? e.nEndPage - e.nStartPage : -1;
    if (i == 0) {
      f.File = opened;
      if (type == kFaxFileTiff) f.SendFine = f.Tiff.Fine;
      f.EndPage = limit;
      TakeCurrentPosition(f);
    } else {
      Append(f, opened, true, limit, scratch.ByteOrder);
    }
    opened = -1;
  }
  StartSending(r);
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmFaxAppendSend(int32_t ch, const char* szFileName) {
  const bool named = szFileName != nullptr && *szFileName != '\0';
  ApiCall call = named ? ApiCall(ChLine(ch), "<API> TqmFaxAppendSend(%d,%s): ", ch, szFileName)
                       : ApiCall(ChLine(ch), "<API> TqmFaxAppendSend(%d, NULL): ", ch);
  if (named && strnlen(szFileName, kFaxFileNameSize) >= kFaxFileNameSize) {
    return call.Fail(ERR_PARAM, "Length of filename must less than %d", int(kFaxFileNameSize));
  }
  ChannelRecord* r = FaxChannel(call, ch, true);
  if (r == nullptr) return -1;
  if (!named || std::strlen(szFileName) < 4) return call.Fail(ERR_PARAM, "FaxCh%d TqmFaxStartSend File is NULL ", ch);
  FaxRecord& f = r->Fax;
  const std::string upper = Upper(szFileName);
  const auto endsWith = [&upper](const char* ending) {
    const size_t n = std::strlen(ending);
    return upper.size() >= n && upper.compare(upper.size() - n, n, ending) == 0;
  };
  const bool tiffName = endsWith(".TIF") || endsWith(".TIFF");
  if ((tiffName && f.FileFormat != kFaxFileTiff) || (endsWith(".FAX") && f.FileFormat != kFaxFileG3)) {
    return call.FailText("%s file format is not matching!", szFileName);
  }
  plat::CriticalSectionGuard hold(f.QueueLock);
  // A send whose files were released takes no more, though its state has
  // not yet gone back to 0.
  if (f.IsSender == 0 || f.State.load() == 0 || f.QueueOpen.load() == 0) {
    return call.Fail(ERR_STATE, "Function not open");
  }
  if (QueueFull(f)) return call.Fail(ERR_PARAM, "Fax file queue is full!");
  int fd = OpenForReading(szFileName);
  if (fd < 0) return call.Fail(kAppendOpenCode, "Open File %s Error!", szFileName);
  TiffReadState scratch;
  const HeaderResult checked = CheckSendFile(fd, f.FileFormat, scratch);
  if (checked != kHeaderOk) {
    CloseFd(fd);
    return HeaderFailure(call, kAppendTexts, checked, szFileName);
  }
  // A send of file entries takes its files from the entry form.
  Append(f, fd, f.MultiFileEx != 0, -1, scratch.ByteOrder);
  return call.Ok();
}
