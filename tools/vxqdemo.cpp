// The main job for a new user: starts the driver on the simulated boards of
// the bundled configuration, shows the boards and the application channels,
// runs two calls on the simulated analog trunks (an incoming call answered,
// greeted with a prompt, the caller's digits collected, put through to the
// station set and back, cleared by the far end; an outgoing call
// dialled on the line and answered) and one
// on a station line (the set rung with a caller ID, answered, a flash, hung
// up), puts three trunk lines in a conference for a moment, printing who is
// heard, calls from one SS1 channel of the E1 board to another over the
// simulator's line cross-connect (the number in compelled R2 signals, the
// answer, the prompt heard on the calling side, the clear), sends a
// two-page fax from one soft-fax channel to another over a wire between
// their lines (the fax states, pages and result), makes a SIP call from
// one SIP channel to the other through the SIP stack's own loopback
// address (ringing, the answer, digits as RTP telephone events, the
// prompt as RTP recorded on the called side, BYE), while it prints the
// channel states and events as they happen, and closes the driver again.
// It uses only the public interface, as any application would;
// the line side of the calls (ringing, tones, the wire) is played through the
// simulator's own control functions (<vxq_j8/hwsim.h>).
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vxq_j8/hwsim.h"
#include "vxq_j8/vxq_j8.h"

namespace {

const char* ChTypeText(int32_t type) {
  switch (type) {
    case ANALOG_CH:
      return "analog trunk";
    case STATION_CH:
      return "analog station";
    case STATION2_CH:
      return "analog station 2";
    case REC_CH:
      return "recording line";
    case SS1_CH:
      return "SS1";
    case FAX_CH:
      return "fax";
    case TUP_CH:
      return "TUP";
    case ISDN_USER_CH:
      return "ISDN user side";
    case ISDN_NET_CH:
      return "ISDN network side";
    case SOFTFAX_CH:
      return "soft fax";
    case RINGLINE_CH:
      return "ring line";
    case ISUP_CH:
      return "ISUP";
    case WQN_CH:
      return "tapped station";
    case EM_CH:
      return "E&M trunk";
    case VIRTUAL_CH:
      return "virtual";
    case H323_CH:
      return "H.323";
    case SIP_CH:
      return "SIP";
    case MEDIA_CH:
      return "IP media";
    case HOOKSWITCH_CH:
      return "hook switch";
    default:
      return "unknown";
  }
}

void PrintBoards() {
  const int32_t configured = TqmGetMaxCfgBoard();
  std::printf("Boards: %d configured, %d usable\n\n", configured, TqmGetMaxUsableBoard());
  std::printf("  %-5s  %-20s  %-5s\n", "board", "model", "code");
  for (int32_t b = 0; b < configured; ++b) {
    char name[50] = "";
    if (TqmGetBoardName(b, name) != 0) {
      std::printf("  %-5d  %-20s\n", b, "(not usable)");
      continue;
    }
    std::printf("  %-5d  %-20s  %-5d\n", b, name, TqmGetBoardModel(b));
  }
}

void PrintChannels() {
  const int32_t channels = TqmGetMaxCh();
  std::printf("\nApplication channels: %d\n\n", channels);
  std::printf("  %-7s  %-5s  %-13s  %-4s  %s\n", "channel", "board", "board channel", "type", "kind");
  for (int32_t ch = 0; ch < channels; ++ch) {
    int32_t board = -1, boardCh = -1;
    if (TqmGetChHdInfo(ch, &board, &boardCh) != 0) {
      std::printf("  %-7d  %s\n", ch, "(not mapped)");
      continue;
    }
    const int32_t type = TqmGetChType(ch);
    std::printf("  %-7d  %-5d  %-13d  %-4d  %s\n", ch, board, boardCh, type, ChTypeText(type));
  }
}

const char* CallStateText(int32_t state) {
  switch (state) {
    case S_CALL_STANDBY:
      return "S_CALL_STANDBY";
    case S_CALL_PICKUPED:
      return "S_CALL_PICKUPED";
    case S_CALL_RINGING:
      return "S_CALL_RINGING";
    case S_CALL_TALKING:
      return "S_CALL_TALKING";
    case S_CALL_ANALOG_WAITDIALTONE:
      return "S_CALL_ANALOG_WAITDIALTONE";
    case S_CALL_ANALOG_TXPHONUM:
      return "S_CALL_ANALOG_TXPHONUM";
    case S_CALL_ANALOG_WAITDIALRESULT:
      return "S_CALL_ANALOG_WAITDIALRESULT";
    case S_CALL_PENDING:
      return "S_CALL_PENDING";
    case S_CALL_WAIT_REMOTE_PICKUP:
      return "S_CALL_WAIT_REMOTE_PICKUP";
    case S_CALL_UNAVAILABLE:
      return "S_CALL_UNAVAILABLE";
    case S_CALL_Ss1InWaitPhoNum:
      return "S_CALL_Ss1InWaitPhoNum";
    case S_CALL_Ss1InWaitFwdStop:
      return "S_CALL_Ss1InWaitFwdStop";
    case S_CALL_Ss1InWaitKD:
      return "S_CALL_Ss1InWaitKD";
    case S_CALL_Ss1InWaitKDStop:
      return "S_CALL_Ss1InWaitKDStop";
    case S_CALL_SS1WaitIdleCAS:
      return "S_CALL_SS1WaitIdleCAS";
    case S_CALL_Ss1OutWaitBwdAck:
      return "S_CALL_Ss1OutWaitBwdAck";
    case S_CALL_Ss1OutTxPhoNum:
      return "S_CALL_Ss1OutTxPhoNum";
    case S_CALL_Ss1OutWaitKB:
      return "S_CALL_Ss1OutWaitKB";
    case S_CALL_LOCKED:
      return "S_CALL_LOCKED";
    case S_CALL_VOIP_DIALING:
      return "S_CALL_VOIP_DIALING";
    case S_CALL_VOIP_WAIT_CONNECTED:
      return "S_CALL_VOIP_WAIT_CONNECTED";
    case S_FAX_PhaseA:
      return "S_FAX_PhaseA";
    case S_FAX_PhaseB:
      return "S_FAX_PhaseB";
    case S_FAX_SendDCS:
      return "S_FAX_SendDCS";
    case S_FAX_Train:
      return "S_FAX_Train";
    case S_FAX_PhaseC:
      return "S_FAX_PhaseC";
    case S_FAX_PhaseD:
      return "S_FAX_PhaseD";
    case S_FAX_NextPage:
      return "S_FAX_NextPage";
    case S_FAX_AllSent:
      return "S_FAX_AllSent";
    case S_FAX_PhaseE:
      return "S_FAX_PhaseE";
    case S_FAX_Reset:
      return "S_FAX_Reset";
    case S_FAX_Init:
      return "S_FAX_Init";
    case S_FAX_RcvDCS:
      return "S_FAX_RcvDCS";
    case S_FAX_SendFTT:
      return "S_FAX_SendFTT";
    case S_FAX_SendCFR:
      return "S_FAX_SendCFR";
    case S_FAX_SendPPS:
      return "S_FAX_SendPPS";
    case S_FAX_RepeatECMPage:
      return "S_FAX_RepeatECMPage";
    case S_FAX_CTC_CTR:
      return "S_FAX_CTC_CTR";
    case S_FAX_SendPPR:
      return "S_FAX_SendPPR";
    case S_FAX_EOR_ERR:
      return "S_FAX_EOR_ERR";
    case S_FAX_RNR_RR:
      return "S_FAX_RNR_RR";
    case S_FAX_RTN:
      return "S_FAX_RTN";
    default:
      return "?";
  }
}

const char* AutoDialText(uint32_t state) {
  switch (state) {
    case DIAL_STANDBY:
      return "DIAL_STANDBY";
    case DIAL_DIALING:
      return "DIAL_DIALING";
    case DIAL_ECHOTONE:
      return "DIAL_ECHOTONE";
    case DIAL_NO_DIALTONE:
      return "DIAL_NO_DIALTONE";
    case DIAL_BUSYTONE:
      return "DIAL_BUSYTONE";
    case DIAL_ECHO_NOVOICE:
      return "DIAL_ECHO_NOVOICE";
    case DIAL_NOVOICE:
      return "DIAL_NOVOICE";
    case DIAL_VOICE:
      return "DIAL_VOICE";
    case DIAL_VOICEF1:
      return "DIAL_VOICEF1";
    case DIAL_VOICEF2:
      return "DIAL_VOICEF2";
    case DIAL_NOANSWER:
      return "DIAL_NOANSWER";
    case DIAL_FAILURE:
      return "DIAL_FAILURE";
    case DIAL_INVALID_PHONUM:
      return "DIAL_INVALID_PHONUM";
    default:
      return "?";
  }
}

const char* PendingText(int32_t reason) {
  switch (reason) {
    case ANALOGOUT_NO_DIALTONE:
      return "ANALOGOUT_NO_DIALTONE";
    case ANALOGOUT_BUSYTONE:
      return "ANALOGOUT_BUSYTONE";
    case ANALOGOUT_ECHO_NOVOICE:
      return "ANALOGOUT_ECHO_NOVOICE";
    case ANALOGOUT_NOANSWER:
      return "ANALOGOUT_NOANSWER";
    case ANALOGOUT_TALKING_REMOTE_HANGUPED:
      return "ANALOGOUT_TALKING_REMOTE_HANGUPED";
    case ANALOGOUT_NOVOICE:
      return "ANALOGOUT_NOVOICE";
    case PEND_RemoteHangupOnTalking:
      return "PEND_RemoteHangupOnTalking (the calling side cleared)";
    case IP_REMOTE_CLOSE:
      return "IP_REMOTE_CLOSE (the far end sent BYE)";
    default:
      return "?";
  }
}

// The line side: the simulator that drives the boards (board 0, the trunks,
// and board 1, the stations, both through the same module).
struct LineSide {
  // The exchange rings twice with the caller ID between the rings: a
  // multiple data message in FSK, which the board's caller-ID receiver
  // demodulates.
  static void Ring(int32_t ch, const char* number, const char* name) { SimExchangeRing(0, ch, number, name, 2); }
  static void StopRing(int32_t ch) { SimExchangeRing(0, ch, nullptr, nullptr, 0); }
  static void Hook(int32_t boardCh, int32_t offHook) { SimSetHook(1, boardCh, offHook); }
  // ---- What the exchange and the far end send: audio the board's tone
  // analyser hears (450 Hz tones; a voice of three moving partials) ----
  static std::vector<int16_t> Cadence(double onMs, double offMs) {
    std::vector<int16_t> s(size_t((onMs + offMs) * 8));
    for (size_t i = 0; i < size_t(onMs * 8); ++i) s[i] = int16_t(8000 * std::sin(2 * M_PI * 450 * double(i) / 8000));
    return s;
  }
  static void Samples(int32_t ch, const std::vector<int16_t>& s) {
    SimSourceSamples(0, ch, s.data(), uint32_t(s.size()), 1);
  }
  static void DialTone(int32_t ch) { SimSourceTone(0, ch, 450, 0, 8000); }
  static void Busy(int32_t ch) { Samples(ch, Cadence(350, 350)); }
  static void RingBack(int32_t ch) { Samples(ch, Cadence(1000, 4000)); }
  static void Voice(int32_t ch) {
    std::vector<int16_t> s(8000);
    for (size_t i = 0; i < s.size(); ++i) {
      const double t = double(i) / 8000;
      const double v = std::sin(2 * M_PI * (700 + 150 * std::sin(2 * M_PI * 3 * t)) * t) +
                       0.7 * std::sin(2 * M_PI * 1300 * t) + 0.5 * std::sin(2 * M_PI * 1900 * t);
      s[i] = int16_t(3000 * v * (0.6 + 0.4 * std::sin(2 * M_PI * 4 * t)));
    }
    Samples(ch, s);
  }
  static void Silence(int32_t ch) { SimSourceSilence(0, ch); }
};

// ---- Digits: the caller's keys collected with wait-DTMF, the outgoing
// number dialled on the line ----

uint64_t g_sinkBefore = 0;

// The digit events, printed by PrintEvents; false for other events.
bool PrintDigitEvent(const PlainEventRecord& e) {
  if (e.wEvent == E_PROC_WaitDTMF) {
    std::printf("    event ch %d: E_PROC_WaitDTMF %u\n", e.nReference, unsigned(e.dwParam));
  } else if (e.wEvent == E_PROC_SendDTMF) {
    std::printf("    event ch %d: E_PROC_SendDTMF %u (the number is out)\n", e.nReference, unsigned(e.dwParam));
  } else if (e.wEvent == E_CHG_RcvDTMF && TqmGetChType(e.nReference) == SIP_CH) {
    std::printf("    event ch %d: E_CHG_RcvDTMF '%c'\n", e.nReference, char(e.dwParam & 0xFF));
  } else if (e.wEvent == E_CHG_RxPhoNumBuf) {
    char number[52] = "";
    TqmGetPhoNumStr(e.nReference, number);
    std::printf("    event ch %d: E_CHG_RxPhoNumBuf %u digits received: %s\n", e.nReference, unsigned(e.dwParam),
                number);
  } else {
    return false;
  }
  return true;
}

void PrintEvents(uint32_t ms);
void Step(const char* text);
bool Stopped();

// ---- Fax: what the two fax channels report ----

// A fax channel of the demo and what its events said.
struct FaxSide {
  int32_t ch = -1;
  const char* done = "";  // "sent" or "received"
  uint32_t pages = 0;     // the last E_CHG_FaxPages
  int64_t end = -1;       // E_PROC_FaxEnd's result, -1 before it
};
FaxSide g_faxSides[2];

const char* FaxEndText(uint32_t result) {
  switch (result) {
    case 0:
      return "0 (pages sent without confirmation)";
    case 1:
      return "1 (done)";
    case 2:
      return "2 (failed)";
    case 3:
      return "3 (the last page confirmed)";
    default:
      return "?";
  }
}

// The fax events, printed by PrintEvents; false for other events.
bool PrintFaxEvent(const PlainEventRecord& e) {
  FaxSide* side = nullptr;
  for (FaxSide& s : g_faxSides) {
    if (s.ch == e.nReference) side = &s;
  }
  if (e.wEvent == E_CHG_FaxPages) {
    std::printf("    event ch %d: E_CHG_FaxPages %u (page %u %s)\n", e.nReference, unsigned(e.dwParam),
                unsigned(e.dwParam), side != nullptr ? side->done : "done");
    if (side != nullptr) side->pages = e.dwParam;
  } else if (e.wEvent == E_PROC_FaxEnd) {
    std::printf("    event ch %d: E_PROC_FaxEnd %s\n", e.nReference, FaxEndText(e.dwParam));
    if (side != nullptr) side->end = e.dwParam;
  } else if (e.wEvent == E_PROC_FaxDcnTag) {
    std::printf("    event ch %d: E_PROC_FaxDcnTag %u (the call ended with DCN after page data)\n", e.nReference,
                unsigned(e.dwParam));
  } else {
    return false;
  }
  return true;
}

// ---- end of the fax events ----

// The caller presses 1 2 3 #; the digits are collected until the '#'.
bool CollectCallerDigits(int32_t ch) {
  if (Stopped()) return false;
  Step("the caller presses 1 2 3 #; TqmSetWaitDtmf collects up to '#'");
  if (TqmSetWaitDtmf(ch, 5, 10, '#', 0) != 0) return false;
  SimSourceDtmf(0, ch, "123#", 100, 100, -10);
  char digits[64] = "";
  for (int i = 0; i < 400 && TqmChkWaitDtmf(ch, digits) == 0; ++i) {
    PrintEvents(20);
    if (Stopped()) return false;
  }
  const int32_t state = TqmChkWaitDtmf(ch, digits);
  std::printf("  TqmChkWaitDtmf: %d, digits \"%s\"\n", state, digits);
  return state == TQM_WAITDTMF_ENDCHAR;
}

// What the board sent on the line while dialling.
void PrintDialledAudio(int32_t ch) {
  const uint64_t bytes = SimSinkLength(0, ch) - g_sinkBefore;
  std::printf("  the line carried %llu ms of DTMF (A-law, 8000 bytes a second)\n",
              static_cast<unsigned long long>(bytes / 8));
}

// ---- end of the digits block ----

using Clock = std::chrono::steady_clock;

// Ctrl-C or a polite kill: the calls stop at their next wait and no new one
// is made (on real boards a step after the signal could dial out); what is
// up is hung up, the driver is closed as usual and the demo exits with 128 +
// the signal. A second one ends the demo at once. The signal may land on any
// of the driver's threads, so the word is a lock-free atomic.
std::atomic<int> StopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void OnStopSignal(int sig) { StopSignal = sig; }

bool Stopped() { return StopSignal != 0; }

void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

// Prints a channel state, hook, dialling, digit or fax event.
void PrintEvent(const PlainEventRecord& e) {
  if (e.wEvent == E_CHG_ChState) {
    std::printf("    event ch %d: E_CHG_ChState %s -> %s\n", e.nReference,
                CallStateText(int32_t(TQM_CHSTATE_OLD(e.dwParam))), CallStateText(int32_t(TQM_CHSTATE_NEW(e.dwParam))));
  } else if (e.wEvent == E_PROC_AutoDial) {
    std::printf("    event ch %d: E_PROC_AutoDial %s\n", e.nReference, AutoDialText(e.dwParam));
  } else if (e.wEvent == E_SYS_ActualPickup) {
    std::printf("    event ch %d: E_SYS_ActualPickup (the line is taken)\n", e.nReference);
  } else if (e.wEvent == E_CHG_HookState) {
    std::printf("    event ch %d: E_CHG_HookState %s\n", e.nReference, e.dwParam != 0 ? "off hook" : "on hook");
  } else if (e.wEvent == E_CHG_FlashCount) {
    std::printf("    event ch %d: E_CHG_FlashCount %u\n", e.nReference, unsigned(e.dwParam));
  } else if (!PrintDigitEvent(e)) {
    PrintFaxEvent(e);
  }
}

// Prints the events that arrive within ms milliseconds.
void PrintEvents(uint32_t ms) {
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0 || StopSignal != 0) return;
    PlainEventRecord e{};
    // Short waits, so that a stop signal is seen soon.
    if (TqmWaitForEvent(uint32_t(left < 100 ? left : 100), &e) != 0) continue;
    PrintEvent(e);
  }
}

// Prints events until the channel is in the state; false after timeoutMs.
bool AwaitState(int32_t ch, int32_t state, uint32_t timeoutMs = 3000) {
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (TqmGetChState(ch) != state) {
    if (Stopped()) return false;
    if (Clock::now() >= end) {
      std::printf("    channel %d did not reach %s (it is in %s)\n", ch, CallStateText(state),
                  CallStateText(TqmGetChState(ch)));
      return false;
    }
    PrintEvents(20);
  }
  PrintEvents(20);
  return !Stopped();  // a signal in the last wait: no step after it
}

// ---- Play: the answered caller hears a prompt ----

const char* PlayEndText(uint32_t reason) {
  switch (reason) {
    case TQM_CHKPLAY_NORMAL_END:
      return "CHKPLAY_NORMAL_END (played to its end)";
    case TQM_CHKPLAY_DTMF_END:
      return "CHKPLAY_DTMF_END (stopped by a digit)";
    case TQM_CHKPLAY_REMOTEHANGUP_END:
      return "CHKPLAY_REMOTEHANGUP_END (the call was cleared)";
    case TQM_CHKPLAY_APPLICATION_END:
      return "CHKPLAY_APPLICATION_END (stopped by the application)";
    default:
      return "another reason";
  }
}

std::string BundledFile(const char* name);

// Plays the prompt with a progress report every 400 ms and waits for its end.
bool PlayPrompt(int32_t ch, const char* who = "the caller") {
  if (Stopped()) return false;
  std::printf("  TqmPlayFile: %s hears the prompt\n", who);
  uintptr_t every400ms[TQM_EVSET_COUNT] = {TQM_EVENT_POLLING, 0, 400, TQM_PLAYPROGRESS_MS, 0};
  if (TqmSetEvent(E_PROC_PlayFile, ch, 1, every400ms) != 0) return false;
  if (TqmPlayFile(ch, BundledFile("vxqdemo_prompt.wav").c_str(), TQM_FORMAT_DEFAULT, 0, -1) != 0) {
    char text[300] = "";
    TqmGetLastErrMsg(text);
    std::printf("    the prompt does not play: %s\n", text);
    return false;
  }
  for (;;) {
    if (Stopped()) return false;
    PlainEventRecord e{};
    // Short waits, so that a stop signal is seen soon.
    if (TqmWaitForEvent(100, &e) != 0) continue;
    if (e.nReference != ch) continue;
    if (e.wEvent == E_PROC_PlayFile) {
      // The board's tick and the start may be one 8-ms tick apart: tenths of a second.
      std::printf("    event ch %d: E_PROC_PlayFile %.1f s played\n", ch, double(e.dwParam) / 1000);
    } else if (e.wEvent == E_PROC_PlayEnd) {
      std::printf("    event ch %d: E_PROC_PlayEnd %s\n", ch, PlayEndText(e.dwParam));
      return e.dwParam == TQM_CHKPLAY_NORMAL_END;
    }
  }
}

// ---- end of the play block ----

// ---- Record: the caller is recorded into a WAV file ----

const char* RecordEndText(uint32_t reason) {
  switch (reason) {
    case TQM_RECEND_APPLICATION:
      return "RECEND_APPLICATION (stopped by the application)";
    case TQM_RECEND_BOARD:
      return "RECEND_BOARD (ended by the board)";
    case TQM_RECEND_HANGUP:
      return "RECEND_HANGUP (the call was cleared)";
    case TQM_RECEND_LIMIT:
      return "RECEND_LIMIT (the time limit was reached)";
    case TQM_RECEND_WRITE_ERROR:
      return "RECEND_WRITE_ERROR (the file could not be written)";
    default:
      return "another reason";
  }
}

// The caller speaks (the simulator's line source plays a short file) and
// one second of it goes into an A-law WAV file in the current folder.
bool RecordCaller(int32_t ch) {
  constexpr const char* kFile = "vxqdemo_recording.wav";
  if (Stopped()) return false;
  std::printf("  TqmRecToFile: the caller is recorded for 1 s\n");
  SimSourceFile(0, ch, BundledFile("vxqdemo_caller.wav").c_str(), SIM_SOURCE_SAMPLES, 44, 0);
  if (TqmRecToFile(ch, kFile, TQM_FORMAT_ALAW, 0, 0, 1000, TQM_REC_LIMIT_TIME) != 0) {
    char text[300] = "";
    TqmGetLastErrMsg(text);
    std::printf("    the recording does not start: %s\n", text);
    return false;
  }
  bool ok = false;
  for (;;) {
    if (Stopped()) break;
    PlainEventRecord e{};
    if (TqmWaitForEvent(100, &e) != 0) continue;
    if (e.nReference != ch || e.wEvent != E_PROC_RecordEnd) continue;
    std::printf("    event ch %d: E_PROC_RecordEnd %s\n", ch, RecordEndText(e.dwParam));
    ok = e.dwParam == TQM_RECEND_LIMIT;
    break;
  }
  LineSide::Silence(ch);
  char where[PATH_MAX];
  if (ok && realpath(kFile, where) != nullptr) {
    std::printf("  the caller's voice is in %s (1 s, A-law WAV)\n", where);
  }
  return ok;
}

// ---- end of the record block ----

// ---- Switching: the answered call put through to the station set ----

// Bytes the board played onto the channel's line so far.
uint64_t LineBytes(int32_t board, int32_t boardCh) { return SimSinkLength(board, boardCh); }

bool ConnectToStation(int32_t trunk, int32_t station, int32_t stationBoardCh) {
  if (Stopped()) return false;
  std::printf("  the set on station channel %d is lifted\n", station);
  LineSide::Hook(stationBoardCh, 1);
  if (!AwaitState(station, S_CALL_PICKUPED)) return false;
  std::printf("  TqmTalkWith(%d, %d): the caller and the set hear each other\n", trunk, station);
  if (TqmTalkWith(trunk, station) != 0) {
    char text[300] = "";
    TqmGetLastErrMsg(text);
    std::printf("    the link is refused: %s\n", text);
    return false;
  }
  const BusLinkBlock* set = nullptr;
  const BusLinkBlock* caller = nullptr;
  const int32_t setHears = TqmGetChBusInfo(station, &set);
  const int32_t callerHears = TqmGetChBusInfo(trunk, &caller);
  if (set == nullptr || caller == nullptr) return false;
  std::printf("    TqmGetChBusInfo: channel %d (bus slot %d) hears %d; channel %d (bus slot %d) hears %d\n", station,
              set->BusSlot, setHears, trunk, caller->BusSlot, callerHears);
  // The two boards are joined by recording each side and playing it to the
  // other, as the simulator's boards of these models require.
  const uint64_t toSet = LineBytes(1, stationBoardCh), toCaller = LineBytes(0, trunk);
  LineSide::Voice(trunk);
  SimSourceTone(1, stationBoardCh, 1000, 0, 6000);
  PrintEvents(600);
  if (Stopped()) return false;
  std::printf("    in 0.6 s the set's line carried %llu bytes of the caller, the caller's line %llu of the set\n",
              static_cast<unsigned long long>(LineBytes(1, stationBoardCh) - toSet),
              static_cast<unsigned long long>(LineBytes(0, trunk) - toCaller));
  LineSide::Silence(trunk);
  SimSourceSilence(1, stationBoardCh);
  std::printf("  TqmClearChBusLink(%d): the link is cleared\n", trunk);
  if (TqmClearChBusLink(trunk) != 0) return false;
  std::printf("    TqmGetChBusInfo: channel %d hears %d, channel %d hears %d\n", station,
              TqmGetChBusInfo(station, nullptr), trunk, TqmGetChBusInfo(trunk, nullptr));
  std::printf("  the set is hung up\n");
  LineSide::Hook(stationBoardCh, 0);
  return AwaitState(station, S_CALL_STANDBY);
}

void Step(const char* text) { std::printf("  %s\n", text); }

bool IncomingCall(int32_t ch) {
  std::printf("\nIncoming call on channel %d\n", ch);
  Step("the exchange rings the line twice, with the caller's number and name in FSK between the rings");
  // 400 ms of ring, 1400 ms for the caller ID, and the second ring.
  LineSide::Ring(ch, "5551234", "ALICE");
  if (!AwaitState(ch, S_CALL_RINGING, 5000)) {
    LineSide::StopRing(ch);
    return false;
  }
  char number[256] = "", name[256] = "";
  TqmGetCallerId(ch, number);
  TqmGetCallerName(ch, name);
  std::printf("  TqmGetCallerId: %s, TqmGetCallerName: %s\n", number, name);
  Step("TqmPickup: the call is answered");
  if (TqmPickup(ch) != 0 || !AwaitState(ch, S_CALL_TALKING)) return false;
  PrintEvents(300);
  if (!PlayPrompt(ch)) return false;
  if (!RecordCaller(ch)) return false;
  if (!CollectCallerDigits(ch)) return false;
  if (!ConnectToStation(ch, 8, 0)) return false;
  Step("the far end hangs up: busy tone on the line");
  LineSide::Busy(ch);
  if (!AwaitState(ch, S_CALL_PENDING)) return false;
  LineSide::Silence(ch);
  const int32_t reason = TqmGetPendingReason(ch);
  std::printf("  pending reason %d %s\n", reason, PendingText(reason));
  Step("TqmHangup: the line is released");
  return TqmHangup(ch) == 0 && AwaitState(ch, S_CALL_STANDBY);
}

bool OutgoingCall(int32_t ch, const char* number) {
  std::printf("\nOutgoing call on channel %d to %s\n", ch, number);
  Step("TqmPickup and TqmAutoDial");
  if (TqmPickup(ch) != 0 || !AwaitState(ch, S_CALL_PICKUPED)) return false;
  if (TqmAutoDial(ch, number) != 0 || !AwaitState(ch, S_CALL_ANALOG_WAITDIALTONE)) return false;
  Step("dial tone (heard by the tone analyser): the number is dialled on the line");
  g_sinkBefore = SimSinkLength(0, ch);
  LineSide::DialTone(ch);
  if (!AwaitState(ch, S_CALL_ANALOG_WAITDIALRESULT, 10000)) return false;
  PrintDialledAudio(ch);
  Step("ring-back tone, 1 s on and 4 s off: counted after its first pause");
  LineSide::RingBack(ch);
  if (!AwaitState(ch, S_CALL_WAIT_REMOTE_PICKUP, 8000)) return false;
  Step("the called party answers: voice on the line");
  LineSide::Voice(ch);
  if (!AwaitState(ch, S_CALL_TALKING)) return false;
  LineSide::Silence(ch);
  std::printf("  TqmChkAutoDial: %s\n", AutoDialText(uint32_t(TqmChkAutoDial(ch))));
  PrintEvents(300);
  if (Stopped()) return false;
  Step("TqmHangup: the call is cleared");
  return TqmHangup(ch) == 0 && AwaitState(ch, S_CALL_STANDBY);
}

// The station board is board 1; its first line is application channel 8.
bool StationCall(int32_t ch, int32_t boardCh) {
  std::printf("\nRinging the set on station channel %d\n", ch);
  Step("TqmSetRingPeriod 400/600 ms, TqmStartRingWithCIDStr: ring, caller ID 5551234 for the caller-ID window");
  if (TqmSetRingPeriod(ch, 400, 600) != 0 || TqmStartRingWithCIDStr(ch, "5551234", 7, 600) != 0) return false;
  PrintEvents(2100);
  if (Stopped()) return false;
  uint32_t cycles = 0;
  const int32_t ringing = TqmCheckSendRing(ch, &cycles);
  std::printf("  TqmCheckSendRing: %s, %u ring cycles\n", ringing == 1 ? "ringing" : "not ringing", unsigned(cycles));
  Step("the set is lifted");
  LineSide::Hook(boardCh, 1);
  if (!AwaitState(ch, S_CALL_PICKUPED)) return false;
  Step("TqmStopRing");
  if (TqmStopRing(ch) != 0) return false;
  Step("a flash: on hook for 300 ms");
  LineSide::Hook(boardCh, 0);
  PrintEvents(300);
  if (Stopped()) return false;
  LineSide::Hook(boardCh, 1);
  PrintEvents(200);
  if (Stopped()) return false;
  std::printf("  TqmGetFlashCount: %d\n", TqmGetFlashCount(ch));
  Step("the set is hung up");
  LineSide::Hook(boardCh, 0);
  return AwaitState(ch, S_CALL_STANDBY);
}

// ---- Conference: three callers talk together for a moment ----

// The members of the group that the board hears now, as " ch 2 ch 3".
std::string SpeakingNow(const std::vector<int32_t>& members) {
  std::string text;
  for (int32_t ch : members) {
    uint16_t speaking = 0;
    if (TqmGetConfChInfo(ch, nullptr, nullptr, nullptr, &speaking, nullptr) == 0 && speaking != 0)
      text += " ch " + std::to_string(ch);
  }
  return text.empty() ? " nobody" : text;
}

// Prints who speaks whenever that changes, until it is `expected` (false
// after timeoutMs).
bool AwaitSpeakers(const std::vector<int32_t>& members, const std::string& expected, uint32_t timeoutMs = 5000) {
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  static std::string last;  // what was printed last, across calls
  for (;;) {
    const std::string now = SpeakingNow(members);
    if (now != last) std::printf("  speaking:%s\n", now.c_str());
    last = now;
    if (now == expected) return true;
    if (StopSignal != 0 || Clock::now() >= end) return false;
    PrintEvents(40);
  }
}

// A caller's voice: a steady tone of its own pitch and loudness.
void CallerTone(int32_t ch, int32_t freq, int32_t amplitude) { SimSourceTone(0, ch, freq, 0, amplitude); }

bool Conference(int32_t a, int32_t b, int32_t c) {
  std::printf("\nConference of channels %d, %d and %d\n", a, b, c);
  const std::vector<int32_t> members = {a, b, c};
  if (Stopped()) return false;
  const int32_t group = TqmCreateConfGroup(-1, -1, 2, -1);
  if (group < 0) return false;
  std::printf("  TqmCreateConfGroup: group %d, at most two heard at once\n", group);
  CallerTone(a, 500, 12000);
  CallerTone(b, 1100, 9000);
  CallerTone(c, 1700, 4000);
  for (int32_t ch : members) {
    if (Stopped()) break;
    if (TqmJoinConfGroup(group, ch, CONF_JOIN_VOICE, 0, 0, 0) != 0) return false;
  }
  bool ok = !Stopped();
  if (ok) {
    Step("TqmJoinConfGroup: all three join while they talk; the two loudest are heard");
    ok = AwaitSpeakers(members, " ch " + std::to_string(a) + " ch " + std::to_string(b));
  }
  if (!Stopped()) {
    std::printf("  channel %d falls silent, channel %d speaks up\n", a, c);
    LineSide::Silence(a);
    CallerTone(c, 1700, 12000);
    ok = ok && AwaitSpeakers(members, " ch " + std::to_string(b) + " ch " + std::to_string(c));
  }
  // Leaving the group is hanging up: also after a stop signal.
  for (int32_t ch : members) {
    LineSide::Silence(ch);
    ok = TqmExitConfGroup(ch, 1) == 0 && ok;
  }
  std::printf("  TqmExitConfGroup: the last member freed the group; %d groups left\n", TqmGetTotalConfGroup());
  return ok;
}

// ---- end of the conference block ----

// ---- SS1: a call between two channels of the E1 board ----

// The E1 board is board 2: its links 0 and 1 are wired to each other on the
// simulator's line cross-connect, so channel 16 (link 0) meets channel 18
// (link 1) on the same timeslot.
constexpr int32_t kE1Board = 2;

// The energy of what the channel's line brought in since sample from: the
// prompt played on the far end.
double HeardRms(int32_t board, int32_t boardCh, uint64_t from) {
  std::vector<int16_t> s(size_t(SimLineInLength(board, boardCh) - from));
  s.resize(SimLineInRead(board, boardCh, from, s.data(), uint32_t(s.size())));
  double sum = 0;
  for (int16_t v : s) sum += double(v) * v;
  return s.empty() ? 0 : std::sqrt(sum / double(s.size()));
}

bool Ss1Call(int32_t out, int32_t in) {
  std::printf("\nSS1 call from channel %d (PCM 0) to channel %d (PCM 1) over the line cross-connect\n", out, in);
  Step("both links report synchronisation; the channels exchange their idle signals");
  for (int32_t link = 0; link < 2; ++link) SimPcmLinkStatus(kE1Board, link, 0);
  if (!AwaitState(out, S_CALL_STANDBY) || !AwaitState(in, S_CALL_STANDBY)) return false;
  Step("TqmPickup and TqmAutoDial 2345: seizure, then the digits in compelled R2 signals");
  if (TqmPickup(out) != 0 || TqmAutoDial(out, "2345") != 0) return false;
  if (!AwaitState(in, S_CALL_RINGING, 10000) || !AwaitState(out, S_CALL_WAIT_REMOTE_PICKUP)) return false;
  char number[52] = "";
  TqmGetPhoNumStr(in, number);
  std::printf("  the called side received %s, KD %d; the calling side got KB %d\n", number, TqmGetKD(in),
              TqmGetKB(out));
  Step("TqmPickup on the called side: the call is answered");
  if (TqmPickup(in) != 0 || !AwaitState(out, S_CALL_TALKING)) return false;
  int32_t board = -1, outBoardCh = -1;
  if (TqmGetChHdInfo(out, &board, &outBoardCh) != 0) return false;
  SimSetLineInCapture(board, outBoardCh, 1);
  const uint64_t before = SimLineInLength(board, outBoardCh);
  if (!PlayPrompt(in)) return false;
  std::printf("  the calling side's line brought the prompt in at %.0f RMS\n", HeardRms(board, outBoardCh, before));
  Step("TqmHangup on the calling side: clear-forward; the called side hangs up too");
  if (TqmHangup(out) != 0 || !AwaitState(in, S_CALL_PENDING)) return false;
  const int32_t reason = TqmGetPendingReason(in);
  std::printf("  pending reason %d %s\n", reason, PendingText(reason));
  if (TqmHangup(in) != 0) return false;
  return AwaitState(out, S_CALL_STANDBY) && AwaitState(in, S_CALL_STANDBY);
}

// ---- end of the SS1 block ----

// ---- Fax: a two-page fax from one soft-fax channel to the other ----

// The pages of a TIFF file: its directories, in either byte order; -1 when
// it is no TIFF file.
int32_t TiffPages(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return -1;
  auto read = [f](uint32_t at, uint32_t size, uint8_t* out) {
    return std::fseek(f, long(at), SEEK_SET) == 0 && std::fread(out, 1, size, f) == size;
  };
  uint8_t head[8];
  int32_t pages = -1;
  if (read(0, 8, head) && head[0] == head[1] && (head[0] == 'I' || head[0] == 'M')) {
    const bool little = head[0] == 'I';
    auto word = [little](const uint8_t* b, int n) {
      uint32_t v = 0;
      for (int i = 0; i < n; ++i) v |= uint32_t(b[little ? i : n - 1 - i]) << (8 * i);
      return v;
    };
    uint32_t at = word(head + 4, 4);
    pages = 0;
    // A directory: its entry count, 12 bytes an entry, the next one's offset.
    for (uint8_t count[2], next[4]; at != 0 && pages < 1000 && read(at, 2, count); ++pages) {
      if (!read(at + 2 + 12 * word(count, 2), 4, next)) break;
      at = word(next, 4);
    }
  }
  std::fclose(f);
  return pages;
}

// The soft-fax board is board 3; the simulator wires its two channels'
// lines to each other, and one channel sends the demo's two-page TIFF to
// the other, which answers and writes it into a file in the working folder.
bool FaxCall(int32_t sender, int32_t receiver) {
  constexpr const char* kReceived = "vxqdemo_fax_received.tif";
  std::printf("\nFax from soft-fax channel %d to soft-fax channel %d over a wire between their lines\n", sender,
              receiver);
  if (Stopped()) return false;
  int32_t sendBoard = -1, sendBoardCh = -1, recvBoard = -1, recvBoardCh = -1;
  if (TqmGetChHdInfo(sender, &sendBoard, &sendBoardCh) != 0 || TqmGetChHdInfo(receiver, &recvBoard, &recvBoardCh) != 0) {
    return false;
  }
  Step("SimLineConnect: what each channel's modem sends, the other one hears");
  if (SimLineConnect(sendBoard, sendBoardCh, recvBoard, recvBoardCh) != 0) return false;
  g_faxSides[0] = FaxSide{sender, "sent"};
  g_faxSides[1] = FaxSide{receiver, "received"};
  TqmFaxSetID(sender, "5551234");
  TqmFaxSetID(receiver, "5556789");
  // Both sides offer error correction (ECM): the pages go out in frames,
  // each partial page confirmed after PPS.
  TqmFaxSetTransMode(sender, 1);
  TqmFaxSetTransMode(receiver, 1);
  bool ok = false;
  Step("TqmFaxStartReceive: the receiving channel answers into vxqdemo_fax_received.tif");
  if (TqmFaxStartReceive(receiver, kReceived) == 0) {
    Step("TqmFaxStartSend: the sending channel dials and sends vxqdemo_fax.tif, two pages");
    if (TqmFaxStartSend(sender, BundledFile("vxqdemo_fax.tif").c_str()) == 0) {
      ok = true;
    } else {
      char text[300] = "";
      TqmGetLastErrMsg(text);
      std::printf("    the send does not start: %s\n", text);
      TqmFaxStop(receiver);
    }
  }
  // Until both channels are idle again and have reported their end.
  const Clock::time_point end = Clock::now() + std::chrono::seconds(120);
  bool printedSpeed = false;
  for (;;) {
    if (Stopped()) return false;
    const bool idle = TqmGetChState(sender) == S_CALL_STANDBY && TqmGetChState(receiver) == S_CALL_STANDBY;
    if (idle && (!ok || (g_faxSides[0].end >= 0 && g_faxSides[1].end >= 0))) break;
    if (Clock::now() >= end) {
      std::printf("    the fax did not end in 120 s; it is stopped\n");
      TqmFaxStop(sender);
      TqmFaxStop(receiver);
      PrintEvents(3000);
      ok = false;
      break;
    }
    PrintEvents(40);
    // What the sending channel agreed with the other one, read while the fax runs.
    if (!printedSpeed && g_faxSides[0].pages > 0) {
      uint32_t direction = 0, fine = 0, ecm = 0;
      if (TqmFaxGetMode(sender, &direction, &fine, &ecm) == 1) {
        std::printf("  TqmFaxGetSpeed: %d (hundreds of bit/s), %s resolution, %s\n", TqmFaxGetSpeed(sender),
                    fine != 0 ? "fine" : "standard", ecm != 0 ? "with ECM" : "without ECM");
      }
      printedSpeed = true;
    }
  }
  SimLineConnect(sendBoard, sendBoardCh, -1, -1);
  char senderId[21] = "", receiverId[21] = "";
  TqmFaxGetID(sender, senderId);
  TqmFaxGetID(receiver, receiverId);
  // The identities come padded with spaces.
  auto trimmed = [](const char* id) {
    std::string s(id);
    const size_t a = s.find_first_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, s.find_last_not_of(' ') - a + 1);
  };
  std::printf("  TqmFaxGetID: the sender saw %s, the receiver %s\n", trimmed(senderId).c_str(),
              trimmed(receiverId).c_str());
  const int32_t sent = TqmFaxGetPages(sender), received = TqmFaxGetPages(receiver);
  std::printf("  TqmFaxGetPages: %d sent, %d received\n", sent, received);
  const int32_t sendEnd = TqmFaxCheckEnd(sender), receiveEnd = TqmFaxCheckEnd(receiver);
  std::printf("  TqmFaxCheckEnd: the sender %d, the receiver %d; TqmFaxGetFailReason: %d, %d\n", sendEnd, receiveEnd,
              TqmFaxGetFailReason(sender), TqmFaxGetFailReason(receiver));
  char where[PATH_MAX];
  const int32_t filePages = TiffPages(kReceived);
  if (realpath(kReceived, where) != nullptr) std::printf("  the fax is in %s (%d pages)\n", where, filePages);
  const bool done = g_faxSides[0].end == 1 && g_faxSides[1].end == 1;
  std::printf("  fax result: %s, %d of 2 pages sent and %d received\n", done ? "done" : "failed", sent, received);
  return ok && done && sent == 2 && received == 2 && filePages == 2;
}

// ---- end of the fax block ----

// ---- SIP: the driver calls itself over the loopback ----

// A key of the configuration's [SIP] section ("" when absent): the demo
// dials the address its own SIP stack listens on.
std::string SipKey(const std::string& config, const char* key) {
  FILE* f = std::fopen(config.c_str(), "r");
  if (f == nullptr) return "";
  std::string value;
  bool inSip = false;
  for (char line[512]; std::fgets(line, sizeof line, f) != nullptr;) {
    std::string text(line);
    text.erase(text.find_last_not_of(" \t\r\n") + 1);
    if (!text.empty() && text[0] == '[') {
      inSip = text == "[SIP]";
    } else if (inSip && text.rfind(key, 0) == 0) {
      // The first one counts, as for the driver; spaces around '=' are no part of it.
      const size_t eq = text.find_first_not_of(" \t", std::strlen(key));
      if (eq == std::string::npos || text[eq] != '=') continue;
      const size_t from = text.find_first_not_of(" \t", eq + 1);
      value = from == std::string::npos ? "" : text.substr(from);
      break;
    }
  }
  std::fclose(f);
  return value;
}

// The seconds of A-law audio in a WAV file the driver wrote (its data
// chunk), -1 when it cannot be read.
double WavSeconds(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return -1;
  uint8_t head[12];
  double seconds = -1;
  if (std::fread(head, 1, 12, f) == 12 && std::memcmp(head, "RIFF", 4) == 0) {
    for (uint8_t chunk[8]; std::fread(chunk, 1, 8, f) == 8;) {
      const uint32_t size = uint32_t(chunk[4]) | uint32_t(chunk[5]) << 8 | uint32_t(chunk[6]) << 16 |
                            uint32_t(chunk[7]) << 24;
      if (std::memcmp(chunk, "data", 4) == 0) {
        seconds = double(size) / 8000;
        break;
      }
      if (std::fseek(f, long(size + (size & 1)), SEEK_CUR) != 0) break;
    }
  }
  std::fclose(f);
  return seconds;
}

// The IP board's two SIP channels: the first only calls out
// (TqmSetAutoCallDirection), so the INVITE that the stack sends to its own
// address comes back to the same stack and rings the second, which
// answers; digits go across as RTP telephone events, the prompt as A-law
// RTP, recorded on the called side into a file in the working folder.
bool SipCall(int32_t out, int32_t in, const std::string& config) {
  constexpr const char* kRecording = "vxqdemo_sip_recording.wav";
  const std::string ip = SipKey(config, "LocalSipIp");
  const std::string port = SipKey(config, "LocalSipPort");
  const std::string target = "sip:300@" + (ip.empty() ? std::string("127.0.0.1") : ip) + ":" +
                             (port.empty() ? std::string("5060") : port);
  std::printf("\nSIP call from channel %d to channel %d over the loopback (%s)\n", out, in, target.c_str());
  if (Stopped()) return false;
  Step("TqmSetAutoCallDirection: the calling channel takes no incoming call");
  if (TqmSetAutoCallDirection(out, 1, 1) != 0) return false;
  std::printf("  TqmPickup and TqmAutoDial %s: the INVITE goes to the stack's own address\n", target.c_str());
  if (TqmPickup(out) != 0 || TqmAutoDial(out, target.c_str()) != 0) {
    char text[300] = "";
    TqmGetLastErrMsg(text);
    std::printf("    the call does not start: %s\n", text);
    return false;
  }
  if (!AwaitState(in, S_CALL_RINGING, 10000) || !AwaitState(out, S_CALL_WAIT_REMOTE_PICKUP, 10000)) return false;
  char caller[256] = "", called[52] = "";
  TqmGetCallerId(in, caller);
  TqmGetPhoNumStr(in, called);
  std::printf("  the called side rings (180 Ringing): from %s, to %s\n", caller, called);
  Step("TqmPickup on the called side: 200 OK, the caller's ACK, RTP both ways");
  if (TqmPickup(in) != 0 || !AwaitState(in, S_CALL_TALKING, 10000) || !AwaitState(out, S_CALL_TALKING, 10000)) {
    return false;
  }
  std::printf("  TqmChkAutoDial: %s\n", AutoDialText(uint32_t(TqmChkAutoDial(out))));
  Step("TqmTxDtmf 159#: the digits go across as RTP telephone events");
  if (TqmTxDtmf(out, "159#") != 0) return false;
  char digits[100] = "";
  const Clock::time_point end = Clock::now() + std::chrono::seconds(5);
  while (TqmGetDtmfStr(in, digits) < 4 && Clock::now() < end) {
    PrintEvents(20);
    if (Stopped()) return false;
  }
  PrintEvents(20);
  std::printf("  TqmGetDtmfStr: the called side received \"%s\"\n", digits);
  Step("TqmRecToFile on the called side into vxqdemo_sip_recording.wav; the calling side plays the prompt");
  if (TqmRecToFile(in, kRecording, TQM_FORMAT_ALAW, 0, 0, 5000, TQM_REC_LIMIT_TIME) != 0) {
    char text[300] = "";
    TqmGetLastErrMsg(text);
    std::printf("    the recording does not start: %s\n", text);
    return false;
  }
  const bool played = PlayPrompt(out, "the called side");
  PrintEvents(200);  // the last packets on their way
  TqmStopRecToFile(in);
  PrintEvents(100);
  if (Stopped() || !played) return false;
  char where[PATH_MAX];
  const double seconds = WavSeconds(kRecording);
  if (realpath(kRecording, where) != nullptr) {
    std::printf("  the called side's recording is in %s (%.1f s, A-law WAV)\n", where, seconds);
  }
  Step("TqmHangup on the calling side: BYE");
  if (TqmHangup(out) != 0 || !AwaitState(in, S_CALL_PENDING)) return false;
  const int32_t reason = TqmGetPendingReason(in);
  std::printf("  pending reason %d %s\n", reason, PendingText(reason));
  Step("TqmHangup on the called side: the channel is free again");
  if (TqmHangup(in) != 0 || !AwaitState(in, S_CALL_STANDBY) || !AwaitState(out, S_CALL_STANDBY)) return false;
  const bool done = std::strcmp(digits, "159#") == 0 && seconds >= 1.5;
  std::printf("  SIP call result: %s, the called side received %s and recorded %.1f s of the prompt\n",
              done ? "done" : "failed", digits[0] != '\0' ? digits : "no digits", seconds);
  return done;
}

// ---- end of the SIP block ----

bool RunCalls(const std::string& config) {
  uintptr_t setting[TQM_EVSET_COUNT] = {TQM_EVENT_POLLING, 0, 0, 0, 0};
  if (TqmSetEvent(TQM_ALL_EVENTS, -1, 1, setting) != 0) return false;
  // Not among the defaults: the digits as they come, the pages of a fax.
  for (const uint16_t code : {E_CHG_RxPhoNumBuf, E_CHG_FaxPages, E_PROC_FaxEnd, E_PROC_FaxDcnTag, E_CHG_RcvDTMF}) {
    if (TqmSetEvent(code, -1, 1, setting) != 0) return false;
  }
  const int32_t outgoing = TqmSearchIdleCallOutCh(SEARCH_ANALOG_CH, 0);  // channel 0
  // After a stop signal no further call starts.
  const bool in = !Stopped() && IncomingCall(outgoing + 1);
  const bool out = !Stopped() && OutgoingCall(outgoing, "5551234");
  const bool station = !Stopped() && StationCall(8, 0);
  const bool conference = !Stopped() && Conference(2, 3, 4);
  const bool ss1 = !Stopped() && Ss1Call(16, 18);
  const bool fax = !Stopped() && FaxCall(20, 21);
  const bool sip = !Stopped() && SipCall(22, 23, config);
  return in && out && station && conference && ss1 && fax && sip;
}

// After a stop signal: every trunk off its idle state is hung up, every set
// that rings stops ringing; the close does the rest.
void HangUpWhatIsUp() {
  const int32_t channels = TqmGetMaxCh();
  for (int32_t ch = 0; ch < channels; ++ch) {
    const int32_t type = TqmGetChType(ch);
    if (type == SOFTFAX_CH) {
      if (TqmGetChState(ch) != S_CALL_STANDBY) {
        std::printf("  TqmFaxStop(%d)\n", ch);
        TqmFaxStop(ch);
      }
    } else if (type == STATION_CH || type == STATION2_CH) {
      uint32_t cycles = 0;
      if (TqmCheckSendRing(ch, &cycles) == 1) {
        std::printf("  TqmStopRing(%d)\n", ch);
        TqmStopRing(ch);
      }
    } else if (TqmGetChState(ch) != S_CALL_STANDBY && TqmGetChState(ch) != S_CALL_OFFLINE) {
      std::printf("  TqmHangup(%d)\n", ch);
      TqmHangup(ch);
    }
  }
}

// A file the demo brings along (its configuration, the prompt): beside the
// program in the build tree, in the data folder once installed.
std::string BundledFile(const char* name) {
  char dir[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", dir, sizeof dir - 1);
  if (n <= 0) return name;
  dir[n] = '\0';
  std::string bin(dir);
  bin.erase(bin.rfind('/') + 1);
  std::string file = bin + name;
  if (access(file.c_str(), R_OK) != 0) file = bin + VXQ_DEMO_CONFIG_DIR "/" + name;
  char clean[PATH_MAX];
  return realpath(file.c_str(), clean) != nullptr ? clean : file;
}

// The configuration to start with, as an absolute path: the driver takes a
// relative name relative to the program's folder, a command line relative to
// the working directory. Without an argument, the bundled one.
std::string ConfigPath(int argc, char** argv) {
  if (argc > 1) {
    char dir[PATH_MAX];
    const std::string given = argv[1];
    if (given.empty() || given[0] == '/' || getcwd(dir, sizeof dir) == nullptr) return given;
    return std::string(dir) + "/" + given;
  }
  return BundledFile("ZkConfig.ini");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string configPath = ConfigPath(argc, argv);
  const char* config = configPath.c_str();
  // Lines as they happen, also into a pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  CatchStopSignals();
  std::printf("vxq_j8 driver demo: starting with %s\n\n", config);
  const int32_t started = TqmStartCti(config, nullptr);
  if (started != 0) {
    char text[300] = "";
    TqmGetLastErrMsg(text);
    std::fprintf(stderr, "start failed (%d): %s\n", started, text);
    return 1;
  }
  DllVersionInfo version{};
  if (TqmGetDllVersion(&version) == 0) {
    std::printf("Library version %d.%d.%d.%d\n", version.major, version.minor, version.build, version.revision);
  }
  PrintBoards();
  PrintChannels();
  const bool calls = RunCalls(configPath);
  if (Stopped()) {
    std::printf("\nStopping on signal %d: hanging up what is up\n", int(StopSignal));
    HangUpWhatIsUp();
  }
  TqmCloseCti();
  std::printf("\nDriver closed.\n");
  if (Stopped()) {
    std::printf("Stopped by signal %d.\n", int(StopSignal));
    return 128 + StopSignal;
  }
  return calls ? 0 : 1;
}
