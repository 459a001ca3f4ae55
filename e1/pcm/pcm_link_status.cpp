// Board message 15: a link's new status word. The word is kept in the link's
// record and reported to the application, the link-information log, trunk
// monitoring, the SS7 client (links carrying a signalling link) and, on SS1
// links, to every channel as loss or recovery of synchronisation.
#include "e1/pcm/pcm_link_status.h"

#include "callctl/call_model.h"
#include "e1/pcm/pcm_link_table.h"
#include "e1/ss1/ss1_call_machine.h"
#include "frame/events/app_events.h"
#include "frame/life/driver_start.h"
#include "frame/logs/api_log.h"
#include "frame/logs/log_files.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "frame/tables/shared_word.h"
#include "monitor/monitor_tick_seams.h"
#include "monitor/spy_frame_path.h"
#include "platform/format.h"
#include "ss7/client/ss7_handler.h"

namespace vxq {

namespace {

constexpr uint16_t kSs7LinkStatusEvent = 14;
constexpr uint32_t kSpySyncLost = 11;
constexpr uint32_t kSpySyncFound = 12;
constexpr uint16_t kTicksOutOfSync = 999;

bool SyncLost(uint16_t status) { return (status & kPcmSyncLostBit) != 0; }

void WriteLinkInfo(int32_t pcm, uint16_t status) {
  const int32_t enable = PcmLinkInfoLogEnable.load(std::memory_order_relaxed);
  if (enable != 1 && enable != 2) return;
  char line[96];
  plat::FormatText(line, sizeof line, "Pcm %d Link Status Change and the New PcmLinkStatus=0x%x", pcm, status);
  WritePcmLinkInfoLog(line, 0);
}

void TellSs7Client(const PcmLinkRecord& r) {
  // The client's callers hold the SS7 lock around every entry.
  plat::CriticalSectionGuard guard(Ss7Lock);
  Ss7EvtHandler(kSs7LinkStatusEvent, 0, 0, nullptr, static_cast<int32_t>(r.Ss7LinkIndex));
  if (Ss7TwoServers != 0) Ss7EvtHandler(kSs7LinkStatusEvent, 1, 0, nullptr, static_cast<int32_t>(r.Ss7LinkIndex));
}

// An SS1 link: a change of the masked status between in and out of
// synchronisation goes to every channel of the link.
void Ss1SyncChange(int32_t pcm, PcmLinkRecord& r, uint16_t status, const BoardRecord* board) {
  if (SyncLost(status)) StoreShared<uint16_t>(r.TicksSinceSyncChange, kTicksOutOfSync);
  // A monitoring board's link follows bit 1 alone, as its monitors do.
  const uint16_t mask = board != nullptr && board->SpyFlag != 0 ? kPcmSyncLostBit : PcmSyncMask;
  const auto masked = static_cast<uint16_t>(status & mask);
  const uint16_t acted = LoadShared(r.Ss1SyncState);
  // One kind of loss after another is no change.
  if (masked == acted || (masked != 0 && acted != 0)) return;
  const bool lost = masked != 0;
  char line[64];
  plat::FormatText(line, sizeof line, lost ? "%d# PCM link sync. loss" : "%d# PCM link sync. found", pcm);
  WriteApiLog(line);
  if (board != nullptr) {
    for (int32_t ch : r.TsToBoardCh) {
      if (ch < 0) continue;
      ChannelRecord* rec = BoardChannel(r.Board, ch);
      if (rec == nullptr) continue;
      if (board->SpyFlag != 0) {
        Ss1SpyOnEvent(lost ? kSpySyncLost : kSpySyncFound, rec, nullptr, 0);
      } else {
        Ss1OnEvent(rec, lost ? E_PCM_SYNCLOS : E_PCM_SYNCOK);
      }
    }
  }
  StoreShared(r.Ss1SyncState, masked);
}

}  // namespace

void OnPcmLinkStatusMsg(uint32_t pcm, uint16_t status) {
  // A link that is not configured (0xFF), not in the table or not in use.
  if (pcm >= kNoLocalPcm) return;
  PcmLinkRecord* r = PcmAt(static_cast<int32_t>(pcm));
  if (r == nullptr || r->InUse == 0) return;
  const auto n = static_cast<int32_t>(pcm);
  if (SyncLost(status) != SyncLost(LoadShared(r->PcmLinkStatus))) StoreShared<uint16_t>(r->TicksSinceSyncChange, 0);
  StoreShared(r->PcmLinkStatus, status);
  if (EventOutputOn()) PostEvent(E_CHG_PcmLinkStatus, n, status);
  WriteLinkInfo(n, status);
  const BoardRecord* board = r->Board >= 0 && r->Board < kMaxBoards ? &BoardTable[r->Board] : nullptr;
  if (board != nullptr && board->SpyFlag != 0) SetSpyPcmLinkUp(pcm, SyncLost(status) ? 0 : 1);
  if (r->PcmSignalingMode == PCM_SS7 && r->Ts16UseMode == 0) TellSs7Client(*r);
  if (r->PcmSignalingMode == PCM_SS1) Ss1SyncChange(n, *r, status, board);
}

}  // namespace vxq
