/* The whole exported interface of the driver library. */
#ifndef VXQ_J8_VXQ_J8_H
#define VXQ_J8_VXQ_J8_H

#include "vxq_types.h"
#include "driver_api.h"
#include "event_api.h"
#include "log_api.h"
#include "callctl_api.h"
#include "rec_line_api.h"
#include "flag_api.h"
#include "station_api.h"
#include "line_api.h"
#include "pcm_api.h"
#include "isdn_api.h"

#endif
