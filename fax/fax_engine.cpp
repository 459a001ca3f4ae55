// The fax engine core (see fax_engine.h).
#include "fax/fax_engine.h"

#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include "board/hw_wrappers.h"
#include "fax/fax_file_commands.h"
#include "fax/fax_modem_dialogue.h"
#include "fax/fax_phases.h"
#include "fax/fax_record.h"
#include "frame/events/app_events.h"
#include "frame/tables/board_table.h"
#include "frame/tables/channel_record.h"
#include "platform/format.h"
#include "platform/ini.h"

namespace vxq {

FaxConfig FaxSettings;
std::atomic<uint32_t> FaxMaxSpeed{9600};
uint32_t FaxStateEvn = 0;
plat::TimerId (*CreateFaxFileTimer)(uint32_t, uint32_t, plat::TimerCallback, uintptr_t, bool) = plat::TimeSetEvent;
plat::TimerId FaxTimerId = 0;

namespace {

constexpr uint32_t kTimerPeriodMs = 500;
constexpr uint32_t kTimerResolutionMs = 300;
constexpr auto kCloseWait = std::chrono::milliseconds(100);
constexpr uint16_t kEventFaxEnd = 6;
constexpr uint16_t kEventFaxDcnTag = 70;
constexpr uint32_t kV17Query = 60;

uint32_t g_faxChannels = 0;

// clang-format off
const char* const kStatusTexts[kFaxStatusTexts] = {
  "%s Fax file %s", "Initializing modem", "Idle", "Answering call", "Sending our station ID",
  "Sending DIS", "TSI received", "DCS received", "NSF received", "Receiving TCF",
  "Confirming TCF", "Receiving Fax page...", "Page received", "Multipage signal (MPS) received",
  "End of message (EOM) received", "End of procedure (EOP) received", "Disconnect received",
  "Error!!\a\a", "User cancelled FAX procedure", "Retrying TCF receive",
  "Timeout awaiting response", "Unexpected response", "Connectting remote FAX ...", "CSI received",
  "DIS received", "Sending TSI", "Sending DCS", "Sending TCF", "TCF confirmed", "Sending page",
  "TCF failed ..", "Page sent", "Sending multipage signal (MPS)", "Sending end of procedure (EOP)",
  "Sending disconnect (DCN)", "*** XOFF received ***", "                     ",
  "Modem did not respond to reset", "Modem reset", "Modem reset error", "Send Ecm PPS...",
  "Ecm Resend page...", "Rcv Ecm PPS...", "Send Ecm CTC..", "Send Ecm EOR...", "Rcv Ecm EOR...",
  "Send Ecm ERR...", "Rcv Ecm CTC...", "Send Ecm CTR...",
};
// clang-format on

template <class Fn>
void ForEachFaxChannel(Fn fn) {
  for (int32_t b = 0; b < TotalBoards && b < kMaxBoards; ++b) {
    BoardRecord& board = BoardTable[b];
    if (board.BoardState.load() != BOARD_USABLE || board.ChArray == nullptr) continue;
    for (uint32_t c = 0; c < board.ChCount; ++c) {
      ChannelRecord& ch = board.ChArray[c];
      if (ch.ChType == FAX_CH || ch.ChType == SOFTFAX_CH) fn(ch);
    }
  }
}

void PrepareChannel(ChannelRecord& ch) {
  FaxRecord& f = ch.Fax;
  f.State.store(0);
  f.RecvDone = f.SendDone = f.Step = f.ModemPhase = 0;
  f.PageTotal = 0;
  f.PageLength = 0;
  f.File = -1;
  f.IsSender = 0;
  f.SendFine = FaxSettings.SendMode;
  {
    plat::CriticalSectionGuard hold(f.TextLock);
    f.RemoteId[0] = f.LocalId[0] = '\0';
  }
  f.AbortRequest = 0;
  f.ResultPending = 0;
  f.NextExpect = 0;
  f.PageCount = 0;
  f.RecvBuffer = new (std::nothrow) uint8_t[kFaxRecvBufferSize];
  f.Usable = f.RecvBuffer != nullptr ? 1 : 0;
  f.QueueHead = 0;
  f.QueueTail = 0;
  f.HangupAfterFax = 1;
  f.MultiFileEx = 0;
  f.EndPage = -1;
  f.FailFlag = 0;
  f.DisParsed = 0;
  f.Ecm.EcmEnabled = FaxSettings.FaxEcmMode;
  f.Ecm.EcmMode = FaxSettings.FaxEcmMode;
  f.CanV17 = uint32_t(HwQuery(ch.Board, int32_t(ch.BoardCh), kV17Query) != 0);
  f.DcnTag = 0;
  f.AuxCount = 0;
  f.FaxFileCommand.store(kFaxNoFileCommand);
  f.PageCheck = 0;
  f.FailReason = -1;
}

void CloseIfOpen(int32_t& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// What a channel holds at close: its buffer, and any file a fax that was
// still running had open.
void ReleaseChannel(ChannelRecord& ch) {
  FaxRecord& f = ch.Fax;
  delete[] f.RecvBuffer;
  f.RecvBuffer = nullptr;
  f.Usable = 0;
  int fd = f.File;
  CloseIfOpen(fd);
  f.File = -1;
  for (uint32_t i = f.QueueHead.load(); i != f.QueueTail.load(); i = (i + 1) % kFaxQueueSlots) {
    CloseIfOpen(f.MultiFileEx != 0 ? f.FileQueueEx[i].File : f.FileQueue[i]);
  }
  f.QueueHead = f.QueueTail.load();
  ReleaseFaxCallMemory(f);
}

}  // namespace

const char* FaxStatusText(int n) { return n >= 0 && n < kFaxStatusTexts ? kStatusTexts[n] : ""; }

const char* FaxFailReasonText(int32_t reason) {
  switch (reason) {
    case TQM_FAX_FAIL_NONE: return "none";
    case TQM_FAX_FAIL_NO_DCS_AFTER_DIS: return "DIS repeated without a reply";
    case TQM_FAX_FAIL_NO_DCS: return "no DCS";
    case TQM_FAX_FAIL_DIS_FOR_DCS: return "DIS while DCS awaited";
    case TQM_FAX_FAIL_TCF_NO_CONNECT: return "no carrier for TCF";
    case TQM_FAX_FAIL_FTT_AT_2400: return "FTT at 2400 bit/s";
    case TQM_FAX_FAIL_SEND_FTT: return "sending FTT failed";
    case TQM_FAX_FAIL_SEND_CFR: return "sending CFR failed";
    case TQM_FAX_FAIL_PAGE_NO_CONNECT: return "no carrier for page data";
    case TQM_FAX_FAIL_NO_POST_PAGE: return "no post-page command";
    case TQM_FAX_FAIL_SEND_MCF: return "sending MCF failed";
    case TQM_FAX_FAIL_SEND_PPR: return "sending PPR failed";
    case TQM_FAX_FAIL_SEND_CTR: return "sending CTR failed";
    case TQM_FAX_FAIL_SEND_RTN: return "sending RTN failed";
    case TQM_FAX_FAIL_SEND_ERR: return "sending ERR failed";
    case TQM_FAX_FAIL_UNEXPECTED_FRAME: return "unexpected frame";
    case TQM_FAX_FAIL_BAD_PAGE: return "bad page";
    case TQM_FAX_FAIL_NO_PAGE_DATA: return "no page data";
    case TQM_FAX_FAIL_PAGE_DATA: return "page data";
    case TQM_FAX_FAIL_NO_DIS: return "no DIS";
    case TQM_FAX_FAIL_NO_TCF_ANSWER: return "no answer to TCF";
    case TQM_FAX_FAIL_SEND_NO_CONNECT: return "no carrier to send page data";
    case TQM_FAX_FAIL_POST_PAGE_EXCHANGE: return "post-page exchange failed";
    case TQM_FAX_FAIL_POST_PAGE_RESPONSE: return "no post-page response";
    case TQM_FAX_FAIL_REPEATED_COMMANDS: return "repeated commands";
    case TQM_FAX_FAIL_CREATE_FILE: return "receive file not created";
    case TQM_FAX_FAIL_DCN_FOR_CTC: return "DCN for CTC";
    case TQM_FAX_FAIL_STOPPED: return "stopped";
    case TQM_FAX_FAIL_RR: return "RR exchange failed";
    case TQM_FAX_FAIL_RNR: return "receiver not ready";
    default: return "?";
  }
}

bool ReadFaxConfig(const char* file) {
  const auto key = [file](const char* name, int32_t def) { return plat::GetPrivateProfileIntA("Fax", name, def, file); };
  FaxSettings.SendMode = key("SendMode", 0);
  FaxMaxSpeed.store(key("MaxSpeed", 9600));
  FaxSettings.RcvDisTime = key("RcvDisTime", 4);
  FaxSettings.FaxEcmMode = key("FaxEcmMode", 1);
  FaxSettings.ResendForRTN = key("ResendForRTN", 0);
  FaxSettings.ResetRcvForRTN = key("ResetRcvForRTN", 0);
  FaxSettings.KeepPageForRTN = key("KeepPageForRTN", 1);
  FaxSettings.PercentageForRTN = key("PercentageForRTN", 30);
  FaxStateEvn = key("FaxStateEvn", 0);
  return true;
}

int32_t InitFaxEngine() {
  if (g_faxChannels != 0) return 0;
  ForEachFaxChannel([](ChannelRecord& ch) {
    PrepareChannel(ch);
    ++g_faxChannels;
  });
  if (g_faxChannels != 0) {
    FaxTimerId = CreateFaxFileTimer(kTimerPeriodMs, kTimerResolutionMs, FaxFileTimerProc, 0, true);
  }
  return 1;
}

void CloseFaxEngine() {
  if (g_faxChannels == 0) return;
  plat::TimeKillEvent(FaxTimerId);
  FaxTimerId = 0;
  std::this_thread::sleep_for(kCloseWait);
  ForEachFaxChannel(ReleaseChannel);
  g_faxChannels = 0;
}

uint32_t FaxChannelCount() { return g_faxChannels; }

void FaxEngineStep(ChannelRecord* ch) {
  FaxRecord& f = ch->Fax;
  // An idle channel keeps a stop request until the next start clears it.
  if (f.State.load(std::memory_order_acquire) == 0) return;
  if (f.AbortRequest.exchange(0) == 1) {
    SetFaxState(ch, kFaxReset);
    f.FailReason = TQM_FAX_FAIL_STOPPED;
  }
  if (f.IsSender != 0) {
    FaxSendProc(ch);
  } else {
    FaxRecvProc(ch);
  }
}

uint32_t FaxEndResult(FaxRecord& f, bool running) {
  uint32_t result = 1;
  if (running) {
    result = f.Completed != 0 ? 3 : 0;
  } else if (f.ResultPending.exchange(0) != 0) {
    result = f.Completed != 0 ? 1 : 2;
  }
  if (f.FailFlag.exchange(0) == 1) result = f.Completed != 0 ? 1 : 2;
  return result;
}

void SetFaxState(ChannelRecord* ch, uint32_t state) {
  FaxRecord& f = ch->Fax;
  const uint32_t old = f.State.load();
  const bool events = EventOutputOn();
  if (state != old && events) PostEvent(E_CHG_ChState, ch->AppCh, (old << 16) | (state & 0xffff));
  f.Step = 0;
  f.ModemPhase = 0;
  f.State.store(state, std::memory_order_release);
  if (state != 0 || !events) return;
  const bool done = (f.IsSender != 0 ? f.SendDone : f.RecvDone) != 0;
  const uint32_t result = FaxEndResult(f, done);
  PostEvent(kEventFaxEnd, ch->AppCh, result);
  if (result == 1 && f.DcnTag == 1 && f.IsSender == 0) PostEvent(kEventFaxDcnTag, ch->AppCh, 1);
}

void SetFaxStatusText(FaxRecord& f, int n) {
  plat::CriticalSectionGuard hold(f.TextLock);
  plat::CopyText(f.StatusText, sizeof f.StatusText, FaxStatusText(n));
}

void FormatFaxStatus(FaxRecord& f, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  plat::CriticalSectionGuard hold(f.TextLock);
  plat::FormatTextV(f.StatusText, sizeof f.StatusText, fmt, args);
  va_end(args);
}

}  // namespace vxq
