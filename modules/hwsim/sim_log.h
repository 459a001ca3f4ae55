// What the simulator saw: named calls, commands and deliveries, the results
// injected for them, and the waits on them. Guarded by a lock of its own
// that is taken last (never while waiting for g_sim.mu).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "include/vxq_j8/hwsim.h"

namespace sim {

// Records a call of a named function; returns its sequence number.
uint64_t LogCall(int fn_id, const char* name, std::initializer_list<int64_t> args);
void LogCallResult(uint64_t seq, int64_t result);
// An injected result for the function, consumed when taken.
std::optional<int64_t> TakeFnResult(int fn_id);

// Records a command with its data and the result it got.
void LogCommand(uint8_t cmd, uint32_t board, uint16_t ch, uint16_t length, const uint8_t* data, bool lock,
                int32_t result);
// An injected result for the command, consumed when taken.
std::optional<int32_t> TakeCmdResult(uint8_t cmd, uint32_t board, uint16_t ch);

void LogDelivery(uint64_t msg_seq, uint32_t board, uint8_t type, uint16_t ch, uint16_t length, int32_t result);
void NoteIsr(uint32_t board);
// A message got its sequence number and waits for delivery / was thrown away.
void NoteQueued(uint64_t msg_seq);
void NoteDropped(uint64_t msg_seq);

void ResetLogs(bool results_too);

// The logs themselves (constructed on first use).
struct Logs;
Logs& L();

// Function ids by name (for result injection); -1 when unknown.
int FnIdOf(const char* name);
const char* FnName(int fn_id);

}  // namespace sim
