/* The test controls of our tapped-station decoder module. It decodes
 * nothing itself: a test gives it rules (a table index or any, a message
 * type or any, the leading bytes a message must have) and the decoded
 * messages each rule answers with, chooses the thread it calls back on,
 * can make WqnStartup fail with a text, and reads back the table it got and
 * every WqnDecode and WqnOutputLCD call. The library never binds these
 * names; tests resolve them in the loaded module. Plain C. */
#ifndef VXQ_MODULES_WQN_WQN_CONTROL_H
#define VXQ_MODULES_WQN_WQN_CONTROL_H

#include <stdint.h>

#include "modules/contract/wqn_contract.h"

#ifdef __cplusplus
extern "C" {
#endif

#define WQN_STUB_ANY -1

/* One decoded message a rule answers with; with has_command the callback
 * is also given the command and value addresses (value may be absent). */
typedef struct WqnStubReply {
  uint32_t code;
  uint32_t param1;
  uint32_t param2;
  const uint8_t* data;
  uint32_t data_bytes;  /* bytes of data copied into the message */
  uint32_t data_length; /* the length the message claims */
  int32_t has_command;
  uint32_t command;
  int32_t has_value;
  uint16_t value;
} WqnStubReply;

/* Everything back to nothing: no rules, no calls, no failure, callbacks on
 * the caller's thread. */
void WqnStubReset(void);
/* A rule: messages of the table index and type (WQN_STUB_ANY for either)
 * whose data begins with the prefix are answered with the replies, in order. */
int32_t WqnStubAddRule(int32_t index, int32_t type, const uint8_t* prefix, uint32_t prefix_length,
                       const WqnStubReply* replies, uint32_t count);
/* 1: call back on the module's own thread, 0: on the thread of WqnDecode. */
void WqnStubCallbackThread(int32_t own);
/* Calls back now (on the chosen thread) for the channel of table entry
 * index, as if a message had been decoded. */
int32_t WqnStubSend(uint16_t index, const WqnStubReply* reply);
/* Waits until the own thread has made every callback asked of it. */
void WqnStubDrain(void);
/* The next WqnStartup fails; WqnGetLastErrMsg then gives the text. */
void WqnStubFailStartup(const char* text);

/* What the module got: the table, the decode calls, the display calls. */
int32_t WqnStubStartups(void);
int32_t WqnStubShutdowns(void);
int32_t WqnStubTableCount(void);
int32_t WqnStubTableAt(int32_t i, WqnDecodeChEntry* out);
int32_t WqnStubDecodeCount(void);
/* Decode call i: index, type, tick and up to size data bytes; the length. */
int32_t WqnStubDecodeAt(int32_t i, uint16_t* index, uint8_t* type, uint32_t* tick, uint8_t* data, uint32_t size);
/* WqnOutputLCD calls of a table index (65536: of every index) and the last tick given. */
int32_t WqnStubLcdCalls(int32_t index);
uint32_t WqnStubLcdLastTick(int32_t index);

#ifdef __cplusplus
}
#endif

#endif
