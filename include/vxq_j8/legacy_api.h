/* The older interface without the Tqm prefix: a fixed family of eight-channel
 * boards addressed by I/O port, started without a hand-written configuration.
 *
 * Boards: up to eight standard boards (model "VXQ-A8", ports 0x240, 0x248,
 * 0x260, 0x268, 0x340, 0x348, 0x360, 0x368) and, once for every process
 * using the library, up to eight user boards (model "VXQ-AS8", ports 0x230,
 * 0x238, 0x250, 0x258, 0x330, 0x338, 0x350, 0x358). A port of 0 names no
 * board. Any other port is refused with "Invalid board IO port address!
 * PortAddress=%ld" and blocks InitCard from then on, in every process,
 * until no process has the library loaded.
 *
 * InitCard writes ZkConfig.ini and ZkIndex.ini in the system configuration
 * folder ($VXQ_WINDIR, else /etc), keeping what it finds there where it can
 * (see the README), and starts the driver from them as TqmStartCti("", "")
 * does: 1 when it started with every board usable, else 0 with the driver
 * closed again and the files left as written.
 *
 * Results: SetWorkMode, SetUserCard, ShutCard, PauseCard, RestartCard and
 * GetErrorMsg return nothing; their outcome is in the API log and the last
 * error. GetErrorMsg copies the last error text (at most 300 bytes with its
 * zero) into buf, and copies nothing when buf is NULL. */
#ifndef VXQ_J8_LEGACY_API_H
#define VXQ_J8_LEGACY_API_H

#include "vxq_types.h"

VXQ_EXTERN_C_BEGIN

/* Start and stop. */
VXQ_API void SetWorkMode(uint32_t mode); /* not 0: board 0 supplies the bus clock */
VXQ_API void SetUserCard(uint32_t port1, uint32_t port2, uint32_t port3, uint32_t port4, uint32_t port5, uint32_t port6,
                         uint32_t port7, uint32_t port8);
VXQ_API int32_t InitCard(uint32_t port1, uint32_t port2, uint32_t port3, uint32_t port4, uint32_t port5, uint32_t port6,
                         uint32_t port7, uint32_t port8, uint32_t irq);
VXQ_API void ShutCard(void);
VXQ_API void PauseCard(void);
VXQ_API void RestartCard(void);
VXQ_API void GetErrorMsg(char* buf);

/* Channel operations of the older interface, after InitCard or TqmStartCti
 * alike. Voice is u-law (CodecFormat 7) for play, record and index loads.
 *
 * Results. The functions declared void have no result. The others return
 * what their comment says; when the driver is not started, the channel is
 * not usable or it lacks the operation's feature, they return the value
 * marked "early" with the last error set. A NULL file name, index string,
 * digit string or buffer is refused with code 8. */

/* Voice index: no start needed; the index must have segments (code 4). */
VXQ_API int32_t SetMaxSeg(int32_t count); /* 1 done, 0 refused */
VXQ_API void FreeIndexMem(int32_t seg);
/* length 0: to the end of the file. 1 loaded, 0 not. */
VXQ_API int32_t LoadIndexFile(int32_t seg, const char* fileName, int32_t offset, int32_t length);

/* Record to a file. */
VXQ_API void SetRecVolume(int32_t ch, int32_t volume);
VXQ_API int32_t StartRecordFile(int32_t ch, const char* fileName); /* 1 started, 0 not (early) */
VXQ_API void StopRecordFile(int32_t ch);
VXQ_API void PauseRecord(int32_t ch);
VXQ_API void RestartRecord(int32_t ch);
VXQ_API uint32_t GetRecordTime(int32_t ch); /* ms; early 0 */

/* Play a file and index segments. */
VXQ_API void SetPlayVolume(int32_t ch, int32_t volume);
/* Whether a received digit stops the next index play (PlayIndex). */
VXQ_API void DTMFStop(int32_t ch, int32_t flag);
/* 0 playing (or ended with reason 0), 2 ended by a digit, 1 otherwise (early). */
VXQ_API uint32_t CheckPlayingEnd(int32_t ch);
VXQ_API uint32_t GetPlayPercent(int32_t ch);                      /* early 0 */
VXQ_API uint32_t GetPlayTime(int32_t ch);                         /* ms; early 0 */
VXQ_API uint32_t StartPlayFile(int32_t ch, const char* fileName); /* 1 started, 0 not (early) */
VXQ_API void StopPlayFile(int32_t ch);
VXQ_API void PausePlay(int32_t ch);
VXQ_API void RestartPlay(int32_t ch);
VXQ_API void FastPlay(int32_t ch);
VXQ_API void BackPlay(int32_t ch);
VXQ_API void SetPlayPercent(int32_t ch, int32_t percentage);
VXQ_API void SetPlayTime(int32_t ch, int32_t ms);
VXQ_API void PlayIndex(int32_t ch, const char* indexString);
VXQ_API void StopIndex(int32_t ch);

/* DTMF and flash. SetDialSpeed: on and off times of every channel, speed x 40 ms. */
VXQ_API void SetDialSpeed(int32_t speed);
VXQ_API void DTMFDial(int32_t ch, const char* digits);
VXQ_API uint32_t DTMFDialEnd(int32_t ch);   /* 1 every digit sent (early), 0 still sending */
VXQ_API void Flash(int32_t ch, int32_t ms); /* 32..1000 ms */
VXQ_API int32_t GetDTMF(int32_t ch);        /* the oldest digit received, 0 none (early) */
VXQ_API void ClearDTMFBuf(int32_t ch);
/* The digits received, left in the buffer: 1 some, 0 none (early). */
VXQ_API int32_t GetDTMFStr(int32_t ch, char* buf);
/* Collects up to maxDigits digits into buf until endChar (kept in buf) or
 * seconds without a digit; the first call starts, later calls collect.
 * 0 waiting, 1 done, 2 timed out or refused (early). buf: 52 bytes. */
VXQ_API uint32_t GetNum(int32_t ch, char* buf, int32_t seconds, int32_t maxDigits, char endChar);

/* Calls. */
VXQ_API void HangUp(int32_t ch);
VXQ_API void PickUp(int32_t ch);

/* Ring, tones and detection. */
VXQ_API uint32_t GetRing(int32_t ch);    /* ringing now: 1 or 0; early 0 */
VXQ_API uint32_t DetectRing(int32_t ch); /* rings counted; early 0 */
VXQ_API void ClearRing(int32_t ch);
VXQ_API void SendBusyTone(int32_t ch);
VXQ_API void SendDialTone(int32_t ch);
VXQ_API void SendRingEchoTone(int32_t ch);
VXQ_API void StopSendTone(int32_t ch);
VXQ_API void SetDelay(int32_t ch, int32_t seconds); /* silence before DetectSound reports 0 */
VXQ_API void SetLevel(int32_t ch, int32_t level);   /* barge-in level 0..10, 10 most sensitive */
VXQ_API uint32_t DetectSound(int32_t ch);           /* 1 sound (early), 0 silence */
VXQ_API void SetPickSens(int32_t level);            /* the analyser's minimum voice energy */
VXQ_API uint32_t GetPickUp(int32_t ch);             /* 1 the analyser heard a voice (cleared), else 0 (early) */
VXQ_API uint32_t GetFax11(int32_t ch);              /* 1 the first voice frequency was heard; early 0 */
VXQ_API uint32_t GetFax21(int32_t ch);              /* the same for the second */
/* 1 busy tone, 2 dial tone, 3 ring-back tone, 4 anything else (early). */
VXQ_API uint32_t ToneCheck(int32_t ch);
VXQ_API uint32_t GetBusyLen(int32_t ch);               /* early 0 */
VXQ_API void SetVolume(int32_t board, int32_t volume); /* the board's power amplifier, 0..7 */

/* Ten clocks per channel, in board ticks (8 ms). StartTimer: 0, or -1.
 * ElapseTime: the ticks since StartTimer, or 0xFFFFFFFF (-1) refused. */
VXQ_API int32_t StartTimer(int32_t ch, uint32_t clockType);
VXQ_API uint32_t ElapseTime(int32_t ch, uint32_t clockType);

VXQ_EXTERN_C_END

#endif
