// The sending side of the fax engine: dialling, the remote's NSF, CSI and
// DIS, the speed chosen from DIS and [Fax] MaxSpeed, TSI and DCS, and the
// training check with its fall-back on FTT, the pages without ECM, and
// MPS, EOP and DCN after them.
//
// Frames are read and built in T.30 notation (bit 1 the high bit of an
// octet): the modem's bytes are mirrored after reading and before writing.
// FCFs are compared with the X bit (0x80) masked off; ours carry it.
#include <algorithm>
#include <cstring>

#include "fax/fax_engine.h"
#include "fax/fax_file_commands.h"
#include "fax/fax_modem_dialogue.h"
#include "fax/fax_phases.h"
#include "fax/fax_record.h"
#include "fax/fax_send_files.h"
#include "fax/hdlc_coding.h"
#include "frame/tables/channel_record.h"

namespace vxq {

namespace {

constexpr uint8_t kFcfMask = 0x7F;
constexpr uint8_t kFcfDis = 0x01, kFcfCsi = 0x02, kFcfNsf = 0x04, kFcfCfr = 0x21, kFcfFtt = 0x22;
constexpr uint8_t kFcfTsi = 0xC2, kFcfDcs = 0xC1;
constexpr uint8_t kControlFinal = 0xC8, kControlMore = 0xC0;

const char* const kConnect = "\r\nCONNECT\r\n";
const char* const kNoCarrier = "\r\nNO CARRIER\r\n";
const char* const kOk = "\r\nOK\r\n";
const char* const kError = "\r\nERROR\r\n";

const char* Cmd(const ChannelRecord* ch, FaxCmd c) { return FaxCommandText(ch->ChType, c); }

// The frame just read, mirrored into T.30 notation: its bytes before the
// FCS, or 0 when it is shorter than address, control and FCF.
uint32_t TakeFrame(FaxRecord& f) {
  // FrameWrite stands on the ETX after the closing DLE; the two FCS bytes
  // come before it.
  const int32_t data = int32_t(f.FrameWrite) - 1 - 2;
  if (data < 3) return 0;
  ReverseBitsInBytes(f.Frame, uint32_t(data));
  return uint32_t(data);
}

// The starting speed for the DIS rate bits (b11 b12 b13 b14); 0 keeps the one there is.
uint32_t StartSpeedOf(uint8_t rateBits) {
  const uint32_t max = FaxMaxSpeed.load();
  switch (rateBits) {
    case 0x0: return 24;
    case 0x4: return 48;
    case 0x8:
    case 0xC: return max == 4800 ? 48 : 96;
    case 0xD:
    case 0xE:
      if (max == 4800) return 48;
      if (max == 9600) return 96;
      if (max == 12000) return 120;
      return 144;
    default: return 0;
  }
}

// The remote's minimum scan-line time for DIS bits b21 b22 b23.
uint32_t ScanTimeOf(uint8_t bits) {
  switch (bits) {
    case 1:
    case 5: return 40;
    case 2:
    case 3: return 10;
    case 4: return 5;
    case 7: return 0;
    default: return 20;
  }
}

// DIS: the speed, the scan-line time and, with ECM allowed, ECM and the
// frame size. Octets the frame does not hold read as 0, and octet 4 only
// counts when octet 3 announces it (bit 24).
void ParseDis(FaxRecord& f, const uint8_t* fif, uint32_t length) {
  const auto octet = [fif, length](uint32_t n) -> uint8_t { return n <= length ? fif[n - 1] : 0; };
  const uint32_t speed = StartSpeedOf(uint8_t((octet(2) >> 2) & 0xF));
  if (speed != 0) f.NextSpeed = speed;
  f.Tiff.MinScanMs = ScanTimeOf(uint8_t((octet(3) >> 1) & 7));
  f.DisParsed = 1;
  if (f.Ecm.EcmEnabled != 0) {
    const uint8_t o4 = (octet(3) & 0x01) != 0 ? octet(4) : 0;
    f.Ecm.EcmInUse = (o4 & 0x20) != 0 ? 1 : 0;
    f.Ecm.FrameSize = (o4 & 0x10) != 0 ? 64 : 256;
  }
}

// CSI: the identity of the characters present, last first.
void TakeRemoteId(FaxRecord& f, const uint8_t* fif, uint32_t length) {
  char id[kFaxIdSize] = {};
  const uint32_t n = std::min<uint32_t>(length, kFaxIdSize - 1);
  for (uint32_t i = 0; i < n; ++i) id[i] = char(fif[length - 1 - i]);
  plat::CriticalSectionGuard hold(f.TextLock);
  std::memcpy(f.RemoteId, id, sizeof id);
}

uint32_t SendPhaseBProc(ChannelRecord* ch) {
  FaxRecord& f = ch->Fax;
  switch (f.Step) {
    case 0: {
      const int32_t r = FaxModemCommand(ch, Cmd(ch, FaxCmd::kDial), kConnect, kNoCarrier, 375);
      if (r == kFaxDialogueWait) return kFaxRound;
      if (r == kFaxDialogueOk) {
        f.EopSeen = 0;
        f.FirstPass = 1;
        f.CmdRetries = 0;
        f.DisReceived = 0;
        f.Tiff.MinScanMs = 40;
        NextFaxStep(f);
        return kFaxRound;
      }
      WriteModemText(ch, Cmd(ch, FaxCmd::kStopRecv));
      return uint32_t(RetryDisExchange(f, TQM_FAX_FAIL_NO_DIS));
    }
    case 1:
      PrepareFaxFrame(f);
      if (f.FirstPass != 0) {
        f.FirstPass = 0;
        StartFaxTimer(f, FaxNow(ch), 250);
        f.DisRetries = 0;
        GotoFaxStep(f, 3);
        return kFaxRound;
      }
      WriteModemText(ch, Cmd(ch, FaxCmd::kRecvFrames));
      NextFaxStep(f);
      return kFaxRound;
    case 2: {
      const int32_t r = FaxModemCommand(ch, nullptr, kConnect, kNoCarrier, 250);
      if (r == kFaxDialogueWait) return kFaxRound;
      if (r != kFaxDialogueOk) return uint32_t(RetryDisExchange(f, TQM_FAX_FAIL_NO_DIS));
      f.DisRetries = 0;
      StartFaxTimer(f, FaxNow(ch), 250);
      NextFaxStep(f);
      return kFaxRound;
    }
    case 3:
      if (ReadFaxFrame(ch) == -1) return uint32_t(RetryDisExchange(f, TQM_FAX_FAIL_NO_DIS));
      return kFaxRound;
    case 4: {
      const int32_t r = FaxModemCommand(ch, nullptr, kOk, kError, 250);
      if (r == kFaxDialogueWait) return kFaxRound;
      if (r != kFaxDialogueOk) return uint32_t(RetryDisExchange(f, TQM_FAX_FAIL_NO_DIS));
      const uint32_t n = TakeFrame(f);
      if (n == 0 || f.Frame[0] != 0xFF || (f.Frame[1] != kControlMore && f.Frame[1] != kControlFinal)) {
        GotoFaxStep(f, 1);
        return kFaxRound;
      }
      const uint8_t* fif = f.Frame + 3;
      const uint32_t fifLength = n - 3;
      switch (f.Frame[2] & kFcfMask) {
        case kFcfDis:
          SetFaxStatusText(f, 24);
          f.DisReceived = 1;
          ParseDis(f, fif, fifLength);
          break;
        case kFcfCsi:
          SetFaxStatusText(f, 23);
          TakeRemoteId(f, fif, fifLength);
          break;
        case kFcfNsf:
          SetFaxStatusText(f, 8);
          break;
        default:
          break;
      }
      if (f.Frame[1] != kControlFinal) {
        GotoFaxStep(f, 1);
        return kFaxRound;
      }
      if (f.DisReceived != 0) return kFaxSendDcs;
      return uint32_t(RetryDisExchange(f, TQM_FAX_FAIL_NO_DIS));
    }
    default:
      return kFaxRound;
  }
}

struct DcsRate {
  uint32_t speed;
  uint8_t octet2;
  uint32_t fallBack;  // 0 keeps the speed
};
constexpr DcsRate kDcsRates[] = {{24, 0x40, 0},  {48, 0x50, 24}, {72, 0x70, 48},  {73, 0x74, 96},
                                 {96, 0x60, 72}, {97, 0x64, 73}, {120, 0x54, 97}, {144, 0x44, 120}};

// DCS for the speed, and the fall-back for the next attempt.
uint32_t BuildDcs(FaxRecord& f, uint8_t* frame) {
  const uint32_t speed = f.Speed.load();
  uint8_t octet2 = 0x40;
  for (const DcsRate& r : kDcsRates) {
    if (r.speed != speed) continue;
    octet2 = r.octet2;
    if (r.fallBack != 0) f.NextSpeed = (speed == 144 && f.CanV17 == 0) ? 96 : r.fallBack;
  }
  if ((f.SendFine.load() & 1u) != 0) octet2 |= 0x02;
  const bool ecm = f.Ecm.EcmEnabled != 0 && f.Ecm.EcmInUse != 0;
  frame[0] = 0xFF;
  frame[1] = kControlFinal;
  frame[2] = kFcfDcs;
  frame[3] = 0x00;
  frame[4] = octet2;
  frame[5] = ecm ? 0x0F : 0x02;
  if (!ecm) return 6;
  frame[6] = 0x20;
  return 7;
}

uint32_t SendDcsProc(ChannelRecord* ch) {
  FaxRecord& f = ch->Fax;
  switch (f.Step) {
    case 0: {
      uint8_t* t = f.Frame;
      t[0] = 0xFF;
      t[1] = kControlMore;
      t[2] = kFcfTsi;
      std::memset(t + 3, ' ', 20);
      {
        plat::CriticalSectionGuard hold(f.TextLock);
        const size_t n = strnlen(f.LocalId, 20);
        for (size_t i = 0; i < n; ++i) t[3 + 20 - 1 - i] = uint8_t(f.LocalId[i]);
      }
      f.FrameLen = 23;
      NextFaxStep(f);
      return kFaxRound;
    }
    case 1: {
      const int32_t r = FaxModemCommand(ch, Cmd(ch, FaxCmd::kRecvSilence), kOk, kError, 166);
      if (r == kFaxDialogueWait) return kFaxRound;
      f.FailFlag = 0;
      StartFaxTimer(f, FaxNow(ch), 16);
      GotoFaxStep(f, 6);
      return kFaxRound;
    }
    case 6:
      if (FaxTimerExpired(f, FaxNow(ch))) GotoFaxStep(f, 2);
      return kFaxRound;
    case 2: {
      const int32_t r = FaxModemCommand(ch, Cmd(ch, FaxCmd::kSendFrames), kConnect, kNoCarrier, 250);
      if (r == kFaxDialogueWait) return kFaxRound;
      if (r != kFaxDialogueOk) return kFaxReset;
      SetFaxStatusText(f, 25);
      WriteFaxFrame(ch, f.Frame, 23, 3);  // the identity goes as it stands
      NextFaxStep(f);
      return kFaxRound;
    }
    case 3: {
      const int32_t r = FaxModemCommand(ch, nullptr, kConnect, kNoCarrier, 250);
      if (r == kFaxDialogueWait) return kFaxRound;
      if (r != kFaxDialogueOk) return kFaxReset;
      SetFaxStatusText(f, 26);
      f.Speed = f.NextSpeed;
      uint8_t dcs[8];
      const uint32_t n = BuildDcs(f, dcs);
      WriteFaxFrame(ch, dcs, n, n);
      NextFaxStep(f);
      return kFaxRound;
    }
    case 4: {
      const int32_t r = FaxModemCommand(ch, nullptr, kOk, kError, 250);
      if (r == kFaxDialogueWait) return kFaxRound;
      return r == kFaxDialogueOk ? kFaxTrain : kFaxReset;
    }
    default:
      return kFaxRound;
  }
}

uint32_t SendTcfProc(ChannelRecord* ch) {
  FaxRecord& f = ch->Fax;
  switch (f.Step) {
    case 0:
      f.DlePending = 0;
      f.TcfBytesLeft = 0;
      PrepareFaxFrame(f);
      FormatFaxStatus(f, "Send TCF %d00", int(f.Speed.load()));
      NextFaxStep(f);
      return kFaxRound;
    case 1: {
      const int32_t r = FaxModemCommand(ch, Cmd(ch, FaxCmd::kSendSilence), kOk, kError, 250);
      if (r == kFaxDialogueWait) return kFaxRound;
      f.FailFlag = 0;
      BuildRateCommand(ch, true, false);
      NextFaxStep(f);
      return kFaxRound;
    }
    case 2: {
      const int32_t r = FaxModemCommand(ch, f.AtCommand, kConnect, kNoCarrier, 250);
      if (r == kFaxDialogueWait) return kFaxRound;
      if (r != kFaxDialogueOk) return kFaxReset;
      f.TcfBytesLeft = int32_t(f.Speed.load() * 150 / 8);
      NextFaxStep(f);
      return kFaxRound;
    }
    case 3: {
      const int32_t room = ModemTxRoom(ch);
      if (room < 10) return kFaxRound;
      const int32_t n = std::min(f.TcfBytesLeft, room - 4);
      for (int32_t i = 0; i < n; ++i) WriteModemByte(ch, 0x00);
      f.TcfBytesLeft -= n;
      if (f.TcfBytesLeft > 0) return kFaxRound;
      WriteModemByte(ch, kFaxDle);
      WriteModemByte(ch, kFaxEtx);
      NextFaxStep(f);
      return kFaxRound;
    }
    case 4: {
      const int32_t r = FaxModemCommand(ch, nullptr, kOk, kNoCarrier, 166);
      if (r == kFaxDialogueWait) return kFaxRound;
      if (r != kFaxDialogueOk) return uint32_t(RetryDcs(f));
      WriteModemText(ch, Cmd(ch, FaxCmd::kRecvFrames));
      NextFaxStep(f);
      return kFaxRound;
    }
    case 5: {
      const int32_t r = FaxModemCommand(ch, nullptr, kConnect, kNoCarrier, 166);
      if (r == kFaxDialogueWait) return kFaxRound;
      if (r != kFaxDialogueOk) {
        WriteModemText(ch, Cmd(ch, FaxCmd::kStopRecv));
        return uint32_t(RetryDcs(f));
      }
      StartFaxTimer(f, FaxNow(ch), 166);
      NextFaxStep(f);
      return kFaxRound;
    }
    case 6:
      if (ReadFaxFrame(ch) == -1) {
        WriteModemText(ch, Cmd(ch, FaxCmd::kStopRecv));
        return uint32_t(RetryDcs(f));
      }
      return kFaxRound;
    case 7: {
      const int32_t r = FaxModemCommand(ch, nullptr, kOk, kError, 166);
      if (r == kFaxDialogueWait) return kFaxRound;
      if (r != kFaxDialogueOk) {
        WriteModemText(ch, Cmd(ch, FaxCmd::kStopRecv));
        return uint32_t(RetryDcs(f));
      }
      const uint32_t n = TakeFrame(f);
      const uint8_t fcf = n == 0 ? 0 : uint8_t(f.Frame[2] & kFcfMask);
      switch (fcf) {
        case kFcfDis:
        case kFcfCsi:
        case kFcfNsf:
          // The receiver went back to its phase B.
          if (f.Frame[1] == kControlFinal) {
            f.NextSpeed = f.Speed.load();
            return kFaxSendDcs;
          }
          PrepareFaxFrame(f);
          WriteModemText(ch, Cmd(ch, FaxCmd::kRecvFrames));
          GotoFaxStep(f, 5);
          return kFaxRound;
        case kFcfCfr:
          SetFaxStatusText(f, 28);
          ResetEcmTxCounters(f);
          if (FaxSendFileCommand(ch, 9) == 0) return kFaxPhaseE;
          FaxSendFileCommand(ch, 1);
          f.FaxFileCommand.store(4, std::memory_order_release);
          NextFaxStep(f);
          return kFaxRound;
        case kFcfFtt:
          SetFaxStatusText(f, 30);
          if (f.Speed.load() == 24) {
            f.FailFlag = 1;
            f.FailReason = TQM_FAX_FAIL_FTT_AT_2400;
            return kFaxReset;
          }
          return kFaxSendDcs;
        default:
          f.FailFlag = 1;
          f.FailReason = TQM_FAX_FAIL_UNEXPECTED_FRAME;
          return kFaxReset;
      }
    }
    case 8:
      if (f.FaxFileCommand.load(std::memory_order_acquire) == kFaxNoFileCommand) return kFaxPhaseC;
      return kFaxRound;
    default:
      return kFaxRound;
  }
}

constexpr uint8_t kFcfMps = 0xF2, kFcfEop = 0xF4, kFcfDcn = 0xDF;
constexpr uint8_t kFcfMcf = 0x31, kFcfRtn = 0x32, kFcfRtp = 0x33, kFcfPin = 0x34, kFcfPip = 0x35;
constexpr uint8_t kXoff = 0x13;
// T.4 return to control: six EOLs.
constexpr uint8_t kRtc[] = {0x00, 0x08, 0x80, 0x00, 0x08, 0x80, 0x00, 0x08, 0x80};

uint32_t SendPageProc(ChannelRecord* ch) {
  FaxRecord& f = ch->Fax;
  switch (f.Step) {
    case 0:
      SetFaxStatusText(f, 29);
      f.BufferFill = 0;
      if (f.Tiff.PageBuffer == nullptr) {
        f.FailReason = TQM_FAX_FAIL_PAGE_DATA;
        f.FailFlag = 1;
        return kFaxReset;
      }
      NextFaxStep(f);
      return kFaxRound;
    case 1: {
      const int32_t r = FaxModemCommand(ch, Cmd(ch, FaxCmd::kRecvSilence), kOk, kError, 166);
      if (r == kFaxDialogueWait) return kFaxRound;
      f.FailFlag = 0;
      BuildRateCommand(ch, true, true);
      NextFaxStep(f);
      return kFaxRound;
    }
    case 2: {
      const int32_t r = FaxModemCommand(ch, f.AtCommand, kConnect, kNoCarrier, 250);
      if (r == kFaxDialogueWait) return kFaxRound;
      if (r != kFaxDialogueOk) {
        f.FailFlag = 1;
        f.FailReason = TQM_FAX_FAIL_SEND_NO_CONNECT;
        return kFaxReset;
      }
      f.XoffSeen = 0;
      NextFaxStep(f);
      return kFaxRound;
    }
    case 3: {
      uint8_t c = 0;
      if (ReadModemByte(ch, &c)) {
        f.XoffSeen = c == kXoff ? 1 : 0;
        FormatFaxStatus(f, "%s", c == kXoff ? "XOFF" : "XON");
      }
      if (f.XoffSeen != 0) return kFaxRound;
      const int32_t room = ModemTxRoom(ch);
      if (room < 14) return kFaxRound;
      const int32_t left = f.PageLength.load();
      const int32_t n = std::max(0, std::min(left, room - 12));
      WriteModemBytes(ch, f.Tiff.PageBuffer + f.BufferFill, uint32_t(n));
      f.PageLength = left - n;
      f.BufferFill += uint32_t(n);
      FormatFaxStatus(f, "file%d  page%d  paglen=%d", int(f.FilesDone), int(f.PageCount.load()),
                      int(f.PageLength.load()));
      if (f.PageLength.load() > 0) return kFaxRound;
      f.CmdRetries = 0;
      if (!(f.Ecm.EcmInUse != 0 && f.Ecm.EcmEnabled != 0)) WriteModemBytes(ch, kRtc, sizeof kRtc);
      WriteModemByte(ch, kFaxDle);
      WriteModemByte(ch, kFaxEtx);
      return kFaxPhaseD;
    }
    default:
      return kFaxRound;
  }
}

uint32_t SendPageEndProc(ChannelRecord* ch) {
  FaxRecord& f = ch->Fax;
  if (f.Step == 0) {
    NextFaxStep(f);
    return kFaxRound;
  }
  const int32_t r = FaxModemCommand(ch, nullptr, kOk, kError, 250);
  if (r == kFaxDialogueWait) return kFaxRound;
  if (r != kFaxDialogueOk) return kFaxReset;
  FaxSendFileCommand(ch, 6);
  if (f.Ecm.EcmInUse != 0 && f.Ecm.EcmEnabled != 0) return kFaxSendPps;
  FaxSendFileCommand(ch, 3);
  FaxSendFileCommand(ch, 2);
  return FaxSendFileCommand(ch, 9) != 0 ? kFaxNextPage : kFaxAllSent;
}

// A failed MPS, EOP or DCN exchange.
uint32_t PostPageFailed(ChannelRecord* ch, bool noAnswer) {
  FaxRecord& f = ch->Fax;
  const uint32_t state = f.State.load();
  if (state == kFaxAllSent) {
    if (noAnswer) WriteModemText(ch, Cmd(ch, FaxCmd::kStopRecv));
    return kFaxPhaseE;
  }
  if (state == kFaxNextPage && f.CmdRetries++ < 3) {
    if (noAnswer) WriteModemText(ch, Cmd(ch, FaxCmd::kStopRecv));
    GotoFaxStep(f, 0);
    return kFaxRound;
  }
  f.FailFlag = 1;
  f.FailReason = noAnswer ? TQM_FAX_FAIL_POST_PAGE_RESPONSE : TQM_FAX_FAIL_POST_PAGE_EXCHANGE;
  return kFaxReset;
}

// The last page confirmed and the line kept for the application: the
// send's files and buffers are released now, the end result and the
// queries' words stay as they are.
void KeepLineAfterSend(ChannelRecord* ch) {
  FaxRecord& f = ch->Fax;
  const uint8_t sendDone = f.SendDone;
  const uint32_t filesDone = f.FilesDone;
  ReleaseFaxSendFiles(f);
  ReleaseFaxCallMemory(f);
  f.SendDone = sendDone;
  f.FilesDone = filesDone;
}

uint32_t SendPostPageProc(ChannelRecord* ch) {
  FaxRecord& f = ch->Fax;
  const uint32_t state = f.State.load();
  switch (f.Step) {
    case 0: {
      PrepareFaxFrame(f);
      uint8_t fcf = kFcfDcn;
      if (state == kFaxNextPage) {
        SetFaxStatusText(f, 32);
        StartFaxTimer(f, FaxNow(ch), 33);
        fcf = kFcfMps;
      } else if (state == kFaxAllSent) {
        SetFaxStatusText(f, 33);
        f.ResultPending = 0;
        f.Completed = 1;
        StartFaxTimer(f, FaxNow(ch), 33);
        fcf = kFcfEop;
      } else {
        SetFaxStatusText(f, 34);
        StartFaxTimer(f, FaxNow(ch), 11);
      }
      f.Frame[0] = 0xFF;
      f.Frame[1] = kControlFinal;
      f.Frame[2] = fcf;
      NextFaxStep(f);
      return kFaxRound;
    }
    case 1:
      if (FaxTimerExpired(f, FaxNow(ch))) NextFaxStep(f);
      return kFaxRound;
    case 2: {
      const int32_t r = FaxModemCommand(ch, Cmd(ch, FaxCmd::kSendFrames), kConnect, kNoCarrier, 250);
      if (r == kFaxDialogueWait) return kFaxRound;
      if (r != kFaxDialogueOk) return PostPageFailed(ch, false);
      WriteFaxFrame(ch, f.Frame, 3, 3);
      NextFaxStep(f);
      return kFaxRound;
    }
    case 3: {
      const int32_t r = FaxModemCommand(ch, nullptr, kOk, kError, 250);
      if (r == kFaxDialogueWait) return kFaxRound;
      if (r != kFaxDialogueOk) return PostPageFailed(ch, false);
      if (state == kFaxPhaseE) return kFaxReset;
      NextFaxStep(f);
      return kFaxRound;
    }
    case 4: {
      const int32_t r = FaxModemCommand(ch, Cmd(ch, FaxCmd::kRecvFrames), kConnect, kNoCarrier, 141);
      if (r == kFaxDialogueWait) return kFaxRound;
      if (r != kFaxDialogueOk) return PostPageFailed(ch, true);
      f.CmdRetries = 0;
      PrepareFaxFrame(f);
      StartFaxTimer(f, FaxNow(ch), 150);
      NextFaxStep(f);
      return kFaxRound;
    }
    case 5:
      if (ReadFaxFrame(ch) == -1) {
        f.FailFlag = 1;
        f.FailReason = TQM_FAX_FAIL_POST_PAGE_RESPONSE;
        return kFaxReset;
      }
      return kFaxRound;
    case 6: {
      const int32_t r = FaxModemCommand(ch, nullptr, kOk, kError, 250);
      if (r == kFaxDialogueWait) return kFaxRound;
      if (r != kFaxDialogueOk) return kFaxReset;
      const uint32_t n = TakeFrame(f);
      const uint8_t fcf = n == 0 ? 0 : uint8_t(f.Frame[2] & kFcfMask);
      const bool eop = state == kFaxAllSent;
      const auto confirmed = [&]() -> uint32_t {
        if (!eop) {
          FaxSendFileCommand(ch, 1);
          f.FaxFileCommand.store(4, std::memory_order_release);
          NextFaxStep(f);
          return kFaxRound;
        }
        if (f.HangupAfterFax.load() != 0) return kFaxPhaseE;
        SetFaxStatusText(f, 2);
        KeepLineAfterSend(ch);
        return 0;
      };
      switch (fcf) {
        case kFcfMcf:
        case kFcfPip:
          return confirmed();
        case kFcfRtn:
          if (FaxSettings.ResendForRTN != 0) {
            // The next-page command after CFR finds this page again, in
            // a raw file as in a TIFF.
            RewindSendPage(f);
            FaxSendFileCommand(ch, 10);
            if (f.CanV17 == 0) f.NextSpeed = 96;
            f.Completed = 0;
            return kFaxSendDcs;
          }
          if (eop) return kFaxPhaseE;
          f.NextSpeed = 96;
          return kFaxSendDcs;
        case kFcfRtp:
        case kFcfPin:
          if (eop) return confirmed();
          if (f.CanV17 == 0) f.NextSpeed = 96;
          return kFaxSendDcs;
        default:
          return kFaxPhaseE;
      }
    }
    case 7:
      if (f.FaxFileCommand.load(std::memory_order_acquire) == kFaxNoFileCommand) return kFaxPhaseC;
      return kFaxRound;
    default:
      return kFaxRound;
  }
}

}  // namespace

void FaxSendProc(ChannelRecord* ch) {
  switch (ch->Fax.State.load()) {
    case kFaxInit:
      ApplyFaxResult(ch, FaxInitProc(ch));
      break;
    case kFaxReset:
      ApplyFaxResult(ch, FaxResetProc(ch));
      break;
    case kFaxPhaseB:
      ApplyFaxResult(ch, SendPhaseBProc(ch));
      break;
    case kFaxSendDcs:
      ApplyFaxResult(ch, SendDcsProc(ch));
      break;
    case kFaxTrain:
      ApplyFaxResult(ch, SendTcfProc(ch));
      break;
    case kFaxPhaseC:
      ApplyFaxResult(ch, SendPageProc(ch));
      break;
    case kFaxPhaseD:
      ApplyFaxResult(ch, SendPageEndProc(ch));
      break;
    case kFaxNextPage:
    case kFaxAllSent:
    case kFaxPhaseE:
      ApplyFaxResult(ch, SendPostPageProc(ch));
      break;
    default:
      break;  // the ECM exchanges after a partial page: not yet sent
  }
}

}  // namespace vxq
