// One [BoardId=n] section per configured board: the board's model, which
// decides its model class and hardware-layer module, and the per-board
// switches kept in its BoardRecord.
#pragma once

#include <cstdint>

#include "frame/tables/board_table.h"

namespace vxq {

struct BoardModel {
  const char* name;  // the BoardModel text of the configuration
  uint32_t modelClass;
  const char* description;
};

// Every model the driver knows; classes 1..25 without 3.
extern const BoardModel kBoardModels[];
extern const int kBoardModelCount;

// The model of that name (case ignored), or null.
const BoardModel* FindBoardModel(const char* name);

// The hardware-layer module of a model class, written into path (260 bytes);
// false for a class without one.
bool HwModuleForClass(uint32_t modelClass, char* path);

// The board series that runs SIP only (class 23), named in its ProtocolType message.
inline constexpr char kSipOnlySeries[] = "VXQ-SIP";

extern char BoardModelName[kMaxBoards][50];
extern uint32_t BoardModelClass[kMaxBoards];
extern char HwModulePath[kMaxBoards][260];
extern int32_t IpProtocolTypeTable[kMaxBoards];  // -1 not an IP board, 0 H.323, 1 or 2 SIP
extern uint32_t VoiceEnergyMinValue[kMaxBoards];

// The board's entry of IpProtocolTypeTable; -1 for a board number outside the table.
int32_t GetIpProtocolType(int32_t board);

// Reads [BoardId=board] under its own header. false at the first bad value.
bool ReadBoardConfig(const char* file, int32_t board);

void ClearBoardConfig();

}  // namespace vxq
