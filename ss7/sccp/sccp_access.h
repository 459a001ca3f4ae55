// The SCCP and TCAP modules as the library reaches them: their loading at
// start-up, their bound functions, and the two module files (tests load the
// variants lacking a name this way). The library is the SCCP module's MTP:
// SccpReceiveMsu hands it received MSUs, SccpToMtpPump queues its outgoing
// ones.
#pragma once

#include <cstdint>

#include "modules/contract/sccp_tcap_contract.h"

namespace vxq {

struct SccpFunctions {
#define VXQ_SCCP_FN_SLOT(name) SccpFn_##name name;
  SCCP_FUNCTIONS(VXQ_SCCP_FN_SLOT)
#undef VXQ_SCCP_FN_SLOT
};
struct TcapFunctions {
#define VXQ_TCAP_FN_SLOT(name) TcapFn_##name name;
  TCAP_FUNCTIONS(VXQ_TCAP_FN_SLOT)
#undef VXQ_TCAP_FN_SLOT
};
extern SccpFunctions SccpModule;
extern TcapFunctions TcapModule;

// null gives back the built-in file name.
void SetSccpModuleFiles(const char* sccp, const char* tcap);

// The header in front of an MSU of length bytes.
void WriteSccpMsgHeader(uint8_t* header, uint16_t length);

uint32_t LoadSccpModule(char* errText);
uint32_t LoadTcapModule(char* errText);
void FreeSccpModule();
void FreeTcapModule();
void SccpToMtpPump();
// SCCP: a received MSU with SIO 0x83, to the SCCP module behind its header.
void SccpReceiveMsu(uint16_t length, const uint8_t* msu);

}  // namespace vxq
