// The main job for a new user: starts the driver on the simulated boards of
// the bundled configuration, shows the boards and the application channels,
// runs two calls on the simulated analog trunks (an incoming call answered,
// the caller's digits collected, cleared by the far end; an outgoing call
// dialled on the line and answered) and one
// on a station line (the set rung with a caller ID, answered, a flash, hung
// up) while it prints the channel states and events as they happen, and
// closes the driver again. It uses only the public interface, as any application would;
// the line side of the calls (ringing, tones) is played through the
// simulator's own control functions.
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "vxq_j8/vxq_j8.h"

namespace {

const char* ChTypeText(int32_t type) {
  switch (type) {
    case 0:
      return "analog trunk";
    case 1:
      return "analog station";
    case 2:
      return "analog station 2";
    case 3:
      return "recording line";
    case 4:
      return "SS1";
    case 5:
      return "fax";
    case 6:
      return "TUP";
    case 7:
      return "ISDN user side";
    case 8:
      return "ISDN network side";
    case 9:
      return "soft fax";
    case 10:
      return "ring line";
    case 11:
      return "ISUP";
    case 12:
      return "tapped station";
    case 13:
      return "E&M trunk";
    case 14:
      return "virtual";
    case 15:
      return "H.323";
    case 16:
      return "SIP";
    case 17:
      return "IP media";
    case 21:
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
    default:
      return "?";
  }
}

const char* AutoDialText(uint32_t state) {
  static const char* const kNames[] = {"DIAL_STANDBY",       "DIAL_DIALING",      "DIAL_ECHOTONE", "DIAL_NO_DIALTONE",
                                       "DIAL_BUSYTONE",      "DIAL_ECHO_NOVOICE", "DIAL_NOVOICE",  "DIAL_VOICE",
                                       "DIAL_VOICEF1",       "DIAL_VOICEF2",      "DIAL_NOANSWER", "DIAL_FAILURE",
                                       "DIAL_INVALID_PHONUM"};
  return state < sizeof kNames / sizeof kNames[0] ? kNames[state] : "?";
}

// The line side: the simulator the driver loaded for the boards, found
// beside the library.
// The control functions used here, as the simulator exports them.
struct LineSide {
  int32_t (*SetRing)(int32_t board, int32_t channel, int32_t on) = nullptr;
  int32_t (*SetHook)(int32_t board, int32_t channel, int32_t offHook) = nullptr;
  uint64_t (*ToneReport)(int32_t board, int32_t channel, int32_t report, const void* data, uint16_t length) = nullptr;

  bool Open() {
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&TqmStartCti), &self) == 0 || self.dli_fname == nullptr) return false;
    std::string path = self.dli_fname;
    path = path.substr(0, path.find_last_of('/') + 1) + "libvxqhw_pci.so";
    void* module = dlopen(path.c_str(), RTLD_NOW);
    if (module == nullptr) return false;
    SetRing = reinterpret_cast<decltype(SetRing)>(dlsym(module, "SimSetRing"));
    ToneReport = reinterpret_cast<decltype(ToneReport)>(dlsym(module, "SimToneReport"));
    SetHook = reinterpret_cast<decltype(SetHook)>(dlsym(module, "SimSetHook"));
    return SetRing != nullptr && ToneReport != nullptr && SetHook != nullptr;
  }

  // What the tone analyser makes of the line, as the simulator reports it.
  void Tone(int32_t ch, uint8_t callEvent) { ToneReport(0, ch, 40, &callEvent, 1); }
};

// ---- Digits: the caller's keys collected with wait-DTMF, the outgoing
// number dialled on the line ----

// The simulator's keypad on the far end and the audio the board sent.
struct DigitLine {
  int32_t (*SourceDtmf)(int32_t board, int32_t channel, const char* digits, uint32_t onMs, uint32_t offMs,
                        int32_t level) = nullptr;
  uint64_t (*SinkLength)(int32_t board, int32_t channel) = nullptr;

  bool Open() {
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&TqmStartCti), &self) == 0 || self.dli_fname == nullptr) return false;
    std::string path = self.dli_fname;
    path = path.substr(0, path.find_last_of('/') + 1) + "libvxqhw_pci.so";
    void* module = dlopen(path.c_str(), RTLD_NOW);
    if (module == nullptr) return false;
    SourceDtmf = reinterpret_cast<decltype(SourceDtmf)>(dlsym(module, "SimSourceDtmf"));
    SinkLength = reinterpret_cast<decltype(SinkLength)>(dlsym(module, "SimSinkLength"));
    return SourceDtmf != nullptr && SinkLength != nullptr;
  }
};

DigitLine g_digits;
uint64_t g_sinkBefore = 0;

// The digit events, printed by PrintEvents; false for other events.
bool PrintDigitEvent(const PlainEventRecord& e) {
  if (e.wEvent == E_PROC_WaitDTMF) {
    std::printf("    event ch %d: E_PROC_WaitDTMF %u\n", e.nReference, unsigned(e.dwParam));
  } else if (e.wEvent == E_PROC_SendDTMF) {
    std::printf("    event ch %d: E_PROC_SendDTMF %u (the number is out)\n", e.nReference, unsigned(e.dwParam));
  } else {
    return false;
  }
  return true;
}

void PrintEvents(uint32_t ms);
void Step(const char* text);

// The caller presses 1 2 3 #; the digits are collected until the '#'.
bool CollectCallerDigits(int32_t ch) {
  Step("the caller presses 1 2 3 #; TqmSetWaitDtmf collects up to '#'");
  if (g_digits.SourceDtmf == nullptr || TqmSetWaitDtmf(ch, 5, 10, '#', 0) != 0) return false;
  g_digits.SourceDtmf(0, ch, "123#", 100, 100, -10);
  char digits[64] = "";
  for (int i = 0; i < 400 && TqmChkWaitDtmf(ch, digits) == 0; ++i) PrintEvents(20);
  const int32_t state = TqmChkWaitDtmf(ch, digits);
  std::printf("  TqmChkWaitDtmf: %d, digits \"%s\"\n", state, digits);
  return state == 2;
}

// What the board sent on the line while dialling.
void PrintDialledAudio(int32_t ch) {
  if (g_digits.SinkLength == nullptr) return;
  const uint64_t bytes = g_digits.SinkLength(0, ch) - g_sinkBefore;
  std::printf("  the line carried %llu ms of DTMF (A-law, 8000 bytes a second)\n",
              static_cast<unsigned long long>(bytes / 8));
}

// ---- end of the digits block ----

using Clock = std::chrono::steady_clock;

// Prints the events that arrive within ms milliseconds.
void PrintEvents(uint32_t ms) {
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return;
    PlainEventRecord e{};
    if (TqmWaitForEvent(uint32_t(left), &e) != 0) return;
    if (e.wEvent == E_CHG_ChState) {
      std::printf("    event ch %d: E_CHG_ChState %s -> %s\n", e.nReference, CallStateText(int32_t(e.dwParam >> 16)),
                  CallStateText(int32_t(e.dwParam & 0xFFFF)));
    } else if (e.wEvent == E_PROC_AutoDial) {
      std::printf("    event ch %d: E_PROC_AutoDial %s\n", e.nReference, AutoDialText(e.dwParam));
    } else if (e.wEvent == E_SYS_ActualPickup) {
      std::printf("    event ch %d: E_SYS_ActualPickup (the line is taken)\n", e.nReference);
    } else if (e.wEvent == E_CHG_HookState) {
      std::printf("    event ch %d: E_CHG_HookState %s\n", e.nReference, e.dwParam != 0 ? "off hook" : "on hook");
    } else if (e.wEvent == E_CHG_FlashCount) {
      std::printf("    event ch %d: E_CHG_FlashCount %u\n", e.nReference, unsigned(e.dwParam));
    } else {
      PrintDigitEvent(e);
    }
  }
}

// Prints events until the channel is in the state; false after timeoutMs.
bool AwaitState(int32_t ch, int32_t state, uint32_t timeoutMs = 3000) {
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (TqmGetChState(ch) != state) {
    if (Clock::now() >= end) {
      std::printf("    channel %d did not reach %s (it is in %s)\n", ch, CallStateText(state),
                  CallStateText(TqmGetChState(ch)));
      return false;
    }
    PrintEvents(20);
  }
  PrintEvents(20);
  return true;
}

void Step(const char* text) { std::printf("  %s\n", text); }

bool IncomingCall(LineSide& line, int32_t ch) {
  std::printf("\nIncoming call on channel %d\n", ch);
  Step("the exchange rings the line twice");
  for (int burst = 0; burst < 2; ++burst) {
    line.SetRing(0, ch, 1);
    PrintEvents(400);
    line.SetRing(0, ch, 0);
    PrintEvents(400);
  }
  if (!AwaitState(ch, S_CALL_RINGING)) return false;
  Step("TqmPickup: the call is answered");
  if (TqmPickup(ch) != 0 || !AwaitState(ch, S_CALL_TALKING)) return false;
  PrintEvents(300);
  if (!CollectCallerDigits(ch)) return false;
  Step("the far end hangs up: busy tone on the line");
  line.Tone(ch, 9);
  if (!AwaitState(ch, S_CALL_PENDING)) return false;
  std::printf("  pending reason %d\n", TqmGetPendingReason(ch));
  Step("TqmHangup: the line is released");
  return TqmHangup(ch) == 0 && AwaitState(ch, S_CALL_STANDBY);
}

bool OutgoingCall(LineSide& line, int32_t ch, const char* number) {
  std::printf("\nOutgoing call on channel %d to %s\n", ch, number);
  Step("TqmPickup and TqmAutoDial");
  if (TqmPickup(ch) != 0 || !AwaitState(ch, S_CALL_PICKUPED)) return false;
  if (TqmAutoDial(ch, number) != 0 || !AwaitState(ch, S_CALL_ANALOG_WAITDIALTONE)) return false;
  Step("dial tone: the number is dialled on the line");
  if (g_digits.SinkLength != nullptr) g_sinkBefore = g_digits.SinkLength(0, ch);
  line.Tone(ch, 8);
  if (!AwaitState(ch, S_CALL_ANALOG_WAITDIALRESULT, 10000)) return false;
  PrintDialledAudio(ch);
  Step("ring-back tone");
  line.Tone(ch, 10);
  if (!AwaitState(ch, S_CALL_WAIT_REMOTE_PICKUP)) return false;
  Step("the called party answers");
  line.Tone(ch, 13);
  if (!AwaitState(ch, S_CALL_TALKING)) return false;
  std::printf("  TqmChkAutoDial: %s\n", AutoDialText(uint32_t(TqmChkAutoDial(ch))));
  PrintEvents(300);
  Step("TqmHangup: the call is cleared");
  return TqmHangup(ch) == 0 && AwaitState(ch, S_CALL_STANDBY);
}

// The station board is board 1; its first line is application channel 8.
bool StationCall(LineSide& line, int32_t ch, int32_t boardCh) {
  std::printf("\nRinging the set on station channel %d\n", ch);
  Step("TqmSetRingPeriod 400/600 ms, TqmStartRingWithCIDStr: ring, caller ID 5551234 for the caller-ID window");
  if (TqmSetRingPeriod(ch, 400, 600) != 0 || TqmStartRingWithCIDStr(ch, "5551234", 7, 600) != 0) return false;
  PrintEvents(2100);
  uint32_t cycles = 0;
  const int32_t ringing = TqmCheckSendRing(ch, &cycles);
  std::printf("  TqmCheckSendRing: %s, %u ring cycles\n", ringing == 1 ? "ringing" : "not ringing", unsigned(cycles));
  Step("the set is lifted");
  line.SetHook(1, boardCh, 1);
  if (!AwaitState(ch, S_CALL_PICKUPED)) return false;
  Step("TqmStopRing");
  if (TqmStopRing(ch) != 0) return false;
  Step("a flash: on hook for 300 ms");
  line.SetHook(1, boardCh, 0);
  PrintEvents(300);
  line.SetHook(1, boardCh, 1);
  PrintEvents(200);
  std::printf("  TqmGetFlashCount: %d\n", TqmGetFlashCount(ch));
  Step("the set is hung up");
  line.SetHook(1, boardCh, 0);
  return AwaitState(ch, S_CALL_STANDBY);
}

bool RunCalls() {
  LineSide line;
  g_digits.Open();
  if (!line.Open()) {
    std::printf("\nThe simulated line side is not reachable: no call shown.\n");
    return false;
  }
  uintptr_t setting[TQM_EVSET_COUNT] = {TQM_EVENT_POLLING, 0, 0, 0, 0};
  if (TqmSetEvent(TQM_ALL_EVENTS, -1, 1, setting) != 0) return false;
  const int32_t outgoing = TqmSearchIdleCallOutCh(SEARCH_ANALOG_CH, 0);  // channel 0
  const bool in = IncomingCall(line, outgoing + 1);
  const bool out = OutgoingCall(line, outgoing, "5551234");
  const bool station = StationCall(line, 8, 0);
  return in && out && station;
}

}  // namespace

int main(int argc, char** argv) {
  // The bundled configuration lies beside the program.
  const char* config = argc > 1 ? argv[1] : "ZkConfig.ini";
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
  const bool calls = RunCalls();
  TqmCloseCti();
  std::printf("\nDriver closed.\n");
  return calls ? 0 : 1;
}
