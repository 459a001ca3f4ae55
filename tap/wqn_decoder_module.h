// The tapped-station decoder module: loaded with the channel table when a
// channel needs it, bound by name, fed the raw messages of the channels it
// decodes, and calling back with each message it decoded.
#pragma once

#include <cstdint>

#include "frame/tables/channel_record.h"
#include "modules/contract/wqn_contract.h"

namespace vxq {

// The module's functions, null while it is not loaded.
struct WqnModuleFunctions {
#define VXQ_WQN_SLOT(name) WqnFn_##name name = nullptr;
  WQN_FUNCTIONS(VXQ_WQN_SLOT)
#undef VXQ_WQN_SLOT
};
extern WqnModuleFunctions WqnModule;
// Read by the poll thread, which runs only while the module stays loaded.
extern WqnFn_WqnOutputLCD WqnOutputLCD;

// Loads, binds and starts the module with the table; channels[i] is the
// record of table entry i. 1, or 0 with LastErrMsg set (the module then
// unloaded again).
uint32_t LoadWqnDecoder(const WqnDecodeChEntry* table, uint16_t count, ChannelRecord* const* channels);
// Shuts the module down and unloads it; harmless when it is not loaded.
void UnloadWqnDecoder();

// The callback the module is started with.
int32_t WqnDecoderCallback(uint32_t handle, const WqnDecodedMsg* msg, const uint32_t* command, const uint16_t* value);

// Tests: the module file to load (null: the fixed name).
void SetWqnModuleFile(const char* file);

}  // namespace vxq
