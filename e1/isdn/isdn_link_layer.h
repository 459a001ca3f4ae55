// The ISDN side of the driver: [ISDN], the link numbers of the ISDN PCMs,
// the two queues per link, the module's start and close, and the LAPD pump
// that carries frames, status words and commands between the boards and the
// module on every tick, within the send credit the board grants.
#pragma once

#include <atomic>
#include <cstdint>

#include "e1/pcm/pcm_link_table.h"
#include "modules/contract/hw_contract.h"

namespace vxq {

struct BoardRecord;

inline constexpr int32_t kMaxIsdnLinks = 200;
inline constexpr size_t kCalloutCallerIdSize = 21;
inline constexpr uint8_t kLapdInitialCredit = 24;
inline constexpr long kLapdStatusQueueSize = 450;
inline constexpr long kLapdIFrameQueueSize = 3204;
// The module takes received frames while it has room for a whole one.
inline constexpr int32_t kMsgInFreeNeeded = 261;

// 1 between a successful ISDN start and the close.
extern std::atomic<uint32_t> IsdnApiOpenFlag;
// [ISDN] as read.
extern uint32_t UseISDNMode;
extern int32_t TotalUserLinker;
extern int32_t TotalNetLinker;
extern uint32_t AutoHandleIsdn;
extern uint32_t UserSideAutoSendAck, NetSideAutoSendAck, WaitHangupTime, IsdnMaxWaitAutoDialAnswerTime;
extern uint8_t IsdnCrcMode[kMaxPcm];
extern uint32_t IsdnLinkCardTypes[kMaxIsdnLinks];
// The calling number each PCM's channels send, and the default.
extern char IsdnCalloutCallerIds[kMaxPcm][kCalloutCallerIdSize];
extern char IsdnDefaultCalloutCallerId[kCalloutCallerIdSize];

// 1 when some PCM in use, on a board that is not a monitoring board, runs
// ISDN (signalling mode 0 or 2).
uint32_t HasIsdnPcm();
// Reads [ISDN]: 1, or 0 with the reason under the configuration head.
uint32_t ReadIsdnConfig(const char* file);
// [ISDN], the queues, the module of each side with links and the CRC
// modes: 1, or 0 with the reason in LastErrMsg.
uint32_t InitIsdn(const char* file);
// Releases the loaded sides, the queues and the raw message rings.
void CloseIsdn();
uint32_t EnableIsdnApi();
uint32_t DisableIsdnApi();
// IsdnApiOpenFlag; while 0 also code 3 and "Error: Operation not supported
// because ISDNApi has not open!".
uint32_t CheckIsdnApiOpen();
// The same question without touching the last error.
bool IsdnApiIsOpen();

// Board messages 25 (credit), 26 (received frame) and 27 (status words).
void OnLapdMsg(BoardRecord& board, BoardMsg& msg);
// The master tick's ISDN service: pump, module loop, pump, then the
// alerting of offered calls and the keep-time counters; 1.
uint32_t IsdnOnTimer();
// One pass of the pump over one ISDN PCM.
void IsdnMsgPump(int32_t pcm);
// Board hot-plug: the board's links stopped, and started again with their
// CRC modes.
void StopBoardIsdnLinks(uint32_t board);
void StartBoardIsdnLinks(uint32_t board);
// Command 35 to every PCM in use that has a link.
void SendIsdnCrcModes();

// The module side of a PCM: 0 for signalling mode 0, 1 otherwise.
inline uint32_t IsdnSideOf(const PcmLinkRecord& r) { return r.PcmSignalingMode == PCM_ISDN_USER ? 0 : 1; }
inline bool IsIsdnMode(uint32_t mode) { return mode == PCM_ISDN_USER || mode == PCM_ISDN_NET; }

// 1 when the ISDN module is open; else error 3 and the error line, 0.
uint32_t CheckIsdnApiOpen(int32_t ch);
uint32_t IsdnApiOpen();

}  // namespace vxq
