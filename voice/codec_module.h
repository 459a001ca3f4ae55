// The codec-conversion module (GSM 6.10, MP3 and G.729A): loaded once per
// driver start, its five functions bound by name, freed by the close path
// and by every undo of a failed start. The calls below go to the bound
// functions and answer 0 while the module is not bound.
#pragma once

#include <cstdint>

#include "modules/contract/codec_contract.h"

namespace vxq {

struct CodecModuleFunctions {
#define VXQ_CODEC_SLOT(name) CodecFn_##name name;
  CODEC_MODULE_FUNCTIONS(VXQ_CODEC_SLOT)
#undef VXQ_CODEC_SLOT
};
extern CodecModuleFunctions CodecFunctions;
// 1 once the module has been loaded and initialised in this start.
extern uint32_t CodecModuleReady;

// 1 with all five bound, else 0 with the text in errText (300 bytes):
// "Initialization failed while loading <file>!" or "Init error:
// \"<name>()\" not found! DLL=<file>!" (the module then stays loaded until
// FreeCodecModule). A module this process already holds is taken again.
uint32_t LoadCodecModule(char* errText);
// Frees the module when it is loaded, clears the bindings and
// CodecModuleReady; always 1.
uint32_t FreeCodecModule();
// True while a module file is held (bound or not).
bool CodecModuleLoaded();

// The module file: CODEC_MODULE_FILE beside the library unless a test names
// another (a name without '/' is looked for beside the library). Null
// restores the default.
void SetCodecModuleFile(const char* name);
const char* CodecModuleFile();

int32_t StreamCvtInit(int32_t appChannels);
void SetMP3CodecSpd(int32_t bitRateIndex);
void WorkEnd();
int32_t DeCompressBlock(int32_t appCh, const uint8_t* in, uint8_t* out, int32_t inLen, int32_t kind, int32_t first,
                        int32_t last);
int32_t CompressBlock(int32_t appCh, const uint8_t* in, uint8_t* out, int32_t encoderWord, int32_t* heldBack,
                      int32_t inLen, int32_t kind);

}  // namespace vxq
