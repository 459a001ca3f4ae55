/* Channel driver flags: numbered per-channel options without an export of
 * their own. Some are kept by the driver, the others are board settings
 * passed to the board and read back from it. Several options have two
 * numbers whose checks and results differ slightly.
 *
 * TqmSetFlag types (lValue accepted; result):
 *    1  board setting: low byte, low nibble 1..6, high nibble 0..6; board's result
 *    2  board setting, 32 bits;                                     board's result
 *    3  number hold-up 0..2;                                        0
 *    4  relative-energy pick-up detection (analog trunks with voice
 *       detection only);                                            0
 *    5  board setting 16..96;                                       board's result
 *    6  record block time in ms, 16..4000;                          1
 *    7  caller-ID receiver on (not 0) or DTMF caller ID (0);        1
 *    8, 9, 10  board switches 0 or 1 (where the channel has them);  board's result
 *   11, 12  board levels 0..100;                                    board's result
 *   13  FSK echo cancelling (where the channel has it);             1
 *   14  rings before a call counts as ringing, >= 0;                1
 *   16  board switch (not 0 = on);                                  1
 *   17  board switch 0 or 1, 18 board setting of 16 bits (where the
 *       channel has them);                                          board's result
 *   19  as 6; 20 as 7 taking 0 or 1; 21 as 8; 22 as 13 taking 0 or 1;
 *   23  as 14, 0 giving 2; 24 as 16 taking 0 or 1; 25 as 3 with result 1;
 *   26  as 4 taking 0 or 1 with result 1;
 *   27  board switch 0 or 1 (where the channel has it);             board's result
 * Refusals return -1 (see TqmGetLastErrMsg).
 *
 * TqmGetFlag types 1..26 except 16 and 24 read the same options into
 * *pValue; type 3 returns the hold-up value itself and leaves *pValue, type
 * 15 reads the progress of an outgoing ISDN call (-1 while there is none).
 * pValue must not be NULL.
 *
 * TqmWqnSetFlag takes type 0 only: a 16-bit board setting on channels that
 * have it; reserved is not used. */
#ifndef VXQ_J8_FLAG_API_H
#define VXQ_J8_FLAG_API_H

#include "vxq_types.h"

VXQ_EXTERN_C_BEGIN

VXQ_API int32_t TqmSetFlag(uint32_t ch, uint32_t nType, int32_t lValue);
VXQ_API int32_t TqmGetFlag(uint32_t ch, uint32_t nType, int32_t* pValue);
VXQ_API int32_t TqmWqnSetFlag(uint32_t ch, uint32_t nType, int32_t lValue, uint32_t reserved);

VXQ_EXTERN_C_END

#endif
