/* Tapped digital-station lines (channel type WQN_CH): the set's display
 * text and the digit keys pressed as the driver decoded them, raw station
 * data injected by the application or handed to it, the tap's mixer
 * volumes and the line quality the board reports. The call state, caller
 * and dialled numbers are read with the common call-control exports; the
 * set's events are the E_RCV_ZAD_* events of event_api.h. Unless said
 * otherwise a function returns 0 on success and -1 on failure (see
 * TqmGetLastErrMsg). */
#ifndef VXQ_J8_TAP_API_H
#define VXQ_J8_TAP_API_H

#include "vxq_types.h"

VXQ_EXTERN_C_BEGIN

/* A message the decoder module decoded (kind 1 of the raw-data callback). */
typedef struct TqmWqnDecodedMsg {
  uint32_t code;
  uint32_t param1;
  uint32_t param2;
  uint8_t data[500]; /* a zero-terminated text where the code carries one */
  uint32_t data_length;
} TqmWqnDecodedMsg;

/* The application's raw-data callback, registered with ZADSendRawData2J8
 * (type 255, the callback as the data address) while [DebugView]
 * OutputZADRawData is 52791. kind 0: one raw station message of the channel
 * (type 46 link status, 47 uplink, 48 downlink, 49 voice activity, its
 * length and data; decoded null); kind 2: the end of that message's
 * processing (all else 0 or null); kind 1: a message the decoder module
 * decoded (type, length and data 0 or null). */
typedef void (*ZADRawDataCallback)(int32_t ch, int32_t kind, uint8_t type, uint16_t length, const uint8_t* data,
                                   const TqmWqnDecodedMsg* decoded);

/* The display text with its terminator into buffer (500 bytes); returns the
 * text's length. The A form returns the address of the channel's text,
 * NULL on failure. */
VXQ_API int32_t ZADGetLCDStr(uint32_t ch, char* buffer);
VXQ_API char* ZADGetLCDStrA(uint32_t ch);
/* The digit keys pressed with their terminator into buffer (255 bytes);
 * returns their count. The clear empties them. */
VXQ_API int32_t ZADGetDKeyStr(uint32_t ch, char* buffer);
VXQ_API int32_t ZADClearDKeyStr(uint32_t ch);
/* Hands the driver one raw station message of the channel, decoded on the
 * calling thread as if the board had sent it (complete on return), or with
 * type 255 registers data as the raw-data callback. 1 when taken (a length
 * of 0 or above 512 injects nothing), 0 while OutputZADRawData is not 52791. */
VXQ_API int32_t ZADSendRawData2J8(uint32_t ch, uint8_t type, uint16_t length, const void* data);
/* The tap's mixer volumes, -7..6 each; mixer is logged, mixer 0 is used. */
VXQ_API int32_t ZADSetMixerVolume(uint32_t ch, uint32_t mixer, int32_t volume1, int32_t volume2);
VXQ_API int32_t ZADGetMixerVolume(uint32_t ch, uint32_t mixer, int32_t* volume1, int32_t* volume2);
/* The signal-to-noise ratios of the set-to-PBX and PBX-to-set directions
 * and the line-voltage state the board last reported (0..255); -1 on a
 * channel whose board reports none, the last error left as it was. */
VXQ_API int32_t TqmGetWqnChSNRofUplink(uint32_t ch);
VXQ_API int32_t TqmGetWqnChSNRofDownlink(uint32_t ch);
VXQ_API int32_t TqmGetWqnChVoltageState(uint32_t ch);

/* Raw-data and bit-flow recording of the tapped lines. The callbacks are
 * called by the board's hardware layer with the lines' data, on the driver's
 * poll thread: (board, board channel, bytes, length); a bit flow is the
 * line's bytes in HDLC frames (flags 0x7E, a zero after five ones, the
 * first bit in bit 0). One callback serves every channel: a start on a
 * second channel replaces it, a stop on any channel clears it. The starts
 * return -1 on a channel that cannot record (the last error as it was);
 * the hardware's own results are not used. TqmWqnGetWorkMode: 1 when the
 * channel's board is configured for raw-data recording ([BoardId=n]
 * WqnRecRawData), else 0. */
typedef void (*TqmRecRawDataCallback)(uint32_t board, int32_t boardCh, const uint8_t* data, uint32_t length);
VXQ_API int32_t TqmRecRawData(uint32_t ch, TqmRecRawDataCallback callback);
VXQ_API int32_t TqmStopRecRawData(uint32_t ch);
VXQ_API int32_t TqmSetRecRawCtrl0(uint32_t ch, uint16_t value);
VXQ_API int32_t TqmSetRecRawCtrl1(uint32_t ch, uint16_t value);
VXQ_API int32_t TqmStartRecBitFlow(uint32_t ch, TqmRecRawDataCallback callback);
VXQ_API int32_t TqmStopRecBitFlow(uint32_t ch);
VXQ_API int32_t TqmWqnGetWorkMode(uint32_t ch);

VXQ_EXTERN_C_END

#endif
