/* Speech recognition through the recognition module (loaded at start-up
 * when [SystemConfig] LoadRecognize is set; see the README, "Speech
 * recognition", for its settings file, grammars and values).
 *
 * TqmStartRecognize feeds what the channel records (its running recording,
 * or one the driver starts for the purpose in the voiceFormat law) for ms
 * milliseconds to the module, with the parameter choosing the grammar;
 * E_PROC_Recognize then reports the result code: 1 recognised, 2 nothing
 * recognised, 3 engine error. TqmGetResult copies the best three texts
 * (the first buffer 200 bytes, the others 100) when the code is 1 and
 * returns the code (255 before any recognition). TqmGetResultCount is the
 * number of hypotheses, TqmGetCurSens the best one's confidence (0..100),
 * TqmGetNResult(n, text, confidence*, size, ch) hypothesis n (0 the best).
 * TqmSetSil(ms) sets the silence after speech that ends the feed early,
 * TqmSetRecoSound(floor, hypotheses, 0) the confidence below which a
 * result counts as nothing and the hypotheses kept (1..3),
 * TqmSetRecoTime(ms, 0) the most the decoder may wait for more data.
 * Failures return -1 with the last-error text. */
#ifndef VXQ_J8_RECO_API_H
#define VXQ_J8_RECO_API_H

#include "vxq_types.h"

VXQ_EXTERN_C_BEGIN

VXQ_API int32_t TqmStartRecognize(int32_t ch, int32_t param, int32_t ms);
VXQ_API int32_t TqmGetResultCount(int32_t ch);
VXQ_API int32_t TqmGetCurSens(int32_t ch);
VXQ_API int32_t TqmGetResult(char* first, char* second, char* third, int32_t ch);
VXQ_API int32_t TqmGetNResult(int32_t n, char* text, int32_t* confidence, int32_t size, int32_t ch);
VXQ_API int32_t TqmSetSil(int32_t ms);
VXQ_API int32_t TqmSetRecoSound(int32_t floor, int32_t hypotheses, int32_t reserved);
VXQ_API int32_t TqmSetRecoTime(int32_t ms, int32_t reserved);

VXQ_EXTERN_C_END

#endif
