#include "fax/fax_seams.h"

namespace vxq {

int32_t InitFaxEngine() { return 0; }
void CloseFaxEngine() {}

}  // namespace vxq
