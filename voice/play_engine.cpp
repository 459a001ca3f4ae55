#include "voice/play_engine.h"

#include <unistd.h>

#include <vector>

#include "board/board_play_record.h"
#include "board/hw_binding.h"
#include "board/hw_wrappers.h"
#include "frame/config/system_config.h"
#include "frame/queues/pass_pool.h"
#include "frame/events/app_events.h"
#include "frame/logs/api_log.h"
#include "frame/tables/board_table.h"
#include "platform/format.h"
#include "signal/fsk_tx.h"
#include "voice/file_play.h"
#include "voice/index_play.h"
#include "voice/list_play.h"
#include "voice/mem_blocks.h"
#include "voice/record_engine.h"

namespace vxq {

namespace {

std::atomic<uint64_t> g_passes{0};
// A pass's channels and how each is served; the timer's thread alone uses
// them, and at file scope they outlast the close at exit that stops it.
std::vector<ChannelRecord*> PassList;
std::vector<uint8_t> PassHow;

bool Usable(const BoardRecord& b) {
  return b.BoardState.load(std::memory_order_acquire) == BOARD_USABLE && b.ChArray != nullptr;
}

// The stored flag of a board function that may be unbound (0 then).
int32_t BoundGet(uint32_t board, int32_t ch, HwFunctionId id, int32_t (*get)(uint32_t, int32_t)) {
  return HwBound(board, id) ? get(board, ch) : 0;
}

void FreeMemPlayCopies(PlayBlock& p) {
  for (uint8_t** copy : {&p.MemPlayPcm8Copy, &p.MemPlayPcm16Copy, &p.MemPlayMp3Copy}) {
    delete[] *copy;
    *copy = nullptr;
  }
}

// Closes every open file of the file list and empties it.
void CloseFileList(PlayBlock& p) {
  for (int32_t i = 0; p.FileList != nullptr && i < p.FileListCount; ++i) {
    auto* e = reinterpret_cast<PlayFileFields*>(p.FileList + size_t(i) * sizeof(PlayFileFields));
    if (e->Handle >= 0) ::close(e->Handle);
    e->Handle = -1;
  }
  p.FileListCount = 0;
}

// The refill of the state's kind for one half.
uint32_t Refill(ChannelRecord& ch, uint32_t state, uint32_t half) {
  switch (state) {
    case REFILL_FILE_1:
    case REFILL_FILE_2: {
      const RefillResult r = RefillFileHalf(&ch, half, 0);
      // A file that can no longer be read ends here: the board was stopped
      // and gives no end message.
      if (r != REFILL_MORE && ch.Play.PlayEndReason == CHKPLAY_NETDISCONNECT) FinishFilePlay(&ch);
      return r != REFILL_MORE ? 1 : 0;
    }
    case REFILL_INDEX_1:
    case REFILL_INDEX_2:
      return RefillIndexHalf(&ch, half);
    case REFILL_FILE_LIST_1:
    case REFILL_FILE_LIST_2:
      return RefillFileListHalf(&ch, half);
    case REFILL_MEM_LIST_1:
    case REFILL_MEM_LIST_2:
      return RefillMemListHalf(&ch, half);
    default:
      return GenerateFskSamples(&ch, half);
  }
}

// Refills the half the board has left and moves to the partner state, or
// to 11 when the data has ended (unless the refill ended the play itself).
void RefillAndMove(ChannelRecord& ch, uint32_t state, uint32_t half) {
  const uint32_t partner = half != 0 ? state + 1 : state - 1;
  ch.Play.PlayRefillState = partner;
  if (Refill(ch, state, half) != 0 && ch.Play.PlayRefillState == partner) ch.Play.PlayRefillState = REFILL_DRAINED;
}

// Every channel of the usable boards in pass order.
template <class Fn>
void ForEachPassChannel(Fn fn) {
  for (int32_t b = 0; b < TotalBoards && b < kMaxBoards; ++b) {
    BoardRecord& board = BoardTable[b];
    if (!Usable(board)) continue;
    ChannelRecord* const end = board.ChArray + board.ChCount;
    for (ChannelRecord* ch = board.ChArray; ch != end; ++ch) fn(ch);
  }
}

// A channel's share of the pass. The capabilities are read again when a
// board is plugged in anew.
void ServiceChannelMedia(void* item) {
  ChannelRecord* ch = static_cast<ChannelRecord*>(item);
  if (LoadShared(ch->Play.PlayCap) != 0) ServiceChannelPlay(*ch);
  if (LoadShared(ch->Record.RecCap) != 0) ServiceRecordHalf(ch);
}

// How the channel's pass work may run: beside the others on a worker (a
// file play, a file list or a recording to file: its own file, buffers and
// codec state); in the walk, as it has nothing to convert; or alone, in the
// walk after everything before it, as it reaches into another channel or a
// table of the driver (listening through record and play, memory and index
// play, memory and recogniser recording).
constexpr uint8_t kWorkBeside = 0;
constexpr uint8_t kWorkInWalk = 1;
constexpr uint8_t kWorkAlone = 2;

uint8_t ChannelWorkAlone(const ChannelRecord& ch) {
  const uint32_t play = LoadShared(ch.Play.PlayType);
  const uint32_t rec = LoadShared(ch.Record.RecType);
  const bool playOwn = play == PLAY_IDLE || play == PLAY_FILE || play == PLAY_FILE_PAUSED || play == PLAY_FILE_LIST;
  const bool recOwn = rec == REC_NONE || rec == REC_FILE || rec == REC_FILE_PAUSED;
  if (!playOwn || !recOwn || LoadShared(ch.Record.ListenPathListener) >= 0) return kWorkAlone;
  if (play != PLAY_FILE && play != PLAY_FILE_LIST && rec != REC_FILE) return kWorkInWalk;
  return kWorkBeside;
}

// A worker's channel; one that changed since the pass looked at it (a
// listening path set up meanwhile) waits for everything before it.
void ServiceChannelTask(void* item) {
  if (ChannelWorkAlone(*static_cast<ChannelRecord*>(item)) == kWorkAlone) PassRun::WaitAlone();
  ServiceChannelMedia(item);
}

}  // namespace

const char* PlayTypeName(uint32_t type) {
  switch (type) {
    case PLAY_IDLE:
      return "PLAY_IDLE";
    case PLAY_FILE:
      return "PLAY_FILE";
    case PLAY_FILE_PAUSED:
      return "PLAY_FILE_PAUSED";
    case PLAY_FILE_LIST:
      return "PLAY_FILE_LIST";
    case PLAY_INDEX:
      return "PLAY_INDEX";
    case PLAY_MEMORY:
      return "PLAY_MEMORY";
    case PLAY_MEMORY_LIST:
      return "PLAY_MEMORY_LIST";
    case PLAY_FSK:
      return "PLAY_FSK";
    case PLAY_LISTEN:
      return "PLAY_LISTEN";
    case PLAY_MEMORY_BLOCKS:
      return "PLAY_MEMORY_BLOCKS";
    default:
      return "PLAY_UNKNOWN";
  }
}

const char* PlayRefillStateName(uint32_t state) {
  static const char* const kNames[] = {"REFILL_IDLE",        "REFILL_STARTED",     "REFILL_DRAINED",
                                       "REFILL_FILE_1",      "REFILL_FILE_2",      "REFILL_INDEX_1",
                                       "REFILL_INDEX_2",     "REFILL_FILE_LIST_1", "REFILL_FILE_LIST_2",
                                       "REFILL_MEM_LIST_1",  "REFILL_MEM_LIST_2",  "REFILL_FSK_1",
                                       "REFILL_FSK_2"};
  return state >= REFILL_IDLE && state <= REFILL_FSK_2 ? kNames[state - REFILL_IDLE] : "REFILL_UNKNOWN";
}

const char* PlayEndReasonName(uint32_t reason) {
  switch (reason) {
    case CHKPLAY_PLAYING:
      return "CHKPLAY_PLAYING";
    case CHKPLAY_NORMAL_END:
      return "CHKPLAY_NORMAL_END";
    case CHKPLAY_DTMF_END:
      return "CHKPLAY_DTMF_END";
    case CHKPLAY_BURGEIN:
      return "CHKPLAY_BURGEIN";
    case CHKPLAY_REMOTEHANGUP_END:
      return "CHKPLAY_REMOTEHANGUP_END";
    case CHKPLAY_APPLICATION_END:
      return "CHKPLAY_APPLICATION_END";
    case CHKPLAY_PAUSED:
      return "CHKPLAY_PAUSED";
    case CHKPLAY_NETDISCONNECT:
      return "CHKPLAY_NETDISCONNECT";
    default:
      return "???";
  }
}

bool FindChHwBlocks(uint32_t board, int32_t ch, ChHwBlocks* out) {
  ChannelRecord* r = BoardChannel(int32_t(board), ch);
  if (r == nullptr) return false;
  out->play = &r->Play.HwPlay;
  out->rec = &r->Record.HwRec;
  return true;
}

void InitBoardPlay(uint32_t board) {
  if (board >= uint32_t(kMaxBoards) || !Usable(BoardTable[board])) return;
  SetChHwBlockLookup(&FindChHwBlocks);
  BoardRecord& b = BoardTable[board];
  for (uint32_t c = 0; c < b.ChCount; ++c) {
    ChannelRecord& r = b.ChArray[c];
    PlayBlock& p = r.Play;
    if (p.PlayCap == 0) continue;
    // Under the lock: buffers set up again on a live driver meet the timer here.
    plat::CriticalSectionGuard guard(p.ChLock);
    const int32_t ch = int32_t(c);
    p.DefaultPlayCodec = HwGetDfltPlayCodec(board, ch);
    p.FileListCount = 0;
    p.FileListCur = 0;
    p.IndexListCount = 0;
    p.IndexListCur = 0;
    p.PlayEndReason = CHKPLAY_NORMAL_END;
    p.File.Handle = -1;
    p.PlayRefillState = REFILL_IDLE;
    SetPlayType(p, PLAY_IDLE);
    p.DtmfStopPlay = uint32_t(BoundGet(board, ch, HWF_HwGetDSPF, HwGetDSPF));
    if (r.VoiceDetect.VoiceDetectCap != 0) p.BargeInStopPlay = uint32_t(BoundGet(board, ch, HWF_HwGetBISPF, HwGetBISPF));
    p.HangupStopPlay = uint32_t(HwGetHSPF(board, ch));
    p.PlayMemRingEmpty = 1;
    p.File.AdpcmState = OkiDecodeState{};
    p.HwPlay = HwPlayParam{};
    p.HwPlay.stop_offset = HW_PLAY_NO_STOP_OFFSET;
    p.OkiNativePlay = uint32_t(HwQuery(board, ch, HWCAP_PLAY_FLAG_35));
    p.OkiConvertPlay = uint32_t(HwQuery(board, ch, HWCAP_PLAY_FLAG_36));
    p.ImaPlay = uint32_t(HwQuery(board, ch, HWCAP_PLAY_FLAG_37));
    p.MemPlayPcm8Copy = p.MemPlayPcm16Copy = p.MemPlayMp3Copy = nullptr;
  }
}

void ServiceChannelPlay(ChannelRecord& ch) {
  PlayBlock& p = ch.Play;
  plat::CriticalSectionGuard guard(p.ChLock);
  const uint32_t half = p.PlayBufUsed / 2;
  const uint32_t state = p.PlayRefillState;
  switch (state) {
    case REFILL_IDLE:
    case REFILL_DRAINED:
      return;
    case REFILL_STARTED:
      switch (p.PlayType) {
        case PLAY_FILE:
          p.PlayRefillState = REFILL_FILE_2;
          break;
        case PLAY_FILE_LIST:
          p.PlayRefillState = REFILL_FILE_LIST_2;
          break;
        case PLAY_INDEX:
          p.PlayRefillState = REFILL_INDEX_2;
          break;
        case PLAY_MEMORY_LIST:
          p.PlayRefillState = REFILL_MEM_LIST_2;
          break;
        default:
          p.PlayRefillState = REFILL_IDLE;
          break;
      }
      return;
    case REFILL_FILE_1:
    case REFILL_INDEX_1:
    case REFILL_FILE_LIST_1:
    case REFILL_MEM_LIST_1:
    case REFILL_FSK_1:
      if (GetBoardPlayOffset(ch.Board, int32_t(ch.BoardCh)) > half) RefillAndMove(ch, state, 1);
      return;
    case REFILL_FILE_2:
    case REFILL_INDEX_2:
    case REFILL_FILE_LIST_2:
    case REFILL_MEM_LIST_2:
    case REFILL_FSK_2:
      if (GetBoardPlayOffset(ch.Board, int32_t(ch.BoardCh)) < half) RefillAndMove(ch, state, 0);
      return;
    default:
      p.PlayRefillState = REFILL_IDLE;
      return;
  }
}

void OnRecPlayTimer(plat::TimerId, uintptr_t) {
  if (PassPoolSize() <= 1) {
    ForEachPassChannel([](ChannelRecord* ch) { ServiceChannelMedia(ch); });
    g_passes.fetch_add(1, std::memory_order_release);
    return;
  }
  // One task per channel whose refill and flush stay within the channel:
  // the conversions and codec work of a pass in which every channel
  // refills. The rest is served in the walk, in its place.
  std::vector<ChannelRecord*>& list = PassList;
  std::vector<uint8_t>& how = PassHow;
  list.clear();
  how.clear();
  ForEachPassChannel([](ChannelRecord* ch) {
    PassList.push_back(ch);
    PassHow.push_back(uint8_t(ChannelWorkAlone(*ch)));
  });
  PassRun run(uint32_t(list.size()));
  for (uint32_t i = 0; i < list.size(); ++i) {
    if (how[i] == kWorkBeside) run.AddTask(i, &ServiceChannelTask, list[i]);
  }
  run.Start();
  for (uint32_t i = 0; i < list.size(); ++i) {
    if (how[i] != kWorkBeside) run.RunHere(i, &ServiceChannelMedia, list[i], how[i] == kWorkAlone);
  }
  run.Join();
  g_passes.fetch_add(1, std::memory_order_release);
}

uint64_t RecPlayTimerPasses() { return g_passes.load(std::memory_order_acquire); }

void PostPlayEnd(const ChannelRecord& ch, uint32_t reason) {
  if (EventOutputOn()) PostEvent(E_PROC_PlayEnd, ch.AppCh, reason);
}

void ClosePlayFile(ChannelRecord* ch) {
  PlayFileFields& f = ch->Play.File;
  if (f.Handle >= 0) ::close(f.Handle);
  f.Handle = -1;
}

void OnPlayEnd(BoardRecord& board, BoardMsg& msg) {
  ChannelRecord& ch = board.ChArray[msg.channel];
  PlayBlock& p = ch.Play;
  if (LoadShared(p.PlayCap) == 0) return;
  plat::CriticalSectionGuard guard(p.ChLock);
  if (p.PlayEndReason == CHKPLAY_PLAYING) {
    uint32_t reason = CHKPLAY_PLAYING;
    switch (msg.type) {
      case kMsgPlayEnd:
        reason = CHKPLAY_NORMAL_END;
        break;
      case kMsgPlayDtmfEnd:
        reason = CHKPLAY_DTMF_END;
        break;
      case kMsgPlayBargeInEnd:
        reason = CHKPLAY_BURGEIN;
        break;
      case kMsgPlayBoardEnd:
        reason = CHKPLAY_BOARD_END;
        break;
      default:
        break;  // 36, the end of an FSK send, names no reason
    }
    if (reason != CHKPLAY_PLAYING) {
      p.PlayEndReason = reason;
      p.PlayRefillState = REFILL_DRAINED;
    }
  }
  const uint32_t type = p.PlayType;
  if (type == PLAY_MEMORY_BLOCKS) {
    EndMemBlockPlay(&ch, p.PlayEndReason);
    return;
  }
  if (p.PlayRefillState == REFILL_IDLE) return;
  switch (type) {
    case PLAY_FILE:
      p.PlayRefillState = REFILL_IDLE;
      ClosePlayFile(&ch);
      break;
    case PLAY_INDEX:
      p.PlayRefillState = REFILL_IDLE;
      EndIndexPlay(&ch);
      break;
    case PLAY_MEMORY:
      p.PlayRefillState = REFILL_IDLE;
      FreeMemPlayCopies(p);
      break;
    case PLAY_FSK:
      p.PlayRefillState = REFILL_IDLE;
      StopSendFsk(&ch);
      return;
    default:
      break;
  }
  if (p.PlayEndReason == CHKPLAY_PLAYING) return;
  SetPlayType(p, PLAY_IDLE);
  PostPlayEnd(ch, p.PlayEndReason);
}

void StopChannelMedia(ChannelRecord* ch) {
  if (LoadShared(ch->Record.RecCap) != 0 && LoadShared(ch->Record.RecType) != 0) StopChannelRecording(ch);
  PlayBlock& p = ch->Play;
  if (LoadShared(p.PlayCap) == 0) return;
  plat::CriticalSectionGuard guard(p.ChLock);
  if (p.HangupStopPlay == 0) return;
  switch (p.PlayType) {
    case PLAY_FILE:
    case PLAY_FILE_PAUSED:
      StopFilePlay(ch, CHKPLAY_REMOTEHANGUP_END, 1);
      break;
    case PLAY_FILE_LIST:
      StopFileListPlay(ch, CHKPLAY_REMOTEHANGUP_END);
      break;
    case PLAY_INDEX:
      StopPlayIndex(ch, CHKPLAY_REMOTEHANGUP_END);
      break;
    case PLAY_MEMORY:
      StopMemPlay(ch, CHKPLAY_REMOTEHANGUP_END, 1);
      break;
    case PLAY_MEMORY_LIST:
      StopMemListPlay(ch, CHKPLAY_REMOTEHANGUP_END);
      break;
    case PLAY_MEMORY_BLOCKS:
      EndMemBlockPlay(ch, CHKPLAY_REMOTEHANGUP_END);
      break;
    default:
      break;  // an FSK send goes on
  }
}

void StopBoardMedia(int32_t board) {
  const int32_t first = board < 0 ? 0 : board;
  const int32_t last = board < 0 ? TotalBoards - 1 : board;
  for (int32_t b = first; b <= last && b < kMaxBoards; ++b) {
    BoardRecord& br = BoardTable[b];
    if (!Usable(br)) continue;
    for (uint32_t c = 0; c < br.ChCount; ++c) {
      ChannelRecord& ch = br.ChArray[c];
      if (LoadShared(ch.Record.RecCap) != 0) StopBoardRecording(&ch);
      PlayBlock& p = ch.Play;
      if (LoadShared(p.PlayCap) == 0) continue;
      plat::CriticalSectionGuard guard(p.ChLock);
      if (p.PlayType == PLAY_IDLE) continue;
      p.PlayRefillState = REFILL_IDLE;
      switch (p.PlayType) {
        case PLAY_FILE:
        case PLAY_FILE_PAUSED:
          ClosePlayFile(&ch);
          break;
        case PLAY_FILE_LIST:
          CloseFileList(p);
          break;
        case PLAY_INDEX:
          EndIndexPlay(&ch);
          p.IndexListCount = 0;
          break;
        case PLAY_MEMORY:
          FreeMemPlayCopies(p);
          break;
        case PLAY_MEMORY_LIST:
          p.MemListCount = 0;
          p.MemListCur = 0;
          break;
        case PLAY_FSK:
          StopSendFsk(&ch);
          break;
        case PLAY_MEMORY_BLOCKS:
          DropMemBlocks(&ch);
          break;
        default:
          break;
      }
      HwStopPlay(uint32_t(b), int32_t(c));
      p.PlayEndReason = CHKPLAY_APPLICATION_END;
      SetPlayType(p, PLAY_IDLE);
    }
  }
}

void WarnShortPlayHalf() {
  // G.711 drains a half fastest: 8 bytes a millisecond.
  const uint32_t halfMs = PlayBufSize / 2 / 8;
  if (halfMs >= RecPlayTimer) return;
  char line[200];
  plat::FormatText(line, sizeof line,
                   "Vxq_j8: Warning a play half of \"PlayBufSize=%u\" lasts %u ms, less than \"RecPlayTimer=%u\"\n",
                   PlayBufSize, halfMs, RecPlayTimer);
  WriteApiLog(line);
}

}  // namespace vxq
