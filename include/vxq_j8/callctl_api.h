/* Call-control exports: pick-up, hang-up and dialling on every channel kind,
 * the numbers received, the call and autodial states, the signalling
 * parameters, the answer time-out, the search for an idle channel and the
 * blocking of digital trunk circuits. Unless said otherwise a function
 * returns 0 on success and -1 on failure (see TqmGetLastErrMsg). */
#ifndef VXQ_J8_CALLCTL_API_H
#define VXQ_J8_CALLCTL_API_H

#include "vxq_types.h"

VXQ_EXTERN_C_BEGIN

/* Call states (ChState): what TqmGetChState returns and what E_CHG_ChState
 * reports (see event_api.h). Each channel kind uses the states of its call
 * module; 39 and 66 have no name, and SS1 channels of a monitoring board
 * start in 110, which has none either. */
enum TqmChState {
  /* Every channel kind */
  S_CALL_STANDBY = 0,
  S_CALL_PICKUPED = 1,
  S_CALL_RINGING = 2,
  S_CALL_TALKING = 3,
  S_CALL_ANALOG_WAITDIALTONE = 4,
  S_CALL_ANALOG_TXPHONUM = 5,
  S_CALL_ANALOG_WAITDIALRESULT = 6,
  S_CALL_PENDING = 7,
  S_CALL_OFFLINE = 8,
  S_CALL_WAIT_REMOTE_PICKUP = 9,
  S_CALL_ANALOG_CLEAR = 10,
  S_CALL_UNAVAILABLE = 11,
  S_CALL_LOCKED = 12,
  /* Blocked digital trunk circuits */
  S_CALL_RemoteBlock = 19,
  S_CALL_LocalBlock = 20,
  /* China No.1 / MFC-R2 (SS1) channels */
  S_CALL_Ss1InWaitPhoNum = 30,
  S_CALL_Ss1InWaitFwdStop = 31,
  S_CALL_Ss1InWaitCallerID = 32,
  S_CALL_Ss1InWaitKD = 33,
  S_CALL_Ss1InWaitKDStop = 34,
  S_CALL_SS1_SAYIDLE = 35,
  S_CALL_SS1WaitIdleCAS = 36,
  S_CALL_SS1PhoNumHoldup = 37,
  S_CALL_Ss1InWaitStopSendA3p = 38,
  S_CALL_Ss1OutWaitBwdAck = 40,
  S_CALL_Ss1OutTxPhoNum = 41,
  S_CALL_Ss1OutWaitAppendPhoNum = 42,
  S_CALL_Ss1OutTxCallerID = 43,
  S_CALL_Ss1OutWaitKB = 44,
  S_CALL_Ss1OutDetectA3p = 45,
  S_CALL_SS1WaitFlashEnd = 136,
  S_CALL_FlashEnd = 137,
  /* Fax channels */
  S_FAX_ROUND = 50,
  S_FAX_PhaseA = 51,
  S_FAX_PhaseB = 52,
  S_FAX_SendDCS = 53,
  S_FAX_Train = 54,
  S_FAX_PhaseC = 55,
  S_FAX_PhaseD = 56,
  S_FAX_NextPage = 57,
  S_FAX_AllSent = 58,
  S_FAX_PhaseE = 59,
  S_FAX_Reset = 60,
  S_FAX_Init = 61,
  S_FAX_RcvDCS = 62,
  S_FAX_SendFTT = 63,
  S_FAX_SendCFR = 64,
  S_FAX_SendPPS = 65,
  S_FAX_RepeatECMPage = 67,
  S_FAX_CTC_CTR = 68,
  S_FAX_SendPPR = 69,
  S_FAX_EOR_ERR = 300,
  S_FAX_RNR_RR = 301,
  S_FAX_RTN = 302,
  /* TUP circuits */
  S_TUP_WaitPcmReset = 70,
  S_TUP_WaitSAM = 71,
  S_TUP_WaitGSM = 72,
  S_TUP_WaitCLF = 73,
  S_TUP_WaitPrefix = 74,
  S_TUP_WaitDialAnswer = 75,
  S_TUP_WaitRLG = 76,
  S_TUP_WaitSetCallerID = 77,
  /* ISDN channels */
  S_ISDN_OUT_WAIT_NET_RESPONSE = 81,
  S_ISDN_OUT_PLS_APPEND_NO = 82,
  S_ISDN_IN_CHK_CALL_IN = 83,
  S_ISDN_IN_RCVING_NO = 84,
  S_ISDN_IN_WAIT_TALK = 85,
  S_ISDN_OUT_WAIT_ALERT = 86,
  S_ISDN_CALL_BEGIN = 87,
  /* A ring line sending ring */
  S_CALL_SENDRING = 100,
  /* ISUP circuits */
  S_ISUP_WaitRLC = 121,
  S_ISUP_WaitReset = 122,
  S_ISUP_LocallyBlocked = 123,
  S_ISUP_RemotelyBlocked = 124,
  S_ISUP_WaitDialAnswer = 125,
  S_ISUP_WaitINF = 126,
  S_ISUP_WaitSetCallerID = 127,
  S_ISUP_Suspend = 129,
  /* Tapped digital-station lines */
  S_DTRC_ACTIVE = 128,
  S_CALL_SIGNAL_ERROR = 139,
  S_CALL_FRAME_ERROR = 140,
  /* E&M trunks (a bound VIRTUAL_CH also reports 130) */
  S_CALL_EM_TXPHONUM = 130,
  S_CALL_EM_WaitIdleCAS = 131,
  /* IP channels */
  S_CALL_VOIP_DIALING = 132,
  S_CALL_VOIP_WAIT_CONNECTED = 133,
  S_CALL_VOIP_CHANNEL_UNUSABLE = 134,
  S_CALL_DISCONECT = 135,
  S_CALL_VOIP_SESSION_PROCEEDING = 150,
};

/* Progress of an outgoing call (TqmChkAutoDial, E_PROC_AutoDial). */
enum TqmAutoDialState {
  DIAL_STANDBY = 0,
  DIAL_DIALING = 1,
  DIAL_ECHOTONE = 2,
  DIAL_NO_DIALTONE = 3,
  DIAL_BUSYTONE = 4,
  DIAL_ECHO_NOVOICE = 5,
  DIAL_NOVOICE = 6,
  DIAL_VOICE = 7,
  DIAL_VOICEF1 = 8,
  DIAL_VOICEF2 = 9,
  DIAL_NOANSWER = 10,
  DIAL_FAILURE = 11,
  DIAL_INVALID_PHONUM = 12,
};

/* Why an outgoing call failed (TqmGetAutoDialFailureReason). */
enum TqmAutoDialFailureReason {
  ATDL_NULL = 0,
  ATDL_Cancel = 1,
  ATDL_WaitDialAnsTimeout = 2,
  ATDL_WaitRemotePickupTimeout = 3,
  ATDL_PcmSyncLos = 4,
  ATDL_Mtp3Unusable = 10,
  ATDL_RcvSSB = 11,
  ATDL_RcvSLB = 12,
  ATDL_RcvSTB = 13,
  ATDL_RcvUNN = 14,
  ATDL_RcvSEC = 15,
  ATDL_RcvCGC = 16,
  ATDL_RcvNNC = 17,
  ATDL_RcvCFL = 18,
  ATDL_RcvLOS = 19,
  ATDL_RcvSST = 20,
  ATDL_RcvACB = 21,
  ATDL_RcvDPN = 22,
  ATDL_RcvEUM = 23,
  ATDL_RcvADI = 24,
  ATDL_RcvBLO = 25,
  ATDL_DoubleOccupy = 26,
  ATDL_CircuitReset = 27,
  ATDL_BlockedByRemote = 28,
  ATDL_SS1WaitOccupyAckTimeout = 40,
  ATDL_SS1RcvCAS_HANGUP = 41,
  ATDL_SS1RcvA4 = 42,
  ATDL_SS1RcvA5 = 43,
  ATDL_SS1RcvUndefinedAx = 44,
  ATDL_SS1RcvUndefinedAxOnTxCallerId = 45,
  ATDL_SS1WaitAxTimeout = 46,
  ATDL_SS1WaitAxStopTimeout = 47,
  ATDL_SS1WaitAxTimeoutOnTxCallerId = 48,
  ATDL_SS1WaitAxStopTimeoutOnTxCallerId = 49,
  ATDL_SS1RcvKB2 = 50,
  ATDL_SS1RcvKB3 = 51,
  ATDL_SS1RcvKB4 = 52,
  ATDL_SS1RcvKB5 = 53,
  ATDL_SS1RcvUndefinedKB = 54,
  ATDL_SS1WaitKBTimeout = 55,
  ATDL_SS1WaitKBStopTimeout = 56,
};

/* Why a channel is in S_CALL_PENDING (TqmGetPendingReason): ANALOGOUT_ on
 * analog trunks, EM_ on E&M trunks, the others on the digital and IP kinds. */
enum TqmPendingReason {
  ANALOGOUT_NO_DIALTONE = 0,
  ANALOGOUT_BUSYTONE = 1,
  ANALOGOUT_ECHO_NOVOICE = 2,
  ANALOGOUT_NOANSWER = 3,
  ANALOGOUT_TALKING_REMOTE_HANGUPED = 4,
  ANALOGOUT_NOVOICE = 5,
  PEND_WaitBckStpMsg = 10,
  SS1IN_BWD_KB5 = 11,
  PEND_RemoteHangupOnTalking = 12,
  PEND_AutoDialFailed = 13,
  PEND_SsxUnusable = 14,
  PEND_CircuitReset = 15,
  PEND_PcmSyncLos = 16,
  PEND_CalleeHangupOnTalking = 20,
  SS1OUT_NOANSWER = 21,
  SS1OUT_NOBWDACK = 22,
  SS1OUT_DIALING_BWD_HANGUP = 23,
  SS1OUT_BWD_A5 = 24,
  SS1OUT_BWD_KB5 = 25,
  SS1OUT_BWD_KB2 = 26,
  SS1OUT_BWD_KB3 = 27,
  SS1OUT_BWD_A4 = 28,
  SS1OUT_BWD_KB4 = 29,
  SS1OUT_TIMEOUT_BWD_A = 30,
  SS1OUT_TIMEOUT_BWD_A_STOP = 31,
  SS1OUT_TIMEOUT_BWD_KB = 32,
  SS1OUT_TIMEOUT_BWD_KB_STOP = 33,
  SS1OUT_TIMEOUT_CALLERID_BWD_A1 = 34,
  SS1OUT_TIMEOUT_CALLERID_BWD_A1_STOP = 35,
  SS1OUT_UNDEFINED_CALLERID_BWD_A = 36,
  SS1OUT_UNDEFINED_BWD_A = 37,
  SS1OUT_UNDEFINED_BWD_KB = 38,
  ISDN_CALLOVER = 41,
  ISDN_WAIT_RELEASE = 42,
  ISDN_HANGING = 43,
  ISDN_RELEASING = 44,
  ISDN_UNALLOCATED_NUMBER = 45,
  ISDN_NETWORK_BUSY = 46,
  ISDN_CIRCUIT_NOT_AVAILABLE = 47,
  PEND_CalleeHangupOnWaitRemotePickUp = 48,
  ISUP_HardCircuitBlock = 49,
  ISUP_RemoteSuspend = 50,
  PEND_RcvHGBOrSGB = 51,
  ISDN_NO_ANSWER = 52,
  ISDN_CALL_REJ = 53,
  PEND_RemoteHangupOnRinging = 54,
  ISDN_NO_ROUTE = 55,
  ISDN_NO_ROUTE_TO_DEST = 56,
  EM_USER_BUSY = 57,
  EM_CH_ERROR = 58,
  EM_LOCAL_HANGUP = 59,
  EM_LOCAL_NOANSWER = 60,
  EM_REMOTE_HANGUP = 61,
  EM_REMOTE_NOANSWER = 62,
  PEND_RemoteHangupOnSuspend = 63,
  PEND_CalleeHangupOnSuspend = 64,
  ISDN_NORMAL_UNSPEC = 65,
  IP_REMOTE_CRASH = 69,
  IP_REMOTE_CLOSE = 70,
  IP_DIAL_TIMEOUT = 71,
  IP_REMOTE_REJECT = 72,
};

/* Search flags of TqmSearchIdleCallOutCh. */
#define SEARCH_ANALOG_CH 0x0001
#define SEARCH_SS1_CH 0x0002
#define SEARCH_TUP_ANY 0x0004
#define SEARCH_ISDN_USER_ANY 0x0008
#define SEARCH_ISDN_NET_ANY 0x0010
#define SEARCH_ISUP_ANY 0x0020
#define SEARCH_TUP_ROUTE 0x0040
#define SEARCH_ISUP_ROUTE 0x0080
#define SEARCH_SIP_CH 0x0100
#define SEARCH_H323_CH 0x0200
#define SEARCH_SS7_PCM 0x0400
#define SEARCH_ISDN_PCM 0x0800

VXQ_API int32_t TqmPickup(int32_t ch);
VXQ_API int32_t TqmPickupANX(int32_t ch, int32_t mode);
VXQ_API int32_t TqmHangup(int32_t ch);
VXQ_API int32_t TqmHangupEx(int32_t ch, uint8_t cause);
/* number: at most 49 characters. */
VXQ_API int32_t TqmAutoDial(int32_t ch, const char* number);
VXQ_API int32_t TqmAutoDialEx(int32_t ch, const char* number, uint16_t value);
VXQ_API int32_t TqmAppendPhoNum(int32_t ch, const char* number);

/* Numbers received: lengths; the Str forms copy into a buffer of 52 bytes. */
VXQ_API int32_t TqmGetPhoNumLen(int32_t ch);
VXQ_API int32_t TqmGetPhoNumStr(int32_t ch, char* buffer);
VXQ_API char* TqmGetPhoNumStrA(int32_t ch);
VXQ_API int32_t TqmGet1stPhoNumLen(int32_t ch);
VXQ_API int32_t TqmGet1stPhoNumStr(int32_t ch, char* buffer);
VXQ_API char* TqmGet1stPhoNumStrA(int32_t ch);

VXQ_API int32_t TqmGetChState(int32_t ch);
VXQ_API int32_t TqmGetChStateKeepTime(int32_t ch);
VXQ_API int32_t TqmGetPendingReason(int32_t ch);
VXQ_API int32_t TqmChkAutoDial(int32_t ch);
VXQ_API int32_t TqmGetAutoDialFailureReason(int32_t ch);
VXQ_API int32_t TqmGetBlockReason(int32_t ch);
VXQ_API int32_t TqmCheckActualPickup(int32_t ch);
VXQ_API int32_t TqmSetPickupNow(int32_t ch, uint32_t flag);

VXQ_API int32_t TqmSetKB(int32_t ch, uint8_t kb);
VXQ_API int32_t TqmGetKB(int32_t ch);
VXQ_API int32_t TqmSetKD(int32_t ch, uint8_t kd);
VXQ_API int32_t TqmGetKD(int32_t ch);
VXQ_API int32_t TqmSetKA(int32_t ch, uint8_t ka);
VXQ_API int32_t TqmGetKA(int32_t ch);
VXQ_API int32_t TqmEnableAutoSendKB(int32_t ch, uint32_t flag);
VXQ_API int32_t TqmGetAutoSendKBFlag(int32_t ch);
VXQ_API int32_t TqmSetTxCallerId(int32_t ch, const char* callerId);
VXQ_API int32_t TqmGetTxCallerId(int32_t ch, char* buffer);
VXQ_API int32_t TqmSetAutoCallDirection(int32_t ch, uint32_t enable, uint32_t direction);
VXQ_API int32_t TqmGetAutoCallDirection(int32_t ch, uint32_t* direction);
VXQ_API int32_t TqmSipSetTxUserName(int32_t ch, const char* userName);

/* Answer time-out of outgoing calls: driver-wide (1 success, 0 failure) and per channel. */
VXQ_API int32_t TqmSetWaitAutoDialAnswerTime(uint16_t seconds);
VXQ_API int32_t TqmGetWaitAutoDialAnswerTime(uint16_t* seconds);
VXQ_API int32_t TqmSetWaitAutoDialAnswerTimeEx(int32_t ch, int32_t seconds);
/* An idle channel to call out on (flags above), or -1 with error 13. */
VXQ_API int32_t TqmSearchIdleCallOutCh(uint16_t flags, uint32_t value);

/* Blocking of digital trunk circuits, per channel and per local PCM link. */
VXQ_API int32_t TqmBlockLocalCh(int32_t ch);
VXQ_API int32_t TqmUnblockLocalCh(int32_t ch);
VXQ_API int32_t TqmQueryLocalChBlockState(int32_t ch, uint32_t* state);
VXQ_API int32_t TqmBlockRemoteCh(int32_t ch);
VXQ_API int32_t TqmUnblockRemoteCh(int32_t ch);
VXQ_API int32_t TqmGetRemoteChBlockStatus(int32_t ch);
VXQ_API int32_t TqmQueryOpBlockRemoteCh(int32_t ch);
VXQ_API int32_t TqmQueryLocalPCMBlockState(int32_t pcm, uint32_t* state);
VXQ_API int32_t TqmBlockLocalPCM(int32_t pcm);
VXQ_API int32_t TqmUnblockLocalPCM(int32_t pcm);
VXQ_API int32_t TqmBlockRemotePCM(int32_t pcm, uint32_t mode);
VXQ_API int32_t TqmUnblockRemotePCM(int32_t pcm, uint32_t mode);
VXQ_API int32_t TqmGetRemotePCMBlockStatus(int32_t pcm, int32_t mode);

VXQ_EXTERN_C_END

#endif
