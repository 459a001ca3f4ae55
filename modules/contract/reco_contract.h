/* The speech-recognition module's contract with the driver: the file the
 * driver loads, the eleven functions it binds by name (in this order), and
 * the result codes. Arguments are 32-bit words except the pointers.
 *
 * StartSendData(ch, bytes, grammar): a recognition starts on the channel,
 *   of at most `bytes` bytes of 8-kHz G.711 (the law of the module's
 *   settings), with the grammar of that number.
 * SendData(data, length, ch): a piece of the recording; the module copies
 *   it and decodes on a worker of its own, so the call never waits for the
 *   decoder. -1 when the module takes no more data (not started, or the
 *   end of speech was heard).
 * GetStatus(first[200], ch, third[100], second[100]): 0 while the
 *   recognition runs, else the result code, with the best three
 *   hypotheses in the texts. The feed ends when the driver has sent its
 *   bytes or SendData refused; GetStatus then waits for the decoder.
 * GetRcount(ch): the hypotheses of the last result; GetSens(ch): the best
 *   one's confidence, 0..100.
 * GetNStatus(n, text, ch, size, confidence): hypothesis n (0 the best) of
 *   the last result into text (size bytes) and its confidence into
 *   *confidence; 1, or 0 when there is no such hypothesis.
 * SetS(ms): the silence after speech that ends the feed (0: feed to the
 *   end); SetRecoPara(floor, hypotheses, 0): the confidence below which a
 *   result counts as nothing recognised (0..100) and the hypotheses kept
 *   (1..3); SetRecoWait(ms, 0): the most the decoder may take after the
 *   feed before the result is an engine error. Each 0, or -1 out of range.
 * GetError(): the module's last error text. ShutDown(): the workers stop. */
#ifndef VXQ_RECO_CONTRACT_H
#define VXQ_RECO_CONTRACT_H

#include <stdint.h>

#define RECO_MODULE_FILE "libvxqreco.so"

#define RECO_RUNNING 0
#define RECO_RECOGNISED 1
#define RECO_NOTHING 2
#define RECO_ENGINE_ERROR 3

typedef void (*RecoFn_StartSendData)(int32_t ch, int32_t bytes, int32_t grammar);
typedef int32_t (*RecoFn_SendData)(const uint8_t* data, int32_t length, int32_t ch);
typedef int32_t (*RecoFn_GetRcount)(int32_t ch);
typedef int32_t (*RecoFn_GetSens)(int32_t ch);
typedef int32_t (*RecoFn_GetNStatus)(int32_t n, char* text, int32_t ch, int32_t size, int32_t* confidence);
typedef uint8_t (*RecoFn_GetStatus)(char* first, int32_t ch, char* third, char* second);
typedef const char* (*RecoFn_GetError)(void);
typedef void (*RecoFn_ShutDown)(void);
typedef int32_t (*RecoFn_SetS)(int32_t ms);
typedef int32_t (*RecoFn_SetRecoPara)(int32_t floor, int32_t hypotheses, int32_t reserved);
typedef int32_t (*RecoFn_SetRecoWait)(int32_t ms, int32_t reserved);

#define RECO_MODULE_FUNCTIONS(X) \
  X(StartSendData) X(SendData) X(GetRcount) X(GetSens) X(GetNStatus) X(GetStatus) X(GetError) X(ShutDown) X(SetS) \
  X(SetRecoPara) X(SetRecoWait)

#endif
