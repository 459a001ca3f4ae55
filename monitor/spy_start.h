// Start-up and close of trunk monitoring: the configuration read into the
// tables (spy_config.cpp), the rings and queues, the registration of every
// trunk direction with its protocol monitor, the binding of each slot to its
// two direction channels, and the release of everything (spy_start.cpp).
#pragma once

#include <cstdint>

namespace vxq {

// The flags and counts back to a driver with no monitoring (first start step).
void ResetSpyCounters();
// 1 when a PCM in use lies on a usable monitoring board.
uint32_t HasSpyPcm();
// 1 when a PCM on a monitoring board is in SS7 mode (in use or not).
uint32_t HasSs7SpyPcm();
// Builds everything; 1, or 0 with the last error set (LastErrCode 0).
uint32_t StartSpy(const char* file);
// The three configuration sections into the tables; 1 or 0 (the tables built
// so far released). Keeps LastErrMsg as it found it on success.
uint32_t ReadSpyConfig(const char* file);
// The link-set, MTP2 and CIC-map tables back to none.
void FreeSs7SpyTables();
// The tables back to none, the PCMs' trunk marks cleared (rings are freed first).
void ReleaseSpyTables();
// Every trunk's slots to their direction channels; nothing without trunks.
void BindSpyTimeslots();
// Releases everything; a second call does nothing.
void StopSpy();

uint32_t BuildIsdnSpyList();
uint32_t BuildSs1SpyList();
uint32_t CreateSs7SpyRings();
uint32_t CreateIsdnSpyRings();
void FreeSs7SpyRings();
void FreeIsdnSpyRings();

// 1 when the board's model records both directions through its mixer alone.
uint32_t SpyModelMixesOnBoard(const char* model);

}  // namespace vxq
