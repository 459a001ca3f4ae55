// The per-channel record and the channel's call block. One ChannelRecord per
// channel of a usable board, all in one block built at start-up (see
// channel_resources.h); each board's ChArray points at its first record and
// the board's channels follow in channel order. Records never move while
// the driver runs: other tables keep pointers to them.
//
// The blocks belong to the subsystems named beside them; each holds here the
// fields the driver frame, board access and call control touch, and grows
// with its owner.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "frame/events/app_events.h"
#include "frame/tables/board_table.h"
#include "board/board_play_record.h"
#include "fax/fax_record.h"
#include "modules/contract/hw_contract.h"
#include "platform/sync.h"
#include "signal/tone_block.h"  // ToneBlock
#include "tap/tap_records.h"     // WqnDecodedState, WqnTapFields, WqnModuleBlock
#include "voice/codec.h"
#include "vxq_j8/callctl_api.h"
#include "vxq_j8/driver_api.h"
#include "vxq_j8/ip_media_api.h"

namespace vxq {

// Channel types reported by the hardware layer pick the call module; they
// and the call states are the exported vocabulary (TqmChType, TqmChState).
using enum ::TqmChType;
using enum ::TqmChState;
// "ANALOG_CH" ... for logs and the demo; "UNKNOWN_CH" for other codes.
const char* ChTypeName(uint32_t type);

inline constexpr uint16_t kNoCircuit = 0xFFFF;
inline constexpr int kApiLastResultCount = 137;
inline constexpr int32_t kApiResultUnset = -100;

// A channel's call block: embedded in every channel record, and inside each
// ISUP and TUP circuit record. Field order as the call modules keep it.
struct CallDataBlock {
  uint16_t ChState = 0;
  uint8_t TupByte = 0;
  uint32_t StateTicks = 0;  // ticks since the last state change
  uint32_t OffHook = 0;
  uint32_t PendingReason = 0;
  uint32_t BlockReason = 0;
  uint32_t LocalBlockState = 0;
  uint32_t Ss7Word = 0;
  uint32_t IsdnHangupCause = 0;
  uint32_t IsdnWords[2] = {};
  uint16_t AutoDialState = 0;
  uint16_t AutoDialFailureReason = 0;
  uint8_t PhoNumHoldup = 0;
  uint32_t Ss1Direction = 0;
  uint32_t AutoSendKB = 0;
  uint8_t KB = 0, KD = 0, KA = 0;
  char RxPhoNum[51] = {};  // not terminated: see its length
  int32_t RxPhoNumLen = 0;
  char FirstPhoNum[51] = {};
  uint32_t FirstPhoNumLen = 0;
  uint32_t Ss7NumWord = 0;
  uint8_t RawCallerId[255] = {};
  uint32_t RawCallerIdLen = 0;
  char CallerId[255] = {};
  uint32_t CallerIdLen = 0;
  uint32_t CallerIdWord = 0;
  char CallerName[255] = {};
  uint32_t CallerNameLen = 0;
  char DialString[50] = {};
  char IsdnSubAddress[21] = {};
  uint8_t IsdnSubAddressLen = 0;  // 0: the sub-address is a text
  char IsdnTxCallerId[21] = {};   // the calling number an ISDN call sends
  char TxCallerId[55] = {};
  uint32_t TxCallerIdLen = 0;
  uint8_t Ss7Fields[54] = {};
  uint32_t DtmfCallerIDInterTimeOut = 0;  // ms
  uint32_t DtmfCallerIdTimer = 0;
  uint32_t AnsweredIncoming = 0;
  uint16_t PolarRvrsDisabled = 0;
  uint32_t MonitorWord = 0;
  uint16_t IsupReleaseReason = 0;
  uint32_t IsdnOutProgress = 0;
  int32_t RemoteNameLen = 0;
  char RemoteName[51] = {};
  char IpCallAlias[51] = {};
  uint32_t IpMediaCodec = 0;
  uint8_t IpCallData[51] = {};
  int32_t WaitAnswerTime = 0;  // 0 or less: the global default
  uint16_t LoopDropCounter = 0;
  // SS1 calls (e1/ss1/ss1_call_machine.cpp).
  uint32_t Ss1ExpectedLen = 0;   // called-number length the rules chose
  uint32_t Ss1CallerIdPhase = 0;  // 1 once KA arrived after the caller-ID request
  uint8_t Ss1DialDigits[50] = {};  // R2 codes 1..15 of the number to send
  uint32_t Ss1DialCount = 0;
  uint32_t Ss1DialIndex = 0;       // next digit to send
  uint8_t Ss1TxCallerId[51] = {};  // R2 codes of the caller ID to send
  uint32_t Ss1TxCallerIdCount = 0;
  uint32_t Ss1TxCallerIdIndex = 0;
  uint32_t Ss1RingDelay = 0;       // cleared on every state change
  uint16_t Ss1RingDelayTicks = 0;
};

// One file of a play: the file play's own and, with the same layout, each
// entry of a channel's file list (kPlayFileEntrySize bytes).
struct PlayFileFields {
  int32_t Codec = 0;       // PlayCodec: CodecFormat of the file data
  uint32_t ConvMode = 0;   // file data to board data
  char FileName[260] = {};
  int32_t Handle = -1;     // PlayFileHandle, -1 when closed
  uint32_t WavFlag = 0;    // 1 WAV file, 0 raw data
  uint32_t DataOffset = 0;
  uint32_t FileSize = 0;   // when last looked at
  uint32_t StartPos = 0;   // file offset of the first byte to play
  uint32_t DataLen = 0;    // file bytes to play; grows while the file grows
  uint32_t DataLeft = 0;   // file bytes not yet read into the play buffer
  OkiDecodeState AdpcmState;       // of the data read so far
  OkiDecodeState AdpcmSavedState;  // taken before each OKI refill
};

// One position of a channel's memory list (voice/list_play.h).
struct MemListEntry {
  int32_t Codec = 0;
  uint32_t ConvMode = 0;
  const uint8_t* Data = nullptr;  // advanced as the data is copied
  uint32_t Left = 0;
};

// One position of a channel's index list (voice/index_play.h).
struct IndexListEntry {
  uint32_t SegNo = 0;
  const uint8_t* Data = nullptr;  // advanced as the data is copied
  uint32_t Left = 0;
  int32_t Codec = 0;
  uint32_t ConvMode = 0;
  uint32_t InUse = 0;  // 1 while the entry holds a use count of its segment
  uint32_t Own = 0;    // 1 the channel's own segment, 0 the driver-wide one
  OkiDecodeState AdpcmState;
};

// One block of the play memory-block ring (voice/mem_blocks.h).
struct PlayMemBlockSlot {
  int32_t BoardFormat = 0;  // 6 for a block given as 8-bit PCM
  const uint8_t* Data = nullptr;
  uint8_t* Copy = nullptr;  // the A-law copy of an 8-bit PCM block
  const void* AppBuf = nullptr;
  uint32_t Size = 0;
  void* Callback = nullptr;
  uintptr_t User = 0;
  uint32_t StartOffset = 0;
  uint32_t Active = 0;  // 1 from queueing until the callback has run
};

// Play types and refill states of a PlayBlock (voice/play_engine.h names them).
inline constexpr uint32_t kPlayIdle = 22;
inline constexpr uint32_t kRefillIdle = 9;

struct PlayBlock {  // voice play: the play engine's (voice/play_engine.h)
  uint32_t PlayCap = 0;
  uint8_t* PlayBuf = nullptr;  // PlayBufSize bytes
  int32_t DefaultPlayCodec = 0;
  uint32_t DtmfStopPlay = 0;
  uint32_t BargeInStopPlay = 0;
  uint32_t PlayType = kPlayIdle;  // 22 idle ... 31 memory blocks
  uint32_t PlayRefillState = kRefillIdle;
  // Progress.
  int32_t TimeCodec = 0;
  uint32_t PlayPos = 0;  // position units of the last (re)start
  uint32_t PlayTotalLen = 0;
  PlayFileFields File;
  // The lists of file-list, index and memory-list play.
  int32_t FileListCount = 0;
  uint32_t FileListCur = 0;
  uint8_t* FileList = nullptr;  // MaxPlayFileList entries of kPlayFileEntrySize bytes
  uint32_t IndexListCount = 0;
  uint32_t IndexListCur = 0;
  uint8_t* IndexList = nullptr;
  uint16_t MemListCount = 0;
  uint16_t MemListCur = 0;
  uint8_t* MemList = nullptr;
  uint32_t HangupStopPlay = 0;
  uint32_t PlayEndReason = 1;  // first reason wins
  // The memory-block ring.
  plat::CriticalSection PlayMemBlockLock;
  uint32_t PlayMemBlockPut = 0;
  uint32_t PlayMemBlockTake = 0;
  PlayMemBlockSlot PlayMemBlocks[3];
  uint32_t PlayMemRingEmpty = 1;
  PlayMemBlockSlot ActiveMemBlock;
  uint32_t LoggedPlayOffset = 0;  // TqmGetPlayOffset's last value
  uint32_t PlayBufUsed = 0;  // PlayBufSize, or a multiple of 16000 for GSM and G.729A
  // Decoder output of the codec-conversion module (DecompressBufSize bytes,
  // when GsmCodecEnable was set at start-up) and the MP3 bytes decoded ahead.
  uint8_t* DecompressBuf = nullptr;
  uint32_t DecompressBufSize = 0;
  uint8_t* Mp3Leftover = nullptr;  // inside DecompressBuf
  uint32_t Mp3LeftoverLen = 0;
  uint32_t Mp3DecodedLen = 0;
  HwPlayParam HwPlay{};  // read and advanced by the board while it plays
  // Play control.
  int32_t PlayVolume = 0;
  char* DtmfStopPlaySet = nullptr;  // 20-byte block made with new[] on first use, released at close
  uint8_t DtmfStopPlaySetLen = 0;
  uint32_t PosSetWhilePaused = 0;
  uint32_t AdpcmSavedPos = 0;  // position of the refill whose state File.AdpcmSavedState is
  OkiDecodeState AdpcmPrevState;  // ... and of the refill before it
  uint32_t AdpcmPrevPos = 0;
  uint32_t PlayStartTick = 0;
  // The values the quiet getters last logged.
  uint32_t LoggedPlayedTime = 0xffffffffu;
  uint32_t LoggedPlayedTimeEx = 0xffffffffu;
  uint32_t LoggedPercentage = 0xffffffffu;
  uint32_t LoggedCheckPlay = 0xffffffffu;
  uint32_t PlayMemLastOffset = 0;  // last memory-play offset seen by the progress events
  uint32_t PlayMemSize = 0;
  plat::CriticalSection ChLock;  // the channel lock
  // What the board plays itself (hardware queries 54, 53 and 55).
  uint32_t OkiConvertPlay = 0;
  uint32_t OkiNativePlay = 0;
  uint32_t ImaPlay = 0;
  // The second play buffer (PlayBufSize bytes): the ring of listening through
  // record and play; a file play, which never runs with listening on one
  // channel, reads 16-bit PCM and MP3 data through it.
  uint8_t* SecondPlayBuf = nullptr;
  uint32_t SecondPlayBufSize = 0;
  uint32_t ListenRingSize = 0;
  uint32_t ListenRingWritePos = 0;
  uint32_t ListenConvert = 0;     // what the ring's writer does: 0 copy, 1 16-bit to A-law, 2 8-bit to A-law
  int32_t ListenDecodeKind = -1;  // codec module kind decoding ring quarters into PlayBuf; -1 none
  uint32_t ListenQuarters = 0;    // quarters decoded since the path started
  // The conversion copies of a memory play, freed when it ends.
  uint8_t* MemPlayPcm8Copy = nullptr;
  uint8_t* MemPlayPcm16Copy = nullptr;
  uint8_t* MemPlayMp3Copy = nullptr;
  uint32_t IndexDtmfStopPlay = 0;  // DTMFStop's flag, handed to the board by the older PlayIndex
};

// A channel's record data callbacks: (application channel, data, length)
// and the same with the user value.
using RecDataCallback = void (*)(int32_t appCh, const uint8_t* data, uint32_t length);
using RecDataCallbackUser = void (*)(int32_t appCh, const uint8_t* data, uint32_t length, uintptr_t user);

// One slot of the record memory-block ring (voice/record_engine.h).
struct RecMemBlockSlot {
  uint8_t* Buf = nullptr;
  uint32_t Size = 0;
  uint32_t Fill = 0;
  void* Callback = nullptr;
  uintptr_t User = 0;
};

struct RecordBlock {  // voice record (voice/record_engine.h, voice/rec_file.h)
  uint32_t RecAgcCap = 0;    // HwQuery 16
  uint32_t RecCap = 0;       // HwQuery 1; 0: nothing else of the block is used
  uint32_t RecMixerCap = 0;  // HwQuery 19
  uint32_t Mp3Id3File = 0;   // the record file is a plain MP3 stream with ID3 tags
  char RecFileName[260] = {};
  uint32_t EnRecMixer = 0;
  int32_t MixerVlm = 0;
  uint8_t* RecBuf = nullptr;  // RecordBufSize bytes
  uint32_t DefaultRecCodec = 0;
  // Read and written by the tick and the board messages.
  uint32_t RecType = 0;       // 0 none, 1 file, 2 file paused, 3 memory, 4 memory blocks, 5 recogniser
  uint32_t RecHalfState = 6;  // 6 idle, 7 first half, 8 second half, 9/10 after pre-recorded audio
  uint8_t HeaderImage[128] = {};  // the header being written, or the ID3v1 trailer
  uint32_t Mp3FrameFound = 0;
  int RecFileHandle = -1;
  uint32_t RecHasHeader = 0;
  uint32_t RecCodec = 0;
  uint32_t RecRemaining = 0;     // bytes still allowed (input bytes with RecLimitOnInput)
  uint32_t RecEarlierBytes = 0;  // recorded before the last restart of a paused recording
  uint32_t ListenPathTime = 0;
  uint32_t RecTruncateTail = 0;  // ms
  uint32_t RecEndReason = 4;
  uint32_t HangupStopRecord = 0;
  uint32_t RecMemBlockPut = 0;
  uint32_t RecMemBlockTake = 0;
  plat::CriticalSection RecMemBlockLock;
  RecMemBlockSlot RecMemBlocks[3];
  uint32_t RecMemLastOffset = 0;
  char DtmfStopRecChars[20] = {};
  uint32_t BoardTailTime = 0;  // ms, board message 8
  uint32_t RecWorkSize = 0;
  uint32_t RecoFeedOffset = 0;
  uint32_t RecCbBlockSize = 0;
  int32_t Mp3EncoderWord = 0;  // CompressBlock stream word (CODEC_NEW_STREAM), for GSM and MP3
  int32_t Mp3HeldBack = 0;
  uint32_t RecLimitOnInput = 0;
  uint32_t Mp3PcmBytes = 0;  // 8-kHz input bytes the module's MP3 encoder consumed
  uint32_t Mp3DataStart = 0;
  uint32_t Mp3HwKind = 0;  // 0 none, 1..3
  int32_t ListenPathListener = -1;
  int32_t ListenPathUndone = -1;  // the listener stopped around a record change, to hear it again
  uint8_t* RecEncodeBuf = nullptr;  // CompressBlock output
  RecDataCallback RecCbPlain = nullptr;
  RecDataCallbackUser RecCbWithUser = nullptr;
  uintptr_t RecCbUser = 0;
  uint32_t RecCbBlockTime = 0;  // ms of recorded data per callback block; 32768 once set up
  int32_t RecCbBlocks = -1;     // -1 every half, > 0 blocks from the poll service
  uint8_t* RecCbBuf = nullptr;
  uint32_t RecCbLastOffset = 0;
  uint32_t RecOnVoice = 0;
  uint32_t RecVoiceSeen = 0;
  uint32_t RecPreVoiceTime = 0;
  plat::CriticalSection RecFileLock;
  uint32_t DiscardedBeforeVoice = 0;
  uint32_t RecStartOffset = 0;  // 0: the next flush writes the whole half
  uint32_t RecAgcSwitch = 0;
  uint8_t NoModuleChBusRec = 0;
  uint8_t BoardRecording = 0;  // cleared by board messages 8 and 45
  uint32_t RecEndPosted = 0;
  uint32_t RecStartTick = 0;
  uint32_t RecMemLastProgress = 0;  // last reported memory-record offset (mode 3: the mark)
  uint32_t RecMemProgressSize = 0;
  uint32_t G729HwRecord = 0;
  uint32_t ImaHwRecord = 0;
  uint32_t OkiHwRecord = 0;
  uint32_t RecMemSize = 0;
  uint32_t RecMemFill = 0;
  uint8_t* RecMemBuf = nullptr;
  uint32_t GsmHwRecord = 0;
  uint32_t Mp3RateIndex = 1;  // 2 when Mp3HwKind is 3
  // Buffers of the GSM memory path (frame/tables/channel_resources.cpp).
  uint8_t* CompressBuf = nullptr;
  uint32_t CompressFill = 0;
  ChHwRecordState HwRec;  // what the record wrappers read and write (board/board_play_record.h)
  uint8_t NoModuleBusRec = 0;  // bus recording without the module (TqmSetNoModuleChBusRec)
};

// DTMF and flash dialling (signal/dtmf_tx.h). The ring's two indexes
// have one writer each in normal use and are read and written whole; the
// rest is the engine's, under ChOperationLock.
struct TxDtmfBlock {
  uint32_t FlashCap = 0;      // HwQuery 3
  uint8_t* TxRing = nullptr;  // TxDtmfBufSize bytes
  uint16_t WriteIndex = 0;
  uint16_t ReadIndex = 0;
  uint16_t QueryFlashTime = 0;  // ms of a '?' flash, set by each TxFlash
  uint16_t FlashCharTime = 0;   // ms of a flash of the configured flash character
  uint16_t PauseTicks = 0;
  uint32_t State = 0;  // 0 idle, 1 flash out, 2 digit out, 3 pause
  uint16_t OnTime = 0;   // ms
  uint16_t OffTime = 0;  // ms
  uint8_t RxSwitchedOff = 0;  // the engine switched DTMF reception off for the digit out
};

// The application's receive-DTMF handler: (application channel, digit, flag, user value).
using RxDtmfHandlerFun = void (*)(int32_t appCh, int32_t digit, int32_t flag, uintptr_t user);

inline constexpr int kWaitDtmfMaxDigits = 50;
inline constexpr int kWaitDtmfEndCharsMax = 16;

// DTMF and MF reception and wait-DTMF (signal/dtmf_rx.h). The board poll
// thread writes the rings, the application reads them: each ring's two
// indexes have one writer each and are read and written whole; the wait
// fields are taken under ChOperationLock.
struct RxDtmfBlock {
  uint32_t RxDtmfCap = 0;
  int32_t RecvState = -1;  // -1 never switched, 0 off, 1 on
  uint8_t* RxRing = nullptr;  // each RxDtmfBufSize bytes
  uint8_t* DigitString = nullptr;
  uint16_t WriteIndex = 0;
  uint16_t ReadIndex = 0;
  uint32_t WaitTimeout = 0;  // ticks
  uint16_t WaitMaxDigits = 0;
  char EndChars[kWaitDtmfEndCharsMax + 1] = {};
  uint32_t KeepEnd = 0;
  uint32_t TicksSinceDigit = 0;
  uint16_t CollectedCount = 0;
  char Collected[kWaitDtmfMaxDigits + 1] = {};
  uint16_t WaitState = 1;  // 0 waiting, 1 timed out or cancelled, 2 end character, 3 digit count
  uint32_t OlderCollect = 0;
  RxDtmfHandlerFun Handler = nullptr;  // set by TqmSetRxDtmfHandler
  uintptr_t HandlerUser = 0;
  uint8_t* MfRing = nullptr;
  uint16_t MfWriteIndex = 0;
  uint16_t MfReadIndex = 0;
  uint8_t RcvOnIdle = 0;  // HwGetIsRcvDtmfOnIdle at set-up
  int32_t LastLoggedStrCount = kApiResultUnset;  // the digit-string getters log a count once
};

// The analog station side (callctl/station.h). The board poll thread runs
// the hook detector; the exports read the hook words and set the two
// switches on their own threads, so those words are read and written whole.
struct StationBlock {
  uint32_t StationCap = 0;          // capability 6: 0, no station side
  uint32_t RingGenCap = 0;          // capability 7: the channel generates ring
  uint32_t AutoDialTone = 0;        // dial tone on off-hook (capability 8 at set-up)
  uint32_t AutoStopTone = 0;        // STATION2_CH: the first digit stops the tone (capability 32)
  uint32_t Ringing = 0;             // this channel generates ring
  uint16_t DebounceState = 0;       // 3 on-hook, 4 off-hook
  uint16_t OffHookSamples = 0;
  uint16_t OnHookSamples = 0;
  uint32_t OffHook = 0;             // the debounced hook switch
  uint32_t HookState = 0;           // 0 on-hook, 1 off-hook, 2 flash window
  uint16_t FlashWindowTicks = 0;
  uint16_t FlashCount = 0;
  uint16_t OffHookConfirmTicks = 0;  // HwGetUserHookFilterTime / SysIntTime
  uint32_t FskPending = 0;          // a prepared FSK caller ID waits
  int32_t FskDelayCountdown = -1;   // ticks until the prepared caller ID starts, -1 off
  uint32_t FskDelay = 0;            // ticks, loaded by board message 41
  uint32_t LastHookSwitchFlag = 0;  // last hook flag reported for a hook-switch channel
};

// Tone generation (signal/tx_tone.h). State is written by the exports,
// the call machines and board message 39, each whole.
struct TxToneBlock {
  uint32_t ToneCap = 0;      // HwQuery 9
  uint32_t State = 5;        // 5 idle, else the tone type being sent
  uint32_t SettableCap = 0;  // HwQuery 27
  int32_t F1 = 0;
  int32_t Volume1 = 0;
  int32_t F2 = 0;
  int32_t Volume2 = 0;
};

// Ring detection and caller ID (signal/ring_detect.h). The board poll
// thread's ring service writes it under ChOperationLock; the call machines
// and the exports read and clear its counts under the same lock.
struct RingBlock {
  uint32_t RingCap = 0;        // HwQuery 11
  uint32_t CallerIdCap = 0;    // HwQuery 12
  uint32_t CallerIdStyle = 0;  // 1 FSK through the board's receiver, 0 DTMF
  uint32_t ServiceOn = 0;      // the board tick runs the ring service only then (peeked without the lock: shared word)
  uint16_t DebounceState = 0;  // 0 ring off, 1 ring on
  uint32_t RingOn = 0;         // debounced ring signal
  uint16_t OffCount = 0;       // ticks without signal while on
  uint16_t CadenceState = 2;   // 2 between rings, 3 inside a ring
  uint16_t RingOnTicks = 0;    // ticks with the raw signal inside the ring
  uint16_t RingOffTicks = 0;   // ticks between rings
  uint16_t CallBackRingCount = 0;
  uint16_t TotalRingCount = 0;  // rings since the detection (re)started
  uint16_t RingCount = 0;
  uint16_t RingsToRinging = 2;
  uint32_t PickupPending = 0;  // the analog call module answered during ringing
  uint32_t ActualPickup = 0;   // the pick-up at the pause was carried out
  uint32_t MsCounter = 0;      // +8 a tick, restarted at each debounced edge
  uint32_t LastOnLength = 0;   // ms
  uint32_t LastOffLength = 0;  // ms, with the off debounce
  uint32_t PickupNow = 0;      // TqmSetPickupNow; nothing reads it
};

struct VoiceDetectBlock {
  uint32_t VoiceDetectCap = 0;  // HwQuery 13
  uint32_t BargeInFlag = 0;     // voice present (board message 10)
  uint32_t NoSoundFlag = 0;     // 1 once the no-sound time passed without voice
  uint32_t NoSoundDtrmTicks = 0;  // 16-ms steps
  uint32_t NoSoundTicks = 0;
  uint32_t RelativeEngyHookDetect = 0;  // the channel's copy: the pick-up analysis runs when not 0
  // Callee pick-up analysis, fed by the tone analyser's reports and ticks.
  uint16_t PickupCounter = 0;
  uint16_t HookEngyConfigMulti = 0;
  uint16_t HookValidEngyTicks = 0;
  uint32_t PickupEnergySum = 0;
  uint32_t PickupEnergyMin = 0xFFFFFFFF;  // quietest window so far, never 0 once set
  uint32_t PickupEnergy = 0;
  uint8_t PickupWindowCount = 0;
  uint8_t PickupState = 0;  // 0 idle, 1 analysing, 2 picked up
  uint16_t BargeInDtrmTime = 0;  // what the board last took
  uint8_t BargeInSens = 0;
  int32_t VoiceDetectSwitch = -1;  // -1 never commanded, else the last command 81
  uint32_t VoiceEnergyMinValue = 0;
  uint8_t DetectOnIdle = 0;  // detection stays on while idle: the call modules leave it
  int32_t LastVoiceEnergyMinLogged = 0;  // TqmGetVoiceEnergyMinValue logs only a change
};

// A channel's bus block (switching/bus_link.h). The application reads it
// through TqmGetChBusInfo as the exported BusLinkBlock (vxq_j8/bus_api.h):
// seventeen 32-bit words in this order, so nothing wider goes in here.
struct BusLinkBlock {
  uint32_t BusCap = 0;            // HwQuery 5
  uint32_t FromBusVolumeCap = 0;  // HwQuery 26
  int32_t Stream = 0;
  int32_t TimeSlot = 0;
  int32_t BusSlot = 0;
  int32_t PlayStream = 0;  // recording lines: the slot of what they play
  int32_t PlayTimeSlot = 0;
  int32_t PlayBusSlot = 0;
  int32_t LinkVolume = 0;
  int32_t ListenerCount = 0;
  uint32_t ListenerListRef = 0;  // the application channel whose lists BusLists holds
  int32_t HeardCh = 0;
  int32_t SpeakVolume = 0;
  int32_t HeardCount = 0;
  uint32_t HeardListRef = 0;
  int32_t BoundVCh = 0;
  int32_t SavedBusSlot = 0;
};
static_assert(sizeof(BusLinkBlock) == 68, "the exported bus block is 68 bytes");

// The library's own pointers to a channel's two bus lists (ConfMaxListener
// entries each); released by the close for every channel.
struct BusLinkLists {
  int32_t* ListenerList = nullptr;
  int32_t* HeardList = nullptr;
};

struct EchoCancellerBlock {
  uint32_t EchoCap = 0;         // HwQuery 15
  uint32_t EchoState = 0;       // as last switched
  uint32_t EchoAutoSwitch = 0;  // the call modules switch it with the call state
  uint32_t EchoHwState = 0;     // what the hardware reported at set-up
  uint32_t EchoFaxTalk = 0;     // a talk with a fax channel holds it off
  uint32_t EchoStudyState = 0;
  uint32_t EchoRatio = 0;
};

// Pre-recording of a recording line: the board records into the record
// buffer while the line is off hook, ahead of a recording to file.
struct PrerecordFields {
  uint32_t Enabled = 0;
  uint32_t Armed = 0;    // 0 while a file recording runs or the settings change
  uint32_t Running = 0;  // the board records into the buffer for it
  uint32_t Codec = 0;
  uint32_t Mode = 0;         // 0 start on speech, stop on silence; 1 start at off-hook
  uint16_t InsertTime = 0;   // ms the insert bytes hold
  uint32_t InsertBytes = 0;  // bytes of the buffer put ahead of a file
  uint32_t InsertStart = 0;  // buffer position the pre-recorded bytes start at
};

// The line-voltage service of a recording line. Voltages are the board's raw
// unit; the application sees half of them. The exports write
// HangupVoltage, IgnoreVoltage, Voltage and MicGain on their own threads,
// the tick reads them: those words are read and written whole.
struct LineVoltageBlock {
  uint32_t LineVoltageCap = 0;  // HwQuery 20: the channel measures line voltage
  uint32_t PulseKeys = 0;       // EnablePulseKeyDetect when the channel was set up
  uint16_t HookState = 0;       // RecHookState
  uint16_t LastVoltage = 0;     // raw voltage of the previous tick
  uint16_t Voltage = 0;         // raw, as the board sends it (board message 30)
  uint8_t LastPolarity = 0;     // polarity at the previous on-hook comparison
  uint32_t RingSwing = 0;       // the ring signal a recording line's ring detector reads
  uint16_t PulseCount = 0;      // dial pulses of the digit being dialled
  uint16_t OnLineCount = 0;     // ticks with voltage, held at 25
  uint16_t OffLineCount = 0;    // ticks without voltage, held at OffLineDetermineTicks
  uint32_t OffLine = 0;
  uint32_t IgnoreVoltage = 0;   // the application takes the line as off hook
  uint16_t HangupVoltage = 0;   // raw: above it on hook, at or below off hook
  uint16_t HoldTicks = 0;       // ticks of the current off-hook stretch
  uint16_t BreakTicks = 0;      // ticks of the current break
  uint32_t MicGainCap = 0;      // HwQuery 23
  uint32_t MicGain = 0;         // 0 or 1
  PrerecordFields Prerecord;
  uint16_t RingClearTicks = 0;  // ticks off hook since the ring counts were cleared
  uint16_t FlashCount = 0;      // breaks counted since the recording line went off hook
  uint16_t LastLineVoltage = 0;  // last delivered E_CHG_LineVoltage
  int32_t LastMicGainLogged = kApiResultUnset;  // TqmGetMicGain writes its line only on a change
};

// The power amplifier and the speaker monitor (callctl/line_features.h).
struct PowerAmpBlock {
  uint32_t PowerAmpCap = 0;  // capability 21
  int32_t SpeakerCh = -1;    // on a speaker channel: the application channel it plays, -1 none
  int32_t MonitorCh = -1;    // on a monitored channel: the application channel listening to it, -1 none
  uint8_t Volume = 0;        // last volume set, 0..7
};
// The polarity-reversal detector (callctl/line_features.h).
struct PolarRvrsBlock {
  uint32_t PolarCap = 0;  // capability 62
  uint32_t State = 0;     // 0 idle, 1 armed, 2 counting, 3 settling after a flash
  uint32_t Ticks = 0;     // ticks spent in states 1 and 3
  uint32_t TicksPerSecond = 0;
  uint8_t Polarity = 0;  // current polarity (board message 30)
  uint32_t RefPolarity = 0;  // the next reversal is measured against it
  uint16_t RvrsCount = 0;    // reversals since the detector was armed
};
// SS1 CAS and R2 signalling (e1/ss1/ss1_signalling.h). The poll thread
// writes the received values; the query exports read them whole.
struct Ss1ChBlock {
  uint32_t Ss1Cap = 0;       // HwQuery 25: 0 = no SS1 on this channel
  uint32_t NextState = 0;    // entered when the remote forward signal stops
  uint32_t RxR2Param = 0;    // last parameter of command 28 (1 on, 0 off)
  uint32_t RxR2Mode = 0;     // last mode of command 28 (1 forward, 0 backward)
  uint8_t LastRxR2 = 0;      // last message 17, 0 after message 18
  uint32_t TxR2Mode = 0;     // mode of the last command 26
  uint8_t TxR2 = 0;          // signal of the last command 26, 0 after command 27
  uint8_t LastRxCas = 0x88;  // last message 19
  uint8_t TxCas = 0;         // last command 29
  uint32_t CycleState = 0;   // compelled cycle: 0 idle, 1 forward on, 2 backward on
  uint32_t CycleWaitKB = 0;  // the forward signal is KD, the answer KB
  uint8_t CycleBwd = 0;      // backward signal of the current or last cycle
  uint32_t CycleTicks = 0;   // since the cycle started or the backward signal came
  uint32_t LastLoggedTxR2 = 0xFFFFFFFFu;  // TqmGetSendingR2 logs only changes
};
struct R2LogEntry;  // monitor/ss1_monitor.h
// The SS1 monitor's per-channel record (monitor/ss1_monitor.h), written on
// the board poll thread under SpyLock.
struct Ss1SpyChBlock {
  uint32_t SpyCap = 0;
  uint32_t R2Tracking = 0;            // 1 while the pair's R2 signals are logged
  uint8_t LastR2 = 0;                 // last R2 signal received
  uint8_t LastCas = 136;              // last CAS nibble received, 136 none yet
  uint8_t Kd = 0;                     // the forward group-II signal after the changeover
  R2LogEntry* R2Log = nullptr;        // the channel's slice of its board's log block
  uint32_t R2LogCount = 0;
};
// One bit at the lowest rate (8000 / 300 samples, rounded up) or the 20
// trailing samples, whichever is longer, with room to spare.
inline constexpr uint32_t kFskCarryMax = 64;
struct FskTxBlock {
  // The bit stream (first bit in bit 0) and its length in bits: the
  // application's copy or the station's prepared caller ID; taken and
  // released under ChLock.
  std::unique_ptr<uint8_t[]> BitBuf;
  uint32_t BitCount = 0;
  uint32_t NextBit = 0;
  uint32_t Carried = 0;  // samples made after the half was full
  uint8_t Carry[kFskCarryMax] = {};
  double BitTime = 0;    // next sample past the last bit boundary, 1/200 samples
  double Phase = 0;      // table position at the last bit boundary
  uint32_t Trailing = 0;  // 1 while the 20 trailing samples are to be written
};
// Speech recognition on the channel (voice/reco.h). State and Result are
// written by the export and the poll thread, whole.
struct RecoFields {
  uint8_t State = 0;  // 0 idle, 1 feeding, 2 waiting for the result
  uint32_t FedBytes = 0;
  char ThirdText[100] = {};
  char SecondText[100] = {};
  char ResultText[200] = {};
  uint8_t Result = 255;  // 255 none since start-up, 0 running, 1 recognised
  uint32_t Limit = 0;    // bytes to feed
};
// FSK reception (signal/fsk_rx.h). The poll thread's engine and the
// exports share it under ChOperationLock.
inline constexpr uint32_t kRcvFskMarkCodesMax = 10;
struct RcvFskBlock {
  uint32_t State = 0;  // 0 idle, 1 .. 5 (RcvFskState)
  std::unique_ptr<uint8_t[]> Buf;
  uint32_t BufAlloc = 0;   // bytes of Buf
  uint32_t TimeLimit = 0;  // ms
  uint16_t Length = 0;     // the limit, in state 4 the message's end
  uint8_t EndCode = 0;
  uint16_t EndCodeCount = 0;
  uint8_t MarkCodes[kRcvFskMarkCodesMax] = {};
  uint8_t MarkCodeCount = 0;
  uint32_t StartTick = 0;
  uint8_t StartIndex = 0;
  uint8_t EndReason = 0;
  uint16_t Position = 0;
  uint16_t ReceivedLength = 0;
  uint32_t BytesReceived = 0;
  uint32_t Limit = 0;   // what board message 1 may fill, never above BufAlloc
  uint32_t Cursor = 0;  // fill position
  uint8_t TwoByteLength = 0;
  uint8_t BoardEnd = 0;
};
// The IP data paths of the channel as the driver started them.
struct IpDataPath {
  uint8_t TxStarted = 0;
  uint8_t TxCodec = 0;
  uint8_t RxStarted = 0;
  uint8_t RxCodec = 0;
  uint32_t User = 0;  // what the paths' callbacks are given
};
struct IpChFields {
  uint32_t State = 0;
  IpDataPath Path;
  char H323Token[100] = {};  // the H.323 call's token, empty without a call (ip/h323/)
  // Digits waiting to leave by SIP INFO, 'x' in a free slot: one writer
  // (the DTMF send) and one reader (the board tick), no lock.
  std::atomic<char> SipInfoDtmfRing[100] = {};
  std::atomic<uint32_t> SipInfoRead{0};
  std::atomic<uint32_t> SipInfoWrite{0};
  std::atomic<uint32_t> SipInfoTicks{0};  // ticks since the last INFO digit
};
// Answering-machine detection; times in analyser ticks of 16 ms.
struct AmdBlock {
  uint32_t AmdEnabled = 0;
  uint32_t AmdRunning = 0;
  uint32_t AmdSound = 0;
  uint32_t AmdNotTone = 0;  // sound that is no steady tone: the cadence's speech
  uint32_t AmdToneTicks = 0;
  uint32_t AmdOnRun = 0;
  uint32_t AmdOffRun = 0;
  uint32_t AmdCadence = 0;  // 0 wait for silence, 1 wait for speech, 2 in speech, 3 after a short greeting
  uint32_t AmdLongVoice = 0;
  uint32_t AmdBeep = 0;
  uint32_t AmdNoSoundTicks = 0;
  uint32_t AmdSilenceTicks = 0;
  uint32_t AmdTotalTicks = 0;
  int32_t AmdResult = -1;
  int32_t LastAmdResult = 0;  // last logged TqmGetAMDResult
};
// Ring generation of a station line (callctl/station.h).
struct StationRingGenFields {
  uint32_t RingGenOn = 0;     // the board took the ring command
  uint32_t RingCycles = 0;    // ring cycles the board reported (board message 50)
  int32_t LastCheckSendRing = kApiResultUnset;  // TqmCheckSendRing writes its line only on a change
};

struct alignas(64) ChannelRecord {
  // What the board tick tests of every channel comes first, each block with
  // the words the tick tests at its front: a channel with nothing to do
  // costs the tick these few cache lines (the tick fetches them ahead, see
  // board/board_tick.cpp). The rest is reached only when a service has work.
  uint32_t ChType = 0;  // ChTypeCode
  uint32_t FaxChFlag = 0;  // 1 for FAX_CH and SOFTFAX_CH
  uint32_t TxDtmfCap = 0;
  uint32_t RcvFskCap = 0;
  uint32_t WaitDtmfActive = 0;
  uint32_t BoardModelClass = 0;
  uint16_t PBXType = 0;
  uint8_t PhoneType = 0, ChannelSet = 0;
  uint32_t Board = 0;
  uint32_t BoardCh = 0;
  int32_t AppCh = 0;  // -1 until the application-channel map names the channel
  const std::atomic<uint32_t>* ChTickPtr = nullptr;  // the board's TickCount
  CallDataBlock* CallData = nullptr;  // the block in use: OwnCallData or a circuit's
  WqnTapFields WqnTap;
  PolarRvrsBlock PolarRvrs;
  VoiceDetectBlock VoiceDetect;
  RingBlock Ring;
  StationBlock Station;
  LineVoltageBlock LineVoltage;
  RcvFskBlock RcvFsk;
  AmdBlock Amd;
  ToneBlock Tone;
  // The rest of the record.
  uint16_t CircuitIndex = 0;  // ISUP or TUP circuit bound to the channel, kNoCircuit none
  uint32_t HwCodecType = 0;
  uint32_t ExclusiveOutputCap = 0;
  PlayBlock Play;
  RecordBlock Record;
  TxDtmfBlock TxDtmf;
  RxDtmfBlock RxDtmf;
  TxToneBlock TxTone;
  CallDataBlock OwnCallData;
  BusLinkBlock BusLink;
  BusLinkLists BusLists;
  EchoCancellerBlock EchoCanceller;
  // Conference words (switching/conf_group.h): the capability (HwQuery 18),
  // the group and the member id, -1 while in no group.
  uint32_t ConfCap = 0;
  int32_t ConfGroupId = -1, ConfMemberId = -1;
  uint32_t AnalogToRec = 0;  // HwGetIsAnalogToRec when the line voltage was set up
  PowerAmpBlock PowerAmp;
  Ss1ChBlock Ss1;
  Ss1SpyChBlock Ss1Spy;
  FskTxBlock FskTx;
  FaxRecord Fax;
  RecoFields Reco;
  uint32_t FskEchoCancelCap = 0;
  EventOutputSetting EventSettings[kEventCodeCount];
  int32_t ApiLastResults[kApiLastResultCount] = {};
  // Trunk monitoring (monitor/spy_tables.h): the channel's slot on its
  // trunk and the trunk, -1 when not monitored; 1 while its circuit is idle.
  int32_t SpyTimeslot = 0;
  int32_t SpyPcm = 0;
  uint32_t SpyChIdle = 0;
  uint32_t BoardFskToneAnalyze = 0, BoardFskToneAnalyzeInfo = 0;
  uint32_t RecEnergyWord = 0, PlayEnergyWord = 0;  // the two words of DSP report 46
  WqnDecodedState WqnDecoded;
  uint32_t MonitorChMark = 0;
  StationRingGenFields StationRingGen;
  uint8_t EmRxCas = 0;  // last E&M signalling byte from the board
  uint32_t EmSeizeTicks = 0, EmDialStarted = 0;
  uint8_t HwFlag130 = 0;
  uint32_t LegacyTimerStart[10] = {};
  uint8_t LegacyTimerStarted[10] = {};
  uint32_t LegacyWaitDtmf = 0;       // a GetNum wait runs
  uint32_t LegacyLoggedRecTime = 0;  // the recorded time GetRecordTime last logged
  uint8_t HwFlag131 = 0;
  WqnModuleBlock WqnModule;
  WqnFilterState WqnFilter;
  uint32_t Ss1SendCasFlag = 0;
  // The voice index (voice/index_play.h): the channel's own segments and
  // where each position of the list being built plays from.
  struct IndexSegRecord* ChIndexSegs = nullptr;
  uint32_t ChSegSourceFlag = 0;
  uint16_t IndexPosOwnFlags[512] = {};
  uint32_t FlashThenDial = 0;
  IpChFields Ip;
  uint16_t CbChStatus = 0;  // board message 61, written on the poll thread
  uint16_t LastLoggedCbStatus = 0;
  MediaChParam MediaParam = {};  // an IP media channel's stream (ip/media/media_channel.cpp)
  uint16_t Pcm32LineState = 0;

  // Ticks of the channel's board (0 before the record is built).
  uint32_t Tick() const { return ChTickPtr != nullptr ? ChTickPtr->load(std::memory_order_relaxed) : 0; }
};

// Board channel ch of a board's records; null when the board has none or ch
// is outside its channel count.
ChannelRecord* BoardChannel(int32_t board, int32_t ch);
// The record of an application channel that CheckAppCh accepted.
ChannelRecord* AppChannel(int32_t appCh);

// Ticks from start to now, across the wrap of the 32-bit counter.
inline uint32_t TicksSince(uint32_t start, uint32_t now) { return now - start; }

}  // namespace vxq
