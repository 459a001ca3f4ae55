/* Voice coding formats: the format argument of the play, record and
 * memory-play functions and the format TqmGetPlayingFileInfo reports. Where
 * a WAVE format tag exists, the value equals it. GSM 6.10, MP3 and G.729A
 * need the codec-conversion module unless the board handles them. */
#ifndef VXQ_J8_VOICE_FORMAT_H
#define VXQ_J8_VOICE_FORMAT_H

#define TQM_FORMAT_DEFAULT (-1) /* the channel's default */
#define TQM_FORMAT_PCM8 1       /* 8-bit linear PCM */
#define TQM_FORMAT_PCM16 (-2)   /* 16-bit linear PCM */
#define TQM_FORMAT_ALAW 6
#define TQM_FORMAT_ULAW 7
#define TQM_FORMAT_IMA_ADPCM 17
#define TQM_FORMAT_OKI_ADPCM 23
#define TQM_FORMAT_GSM610 49
#define TQM_FORMAT_MP3 85
#define TQM_FORMAT_G729A 131
#define TQM_FORMAT_G729A_TAG 65411 /* G.729A by its 16-bit WAVE tag 0xFF83 */

/* What TqmQueryPlayFormat and TqmQueryRecFormat answer. */
#define TQM_FORMAT_UNSUPPORTED 0
#define TQM_FORMAT_BY_BOARD 1   /* the board plays or records it as stored */
#define TQM_FORMAT_BY_LIBRARY 2 /* the library converts, encodes or decodes it */

#endif
