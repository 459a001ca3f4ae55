/* Application events: the event codes, the records an application receives,
 * the callback types and the exports that set up, read and raise events and
 * run the application timers. */
#ifndef VXQ_J8_EVENT_API_H
#define VXQ_J8_EVENT_API_H

#include "vxq_types.h"

/* Record layouts are checked at compile time; C99 has no static assertion,
 * so there an array of negative size stands in for one. */
#ifdef __cplusplus
#define VXQ_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define VXQ_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#else
#define VXQ_STATIC_ASSERT_NAME2(line) vxq_static_assert_##line
#define VXQ_STATIC_ASSERT_NAME(line) VXQ_STATIC_ASSERT_NAME2(line)
#define VXQ_STATIC_ASSERT(cond, msg) typedef char VXQ_STATIC_ASSERT_NAME(__LINE__)[(cond) ? 1 : -1]
#endif

/* Callbacks use the plain C calling convention of the platform. */
#if defined(__i386__) && defined(__GNUC__)
#define VXQ_CALLBACK __attribute__((cdecl))
#else
#define VXQ_CALLBACK
#endif

VXQ_EXTERN_C_BEGIN

/* Event codes. 4, 69 and 74..79 have no name; 69 and 74..79 are never delivered. */
enum TqmEventCode {
  E_PROC_Recognize = 0,
  E_CHG_ISDNStatus = 1,
  E_RCV_Ss7Msu = 2,
  E_CHG_Mtp3State = 3,
  E_CHG_FaxPages = 5,
  E_PROC_FaxEnd = 6,
  E_CHG_PcmLinkStatus = 7,
  E_CHG_LineVoltage = 8,
  E_RCV_CAS = 9,
  E_RCV_R2 = 10,
  E_PROC_WaitDTMF = 11,
  E_CHG_RcvDTMF = 12,
  E_PROC_SendDTMF = 13,
  E_PROC_SendFlash = 14,
  E_PROC_PlayEnd = 15,
  E_PROC_PlayFile = 16,
  E_PROC_PlayFileList = 17,
  E_PROC_PlayMem = 18,
  E_PROC_RecordEnd = 19,
  E_PROC_RecordFile = 20,
  E_PROC_RecordMem = 21,
  E_PROC_SendFSK = 22,
  E_PROC_RcvFSK = 23,
  E_CHG_ChState = 24,
  E_PROC_AutoDial = 25,
  E_CHG_RemoteChBlock = 26,
  E_CHG_RemotePCMBlock = 27,
  E_SYS_ActualPickup = 28,
  E_CHG_RingFlag = 29,
  E_CHG_RingCount = 30,
  E_CHG_CIDExBuf = 31,
  E_CHG_RxPhoNumBuf = 32,
  E_CHG_PolarRvrsCount = 33,
  E_SYS_RemotePickup = 34,
  E_CHG_FlashCount = 35,
  E_CHG_HookState = 36,
  E_CHG_ToneAnalyze = 37,
  E_OverallEnergy = 38,
  E_CHG_OvrlEnrgLevel = 39,
  E_CHG_BusyTone = 40,
  E_CHG_BusyToneEx = 41,
  E_CHG_VocFxFlag = 42,
  E_CHG_ToneValue = 43,
  E_CHG_RingEchoToneTime = 44,
  E_CHG_PeakFrq = 45,
  E_SYS_BargeIn = 46,
  E_SYS_NoSound = 47,
  E_SYS_TIMEOUT = 48,
  E_CHG_SpyState = 49,
  E_CHG_SpyLinkStatus = 50,
  E_RCV_ZAD_AUDIO = 51,
  E_RCV_ZAD_HOOK = 52,
  E_RCV_ZAD_LAMP = 53,
  E_RCV_ZAD_FKEY = 54,
  E_RCV_ZAD_DKEY = 55,
  E_RCV_ZAD_VOX = 56,
  E_RCV_ZAD_DISPLAY = 57,
  E_RCV_ZAD_DIRECTION = 58,
  E_RCV_ZAD_RING = 59,
  E_CHG_CICRxPhoNumBuf = 60,
  E_CHG_CICState = 61,
  E_PROC_CICAutoDial = 62,
  E_RCV_Ss7IsupUtuinf = 63,
  E_CHG_Mtp2Status = 64,
  E_RCV_WqnDChannel = 65,
  E_RCV_Ss7SpyMsu = 66,
  E_CHG_ToneDetector = 67,
  E_CHG_ToneDetectorItem = 68,
  E_PROC_FaxDcnTag = 70,
  E_CHG_AMD = 71,
  E_RCV_Ss7IsupCpg = 72,
  E_CHG_CbChStatus = 73,
  E_REFER_Status = 80,
  E_CHG_SpyHangupInfo = 81,
  E_CHG_CallBackRingCount = 82,
  E_CHG_RcvMF = 83,
  E_CHG_Pcm32LineState = 84,
  TQM_EVENT_CODE_COUNT = 85
};

/* What an event carries. The reference (nReference) is the application
 * channel, except for E_SYS_TIMEOUT (the timer number), the PCM link events
 * E_CHG_ISDNStatus, E_CHG_PcmLinkStatus and E_CHG_RemotePCMBlock (the PCM
 * link number), and the SS7 and monitoring events. The parameter (dwParam):
 *   E_CHG_ChState         old state << 16 | new state (enum TqmChState);
 *                         see TQM_CHSTATE_OLD and TQM_CHSTATE_NEW
 *   E_PROC_AutoDial       the new autodial state (enum TqmAutoDialState)
 *   E_CHG_RcvDTMF         digits received << 16 | the digit (its character);
 *                         see TQM_DTMF_COUNT and TQM_DTMF_DIGIT
 *   E_SYS_ActualPickup    0: the line was really taken
 *   E_CHG_HookState       1 the set went off hook, 0 on hook
 *   E_CHG_FlashCount      the flashes counted since the set went off hook
 *   E_CHG_PolarRvrsCount  the polarity reversals counted since the line was
 *                         last taken
 *   E_CHG_LineVoltage     the line voltage (half the board's raw value)
 *   E_RCV_CAS             on an E&M trunk: the far end's signalling byte
 *   E_SYS_BargeIn         1 voice began, 0 it ended
 *   E_SYS_NoSound         0
 *   E_SYS_TIMEOUT         0
 *   E_CHG_CbChStatus      the board's channel status word
 *   E_CHG_Pcm32LineState  the line state the board reported
 *   E_PROC_PlayFile, E_PROC_PlayMem, E_PROC_RecordFile, E_PROC_RecordMem
 *                         the progress the event's report mode asks for
 *                         (setting word TQM_EVSET_PARAM)
 * User events carry what TqmPutUserEvent was given. */
#define TQM_CHSTATE_OLD(dwParam) ((uint32_t)(dwParam) >> 16)
#define TQM_CHSTATE_NEW(dwParam) ((uint32_t)(dwParam) & 0xFFFFu)
#define TQM_DTMF_COUNT(dwParam) ((uint32_t)(dwParam) >> 16)
#define TQM_DTMF_DIGIT(dwParam) ((char)((dwParam) & 0xFFu))

/* TqmSetEvent: wEvent of the global form (with nReference -1). */
#define TQM_ALL_EVENTS 0xFFFF

/* Delivery modes (EventWorkMode). */
enum TqmEventWorkMode { TQM_EVENT_OFF = 0, TQM_EVENT_POLLING = 1, TQM_EVENT_CALLBACK = 2, TQM_EVENT_WINDOW = 3 };

/* The setting array of TqmSetEvent and TqmGetEventMode: five pointer-sized words. */
enum TqmEventSettingIndex {
  TQM_EVSET_MODE = 0,       /* delivery mode, TqmEventWorkMode */
  TQM_EVSET_TARGET = 1,     /* window handle (mode 3) or callback (mode 2) */
  TQM_EVSET_THRESHOLD = 2,  /* change threshold, or report period of progress events */
  TQM_EVSET_PARAM = 3,      /* report mode of progress events */
  TQM_EVSET_USER_VALUE = 4, /* handed to the callback with every event */
  TQM_EVSET_COUNT = 5
};

/* Window messages are numbered from this value plus the event code;
 * wParam carries the reference, lParam the parameter. */
#define TQM_EVENT_MESSAGE_BASE 0x400

/* EventFlag bits. */
#define TQM_EVENT_FLAG_USER 0x1u     /* raised by the application */
#define TQM_EVENT_FLAG_DATA_CUT 0x4u /* the data did not fit and were cut */

/* Most data bytes an extended event carries. */
#define TQM_EVENT_MAX_DATA 500

/* Plain event record (TqmGetEvent, TqmWaitForEvent). */
typedef struct PlainEventRecord {
  uint16_t wEvent;
  uint16_t wReserved;
  int32_t nReference;
  uint32_t dwParam;
} PlainEventRecord;

VXQ_STATIC_ASSERT(sizeof(PlainEventRecord) == 12, "PlainEventRecord is 12 bytes");
VXQ_STATIC_ASSERT(offsetof(PlainEventRecord, nReference) == 4, "nReference at 4");
VXQ_STATIC_ASSERT(offsetof(PlainEventRecord, dwParam) == 8, "dwParam at 8");

/* Extended event record (TqmGetEventA, TqmWaitForEventA, TqmPutUserEventA
 * and the extended callback). The user value and the buffer address are
 * pointer-sized; a word of padding keeps the user value aligned. */
typedef struct AppEventRecord {
  uint16_t EventCode;
  uint16_t wReserved;
  int32_t nReference;
  uint32_t dwParam;
  uint32_t dwAlign;    /* aligns UserValue; always 0 */
  uintptr_t UserValue; /* the setting's user value */
  uint32_t SubReason;
  uint32_t XtraInfo;
  void* pvBuffer;        /* the application's data buffer */
  uint32_t dwBufferSize; /* its size in bytes */
  uint32_t DataLength;   /* data bytes in the buffer */
  uint32_t EventFlag;    /* TQM_EVENT_FLAG_* */
  uint32_t dwReserved[5];
} AppEventRecord;

#if UINTPTR_MAX == UINT64_MAX
VXQ_STATIC_ASSERT(sizeof(AppEventRecord) == 72, "AppEventRecord is 72 bytes on 64-bit");
VXQ_STATIC_ASSERT(offsetof(AppEventRecord, nReference) == 4, "nReference at 4");
VXQ_STATIC_ASSERT(offsetof(AppEventRecord, dwParam) == 8, "dwParam at 8");
VXQ_STATIC_ASSERT(offsetof(AppEventRecord, UserValue) == 16, "UserValue at 16");
VXQ_STATIC_ASSERT(offsetof(AppEventRecord, SubReason) == 24, "SubReason at 24");
VXQ_STATIC_ASSERT(offsetof(AppEventRecord, XtraInfo) == 28, "XtraInfo at 28");
VXQ_STATIC_ASSERT(offsetof(AppEventRecord, pvBuffer) == 32, "pvBuffer at 32");
VXQ_STATIC_ASSERT(offsetof(AppEventRecord, dwBufferSize) == 40, "dwBufferSize at 40");
VXQ_STATIC_ASSERT(offsetof(AppEventRecord, DataLength) == 44, "DataLength at 44");
VXQ_STATIC_ASSERT(offsetof(AppEventRecord, EventFlag) == 48, "EventFlag at 48");
VXQ_STATIC_ASSERT(offsetof(AppEventRecord, dwReserved) == 52, "reserved words from 52");
#endif

/* Plain callback: event code (low 16 bits), reference, parameter, user value. */
typedef int32_t(VXQ_CALLBACK* TqmEventCallback)(uint32_t wEvent, int32_t nReference, uint32_t dwParam,
                                                uintptr_t userValue);
/* Extended callback: the record is valid only during the call. */
typedef int32_t(VXQ_CALLBACK* TqmEventCallbackA)(AppEventRecord* event);

/* Global form (wEvent 0xFFFF, nReference -1): chooses the delivery once, with
 * setting[TQM_EVSET_MODE]; per-object form: one code for one object (or -1
 * for all objects). The global form writes the per-code defaults into setting. */
VXQ_API int32_t TqmSetEvent(uint16_t wEvent, int32_t nReference, uint32_t enable, uintptr_t* setting);
/* Reads a setting: enable and the five words. */
VXQ_API int32_t TqmGetEventMode(uint16_t wEvent, uint32_t nReference, uint16_t* enable, uintptr_t* setting);

/* Polling, plain records: 0 read, -1 time-out or empty, -2 not possible.
 * A time-out of 0xFFFFFFFF waits without limit. */
VXQ_API int32_t TqmWaitForEvent(uint32_t timeoutMs, PlainEventRecord* event);
VXQ_API int32_t TqmGetEvent(PlainEventRecord* event);
/* Polling, extended records; data go to event->pvBuffer. */
VXQ_API int32_t TqmWaitForEventA(uint32_t timeoutMs, AppEventRecord* event);
VXQ_API int32_t TqmGetEventA(AppEventRecord* event);

/* User events (polling only): queued behind the events posted before them. */
VXQ_API int32_t TqmPutUserEvent(uint16_t wEvent, uint32_t nReference, uint32_t dwParam);
VXQ_API int32_t TqmPutUserEventA(const AppEventRecord* event);

/* Application timers: E_SYS_TIMEOUT with the timer number as reference.
 * TqmStartTimer: wDelay in ms (at least 8, counted in whole 8-ms ticks);
 * repeat is a TqmTimerMode; returns the timer number 0..127, or -1. */
enum TqmTimerMode {
  TQM_TIMER_ONCE = 0,  /* fires once, then the timer is free again */
  TQM_TIMER_REPEAT = 1 /* fires every wDelay until TqmStopTimer */
};
VXQ_API int32_t TqmStartTimer(uint16_t wDelay, uint16_t repeat);
VXQ_API int32_t TqmStopTimer(int32_t nTimer);

/* Record form of the queues: 0 plain, 1 extended. */
VXQ_API int32_t TqmSetInterEventType(uint32_t nType);
VXQ_API int32_t TqmGetInterEventType(void);

VXQ_EXTERN_C_END

#endif
