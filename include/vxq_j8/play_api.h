/* Playing a voice file on a channel and controlling the play.
 *
 * A file is a WAV file (its header gives the coding format and the format
 * argument is ignored), a plain MP3 stream, or raw data in the format given
 * (TQM_FORMAT_DEFAULT: the channel's default). Formats are TQM_FORMAT_*
 * (<vxq_j8/voice_format.h>): 1 8-bit PCM, -2 16-bit PCM, 6 A-law, 7 u-law,
 * 17 IMA ADPCM, 23 OKI ADPCM, 49 GSM 6.10, 85 MP3, 131 (or 65411) G.729A;
 * GSM, MP3 and G.729A need the codec-conversion module.
 *
 * A file name is opened as it stands: a relative name is taken from the
 * process's working folder (the same for TqmAddToFileList), unlike the
 * configuration name of TqmStartCti, which is taken from the folder of the
 * program's executable.
 *
 * The play runs in the background and ends with the event E_PROC_PlayEnd
 * whose parameter is the end reason (TQM_CHKPLAY_*); a pause posts it with
 * TQM_CHKPLAY_PAUSED. E_PROC_PlayFile reports the progress at the event's
 * interval, in the report mode of the event's setting word TQM_EVSET_PARAM
 * (TQM_PLAYPROGRESS_*): 0 percentage, 1 milliseconds played, 2 bytes
 * played, 3 bytes still to play.
 *
 * Unless said otherwise a function returns 0 on success and -1 on failure
 * (see TqmGetLastErrMsg). */
#ifndef VXQ_J8_PLAY_API_H
#define VXQ_J8_PLAY_API_H

#include "voice_format.h"
#include "vxq_types.h"

VXQ_EXTERN_C_BEGIN

/* Report modes of E_PROC_PlayFile (setting word TQM_EVSET_PARAM). */
#define TQM_PLAYPROGRESS_PERCENT 0
#define TQM_PLAYPROGRESS_MS 1
#define TQM_PLAYPROGRESS_BYTES_PLAYED 2
#define TQM_PLAYPROGRESS_BYTES_LEFT 3

/* Play outcomes of TqmCheckPlay and end reasons of E_PROC_PlayEnd. */
#define TQM_CHKPLAY_PLAYING 0
#define TQM_CHKPLAY_NORMAL_END 1
#define TQM_CHKPLAY_DTMF_END 2
#define TQM_CHKPLAY_BURGEIN 3
#define TQM_CHKPLAY_REMOTEHANGUP_END 4
#define TQM_CHKPLAY_APPLICATION_END 5
#define TQM_CHKPLAY_PAUSED 6
#define TQM_CHKPLAY_BOARD_END 7
#define TQM_CHKPLAY_NETDISCONNECT 8

/* Play types of TqmGetPlayType. */
#define TQM_PLAY_IDLE 0
#define TQM_PLAY_FILE 1
#define TQM_PLAY_FILE_PAUSED 2
#define TQM_PLAY_FILE_LIST 3
#define TQM_PLAY_INDEX 4
#define TQM_PLAY_MEMORY 5
#define TQM_PLAY_MEMORY_LIST 6
#define TQM_PLAY_FSK 7
#define TQM_PLAY_LISTEN 8
#define TQM_PLAY_MEMORY_BLOCKS 9

/* Starts the file from the byte offset start of its data (aligned down to
 * the format's frame) for length bytes (-1: to the end). The channel must
 * not be playing. */
VXQ_API int32_t TqmPlayFile(int32_t ch, const char* fileName, int32_t format, uint32_t start, int32_t length);
/* Ends any kind of play with reason TQM_CHKPLAY_APPLICATION_END. */
VXQ_API int32_t TqmStopPlay(int32_t ch);
/* Ends a file play with reason TQM_CHKPLAY_APPLICATION_END; the Ex form posts no E_PROC_PlayEnd. */
VXQ_API int32_t TqmStopPlayFile(int32_t ch);
VXQ_API int32_t TqmStopPlayFileEx(int32_t ch, uint32_t flags);
/* Pause and resume; fast forward and back by [SystemConfig] FastPlayTime;
 * seek to a time in ms or to a percentage (0..100). A seek while paused
 * keeps the play paused at the new position. */
VXQ_API int32_t TqmPausePlay(int32_t ch);
VXQ_API int32_t TqmRestartPlay(int32_t ch);
VXQ_API int32_t TqmFastFwdPlay(int32_t ch);
VXQ_API int32_t TqmFastBwdPlay(int32_t ch);
VXQ_API int32_t TqmSetPlayTime(int32_t ch, uint32_t ms);
VXQ_API int32_t TqmSetPlayPrct(int32_t ch, uint32_t percent);

/* Progress: milliseconds played (the Ex form from the start of the file's
 * data), percentage, bytes still to play; the file's format and length in ms. */
VXQ_API uint32_t TqmGetPlayedTime(int32_t ch);
VXQ_API uint32_t TqmGetPlayedTimeEx(int32_t ch);
VXQ_API int32_t TqmGetPlayedPercentage(int32_t ch);
VXQ_API uint32_t TqmGetDataBytesToPlay(int32_t ch);
VXQ_API int32_t TqmGetPlayingFileInfo(int32_t ch, uint32_t* codec, uint32_t* ms);
/* The play outcome (TQM_CHKPLAY_*); the play type (TQM_PLAY_*). */
VXQ_API int32_t TqmCheckPlay(int32_t ch);
VXQ_API int32_t TqmGetPlayType(int32_t ch);
/* TQM_FORMAT_UNSUPPORTED (0) the channel cannot play the format,
 * TQM_FORMAT_BY_BOARD (1) the board plays it as stored, TQM_FORMAT_BY_LIBRARY
 * (2) the library converts or decodes it. Returns 0 on a bad channel. */
VXQ_API int32_t TqmQueryPlayFormat(int32_t ch, int32_t format);

/* Volume -6..6; gain (its low byte goes to the board). */
VXQ_API int32_t TqmSetPlayVolume(int32_t ch, int32_t volume);
VXQ_API int32_t TqmSetPlayGain(int32_t ch, uint16_t gain);
/* Whether a DTMF digit, barge-in or a hang-up stops the play. The DTMF
 * stop-play set (fewer than 20 characters; empty: every digit) says which
 * digits stop it; TqmSetDTMFStopPlayCharSet returns the board's answer,
 * TqmGetDTMFStopPlayCharSet the length of the set copied into charSet
 * (20 bytes). */
VXQ_API int32_t TqmSetDtmfStopPlay(int32_t ch, uint32_t flag);
VXQ_API int32_t TqmGetDtmfStopPlayFlag(int32_t ch);
VXQ_API int32_t TqmSetBargeinStopPlay(int32_t ch, uint32_t flag);
VXQ_API int32_t TqmGetBargeinStopPlayFlag(int32_t ch);
VXQ_API int32_t TqmSetDTMFStopPlayCharSet(int32_t ch, const char* charSet);
VXQ_API int32_t TqmGetDTMFStopPlayCharSet(int32_t ch, char* charSet);
VXQ_API int32_t TqmSetHangupStopPlayFlag(int32_t ch, uint32_t flag);

VXQ_EXTERN_C_END

#endif
