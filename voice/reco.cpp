#include "voice/reco.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "board/board_play_record.h"
#include "frame/api/last_error.h"
#include "frame/config/system_config.h"
#include "frame/events/app_events.h"
#include "frame/life/module_search.h"
#include "frame/tables/board_table.h"
#include "platform/format.h"
#include "voice/codec.h"
#include "voice/record_engine.h"

namespace vxq {

RecoModuleFunctions RecoFunctions{};

namespace {

std::mutex g_mu;  // start, close and the exports' look at the binding
void* g_handle = nullptr;

uint8_t LoadState(const ChannelRecord* ch) {
  return std::atomic_ref<uint8_t>(const_cast<uint8_t&>(ch->Reco.State)).load(std::memory_order_acquire);
}
void StoreState(ChannelRecord* ch, uint8_t v) {
  std::atomic_ref<uint8_t>(ch->Reco.State).store(v, std::memory_order_release);
}
void StoreResult(ChannelRecord* ch, uint8_t v) {
  std::atomic_ref<uint8_t>(ch->Reco.Result).store(v, std::memory_order_release);
}

// Feeds RecBuf[from, to) to the module; 2 when it refuses more.
void FeedPiece(ChannelRecord* ch, uint32_t from, uint32_t to) {
  RecoFields& f = ch->Reco;
  if (to <= from) return;
  const uint32_t n = to - from;
  if (RecoFunctions.SendData(ch->Record.RecBuf + from, int32_t(n), ch->AppCh) == -1) StoreState(ch, 2);
  f.FedBytes += n;
  if (f.FedBytes >= f.Limit) StoreState(ch, 2);
}

}  // namespace

int32_t RecoCodec() { return CodecFormat == uint32_t(CODEC_ALAW) ? CODEC_ALAW : CODEC_ULAW; }

bool RecoModuleOpen() {
  std::lock_guard<std::mutex> lk(g_mu);
  return LoadRecognize != 0 && g_handle != nullptr;
}

void ResetRecoChannels() {
  for (int32_t b = 0; b < TotalBoards && b < kMaxBoards; ++b) {
    BoardRecord& br = BoardTable[b];
    if (br.BoardState.load(std::memory_order_acquire) != BOARD_USABLE || br.ChArray == nullptr) continue;
    for (uint32_t c = 0; c < br.ChCount; ++c) {
      RecoFields& f = br.ChArray[c].Reco;
      f.State = 0;
      f.Result = 255;
      std::memset(f.ResultText, 0, sizeof f.ResultText);
    }
  }
}

uint32_t LoadRecoModule(char* errText) {
  std::lock_guard<std::mutex> lk(g_mu);
  if (g_handle == nullptr) {
    g_handle = OpenDriverModule(RECO_MODULE_FILE);
    if (g_handle == nullptr) {
      if (errText != nullptr) {
        plat::FormatText(errText, kLastErrMsgSize, "Initialization failed while loading %s!", RECO_MODULE_FILE);
      }
      return 0;
    }
  }
  RecoModuleFunctions bound{};
#define VXQ_RECO_BIND(name)                                                                                 \
  bound.name = reinterpret_cast<RecoFn_##name>(dlsym(g_handle, #name));                                     \
  if (bound.name == nullptr) {                                                                              \
    if (errText != nullptr) {                                                                               \
      plat::FormatText(errText, kLastErrMsgSize, "Init error: \"%s()\" not found! DLL=%s!", #name,          \
                       RECO_MODULE_FILE);                                                                   \
    }                                                                                                       \
    dlclose(g_handle);                                                                                      \
    g_handle = nullptr;                                                                                     \
    return 0;                                                                                               \
  }
  RECO_MODULE_FUNCTIONS(VXQ_RECO_BIND)
#undef VXQ_RECO_BIND
  RecoFunctions = bound;
  return 1;
}

uint32_t FreeRecoModule() {
  std::lock_guard<std::mutex> lk(g_mu);
  RecoFunctions = RecoModuleFunctions{};
  if (g_handle != nullptr) {
    dlclose(g_handle);
    g_handle = nullptr;
  }
  return 1;
}

void ClearRecoFunctions() { RecoFunctions = RecoModuleFunctions{}; }

bool RecogniserRunning(const ChannelRecord* ch) { return LoadState(ch) != 0; }

uint32_t StartRecognize(ChannelRecord* ch, int32_t param, uint32_t ms) {
  RecordBlock& r = ch->Record;
  if (r.RecCap == 0 || r.RecBuf == nullptr) {
    SetLastErrMsg("Operation error: Channel=%d  is not able to record!!", ch->AppCh);
    return 0;
  }
  if (LoadState(ch) != 0) {
    SetLastErrMsg("Operation error: Channel=%d  is recognizing!!", ch->AppCh);
    return 0;
  }
  plat::CriticalSectionGuard memGuard(r.RecMemBlockLock);
  plat::CriticalSectionGuard guard(r.RecFileLock);
  const uint32_t type = LoadRecType(r);
  const int32_t codec = RecoCodec();
  if (type != REC_NONE) {
    const int32_t rc = int32_t(r.RecCodec);
    const bool usable =
        rc == codec || (codec == CODEC_ULAW && (rc == CODEC_GSM610 || rc == CODEC_MP3));
    if (!usable) {
      SetLastErrMsg("Operation error: Channel=%d  is recording!!", ch->AppCh);
      return 0;
    }
  }
  StoreResult(ch, 0);
  ch->Reco.Limit = uint32_t(std::min<uint64_t>(uint64_t(ms) * 8, 0xffffffffu));
  ch->Reco.FedBytes = 0;
  if (type == REC_NONE) {
    r.RecoFeedOffset = 0;
    r.RecWorkSize = RecordBufSize;
    r.RecCodec = uint32_t(codec);
    SetRecType(r, REC_RECOGNISER);
    StartBoardRecord(ch->Board, int32_t(ch->BoardCh), r.RecBuf, r.RecWorkSize, 0, uint32_t(codec));
    StoreShared(r.BoardRecording, uint8_t(1));
  } else {
    r.RecoFeedOffset = r.RecWorkSize != 0 ? GetBoardRecOffset(ch->Board, int32_t(ch->BoardCh)) % r.RecWorkSize : 0;
  }
  RecoFunctions.StartSendData(ch->AppCh, int32_t(std::min<uint32_t>(ch->Reco.Limit, 0x7fffffff)), param);
  StoreState(ch, 1);
  return 1;
}

void ServiceRecognizer(ChannelRecord* ch) {
  if (LoadRecognize == 0 || RecoFunctions.GetStatus == nullptr) return;
  RecoFields& f = ch->Reco;
  RecordBlock& r = ch->Record;
  uint8_t state = LoadState(ch);
  if (state == 0) return;
  if (state == 2) {
    const uint8_t result = RecoFunctions.GetStatus(f.ResultText, ch->AppCh, f.ThirdText, f.SecondText);
    f.ResultText[sizeof f.ResultText - 1] = 0;
    f.SecondText[sizeof f.SecondText - 1] = 0;
    f.ThirdText[sizeof f.ThirdText - 1] = 0;
    StoreResult(ch, result);
    if (result != 0) {
      StoreState(ch, 0);
      f.FedBytes = 0;
      if (EventOutputOn()) PostEvent(E_PROC_Recognize, ch->AppCh, result);
    }
  } else if (state == 1 && r.RecWorkSize != 0 && r.RecBuf != nullptr) {
    const uint32_t off = GetBoardRecOffset(ch->Board, int32_t(ch->BoardCh)) % r.RecWorkSize;
    const uint32_t from = std::min(r.RecoFeedOffset, r.RecWorkSize);
    if (off > from) {
      FeedPiece(ch, from, off);
      r.RecoFeedOffset = off;
    } else if (off < from) {
      FeedPiece(ch, from, r.RecWorkSize);
      r.RecoFeedOffset = 0;
      if (LoadState(ch) == 1) {
        FeedPiece(ch, 0, off);
        r.RecoFeedOffset = off;
      }
    }
  }
  // The recording the recogniser kept for itself ends with the feed.
  if (LoadState(ch) == 2 && LoadRecType(r) == REC_RECOGNISER) {
    plat::CriticalSectionGuard guard(r.RecFileLock);
    StopChBoardRecord(*ch);
    SetRecType(r, REC_NONE);
  }
}

uint8_t RecoResultOf(const ChannelRecord* ch) {
  return std::atomic_ref<uint8_t>(const_cast<uint8_t&>(ch->Reco.Result)).load(std::memory_order_acquire);
}

void CopyRecoTexts(const ChannelRecord* ch, char* first, char* second, char* third) {
  const RecoFields& f = ch->Reco;
  if (first != nullptr) std::memcpy(first, f.ResultText, std::strlen(f.ResultText) + 1);
  if (second != nullptr) std::memcpy(second, f.SecondText, std::strlen(f.SecondText) + 1);
  if (third != nullptr) std::memcpy(third, f.ThirdText, std::strlen(f.ThirdText) + 1);
}

}  // namespace vxq
