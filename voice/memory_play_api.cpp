// The exports of file-list, memory and memory-list play, of recording to
// memory and of the memory-block chains. Each runs the export frame and
// the play or record capability check, then its operation.
#include <cstring>

#include "board/board_play_record.h"
#include "frame/api/api_call.h"
#include "frame/tables/channel_record.h"
#include "frame/config/debug_config.h"
#include "frame/api/last_error.h"
#include "frame/config/system_config.h"
#include "voice/codec.h"
#include "voice/file_play.h"
#include "voice/list_play.h"
#include "voice/mem_blocks.h"
#include "voice/play_control.h"
#include "voice/play_engine.h"
#include "voice/rec_file.h"
#include "voice/record_engine.h"
#include "vxq_j8/memory_play_api.h"

namespace vxq {

namespace {

constexpr uint32_t kNameSize = 260;

ChannelRecord* PlayChannel(ApiCall& call, int32_t ch) {
  if (!call.CheckOpen() || !call.CheckCh(ch)) return nullptr;
  ChannelRecord* r = AppChannel(ch);
  if (r->Play.PlayCap != 0) return r;
  SetLastError(ERR_NOT_SUPPORTED, "Play operation not supported!");
  if (Mask_TqmGetPlayedTime != 0) call.ReturnError();
  return nullptr;
}

ChannelRecord* RecChannel(ApiCall& call, int32_t ch) {
  if (!call.CheckOpen() || !call.CheckCh(ch)) return nullptr;
  ChannelRecord* r = AppChannel(ch);
  if (r->Record.RecCap == 0) {
    call.Fail(ERR_NOT_SUPPORTED, "Operation not supported by specified channel!");
    return nullptr;
  }
  return r;
}

// The output is taken: no line, as the check sets only the text.
bool OutputFree(ChannelRecord* r) { return r->ExclusiveOutputCap == 0 || CheckChOutputIdle(r, OUTPUT_FOR_PLAY) != 0; }

void ReapplyFlags(ChannelRecord* r) { ReapplyStopPlayFlags(r); }

// Under ChLock.
template <class Fn>
uint32_t Locked(ChannelRecord* r, Fn fn) {
  plat::CriticalSectionGuard guard(r->Play.ChLock);
  return fn();
}

int32_t Done(ApiCall& call, uint32_t ok) { return ok != 0 ? call.Ok() : call.ReturnError(); }

// A null buffer or a size of 0 or less is never handed to a board.
bool BadBuffer(ApiCall& call, const void* buffer, int64_t size) {
  if (buffer != nullptr && size > 0) return false;
  call.Fail(ERR_PARAM, "Invalid parameter: buffer=0x%08lx, size=%ld!", long(uintptr_t(buffer)), long(size));
  return true;
}

}  // namespace

}  // namespace vxq

using namespace vxq;

// ---------------------------------------------------------------- file list

extern "C" VXQ_API int32_t TqmClearFileList(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmClearFileList(%d): ", ch);
  ChannelRecord* r = PlayChannel(call, ch);
  if (r == nullptr) return -1;
  return Done(call, ClearFileList(r));
}

extern "C" VXQ_API int32_t TqmAddToFileList(int32_t ch, const char* fileName, int32_t format, uint32_t start,
                                            int32_t length) {
  if (fileName == nullptr || std::strlen(fileName) >= kNameSize) {
    SetLastError(ERR_PARAM, "Length of pszFileName must less than %d", int(kNameSize));
    return -1;
  }
  ApiCall call(ChLine(ch), "<API> TqmAddToFileList(%d, %s, %d, %ld, %ld): ", ch, fileName, format, long(start),
               long(length));
  ChannelRecord* r = PlayChannel(call, ch);
  if (r == nullptr) return -1;
  return Done(call, AddToFileList(r, fileName, format, start, length));
}

extern "C" VXQ_API int32_t TqmPlayFileList(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmPlayFileList(%d): ", ch);
  ChannelRecord* r = PlayChannel(call, ch);
  if (r == nullptr) return -1;
  if (!OutputFree(r)) return call.ReturnError();
  ReapplyFlags(r);
  return Done(call, Locked(r, [&] { return StartFileListPlay(r); }));
}

extern "C" VXQ_API int32_t TqmStopPlayFileList(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmStopPlayFileList(%d): ", ch);
  ChannelRecord* r = PlayChannel(call, ch);
  if (r == nullptr) return -1;
  return Done(call, Locked(r, [&] { return StopFileListPlay(r, CHKPLAY_APPLICATION_END); }));
}

// ---------------------------------------------------------------- memory play

extern "C" VXQ_API int32_t TqmPlayMem(int32_t ch, int32_t codec, const void* buffer, uint32_t size,
                                      uint32_t startOffset, uint32_t stopOffset) {
  ApiCall call(ChLine(ch), "<API> TqmPlayMem(%d, %d, 0x%08lx, %u, %u, %u): ", ch, codec,
               long(uintptr_t(buffer)), size, startOffset, stopOffset);
  ChannelRecord* r = PlayChannel(call, ch);
  if (r == nullptr) return -1;
  if (!OutputFree(r)) return -1;
  if (BadBuffer(call, buffer, int64_t(size))) return -1;
  const uint32_t least = MinMemPlaySize(r, codec);
  if (size < least) return call.FailText("TqmPlayMem() buffer size must > %d !", int(least));
  ReapplyFlags(r);
  return Done(call, Locked(r, [&] {
                return StartMemPlay(r, codec, static_cast<const uint8_t*>(buffer), size, startOffset, stopOffset);
              }));
}

extern "C" VXQ_API int32_t TqmGetPlayOffset(int32_t ch, uint32_t* offset) {
  ApiCall call(ChLine(ch), "<API> TqmGetPlayOffset(%d): ", ch);
  ChannelRecord* r = PlayChannel(call, ch);
  if (r == nullptr) return -1;
  if (offset == nullptr) return call.Fail(ERR_PARAM, "Invalid parameter: pdwOffset is NULL!");
  const uint32_t at = GetBoardPlayOffset(r->Board, int32_t(r->BoardCh));
  *offset = at;
  r->Play.LoggedPlayOffset = at;
  if (Mask_TqmGetPlayOffset != 0) call.ReturnUInt(at);
  return 0;
}

extern "C" VXQ_API uint32_t TqmGetDataBytesPlayed(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetDataBytesPlayed(%d): ", ch);
  ChannelRecord* r = PlayChannel(call, ch);
  if (r == nullptr) return uint32_t(-1);
  return call.ReturnUInt(GetPlayedBytes(r));
}

extern "C" VXQ_API int32_t TqmSetStopPlayOffset(int32_t ch, uint32_t offset) {
  ApiCall call(ChLine(ch), "<API> TqmSetStopPlayOffset(%d, %u): ", ch, offset);
  ChannelRecord* r = PlayChannel(call, ch);
  if (r == nullptr) return -1;
  return Done(call, Locked(r, [&] { return SetMemPlayStopOffset(r, offset); }));
}

extern "C" VXQ_API int32_t TqmStopPlayMem(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmStopPlayMem(%d): ", ch);
  ChannelRecord* r = PlayChannel(call, ch);
  if (r == nullptr) return -1;
  return Done(call, Locked(r, [&] { return StopMemPlay(r, CHKPLAY_APPLICATION_END, 1); }));
}

extern "C" VXQ_API int32_t TqmStopPlayMemEx(int32_t ch, uint32_t flags) {
  ApiCall call(ChLine(ch), "<API> TqmStopPlayMemEx(%d, 0x%x): ", ch, flags);
  ChannelRecord* r = PlayChannel(call, ch);
  if (r == nullptr) return -1;
  return Done(call, Locked(r, [&] { return StopMemPlay(r, CHKPLAY_APPLICATION_END, 0); }));
}

// ---------------------------------------------------------------- memory list

extern "C" VXQ_API int32_t TqmClearPlayMemList(void) {
  ApiCall call(PlainLine(), "<API> TqmClearPlayMemList(): ");
  if (!call.CheckOpen()) return -1;
  ClearPlayMemList();
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmAddToPlayMemList(const void* buffer, int32_t size, int32_t codec) {
  ApiCall call(PlainLine(), "<API> TqmAddToPlayMemList(0x%08lx, %d, %d): ", long(uintptr_t(buffer)), size, codec);
  if (!call.CheckOpen()) return -1;
  if (BadBuffer(call, buffer, size)) return -1;
  return Done(call, AddToPlayMemList(static_cast<const uint8_t*>(buffer), uint32_t(size), codec));
}

extern "C" VXQ_API int32_t TqmPlayMemList(int32_t ch, const uint16_t* positions, uint16_t count) {
  ApiCall call(ChLine(ch), "<API> TqmPlayMemList(%d, 0x%08lx, %u): ", ch, long(uintptr_t(positions)),
               unsigned(count));
  ChannelRecord* r = PlayChannel(call, ch);
  if (r == nullptr) return -1;
  if (!OutputFree(r)) return -1;
  ReapplyFlags(r);
  return Done(call, Locked(r, [&] { return StartMemListPlay(r, positions, count); }));
}

extern "C" VXQ_API int32_t TqmStopPlayMemList(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmStopPlayMemList(%d): ", ch);
  ChannelRecord* r = PlayChannel(call, ch);
  if (r == nullptr) return -1;
  return Done(call, Locked(r, [&] { return StopMemListPlay(r, CHKPLAY_APPLICATION_END); }));
}

// ---------------------------------------------------------------- memory blocks

extern "C" VXQ_API int32_t TqmPlayMemBlock(int32_t ch, int32_t format, const void* buffer, int32_t size,
                                           TqmPlayMemBlockCallback callback, uintptr_t user) {
  ApiCall call(ChLine(ch), "<API> TqmPlayMemBlock(%d, %d, 0x%08lx, %ld, 0x%08lx, 0x%08lx): ", ch, format,
               long(uintptr_t(buffer)), long(size), long(uintptr_t(callback)), long(user));
  ChannelRecord* r = PlayChannel(call, ch);
  if (r == nullptr) return -1;
  if (!OutputFree(r)) return call.ReturnError();
  if (format != CODEC_ALAW && format != CODEC_ULAW && format != CODEC_PCM8 && format != CODEC_IMA_ADPCM) {
    return call.FailText("Parameter 'format=%d' out of range", format);
  }
  if (BadBuffer(call, buffer, size)) return -1;
  const uint32_t least = MinPlayMemBlockSize(format);
  if (uint32_t(size) < least) return call.FailText("PlayMemBlockbuffer must > %d !", int(least));
  ReapplyFlags(r);
  return Done(call, QueuePlayMemBlock(r, format, static_cast<const uint8_t*>(buffer), uint32_t(size),
                                      reinterpret_cast<PlayMemBlockCallback>(callback), user));
}

extern "C" VXQ_API int32_t TqmStopPlayMemBlock(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmStopPlayMemBlock(%d): ", ch);
  ChannelRecord* r = PlayChannel(call, ch);
  if (r == nullptr) return -1;
  if (!MemBlockPlayActive(r)) return call.FailText("Error operation: channel is not playing MemBlock1!");
  Locked(r, [&] { return EndMemBlockPlay(r, CHKPLAY_APPLICATION_END); });
  return call.Ok();
}

extern "C" VXQ_API int32_t TqmRecToMem(int32_t ch, int32_t format, void* buffer, int32_t size, uint32_t startOffset) {
  ApiCall call(ChLine(ch), "<API> TqmRecToMem(%d, %d, 0x%08lx, %ld, %ld): ", ch, format, long(uintptr_t(buffer)),
               long(size), long(startOffset));
  ChannelRecord* r = RecChannel(call, ch);
  if (r == nullptr) return -1;
  if (format == kCodecG729ATag16) format = CODEC_G729A;
  if (BadBuffer(call, buffer, size)) return -1;
  const uint32_t least = MinRecMemSize(r, format, true);
  if (uint32_t(size) < least) return call.FailText("TqmRecToMem() buffer size must > %d !", int(least));
  return Done(call, StartRecToMem(r, format, static_cast<uint8_t*>(buffer), uint32_t(size), startOffset));
}

extern "C" VXQ_API int32_t TqmStopRecToMem(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmStopRecToMem(%d): ", ch);
  ChannelRecord* r = RecChannel(call, ch);
  if (r == nullptr) return -1;
  return Done(call, StopRecToMem(r));
}

extern "C" VXQ_API uint32_t TqmGetRecOffset(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmGetRecOffset(%d): ", ch);
  ChannelRecord* r = RecChannel(call, ch);
  if (r == nullptr) return uint32_t(-1);
  const uint32_t at = GetRecOffset(r);
  if (Mask_TqmGetRecOffset != 0) call.ReturnUInt(at);
  return at;
}

extern "C" VXQ_API int32_t TqmRecordMemBlock(int32_t ch, int32_t format, void* buffer, int32_t size,
                                             TqmRecMemBlockCallback callback, uintptr_t user) {
  ApiCall call(ChLine(ch), "<API> TqmRecordMemBlock(%d, %d, 0x%08lx, %ld, 0x%08lx, 0x%08lx): ", ch, format,
               long(uintptr_t(buffer)), long(size), long(uintptr_t(callback)), long(user));
  ChannelRecord* r = RecChannel(call, ch);
  if (r == nullptr) return -1;
  if (format == kCodecG729ATag16) format = CODEC_G729A;
  if (!RecMemBlockFormatOk(r, format)) return call.FailText("Invalid parameter: 'format=%d'", format);
  if (BadBuffer(call, buffer, size)) return -1;
  const uint32_t least = MinRecMemSize(r, format, false);
  if (uint32_t(size) < least) return call.FailText("RecToMemBlockBuffer must > %d !", int(least));
  return Done(call, QueueRecMemBlock(r, format, static_cast<uint8_t*>(buffer), uint32_t(size),
                                     reinterpret_cast<RecMemBlockCallback>(callback), user));
}

extern "C" VXQ_API int32_t TqmStopRecordMemBlock(int32_t ch) {
  ApiCall call(ChLine(ch), "<API> TqmStopRecordMemBlock(%d): ", ch);
  ChannelRecord* r = RecChannel(call, ch);
  if (r == nullptr) return -1;
  return Done(call, StopRecordMemBlock(r));
}
