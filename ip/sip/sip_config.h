// The SIP configuration: [SIP] and the SIP keys of every IP board's
// [BoardId=n] section, read into the block handed to the SIP stack module
// (modules/contract/sip_contract.h), from which the SIP parts read their
// settings afterwards.
#pragma once

#include <cstdint>

#include "modules/contract/sip_contract.h"

namespace vxq {

extern SipStackConfig SipConfig;

// 1 when the whole SIP configuration is valid; else 0 with the text of the
// first bad value in LastErrMsg (values read before stay in the block).
int32_t ReadSipConfig(const char* file);
// 21 for board type 22 (RTP in the library), 22 for type 23 (RTP on the
// board's DSP), 0 for every other board.
uint32_t GetIpBoardKind(int32_t board);
// Four decimal numbers separated by dots (no range check); false for null.
bool IsIpAddressText(const char* text);
// "Qorvex/a.b.c.d" of the library's own version into the 20-byte field;
// empty (and the reason in LastErrMsg) when the version cannot be read.
void BuildSipUserAgent(char* field);

// The board's block of the configuration (board within 0..19).
inline SipBoardConfig& SipBoard(int32_t board) { return SipConfig.boards[board]; }

}  // namespace vxq
