// The page-file commands (see fax_file_commands.h).
#include "fax/fax_file_commands.h"

#include <unistd.h>

#include <cstdlib>

#include "fax/fax_engine.h"
#include "fax/fax_modem_dialogue.h"
#include "fax/fax_record.h"
#include "fax/fax_recv_files.h"
#include "fax/fax_send_files.h"
#include "fax/hdlc_coding.h"
#include "frame/events/app_events.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"

namespace vxq {

namespace {

void CountPage(ChannelRecord* ch) {
  const uint32_t pages = ++ch->Fax.PageCount;
  if (EventOutputOn()) PostEvent(E_CHG_FaxPages, ch->AppCh, pages);
}

uint32_t LeU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The link to the next page of the current file: a raw page's length
// word at the file's position into PageLength, a TIFF's next-IFD offset
// at the entries end into the IFD offset. false when there is none.
bool ReadNextPageLink(FaxRecord& f) {
  uint8_t word[4];
  if (f.FileFormat == 0) {
    if (f.File < 0 || ::read(f.File, word, 4) != 4) {
      f.PageLength = 0;
      return false;
    }
    f.PageLength = int32_t(LeU32(word));
    return true;
  }
  TiffReadState& t = f.Tiff;
  if (f.File < 0 || ::pread(f.File, word, 4, off_t(t.EntriesEnd)) != 4) {
    t.IfdOffset = 0;
    return false;
  }
  t.IfdOffset = t.ByteOrder == 0 ? Swap32(LeU32(word)) : LeU32(word);
  // A chain that never ends is taken as finished.
  if (f.FilePages >= kMaxFaxFilePages) t.IfdOffset = 0;
  return t.IfdOffset != 0;
}

bool LastPageOfFile(const FaxRecord& f) { return f.EndPage != -1 && f.FilePages >= uint32_t(f.EndPage + 1); }

// The next queued file becomes the current one: false when the queue is empty.
bool TakeQueuedFile(FaxRecord& f) {
  plat::CriticalSectionGuard hold(f.QueueLock);
  const uint32_t head = f.QueueHead.load();
  if (head == f.QueueTail.load() || head >= kFaxQueueSlots) return false;
  if (f.MultiFileEx != 0) {
    f.File = f.FileQueueEx[head].File;
    f.EndPage = f.FileQueueEx[head].PageLimit;
    f.FileQueueEx[head].File = -1;
  } else {
    f.File = f.FileQueue[head];
    f.FileQueue[head] = -1;
  }
  // A queued file stands where its first page to send is linked (a start
  // page's link when it was moved there); one that stands before that
  // starts at its first page: the first IFD's link follows the byte-order
  // mark and 42, a raw file's first page its header.
  const off_t at = f.File >= 0 ? ::lseek(f.File, 0, SEEK_CUR) : -1;
  if (f.FileFormat != 0) {
    f.Tiff.ByteOrder = f.FileByteOrder[head];
    f.Tiff.EntriesEnd = f.Tiff.PrevEntriesEnd = at > 4 ? uint32_t(at) : 4;
  } else if (f.File >= 0 && at < off_t(kG3HeaderSize)) {
    ::lseek(f.File, kG3HeaderSize, SEEK_SET);
  }
  f.QueueHead = (head + 1) % kFaxQueueSlots;
  ++f.FilesDone;
  f.FilePages = 0;
  return true;
}

void CloseCurrentFile(FaxRecord& f) {
  if (f.File >= 0) ::close(f.File);
  f.File = -1;
}

int32_t NextSendPage(FaxRecord& f) {
  const bool last = LastPageOfFile(f);
  const bool found = ReadNextPageLink(f);
  if (found && !last) return 1;
  f.EndPage = -1;
  for (;;) {
    CloseCurrentFile(f);
    if (!TakeQueuedFile(f)) {
      f.PageLength = 0;
      return 0;
    }
    if (ReadNextPageLink(f)) return 1;
  }
}

// Whether another page follows, the file's position and the link kept.
int32_t MoreSendPages(FaxRecord& f) {
  const off_t at = f.File >= 0 ? ::lseek(f.File, 0, SEEK_CUR) : -1;
  const int32_t pageLength = f.PageLength.load();
  const uint32_t ifd = f.Tiff.IfdOffset;
  const bool last = LastPageOfFile(f);
  const bool found = ReadNextPageLink(f);
  int32_t more = found && !last ? 1 : 0;
  if (more == 0) more = f.QueueHead.load() != f.QueueTail.load() ? 1 : 0;
  if (at >= 0) ::lseek(f.File, at, SEEK_SET);
  f.PageLength = pageLength;
  f.Tiff.IfdOffset = ifd;
  return more;
}

}  // namespace

int32_t FaxRecvFileCommand(ChannelRecord* ch, uint32_t command) {
  FaxRecord& f = ch->Fax;
  const bool raw = f.FileFormat == 0;
  switch (command) {
    case 0:
      f.FilePending = 0;
      f.PageCount = 0;
      f.PageOpen = 0;
      f.EcmRx.PprSent = 0;
      f.EcmRx.HighestFrame = 0;
      f.EcmRx.LastFrame = 0;
      return 1;
    case 1: {
      f.WriteFailed = 0;
      int32_t r = 1;
      if (raw) r = BeginG3Page(f);
      f.PageLength = 0;
      f.BufferFill = 0;
      if (r < 0) f.WriteFailed = 1;
      return r < 0 ? -1 : 1;
    }
    case 2:
      if (f.BufferFill > 0 && f.RecvBuffer != nullptr && WriteFaxRecvData(f, f.RecvBuffer, f.BufferFill) < 0) {
        f.WriteFailed = 1;
      }
      f.BufferFill = 0;
      return 1;
    case 3:
      CountPage(ch);
      return 1;
    case 5: {
      int32_t r = 1;
      if (raw) {
        EndG3Page(f);
        // The file keeps the stream; the page is judged on a copy so that
        // the sender hears RTN for a bad one.
        JudgeG3Page(f);
      } else {
        r = f.Ecm.EcmInUse != 0 && f.Ecm.EcmEnabled != 0 ? EndEcmTiffPage(f) : EndTiffPage(f);
      }
      // A page whose data could not all be written is not silently lost.
      if (f.WriteFailed != 0) f.PageCheck = 1;
      return r;
    }
    case 6:
      if (raw) {
        CloseG3RecvFile(f);
      } else {
        CloseTiffRecvFile(f);
      }
      return 1;
    case 7:
      f.PageLength = 0;
      f.RecvDone = 0;
      return 1;
    default:
      return 1;
  }
}

int32_t FaxSendFileCommand(ChannelRecord* ch, uint32_t command) {
  FaxRecord& f = ch->Fax;
  const bool raw = f.FileFormat == 0;
  switch (command) {
    case 0:
      f.PageCount = 0;
      f.FilePages = 0;
      f.FilePending = 0;
      f.Ecm.PprCount = 0;
      f.Ecm.CtcCount = 0;
      f.Ecm.FramesToResend = 0;
      FreeEcmPageBuffer(f);
      FreeEcmResendBuffer(f);
      return 1;
    case 1:
      return NextSendPage(f);
    case 2:
      if (!raw && f.File >= 0) ::lseek(f.File, f.Tiff.PageStart, SEEK_SET);
      return 1;
    case 3:
      CountPage(ch);
      return 1;
    case 4:
      ++f.FilePages;
      if (raw) {
        ReadG3Page(f);
      } else {
        ReadTiffPage(f);
      }
      f.PageTotal = uint32_t(f.PageLength.load());
      return 1;
    case 6:
      std::free(f.Tiff.PageBuffer);
      f.Tiff.PageBuffer = nullptr;
      f.SendDone = 1;
      return 1;
    case 7:
      f.SendDone = 0;
      f.PageTotal = 0;
      f.PageLength = 0;
      ReleaseFaxSendFiles(f);
      return 1;
    case 9:
      return MoreSendPages(f);
    case 10:
      if (f.PageCount.load() > 0) --f.PageCount;
      return 1;
    default:
      return 1;
  }
}

void RewindSendPage(FaxRecord& f) {
  if (f.File < 0 || f.FilePages == 0) return;
  if (f.FileFormat == 0) {
    // ReadG3Page kept where the page's data begins; its length word
    // stands right before it and never before the header's end.
    const uint32_t start = f.Tiff.PageStart;
    if (start < kG3HeaderSize + 4) return;
    ::lseek(f.File, off_t(start) - 4, SEEK_SET);
  } else {
    f.Tiff.EntriesEnd = f.Tiff.PrevEntriesEnd;
  }
  --f.FilePages;
}

void FaxFileTimerProc(plat::TimerId, uintptr_t) {
  for (int32_t b = 0; b < TotalBoards && b < kMaxBoards; ++b) {
    BoardRecord& board = BoardTable[b];
    if (board.BoardState.load() != BOARD_USABLE || board.ChArray == nullptr) continue;
    for (uint32_t c = 0; c < board.ChCount; ++c) {
      ChannelRecord& ch = board.ChArray[c];
      if (ch.FaxChFlag == 0) continue;
      FaxRecord& f = ch.Fax;
      const uint32_t command = f.FaxFileCommand.load(std::memory_order_acquire);
      if (command == kFaxNoFileCommand) continue;
      if (f.IsSender != 0) {
        FaxSendFileCommand(&ch, command);
      } else {
        FaxRecvFileCommand(&ch, command);
      }
      f.FaxFileCommand.store(kFaxNoFileCommand, std::memory_order_release);
    }
  }
}

void ReleaseFaxCallMemory(FaxRecord& f) {
  FreeEcmFrameStore(f.Ecm, kEcmFrames);
  FreeEcmResendBuffer(f);
  std::free(f.Ecm.Boundaries[0]);
  for (uint8_t*& p : f.Ecm.Boundaries) p = nullptr;
  std::free(f.Tiff.PageBuffer);
  f.Tiff.PageBuffer = nullptr;
  std::free(f.EcmRx.Carry);
  f.EcmRx.Carry = nullptr;
  f.EcmRx.CarryLength = 0;
  std::free(f.Tiff.StripOffsets);
  std::free(f.Tiff.StripByteCounts);
  f.Tiff.StripOffsets = f.Tiff.StripByteCounts = nullptr;
}

}  // namespace vxq
