/* Recording a channel into a voice file, and the settings of a channel's
 * recording.
 *
 * A new file gets a WAV header when its name contains ".WAV" (or [SystemConfig]
 * RecAsWavFormat is set); a name containing ".MP3" (any case) is a plain MP3
 * stream with ID3 tags. An existing file is continued from the start
 * position (0 overwrites its data, 0xFFFFFFFF continues after it) in the
 * file's own format. Formats are TQM_FORMAT_* (<vxq_j8/voice_format.h>), as
 * for play: 1 8-bit PCM, -2 16-bit PCM, 6 A-law, 7 u-law, 17 IMA ADPCM, 23
 * OKI ADPCM, 49 GSM 6.10, 85 MP3, 131 (or 65411) G.729A; -1 the channel's
 * default. GSM 6.10 and MP3 need the codec-conversion module unless the
 * board records them.
 *
 * As for play, a relative file name is taken from the process's working
 * folder.
 *
 * The limit is a byte count (limit mode TQM_REC_LIMIT_BYTES, 0) or a time in
 * milliseconds (TQM_REC_LIMIT_TIME, 1).
 * The recording ends with E_PROC_RecordEnd whose parameter is the end
 * reason (TQM_RECEND_*); E_PROC_RecordFile reports the progress.
 *
 * Unless said otherwise a function returns 0 on success and -1 on failure
 * (see TqmGetLastErrMsg). */
#ifndef VXQ_J8_RECORD_API_H
#define VXQ_J8_RECORD_API_H

#include "voice_format.h"
#include "vxq_types.h"

VXQ_EXTERN_C_BEGIN

/* Limit modes of the TqmRecToFile family. */
#define TQM_REC_LIMIT_BYTES 0
#define TQM_REC_LIMIT_TIME 1

/* What TqmChkRecToFile answers. */
#define TQM_RECFILE_NONE 0
#define TQM_RECFILE_OPEN 1
#define TQM_RECFILE_PAUSED 2

/* End reasons of TqmCheckRecord and E_PROC_RecordEnd. */
#define TQM_RECEND_RUNNING 0
#define TQM_RECEND_APPLICATION 1
#define TQM_RECEND_BOARD 2
#define TQM_RECEND_HANGUP 3
#define TQM_RECEND_LIMIT 4
#define TQM_RECEND_PAUSED_BOARD 5
#define TQM_RECEND_WRITE_ERROR 6

/* Record types of TqmGetRecType. */
#define TQM_REC_NONE 0
#define TQM_REC_FILE 1
#define TQM_REC_FILE_PAUSED 2
#define TQM_REC_MEMORY 3
#define TQM_REC_MEM_BLOCKS 4
#define TQM_REC_RECOGNISER 5

/* Recorded data handed to the application as it is written: (channel,
 * data, length) and the same with the user value. */
typedef void (*TqmRecDataCallback)(int32_t ch, const uint8_t* data, uint32_t length);
typedef void (*TqmRecDataCallbackUser)(int32_t ch, const uint8_t* data, uint32_t length, uintptr_t user);

VXQ_API int32_t TqmRecToFile(int32_t ch, const char* fileName, int32_t format, uint32_t startPos, uint32_t byteLimit,
                             uint32_t timeLimit, uint32_t limitMode);
VXQ_API int32_t TqmRecToFileA(int32_t ch, const char* fileName, int32_t format, uint32_t startPos, uint32_t byteLimit,
                              uint32_t timeLimit, uint32_t limitMode, TqmRecDataCallback callback);
VXQ_API int32_t TqmRecToFileB(int32_t ch, const char* fileName, int32_t format, uint32_t startPos, uint32_t byteLimit,
                              uint32_t timeLimit, uint32_t limitMode, TqmRecDataCallbackUser callback,
                              uintptr_t user);
/* Starts writing when the board hears voice, with preVoiceMs of the audio
 * from before it (TQM_FORMAT_ALAW, TQM_FORMAT_ULAW and TQM_FORMAT_IMA_ADPCM
 * only). */
VXQ_API int32_t TqmRecToFileEx(int32_t ch, const char* fileName, int32_t format, uint32_t startPos,
                               uint32_t byteLimit, uint32_t timeLimit, uint32_t limitMode, int32_t onVoice,
                               int32_t preVoiceMs);
VXQ_API int32_t TqmStopRecToFile(int32_t ch);
VXQ_API int32_t TqmPauseRecToFile(int32_t ch);
VXQ_API int32_t TqmRestartRecToFile(int32_t ch);
/* Milliseconds recorded. */
VXQ_API uint32_t TqmGetRecTime(int32_t ch);
/* Bytes still allowed into the file. */
VXQ_API int32_t TqmGetDataBytesToRecord(int32_t ch);
/* TQM_RECFILE_PAUSED, TQM_RECFILE_OPEN (a record file is open) or TQM_RECFILE_NONE. */
VXQ_API int32_t TqmChkRecToFile(int32_t ch);
VXQ_API int32_t TqmCheckRecord(int32_t ch);
VXQ_API int32_t TqmGetRecType(int32_t ch);
/* -7 (automatic) .. 6. */
VXQ_API int32_t TqmSetRecVolume(int32_t ch, int32_t volume);
VXQ_API int32_t TqmSetRecAGC(int32_t ch, int32_t on);
VXQ_API int32_t TqmGetRecAGCSwitch(int32_t ch);
/* The mixer capability; 0 when none (the error is set). */
VXQ_API int32_t TqmQueryOpRecMixer(int32_t ch);
VXQ_API int32_t TqmSetRecMixer(int32_t ch, uint32_t enable, int32_t volume);
VXQ_API int32_t TqmGetRecMixerState(int32_t ch, uint32_t* enable, int32_t* volume);
/* Milliseconds cut from the end of the file when it is closed. */
VXQ_API int32_t TqmSetTruncateTail(int32_t ch, uint32_t ms);
VXQ_API uint32_t TqmGetTruncateTailTime(int32_t ch);
/* The DTMF characters that end a recording (at most 18). */
VXQ_API int32_t TqmSetDTMFStopRecCharSet(int32_t ch, const char* chars);
VXQ_API int32_t TqmGetDTMFStopRecCharSet(int32_t ch, char* chars);
VXQ_API int32_t TqmSetHangupStopRecFlag(int32_t ch, uint32_t flag);
/* TQM_FORMAT_BY_BOARD (1) the board records the format, TQM_FORMAT_BY_LIBRARY
 * (2) the library makes it, TQM_FORMAT_UNSUPPORTED (0) not supported. */
VXQ_API int32_t TqmQueryRecFormat(int32_t ch, int32_t format);

VXQ_EXTERN_C_END

#endif
