/* The contract between the driver library and the codec-conversion module.
 *
 * The module (modules/codec) converts between 8-kHz µ-law samples and GSM
 * 6.10 in the WAV49 frame layout, MP3 and G.729A. The library binds its
 * five functions by name; both sides include this header and nothing else
 * of each other. Plain C.
 */
#ifndef VXQ_MODULES_CONTRACT_CODEC_CONTRACT_H
#define VXQ_MODULES_CONTRACT_CODEC_CONTRACT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The file the library loads (beside itself when the name has no '/'). */
#define CODEC_MODULE_FILE "libvxqcodec.so"

/* Kinds of DeCompressBlock and CompressBlock. */
#define CODEC_KIND_GSM 0   /* GSM 6.10, 65-byte WAV49 blocks of 320 samples */
#define CODEC_KIND_MP3 2   /* MPEG audio (8 kHz mono when written) */
#define CODEC_KIND_G729 6  /* G.729A, 10-byte frames of 80 samples; decoding only */

/* The mask StreamCvtInit returns: one bit per engine that works. */
#define CODEC_MASK_GSM_RECORD 0x01
#define CODEC_MASK_MP3_RECORD 0x02
#define CODEC_MASK_GSM_PLAY 0x04
#define CODEC_MASK_MP3_PLAY 0x08
#define CODEC_MASK_G729_PLAY 0x10

/* The encoder word of CompressBlock, for GSM and MP3 alike: bit 0 starts a
 * new stream on the channel (the encoder forgets what it held, so a
 * recording never begins with the last one's audio), bit 1 flushes the
 * encoder after the block, so that everything it held comes out now (GSM
 * pads the samples short of a block with silence). */
#define CODEC_NEW_STREAM 0x01
#define CODEC_FLUSH 0x02
#define CODEC_MP3_NEW_STREAM CODEC_NEW_STREAM
#define CODEC_MP3_FLUSH CODEC_FLUSH

/* Output bounds, so a caller can size its buffers: what one call writes at
 * most for in_len input bytes. Decoding: GSM 320 per 65 bytes, G.729A 80 per
 * 10 bytes, MP3 at most 8 per byte (8 kbit/s is the lowest rate) plus the
 * two frames a decoder may hold from earlier calls, each rounded up by one
 * block for a carried partial block. Encoding: GSM 65 per 320 samples, MP3
 * (at most 32 kbit/s) half a byte per sample plus what a flush releases. */
#define CODEC_MP3_HELD_MAX 4608u
#define CODEC_DECODE_MAX(kind, in_len)                                                        \
  ((kind) == CODEC_KIND_GSM    ? ((uint64_t)(in_len) / 65u + 1u) * 320u                       \
   : (kind) == CODEC_KIND_G729 ? ((uint64_t)(in_len) / 10u + 1u) * 80u                        \
                               : (uint64_t)(in_len) * 8u + CODEC_MP3_HELD_MAX)
#define CODEC_ENCODE_MAX(kind, in_len) \
  ((kind) == CODEC_KIND_GSM ? ((uint64_t)(in_len) / 320u + 1u) * 65u : (uint64_t)(in_len) / 2u + 8192u)

/* DeCompressBlock(application channel, input, output, input length, kind,
 * first block, last block): decodes to 8-kHz µ-law and returns the bytes
 * written. Input and output may be one buffer. The first-block flag starts
 * the channel's stream again for every kind (a play's start, seek or
 * resume: no state or part block of the last play is carried over); for
 * MP3 the last-block flag drains the decoder. A part block of GSM or G.729A
 * is kept for the next call of the channel. 0 for a channel out of range or
 * an unknown kind. */
typedef int32_t (*CodecFn_DeCompressBlock)(int32_t ch, const uint8_t* in, uint8_t* out, int32_t in_len, int32_t kind,
                                           int32_t first_block, int32_t last_block);
/* CompressBlock(application channel, input µ-law, output, encoder word,
 * held-back count out, input length, kind, 0, 0): returns the bytes
 * written. For MP3 *held_back gets the change, in input bytes, of what the
 * encoder holds that no output yet represents (negative when this call
 * released more than it took), so the input bytes represented so far are
 * the sum of (input length - held back). Input and output may be one
 * buffer. */
typedef int32_t (*CodecFn_CompressBlock)(int32_t ch, const uint8_t* in, uint8_t* out, int32_t encoder_word,
                                         int32_t* held_back, int32_t in_len, int32_t kind, int32_t reserved1,
                                         int32_t reserved2);
/* StreamCvtInit(number of application channels): sets up the per-channel
 * state and returns the mask of working engines (0 when none). */
typedef int32_t (*CodecFn_StreamCvtInit)(int32_t channels);
/* SetMP3CodecSpd(1, 2 or 3): the MP3 encoding rate, 8, 16 or 32 kbit/s;
 * other values leave it. Called before StreamCvtInit. */
typedef int32_t (*CodecFn_SetMP3CodecSpd)(int32_t rate_index);
/* WorkEnd(): frees every channel's state. */
typedef int32_t (*CodecFn_WorkEnd)(void);

/* The names in the order the library binds them. */
#define CODEC_MODULE_FUNCTIONS(X) X(DeCompressBlock) X(CompressBlock) X(StreamCvtInit) X(SetMP3CodecSpd) X(WorkEnd)

#ifdef __cplusplus
}
#endif

#endif
