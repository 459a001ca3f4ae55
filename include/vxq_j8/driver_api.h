/* Driver-wide exports: start and close, board and channel queries, last
 * error, API log mode and range. */
#ifndef VXQ_J8_DRIVER_API_H
#define VXQ_J8_DRIVER_API_H

#include "vxq_types.h"

VXQ_EXTERN_C_BEGIN

/* Start and close. TqmStartCti: 0 started, -1 failed (the last error says
 * why), -2 already loaded here or held by another process. Either name may
 * be null ("ZkConfig.ini" in the system configuration directory; no voice
 * index); each must be shorter than 260 characters. TqmCloseCti: always 1. */
VXQ_API int32_t TqmStartCti(const char* cfgFileName, const char* indexCfgFileName);
VXQ_API uint32_t TqmCloseCti(void);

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
