// The signalling layer under the SS1 call machines: line signals as 4-bit
// CAS values (board command 29, message 19) and register signals as
// compelled R2 tones (commands 26..28, messages 16..18), the watcher of one
// compelled cycle, and the SS1 signalling log.
//
// Board messages and ticks arrive on the board poll thread, the exports'
// requests on application threads: every entry runs under ChOperationLock,
// so a channel's signalling state and its call machine have one writer at
// a time.
#pragma once

#include <cstdint>

namespace vxq {

struct ChannelRecord;

// Events of the compelled-cycle watcher and the call machines.
enum Ss1Event : uint32_t {
  E_SS1_R2SENT = 16,  // a timed R2 signal has ended (message 16)
  E_SS1_RCVR2 = 17,
  E_SS1_RCVR2STOP = 18,
  E_SS1_CAS00 = 19,  // received CAS bits a b
  E_SS1_CAS01 = 20,
  E_SS1_CAS10 = 21,
  E_SS1_CAS11 = 22,
  E_SS1_MFC4DONE = 23,
  E_SS1_NOBWD = 24,
  E_SS1_NOBWDSTOP = 25,
  E_SS1_CYCLE_START = 26,  // watcher only
  E_SS1_CYCLE_CANCEL = 27,
  E_SS1_ASB_CAS = 64,  // ProtocolType 2: 64 + the received value
  E_SS1_FLASH = 80,
};

inline constexpr uint32_t kR2UntilStopped = 0xFFFFFFFFu;
inline constexpr uint8_t kR2Backward = 0, kR2Forward = 1;

// The primitives (the channel's board and board channel).
void Ss1SendCas(ChannelRecord* ch, uint8_t value);
int32_t Ss1SendR2(ChannelRecord* ch, uint8_t mode, uint8_t signal, uint32_t ticks);
void Ss1StopSendR2(ChannelRecord* ch);
int32_t Ss1SetRxR2Mode(ChannelRecord* ch, uint8_t mode, uint8_t param);
// A compelled forward signal; waitKB: the answer is KB (the KB time-out applies).
void Ss1StartMfcCycle(ChannelRecord* ch, uint8_t signal, uint32_t waitKB);
void Ss1CancelMfcCycle(ChannelRecord* ch);
void Ss1MfcCycleProc(ChannelRecord* ch, uint32_t event);

// Board messages 16..19 of the channel the message names.
void Ss1OnBoardMsg(ChannelRecord* ch, uint32_t type, const uint8_t* data, uint32_t length);

// The capable word; 0 with error 3 (and the channel's error line) when report is set.
uint32_t CheckSs1Capable(ChannelRecord* ch, uint32_t report);
// 1 when the application may drive CAS and R2 on the channel: no automatic
// call direction, or its send-CAS flag set; else error 6 and 0.
uint32_t CheckSs1ManualOp(ChannelRecord* ch);

// One line of the SS1 signalling log.
enum Ss1LogDir : uint32_t { SS1_LOG_RX = 0, SS1_LOG_TX = 1 };
enum Ss1LogKind : uint32_t { SS1_LOG_CAS = 0, SS1_LOG_R2 = 1 };
void WriteSs1Log(int32_t appCh, uint32_t value, uint32_t dir, uint32_t kind);

}  // namespace vxq
