// Lets a test make a neighbour that is not built yet answer with a failure,
// so that the start-up undo can be driven through every kind of step. The
// failable stand-ins ask SeamFault with their own name first.
#pragma once

#include <cstdint>

namespace vxq {

// From now on the stand-in of that name fails with the text (code 0). A null
// name clears every fault.
void SetSeamFault(const char* name, const char* text);
// True, with the last error set, when a fault was set for the name.
bool SeamFault(const char* name);

// What every operation of a subsystem that is not built answers: error 3
// "Operation not supported!" and -1.
int32_t RefuseNotSupported();

}  // namespace vxq
