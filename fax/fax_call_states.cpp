// S_FAX_Init, which resets the modem and connects the call, and
// S_FAX_Reset, which ends it: the two states both directions run.
#include <unistd.h>

#include <cstdio>

#include "board/board_commands.h"
#include "fax/fax_engine.h"
#include "fax/fax_file_commands.h"
#include "fax/fax_modem_dialogue.h"
#include "fax/fax_record.h"
#include "fax/hdlc_coding.h"
#include "frame/tables/channel_record.h"

namespace vxq {

namespace {

constexpr uint32_t kResetAnswerTicks = 83;
constexpr uint32_t kDrainTicks = 16;
constexpr uint32_t kConnectTicks = 250;
constexpr uint32_t kResetCloseTicks = 27;
constexpr uint32_t kResetDrainTicks = 18;
constexpr uint32_t kHangUpTicks = 144;

const char kResetOk[] = "\r\nRESET OK\r\n";
const char kConnect[] = "\r\nCONNECT\r\n";
const char kNoCarrier[] = "\r\nNO CARRIER\r\n";
const char kOk[] = "\r\nOK\r\n";
const char kError[] = "\r\nERROR\r\n";

void SendModemReset(ChannelRecord* ch) {
  const uint32_t word = HW_FAX_MODEM_RESET_WORD;
  const uint8_t data[4] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
  SendBoardCmd(ch->Board, uint16_t(ch->BoardCh), BCMD_FAX_MODEM_RESET, data, sizeof data);
}

// Reads one byte a tick, restarting the timer on each, until the timer
// runs out with nothing received: true then.
bool Drained(ChannelRecord* ch) {
  FaxRecord& f = ch->Fax;
  uint8_t c = 0;
  const uint32_t now = FaxNow(ch);
  if (ReadModemByte(ch, &c)) {
    RestartFaxTimer(f, now);
    return false;
  }
  return FaxTimerExpired(f, now);
}

void EndWithModem(ChannelRecord* ch) {
  ch->Fax.PageEnded = 1;
  WriteModemByte(ch, kFaxDle);
  WriteModemByte(ch, kFaxEtx);
  WriteModemText(ch, "\r");
}

void CloseFile(FaxRecord& f) {
  if (f.File >= 0) ::close(f.File);
  f.File = -1;
}

}  // namespace

uint32_t FaxInitProc(ChannelRecord* ch) {
  FaxRecord& f = ch->Fax;
  switch (f.Step) {
    case 0:
      ClearModemTx(ch);
      ClearModemRx(ch);
      SetFaxStatusText(f, 1);
      // Raw G3 files never use ECM.
      f.Ecm.EcmEnabled = f.FileFormat == 0 ? 0 : f.Ecm.EcmMode.load();
      ResetFaxCallState(f);
      f.RespRetries = 0;
      f.Completed = 0;
      f.DisParsed = 0;
      f.FaxFileCommand.store(kFaxNoFileCommand);
      f.Ecm.EcmInUse = 0;
      SendModemReset(ch);
      NextFaxStep(f);
      return kFaxRound;
    case 1:
      if (FaxModemCommand(ch, nullptr, kResetOk, kNoCarrier, kResetAnswerTicks) == kFaxDialogueWait) return kFaxRound;
      f.FailFlag = 0;
      WriteModemText(ch, "\r");
      StartFaxTimer(f, FaxNow(ch), kDrainTicks);
      NextFaxStep(f);
      return kFaxRound;
    case 2:
      if (Drained(ch)) NextFaxStep(f);
      return kFaxRound;
    case 3:
      SetFaxStatusText(f, 22);
      if (f.IsSender != 0) {
        FaxSendFileCommand(ch, 0);
        return kFaxPhaseB;
      }
      FaxRecvFileCommand(ch, 0);
      std::snprintf(f.AtCommand, sizeof f.AtCommand, "%s", FaxCommandText(ch->ChType, FaxCmd::kAnswer));
      NextFaxStep(f);
      return kFaxRound;
    case 4:
      if (FaxModemCommand(ch, f.AtCommand, kConnect, kNoCarrier, kConnectTicks) == kFaxDialogueWait) return kFaxRound;
      // With or without CONNECT the call goes on to phase B.
      f.FailFlag = 0;
      f.FirstPass = 1;
      f.CmdRetries = 0;
      f.PageConnectRetries = 0;
      f.DisReceived = 0;
      f.Tiff.MinScanMs = 40;
      f.EopSeen = 0;
      return kFaxPhaseB;
    default:
      return kFaxRound;
  }
}

namespace {

uint32_t FaxChResetProc(ChannelRecord* ch) {
  FaxRecord& f = ch->Fax;
  switch (f.Step) {
    case 0:
      // A page-file command still running finishes first; then the file
      // is finished whatever the phase (a page being received is ended
      // and the file closed, a send's files are released).
      if (f.FaxFileCommand.load(std::memory_order_acquire) != kFaxNoFileCommand) return kFaxRound;
      if (f.FilePending != 0 && f.File >= 0) {
        f.FilePending = 0;
        CloseFile(f);
      }
      if (f.IsSender != 0) {
        FaxSendFileCommand(ch, 7);
      } else {
        FaxRecvFileCommand(ch, 6);
        FaxRecvFileCommand(ch, 7);
      }
      EndWithModem(ch);
      StartFaxTimer(f, FaxNow(ch), kResetCloseTicks);
      NextFaxStep(f);
      return kFaxRound;
    case 1:
      if (FaxTimerExpired(f, FaxNow(ch))) {
        StartFaxTimer(f, FaxNow(ch), kResetDrainTicks);
        NextFaxStep(f);
      }
      return kFaxRound;
    case 2:
      if (!Drained(ch)) return kFaxRound;
      SetFaxStatusText(f, 38);
      WriteModemText(ch, FaxCommandText(ch->ChType, FaxCmd::kHangUp));
      NextFaxStep(f);
      return kFaxRound;
    default:
      if (FaxModemCommand(ch, nullptr, kOk, kError, kHangUpTicks) == kFaxDialogueOk) SetFaxStatusText(f, 2);
      return 0;
  }
}

uint32_t SoftFaxResetProc(ChannelRecord* ch) {
  FaxRecord& f = ch->Fax;
  if (f.Step != 0) return 0;
  // A page-file command still running finishes first.
  if (f.FaxFileCommand.load(std::memory_order_acquire) != kFaxNoFileCommand) return kFaxRound;
  const bool ecm = f.Ecm.EcmInUse != 0 && f.Ecm.EcmEnabled != 0;
  if (f.FilePending != 0 && f.File >= 0) {
    f.FilePending = 0;
    CloseFile(f);
    if (f.IsSender == 0) ::unlink(f.RecvFileName);
  }
  if (f.IsSender != 0) {
    FaxSendFileCommand(ch, 7);
    if (ecm) {
      FreeEcmFrameStore(f.Ecm, kEcmFrames);
      ResetEcmTxCounters(f);
      FreeEcmResendBuffer(f);
    }
  } else {
    FaxRecvFileCommand(ch, 6);
    FaxRecvFileCommand(ch, 7);
    if (ecm) {
      FreeEcmFrameStore(f.Ecm, kEcmFrames);
      ResetEcmRxMaps(f);
    }
  }
  ReleaseFaxCallMemory(f);
  if (f.DcnTag != 1) f.DcnTag = 0;
  EndWithModem(ch);
  NextFaxStep(f);
  return kFaxRound;
}

}  // namespace

uint32_t FaxResetProc(ChannelRecord* ch) {
  return ch->ChType == SOFTFAX_CH ? SoftFaxResetProc(ch) : FaxChResetProc(ch);
}

}  // namespace vxq
