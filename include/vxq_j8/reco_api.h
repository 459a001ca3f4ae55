/* Speech recognition (see README, "Speech recognition"). */
#ifndef VXQ_J8_RECO_API_H
#define VXQ_J8_RECO_API_H

#include "vxq_types.h"

VXQ_EXTERN_C_BEGIN

VXQ_EXTERN_C_END

#endif
