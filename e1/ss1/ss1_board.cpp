#include "e1/ss1/ss1_board.h"

#include "board/ch_operation_lock.h"
#include "board/hw_wrappers.h"
#include "callctl/call_model.h"
#include "e1/pcm/pcm_link_table.h"
#include "e1/ss1/ss1_config.h"
#include "e1/ss1/ss1_signalling.h"
#include "e1/ss1/ss1_call_machine.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"

namespace vxq {
namespace {

constexpr uint32_t kCapCasR2 = 25;
constexpr uint8_t kNoPcm = kNoLocalPcm;

bool ValidBoard(int32_t board) { return board >= 0 && board < kMaxBoards && board < TotalBoards; }

// The board's SS1 links, by local PCM number.
template <class Fn>
void ForEachSs1Pcm(uint32_t board, Fn fn) {
  for (uint8_t pcm : BoardTable[board].PcmIndex) {
    if (pcm == kNoPcm || int32_t(pcm) >= TotalPcm) continue;
    PcmLinkRecord& r = PcmLinkTable[pcm];
    if (r.InUse != 0 && r.PcmSignalingMode == PCM_SS1) fn(r);
  }
}

void CloseBoardChannels(BoardRecord& r) {
  if (r.ChArray == nullptr || r.SpyFlag != 0) return;
  for (uint32_t c = 0; c < r.ChCount; ++c) {
    ChannelRecord& ch = r.ChArray[c];
    if (ch.ChType != SS1_CH || ch.CallData == nullptr) continue;
    Ss1StopSendR2(&ch);
    const uint32_t direction = LoadShared(ch.CallData->Ss1Direction);
    if (direction == 2) {
      Ss1SendCas(&ch, Ss1SignalTable[SS1_CAS_CLEAR_FORWARD]);
    } else if (direction == 1 && Ss1Config.IsBlockSS1In != 0) {
      Ss1SendCas(&ch, Ss1SignalTable[SS1_CAS_BLOCK]);
    }
  }
}

}  // namespace

void InitBoardSs1Blocks(uint32_t board) {
  if (!ValidBoard(int32_t(board))) return;
  BoardRecord& r = BoardTable[board];
  // A monitoring board's channels only listen: the SS1 monitor keeps them.
  if (r.ChArray == nullptr || r.SpyFlag != 0) return;
  for (uint32_t c = 0; c < r.ChCount; ++c) {
    ChannelRecord& ch = r.ChArray[c];
    Ss1ChBlock& s = ch.Ss1;
    StoreShared<uint32_t>(s.Ss1Cap, HwQuery(board, int32_t(c), kCapCasR2) != 0 ? 1u : 0u);
    if (s.Ss1Cap == 0) continue;
    StoreShared<uint8_t>(s.LastRxCas, 0x88);
    StoreShared<uint8_t>(s.LastRxR2, 0);
    Ss1SetRxR2Mode(&ch, kR2Forward, 0);
    StoreShared<uint32_t>(s.TxR2Mode, 0);
    Ss1StopSendR2(&ch);
    StoreShared<uint32_t>(s.CycleState, 0);
    StoreShared<uint32_t>(s.LastLoggedTxR2, 0xFFFFFFFFu);
  }
}

void Ss1OnBoardRestart(uint32_t board) {
  if (!ValidBoard(int32_t(board))) return;
  ForEachSs1Pcm(board, [&](PcmLinkRecord& r) {
    if ((LoadShared(r.PcmLinkStatus) & PcmSyncMask) != 0) return;
    for (int32_t boardCh : r.TsToBoardCh) {
      ChannelRecord* ch = boardCh < 0 ? nullptr : BoardChannel(r.Board, boardCh);
      if (ch != nullptr && ch->ChType == SS1_CH) Ss1OnEvent(ch, E_PCM_SYNCOK);
    }
  });
}

uint32_t Ss1CloseBoardChs(int32_t board) {
  plat::CriticalSectionGuard hold(ChOperationLock);
  if (board == -1) {
    for (int32_t b = 0; b < TotalBoards && b < kMaxBoards; ++b) {
      if (BoardTable[b].BoardState.load(std::memory_order_acquire) == BOARD_USABLE) CloseBoardChannels(BoardTable[b]);
    }
    return 1;
  }
  if (ValidBoard(board)) CloseBoardChannels(BoardTable[board]);
  return 1;
}

uint32_t BoardHasSs1Link(uint32_t board) {
  if (!ValidBoard(int32_t(board))) return 0;
  uint32_t found = 0;
  ForEachSs1Pcm(board, [&](PcmLinkRecord&) { found = 1; });
  return found;
}

}  // namespace vxq
