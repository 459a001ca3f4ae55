// Filled by IP telephony (ip/sip/, ip/h323/). What start-up and the close
// need of it beyond the SIP stack's own start and end (ip/sip/) and the
// H.323 module's (ip/h323/): which boards are SIP or H.323 boards and the
// registration of the configured channel ranges.
#pragma once

#include <cstdint>

namespace vxq {

// 1 when some configured board's IP protocol type is 1 or 2 (SIP).
uint32_t HasSipBoard();
// 1 when some configured board's IP protocol type is 0 (H.323).
uint32_t HasH323Board();

int32_t SipMultiChRegister(uint32_t firstCh, uint32_t lastCh, const char* domain, const char* user,
                           const char* password, const char* realm, uint32_t expires);

uint32_t LoadH323Dll();
uint32_t LoadH323Module(const char* file);
uint32_t FreeH323Dll();
uint32_t UnloadH323Module();

}  // namespace vxq
