// Ring detection on analog lines and caller-ID reception.
//
// The ring service runs on every board tick of a channel with ring
// detection: it debounces the ring signal (no debounce on the rising edge,
// RingDetectFilterPara's off count on the falling one), counts rings and
// call-back rings, restarts its counts and the stored caller ID when a ring
// sequence is over (RingEndZadTime of silence), and takes the line at the
// first pause once the analog call module answered during ringing.
//
// Caller-ID frames of the board's receiver (board message 31) are stored
// raw (at most 255 bytes) and parsed into number and name: the single data
// message (type 0x04: 8 characters of date and time, then the number) and
// the multiple data message (type 0x80: parameters 1 date and time, 2
// calling number, 3 called number, 4 reason for no number, 7 name, 8 reason
// for no name). Every field is filled within its size and terminated.
#pragma once

#include <cstdint>

#include "frame/tables/channel_record.h"
#include "modules/contract/hw_contract.h"

namespace vxq {

inline constexpr uint32_t kCallerIdFieldSize = 255;  // raw message, number and name of the call block
inline constexpr uint32_t kCidParseDateTimeSize = 50;
inline constexpr uint32_t kCidParseNameSize = 50;

void InitRingDetect(uint32_t board);
void StartChRingDetect(ChannelRecord* ch);
void StopChRingDetect(ChannelRecord* ch);
// The tick service (event 34), under ChOperationLock.
void RingDetectOnTimer(ChannelRecord* ch, uint32_t event);

uint32_t GetRingFlag(const ChannelRecord* ch);
uint32_t GetRingCount(const ChannelRecord* ch);
uint32_t GetCallBackRingCount(const ChannelRecord* ch);
void ClearRingCount(ChannelRecord* ch);
// The ring capability; 0 with error 3 and the return line otherwise.
uint32_t CheckRingDetectOp(const ChannelRecord* ch);
// 1 for the signalling and IP channels, else the caller-ID capability
// (with report 1 and no capability: error 3).
uint32_t CheckCallerIdOp(const ChannelRecord* ch, uint32_t report);

void ClearCallerId(ChannelRecord* ch);
void ClearCallerIdEx(ChannelRecord* ch);
// out holds kCallerIdFieldSize + 1 bytes.
uint32_t GetCallerName(const ChannelRecord* ch, char* out);
uint32_t GetCallerIdNumber(const ChannelRecord* ch, char* out);
// out holds kCallerIdFieldSize bytes; not terminated.
uint32_t GetCallerIdEx(const ChannelRecord* ch, uint8_t* out);

// 1 when the frame's checksum closes its sum; 0 when it has no type byte
// in its first four, a zero length, or its checksum lies past its end.
uint32_t CheckCallerIdChecksum(const uint8_t* frame, uint32_t length);
// 1 or -1. number holds kCallerIdFieldSize bytes, dateTime
// kCidParseDateTimeSize and name kCidParseNameSize, all zeroed by the
// caller; each value is cut to its field and terminated.
int32_t ParseCallerId(const uint8_t* frame, uint32_t length, char* number, char* dateTime, char* name);
void OnCallerIdMsg(BoardRecord& board, BoardMsg& msg);

struct ChannelRecord;
// The received caller number's digits into buf (zero-terminated); their count.
int32_t GetCallerIdDigits(ChannelRecord* ch, char* buf);

}  // namespace vxq
