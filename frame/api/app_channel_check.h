// The checks at the head of the channel and board exports.
#pragma once

#include <cstdint>

namespace vxq {

// 1 when the application channel is defined and its board usable. Else 0
// with the last error set (code 2, or 6 for a board no longer usable) and,
// while LogMode is not 0, the thread's API line finished: on the channel
// line for channel faults, on the driver-wide line for the board.
uint32_t CheckAppCh(int32_t ch);

// 1 when the board number is valid and the board usable. Else 0; only with
// report not 0 the last error is set (8 out of range, 6 not usable), the
// thread's line channel becomes -1 and, while LogMode is not 0, the line is
// finished on the driver-wide form.
uint32_t CheckBoardId(int32_t board, uint32_t report);

// The board's identity word (bits 10..17: the board model code), 0 when the
// board reported none, or all bits set (-1) when CheckBoardId fails.
uint32_t GetBoardIdentityWord(int32_t board);

inline uint32_t BoardModelCode(uint32_t identityWord) { return (identityWord & 0x3FC00) >> 10; }

}  // namespace vxq
