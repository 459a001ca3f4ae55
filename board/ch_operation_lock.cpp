#include "board/ch_operation_lock.h"

namespace vxq {

plat::CriticalSection ChOperationLock;

}  // namespace vxq
