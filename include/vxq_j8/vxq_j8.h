/* The whole exported interface of the driver library: include this header
 * and link with `pkg-config --cflags --libs vxq_j8`.
 *
 * Results. Most functions return 0 on success and -1 on failure, and the
 * functions that read a value return it (0 or more) or -1. After a failure
 * the last error tells why: TqmGetLastErrCode and TqmGetLastErrMsg, shared
 * by every thread of the process. A success does not clear it (a successful
 * TqmStartCti leaves the text empty, or the text of a board that did not
 * open). The exceptions to the rule:
 *   TqmStartCti                  -2 when the driver is already loaded
 *   TqmCloseCti                  always 1
 *   TqmSetDV, TqmGetDV           the log mode; never fail
 *   TqmGetLastErrCode            the code; TqmGetLastErrMsgA: the text itself
 *   TqmWaitForEvent, TqmWaitForEventA
 *                                -1 for a time-out, -2 when no event can be
 *                                read (driver not started, events not set
 *                                up for polling in this record form)
 *   TqmGetEvent, TqmGetEventA    -1 also when the queue is empty
 *   TqmSetWaitAutoDialAnswerTime, TqmGetWaitAutoDialAnswerTime
 *                                1 on success, 0 on failure
 *   PlayListen, PlayListenNew, StopListen, StopListenNew
 *                                1 on success, 0 on failure
 *   TqmQueryOpADC, TqmQueryOpMicGain, TqmQueryOpPowerAmp, TqmQueryOpPolarRvrs
 *                                non-zero when the channel has the feature
 *   TqmSetFlag                   per type: 0, 1 or the board's own result
 *   TqmSetLine0OutTo             the board's result
 *   TqmGetIntCount               0xFFFFFFFF when the driver is not started
 *   The ...A functions returning text (TqmGetPhoNumStrA, ...): a pointer
 *   The older interface's start and channel names (InitCard, StartPlayFile,
 *                                ...): legacy_api.h says what each returns
 *   The older names without the Tqm prefix (GetFZCount, GetLevel, SetJudge,
 *   DetectPickUp, DetectEmpty, SetSoundJudgeLevel, GetSoundJudgeLevel,
 *   SetFlashTime, GetFlash, DetectInter, StartSendRing, StopSendRing) say
 *   what they return beside their declarations.
 * Each header says where one of its functions departs from the rule.
 *
 * The event exports (TqmSetEvent, TqmGetEvent, TqmPutUserEvent, the timers,
 * ...) set only the error text and leave the code as it was; so do some
 * refusals of TqmSetApiLogRange, TqmSetLogEnable, TqmSetLogAttribute,
 * TqmGetBoardName and TqmGetDllVersion.
 *
 * The simulated boards, for testing an application without hardware:
 * <vxq_j8/hwsim.h>. */
#ifndef VXQ_J8_VXQ_J8_H
#define VXQ_J8_VXQ_J8_H

#include "vxq_types.h"
#include "driver_api.h"
#include "board_api.h"
#include "event_api.h"
#include "log_api.h"
#include "callctl_api.h"
#include "rec_line_api.h"
#include "flag_api.h"
#include "station_api.h"
#include "line_api.h"
#include "pcm_api.h"
#include "voice_format.h"
#include "play_api.h"
#include "record_api.h"
#include "memory_play_api.h"
#include "index_api.h"
#include "reco_api.h"
#include "dtmf_api.h"
#include "tx_tone_api.h"
#include "fsk_api.h"
#include "tone_analysis_api.h"
#include "detect_api.h"
#include "ss1_api.h"
#include "isdn_api.h"
#include "isup_api.h"
#include "ss7_api.h"
#include "zkg_api.h"
#include "bus_api.h"
#include "conf_api.h"
#include "vch_api.h"
#include "spy_api.h"
#include "tap_api.h"
#include "legacy_api.h"
#include "serial_api.h"
#include "fax_api.h"
#include "ip_media_api.h"

#endif
