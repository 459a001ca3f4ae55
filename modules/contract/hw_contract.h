/* The contract between the driver library and a hardware-layer module.
 *
 * The simulated hardware-layer module (modules/hwsim) includes this header
 * too: it is the one description of the functions a module exports, their
 * argument lists, the board message and command records and the codes that
 * travel through them. Nothing of the driver's own internals belongs here.
 * Plain C, so that a module written in C can use it as well.
 *
 * The function list itself is hw_functions.def, the command list
 * board_cmds.def; both are X-macro lists, expanded below and by each side.
 */
#ifndef VXQ_MODULES_CONTRACT_HW_CONTRACT_H
#define VXQ_MODULES_CONTRACT_HW_CONTRACT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define HW_STATIC_ASSERT(cond, text) static_assert(cond, text)
extern "C" {
#else
#define HW_STATIC_ASSERT(cond, text) _Static_assert(cond, text)
#endif

/* Bumped whenever a declaration below changes, so both sides can tell. */
#define HW_CONTRACT_VERSION 3

/* The oldest module version the library accepts. */
#define HW_MIN_VERSION_MAJOR 4
#define HW_MIN_VERSION_MINOR 3
#define HW_MIN_VERSION_BUILD 0
#define HW_MIN_VERSION_REVISION 0

/* HwGetErrMsg writes at most this many bytes, the terminating zero included. */
#define HW_ERR_MSG_SIZE 256
/* The configuration path handed to HwInitBoard: at most 255 characters. */
#define HW_CONFIG_PATH_SIZE 256
/* Message types towards the library are 0..HW_BOARD_MSG_TYPES-1. */
#define HW_BOARD_MSG_TYPES 66
/* The data a board message or a command can carry. A message whose length
 * field says more is malformed. */
#define HW_BOARD_MSG_DATA_MAX 512

/* A board message (towards the library) or command (towards the board).
 * Byte-packed, little-endian; the tick message (type 0) carries the board's
 * u32 tick count at data offset 0. For types 15 and 42 the channel field is
 * the number of the PCM link on the board. */
#pragma pack(push, 1)
typedef struct BoardMsg {
  uint8_t type;     /* message type, or the BoardCmd code of a command */
  uint16_t channel; /* channel on the board; 0 for board-wide commands */
  uint16_t length;  /* data bytes that follow */
  uint8_t data[HW_BOARD_MSG_DATA_MAX];
} BoardMsg;
#pragma pack(pop)

#define HW_BOARD_MSG_HEAD_SIZE 5
HW_STATIC_ASSERT(offsetof(BoardMsg, type) == 0, "BoardMsg type at 0");
HW_STATIC_ASSERT(offsetof(BoardMsg, channel) == 1, "BoardMsg channel at 1");
HW_STATIC_ASSERT(offsetof(BoardMsg, length) == 3, "BoardMsg length at 3");
HW_STATIC_ASSERT(offsetof(BoardMsg, data) == HW_BOARD_MSG_HEAD_SIZE, "BoardMsg data at 5");
HW_STATIC_ASSERT(sizeof(BoardMsg) == HW_BOARD_MSG_HEAD_SIZE + HW_BOARD_MSG_DATA_MAX, "BoardMsg is packed");

/* The play parameter block handed by address to HwStartPlay. It stays in
 * place for the whole play: the module reads it and advances play_offset
 * while the board plays, and stops at stop_offset (the last byte to play).
 * In mode 1 the board plays the buffer circularly; in mode 0 (memory
 * blocks) it plays from play_offset to stop_offset once and then calls
 * block_end (board, channel) on a thread of its own, outside every lock of
 * the module: 1 means the block now describes the next block to play, 0
 * that none follows, and the play ends with message 12. The library stores
 * stop_offset with release order and the module loads it with acquire
 * order (and play_offset the other way round), so that the bytes the
 * library refills reach the board before the offsets that reveal them.
 * On a 64-bit build the two pointers are widened to 8 bytes (the 32-bit
 * block was 29 bytes); every other field keeps its width and order. */
typedef int32_t (*HwBlockEndFun)(uint32_t board, int32_t ch);
typedef struct HwPlayParam {
  const void* data;         /* the play buffer, or the block */
  uint32_t length;          /* bytes in it */
  uint32_t mode;            /* 1 circular, 0 one block */
  uint32_t play_offset;     /* start offset; while playing, written by the module */
  uint32_t stop_offset;     /* where the module stops; 0xffffffff for none */
  uint32_t reserved;        /* 0xffffffff */
  HwBlockEndFun block_end;  /* mode 0: called when the block has played */
  uint8_t zero;             /* 0 */
} HwPlayParam;

#define HW_PLAY_MODE 1
#define HW_PLAY_BLOCK_MODE 0
#define HW_PLAY_NO_STOP_OFFSET 0xffffffffu
HW_STATIC_ASSERT(offsetof(HwPlayParam, data) == 0, "HwPlayParam data at 0");
HW_STATIC_ASSERT(offsetof(HwPlayParam, length) == sizeof(void*), "HwPlayParam length after the pointer");
HW_STATIC_ASSERT(offsetof(HwPlayParam, mode) == sizeof(void*) + 4, "HwPlayParam mode");
HW_STATIC_ASSERT(offsetof(HwPlayParam, play_offset) == sizeof(void*) + 8, "HwPlayParam play offset");
HW_STATIC_ASSERT(offsetof(HwPlayParam, stop_offset) == sizeof(void*) + 12, "HwPlayParam stop offset");
HW_STATIC_ASSERT(offsetof(HwPlayParam, reserved) == sizeof(void*) + 16, "HwPlayParam reserved word");
HW_STATIC_ASSERT(offsetof(HwPlayParam, block_end) == (sizeof(void*) == 8 ? 32 : 24), "HwPlayParam block-end function");
HW_STATIC_ASSERT(offsetof(HwPlayParam, zero) == offsetof(HwPlayParam, block_end) + sizeof(void*), "HwPlayParam zero byte");
HW_STATIC_ASSERT(sizeof(HwPlayParam) == (sizeof(void*) == 8 ? 48 : 32), "HwPlayParam size");

/* The record-data function of HwSetRecListen (handed over as HwOpaqueFun):
 * called with each piece of data the channel records, on the thread that
 * polls the board, outside every lock of the module. */
typedef void (*HwRecListenFun)(uint32_t board, int32_t ch, const uint8_t* data, uint32_t length);

/* The IP data functions of HwRegTxIPDataToRtp and HwRegRxIPDataFromRtp
 * (handed over as HwOpaqueFun), called every 20 ms of line time of a started
 * path, on the thread that polls the board and outside every lock of the
 * module, with the user value the path was started with (the second value
 * is 0). Transmit: the coded audio the channel played; the function gives
 * back what it took. Receive: room for 20 ms of coded audio; the function
 * gives the bytes it wrote (fewer are silence). */
typedef int32_t (*HwIpDataFun)(int32_t user, int32_t second, uint8_t* data, int32_t length);
/* The close acknowledgement of HwRegCloseIPChanAck: after HwCloseIPChan,
 * on the polling thread. */
typedef int32_t (*HwIpCloseAckFun)(uint32_t board, int32_t ch);

/* The board-message dispatcher registered with HwRegisterFun: called on the
 * thread inside HwIsr with the index of the board the message comes from;
 * returns 1 for a tick message, else 0. The record stays the module's and is
 * read only during the call. */
typedef int32_t (*HwBoardMsgFun)(uint32_t board, BoardMsg* msg);

/* A callback whose own signature belongs to the subsystem that hands it over
 * (raw-data and bit-flow recording, IP media, record listen). The module
 * casts it back to that signature before it calls it. */
typedef void (*HwOpaqueFun)(void);

/* HwCapCode: asked through HwQuery (code, board, channel); non-zero means the
 * channel has the capability, channel -1 asks the board. Codes 0x0e, 0x1d
 * and 0x22..0x27 are not used. */
enum HwCapCode {
  HWCAP_PLAY = 0x00,
  HWCAP_RECORD = 0x01,
  HWCAP_TX_DTMF = 0x02,
  HWCAP_TX_FLASH = 0x03,
  HWCAP_RX_DTMF = 0x04, /* also DTMF-stop-play and DTMF-stop-record */
  HWCAP_BUS_LINK = 0x05,
  HWCAP_STATION_HOOK = 0x06,
  HWCAP_STATION_RING = 0x07,
  HWCAP_STATION_DIAL_TONE = 0x08,
  HWCAP_TX_TONE = 0x09,
  HWCAP_TONE_ANALYZE = 0x0a,
  HWCAP_RING_DETECT = 0x0b,
  HWCAP_CALLER_ID = 0x0c,
  HWCAP_BARGE_IN = 0x0d, /* also barge-in-stop-play */
  HWCAP_ECHO_CANCEL = 0x0f,
  HWCAP_REC_AGC = 0x10,
  HWCAP_IDENTITY_WORD = 0x11, /* board-level */
  HWCAP_CONFERENCE = 0x12,
  HWCAP_REC_MIXER = 0x13,
  HWCAP_LINE_VOLTAGE = 0x14,
  HWCAP_POWER_AMP = 0x15,
  HWCAP_POLAR_STATE = 0x16,
  HWCAP_MIC_GAIN = 0x17,
  HWCAP_PCM_LINK = 0x18, /* board-level */
  HWCAP_SS1 = 0x19,
  HWCAP_LINK_FROM_BUS_VOLUME = 0x1a,
  HWCAP_TX_TONE_PARA = 0x1b,
  HWCAP_RX_FSK = 0x1c,
  HWCAP_SERIAL = 0x1e,
  HWCAP_RX_TX_BUF = 0x1f,
  HWCAP_STATION_ATTR = 0x20,
  HWCAP_UNIMODULE_STATE = 0x21,
  HWCAP_BUS_SLOT = 0x28,
  HWCAP_MODEM_LINE = 0x29,
  HWCAP_HW_MP3 = 0x2a, /* value 1 or 2: MP3 rate index 1, value 3: index 2 */
  HWCAP_REC_BACK = 0x2b,
  HWCAP_DELAY_FILTER = 0x2c,
  HWCAP_FLAG_CMD82 = 0x2d,
  HWCAP_FLAG_CMD83 = 0x2e,
  HWCAP_FLAG_CMD85 = 0x2f,
  HWCAP_HW_G729A = 0x30,
  HWCAP_WQN_TAP = 0x31, /* the value is the channel's tap type */
  HWCAP_FSK_ECHO_CANCEL = 0x32,
  HWCAP_HW_IMA_ADPCM = 0x33,
  HWCAP_HW_OKI_ADPCM = 0x34,
  HWCAP_PLAY_FLAG_35 = 0x35,
  HWCAP_PLAY_FLAG_36 = 0x36,
  HWCAP_PLAY_FLAG_37 = 0x37,
  HWCAP_FLAG_CMD105 = 0x38,
  HWCAP_FLAG_CMD106 = 0x39,
  HWCAP_EXCLUSIVE_OUTPUT = 0x3a,
  HWCAP_HW_GSM = 0x3b,
  HWCAP_SOFT_FAX_3C = 0x3c,
  HWCAP_SOFT_FAX_3D = 0x3d,
  HWCAP_POLAR_REVERSE = 0x3e,
  HWCAP_RAW_DATA_REC = 0x3f,
  HWCAP_BIT_FLOW_REC = 0x40,
  HWCAP_TAP_SIGNAL_QUALITY = 0x41,
  HWCAP_FLAG_CMD109 = 0x42,
  HWCAP_TAP_LINE_VOLTAGE = 0x43
};

/* The data word (4 bytes, little-endian) that command 90 carries: the fax
 * modem of the channel resets only on this value. */
#define HW_FAX_MODEM_RESET_WORD 0x46584d31u

/* BoardCmd: the command codes of HwSendMsgToSys (board_cmds.def). */
enum BoardCmd {
#define BOARD_CMD(name, code, length, lock) name = code,
#include "modules/contract/board_cmds.def"
  BCMD_LAST_ = 255
};

/* The function groups of hw_functions.def. A module exports every name of
 * a group whose capability its boards have; the library binds a group only
 * on boards where the condition holds. */
enum HwGroup {
  HWG_CORE,               /* every board */
  HWG_PLAY,               /* 0x00 */
  HWG_PLAY_DTMF_STOP,     /* 0x00 with 0x04 */
  HWG_PLAY_REC_BACK,      /* 0x00 with 0x2b */
  HWG_PLAY_BARGE_IN_STOP, /* 0x00 with 0x0d */
  HWG_RECORD,             /* 0x01 */
  HWG_RECORD_AGC,         /* 0x01 with 0x10 */
  HWG_RECORD_MIXER,       /* 0x01 with 0x13 */
  HWG_RECORD_DTMF_STOP,   /* 0x01 with 0x04 */
  HWG_MP3_RECORD,         /* 0x2a */
  HWG_MP3_AGC,            /* 0x2a with 0x10 on the same channel */
  HWG_GSM_RECORD,         /* 0x3b */
  HWG_RX_DTMF,            /* 0x04 */
  HWG_TX_DTMF,            /* 0x02 */
  HWG_TX_FLASH,           /* 0x03 */
  HWG_BUS_RES,            /* every board */
  HWG_BUS_LINK,           /* 0x05 */
  HWG_BUS_VOLUME,         /* 0x1a */
  HWG_BUS_SLOT,           /* 0x28 */
  HWG_STATION_HOOK,       /* 0x06, or a channel of ChType 21 */
  HWG_STATION_DTMF,       /* 0x07 */
  HWG_TX_TONE,            /* 0x1b */
  HWG_TONE_PEAK,          /* 0x0a */
  HWG_TONE_FLAG,          /* 0x0a, per-model modules only */
  HWG_RING,               /* 0x0b */
  HWG_CALLER_ID,          /* 0x0c */
  HWG_FSK_ECHO,           /* every board */
  HWG_BARGE_IN,           /* 0x0d */
  HWG_ECHO_CANCEL,        /* 0x0f */
  HWG_DELAY_FILTER,       /* 0x2c */
  HWG_IDENTITY,           /* board-level 0x11 */
  HWG_LINE_VOLTAGE,       /* 0x14 */
  HWG_MIC_GAIN,           /* 0x17 */
  HWG_POLAR_RVRS,         /* 0x3e */
  HWG_POLAR_STATE,        /* 0x16 or 0x21 on board types 11, 12, 14, 16 */
  HWG_PCM,                /* board-level 0x18 */
  HWG_SERIAL,             /* 0x1e; HwGetRTS and HwDetectCarry also 0x29 */
  HWG_RX_TX_BUF,          /* 0x1f */
  HWG_TAP,                /* every board */
  HWG_COUNT
};

/* One index per function, in list order. */
enum HwFunctionId {
#define HW_FN(group, ret, name, params, args) HWF_##name,
#include "modules/contract/hw_functions.def"
  HW_FUNCTION_COUNT
};

/* One pointer type per function: HwFn_<name>. */
#define HW_FN(group, ret, name, params, args) typedef ret(*HwFn_##name) params;
#include "modules/contract/hw_functions.def"

#ifdef __cplusplus
}
#endif

#endif
