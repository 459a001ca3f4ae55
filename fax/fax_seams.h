// What start-up and the close need of the fax engine, which is not built
// yet: with no fax record set up there is no fax timer to start or kill.
#pragma once

#include <cstdint>

namespace vxq {

int32_t InitFaxEngine();
void CloseFaxEngine();

}  // namespace vxq
