// Stand-ins until their subsystems exist. None of them reads anything: the
// keys they would read keep their cleared values, which their owners define
// when they take the reader over.
#include "frame/config_seams.h"

#include "platform/format.h"

namespace vxq {

// Filled by the fax engine.
bool ReadFaxConfig(const char*) { return true; }

}  // namespace vxq
