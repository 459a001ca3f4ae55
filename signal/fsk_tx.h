// FSK sending: a phase-continuous two-tone modulator that turns a bit
// stream into A-law samples and plays them through the channel's play
// buffer (PlayType 29). The play engine's timer calls GenerateFskSamples for
// each half the board has left; the board's end of play ends the send.
//
// The modulator's settings are global ([FSKConfig], TqmSetFskPara). Its
// sine table is built whole as a new table and put in place with one swap,
// so a sender running on the timer never reads a half-built table.
#pragma once

#include <cstdint>
#include <memory>

#include "frame/tables/channel_record.h"

namespace vxq {

inline constexpr uint32_t kFskTableSize = 8192;
// One second in the modulator's time unit: 8000 samples of 1/200 sample.
inline constexpr double kFskUnitsPerSecond = 1600000.0;
inline constexpr double kFskSampleStep = 200.0;
inline constexpr uint32_t kFskTrailingSamples = 20;

struct FskTable {
  int32_t FreqBit0 = 2200;
  int32_t FreqBit1 = 1200;
  int32_t Baudrate = 1200;
  int32_t MdlAmp = 128;
  double BitLength = 1333;  // trunc(1600000 / Baudrate)
  double PhaseStep[2] = {};  // table positions a sample, bit 0 and bit 1
  double PhaseRate[2] = {};  // table positions a second
  uint8_t Sine[kFskTableSize] = {};
};

// [FSKConfig] IsZXJ10: 20 trailing samples after the last bit, and two zero
// bytes behind what TqmTransFskData builds.
extern uint32_t FskIsZXJ10;

// The table in force (never null once the library is loaded).
std::shared_ptr<const FskTable> CurrentFskTable();
// Rebuilds the table for the four values and publishes it.
void SetupFskModulator(int32_t freqBit0, int32_t freqBit1, int32_t baudrate, int32_t mdlAmp);
// [FSKConfig]: 1, or 0 with LastErrMsg set at the first bad key.
bool ReadFskConfig(const char* file);

// TqmTransFskData's framing into out ((count + 7) / 8 bytes, see
// FskFramedBits); returns the bit count it reports.
uint32_t FskFramedBits(uint32_t dataLen, uint32_t seizureBits, uint32_t markBits);
uint32_t TransFskData(const uint8_t* data, uint32_t dataLen, uint32_t seizureBits, uint32_t markBits, uint8_t* out);

// 1 when the last sample was written into this half (ChLock held).
uint32_t GenerateFskSamples(ChannelRecord* ch, uint32_t firstHalf);
// The application's send (ChLock held): 1, or 0 with the last error set.
uint32_t StartFskSend(ChannelRecord* ch, const uint8_t* bits, uint32_t bitCount);
// The station's prepared caller ID (FskTx.BitBuf, BitCount), ChLock held.
uint32_t StartPreparedFskSend(ChannelRecord* ch);
uint32_t IsSendingFsk(const ChannelRecord* ch);
// Ends a send: E_PROC_SendFSK 0 when the board had played it out, else 1.
// 0 with the last-error text when the channel is not sending.
uint32_t StopSendFsk(ChannelRecord* ch);

}  // namespace vxq
