// ECM page data as a class-1 modem delivers it after the long training:
// HDLC facsimile data frames (address, control, FCD, frame number, data,
// FCS) between flags, zero bits inserted, least significant bit first.
// spandsp's HDLC sender builds the stream, so the library's own framing is
// not its own judge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vxqtest {

// The data cut into frames of the frame size (the last one shorter).
std::vector<std::vector<uint8_t>> EcmFrames(const std::vector<uint8_t>& data, size_t frameSize);

// A partial page of the frames with the given numbers, in that order; the
// frame numbered corrupt (-1 none) goes out with a bad FCS. DLE not doubled.
std::vector<uint8_t> EcmStream(const std::vector<std::vector<uint8_t>>& frames, const std::vector<uint32_t>& numbers,
                               int32_t corrupt = -1);

}  // namespace vxqtest
