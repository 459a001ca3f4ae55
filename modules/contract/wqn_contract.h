/* The contract between the driver library and the tapped-station decoder
 * module.
 *
 * At start-up the library hands the module a table of the channels it
 * decodes and its callback; then it feeds the module the raw station
 * messages of those channels (by table index) and lets it refresh its
 * display output on every poll; the module reports each message it decoded
 * through the callback. Both sides include this header and nothing else of
 * each other. Plain C.
 */
#ifndef VXQ_MODULES_CONTRACT_WQN_CONTRACT_H
#define VXQ_MODULES_CONTRACT_WQN_CONTRACT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define WQN_STATIC_ASSERT static_assert
#else
#define WQN_STATIC_ASSERT _Static_assert
#endif

/* The file the library loads (beside itself). */
#define WQN_MODULE_FILE "libvxqwqn.so"

#define WQN_MAX_CHANNELS 1000
#define WQN_MSG_DATA_MAX 500

/* One channel of the table, 11 bytes. The handle is the library's token
 * for the channel; the module gives it back unchanged to the callback. */
#pragma pack(push, 1)
typedef struct WqnDecodeChEntry {
  uint16_t pbx_type;
  uint16_t phone_type;
  uint16_t board_ch;
  uint8_t channel_set;
  uint32_t handle;
} WqnDecodeChEntry;

/* One decoded message, 516 bytes; data holds a zero-terminated text where
 * the code carries one. */
typedef struct WqnDecodedMsg {
  uint32_t code;
  uint32_t param1;
  uint32_t param2;
  uint8_t data[WQN_MSG_DATA_MAX];
  uint32_t data_length;
} WqnDecodedMsg;
#pragma pack(pop)

WQN_STATIC_ASSERT(sizeof(WqnDecodeChEntry) == 11, "table entries are 11 bytes");
WQN_STATIC_ASSERT(offsetof(WqnDecodeChEntry, channel_set) == 6, "ChannelSet at 6");
WQN_STATIC_ASSERT(offsetof(WqnDecodeChEntry, handle) == 7, "handle at 7");
WQN_STATIC_ASSERT(sizeof(WqnDecodedMsg) == 516, "decoded messages are 516 bytes");
WQN_STATIC_ASSERT(offsetof(WqnDecodedMsg, data_length) == 512, "data length at 512");

/* The library's callback: a decoded message of the channel with the handle
 * (valid during the call); command and value, when both are given and the
 * command is 1, ask for a voice-activity channel selection of value. */
typedef int32_t (*WqnDecoderCallbackFn)(uint32_t handle, const WqnDecodedMsg* msg, const uint32_t* command,
                                        const uint16_t* value);

/* Non-zero: started. */
typedef int32_t (*WqnFn_WqnStartup)(const WqnDecodeChEntry* table, uint16_t count, WqnDecoderCallbackFn callback);
typedef int32_t (*WqnFn_WqnShutdown)(void);
/* One raw station message (type 46 to 49) of the channel of table entry index. */
typedef int32_t (*WqnFn_WqnDecode)(uint16_t index, uint8_t type, uint16_t length, const uint8_t* data,
                                   uint32_t board_tick);
/* Writes the module's last error text into the 300 bytes at text. */
typedef int32_t (*WqnFn_WqnGetLastErrMsg)(char* text);
typedef int32_t (*WqnFn_WqnOutputLCD)(uint16_t index, uint32_t board_tick);

/* The names in the order the library binds them. */
#define WQN_FUNCTIONS(X) X(WqnStartup) X(WqnShutdown) X(WqnDecode) X(WqnGetLastErrMsg) X(WqnOutputLCD)

#ifdef __cplusplus
}
#endif

#endif
