// What the fax exports share: the channel checks of their frame, the file
// type of a name, and the start of a fax.
#pragma once

#include <cstdint>

namespace vxq {

class ApiCall;
struct ChannelRecord;

inline constexpr int32_t kFaxFileG3 = 0;
inline constexpr int32_t kFaxFileTiff = 1;

// TIFF for a name ending in .TIF or .TIFF, raw G3 for .FAX (any case), -1
// for any other.
int32_t FaxFileTypeOfName(const char* name);
// CheckApiOpen, CheckAppCh and, with softFaxOnly, the SOFTFAX_CH check
// (code 3 "Error channel Type, Not SOFTFAX_CH!", logged without the
// channel); the record, or null after the check has logged.
ChannelRecord* FaxChannel(ApiCall& call, int32_t ch, bool softFaxOnly);
// The SOFTFAX_CH check alone, for a channel that passed the others.
bool SoftFaxChannel(ApiCall& call, const ChannelRecord* r);
// A channel whose receive buffer could not be had takes no fax (code 6).
bool FaxChannelUsable(ApiCall& call, ChannelRecord* r);
// The common part of every start, after the start's own fields: the state
// event, the call's fields, State := 61 last.
void StartFax(ChannelRecord* ch);

}  // namespace vxq
