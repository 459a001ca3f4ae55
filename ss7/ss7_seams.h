// What start-up and the close need of SS7 signalling. The client is
// ss7/client's, TUP ss7/tup's; ISUP, SCCP and TCAP are not built yet: their
// start and stop stand-ins note each call in the seam-call log and start
// nothing (no circuit, no module). A test makes a stand-in fail through
// SetSeamFault with its name. The user parts' own files replace these.
#pragma once

#include <cstdint>

#include "ss7/client/ss7_client.h"

namespace vxq {

struct IsupCicRecord;
struct TupCicRecord;

// Back to the state before any start.
void ResetTupState();

uint32_t LoadSccpModule(char* errText);
uint32_t LoadTcapModule(char* errText);
void FreeSccpModule();
void FreeTcapModule();
uint32_t TupStart(const char* file, uint16_t value);
uint32_t TupStop();
uint32_t InitIsup(const char* file);
uint32_t FreeIsup();

// The circuit lists, walked in list order (ISUP's in ss7/isup; TUP's empty).
uint32_t IsupCicCount();
IsupCicRecord* IsupCicAt(uint32_t index);
void IsupResetCic(IsupCicRecord* cic);
uint32_t TupCicCount();
TupCicRecord* TupCicAt(uint32_t index);
void TupInitCallControl(TupCicRecord* cic, uint32_t startUp);

uint32_t EnableTupOps();
uint32_t DisableTupOps();
uint32_t EnableIsupOps();
uint32_t DisableIsupOps();
uint32_t TupCloseHook();

}  // namespace vxq
