// What the caller-ID exports need of the ISDN, H.323 and SIP modules: the
// caller's number each of them received. The ISDN side is e1/isdn's; until
// the IP modules carry caller ID their stand-ins (caller_id_seams.cpp, weak)
// report none received: an empty number and 0.
#pragma once

#include <cstdint>

namespace vxq {

struct ChannelRecord;

// out holds 256 bytes; the count of characters written before the zero.
int32_t IsdnGetCallerId(uint32_t side, int32_t ch, char* out);
int32_t IsdnGetUserCallerId(uint32_t side, int32_t ch, char* out);
int32_t H323GetCallerId(ChannelRecord* ch, char* out);
int32_t SipGetCallerId(ChannelRecord* ch, char* out);
// The raw SIP caller-ID text into out (255 bytes): its length.
int32_t SipGetCallerIdEx(ChannelRecord* ch, uint8_t* out);

}  // namespace vxq
