/* Driver-wide exports: start and close, board and channel queries, last
 * error, API log mode and range. */
#ifndef VXQ_J8_DRIVER_API_H
#define VXQ_J8_DRIVER_API_H

#include "vxq_types.h"

VXQ_EXTERN_C_BEGIN

/* Start and close.
 *
 * TqmStartCti: 0 started, -1 failed (the last error says why), -2 already
 * loaded in this process, or held by another process while [SystemConfig]
 * MultiCardMultiProcess is 0. Each name must be shorter than 260 characters.
 * The configuration file is found so:
 *   - NULL or "": ZkConfig.ini in the system configuration folder, that is
 *     $VXQ_WINDIR/ZkConfig.ini, or /etc/ZkConfig.ini when VXQ_WINDIR is
 *     unset or empty;
 *   - a name starting with '/': that file;
 *   - any other name: relative to the folder of the program's executable
 *     (not the working directory). A tool taking a path on its command line
 *     should make it absolute first. Voice files (TqmPlayFile,
 *     TqmRecToFile, ...) are the other way round: a relative name is taken
 *     from the working folder.
 * '\' counts as '/', and a leading drive letter ("C:") is dropped.
 * indexCfgFileName names the voice index configuration; NULL: none.
 *
 * The driver loads one hardware-layer module per board, chosen by the
 * board's BoardModel, by file name from the library's own folder. The
 * simulated boards are used only when [SystemConfig] HwSimFolder names the
 * simulator's folder (absolute, or relative to the library's folder; the
 * installed simulator lies in vxq_j8/hwsim there): the modules are then
 * looked for in that folder first, and the API log marks each board driven
 * through it as simulated.
 *
 * Environment variables the library reads:
 *   VXQ_WINDIR         the system configuration folder (default /etc);
 *   VXQ_SHM_PREFIX     a prefix for the names of every shared object (shared
 *                      memory, named semaphores and events), so that
 *                      separate groups of processes never meet;
 *   VXQ_REGISTRY_DIR   the folder of the registry values (default
 *                      $VXQ_WINDIR/registry);
 *   VXQ_FIRMWARE_DIR   the folder of the IP boards' DSP firmware (default
 *                      $VXQ_WINDIR/system32/drivers);
 *   VXQ_HOTPLUG_GROUP  a group (name or number) given access to the board
 *                      hot-plug objects (default: owner only).
 *
 * TqmCloseCti: always 1. */
VXQ_API int32_t TqmStartCti(const char* cfgFileName, const char* indexCfgFileName);
VXQ_API uint32_t TqmCloseCti(void);

/* Channel types (TqmGetChType); each selects the channel's call module. */
enum TqmChType {
  ANALOG_CH = 0,      /* analog trunk */
  STATION_CH = 1,     /* analog station */
  STATION2_CH = 2,    /* analog station whose first digit stops the tone */
  REC_CH = 3,         /* recording line (a tap on an analog line) */
  SS1_CH = 4,         /* China No.1 / MFC-R2 trunk */
  FAX_CH = 5,         /* fax channel */
  TUP_CH = 6,         /* SS7 TUP circuit */
  ISDN_USER_CH = 7,   /* ISDN, user side */
  ISDN_NET_CH = 8,    /* ISDN, network side */
  SOFTFAX_CH = 9,     /* software fax channel */
  RINGLINE_CH = 10,   /* ring line */
  ISUP_CH = 11,       /* SS7 ISUP circuit */
  WQN_CH = 12,        /* tapped digital-station line */
  EM_CH = 13,         /* E&M trunk */
  VIRTUAL_CH = 14,    /* virtual channel */
  H323_CH = 15,       /* H.323 channel */
  SIP_CH = 16,        /* SIP channel */
  MEDIA_CH = 17,      /* IP media channel */
  HOOKSWITCH_CH = 21  /* hook-switch line */
};

/* The library's version as TqmGetDllVersion reports it. */
typedef struct DllVersionInfo {
  uint8_t major;
  uint8_t minor;
  uint16_t build;
  uint16_t revision;
  char spaces[2]; /* two space characters */
} DllVersionInfo;

/* Boards and channels. Each returns -1 on failure unless said otherwise. */
VXQ_API int32_t TqmGetMaxUsableBoard(void);
VXQ_API int32_t TqmGetMaxCfgBoard(void);
VXQ_API int32_t TqmGetRxDtmfBufSize(void);
VXQ_API int32_t TqmGetMaxCh(void);
VXQ_API int32_t TqmGetChType(int32_t ch);
/* The board model code; 0 for a board without an identity word. */
VXQ_API int32_t TqmGetBoardModel(int32_t board);
/* buffer: at least 50 bytes. */
VXQ_API int32_t TqmGetBoardName(int32_t board, char* buffer);
VXQ_API int32_t TqmGetChHdInfo(int32_t ch, int32_t* board, int32_t* boardCh);
/* *appCh gets -1 for a board channel that no application channel names. */
VXQ_API int32_t TqmGetAppChId(int32_t* appCh, int32_t board, int32_t boardCh);
VXQ_API int32_t TqmSetChState(int32_t ch, int32_t state);
VXQ_API int32_t TqmStopBoard(int32_t board);
VXQ_API int32_t TqmStartBoard(int32_t board);
VXQ_API int32_t TqmSetListenMode(int32_t mode);
VXQ_API int32_t TqmGetDllVersion(DllVersionInfo* info);
/* Not offered: always -1. */
VXQ_API int32_t TqmPauseCard(void);
VXQ_API int32_t TqmRestartCard(void);

/* Last error of any thread: code (0..65535) and text (at most 299 characters).
 * TqmGetLastErrMsg copies the text into buffer (at least 300 bytes); a null
 * buffer gives -1. */
VXQ_API int32_t TqmGetLastErrMsg(char* buffer);
VXQ_API const char* TqmGetLastErrMsgA(void);
VXQ_API int32_t TqmGetLastErrCode(void);

/* API log mode word (0..5) and the channel / event-code filter of the API log. */
VXQ_API int32_t TqmSetDV(int32_t mode);
VXQ_API uint32_t TqmGetDV(void);
VXQ_API int32_t TqmSetApiLogRange(int32_t chMin, int32_t chMax, int32_t evMin, int32_t evMax);
VXQ_API int32_t TqmSetLogOutput(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f);

VXQ_EXTERN_C_END

#endif
