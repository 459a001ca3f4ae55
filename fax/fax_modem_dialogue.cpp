// The modem dialogue (see fax_modem_dialogue.h).
#include "fax/fax_modem_dialogue.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "board/hw_wrappers.h"
#include "fax/fax_engine.h"
#include "fax/fax_record.h"
#include "fax/hdlc_coding.h"
#include "frame/tables/channel_record.h"
#include "platform/format.h"

namespace vxq {

namespace {

// clang-format off
const FaxSpeedInfo kSpeeds[] = {
  {24,  0x0, 24, 24}, {48,  0x4, 48, 48}, {72,  0xC, 72, 72}, {73,  0xD, 73, 74}, {96,  0x8, 96, 96},
  {97,  0x9, 97, 98}, {120, 0x5, 12, 13}, {121, 0x6, 13, 13}, {144, 0x1, 14, 15}, {145, 0x2, 15, 15},
};
// clang-format on

struct RateLetters {
  uint32_t code;
  char rx, tx;
};
const RateLetters kLetters[] = {{24, 'E', 'I'}, {48, 'F', 'J'}, {72, 'G', 'K'}, {73, 'h', 'X'},
                                {74, 'g', 'W'}, {96, 'H', 'L'}, {97, 'f', 'V'}, {98, 'e', 'U'},
                                {12, 'd', 'T'}, {13, 'c', 'S'}, {14, 'b', 'Q'}, {15, 'a', 'R'}};

// Whether a failed exchange marks the call as failed, by state and step.
uint32_t FailFlagFor(const FaxRecord& f) {
  const uint32_t state = f.State.load();
  const bool sender = f.IsSender != 0;
  switch (state) {
    case kFaxPhaseB:
    case kFaxAllSent:
    case kFaxRcvDcs:
      return 0;
    case kFaxNextPage:
      return f.CmdRetries < 5 ? 0 : 1;
    case kFaxPhaseC:
      return sender ? 0 : 1;
    case kFaxInit:
    case kFaxSendDcs:
      return f.Step == 1 ? 0 : 1;
    case kFaxTrain:
      return sender && f.Step == 1 ? 0 : 1;
    default:
      return 1;
  }
}

// Whether the window's bytes hold the text (the window may hold any byte).
bool Holds(const FaxRecord& f, const char* text) {
  if (text == nullptr || *text == '\0') return false;
  const char* end = f.ReplyWindow + f.ReplyLen;
  return std::search(f.ReplyWindow, end, text, text + std::strlen(text)) != end;
}

// The reply window: each byte received shifts in at the end; the success
// text is looked for before the failure text.
int32_t ScanReplies(ChannelRecord* ch, const char* success, const char* failure, const char* failLine) {
  FaxRecord& f = ch->Fax;
  uint8_t c = 0;
  while (ReadModemByte(ch, &c)) {
    if (f.ReplyLen > 0) {
      std::memmove(f.ReplyWindow, f.ReplyWindow + 1, f.ReplyLen - 1);
      f.ReplyWindow[f.ReplyLen - 1] = char(c);
    }
    if (Holds(f, success)) return kFaxDialogueOk;
    if (Holds(f, failure)) {
      f.FailFlag = FailFlagFor(f);
      FormatFaxStatus(f, "%d %d %s==%s ErrCode=%d", int(f.State.load()), int(f.Step), failLine, f.ReplyWindow,
                      int(f.FailFlag.load()));
      return kFaxDialogueFail;
    }
  }
  return kFaxDialogueWait;
}

}  // namespace

const FaxSpeedInfo* FaxSpeedOf(uint32_t code) {
  for (const FaxSpeedInfo& s : kSpeeds) {
    if (s.code == code) return &s;
  }
  return nullptr;
}

uint32_t FaxSpeedOfRateBits(uint8_t bits) {
  for (const FaxSpeedInfo& s : kSpeeds) {
    if (s.rateBits == (bits & 0xF)) return s.code;
  }
  return 0;
}

const char* FaxCommandText(uint32_t chType, FaxCmd cmd) {
  const bool at = chType != SOFTFAX_CH;
  switch (cmd) {
    case FaxCmd::kAnswer: return at ? "ATA\r" : "A";
    case FaxCmd::kDial: return at ? "ATD\r" : "B";
    case FaxCmd::kRecvFrames: return at ? "AT+FRH=3\r" : "C";
    case FaxCmd::kSendFrames: return at ? "AT+FTH=3\r" : "D";
    case FaxCmd::kRecvSilence: return at ? "AT+FRS=3\r" : "M";
    case FaxCmd::kSendSilence: return at ? "AT+FTS=16\r" : "P";
    case FaxCmd::kStopRecv: return at ? "AT+FRS=Z\r" : "Z";
    case FaxCmd::kHangUp: return at ? "ATZ\r" : "";
  }
  return "";
}

void FaxRateCommand(uint32_t chType, bool transmit, uint32_t speed, bool longColumn, char* out) {
  out[0] = '\0';
  const FaxSpeedInfo* s = FaxSpeedOf(speed);
  if (s == nullptr) return;
  const uint32_t code = longColumn ? s->longCode : s->shortCode;
  if (chType != SOFTFAX_CH) {
    plat::FormatText(out, 30, transmit ? "AT+FTM=%u\r" : "AT+FRM=%u\r", code);
    return;
  }
  for (const RateLetters& l : kLetters) {
    if (l.code != code) continue;
    out[0] = transmit ? l.tx : l.rx;
    out[1] = '\0';
    return;
  }
}

void BuildRateCommand(ChannelRecord* ch, bool transmit, bool longColumn) {
  FaxRateCommand(ch->ChType, transmit, ch->Fax.Speed.load(), longColumn, ch->Fax.AtCommand);
}

// ---- the modem's bytes ----

void WriteModemText(ChannelRecord* ch, const char* text) {
  if (text != nullptr && *text != '\0') HwWriteTxBuf_S(ch->Board, int32_t(ch->BoardCh), text);
}

void WriteModemBytes(ChannelRecord* ch, const uint8_t* data, uint32_t length) {
  if (length > 0) HwWriteTxBuf(ch->Board, int32_t(ch->BoardCh), data, length);
}

void WriteModemByte(ChannelRecord* ch, uint8_t byte) { HwWriteTxBuf_C(ch->Board, int32_t(ch->BoardCh), byte); }

bool ReadModemByte(ChannelRecord* ch, uint8_t* byte) {
  return HwReadRxBuf(ch->Board, int32_t(ch->BoardCh), byte, 1) == 1;
}

int32_t ReadModemBytes(ChannelRecord* ch, uint8_t* buffer, uint32_t length) {
  const int32_t n = HwReadRxBuf(ch->Board, int32_t(ch->BoardCh), buffer, length);
  return n > 0 ? n : 0;
}

void ClearModemRx(ChannelRecord* ch) { HwClearRxBuf(ch->Board, int32_t(ch->BoardCh)); }
void ClearModemTx(ChannelRecord* ch) { HwClearTxBuf(ch->Board, int32_t(ch->BoardCh)); }
int32_t ModemTxRoom(ChannelRecord* ch) { return HwGetTxBufRemain(ch->Board, int32_t(ch->BoardCh)); }

void WriteFaxFrame(ChannelRecord* ch, const uint8_t* frame, uint32_t length, uint32_t mirrored) {
  uint8_t out[kFaxFrameMax + 4];
  const uint32_t n = std::min<uint32_t>(length, kFaxFrameMax);
  std::memcpy(out, frame, n);
  ReverseBitsInBytes(out, std::min(mirrored, n));
  out[n] = kFaxDle;
  out[n + 1] = kFaxEtx;
  WriteModemBytes(ch, out, n + 2);
}

// ---- the exchange ----

int32_t FaxModemCommand(ChannelRecord* ch, const char* command, const char* success, const char* failure,
                        uint32_t timeout) {
  FaxRecord& f = ch->Fax;
  const uint32_t now = FaxNow(ch);
  if (f.ModemPhase == 0) {
    WriteModemText(ch, command);
    StartFaxTimer(f, now, timeout);
    const size_t longer = std::max(std::strlen(success != nullptr ? success : ""),
                                   std::strlen(failure != nullptr ? failure : ""));
    f.ReplyLen = uint32_t(std::min<size_t>(longer, sizeof f.ReplyWindow - 1));
    std::memset(f.ReplyWindow, ' ', f.ReplyLen);
    f.ReplyWindow[f.ReplyLen] = '\0';
    const int32_t r = ScanReplies(ch, success, failure, "ErrMsg");
    if (r == kFaxDialogueWait) f.ModemPhase = 1;
    return r;
  }
  if (FaxTimerExpired(f, now)) {
    f.FailFlag = FailFlagFor(f);
    FormatFaxStatus(f, "%d %d OutTime==%s ErrCode=%d", int(f.State.load()), int(f.Step), f.ReplyWindow,
                    int(f.FailFlag.load()));
    return kFaxDialogueFail;
  }
  return ScanReplies(ch, success, failure, "ErrMsg2");
}

void PrepareFaxFrame(FaxRecord& f) {
  f.FrameLen = 0;
  f.FrameWrite = 0;
  f.DlePending = 0;
}

int32_t ReadFaxFrame(ChannelRecord* ch) {
  FaxRecord& f = ch->Fax;
  if (FaxTimerExpired(f, FaxNow(ch))) {
    FormatFaxStatus(f, "Read Hmsg Out Time %d", int(f.FrameLen));
    return -1;
  }
  uint8_t c = 0;
  while (ReadModemByte(ch, &c)) {
    if (++f.FrameLen > int32_t(kFaxFrameMax)) return -1;
    f.Frame[f.FrameWrite] = c;
    if (f.DlePending != 0) {
      f.DlePending = 0;
      if (c == kFaxEtx) {
        NextFaxStep(f);
        return 1;
      }
      if (c == kFaxDle) --f.FrameWrite;  // DLE DLE: one data DLE stays
    } else if (c == kFaxDle) {
      f.DlePending = 1;
    }
    ++f.FrameWrite;
  }
  return 0;
}

// ---- timers and steps ----

uint32_t FaxNow(const ChannelRecord* ch) { return ch->Tick() / 3; }

void StartFaxTimer(FaxRecord& f, uint32_t now, uint32_t length) {
  f.TimerStart = now;
  f.TimerLength = length;
}
void RestartFaxTimer(FaxRecord& f, uint32_t now) { f.TimerStart = now; }
bool FaxTimerExpired(const FaxRecord& f, uint32_t now) { return now - f.TimerStart >= f.TimerLength; }

void NextFaxStep(FaxRecord& f) {
  ++f.Step;
  f.ModemPhase = 0;
}

void GotoFaxStep(FaxRecord& f, uint8_t step) {
  f.Step = step;
  f.ModemPhase = 0;
}

// ---- retries ----

int32_t RetryResponse(FaxRecord& f, uint8_t step, int32_t reason) {
  if (f.RespRetries++ < 3) {
    GotoFaxStep(f, step);
    f.FailFlag = 0;
    return kFaxDialogueWait;
  }
  f.FailFlag = 1;
  f.FailReason = reason;
  return kFaxReset;
}

int32_t RetryExchange(FaxRecord& f, uint8_t step, int32_t reason, int32_t failState) {
  if (f.CmdRetries++ < 3) {
    GotoFaxStep(f, step);
    f.FailFlag = 0;
    return kFaxDialogueWait;
  }
  f.FailFlag = 1;
  f.FailReason = reason;
  return failState;
}

int32_t RetryCommandWait(ChannelRecord* ch, uint8_t step, int32_t failState) {
  FaxRecord& f = ch->Fax;
  if (f.CmdRetries++ < 3) {
    f.FailFlag = 0;
    WriteModemText(ch, FaxCommandText(ch->ChType, FaxCmd::kRecvFrames));
    GotoFaxStep(f, step);
    return kFaxDialogueWait;
  }
  if (failState == int32_t(kFaxReset)) {
    f.FailFlag = 1;
    f.FailReason = TQM_FAX_FAIL_NO_POST_PAGE;
  }
  return failState;
}

int32_t RetryDisExchange(FaxRecord& f, int32_t reason) {
  if (f.DisRetries++ <= FaxSettings.RcvDisTime) {
    f.FailFlag = 0;
    GotoFaxStep(f, 0);
    return kFaxDialogueWait;
  }
  f.DisRetries = 0;
  f.FailFlag = 1;
  f.FailReason = reason;
  return kFaxReset;
}

int32_t RetryDcs(FaxRecord& f) {
  if (++f.DcsRetries < 5) {
    f.FailFlag = 0;
    f.NextSpeed = f.Speed.load();
    return int32_t(kFaxSendDcs);
  }
  f.DcsRetries = 0;
  f.FailFlag = 1;
  f.FailReason = TQM_FAX_FAIL_NO_TCF_ANSWER;
  return kFaxReset;
}

int32_t ResendDis(FaxRecord& f) {
  if (f.DcsRetries++ < 5) {
    f.FailFlag = 0;
    FormatFaxStatus(f, "Not Get DCS,Resent DIS");
    f.FirstPass = 0;
    return int32_t(kFaxPhaseB);
  }
  FormatFaxStatus(f, "No DCS Received Yet!");
  f.FailFlag = 1;
  f.FailReason = TQM_FAX_FAIL_NO_DCS;
  return kFaxReset;
}

// ---- resets ----

void ResetFaxCallState(FaxRecord& f) {
  f.TcfStarted = 0;
  f.RnrStart = 0;
  f.DisRetries = 0;
  f.DcsRetries = 0;
  f.PageConnectRetries = 0;
  f.ShortTrain = 0;
  f.AuxCount = 0;
  f.DcnTag = 0;
  f.ShortPageRetries = 0;
  for (EcmFrameEntry& e : f.Ecm.FrameStore) e.Length = 0;
  std::fill(std::begin(f.Ecm.Boundaries), std::end(f.Ecm.Boundaries), nullptr);
  f.FailReason = TQM_FAX_FAIL_NONE;
  f.Ecm.PartialState = 2;
}

void ResetEcmRxMaps(FaxRecord& f) {
  std::memset(f.EcmRx.MissingMap, 0xff, sizeof f.EcmRx.MissingMap);
  std::memset(f.EcmRx.FrameBad, 1, sizeof f.EcmRx.FrameBad);
  f.EcmRx.PpsPage = f.EcmRx.PpsBlock = f.EcmRx.PpsLastFrame = 0;
  f.EcmRx.LastPpsLength = 0;
  f.EcmRx.LastFrame = 0;
  f.EcmRx.PprSent = 0;
}

void FreeEcmResendBuffer(FaxRecord& f) {
  std::free(f.Ecm.StreamBuf);
  f.Ecm.StreamBuf = nullptr;
  f.Ecm.StreamLen = 0;
}

void ResetEcmTxCounters(FaxRecord& f) {
  f.Ecm.FramesToResend = 0;
  f.Ecm.PprCount = 0;
  f.Ecm.CtcCount = 0;
}

void SetEcmBlockEnd(FaxRecord& f, uint8_t postMessage) { f.Ecm.PartialState = postMessage != 0 ? 2 : 1; }

}  // namespace vxq
