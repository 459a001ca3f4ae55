/* Board exports: the shared section of a board's EEPROM, the IP boards'
 * system image. */
#ifndef VXQ_J8_BOARD_API_H
#define VXQ_J8_BOARD_API_H

#include "vxq_types.h"

VXQ_EXTERN_C_BEGIN

/* The 8-byte shared section of a usable board's EEPROM, read into or written
 * from the caller's buffer; length must be 8. 0 on success, -1 on failure. */
VXQ_API int32_t TqmReadBoardEepromShareSection(uint32_t board, void* buffer, uint32_t length);
VXQ_API int32_t TqmWriteBoardEepromShareSection(uint32_t board, void* buffer, uint32_t length);

/* Replaces the system image of every IP board's DSP found on the machine,
 * talking to the boards' devices directly (no started driver needed).
 * 0 when every board was updated or none was found, -1 with code 12 and
 * the reason in the last error. Writes no API log line. */
VXQ_API int32_t TqmIpUpdateSystem(const char* imagePath);

VXQ_EXTERN_C_END

#endif
