// The DSP interface of IP boards that run RTP themselves, loaded from
// beside this module by R537_LoadR537DLL (dsp_link.cpp).
#pragma once

#include <cstdint>

#include "modules/contract/ipdsp_contract.h"

namespace sipmod {

struct DspFunctions {
#define IPDSP_SLOT(ret, name, params, args) IpDspFn_##name name = nullptr;
  IPDSP_FUNCTIONS(IPDSP_SLOT)
#undef IPDSP_SLOT
};

// 1 when the interface loaded and bound, else 0.
int32_t LoadDsp();
int32_t FreeDsp();
// The bound functions; null members while not loaded.
const DspFunctions& Dsp();
bool DspLoaded();

}  // namespace sipmod
