// What start-up and the close need of IP telephony, which is not built yet.
// Which boards are SIP or H.323 boards follows from the configuration; the
// stacks themselves do not exist, so their loaders answer failure (a board
// configured for SIP or H.323 therefore stops the start). The subsystem's
// own files replace these.
#pragma once

#include <cstdint>

namespace vxq {

// 1 when some configured board's IP protocol type is 1 or 2 (SIP).
uint32_t HasSipBoard();
// 1 when some configured board's IP protocol type is 0 (H.323).
uint32_t HasH323Board();
uint32_t SipCardMgrExists();

uint32_t LoadSipStack(char* errText);
int32_t ReadSipConfig(const char* file);
void SipInitLinuxBoard(uint32_t board, const char* file);
uint32_t InitSipStack();
void DestroySipStack();
void UnloadSipStack();
void FreeSipStackDll();
bool SipStackLoaded();

struct SipMultiRegEntry {
  char Domain[128];
  char Username[128];
  char RegPassword[128];
  char RegRealm[128];
  uint32_t RegExpires;
  uint32_t RegStartCh;
  uint32_t RegEndCh;
};
inline constexpr int kMaxSipMultiReg = 64;
extern SipMultiRegEntry SipMultiRegTable[kMaxSipMultiReg];
extern uint32_t SipTotalMultiRegNum;
int32_t SipMultiChRegister(uint32_t firstCh, uint32_t lastCh, const char* domain, const char* user,
                           const char* password, const char* realm, uint32_t expires);

uint32_t LoadH323Dll();
uint32_t LoadH323Module(const char* file);
uint32_t FreeH323Dll();
uint32_t UnloadH323Module();

}  // namespace vxq
