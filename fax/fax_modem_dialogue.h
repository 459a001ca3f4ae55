// The layer both fax directions share on top of the channel's class-1
// modem: speed codes and the modem commands of the two channel types (AT
// text on FAX_CH, one letter on SOFTFAX_CH), the non-blocking command and
// reply exchange, the V.21 frame reader, step timers and moves, the retry
// operations and the per-call resets, and the two states both directions
// run, S_FAX_Init and S_FAX_Reset (fax_call_states.cpp).
//
// Everything runs on the board poll thread, one fax tick at a time; every
// time-out counts fax ticks of the channel's board (its tick counter / 3).
#pragma once

#include <cstdint>

namespace vxq {

struct ChannelRecord;
struct FaxRecord;
struct EcmBlock;

// What FaxModemCommand and the phases return: stay (kFaxRound), success,
// failure.
inline constexpr int32_t kFaxDialogueOk = 1;
inline constexpr int32_t kFaxDialogueWait = 50;
inline constexpr int32_t kFaxDialogueFail = 60;

inline constexpr uint8_t kFaxDle = 0x10;
inline constexpr uint8_t kFaxEtx = 0x03;

// Speed codes (rate in hundreds of bit/s, + 1 for the second modulation).
struct FaxSpeedInfo {
  uint32_t code;
  uint8_t rateBits;    // T.30 bits 11-14 read as b11 b12 b13 b14 (b11 the highest)
  uint32_t longCode;   // the modem code of the long-training column
  uint32_t shortCode;  // ... of the short-training column
};
const FaxSpeedInfo* FaxSpeedOf(uint32_t code);
// The speed code of DCS rate bits (b11 b12 b13 b14); 0 when none has them.
uint32_t FaxSpeedOfRateBits(uint8_t bits);

// The commands without a number.
enum class FaxCmd { kAnswer, kDial, kRecvFrames, kSendFrames, kRecvSilence, kSendSilence, kStopRecv, kHangUp };
// The command's text for the channel type: "ATA\r" on FAX_CH, "A" on
// SOFTFAX_CH; "ATZ\r" has no letter ("" on SOFTFAX_CH).
const char* FaxCommandText(uint32_t chType, FaxCmd cmd);
// AT+FRM / AT+FTM (or the letter) for a speed code in the long or the
// short column, into out (30 bytes).
void FaxRateCommand(uint32_t chType, bool transmit, uint32_t speed, bool longColumn, char* out);
// The same into the record's AtCommand.
void BuildRateCommand(ChannelRecord* ch, bool transmit, bool longColumn);

// One command and its reply (command null: listen only). 1 when the
// success text came, 50 while waiting, 60 for the failure text or the
// time-out (fax ticks).
int32_t FaxModemCommand(ChannelRecord* ch, const char* command, const char* success, const char* failure,
                        uint32_t timeout);
// The V.21 frame reader: 1 a whole frame is in Frame (Step advanced), 0
// waiting, -1 time-out or a frame over 68 bytes.
int32_t ReadFaxFrame(ChannelRecord* ch);
// Sets FrameLen, the write position and DlePending to 0.
void PrepareFaxFrame(FaxRecord& f);

// The modem's bytes.
void WriteModemText(ChannelRecord* ch, const char* text);
void WriteModemBytes(ChannelRecord* ch, const uint8_t* data, uint32_t length);
void WriteModemByte(ChannelRecord* ch, uint8_t byte);
// One received byte; false when none is waiting.
bool ReadModemByte(ChannelRecord* ch, uint8_t* byte);
// Up to length bytes; how many.
int32_t ReadModemBytes(ChannelRecord* ch, uint8_t* buffer, uint32_t length);
void ClearModemRx(ChannelRecord* ch);
void ClearModemTx(ChannelRecord* ch);
int32_t ModemTxRoom(ChannelRecord* ch);
// A built frame (T.30 notation) to the modem: the first `mirrored` bytes
// bit-mirrored, then DLE ETX, written in one block.
void WriteFaxFrame(ChannelRecord* ch, const uint8_t* frame, uint32_t length, uint32_t mirrored);

// Fax ticks of the channel's board.
uint32_t FaxNow(const ChannelRecord* ch);
void StartFaxTimer(FaxRecord& f, uint32_t now, uint32_t length);
void RestartFaxTimer(FaxRecord& f, uint32_t now);
bool FaxTimerExpired(const FaxRecord& f, uint32_t now);
void NextFaxStep(FaxRecord& f);
void GotoFaxStep(FaxRecord& f, uint8_t step);

// Retries; each compares its counter before counting (RetryDcs after).
int32_t RetryResponse(FaxRecord& f, uint8_t step, int32_t reason);
int32_t RetryExchange(FaxRecord& f, uint8_t step, int32_t reason, int32_t failState);
int32_t RetryCommandWait(ChannelRecord* ch, uint8_t step, int32_t failState);
int32_t RetryDisExchange(FaxRecord& f, int32_t reason);
int32_t RetryDcs(FaxRecord& f);
int32_t ResendDis(FaxRecord& f);

// Per-call resets.
void ResetFaxCallState(FaxRecord& f);
void ResetEcmRxMaps(FaxRecord& f);
void FreeEcmResendBuffer(FaxRecord& f);
void ResetEcmTxCounters(FaxRecord& f);
void SetEcmBlockEnd(FaxRecord& f, uint8_t postMessage);

// The states both directions run.
uint32_t FaxInitProc(ChannelRecord* ch);
uint32_t FaxResetProc(ChannelRecord* ch);

}  // namespace vxq
