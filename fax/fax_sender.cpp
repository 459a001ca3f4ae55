// The sending side of the fax engine: dialling, the remote's NSF, CSI and
// DIS, the speed chosen from DIS and [Fax] MaxSpeed, TSI and DCS, and the
// training check with its fall-back on FTT, the pages without ECM, and
// MPS, EOP and DCN after them; with ECM the partial pages with PPS, the
// frames PPR asks for, CTC and EOR, and RR while the receiver is not ready.
//
// Frames are read and built in T.30 notation (bit 1 the high bit of an
// octet): the modem's bytes are mirrored after reading and before writing.
// FCFs are compared with the X bit (0x80) masked off; ours carry it.
#include <algorithm>
#include <cstring>

#include "board/hw_wrappers.h"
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
    // Our DCS always announces 256-octet frames (bit 28 clear), so the
    // pages are cut into frames of 256 whatever bit 28 of DIS holds.
    f.Ecm.FrameSize = 256;
  }
}

// CSI: the identity of the characters present, last first. The characters
// come as they stand on the line, not mirrored as the frame's octets are
// for their parse: mirrored back.
void TakeRemoteId(FaxRecord& f, const uint8_t* fif, uint32_t length) {
  char id[kFaxIdSize] = {};
  const uint32_t n = std::min<uint32_t>(length, kFaxIdSize - 1);
  for (uint32_t i = 0; i < n; ++i) id[i] = char(fif[length - 1 - i]);
  ReverseBitsInBytes(reinterpret_cast<uint8_t*>(id), n);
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

// Octet 2 of DCS and CTC for the speed (fine added), and the fall-back
// for the next attempt.
uint8_t RateOctet(FaxRecord& f) {
  const uint32_t speed = f.Speed.load();
  uint8_t octet2 = 0x40;
  for (const DcsRate& r : kDcsRates) {
    if (r.speed != speed) continue;
    octet2 = r.octet2;
    if (r.fallBack != 0) f.NextSpeed = (speed == 144 && f.CanV17 == 0) ? 96 : r.fallBack;
  }
  if ((f.SendFine.load() & 1u) != 0) octet2 |= 0x02;
  return octet2;
}

// DCS for the speed, and the fall-back for the next attempt.
uint32_t BuildDcs(FaxRecord& f, uint8_t* frame) {
  const uint8_t octet2 = RateOctet(f);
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
      if (n == 7 && f.Ecm.FrameStoreBlock == nullptr) AllocEcmFrameStore(f.Ecm, kEcmFrames, uint32_t(f.Ecm.FrameSize));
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
      f.ShortTrain = 0;  // the receiver trains anew on the TCF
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

// One tick of high-speed data from data + BufferFill, PageLength bytes
// left: held while the modem's last byte was XOFF, at most the free space
// less 12 a block. true when all is written.
bool SendDataBlock(ChannelRecord* ch, const uint8_t* data, bool resend) {
  FaxRecord& f = ch->Fax;
  uint8_t c = 0;
  if (ReadModemByte(ch, &c)) {
    f.XoffSeen = c == kXoff ? 1 : 0;
    FormatFaxStatus(f, "%s", c == kXoff ? "XOFF" : "XON");
  }
  if (f.XoffSeen != 0) return false;
  const int32_t room = ModemTxRoom(ch);
  if (room < 14) return false;
  const int32_t left = f.PageLength.load();
  const int32_t n = std::max(0, std::min(left, room - 12));
  WriteModemBytes(ch, data + f.BufferFill, uint32_t(n));
  f.PageLength = left - n;
  f.BufferFill += uint32_t(n);
  if (resend) {
    FormatFaxStatus(f, "file%d page%d resend len=%d", int(f.FilesDone), int(f.PageCount.load()),
                    int(f.PageLength.load()));
  } else {
    FormatFaxStatus(f, "file%d  page%d  paglen=%d", int(f.FilesDone), int(f.PageCount.load()),
                    int(f.PageLength.load()));
  }
  return f.PageLength.load() <= 0;
}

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
      // A page after EOR-ERR still follows CTR's training (see SendCtcProc).
      BuildRateCommand(ch, true, f.ShortTrain == 0);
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
      if (!SendDataBlock(ch, f.Tiff.PageBuffer, false)) return kFaxRound;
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

// Fax ticks (24 ms) the modem needs to put what it still holds on the
// line at the call's speed (hundreds of bit/s).
uint32_t DrainTicks(ChannelRecord* ch) {
  const int32_t held = HwGetTxBufLen(ch->Board, int32_t(ch->BoardCh));
  const uint32_t speed = std::max<uint32_t>(ch->Fax.Speed.load(), 24);
  return held > 0 ? uint32_t(held) * 10 / (speed * 3) + 1 : 0;
}

uint32_t SendPageEndProc(ChannelRecord* ch) {
  FaxRecord& f = ch->Fax;
  if (f.Step == 0) {
    NextFaxStep(f);
    return kFaxRound;
  }
  // The OK comes when the modem has sent all data: at the low speeds a
  // full transmit buffer takes longer than the 250 ticks allowed for the
  // answer, so its drain time is added.
  const uint32_t timeout = f.ModemPhase == 0 ? 250 + DrainTicks(ch) : 250;
  const int32_t r = FaxModemCommand(ch, nullptr, kOk, kError, timeout);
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

// ---- ECM: PPS and its answers, frames sent again, CTC, EOR, RR ----

constexpr uint8_t kFcfPps = 0xFD, kFcfCtc = 0xC8, kFcfEor = 0xF3, kFcfRr = 0x76;
constexpr uint8_t kFcfCtr = 0x23, kFcfRnr = 0x37, kFcfErr = 0x38, kFcfPpr = 0x3D, kFcfDcnIn = 0x5F;
constexpr uint32_t kRnrTicks = 2501;

bool LastPartialPage(const FaxRecord& f) { return f.Ecm.PartialState == 2; }

// The short exchanges after a partial page (PPS, RR, CTC, EOR): each
// handler's step 0 builds its frame and starts the pause; steps 1 to 6
// wait, send the frame after AT+FTH=3, take its OK, listen with AT+FRH=3
// and read the answer; step 7 waits for a page the file timer reads.
struct ShortExchange {
  uint32_t connectTimeout;  // of AT+FTH=3
  uint32_t listenTimeout;   // of AT+FRH=3
  uint32_t answerTimer;     // for the answer's frame
};

// -1 while the exchange runs, -2 with the answer's FCF and length (the
// frame in Frame), else the handler's result (a failure as fail() gives).
template <typename Fail>
int32_t RunShortExchange(ChannelRecord* ch, const ShortExchange& x, Fail fail, uint32_t* fcf, uint32_t* length) {
  FaxRecord& f = ch->Fax;
  switch (f.Step) {
    case 1:
      if (FaxTimerExpired(f, FaxNow(ch))) NextFaxStep(f);
      return -1;
    case 2: {
      const int32_t r = FaxModemCommand(ch, Cmd(ch, FaxCmd::kSendFrames), kConnect, kNoCarrier, x.connectTimeout);
      if (r == kFaxDialogueWait) return -1;
      if (r != kFaxDialogueOk) return int32_t(fail(false));
      WriteFaxFrame(ch, f.Frame, uint32_t(f.FrameLen), 0);
      NextFaxStep(f);
      return -1;
    }
    case 3: {
      const int32_t r = FaxModemCommand(ch, nullptr, kOk, kError, 250);
      if (r == kFaxDialogueWait) return -1;
      if (r != kFaxDialogueOk) return int32_t(fail(false));
      NextFaxStep(f);
      return -1;
    }
    case 4: {
      const int32_t r = FaxModemCommand(ch, Cmd(ch, FaxCmd::kRecvFrames), kConnect, kNoCarrier, x.listenTimeout);
      if (r == kFaxDialogueWait) return -1;
      if (r != kFaxDialogueOk) {
        WriteModemText(ch, Cmd(ch, FaxCmd::kStopRecv));
        return int32_t(fail(true));
      }
      PrepareFaxFrame(f);
      StartFaxTimer(f, FaxNow(ch), x.answerTimer);
      NextFaxStep(f);
      return -1;
    }
    case 5:
      if (ReadFaxFrame(ch) == -1) {
        WriteModemText(ch, Cmd(ch, FaxCmd::kStopRecv));
        return int32_t(fail(true));
      }
      return -1;
    case 6: {
      const int32_t r = FaxModemCommand(ch, nullptr, kOk, kError, 250);
      if (r == kFaxDialogueWait) return -1;
      if (r != kFaxDialogueOk) return int32_t(kFaxReset);
      f.CmdRetries = 0;
      *length = TakeFrame(f);
      *fcf = *length == 0 ? 0 : uint32_t(f.Frame[2] & kFcfMask);
      return -2;  // the answer is in Frame
    }
    case 7:
      if (f.FaxFileCommand.load(std::memory_order_acquire) == kFaxNoFileCommand) return int32_t(kFaxPhaseC);
      return -1;
    default:
      return -1;
  }
}

// The frame RunShortExchange writes: its bytes with the first `mirrored`
// of them turned into the modem's bit order.
void SetShortFrame(FaxRecord& f, const uint8_t* bytes, uint32_t length, uint32_t mirrored) {
  std::memcpy(f.Frame, bytes, length);
  ReverseBitsInBytes(f.Frame, mirrored);
  f.FrameLen = int32_t(length);
}

// A step of the PPS, CTC or EOR exchange failed: the frame is sent again
// from step 0 up to three times, then the call is reset for the failed
// post-page exchange.
uint32_t PostPageExchangeFailed(FaxRecord& f) {
  const int32_t r = RetryExchange(f, 0, TQM_FAX_FAIL_POST_PAGE_EXCHANGE, int32_t(kFaxReset));
  return r == kFaxDialogueWait ? kFaxRound : uint32_t(r);
}

// A partial page confirmed: the next partial page of the page, the next
// page (read by the file timer, then phase C from step 7), or DCN when
// nothing is left.
uint32_t EcmBlockConfirmed(ChannelRecord* ch) {
  FaxRecord& f = ch->Fax;
  ResetEcmTxCounters(f);
  if (!LastPartialPage(f)) return NextEcmPartialPage(f) != 0 ? kFaxPhaseC : kFaxReset;
  FreeEcmPageBuffer(f);
  FaxSendFileCommand(ch, 3);
  if (FaxSendFileCommand(ch, 1) == 0) {
    f.Completed = 1;
    f.ResultPending = 0;
    FaxSendFileCommand(ch, 7);
    return kFaxPhaseE;
  }
  f.FaxFileCommand.store(4, std::memory_order_release);
  GotoFaxStep(f, 7);
  return kFaxRound;
}

// PPR: the frames it names are sent again; every fourth PPR of a partial
// page asks to continue at a lower speed instead (CTC the first time, EOR
// later). The map is in the order of the line, frame 0 the first bit.
uint32_t EcmPprReceived(FaxRecord& f, uint32_t n) {
  // Octets the PPR did not carry name no frame.
  uint8_t map[kEcmMapBytes] = {};
  const uint32_t mapLength = n > 3 ? std::min<uint32_t>(n - 3, kEcmMapBytes) : 0;
  std::memcpy(map, f.Frame + 3, mapLength);
  ReverseBitsInBytes(map, mapLength);
  BuildEcmFrameFlags(f, map, mapLength);
  ++f.Ecm.PprCount;
  if (f.Ecm.PprCount % 4 != 0) return kFaxRepeatEcmPage;
  f.CmdRetries = 0;
  if (f.Ecm.CtcCount++ == 0) return kFaxCtcCtr;
  return kFaxEorErr;
}

uint32_t SendPpsProc(ChannelRecord* ch) {
  FaxRecord& f = ch->Fax;
  if (f.Step == 0) {
    PrepareFaxFrame(f);
    SetFaxStatusText(f, 40);
    uint8_t postMessage = 0x00;
    if (LastPartialPage(f)) {
      FreeEcmPageBuffer(f);
      FaxSendFileCommand(ch, 2);
      postMessage = FaxSendFileCommand(ch, 9) != 0 ? kFcfMps : kFcfEop;
    }
    uint8_t frame[12] = {0xFF, kControlFinal, kFcfPps, postMessage};
    uint32_t n = 4;
    const uint32_t frames = f.Ecm.FramesInPartial;
    const uint8_t counters[3] = {uint8_t(f.PageCount.load()), uint8_t(f.Ecm.PartialIndex),
                                 uint8_t(frames > 0 ? frames - 1 : 0)};
    for (const uint8_t c : counters) {
      frame[n++] = c;
      if (c == kFaxDle) frame[n++] = kFaxDle;
    }
    SetShortFrame(f, frame, n, 4);
    f.PpsFifLength = 1 + (n - 4) + 2;
    StartFaxTimer(f, FaxNow(ch), 16);
    NextFaxStep(f);
    return kFaxRound;
  }
  const auto fail = [&f](bool) { return PostPageExchangeFailed(f); };
  uint32_t fcf = 0, length = 0;
  const int32_t r = RunShortExchange(ch, {250, 141, 150}, fail, &fcf, &length);
  if (r == -1) return kFaxRound;
  if (r != -2) return uint32_t(r);
  switch (fcf) {
    case kFcfMcf:
    case kFcfPip:
      f.ShortTrain = 0;  // confirmed: short training again from here
      return EcmBlockConfirmed(ch);
    case kFcfRtn:
    case kFcfRtp:
    case kFcfPin:
      ResetEcmTxCounters(f);
      if (!LastPartialPage(f)) FaxSendFileCommand(ch, 2);
      // The page to send next is positioned after the new training's CFR.
      if (FaxSendFileCommand(ch, 9) == 0) return kFaxPhaseE;
      f.NextSpeed = 96;
      return kFaxSendDcs;
    case kFcfRnr:
      f.RespRetries = 0;
      f.RnrStart = FaxNow(ch);
      return kFaxRnrRr;
    case kFcfPpr:
      return EcmPprReceived(f, length);
    default:
      return kFaxReset;
  }
}

uint32_t ResendEcmFramesProc(ChannelRecord* ch) {
  FaxRecord& f = ch->Fax;
  switch (f.Step) {
    case 0:
      SetFaxStatusText(f, 41);
      f.BufferFill = 0;
      NextFaxStep(f);
      return kFaxRound;
    case 1: {
      const int32_t r = FaxModemCommand(ch, Cmd(ch, FaxCmd::kRecvSilence), kOk, kError, 166);
      if (r == kFaxDialogueWait) return kFaxRound;
      f.FailFlag = 0;
      BuildRateCommand(ch, true, f.ShortTrain == 0);
      NextFaxStep(f);
      return kFaxRound;
    }
    case 2: {
      const int32_t r = FaxModemCommand(ch, f.AtCommand, kConnect, kNoCarrier, 250);
      if (r == kFaxDialogueWait) return kFaxRound;
      if (r != kFaxDialogueOk) return kFaxReset;
      f.XoffSeen = 0;
      if (BuildEcmResendBlock(f) == 0) {
        f.FailFlag = 1;
        f.FailReason = TQM_FAX_FAIL_PAGE_DATA;
        return kFaxReset;
      }
      f.PageLength = int32_t(f.Ecm.StreamLen);
      NextFaxStep(f);
      return kFaxRound;
    }
    case 3:
      if (!SendDataBlock(ch, f.Ecm.StreamBuf, true)) return kFaxRound;
      f.CmdRetries = 0;
      FreeEcmResendBuffer(f);
      WriteModemByte(ch, kFaxDle);
      WriteModemByte(ch, kFaxEtx);
      return kFaxPhaseD;
    default:
      return kFaxRound;
  }
}

// CTC and EOR share their exchange; the answer decides.
uint32_t SendCtcProc(ChannelRecord* ch) {
  FaxRecord& f = ch->Fax;
  if (f.Step == 0) {
    SetFaxStatusText(f, 43);
    PrepareFaxFrame(f);
    f.Speed = f.NextSpeed;
    const uint8_t frame[5] = {0xFF, kControlFinal, kFcfCtc, 0x00, RateOctet(f)};
    SetShortFrame(f, frame, 5, 5);
    StartFaxTimer(f, FaxNow(ch), 16);
    NextFaxStep(f);
    return kFaxRound;
  }
  const auto fail = [&f](bool) { return PostPageExchangeFailed(f); };
  uint32_t fcf = 0, length = 0;
  const int32_t r = RunShortExchange(ch, {125, 141, 150}, fail, &fcf, &length);
  if (r == -1) return kFaxRound;
  if (r != -2) return uint32_t(r);
  if (fcf == kFcfCtr) {
    // The receiver trains long at the new speed, and goes on doing so
    // until it has confirmed a partial page: every high-speed burst until
    // then (frames sent again after further PPRs, the next page after
    // EOR-ERR) goes with the short-column code, whose training is long.
    f.ShortTrain = 1;
    return kFaxRepeatEcmPage;
  }
  if (fcf == kFcfDcnIn) {
    f.FailReason = TQM_FAX_FAIL_DCN_FOR_CTC;
    return kFaxReset;
  }
  // Taken as the partial page's end: the frames still missing are given up.
  return EcmBlockConfirmed(ch);
}

uint32_t SendEorProc(ChannelRecord* ch) {
  FaxRecord& f = ch->Fax;
  if (f.Step == 0) {
    SetFaxStatusText(f, 44);
    ResetEcmTxCounters(f);
    PrepareFaxFrame(f);
    // The post-message of the partial page given up: none while more
    // partial pages of the page follow.
    uint8_t postMessage = 0x00;
    if (LastPartialPage(f)) postMessage = FaxSendFileCommand(ch, 9) != 0 ? 0x72 : 0x74;
    const uint8_t frame[4] = {0xFF, kControlFinal, kFcfEor, postMessage};
    SetShortFrame(f, frame, 4, 4);
    StartFaxTimer(f, FaxNow(ch), 16);
    NextFaxStep(f);
    return kFaxRound;
  }
  const auto fail = [&f](bool) { return PostPageExchangeFailed(f); };
  uint32_t fcf = 0, length = 0;
  const int32_t r = RunShortExchange(ch, {125, 141, 150}, fail, &fcf, &length);
  if (r == -1) return kFaxRound;
  if (r != -2) return uint32_t(r);
  return EcmBlockConfirmed(ch);  // ERR and any other answer alike
}

uint32_t SendRrProc(ChannelRecord* ch) {
  FaxRecord& f = ch->Fax;
  if (f.Step == 0) {
    PrepareFaxFrame(f);
    SetFaxStatusText(f, 40);
    const uint8_t frame[3] = {0xFF, kControlFinal, kFcfRr};
    SetShortFrame(f, frame, 3, 3);
    StartFaxTimer(f, FaxNow(ch), 11);
    NextFaxStep(f);
    return kFaxRound;
  }
  // RR goes four times in all before the call is given up.
  const auto fail = [&f](bool) -> uint32_t {
    if (f.RespRetries++ < 3) {
      f.FailFlag = 0;
      GotoFaxStep(f, 0);
      return kFaxRound;
    }
    f.FailFlag = 1;
    f.FailReason = TQM_FAX_FAIL_RR;
    return kFaxReset;
  };
  uint32_t fcf = 0, length = 0;
  const int32_t r = RunShortExchange(ch, {250, 166, 166}, fail, &fcf, &length);
  if (r == -1) return kFaxRound;
  if (r != -2) return uint32_t(r);
  switch (fcf) {
    case kFcfMcf:
    case kFcfPin:
    case kFcfPip:
      f.ShortTrain = 0;  // confirmed: short training again from here
      return EcmBlockConfirmed(ch);
    case kFcfErr:
      return EcmBlockConfirmed(ch);
    case kFcfRnr:
      f.RespRetries = 0;
      if (FaxNow(ch) - f.RnrStart < kRnrTicks) return kFaxRnrRr;
      f.FailFlag = 1;
      f.FailReason = TQM_FAX_FAIL_RNR;
      return kFaxReset;
    case kFcfPpr:
      // The receiver ready again answers the PPS it held.
      return EcmPprReceived(f, length);
    default:
      return fail(true);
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
    case kFaxSendPps:
      ApplyFaxResult(ch, SendPpsProc(ch));
      break;
    case kFaxRepeatEcmPage:
      ApplyFaxResult(ch, ResendEcmFramesProc(ch));
      break;
    case kFaxCtcCtr:
      ApplyFaxResult(ch, SendCtcProc(ch));
      break;
    case kFaxEorErr:
      ApplyFaxResult(ch, SendEorProc(ch));
      break;
    case kFaxRnrRr:
      ApplyFaxResult(ch, SendRrProc(ch));
      break;
    default:
      break;
  }
}

}  // namespace vxq
