// What the channel resources need of tones, DTMF and signal detection, which
// is not built yet: the per-board set-up of each engine's channel blocks.
// With the engines absent there is nothing to set up; the subsystem's own
// files replace these.
#pragma once

#include <cstdint>
#include <string>

namespace vxq {

void InitTxDtmf(uint32_t board);
void InitTxTone(uint32_t board);
void InitToneAnalyzer(uint32_t board);
void InitAmd(uint32_t board);
void InitRingDetect(uint32_t board);
void InitVoiceDetect(uint32_t board);  // so far the copy of RelativeEngyHookDetect
void InitEchoCanceller(uint32_t board);
void InitRxDtmf(uint32_t board);

}  // namespace vxq

// ---- What call control needs of the engines while they are absent ----
//
// The ring detector, the tone analyser, the DTMF sender and the voice and
// answering-machine detectors keep, per channel, the few words the call
// machines read and write. Until the engines exist these words live here and
// tests or the simulator drive the engines' outcomes through them: a ring
// counted, a tone result handed to the call machine, digits sent.

namespace vxq {

struct ChannelRecord;

struct SignalChState {
  // ring detector
  uint32_t CallerIdStyle = 0;   // 1: caller ID through the board's receiver, 0: as DTMF
  uint32_t RingOn = 0;          // ring signal present now
  uint16_t RingOnTicks = 0;     // length of the present burst
  uint16_t RingQuietTicks = 0;  // ticks since the last burst ended
  uint16_t RingCount = 0;       // bursts of the present ringing, 0 once it ended
  uint16_t RingsToRinging = 2;
  uint16_t CallBackRingCount = 0;
  uint16_t TotalRingCount = 0;
  uint32_t PickupPending = 0;
  uint32_t ActualPickup = 0;
  uint32_t PickupNow = 0;  // TqmSetPickupNow; nothing reads it
  // DTMF send and receive
  uint32_t RxDtmfOn = 0;
  std::string TxPending;    // digits handed to the sender, not yet sent
  std::string TxSent;       // digits sent so far
  uint32_t HoldTxDtmf = 0;  // tests: keep digits pending until released
  // tone sending
  uint32_t ToneSends = 0;    // SendTone calls
  uint32_t LastToneType = 0;
  // voice detection and answering-machine detection
  uint32_t BargeIn = 0;
  uint8_t BargeInSens = 0;  // the sensitivity the board last took
};

// The channel's words; created on first use, never moved.
SignalChState& SignalState(const ChannelRecord* ch);
// Back to the set-up state of a channel whose record was (re)built.
void ResetSignalState(const ChannelRecord* ch);

// Ring detector (per tick, event 34): counts the board's ring bursts (on a
// recording line the line-voltage ring swing) and carries out a pending
// analog pick-up once no ring signal is present.
void RingDetectOnTimer(ChannelRecord* ch, uint32_t event);
void StartChRingDetect(ChannelRecord* ch);
// Ring detection off until StartChRingDetect: no burst in progress, the
// ring service flag cleared.
void StopChRingDetect(ChannelRecord* ch);
void ClearCallerId(ChannelRecord* ch);
void ClearCallerIdEx(ChannelRecord* ch);

// Tone analyser (tone_analyser.h): the start, close and clears the call
// modules use.
void ClearToneAnalyzeResult(ChannelRecord* ch);
void Clear2ndToneAnalyzeResult(ChannelRecord* ch);
void StartToneAnalyze(ChannelRecord* ch, uint32_t lock);
void CloseToneAnalyze(ChannelRecord* ch, uint32_t lock);
void ClearVocF1Flag(ChannelRecord* ch);
void ClearVocF2Flag(ChannelRecord* ch);

// DTMF.
void EnableRxDtmf(ChannelRecord* ch, uint32_t on);
void ClearRxDtmfBuf(ChannelRecord* ch);
void ClearRxMfBuf(ChannelRecord* ch);  // empties the MF receive ring
void CancelWaitDtmf(ChannelRecord* ch);
void AppendTxDtmf(ChannelRecord* ch, const char* text);
// Bytes the DTMF transmit ring can still take.
uint32_t TxDtmfFreeSpace(const ChannelRecord* ch);
uint32_t IsTxDtmfDone(const ChannelRecord* ch);
void TxDtmfProc(ChannelRecord* ch, uint32_t event);  // 34 tick, 37 stop
// 1, or 0 with error 3 when the text holds a flash character the channel cannot send.
uint32_t CheckTxFlashChars(ChannelRecord* ch, const char* text, uint32_t count);
void StopTxTone(ChannelRecord* ch, uint32_t lock);
// Starts a tone (type 0: continuous, the dial tone) with on and off times in
// ms; lock 0 means the caller holds ChOperationLock. Until the tone sender
// exists only the request is kept (ToneSends, LastToneType).
void SendTone(ChannelRecord* ch, uint32_t type, uint32_t onMs, uint32_t offMs, uint32_t lock);

// FSK echo cancelling, kept by the hardware layer: it takes only whether
// the value is above 0.
void SetFskEchoCancDelay(ChannelRecord* ch, int32_t value);
int32_t GetFskEchoCancDelay(const ChannelRecord* ch);

// Voice and answering-machine detection.
void StartPickupAnalyze(ChannelRecord* ch);
void ClearAmdResult(ChannelRecord* ch);
void StartAmd(ChannelRecord* ch);
// Barge-in sensitivity: board command 16 with the value; the channel keeps
// its low byte when the board took it. Returns the command's result
// (non-zero: taken).
int32_t SetBargeInSens(ChannelRecord* ch, uint16_t sens);
// The sensitivity the board last took (0 before any).
uint16_t GetBargeInSens(const ChannelRecord* ch);

}  // namespace vxq
