// The receiving side of the fax engine: the answering terminal's phases
// after S_FAX_Init has answered. CSI and DIS out, TSI and DCS in, the
// training check judged, page data into the receive file through the
// page-file commands, the post-page commands answered, to DCN.
//
// Frames are read and built in T.30 notation (bit 1 the high bit): the
// modem's bytes are mirrored on the way in and out; identities go as they
// are. Everything runs on the board poll thread, one step a fax tick.
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "fax/fax_engine.h"
#include "fax/fax_file_commands.h"
#include "fax/fax_modem_dialogue.h"
#include "fax/fax_phases.h"
#include "fax/fax_record.h"
#include "fax/fax_recv_files.h"
#include "fax/hdlc_coding.h"
#include "frame/tables/channel_record.h"

namespace vxq {

namespace {

const char kConnect[] = "\r\nCONNECT\r\n";
const char kNoCarrier[] = "\r\nNO CARRIER\r\n";
const char kOk[] = "\r\nOK\r\n";
const char kError[] = "\r\nERROR\r\n";

constexpr uint8_t kAddress = 0xFF;
constexpr uint8_t kControlMore = 0xC0;
constexpr uint8_t kControlFinal = 0xC8;
constexpr uint32_t kFcsBytes = 2;

// FCFs, X bit masked off.
constexpr uint8_t kFcfDis = 0x01, kFcfCsi = 0x02, kFcfNsf = 0x04;
constexpr uint8_t kFcfCfr = 0x21, kFcfFtt = 0x22, kFcfCtr = 0x23;
constexpr uint8_t kFcfMcf = 0x31, kFcfRtn = 0x32, kFcfErr = 0x38, kFcfPpr = 0x3D;
constexpr uint8_t kFcfDcs = 0x41, kFcfTsi = 0x42, kFcfCtc = 0x48, kFcfCrp = 0x58, kFcfDcn = 0x5F;
constexpr uint8_t kFcfEom = 0x71, kFcfMps = 0x72, kFcfEor = 0x73, kFcfEop = 0x74;
constexpr uint8_t kFcfPriEom = 0x79, kFcfPriMps = 0x7A, kFcfPriEop = 0x7C, kFcfPps = 0x7D;

constexpr uint32_t kTcfFirstByteTicks = 208;
constexpr uint32_t kTcfTicks = 333;
constexpr uint32_t kTcfBlock = 1000;
constexpr uint32_t kTcfQuietReads = 190;
constexpr uint32_t kTcfZeroRun = 128;
constexpr uint32_t kPageBlock = 990;
constexpr uint32_t kPageZeroRun = 10000;
constexpr uint32_t kPageQuietReads = 208;
constexpr int32_t kShortPageBytes = 50;
constexpr uint32_t kShortPageTries = 4;
constexpr uint32_t kPageConnectTries = 4;

// RxMarker: which response a missing high-speed carrier repeats.
constexpr int32_t kMarkCfr = 7777, kMarkPpr = 8888, kMarkCtr = 9999, kMarkErr = 1111;

inline uint8_t Mirror(uint8_t b) {
  ReverseBitsInBytes(&b, 1);
  return b;
}

const char* Cmd(ChannelRecord* ch, FaxCmd c) { return FaxCommandText(ch->ChType, c); }

// The received frame's parts: Frame holds the modem's bytes up to DLE
// ETX, the FCS's two bytes before them.
uint32_t FrameDataLength(const FaxRecord& f) {
  const uint32_t all = f.FrameWrite >= 1 ? f.FrameWrite - 1 : 0;  // without DLE ETX
  return all >= kFcsBytes ? all - kFcsBytes : 0;
}
uint8_t FrameFcf(const FaxRecord& f) { return FrameDataLength(f) >= 3 ? Mirror(f.Frame[2]) & 0x7F : 0; }
bool FrameFinal(const FaxRecord& f) { return FrameDataLength(f) >= 2 && Mirror(f.Frame[1]) == kControlFinal; }
uint32_t FifLength(const FaxRecord& f) {
  const uint32_t n = FrameDataLength(f);
  return n > 3 ? n - 3 : 0;
}
// FIF octet i (1 the first) as the modem gave it; 0 beyond the received field.
uint8_t FifRaw(const FaxRecord& f, uint32_t i) { return i >= 1 && i <= FifLength(f) ? f.Frame[2 + i] : 0; }
// A DIS/DCS/CTC octet in T.30 notation. Octets past the field, or past an
// octet whose extension bit (its last bit) is clear, read as 0: a short
// frame's FCS or DLE bytes never pass for capability octets.
uint8_t CapOctet(const FaxRecord& f, uint32_t i) {
  for (uint32_t k = 3; k < i; ++k) {
    if ((Mirror(FifRaw(f, k)) & 0x01) == 0) return 0;
  }
  return Mirror(FifRaw(f, i));
}
uint8_t RateBits(uint8_t octet2) { return uint8_t((octet2 >> 2) & 0x0F); }

bool IsEop(uint8_t postMessage) {
  const uint8_t c = postMessage & 0x7F;
  return c == kFcfEop || c == kFcfPriEop;
}

void WriteRateCommand(ChannelRecord* ch, bool longColumn) {
  BuildRateCommand(ch, false, longColumn);
  WriteModemText(ch, ch->Fax.AtCommand);
}

// Receive command 1 for the page that comes next. A raw page's command 1
// writes its length word, so a page begun and still empty (after RTN, or
// after EOM and a new training) is not begun a second time.
void BeginRecvPage(ChannelRecord* ch) {
  FaxRecord& f = ch->Fax;
  if (f.FileFormat == 0 && f.RecvPageBegun != 0) return;
  FaxRecvFileCommand(ch, 1);
  f.RecvPageBegun = 1;
}

void PendFileCommand(FaxRecord& f, uint32_t command) { f.FaxFileCommand.store(command, std::memory_order_release); }
bool FileCommandDone(const FaxRecord& f) {
  return f.FaxFileCommand.load(std::memory_order_acquire) == kFaxNoFileCommand;
}

// A response or id frame to the modem: the header mirrored (and the
// octets, for capabilities), data DLEs doubled so that a map byte of 0x10
// does not end the frame early, then DLE ETX.
void WriteFrame(ChannelRecord* ch, const uint8_t* frame, uint32_t length, uint32_t mirrored) {
  uint8_t out[2 * kFaxFrameMax + 2];
  uint32_t n = 0;
  for (uint32_t i = 0; i < length && i < kFaxFrameMax; ++i) {
    const uint8_t b = i < mirrored ? Mirror(frame[i]) : frame[i];
    out[n++] = b;
    if (b == kFaxDle) out[n++] = kFaxDle;
  }
  out[n++] = kFaxDle;
  out[n++] = kFaxEtx;
  WriteModemBytes(ch, out, n);
}

// ---- phase B: CSI and DIS ----

uint32_t RecvPhaseBProc(ChannelRecord* ch) {
  FaxRecord& f = ch->Fax;
  switch (f.Step) {
    case 0: {
      f.Frame[0] = kAddress;
      f.Frame[1] = kControlMore;
      f.Frame[2] = kFcfCsi;
      std::memset(f.Frame + 3, ' ', 20);
      {
        plat::CriticalSectionGuard hold(f.TextLock);
        const size_t len = strnlen(f.LocalId, 20);
        for (size_t i = 0; i < len; ++i) f.Frame[3 + i] = uint8_t(f.LocalId[len - 1 - i]);
      }
      f.FrameLen = 23;
      if (f.FirstPass != 0) {
        GotoFaxStep(f, 3);  // still in V.21 transmit after the answer
      } else {
        NextFaxStep(f);
      }
      return kFaxRound;
    }
    case 1: {
      const int32_t r = FaxModemCommand(ch, Cmd(ch, FaxCmd::kRecvSilence), kOk, kError, 25);
      if (r == kFaxDialogueWait) return kFaxRound;
      f.FailFlag = 0;
      NextFaxStep(f);
      return kFaxRound;
    }
    case 2: {
      const int32_t r = FaxModemCommand(ch, Cmd(ch, FaxCmd::kSendFrames), kConnect, kNoCarrier, 250);
      if (r == kFaxDialogueWait) return kFaxRound;
      if (r == kFaxDialogueFail) return uint32_t(RetryDisExchange(f, TQM_FAX_FAIL_NO_DCS_AFTER_DIS));
      NextFaxStep(f);
      return kFaxRound;
    }
    case 3:
      SetFaxStatusText(f, 4);
      WriteFrame(ch, f.Frame, 23, 3);
      NextFaxStep(f);
      return kFaxRound;
    case 4: {
      const int32_t r = FaxModemCommand(ch, nullptr, kConnect, kNoCarrier, 250);
      if (r == kFaxDialogueWait) return kFaxRound;
      if (r == kFaxDialogueFail) return uint32_t(RetryDisExchange(f, TQM_FAX_FAIL_NO_DCS_AFTER_DIS));
      SetFaxStatusText(f, 5);
      const uint32_t max = FaxMaxSpeed.load();
      uint8_t rates = 0x52;
      if ((max == 14400 || max == 12000) && f.CanV17 != 0) {
        rates = 0x76;
      } else if (max == 14400 || max == 12000 || max == 9600) {
        rates = 0x72;
      }
      const bool ecm = f.Ecm.EcmEnabled != 0;
      const uint8_t dis[7] = {kAddress, kControlFinal, kFcfDis, 0x00, rates, uint8_t(ecm ? 0x27 : 0x26), 0x64};
      WriteFrame(ch, dis, ecm ? 7 : 6, ecm ? 7 : 6);
      NextFaxStep(f);
      return kFaxRound;
    }
    default: {
      const int32_t r = FaxModemCommand(ch, nullptr, kOk, kError, 166);
      if (r == kFaxDialogueWait) return kFaxRound;
      if (r == kFaxDialogueFail) return uint32_t(RetryDisExchange(f, TQM_FAX_FAIL_NO_DCS_AFTER_DIS));
      f.DisOctets[3] = 0;
      return kFaxRcvDcs;
    }
  }
}

// ---- TSI, NSF, DCS ----

void TakeDcs(FaxRecord& f) {
  SetFaxStatusText(f, 7);
  f.DisOctets[3] = 1;
  const uint8_t o2 = CapOctet(f, 2);
  f.RecvFine = (o2 & 0x02) != 0 ? 1 : 0;
  const uint32_t speed = FaxSpeedOfRateBits(RateBits(o2));
  if (speed != 0) f.Speed = speed;
  if (f.Ecm.EcmEnabled != 0) {
    const uint8_t o4 = CapOctet(f, 4);
    f.Ecm.EcmInUse = (o4 & 0x20) != 0 ? 1 : 0;
    f.Ecm.FrameSize = (o4 & 0x10) != 0 ? 64 : 256;
    if (f.Ecm.EcmInUse != 0) {
      FreeEcmFrameStore(f.Ecm, kEcmFrames);
      if (AllocEcmFrameStore(f.Ecm, kEcmFrames, uint32_t(f.Ecm.FrameSize)) == 0) f.Ecm.EcmInUse = 0;
    }
  } else {
    f.Ecm.EcmInUse = 0;
    f.Ecm.FrameSize = -1;
  }
}

void TakeTsi(FaxRecord& f) {
  SetFaxStatusText(f, 6);
  const uint32_t n = std::min<uint32_t>(FifLength(f), 20);
  plat::CriticalSectionGuard hold(f.TextLock);
  for (uint32_t i = 0; i < n; ++i) f.RemoteId[i] = char(FifRaw(f, n - i));
  f.RemoteId[n] = '\0';
}

uint32_t RecvDcsProc(ChannelRecord* ch) {
  FaxRecord& f = ch->Fax;
  switch (f.Step) {
    case 0:
      PrepareFaxFrame(f);
      WriteModemText(ch, Cmd(ch, FaxCmd::kRecvFrames));
      NextFaxStep(f);
      return kFaxRound;
    case 1: {
      const int32_t r = FaxModemCommand(ch, nullptr, kConnect, kNoCarrier, 250);
      if (r == kFaxDialogueWait) return kFaxRound;
      if (r == kFaxDialogueFail) return uint32_t(ResendDis(f));
      f.CmdRetries = 0;
      StartFaxTimer(f, FaxNow(ch), 208);
      NextFaxStep(f);
      return kFaxRound;
    }
    default: {
      const int32_t r = ReadFaxFrame(ch);
      if (r < 0) return uint32_t(ResendDis(f));
      if (r == 0) return kFaxRound;
      ClearModemRx(ch);
      switch (FrameFcf(f)) {
        case kFcfDis:
          f.FailReason = TQM_FAX_FAIL_DIS_FOR_DCS;
          f.FailFlag = 1;
          return kFaxReset;
        case kFcfNsf:
          SetFaxStatusText(f, 8);
          break;
        case kFcfDcs:
          TakeDcs(f);
          break;
        case kFcfTsi:
          TakeTsi(f);
          break;
        case kFcfCrp:
          return uint32_t(ResendDis(f));
        default:
          f.FailFlag = 1;
          f.FailReason = TQM_FAX_FAIL_UNEXPECTED_FRAME;
          return kFaxReset;
      }
      if (!FrameFinal(f)) return kFaxRcvDcs;  // the next frame of the burst
      if (f.DisOctets[3] == 0) {
        f.FailFlag = 1;
        f.FailReason = TQM_FAX_FAIL_NO_DCS;
        return kFaxReset;
      }
      WriteRateCommand(ch, false);
      return kFaxTrain;
    }
  }
}

// ---- the training check ----

// Whether the bytes after an ETX (the rest of the block, then the modem)
// are CR LF.
bool CrLfFollows(ChannelRecord* ch, const uint8_t* block, uint32_t n, uint32_t* i) {
  const uint8_t want[2] = {'\r', '\n'};
  for (uint8_t w : want) {
    uint8_t c = 0;
    if (*i + 1 < n) {
      c = block[++*i];
    } else if (!ReadModemByte(ch, &c)) {
      return false;
    }
    if (c != w) return false;
  }
  return true;
}

uint32_t JudgeTcf(FaxRecord& f, uint32_t slack) {
  const uint32_t s = f.Speed.load() / 2;
  const uint32_t count = f.RxCount;
  if (count < s * 30 || uint32_t(f.TcfErrors) > s + count / 10 + slack || f.RxMarker < int32_t(kTcfZeroRun)) {
    return kFaxSendFtt;
  }
  return kFaxSendCfr;
}

uint32_t RecvTcfProc(ChannelRecord* ch) {
  FaxRecord& f = ch->Fax;
  const uint32_t now = FaxNow(ch);
  switch (f.Step) {
    case 0: {
      FormatFaxStatus(f, "speed=%d00", int(f.Speed.load()));
      const int32_t r = FaxModemCommand(ch, nullptr, kConnect, kNoCarrier, 166);
      if (r == kFaxDialogueWait) return kFaxRound;
      if (r == kFaxDialogueFail) {
        f.FailFlag = 1;
        f.FailReason = TQM_FAX_FAIL_TCF_NO_CONNECT;
        return kFaxReset;
      }
      FormatFaxStatus(f, "Start Rcv TCF %d00", int(f.Speed.load()));
      f.TcfErrors = 0;
      f.RxMarker = 0;
      f.RxCount = 0;
      f.RxRun = 0;
      f.DlePending = 0;
      f.TcfStarted = 0;
      StartFaxTimer(f, now, kTcfFirstByteTicks);
      NextFaxStep(f);
      return kFaxRound;
    }
    case 1: {
      uint8_t c = 0;
      if (!ReadModemByte(ch, &c)) return FaxTimerExpired(f, now) ? kFaxSendFtt : kFaxRound;
      StartFaxTimer(f, now, kTcfTicks);
      NextFaxStep(f);
      return kFaxRound;
    }
    default: {
      uint8_t block[kTcfBlock];
      const uint32_t n = uint32_t(ReadModemBytes(ch, block, kTcfBlock));
      for (uint32_t i = 0; i < n; ++i) {
        const uint8_t c = block[i];
        if (f.DlePending != 0) {
          f.DlePending = 0;
          if (c == kFaxEtx && CrLfFollows(ch, block, n, &i)) {
            FormatFaxStatus(f, "ETX TRAIN END");
            return JudgeTcf(f, 1);
          }
        } else if (c == kFaxDle) {
          f.DlePending = 1;
        }
        if (c == 0) {
          f.TcfStarted = 1;
          ++f.RxMarker;
        }
        if (f.TcfStarted != 0) {
          if (c != 0) {
            ++f.TcfErrors;
            if (f.RxMarker < int32_t(kTcfZeroRun)) f.RxMarker = 0;
          }
          ++f.RxCount;
        }
      }
      if (n == 0) {
        if (++f.RxRun == kTcfQuietReads) return JudgeTcf(f, 0);
      } else {
        f.RxRun = 0;
      }
      return FaxTimerExpired(f, now) ? kFaxSendFtt : kFaxRound;
    }
  }
}

// ---- the responses ----

// One response frame: built, a pause, AT+FTH=3, the frame, OK. kFaxRound
// while under way, kFaxDialogueOk after OK, kFaxDialogueFail when it could
// not be sent.
int32_t SendResponse(ChannelRecord* ch, uint8_t fcf, const uint8_t* fif, uint32_t fifLength, int text,
                     uint32_t wait, uint32_t okTimeout) {
  FaxRecord& f = ch->Fax;
  switch (f.Step) {
    case 0:
      f.Frame[0] = kAddress;
      f.Frame[1] = kControlFinal;
      f.Frame[2] = fcf;
      for (uint32_t i = 0; fif != nullptr && i < fifLength && 3 + i < kFaxFrameMax; ++i) f.Frame[3 + i] = fif[i];
      f.FrameLen = int32_t(3 + fifLength);
      if (text >= 0) SetFaxStatusText(f, text);
      StartFaxTimer(f, FaxNow(ch), wait);
      NextFaxStep(f);
      return kFaxRound;
    case 1:
      if (FaxTimerExpired(f, FaxNow(ch))) NextFaxStep(f);
      return kFaxRound;
    case 2: {
      const int32_t r = FaxModemCommand(ch, Cmd(ch, FaxCmd::kSendFrames), kConnect, kNoCarrier, 250);
      if (r == kFaxDialogueWait) return kFaxRound;
      if (r == kFaxDialogueFail) return kFaxDialogueFail;
      WriteFrame(ch, f.Frame, uint32_t(f.FrameLen), 3);
      NextFaxStep(f);
      return kFaxRound;
    }
    default: {
      const int32_t r = FaxModemCommand(ch, nullptr, kOk, kError, okTimeout);
      return r == kFaxDialogueWait ? kFaxRound : r;
    }
  }
}

uint32_t SendFttProc(ChannelRecord* ch) {
  FaxRecord& f = ch->Fax;
  const int32_t r = SendResponse(ch, kFcfFtt, nullptr, 0, 30, 11, 250);
  if (r == kFaxRound) return kFaxRound;
  if (r == kFaxDialogueFail) {
    f.FailFlag = 1;
    f.FailReason = TQM_FAX_FAIL_SEND_FTT;
    return kFaxReset;
  }
  f.DisOctets[3] = 0;
  if (f.Speed.load() == 24) {
    f.FailFlag = 1;
    f.FailReason = TQM_FAX_FAIL_FTT_AT_2400;
    return kFaxReset;
  }
  return kFaxRcvDcs;
}

uint32_t SendCfrProc(ChannelRecord* ch) {
  FaxRecord& f = ch->Fax;
  const int32_t r = SendResponse(ch, kFcfCfr, nullptr, 0, 28, 11, 166);
  if (r == kFaxRound) return kFaxRound;
  if (r == kFaxDialogueFail) {
    f.FailFlag = 1;
    f.FailReason = TQM_FAX_FAIL_SEND_CFR;
    return kFaxReset;
  }
  WriteRateCommand(ch, true);
  f.RxMarker = kMarkCfr;
  ResetEcmRxMaps(f);
  const int32_t created = CreateFaxRecvFile(f);
  if (created == 0) {
    f.FailReason = TQM_FAX_FAIL_CREATE_FILE;
    f.FailFlag = 1;
    return kFaxReset;
  }
  if (created == 1) f.RecvPageBegun = 0;
  BeginRecvPage(ch);
  return kFaxPhaseC;
}

uint32_t SendRtnProc(ChannelRecord* ch) {
  FaxRecord& f = ch->Fax;
  const int32_t r = SendResponse(ch, kFcfRtn, nullptr, 0, -1, 3, 250);
  if (r == kFaxRound) return kFaxRound;
  if (r == kFaxDialogueFail) return uint32_t(RetryResponse(f, 0, TQM_FAX_FAIL_SEND_RTN));
  return kFaxRcvDcs;
}

uint32_t SendMcfProc(ChannelRecord* ch) {
  FaxRecord& f = ch->Fax;
  const int32_t r = SendResponse(ch, kFcfMcf, nullptr, 0, -1, 0, 250);
  if (r == kFaxRound) return kFaxRound;
  if (r == kFaxDialogueFail) return uint32_t(RetryResponse(f, 0, TQM_FAX_FAIL_SEND_MCF));
  switch (f.NextExpect) {
    case 2:
      f.FirstPass = 0;
      return kFaxPhaseB;
    case 1:
      f.NextExpect = 0;
      WriteRateCommand(ch, true);
      return kFaxPhaseC;
    default:
      WriteModemText(ch, Cmd(ch, FaxCmd::kRecvFrames));
      return kFaxNextPage;
  }
}

uint32_t SendCtrProc(ChannelRecord* ch) {
  FaxRecord& f = ch->Fax;
  const int32_t r = SendResponse(ch, kFcfCtr, nullptr, 0, 48, 16, 250);
  if (r == kFaxRound) return kFaxRound;
  if (r == kFaxDialogueFail) return uint32_t(RetryResponse(f, 0, TQM_FAX_FAIL_SEND_CTR));
  f.NextExpect = 0;
  f.RxMarker = kMarkCtr;
  WriteRateCommand(ch, true);
  return kFaxPhaseC;
}

uint32_t SendErrProc(ChannelRecord* ch) {
  FaxRecord& f = ch->Fax;
  const int32_t r = SendResponse(ch, kFcfErr, nullptr, 0, 46, 16, 250);
  if (r == kFaxRound) return kFaxRound;
  if (r == kFaxDialogueFail) return uint32_t(RetryResponse(f, 0, TQM_FAX_FAIL_SEND_ERR));
  if (f.EopSeen != 0) {
    WriteModemText(ch, Cmd(ch, FaxCmd::kRecvFrames));
    return kFaxNextPage;
  }
  f.RxMarker = kMarkErr;
  f.NextExpect = 0;
  WriteRateCommand(ch, true);
  return kFaxPhaseC;
}

uint32_t SendPprProc(ChannelRecord* ch) {
  FaxRecord& f = ch->Fax;
  const int32_t r = SendResponse(ch, kFcfPpr, f.EcmRx.MissingMap, kEcmMapBytes, -1, 0, 250);
  if (r == kFaxRound) return kFaxRound;
  if (r == kFaxDialogueFail) return uint32_t(RetryResponse(f, 0, TQM_FAX_FAIL_SEND_PPR));
  if (f.EcmRx.PprSent % 4 == 0) {
    WriteModemText(ch, Cmd(ch, FaxCmd::kRecvFrames));  // a CTC comes next
    return kFaxNextPage;
  }
  f.NextExpect = 0;
  f.RxMarker = kMarkPpr;
  WriteRateCommand(ch, true);
  return kFaxPhaseC;
}

// ---- page data ----

void FlushRecvBuffer(ChannelRecord* ch) {
  if (ch->Fax.BufferFill > 0) FaxRecvFileCommand(ch, 2);
}

// What was received of a page that ended too soon is given back: the
// file cut back to where the page's data (for a raw page, its length
// word) began, so that the page is received again in its place.
void DiscardPage(ChannelRecord* ch) {
  FaxRecord& f = ch->Fax;
  f.BufferFill = 0;
  f.WriteFailed = 0;
  if (f.FileFormat == 0) {
    if (RestartG3Page(f) < 0) f.WriteFailed = 1;
    f.PageLength = 0;
    f.RecvPageBegun = 1;
    return;
  }
  if (f.File >= 0) {
    const off_t end = ::lseek(f.File, 0, SEEK_END);
    const off_t n = off_t(f.PageLength.load());
    if (end >= n && ::ftruncate(f.File, end - n) == 0) ::lseek(f.File, end - n, SEEK_SET);
  }
  BeginRecvPage(ch);
}

uint32_t PageConnectFailed(ChannelRecord* ch) {
  FaxRecord& f = ch->Fax;
  if (f.PageConnectRetries >= kPageConnectTries) {
    f.FailFlag = 1;
    f.FailReason = TQM_FAX_FAIL_PAGE_NO_CONNECT;
    return kFaxReset;
  }
  ++f.PageConnectRetries;
  f.FailFlag = 0;
  SetFaxStatusText(f, 12);
  WriteModemText(ch, Cmd(ch, FaxCmd::kStopRecv));
  f.CmdRetries = 0;
  switch (f.RxMarker) {
    case kMarkCfr: return kFaxSendCfr;
    case kMarkCtr: return kFaxCtcCtr;
    case kMarkErr: return kFaxEorErr;
    case kMarkPpr:
      GotoFaxStep(f, 3);
      return kFaxRound;
    default: return kFaxAllSent;
  }
}

// The page's end: DLE ETX (and the modem's CR LF) or the data gone quiet.
uint32_t PageEnd(ChannelRecord* ch) {
  FaxRecord& f = ch->Fax;
  FlushRecvBuffer(ch);
  f.CmdRetries = 0;
  f.ShortPageRetries = 0;
  f.RespRetries = 0;
  SetFaxStatusText(f, 12);
  WriteModemText(ch, Cmd(ch, FaxCmd::kRecvFrames));
  f.DcnTag = 2;
  return kFaxNextPage;
}

void StoreByte(ChannelRecord* ch, uint8_t c) {
  FaxRecord& f = ch->Fax;
  f.RecvBuffer[f.BufferFill++] = c;
  if (f.BufferFill >= kFaxRecvBufferSize) FaxRecvFileCommand(ch, 2);
}

uint32_t RecvPageProc(ChannelRecord* ch) {
  FaxRecord& f = ch->Fax;
  const uint32_t now = FaxNow(ch);
  if (f.RecvBuffer == nullptr) {
    f.FailFlag = 1;
    f.FailReason = TQM_FAX_FAIL_PAGE_DATA;
    return kFaxReset;
  }
  switch (f.Step) {
    case 0: {
      const int32_t r = FaxModemCommand(ch, nullptr, kConnect, kNoCarrier, 166);
      if (r == kFaxDialogueWait) return kFaxRound;
      if (r == kFaxDialogueFail) return PageConnectFailed(ch);
      FormatFaxStatus(f, "Start Rcv Page %d00", int(f.Speed.load()));
      f.DlePending = 0;
      f.RxRun = 0;
      f.DcnTag = 0;
      f.PageEnded = 0;
      f.RxCount = 0;
      f.BufferFill = 0;
      f.PageConnectRetries = 0;
      f.RxMarker = 0;
      StartFaxTimer(f, now, 250);
      NextFaxStep(f);
      return kFaxRound;
    }
    case 1: {
      uint8_t c = 0;
      if (!ReadModemByte(ch, &c)) {
        if (!FaxTimerExpired(f, now)) return kFaxRound;
        f.FailFlag = 1;
        f.FailReason = TQM_FAX_FAIL_NO_PAGE_DATA;
        return kFaxReset;
      }
      f.RecvBuffer[0] = c;
      f.BufferFill = 1;
      f.RecvPageBegun = 0;
      f.RxRun = c == 0 ? 1 : 0;
      f.DlePending = c == kFaxDle ? 1 : 0;
      if (f.FileFormat != 0) f.Pages[std::min<uint32_t>(f.PageIndex, kFaxPageRecords - 1)].DataReceived = 1;
      NextFaxStep(f);
      return kFaxRound;
    }
    case 2: {
      uint8_t block[kPageBlock];
      const uint32_t n = uint32_t(ReadModemBytes(ch, block, kPageBlock));
      const bool ecm = f.Ecm.EcmInUse != 0;
      for (uint32_t i = 0; i < n && f.PageEnded == 0; ++i) {
        const uint8_t c = block[i];
        f.RxRun = c == 0 ? f.RxRun + 1 : 0;
        if (f.RxRun >= kPageZeroRun && !ecm) {
          FormatFaxStatus(f, "Receive Data 0");
          f.FailFlag = 1;
          f.FailReason = TQM_FAX_FAIL_PAGE_DATA;
          return kFaxReset;
        }
        StoreByte(ch, c);
        if (f.DlePending != 0) {
          f.DlePending = 0;
          if (c == kFaxEtx && CrLfFollows(ch, block, n, &i)) {
            // The page's bytes: those written and those still buffered.
            if (f.PageLength.load() + int32_t(f.BufferFill) >= kShortPageBytes) {
              FormatFaxStatus(f, "ETX PAGE END");
              f.PageEnded = 1;
              break;
            }
            if (f.ShortPageRetries >= kShortPageTries) {
              f.FailReason = TQM_FAX_FAIL_NO_DCS;
              return kFaxReset;
            }
            ++f.ShortPageRetries;
            DiscardPage(ch);
            f.RxMarker = kMarkCfr;
            WriteRateCommand(ch, true);
            return kFaxPhaseC;
          }
        } else if (c == kFaxDle) {
          f.DlePending = 1;
        }
      }
      if (now % 3 == 0) FlushRecvBuffer(ch);
      if (n == 0) {
        ++f.RxCount;
      } else {
        f.RxCount = 0;
      }
      if (f.PageEnded == 0 && n == 0 && f.PageLength.load() > 0 && f.RxCount > kPageQuietReads) {
        FormatFaxStatus(f, "OUT TIME PAGE END");
        if (f.BufferFill + 2 > kFaxRecvBufferSize) FlushRecvBuffer(ch);
        f.RecvBuffer[f.BufferFill++] = kFaxDle;
        f.RecvBuffer[f.BufferFill++] = kFaxEtx;
        f.PageEnded = 1;
      }
      FormatFaxStatus(f, "page%d  paglen=%d", int(f.PageCount.load()), int(f.PageLength.load()));
      if (f.PageEnded == 0) return kFaxRound;
      return PageEnd(ch);
    }
    case 3:
    case 4:
      NextFaxStep(f);
      return kFaxRound;
    default:
      WriteModemText(ch, Cmd(ch, FaxCmd::kRecvFrames));
      return kFaxNextPage;
  }
}

// ---- post-page commands ----

uint32_t BadPage(ChannelRecord* ch) {
  FaxRecord& f = ch->Fax;
  if (FaxSettings.KeepPageForRTN != 0) FaxRecvFileCommand(ch, 3);
  if (FaxSettings.ResetRcvForRTN == 0) return kFaxRtn;
  f.FailFlag = 1;
  f.FailReason = TQM_FAX_FAIL_BAD_PAGE;
  return kFaxReset;
}

uint32_t TakePostPageFrame(ChannelRecord* ch) {
  FaxRecord& f = ch->Fax;
  const uint8_t fcf = FrameFcf(f);
  if (fcf != kFcfDcn) {
    f.DcnTag = 0;
    if (f.Completed != 0) {
      f.NextExpect = 0;
      f.EopSeen = 1;
      return kFaxAllSent;
    }
  }
  switch (fcf) {
    case kFcfCtc: {
      SetFaxStatusText(f, 47);
      const uint32_t speed = FaxSpeedOfRateBits(RateBits(CapOctet(f, 2)));
      if (speed != 0) f.Speed = speed;
      return kFaxCtcCtr;
    }
    case kFcfDcn:
      SetFaxStatusText(f, 16);
      f.ResultPending = 0;
      f.Completed = 1;
      if (f.DcnTag == 2) {
        f.DcnTag = 1;
        FaxRecvFileCommand(ch, 3);
        FaxRecvFileCommand(ch, 5);
        FaxRecvFileCommand(ch, 6);
      }
      return kFaxReset;
    case kFcfMps:
    case kFcfPriMps:
      SetFaxStatusText(f, 13);
      f.NextExpect = 1;
      PendFileCommand(f, 5);
      GotoFaxStep(f, 4);
      return kFaxRound;
    case kFcfEom:
      SetFaxStatusText(f, 13);
      f.NextExpect = 2;
      PendFileCommand(f, 5);
      GotoFaxStep(f, 4);
      return kFaxRound;
    case kFcfEop:
    case kFcfPriEop:
      SetFaxStatusText(f, 15);
      f.ResultPending = 0;
      f.NextExpect = 0;
      f.EopSeen = 1;
      f.Completed = 1;
      PendFileCommand(f, 5);
      GotoFaxStep(f, 5);
      return kFaxRound;
    case kFcfPriEom:
      SetFaxStatusText(f, 13);
      f.NextExpect = 1;
      FaxRecvFileCommand(ch, 3);
      PendFileCommand(f, 5);
      GotoFaxStep(f, 7);
      return kFaxRound;
    case kFcfPps: {
      EcmRxState& rx = f.EcmRx;
      rx.LastPps[0] = Mirror(FifRaw(f, 1));
      for (uint32_t i = 1; i < 4; ++i) rx.LastPps[i] = FifRaw(f, i + 1);
      rx.LastPpsLength = std::min<uint32_t>(FifLength(f), 4);
      SetEcmBlockEnd(f, rx.LastPps[0]);
      SetFaxStatusText(f, 42);
      PendFileCommand(f, 5);
      GotoFaxStep(f, 6);
      return kFaxRound;
    }
    case kFcfEor: {
      SetFaxStatusText(f, 45);
      const uint8_t pmb = Mirror(FifRaw(f, 1));
      FaxRecvFileCommand(ch, 3);
      StoreEcmBlock(f);
      SetEcmBlockEnd(f, pmb);
      if (!IsEop(pmb)) {
        BeginRecvPage(ch);
        f.NextExpect = 1;
        f.EopSeen = 0;
      } else {
        f.NextExpect = 0;
        f.EopSeen = 1;
        FaxRecvFileCommand(ch, 6);
      }
      ResetEcmRxMaps(f);
      return kFaxEorErr;
    }
    default:
      f.FailFlag = 1;
      f.FailReason = TQM_FAX_FAIL_UNEXPECTED_FRAME;
      return kFaxReset;
  }
}

uint32_t RecvPostPageProc(ChannelRecord* ch) {
  FaxRecord& f = ch->Fax;
  switch (f.Step) {
    case 0:
      PrepareFaxFrame(f);
      NextFaxStep(f);
      return kFaxRound;
    case 1: {
      const int32_t r = FaxModemCommand(ch, nullptr, kConnect, kError, 250);
      if (r == kFaxDialogueWait) return kFaxRound;
      if (r == kFaxDialogueFail) {
        if (f.EopSeen != 0) return kFaxReset;  // the call is over
        return uint32_t(RetryCommandWait(ch, 0, kFaxReset));
      }
      f.CmdRetries = 0;
      StartFaxTimer(f, FaxNow(ch), 208);
      NextFaxStep(f);
      return kFaxRound;
    }
    case 2: {
      const int32_t r = ReadFaxFrame(ch);
      if (r < 0) {
        FormatFaxStatus(f, "Read Hmsg Error");
        f.FailFlag = 1;
        return uint32_t(RetryCommandWait(ch, 0, kFaxReset));
      }
      return kFaxRound;
    }
    case 3: {
      // The file work of the page before is finished before a frame that
      // may start more of it at once (DCN).
      if (!FileCommandDone(f)) return kFaxRound;
      const int32_t r = FaxModemCommand(ch, nullptr, kOk, kError, 250);
      if (r == kFaxDialogueWait) return kFaxRound;
      if (r == kFaxDialogueFail) return kFaxReset;  // a bad frame ends the call
      f.CmdRetries = 0;
      return TakePostPageFrame(ch);
    }
    case 4:
      if (!FileCommandDone(f)) return kFaxRound;
      if (f.PageCheck == 2) {
        f.PageCheck = 0;
        FaxRecvFileCommand(ch, 3);
        BeginRecvPage(ch);
        return kFaxAllSent;
      }
      f.PageCheck = 0;
      {
        const uint32_t next = BadPage(ch);
        if (next == kFaxRtn) BeginRecvPage(ch);
        return next;
      }
    case 5:
      if (!FileCommandDone(f)) return kFaxRound;
      if (f.PageCheck == 2) {
        f.PageCheck = 0;
        FaxRecvFileCommand(ch, 3);
        FaxRecvFileCommand(ch, 6);
        return kFaxAllSent;
      }
      f.PageCheck = 0;
      f.EopSeen = 0;
      f.Completed = 0;
      return BadPage(ch);
    case 6: {
      if (!FileCommandDone(f)) return kFaxRound;
      const uint32_t check = f.PageCheck;
      f.PageCheck = 0;
      if (check != 2) {
        BeginRecvPage(ch);
        f.EopSeen = 0;
        ++f.EcmRx.PprSent;
        return kFaxSendPpr;
      }
      if (f.Ecm.PartialState == 2) FaxRecvFileCommand(ch, 3);
      if (!IsEop(f.EcmRx.LastPps[0])) {
        BeginRecvPage(ch);
        f.NextExpect = 1;
        f.EopSeen = 0;
      } else {
        f.NextExpect = 0;
        f.EopSeen = 1;
        FaxRecvFileCommand(ch, 6);
        f.Completed = 1;
        f.ResultPending = 0;
      }
      ResetEcmRxMaps(f);
      return kFaxAllSent;
    }
    default:
      if (!FileCommandDone(f)) return kFaxRound;
      BeginRecvPage(ch);
      f.CmdRetries = 0;
      return kFaxPhaseB;
  }
}

}  // namespace

void ApplyFaxResult(ChannelRecord* ch, uint32_t result) {
  if (result != kFaxRound) SetFaxState(ch, result);
}

void FaxRecvProc(ChannelRecord* ch) {
  uint32_t r = kFaxRound;
  switch (ch->Fax.State.load()) {
    case kFaxPhaseB: r = RecvPhaseBProc(ch); break;
    case kFaxRcvDcs: r = RecvDcsProc(ch); break;
    case kFaxTrain: r = RecvTcfProc(ch); break;
    case kFaxSendFtt: r = SendFttProc(ch); break;
    case kFaxSendCfr: r = SendCfrProc(ch); break;
    case kFaxPhaseC: r = RecvPageProc(ch); break;
    case kFaxNextPage: r = RecvPostPageProc(ch); break;
    case kFaxAllSent: r = SendMcfProc(ch); break;
    case kFaxRtn: r = SendRtnProc(ch); break;
    case kFaxCtcCtr: r = SendCtrProc(ch); break;
    case kFaxEorErr: r = SendErrProc(ch); break;
    case kFaxSendPpr: r = SendPprProc(ch); break;
    case kFaxInit: r = FaxInitProc(ch); break;
    case kFaxReset: r = FaxResetProc(ch); break;
    default: break;  // idle, and the sender's states
  }
  ApplyFaxResult(ch, r);
}

}  // namespace vxq
