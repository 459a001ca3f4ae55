// Speech recognition on a channel through the recognition module: the
// module's binding, the per-channel state, the feed of what the channel
// records and the poll for the result (both on the board poll thread inside
// the record poll service), and E_PROC_Recognize.
//
// RecoState and RecoResult are written by the export and the poll thread,
// each as a whole word; the export sets the state to 1 only after it has
// started the module, and the poll service alone writes 2 and 0.
#pragma once

#include <cstdint>

#include "frame/tables/channel_record.h"
#include "modules/contract/reco_contract.h"

namespace vxq {

// The recogniser's codec: [SystemConfig] voiceFormat as a CodecFormat.
int32_t RecoCodec();
// The module is loaded and bound.
bool RecoModuleOpen();
// Body of TqmStartRecognize after the frame: 1, or 0 with the text set.
uint32_t StartRecognize(ChannelRecord* ch, int32_t param, uint32_t ms);
// The feed and poll of one channel (poll thread, RecMemBlockLock held).
void ServiceRecognizer(ChannelRecord* ch);
// The result code and texts as the application reads them.
uint8_t RecoResultOf(const ChannelRecord* ch);
void CopyRecoTexts(const ChannelRecord* ch, char* first, char* second, char* third);

struct ChannelRecord;
// The speech recogniser holds the channel's recording.
bool RecogniserRunning(const ChannelRecord* ch);
// The speech-recognition module: its eleven functions
// while it is loaded.
struct RecoModuleFunctions {
#define VXQ_RECO_FIELD(name) RecoFn_##name name = nullptr;
  RECO_MODULE_FUNCTIONS(VXQ_RECO_FIELD)
#undef VXQ_RECO_FIELD
};
extern RecoModuleFunctions RecoFunctions;
void ResetRecoChannels();
uint32_t LoadRecoModule(char* errText);
uint32_t FreeRecoModule();
void ClearRecoFunctions();

}  // namespace vxq
