/* Fax channels: a soft-fax channel (SOFTFAX_CH) is a Group 3 fax machine,
 * with error correction (ECM), over the board's class-1 modem; a fax
 * channel (FAX_CH) can receive as well.
 *
 * A fax runs on its own once started: the channel's state (TqmGetChState)
 * goes from 0 through the fax states S_FAX_* (callctl_api.h) back to 0,
 * with E_CHG_ChState for each change, E_CHG_FaxPages (the page count) for
 * each page sent or received, E_PROC_FaxEnd with the end result (1 done,
 * 2 failed, 3 the last page confirmed, 0 pages sent without confirmation)
 * and, after a received fax ended by DCN right after page data,
 * E_PROC_FaxDcnTag. Received faxes are written as TIFF (".tif", ".tiff",
 * 1728 pels a line, T.4 one-dimensional coding) or raw "G3" files (".fax").
 *
 * Unless said otherwise a function returns 0 on success and -1 on failure
 * (see TqmGetLastErrMsg); every function but TqmFaxStartReceive,
 * TqmFaxSetHangup and TqmFaxSetSendMode accepts only SOFTFAX_CH channels
 * (code 3 "Error channel Type, Not SOFTFAX_CH!"). */
#ifndef VXQ_J8_FAX_API_H
#define VXQ_J8_FAX_API_H

#include "vxq_types.h"

VXQ_EXTERN_C_BEGIN

/* Why a fax failed (TqmFaxGetFailReason); "R" receiving, "S" sending. */
typedef enum TqmFaxFailReason {
  TQM_FAX_FAIL_NONE = -1,
  TQM_FAX_FAIL_NO_DCS_AFTER_DIS = 0,   /* R: DIS repeated beyond [Fax] RcvDisTime */
  TQM_FAX_FAIL_NO_DCS = 1,             /* R: no DCS; or a page too short five times */
  TQM_FAX_FAIL_DIS_FOR_DCS = 2,        /* R: DIS while DCS was awaited */
  TQM_FAX_FAIL_TCF_NO_CONNECT = 3,     /* R: no carrier for the training check */
  TQM_FAX_FAIL_FTT_AT_2400 = 4,        /* R, S: the training failed at 2400 bit/s */
  TQM_FAX_FAIL_SEND_FTT = 5,           /* R: FTT could not be sent */
  TQM_FAX_FAIL_SEND_CFR = 6,           /* R: CFR could not be sent */
  TQM_FAX_FAIL_PAGE_NO_CONNECT = 7,    /* R: no carrier for page data */
  TQM_FAX_FAIL_NO_POST_PAGE = 8,       /* R: no command after a page */
  TQM_FAX_FAIL_SEND_MCF = 9,           /* R: MCF could not be sent */
  TQM_FAX_FAIL_SEND_PPR = 10,          /* R: PPR could not be sent */
  TQM_FAX_FAIL_SEND_CTR = 11,          /* R: CTR could not be sent */
  TQM_FAX_FAIL_SEND_RTN = 12,          /* R: RTN could not be sent */
  TQM_FAX_FAIL_SEND_ERR = 13,          /* R: ERR could not be sent */
  TQM_FAX_FAIL_UNEXPECTED_FRAME = 14,  /* R, S: a frame of an unexpected type */
  TQM_FAX_FAIL_BAD_PAGE = 15,          /* R: a bad page with [Fax] ResetRcvForRTN */
  TQM_FAX_FAIL_NO_PAGE_DATA = 16,      /* R: no page data after the carrier came */
  TQM_FAX_FAIL_PAGE_DATA = 17,         /* R: 10000 zero bytes; S: no page data to send */
  TQM_FAX_FAIL_NO_DIS = 20,            /* S: no DIS */
  TQM_FAX_FAIL_NO_TCF_ANSWER = 21,     /* S: no answer to the training check */
  TQM_FAX_FAIL_SEND_NO_CONNECT = 22,   /* S: no carrier for page data */
  TQM_FAX_FAIL_POST_PAGE_EXCHANGE = 23, /* S: a post-page or ECM exchange failed */
  TQM_FAX_FAIL_POST_PAGE_RESPONSE = 24, /* S: no answer to MPS or EOP */
  TQM_FAX_FAIL_REPEATED_COMMANDS = 25, /* set by TqmFaxGetFailReason */
  TQM_FAX_FAIL_CREATE_FILE = 26,       /* R: the file could not be created */
  TQM_FAX_FAIL_DCN_FOR_CTC = 27,       /* S: DCN in answer to CTC */
  TQM_FAX_FAIL_STOPPED = 28,           /* stopped by the application */
  TQM_FAX_FAIL_RR = 29,                /* S: the RR exchange failed */
  TQM_FAX_FAIL_RNR = 30                /* S: the receiver stayed not ready */
} TqmFaxFailReason;

/* One file of TqmFaxSendMultiFileEx: the name, opened as it stands, and
 * the pages sent from it (1 the first page; end page -1 to the last page,
 * and then the file is sent from its first page whatever the start). */
typedef struct FaxFileEntry {
  char szFileName[256]; /* zero-terminated */
  int32_t nStartPage;
  int32_t nEndPage;
  uint8_t Reserved[8];
} FaxFileEntry;

/* Sends a TIFF (".tif", ".tiff": 1728 pels a line, T.4 one-dimensional
 * coding) or raw "G3" file (".fax"); the channel must be idle. */
VXQ_API int32_t TqmFaxStartSend(int32_t ch, const char* szFileName);
/* Sends pages nStartPage (1 the first) to nEndPage (-1 the last) of a file. */
VXQ_API int32_t TqmFaxStartSendEx(int32_t ch, const char* szFileName, int32_t nStartPage, int32_t nEndPage);
/* Sends the files of szFileList, names separated by ";", in szFilePath (may
 * be NULL). Every file is of the first name's type: names of another type
 * are passed over. A name is looked for upper-cased first, then as listed.
 * At most 100 files; a listed name of at most 283 characters, joined to
 * the path at most 299. */
VXQ_API int32_t TqmFaxSendMultiFile(int32_t ch, const char* szFilePath, const char* szFileList);
/* Sends the nCount files of pEntries (at most 100), all of one type. */
VXQ_API int32_t TqmFaxSendMultiFileEx(int32_t ch, const FaxFileEntry* pEntries, int32_t nCount);
/* One more file, of the running send's type, behind the files a send
 * still has to send; at most 99 wait at a time. */
VXQ_API int32_t TqmFaxAppendSend(int32_t ch, const char* szFileName);

/* Receives the next fax into szFileName (created once the training is
 * confirmed); the file type comes from the name's ending. */
VXQ_API int32_t TqmFaxStartReceive(int32_t ch, const char* szFileName);
/* Ends the running fax at the engine's next step (reason 28). */
VXQ_API int32_t TqmFaxStop(int32_t ch);
/* 1 (the default): a send ends with DCN; 0: after the last page is
 * confirmed the line stays connected for the application. */
VXQ_API int32_t TqmFaxSetHangup(int32_t ch, int32_t nFlag);
/* The end result: while a fax runs 3 when all pages are confirmed, else
 * 0; once it ended 1 done or 2 failed (the first read after the end; later
 * reads 1). */
VXQ_API int32_t TqmFaxCheckEnd(int32_t ch);
/* The fax state the board last reported. */
VXQ_API int32_t TqmFaxGetChState(int32_t ch, uint16_t* pState);
/* The engine's status text; szMsg holds 100 bytes. */
VXQ_API int32_t TqmFaxGetChStateMsg(int32_t ch, char* szMsg);
/* Pages sent or received in this fax. */
VXQ_API int32_t TqmFaxGetPages(int32_t ch);
/* The speed code: rate in hundreds of bit/s, + 1 for V.17 at 7200 / 9600,
 * 12000 and 14400 as 120 and 144. */
VXQ_API int32_t TqmFaxGetSpeed(int32_t ch);
/* 14400, 12000, 9600 or 4800, for every fax channel; also before the
 * driver starts (the configuration's value then replaces it). No result. */
VXQ_API void TqmFaxSetMaxSpeed(int32_t nSpeed);
/* The identity this channel sends, at most 20 characters. */
VXQ_API int32_t TqmFaxSetID(int32_t ch, const char* szId);
/* The remote station's identity; szId holds 21 bytes. */
VXQ_API int32_t TqmFaxGetID(int32_t ch, char* szId);
/* 1 when the last received fax ended with DCN right after page data. */
VXQ_API int32_t TqmFaxGetDcnTag(int32_t ch);
/* While a fax runs, 1 with the direction (1 sending), the resolution
 * (1 fine) and ECM in use; 0 when idle (nothing written). */
VXQ_API int32_t TqmFaxGetMode(int32_t ch, uint32_t* pDirection, uint32_t* pMode, uint32_t* pEcm);
/* ECM allowed (non-zero) or not; returns 1. */
VXQ_API int32_t TqmFaxSetTransMode(int32_t ch, int32_t nMode);
/* The resolution of pages sent: bit 0 set fine. */
VXQ_API int32_t TqmFaxSetSendMode(int32_t ch, int32_t nMode);
/* Bytes of the page being received; 0 while sending. */
VXQ_API int32_t TqmFaxGetRcvBytes(int32_t ch);
/* Bytes of the page being sent that went out; 0 while receiving. */
VXQ_API int32_t TqmFaxGetSendBytes(int32_t ch);
/* Bytes of the page being sent; 0 while receiving. */
VXQ_API int32_t TqmFaxGetAllBytes(int32_t ch);
/* Why the last fax failed (TQM_FAX_FAIL_* below), -1 none. */
VXQ_API int32_t TqmFaxGetFailReason(int32_t ch);

VXQ_EXTERN_C_END

#endif
