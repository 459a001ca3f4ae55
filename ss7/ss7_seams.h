// What start-up and the close need of SS7 signalling, which is not built
// yet. No PCM link carries SS7, so HasSs7Pcm answers 0 and start-up never
// reaches the rest; the loaders answer failure rather than pretend a module.
// The subsystem's own files replace these.
#pragma once

#include <cstdint>

namespace vxq {

struct IsupCicRecord;
struct TupCicRecord;

// [SS7] AutoHandleTup and AutoHandleIsup (default 1 each).
extern uint32_t AutoHandleTup;
extern uint32_t AutoHandleIsup;

// Back to the state before any start.
void ResetTupState();

uint32_t HasSs7Pcm();
// Each 0 with the reason: no SS7 client or module is available.
uint32_t StartSs7Client(const char* file);
uint32_t LoadSccpModule(char* errText);
uint32_t LoadTcapModule(char* errText);
void FreeSccpModule();
void FreeTcapModule();
uint32_t TupStart(const char* file, uint16_t value);
uint32_t TupStop();
uint32_t InitIsup(const char* file);
uint32_t FreeIsup();

// The circuit lists, walked in list order (empty).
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
void EnableSs7Ops();
void DisableSs7Ops();
uint32_t TupCloseHook();
uint32_t CloseSs7Client();
// 1 once nothing waits for the server's acknowledgement.
uint32_t IsSs7ClientClosed();
void StopSs7Client();

}  // namespace vxq
