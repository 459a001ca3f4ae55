/* The simulated boards: control of the line side, for testing an
 * application without hardware.
 *
 * The simulator is a hardware-layer module like a board maker's, installed
 * apart (<libdir>/vxq_j8/hwsim) under the module file names the driver loads
 * for each board model. The driver uses it only when the configuration asks
 * for it:
 *
 *   [SystemConfig]
 *   HwSimFolder=vxq_j8/hwsim    ; relative to the library's folder
 *   [BoardId=0]
 *   BoardModel=VXQ-AT8
 *   [HwSimBoard=0]              ; what the simulated board is
 *   Preset=AnalogTrunk
 *   Channels=8
 *
 * and the API log then calls each such board "simulated board, not
 * hardware". Presets: AnalogTrunk, Station, RecordingLine, EM, HookSwitch,
 * RingLine, IpDsp, E1, HotPlugAnalog (without a section: an 8-channel
 * analog trunk board).
 *
 * Besides the hardware-layer functions, the simulator exports the Sim
 * functions below, through which a program plays the line side (rings,
 * digits, hook, voltage, link status), shapes the boards (model, channels,
 * capabilities, failures), drives the tick and reads back everything the
 * driver did (commands, named calls, deliveries).
 *
 * Installed, the simulator is one file, libvxqhw_pci.so, and the other
 * module names are links to it: every board of a process, whatever its
 * model, is on the one simulator a program reaches by linking it:
 *   cc app.c $(pkg-config --cflags --libs vxq_j8-hwsim)
 * In the build tree each module name is a copy, a simulator of its own; the
 * boards of every model but VXQ-A4, -A8, -D30, -FX4, -E1H, -T1H and -USB4
 * are driven through libvxqhw_pci.so there (another copy can be opened with
 * dlopen by its full path in the same folder, and its functions looked up
 * with dlsym; HWSIM_CONTROL_FUNCTIONS lists them all, HWSIM_LAPD_FUNCTIONS
 * and HWSIM_SS7_FUNCTIONS those of the E1 board's D channels and SS7
 * links).
 *
 * Board numbers are the driver's board indexes (0..SIM_MAX_BOARDS-1),
 * channels the board's channel numbers (TqmGetChHdInfo gives both for an
 * application channel). A board argument of -1 means every board where the
 * text says so, a channel of -1 the board itself. Functions returning
 * int32_t give 0 on success and -1 for an unknown board, channel or value,
 * unless said otherwise; those returning a sequence number give 0 when
 * refused. Every function may be called from any thread.
 */
#ifndef VXQ_MODULES_HWSIM_HWSIM_CONTROL_H
#define VXQ_MODULES_HWSIM_HWSIM_CONTROL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SIM_MAX_BOARDS 20
#define SIM_MAX_CHANNELS 256
#define SIM_CMD_DATA_MAX 512
#define SIM_CALL_NAME_MAX 64
#define SIM_CALL_ARGS_MAX 8

/* Tick modes: how message 0 is produced. */
#define SIM_TICK_REALTIME 0 /* one tick per tick period elapsed, delivered at the next HwIsr */
#define SIM_TICK_PER_ISR 1  /* one tick per HwIsr call */
#define SIM_TICK_MANUAL 2   /* only the ticks queued with SimQueueTicks */
#define SIM_TICK_FROZEN 3   /* no ticks at all, queued ones included */

/* One HwSendMsgToSys call as the simulator saw it. */
typedef struct SimCmdRecord {
  uint64_t seq; /* order among every logged call and command */
  uint32_t board;
  uint16_t channel;
  uint8_t cmd;
  uint8_t lock_passed; /* 1 when a lock argument was given */
  uint16_t length;     /* the length argument */
  uint16_t stored;     /* data bytes kept below (at most SIM_CMD_DATA_MAX) */
  int32_t result;
  uint8_t data[SIM_CMD_DATA_MAX];
} SimCmdRecord;

/* One call of a named hardware-layer function with its arguments. Integer
 * arguments are widened; pointers are given as their address. */
typedef struct SimCallRecord {
  uint64_t seq;
  char name[SIM_CALL_NAME_MAX];
  uint32_t argc;
  int64_t args[SIM_CALL_ARGS_MAX];
  int64_t result; /* 0 for functions without a result */
} SimCallRecord;

/* One message handed to the registered callback. */
typedef struct SimDeliveryRecord {
  uint64_t msg_seq; /* what SimInjectMsg returned, or the number given to a produced message */
  uint32_t board;
  uint8_t type;
  uint16_t channel;
  uint16_t length;
  int32_t result;     /* what the callback returned */
  uint64_t thread_id; /* the thread that called HwIsr (pthread_self) */
} SimDeliveryRecord;

/* ---- The whole simulator ---- */

/* Back to the state of a freshly loaded module: every board unconfigured
 * and closed, queues, logs, injected results, registrations and test
 * settings cleared, tick modes back to the configuration's. */
void SimReset(void);
/* Clears the command, call and delivery logs only. */
void SimClearLogs(void);
/* The version HwGetDllVersion reports from now on. */
void SimSetDllVersion(uint32_t major, uint32_t minor, uint32_t build, uint32_t revision);

/* ---- Board shape (applied on top of the configuration file) ---- */

/* Sets a board key as the [HwSimBoard=n] section of the configuration file
 * would ("Preset", "Channels", "ChType.3", "Caps", "CapsAdd.2", "BoardCaps",
 * "Serial", "TickMode", "Value.HwGetUserHookFilterTime", ...). The setting
 * is kept and applied again after the file at every HwInitBoard; on an open
 * board it also takes effect at once. 0 on success, -1 for an unknown key,
 * value or board. */
int32_t SimSetBoardValue(int32_t board, const char* key, const char* value);
/* The same as SimSetBoardValue with "Preset" and, when channels > 0,
 * "Channels". */
int32_t SimConfigureBoard(int32_t board, const char* preset, int32_t channels);
/* Sets one capability value of a channel (-1: board level, -2: every
 * channel); 0 removes it. */
int32_t SimSetCap(int32_t board, int32_t channel, uint32_t code, int32_t value);
int32_t SimSetChType(int32_t board, int32_t channel, int32_t ch_type);

/* ---- Board life ---- */

/* The next count HwInitBoard calls of the board fail (-1: every call, 0:
 * none) with text as what HwGetErrMsg reports. */
int32_t SimFailInit(int32_t board, int32_t count, const char* text);
/* What HwGetBoardState reports; -1 gives back the automatic value (0 open
 * and ready, 1 closed, 2 unplugged, or the configuration's NotReady). */
int32_t SimSetBoardState(int32_t board, int32_t state);
/* Unplugging stops ticks and deliveries, fails commands and HwInitBoard.
 * Replugging brings the board back closed; serial 0 keeps the serial
 * number, bus or device -1 keeps the location. */
int32_t SimUnplug(int32_t board);
int32_t SimReplug(int32_t board, uint32_t serial, int32_t bus, int32_t device);
int32_t SimIsBoardOpen(int32_t board);
uint32_t SimGetInitCount(int32_t board);
uint32_t SimGetCloseCount(int32_t board);
/* The arguments of the board's last HwInitBoard; path gets the
 * configuration path (cut to path_size). -1 when never initialised. */
int32_t SimGetInitArgs(int32_t board, uint32_t* tick_ms, uint32_t* irq, uint32_t* clock_flag, char* path,
                       uint32_t path_size);
/* The 8-byte shared EEPROM section. */
int32_t SimSetEeprom(int32_t board, const void* data, uint32_t length);
int32_t SimGetEeprom(int32_t board, void* data, uint32_t length);
int32_t SimFailEeprom(int32_t board, int32_t fail);
uint32_t SimGetSerialNo(int32_t board);

/* ---- Ticks ---- */

int32_t SimSetTickMode(int32_t board, int32_t mode); /* board -1: every board */
int32_t SimGetTickMode(int32_t board);
/* Queues n ticks, produced at the board's next HwIsr (any mode but frozen). */
int32_t SimQueueTicks(int32_t board, uint32_t n);
/* The tick count the next tick message continues from (it wraps at 2^32).
 * Set before the board opens, it is the count the board starts from. */
int32_t SimSetTickCount(int32_t board, uint32_t count);
uint32_t SimGetTickCount(int32_t board);
/* Ticks produced since the board opened (not wrapped). */
uint64_t SimGetTicksProduced(int32_t board);
uint64_t SimGetIsrCount(int32_t board);

/* ---- Board messages towards the driver ---- */

/* Queues any message for the board's next HwIsr, well-formed or not (type
 * 66 and above, a channel out of range, data shorter than its type needs).
 * length is at most 512. Returns the message's sequence number (0: refused).
 * Messages still queued when the board opens or closes are dropped. */
uint64_t SimInjectMsg(int32_t board, uint8_t type, uint16_t channel, const void* data, uint16_t length);
/* Typed helpers; each returns the sequence number like SimInjectMsg. */
uint64_t SimDtmfDigit(int32_t board, int32_t channel, char digit);                         /* 4 */
uint64_t SimDtmfDigitForHandler(int32_t board, int32_t channel, char digit, int32_t flag); /* 5 / 6 */
uint64_t SimMfDigit(int32_t board, int32_t channel, uint8_t digit);                        /* 64 */
uint64_t SimBargeIn(int32_t board, int32_t channel, int32_t voice);                        /* 10 */
uint64_t SimFskBytes(int32_t board, int32_t channel, const void* data, uint16_t length);   /* 1 */
uint64_t SimFskEnd(int32_t board, int32_t channel);                                        /* 2 */
/* A tone-analyser report as the board's DSP sends it, for exact sequences:
 * 40 (message 9, 16 bytes of little-endian u16 words) or 46 (message 37,
 * two u32). The DSP itself sends both every 16 ms while a channel's
 * analysis runs, measured on the line source (layouts: the simulator's
 * notes, "Tone reports"). */
uint64_t SimToneReport(int32_t board, int32_t channel, int32_t report, const void* data, uint16_t length);
uint64_t SimCallerIdFrame(int32_t board, int32_t channel, const void* data, uint16_t length); /* 31 */
/* Message 30 now; the voltage and polarity are also what the channel keeps. */
uint64_t SimLineVoltage(int32_t board, int32_t channel, uint8_t voltage, uint8_t polarity);
/* One message 30 per tick from pairs (voltage, polarity), count pairs;
 * repeat 1 starts again at the end. count 0 ends a script. */
int32_t SimLineScript(int32_t board, int32_t channel, const uint8_t* pairs, uint32_t count, int32_t repeat);
uint64_t SimEmSignal(int32_t board, int32_t channel, uint8_t signal);                              /* 51 */
uint64_t SimR2SendEnded(int32_t board, int32_t channel);                                           /* 16 */
uint64_t SimR2Tone(int32_t board, int32_t channel, uint8_t signal);                                /* 17 */
uint64_t SimR2ToneStop(int32_t board, int32_t channel);                                            /* 18 */
uint64_t SimCasBits(int32_t board, int32_t channel, uint8_t abcd);                                 /* 19 */
uint64_t SimChannelStatus(int32_t board, int32_t channel, uint16_t status);                        /* 61 */
uint64_t SimFaxState(int32_t board, int32_t channel, uint16_t state);                              /* 32 */
uint64_t SimPcmLinkStatus(int32_t board, int32_t link, uint16_t status);                           /* 15 */
uint64_t SimPcm32LineState(int32_t board, int32_t channel, uint16_t state);                        /* 65 */
uint64_t SimTapQuality(int32_t board, int32_t channel, uint8_t up, uint8_t down, uint8_t divisor); /* 62 */
uint64_t SimTapVoltageState(int32_t board, int32_t channel, uint8_t state);                        /* 63 */
uint64_t SimBoardDisconnected(int32_t board);                                                      /* 60 */
/* The scripted station of a tapped-station channel: one line per message,
 * "tick type hex-bytes" ("12 0 0b 07 4f 01"), tick counted from the call
 * (0 and 1 go out with the next tick), type '.' link status (46), '/'
 * uplink (47), '0' downlink (48), '1' voice activity (49), each delivered
 * on its tick. Replaces the channel's script; -1 (nothing kept) for a line
 * that does not parse. ScriptLeft: lines not delivered yet. SimStationMsg
 * queues one such message now and returns its sequence number (0 for
 * another type). */
int32_t SimStationScript(int32_t board, int32_t channel, const char* text);
uint32_t SimStationScriptLeft(int32_t board, int32_t channel);
uint64_t SimStationMsg(int32_t board, int32_t channel, char type, const void* data, uint16_t length);
/* Polled line state: the ring signal (HwGetRingFlag), the raw hook flag
 * (HwGetHookFlag) and the polarity (HwGetPolarRvrs). */
int32_t SimSetRing(int32_t board, int32_t channel, int32_t on);
int32_t SimSetHook(int32_t board, int32_t channel, int32_t off_hook);
int32_t SimSetPolarity(int32_t board, int32_t channel, int32_t polarity);
/* Messages waiting for the board's next HwIsr. */
uint32_t SimPendingMsgs(int32_t board);

/* ---- What the board keeps per channel ---- */

/* The value store behind every Get: key is the Get function's name
 * ("HwGetUserHookFilterTime"), "HwGetFlag:<type>", "HwGetTxDtmfPara:on",
 * "Cmd<code>" (the last data of that command) and the other keys listed in
 * the simulator's notes. channel -1 is the board. */
int32_t SimSetValue(int32_t board, int32_t channel, const char* key, int64_t value);
/* 1 and *value when the key has a value (stored or default), else 0. */
int32_t SimGetValue(int32_t board, int32_t channel, const char* key, int64_t* value);
/* Line state changed by commands 59/60, station ring by 57/58 and 110. */
int32_t SimIsOffHook(int32_t board, int32_t channel);
int32_t SimIsRinging(int32_t board, int32_t channel);
uint32_t SimGetRingCycles(int32_t board, int32_t channel);
int32_t SimIsToneOn(int32_t board, int32_t channel);

/* ---- Commands sent by the driver ---- */

/* The next times calls of HwSendMsgToSys matching (cmd, board, channel; -1
 * matches any) return result without any effect (times -1: until cleared). */
int32_t SimSetCmdResult(int32_t cmd, int32_t board, int32_t channel, int32_t result, int32_t times);
void SimClearCmdResults(void);
/* Commands matching (cmd, board, channel; -1 any). */
uint32_t SimCmdCount(int32_t cmd, int32_t board, int32_t channel);
/* The nth matching command (0 first, -1 last); 1 when found. */
int32_t SimGetCmd(int32_t cmd, int32_t board, int32_t channel, int32_t nth, SimCmdRecord* out);

/* ---- Named calls ---- */

/* Calls of the function name (null: of every function), counted since the
 * last reset (the record log itself keeps the latest 50000). */
uint64_t SimCallCount(const char* name);
/* The nth kept call of name (0 first, -1 last); 1 when found. */
int32_t SimGetCall(const char* name, int32_t nth, SimCallRecord* out);
/* The next times calls of the named function return result and do nothing
 * else (times -1: until cleared; name null clears every one). */
int32_t SimSetFnResult(const char* name, int64_t result, int32_t times);

/* ---- Deliveries ---- */

uint64_t SimDeliveredCount(int32_t board); /* board -1: all */
uint64_t SimDeliveredTicks(int32_t board);
/* The nth kept delivery of the board (-1: any board; nth -1 last). */
int32_t SimGetDelivery(int32_t board, int32_t nth, SimDeliveryRecord* out);

/* ---- Waiting (each returns 1 when the condition held in time, else 0) ---- */

int32_t SimWaitCmd(int32_t cmd, int32_t board, int32_t channel, uint32_t count, uint32_t timeout_ms);
int32_t SimWaitCall(const char* name, uint64_t count, uint32_t timeout_ms);
/* Until the message with this sequence number has been handed over. */
int32_t SimWaitDelivered(uint64_t msg_seq, uint32_t timeout_ms);
/* Until count tick messages of the board have been handed over in all. */
int32_t SimWaitDeliveredTicks(int32_t board, uint64_t count, uint32_t timeout_ms);
/* Until the board has been polled count times in all. */
int32_t SimWaitIsr(int32_t board, uint64_t count, uint32_t timeout_ms);

/* ---- Media: what the board plays onto the line and records from it ----
 *
 * The board plays the driver's play block at the play codec's byte rate,
 * one tick's worth per board tick (A-law, u-law and 8-bit PCM 8000 bytes a
 * second, 16-bit PCM 16000, IMA ADPCM 4055, OKI ADPCM 4000, GSM 1625, MP3
 * and G.729A 1000), advancing its play offset, and ends the play at the
 * stop offset with message 12 (or the message SimSetPlayEndMsg chose). A
 * block play (mode 0) calls the block-end function instead and goes on
 * with the next block it describes. A DTMF digit (SimDtmfDigit) ends a play
 * with message 13 while the channel's DTMF-stop flag is set and the digit
 * is in its stop set (an empty set: any digit), and a recording with
 * message 8 (u16 tail time, value "RecTailMs", default 100 ms) when the
 * digit is in its stop-record set; voice (SimBargeIn) ends a play with 14
 * while the barge-in flag is set. HwStopRecord is answered by message 45.
 * The board records the line source into the driver's ring at the record
 * codec's rate, A-law, u-law, 8-bit and 16-bit PCM encoded from the line's
 * samples, other codecs as zeros, and the pattern and byte sources as they
 * are; with a record-data function set it hands each tick's bytes to it.
 * Every byte played is kept in the channel's sink, every byte recorded in
 * its record log (16 MiB each at most; the oldest half goes first, offsets
 * stay absolute). */
#define SIM_SOURCE_SILENCE 0
#define SIM_SOURCE_TONE 1    /* one or two sines */
#define SIM_SOURCE_PATTERN 2 /* bytes n, n+1, ... straight into the record buffer */
#define SIM_SOURCE_SAMPLES 3 /* 16-bit linear samples at 8 kHz */
#define SIM_SOURCE_BYTES 4   /* bytes straight into the record buffer */

typedef struct SimMediaStatus {
  int32_t playing;
  int32_t play_codec;
  uint32_t play_offset;
  uint32_t stop_offset;
  uint64_t played; /* bytes since the play started (HwGetPlayedLen) */
  int32_t awaiting_block_end;
  uint32_t block_ends; /* block-end calls in this play */
  int32_t play_end_msg;
  int32_t recording;
  int32_t rec_check; /* what HwChkRecord answers: 0 recording, 1 stopped, 2 ended by the board */
  int32_t rec_codec;
  uint32_t rec_offset;
  uint32_t rec_size;
  uint64_t recorded;
  int32_t listen_set;
  int32_t source_kind;
} SimMediaStatus;

/* What the far end sends from now on (0, or -1 for a bad argument). The
 * source runs with line time, every tick; the pattern and byte sources
 * advance only by what is recorded. A source that runs out gives silence
 * (zero bytes) unless repeat is set. SimSourceFile reads the file now:
 * kind SIM_SOURCE_SAMPLES (16-bit little-endian) or SIM_SOURCE_BYTES, from
 * byte skip on. */
int32_t SimSourceSilence(int32_t board, int32_t channel);
int32_t SimSourceTone(int32_t board, int32_t channel, int32_t freq1, int32_t freq2, int32_t amplitude);
int32_t SimSourcePattern(int32_t board, int32_t channel, uint8_t first);
int32_t SimSourceSamples(int32_t board, int32_t channel, const int16_t* samples, uint32_t count, int32_t repeat);
int32_t SimSourceBytes(int32_t board, int32_t channel, const void* bytes, uint32_t length, int32_t repeat);
int32_t SimSourceFile(int32_t board, int32_t channel, const char* path, int32_t kind, uint32_t skip, int32_t repeat);
/* The sink: bytes played since the board opened, read from an absolute
 * offset (the bytes copied), and the codec the play of a byte had (-100
 * none). */
uint64_t SimSinkLength(int32_t board, int32_t channel);
uint32_t SimSinkRead(int32_t board, int32_t channel, uint64_t from, void* out, uint32_t size);
int32_t SimSinkCodecAt(int32_t board, int32_t channel, uint64_t at);
/* Forgets what the sink, the line-out capture and the record log hold
 * (their lengths keep counting). */
int32_t SimSinkClear(int32_t board, int32_t channel);
/* The line-out capture: with on, every tick appends its samples (decoded
 * from A-law, u-law, 8- and 16-bit PCM; silence otherwise). */
int32_t SimSetLineCapture(int32_t board, int32_t channel, int32_t on);
uint64_t SimLineOutLength(int32_t board, int32_t channel);
uint32_t SimLineOutRead(int32_t board, int32_t channel, uint64_t from, int16_t* out, uint32_t count);
/* The line's echo: from now on the far end returns what the channel plays,
 * delay_ms later (0..128; a delay below 0 takes the echo away) and
 * attenuation_db weaker. While the driver has the channel's adaptive filter
 * on (HwSwitchAdaptiveFilter), the board's echo canceller (spandsp's)
 * removes it again. The line-in capture keeps, with on, the received
 * samples as the board's DSP and recording see them (echo and canceller
 * applied), one tick's worth per tick. */
int32_t SimSetLineEcho(int32_t board, int32_t channel, int32_t delay_ms, int32_t attenuation_db);
int32_t SimSetLineInCapture(int32_t board, int32_t channel, int32_t on);
uint64_t SimLineInLength(int32_t board, int32_t channel);
uint32_t SimLineInRead(int32_t board, int32_t channel, uint64_t from, int16_t* out, uint32_t count);
/* The record log: every byte the board wrote into a record buffer. */
uint64_t SimRecordedLength(int32_t board, int32_t channel);
uint32_t SimRecordedRead(int32_t board, int32_t channel, uint64_t from, void* out, uint32_t size);
int32_t SimGetMediaStatus(int32_t board, int32_t channel, SimMediaStatus* out);
/* The board ends the play now with message 12, 13, 14, 36 or 38 (1 ended,
 * 0 nothing played, -1 bad type); the message a play that reaches its stop
 * offset ends with. */
int32_t SimEndPlay(int32_t board, int32_t channel, uint8_t msg_type);
int32_t SimSetPlayEndMsg(int32_t board, int32_t channel, uint8_t msg_type);
/* The board ends the recording itself: HwChkRecord answers 2 and message 8
 * carries the tail time (1 ended, 0 nothing recording). */
int32_t SimEndRecord(int32_t board, int32_t channel, uint32_t tail_ms);

/* ---- The bus ----
 *
 * Every channel linked to a slot (HwLinkToBus) puts what its line receives
 * on it in its board's law (µ-law on boards of codec kind 1, else A-law);
 * a recording line linked with HwLinkPlayToBus also puts what it plays on
 * its play slot. A channel that hears slots (HwLinkFromBus) and plays
 * nothing gets their mix in its line sink, in its own board's law, and in
 * its line-out capture. On a board with BusByChannel=1 HwLinkFromBus takes
 * the talker's board and channel in place of stream and timeslot. */
/* The number of links the channel hears by, and through *first (may be
 * null) the first's stream x 32 + timeslot (board x 32 + channel); -1 for
 * a channel out of range. */
int32_t SimBusHeard(int32_t board, int32_t channel, int32_t* first);

/* ---- The channel's DSP on the line audio (over spandsp) ----
 *
 * Command 19 queues a DTMF digit (table id 0..9, 10..13 A..D, 14 '*', 15
 * '#'); the board sends the digits one after another, each with the on and
 * off time (values "HwGetTxDtmfPara:on|off", command 20) that held when it
 * was queued, and answers message 3 once a digit's off time is out. An id
 * beyond 15 drops the queue and answers message 40. Command 7 starts the
 * tone of its six u32 (gain 1, F1, gain 2, F2, on ticks, off ticks; off 0
 * continuous; gain 16 is -13 dBm0 a frequency, each doubling 6 dB more,
 * gain 0 silent), command 8 stops it. What the DSP generates is mixed into
 * a play of A-law, u-law or 8/16-bit PCM, and otherwise goes into the sink
 * in the channel's codec (off times and cadence gaps as silence, nothing
 * between digits); the line-out capture shows it in both cases.
 *
 * The DTMF receiver runs on the line source of channels with capability 4
 * while the board's receiver is on (every channel from the start; commands
 * 21 / 22 switch it): each digit is message 4, followed by the board's own
 * stops as for SimDtmfDigit. With the value "MfDetect" set (per channel or
 * board) a Bell MF receiver runs too and each digit is message 64 ('0'..'9',
 * '*' KP, '#' ST, 'A'..'C' ST', ST'', ST''').
 *
 * R2 MF (spandsp's r2_mf_tx / r2_mf_rx; signal n of a group is the tone
 * pair of digit "1234567890BCDEF"[n-1]): command 26 (u8 group, 1 forward
 * or 0 backward; u8 signal 1..15; u32 ticks, 0xFFFFFFFF until stopped)
 * sends the signal, mixed onto the line like the DTMF digits, and a timed
 * signal ends with message 16; command 27 stops it without a message.
 * Command 28 (u8 group, u8 1 on / 0 off) runs the R2 receiver of that group
 * on the line source: a signal it hears is message 17 with the signal's
 * number, its end message 18; the other group is never reported. */
typedef struct SimLineDspStatus {
  uint32_t digits_waiting; /* the digit out and those queued behind it */
  uint32_t digits_sent;    /* digits whose on and off time went out */
  int32_t tone_on;
  int32_t tone_freq[2];
  int32_t tone_gain[2];
  uint32_t tone_on_ticks;
  uint32_t tone_off_ticks;
  int32_t dtmf_receiver_on;
  uint32_t dtmf_detected; /* digits the receivers found in the line source */
  uint32_t mf_detected;
  int32_t r2_tx_signal;    /* the R2 signal sounding (command 26), 0 none */
  int32_t r2_tx_forward;   /* 1 a forward signal, 0 a backward one */
  uint32_t r2_tx_left;     /* ticks it still sounds; 0xFFFFFFFF until stopped */
  uint32_t r2_sent;        /* R2 signals started */
  int32_t r2_rx_on;        /* the R2 receiver (command 28) */
  int32_t r2_rx_forward;   /* the group it hears: 1 forward, 0 backward */
  int32_t r2_rx_signal;    /* what it hears now, 0 nothing */
  uint32_t r2_detected;    /* R2 signals it reported (message 17) */
} SimLineDspStatus;

/* The far end presses digits: the line source becomes their audio (then
 * silence), DTMF with on and off times in ms at level_dbm0 (-50..0) a
 * frequency, or Bell MF (KP/ST as '*'/'#') 68 ms on and off. -1 for bad
 * arguments (at most 256 digits; on 1..10000 ms, off 0..10000 ms). */
int32_t SimSourceDtmf(int32_t board, int32_t channel, const char* digits, uint32_t on_ms, uint32_t off_ms,
                      int32_t level_dbm0);
int32_t SimSourceMf(int32_t board, int32_t channel, const char* digits);
/* The board gives the DTMF sending up: queue and digit dropped, message 40
 * (1 done, 0 nothing was being sent). */
int32_t SimEndDtmfSend(int32_t board, int32_t channel);
int32_t SimGetLineDspStatus(int32_t board, int32_t channel, SimLineDspStatus* out);

/* ---- The line cross-connect between E1 links ----
 * [HwSimBoard=n] PcmLinePeer[L]=board,link wires link L to the link named
 * (each end names the other), timeslot by timeslot: a channel's line-out
 * is the line source of the peer's channel on the same timeslot from the
 * next tick on, and its ABCD bits (command 29, all ones before the first)
 * reach the peer's channel as message 19 at each change. The simulator's
 * notes tell the rest. Off the wire (off 1) a link and its peer each hear
 * their own line source and take CAS only from injected messages; what the
 * link sends still goes onto its tap. -1 for a board or link out of range. */
int32_t SimLineSetOffWire(int32_t board, int32_t link, int32_t off);
/* The tap: what timeslot ts of a wired link sent, as samples (one tick's
 * worth a tick, absolute offsets; the last 2 s at least are kept), and the
 * ABCD bits it sends now (-1: no channel there) with the count of their
 * changes. */
uint64_t SimLineTapLength(int32_t board, int32_t link, int32_t ts);
uint32_t SimLineTapRead(int32_t board, int32_t link, int32_t ts, uint64_t from, int16_t* out, uint32_t count);
int32_t SimLineTapCas(int32_t board, int32_t link, int32_t ts, uint64_t* changes);

/* ---- FSK on the line ----
 * The board's FSK receiver (commands 13 / 14) demodulates the line source
 * with the modem of value key "FskRxMode" and sends the characters it
 * frames as message 1; its caller-ID receiver (HwStartCallerIdReceiver,
 * modem "CallerIdFskMode") sends each data message (type 0x04 or 0x80 to
 * checksum) as message 31. Modems: 0 Bell 202, 1 V.23, 2 300 baud (Bell 103
 * 1070 / 1270 Hz). */
typedef struct SimFskStatus {
  int32_t receiver_on;
  int32_t caller_id_receiver_on;
  uint32_t bytes_sent;  /* message-1 bytes so far */
  uint32_t frames_sent; /* message-31 frames so far */
} SimFskStatus;
/* The far end sends the bytes as FSK (then silence): seizure bits 0101...,
 * mark bits, each byte as start bit, 8 data bits, stop bit, and 20 marks,
 * at -14 dBm0 in the modem given (0..2). -1 for bad arguments (at most 4096
 * bytes, 4000 seizure and 4000 mark bits). */
int32_t SimSourceFsk(int32_t board, int32_t channel, int32_t mode, const void* data, uint32_t length,
                     uint32_t seizure_bits, uint32_t mark_bits);
/* The exchange's caller ID in the line source: a single (multiple 0) or a
 * multiple data message (date and time 01011200, the number, the name when
 * given), 300 seizure and 180 mark bits, in the channel's caller-ID modem.
 * Number and name at most 20 characters each. */
int32_t SimSourceCallerId(int32_t board, int32_t channel, const char* number, const char* name, int32_t multiple);
/* An incoming call as an exchange rings an analog trunk: rings bursts of
 * 400 ms of ring signal (HwGetRingFlag), each followed by a gap of 1400 ms;
 * in the first gap the caller ID (number and the name when given, as
 * SimSourceCallerId with multiple 1) when number is not null. The driver
 * reports the call (S_CALL_RINGING) after the bursts its ring count asks
 * for: two unless [SystemConfig] AlwaysToRingingOnRingCntX says otherwise.
 * It runs on the board's ticks, manual ones too, and returns at once;
 * rings 0 stops a ring under way with the signal low. By hand it is:
 *   SimSetRing(b, ch, 1); wait 400 ms; SimSetRing(b, ch, 0);
 *   SimSourceCallerId(b, ch, number, name, 1); wait 1400 ms; and again.
 * -1 for an unknown board or channel, rings below 0, or a number or name
 * over 20 characters. */
int32_t SimExchangeRing(int32_t board, int32_t channel, const char* number, const char* name, int32_t rings);
int32_t SimGetFskStatus(int32_t board, int32_t channel, SimFskStatus* out);

/* ---- The IP board's DSP loader (behind HwZknMsgTx / HwZknMsgRx) ---- */

/* Faults the loader model shows. Busy sends and read errors count down
 * (each -1 result uses one); the rest hold until SimDspReset. */
#define SIM_DSP_NO_HELLO_ANSWER 0x01 /* the hello is never answered */
#define SIM_DSP_WRONG_HELLO 0x02     /* the hello is answered {1, 0x1002} */
#define SIM_DSP_DIGEST_MISMATCH 0x04 /* its own digest disagrees: verdict {1, 0x1005} */
#define SIM_DSP_NO_VERDICT 0x08      /* the digest is never answered */
#define SIM_DSP_BAD_END_MARK 0x10    /* the first answer comes once with a spoilt end mark first */
typedef struct SimDspFaults {
  uint32_t flags;
  uint32_t hellos_ignored; /* hellos left unanswered before the first answer */
  uint32_t garbage_bytes;  /* stray bytes put before every answer */
  uint32_t max_read;       /* at most this many bytes per HwZknMsgRx (0: no limit) */
  int32_t busy_sends;      /* HwZknMsgTx calls that fail first */
  int32_t read_errors;     /* HwZknMsgRx calls that fail first */
} SimDspFaults;

/* Loader states. */
#define SIM_DSP_IDLE 0
#define SIM_DSP_READY 1     /* hello answered */
#define SIM_DSP_RECEIVING 2 /* size announced, chunks coming */
#define SIM_DSP_DIGEST 3    /* file complete, digest bytes coming */
#define SIM_DSP_VERDICT 4   /* 16 digest bytes taken, verdict given */
#define SIM_DSP_STARTED 5
typedef struct SimDspStatus {
  int32_t state;
  uint32_t hellos;
  uint32_t kind;           /* 3 firmware, 2 system image, 0 none yet */
  uint32_t announced_size; /* the size of the {kind, size} frame */
  uint32_t frames;         /* whole frames taken */
  uint32_t chunks;         /* data frames among them */
  uint32_t pad_bytes;      /* bytes beyond the announced size */
  uint8_t last_pad;        /* the last of them */
  uint32_t digest_bytes;
  int32_t verdict; /* 1 matched, 0 mismatch, -1 none yet */
  int32_t started;
  uint32_t stray_bytes; /* bytes skipped between frames */
  uint64_t bytes_in;    /* bytes taken by HwZknMsgTx */
} SimDspStatus;

/* The board's loader back to idle, faults and received file cleared. */
int32_t SimDspReset(int32_t board);
int32_t SimDspSetFaults(int32_t board, const SimDspFaults* faults);
int32_t SimDspGetStatus(int32_t board, SimDspStatus* out);
/* The file as received (pad bytes left out); returns the bytes copied. */
uint32_t SimDspGetReceived(int32_t board, void* buffer, uint32_t size);

/* ---- Serial channels and the class-1 fax modem ----
 *
 * A channel with capability 0x1f has a receive ring (board to driver) and
 * a transmit ring (driver to board), SerialRxSize and SerialTxSize bytes
 * (values, default 4096): reads never wait, a write takes what fits. With
 * 0x1e its line functions answer from its modem: HwGetOH the modem's hook,
 * HwDetectCarry a carrier being received, HwGetMSR bit 7 the same and bit 4
 * clear while XOFF holds, HwGetLSR bit 0 data waiting, bit 5 room to write,
 * bit 6 nothing left to send.
 *
 * Channels of ChType 5 (FAX_CH: AT commands ending in "
", echoed with the
 * value "ModemEcho" 1) and 9 (SOFTFAX_CH: one letter a command) carry a
 * class-1 fax modem on the line, over spandsp: V.21 channel 2 with HDLC
 * framing (AT+FTH=3 / D, AT+FRH=3 / C), V.27 ter, V.29 and V.17 for
 * AT+FTM=n / AT+FRM=n (24, 48 V.27 ter; 72, 96 V.29; V.17 short training on
 * 73, 97, 12, 14 and long on 74, 98, 13, 15, and long whenever that
 * direction has not trained long at the rate since the reset), silence
 * (AT+FTS=n / P = 16, AT+FRS=n / M = 3, n x 10 ms), AT+FRS=Z / Z (receive
 * stopped), ATA / A (off hook, CED 3 s, 75 ms silence, then V.21 transmit
 * with CONNECT), ATD / B (CNG while it listens, CONNECT at V.21 flags, NO
 * CARRIER after 30 s), ATZ (on hook). Command 90 with the data word
 * HW_FAX_MODEM_RESET_WORD stops everything, empties both rings and answers
 * "
RESET OK
". Bits go bit 0 first; received high-speed data is
 * framed in bytes from the first 0 bit after training (fax data always
 * starts with one). While data is sent the modem puts XOFF (0x13) into the
 * receive ring when the transmit ring fills above the value "XoffLevel"
 * (default 3072) and XON (0x11) once it drains below "XonLevel" (1024).
 * Each change of the modem's state is board message 32 with the state. */
#define SIM_FAXMODEM_ONHOOK 0
#define SIM_FAXMODEM_COMMAND 1     /* off hook, taking commands */
#define SIM_FAXMODEM_ANSWERING 2   /* CED and the silence after it */
#define SIM_FAXMODEM_DIALLING 3    /* CNG, listening for V.21 flags */
#define SIM_FAXMODEM_V21_TX 4
#define SIM_FAXMODEM_V21_RX_WAIT 5 /* AT+FRH=3 before the flags */
#define SIM_FAXMODEM_V21_RX 6
#define SIM_FAXMODEM_HS_TX 7
#define SIM_FAXMODEM_HS_RX_WAIT 8  /* AT+FRM=n before the training */
#define SIM_FAXMODEM_HS_RX 9
#define SIM_FAXMODEM_SILENCE_TX 10
#define SIM_FAXMODEM_SILENCE_RX 11
typedef struct SimFaxModemStatus {
  int32_t present; /* the channel has a modem */
  int32_t state;
  int32_t off_hook;
  int32_t modulation;    /* 0 none, 21 V.21, else the modem code of the last AT+FTM / AT+FRM */
  int32_t long_training; /* the last high-speed carrier trained long (1) or short (0) */
  int32_t carrier;       /* a carrier is being received */
  int32_t xoff;          /* XOFF sent and no XON since */
  uint32_t frames_sent;
  uint32_t frames_received; /* V.21 frames handed to the driver */
  uint32_t frames_bad;      /* ... of them with a bad FCS */
  uint32_t hs_bytes_sent;
  uint32_t hs_bytes_received;
  uint32_t underruns; /* high-speed bytes sent as zeros for want of data */
  uint32_t long_trainings;
  uint32_t short_trainings;
  uint32_t resets; /* command 90 taken */
} SimFaxModemStatus;
/* Faults the modem shows from now on (null or all zero: none). Counts of
 * corrupted bytes apply to each high-speed burst (one carrier), received
 * or sent: count bytes at first, first + step, ... of the burst's data
 * are inverted, in at most bursts bursts from now (0: every one). */
typedef struct SimFaxModemFaults {
  uint32_t error_frame;  /* the nth V.21 frame received from now (1 the next) is answered ERROR */
  int32_t no_connect;    /* no CONNECT is ever answered */
  uint32_t carrier_lost_after; /* high-speed reception loses its carrier after n bytes (0 never) */
  uint32_t rx_corrupt_count, rx_corrupt_first, rx_corrupt_step, rx_corrupt_bursts;
  uint32_t tx_corrupt_count, tx_corrupt_first, tx_corrupt_step, tx_corrupt_bursts;
  int32_t xoff_held;      /* XOFF when high-speed data starts, and no XON until cleared */
  int32_t no_reset_answer; /* command 90 resets without answering */
} SimFaxModemFaults;
int32_t SimFaxModemFault(int32_t board, int32_t channel, const SimFaxModemFaults* faults);
int32_t SimGetFaxModemStatus(int32_t board, int32_t channel, SimFaxModemStatus* out);
/* With on, the test plays the modem of a channel with rings: what the
 * driver writes waits for SimSerialTake (bytes copied), SimSerialPut puts
 * bytes into the receive ring (bytes taken), and the modem and command 90
 * do nothing. */
int32_t SimSerialSetExternal(int32_t board, int32_t channel, int32_t on);
uint32_t SimSerialTake(int32_t board, int32_t channel, void* out, uint32_t size);
uint32_t SimSerialPut(int32_t board, int32_t channel, const void* data, uint32_t length);

/* ---- The far end of a line ----
 *
 * A peer function, called every tick of the channel's board with the
 * tick's line-out samples (what the channel put on the line) and a buffer
 * for the same number of samples that the far end sends back, which the
 * channel receives in its next tick in place of its line source. It runs
 * inside the simulator's tick and must not call a Sim function. fn null
 * takes the peer away. */
typedef void (*SimLinePeerFun)(void* user, const int16_t* line_out, int16_t* line_in, uint32_t samples);
int32_t SimSetLinePeer(int32_t board, int32_t channel, SimLinePeerFun fn, void* user);
/* Two lines wired together: each receives what the other sent, one tick
 * later. A channel of -1 undoes the wire of board1/channel1. */
int32_t SimLineConnect(int32_t board1, int32_t channel1, int32_t board2, int32_t channel2);
/* White noise (spandsp's awgn, from the seed) added to what the channel
 * receives, at level_dbm0; a level of -100 or below takes it away. */
int32_t SimSetLineNoise(int32_t board, int32_t channel, int32_t level_dbm0, uint32_t seed);

/* Every Sim function, for a client that resolves them by name. */
/* clang-format off */
#define HWSIM_CONTROL_FUNCTIONS(X) \
  X(SimReset) X(SimClearLogs) X(SimSetDllVersion) X(SimSetBoardValue) X(SimConfigureBoard) X(SimSetCap) \
  X(SimSetChType) X(SimFailInit) X(SimSetBoardState) X(SimUnplug) X(SimReplug) X(SimIsBoardOpen) X(SimGetInitCount) \
  X(SimGetCloseCount) X(SimGetInitArgs) X(SimSetEeprom) X(SimGetEeprom) X(SimFailEeprom) X(SimGetSerialNo) \
  X(SimSetTickMode) X(SimGetTickMode) X(SimQueueTicks) X(SimSetTickCount) X(SimGetTickCount) X(SimGetTicksProduced) \
  X(SimGetIsrCount) X(SimInjectMsg) X(SimDtmfDigit) X(SimDtmfDigitForHandler) X(SimMfDigit) X(SimBargeIn) \
  X(SimFskBytes) X(SimFskEnd) X(SimToneReport) X(SimCallerIdFrame) X(SimLineVoltage) X(SimLineScript) \
  X(SimEmSignal) X(SimChannelStatus) X(SimFaxState) X(SimPcmLinkStatus) X(SimPcm32LineState) X(SimTapQuality) \
  X(SimTapVoltageState) X(SimBoardDisconnected) X(SimSetRing) X(SimSetHook) X(SimSetPolarity) X(SimPendingMsgs) \
  X(SimSetValue) X(SimGetValue) X(SimIsOffHook) X(SimIsRinging) X(SimGetRingCycles) X(SimIsToneOn) \
  X(SimSetCmdResult) X(SimClearCmdResults) X(SimCmdCount) X(SimGetCmd) X(SimCallCount) X(SimGetCall) \
  X(SimSetFnResult) X(SimDeliveredCount) X(SimDeliveredTicks) X(SimGetDelivery) X(SimWaitCmd) X(SimWaitCall) \
  X(SimWaitDelivered) X(SimWaitDeliveredTicks) X(SimWaitIsr) X(SimDspReset) X(SimDspSetFaults) \
  X(SimDspGetStatus) X(SimDspGetReceived) X(SimSourceSilence) X(SimSourceTone) X(SimSourcePattern) \
  X(SimSourceSamples) X(SimSourceBytes) X(SimSourceFile) X(SimSinkLength) X(SimSinkRead) X(SimSinkCodecAt) \
  X(SimSinkClear) X(SimSetLineCapture) X(SimLineOutLength) X(SimLineOutRead) X(SimRecordedLength) \
  X(SimRecordedRead) X(SimGetMediaStatus) X(SimEndPlay) X(SimSetPlayEndMsg) X(SimEndRecord) \
  X(SimSourceDtmf) X(SimSourceMf) X(SimEndDtmfSend) X(SimGetLineDspStatus) X(SimSourceFsk) X(SimSourceCallerId) \
  X(SimExchangeRing) X(SimGetFskStatus) X(SimSetLineEcho) X(SimSetLineInCapture) X(SimLineInLength) X(SimLineInRead) \
  X(SimBusHeard) X(SimStationScript) X(SimStationScriptLeft) X(SimStationMsg) X(SimFaxModemFault) \
  X(SimGetFaxModemStatus) X(SimSerialSetExternal) X(SimSerialTake) X(SimSerialPut) X(SimSetLinePeer) \
  X(SimLineConnect) X(SimSetLineNoise) X(SimR2SendEnded) X(SimR2Tone) X(SimR2ToneStop) X(SimCasBits) \
  X(SimLineSetOffWire) X(SimLineTapLength) X(SimLineTapRead) X(SimLineTapCas)
/* clang-format on */

#ifdef __cplusplus
}
#endif

/* The E1 board's D channels (SimLapd*) and SS7 links (SimSs7*). */
#include "hwsim_lapd.h"
#include "hwsim_ss7.h"

#endif
