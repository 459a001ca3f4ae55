#include "board/line_module_seams.h"

#include "frame/seam_call_log.h"

namespace vxq {


}  // namespace vxq
