// The fax engine: [Fax], the start-up and close of every fax channel's
// record and of the page-file timer, the per-tick step, the fax state
// setter with its events, and the status texts and failure reasons.
//
// FaxEngineStep runs on the board poll thread for every channel whose
// FaxChFlag is set, on every third board tick (a fax tick); it moves a
// running fax by at most one exchange with the channel's modem. The
// receiver's and the sender's phases are fax_receiver.cpp and
// fax_sender.cpp, the modem dialogue fax_modem_dialogue.h, the page-file
// commands and their timer fax_file_commands.h.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/timer.h"
#include "vxq_j8/fax_api.h"

namespace vxq {

struct ChannelRecord;
struct FaxRecord;

// [Fax], read once at start-up; no value is validated.
struct FaxConfig {
  uint32_t SendMode = 0;
  uint32_t RcvDisTime = 4;
  uint32_t FaxEcmMode = 1;
  uint32_t ResendForRTN = 0;
  uint32_t ResetRcvForRTN = 0;
  uint32_t KeepPageForRTN = 1;
  uint32_t PercentageForRTN = 30;
};
extern FaxConfig FaxSettings;
// The highest speed offered or accepted, for every fax channel; also set
// by TqmFaxSetMaxSpeed at any time.
extern std::atomic<uint32_t> FaxMaxSpeed;
// [Fax] FaxStateEvn: board message 32 also posts event 4.
extern uint32_t FaxStateEvn;

// Fax states (the channel's ChState) and what a phase returns to stay.
inline constexpr uint32_t kFaxRound = 50;
inline constexpr uint32_t kFaxPhaseB = 52;
inline constexpr uint32_t kFaxSendDcs = 53;
inline constexpr uint32_t kFaxTrain = 54;
inline constexpr uint32_t kFaxPhaseC = 55;
inline constexpr uint32_t kFaxPhaseD = 56;
inline constexpr uint32_t kFaxNextPage = 57;
inline constexpr uint32_t kFaxAllSent = 58;
inline constexpr uint32_t kFaxPhaseE = 59;
inline constexpr uint32_t kFaxReset = 60;
inline constexpr uint32_t kFaxInit = 61;
inline constexpr uint32_t kFaxRcvDcs = 62;
inline constexpr uint32_t kFaxSendFtt = 63;
inline constexpr uint32_t kFaxSendCfr = 64;
inline constexpr uint32_t kFaxSendPps = 65;
inline constexpr uint32_t kFaxRepeatEcmPage = 67;
inline constexpr uint32_t kFaxCtcCtr = 68;
inline constexpr uint32_t kFaxSendPpr = 69;
inline constexpr uint32_t kFaxEorErr = 300;
inline constexpr uint32_t kFaxRnrRr = 301;
inline constexpr uint32_t kFaxRtn = 302;

// What a reason means, for logs ("?" for numbers without a reason).
const char* FaxFailReasonText(int32_t reason);

// The status texts of SetFaxStatusText, 0..48.
inline constexpr int kFaxStatusTexts = 49;
const char* FaxStatusText(int n);

// Start-up and close.
bool ReadFaxConfig(const char* file);
// 1 started, 0 when it already was.
int32_t InitFaxEngine();
void CloseFaxEngine();
// The page-file timer: started by InitFaxEngine when a fax channel exists
// (period 500 ms, resolution 300 ms), through a pointer tests replace.
extern plat::TimerId (*CreateFaxFileTimer)(uint32_t periodMs, uint32_t resolutionMs, plat::TimerCallback callback,
                                           uintptr_t user, bool periodic);
extern plat::TimerId FaxTimerId;
uint32_t FaxChannelCount();

// Per fax tick.
void FaxEngineStep(ChannelRecord* ch);

// Shared by the phases and the exports.
void SetFaxState(ChannelRecord* ch, uint32_t state);
void SetFaxStatusText(FaxRecord& f, int n);
// A formatted line into StatusText.
void FormatFaxStatus(FaxRecord& f, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// The end result of a fax: 0..3, consuming ResultPending and FailFlag.
// running: a fax runs (the check export), or, for the engine's end, its
// side's done flag is set.
uint32_t FaxEndResult(FaxRecord& f, bool running);

}  // namespace vxq
