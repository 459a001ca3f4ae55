// The fax block of a channel record: the state of one fax call on a
// FAX_CH or SOFTFAX_CH channel, with its ECM blocks, the page records of a
// TIFF being received and the reader state of a TIFF being sent.
//
// Threads: the engine runs on the board poll thread, page-file work on the
// fax file timer's thread, the exports on the application's. The two
// engine threads meet only at FaxFileCommand. The words an export writes
// while a fax runs (the abort request and the option setters) and those it
// reads (state, counts, results) are atomic; the texts they share
// (StatusText, LocalId, RemoteId) are copied under TextLock.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/sync.h"

namespace vxq {

// FaxFileCommand when no page-file command is pending.
inline constexpr uint32_t kFaxNoFileCommand = 11;
inline constexpr uint32_t kFaxQueueSlots = 100;
inline constexpr uint32_t kFaxPageRecords = 350;
inline constexpr uint32_t kFaxFrameMax = 68;
inline constexpr uint32_t kFaxRecvBufferSize = 1024;
inline constexpr uint32_t kFaxStatusTextSize = 100;
inline constexpr uint32_t kFaxIdSize = 21;  // 20 characters and the zero
inline constexpr uint32_t kFaxFileNameSize = 260;
inline constexpr uint32_t kEcmFrames = 256;
inline constexpr uint32_t kEcmMapBytes = 32;
inline constexpr uint32_t kEcmBoundaries = 20;

// One frame of the ECM frame store.
struct EcmFrameEntry {
  uint8_t* Data = nullptr;
  uint32_t Length = 0;
};

// The ECM state of a call (sending, and the receiver's frame store).
struct EcmBlock {
  std::atomic<uint32_t> EcmEnabled{0};  // ECM allowed in this call
  std::atomic<uint32_t> EcmMode{0};     // [Fax] FaxEcmMode, or the export's
  std::atomic<uint32_t> EcmInUse{0};    // negotiated
  int32_t FrameSize = -1;               // 64 or 256; -1 none
  uint32_t PartialIndex = 0;            // the partial page being sent, from 0
  uint32_t FramesInBlock = 0;           // frames of the block last built
  uint32_t FramesToResend = 0;
  uint8_t ResendFlags[kEcmFrames] = {};
  uint32_t PartialCount = 0;     // partial pages of the current page
  uint32_t FramesInPartial = 0;  // frames of the current partial page
  EcmFrameEntry FrameStore[kEcmFrames];
  uint8_t* FrameStoreBlock = nullptr;  // the one block the entries point into
  uint8_t* StreamBuf = nullptr;        // a resend block for the modem
  uint32_t StreamLen = 0;
  uint32_t StreamPos = 0;
  uint32_t PprCount = 0;
  uint32_t CtcCount = 0;
  uint8_t PartialState = 2;  // 1 more partial pages follow, 2 the last one
  // Start of each partial page in the page buffer, then the end of the
  // last; the first owns the buffer.
  uint8_t* Boundaries[kEcmBoundaries + 1] = {};
};

// The receiving side of ECM.
struct EcmRxState {
  uint8_t MissingMap[kEcmMapBytes] = {};  // the PPR information field
  uint8_t FrameBad[kEcmFrames] = {};
  uint8_t PpsPage = 0, PpsBlock = 0, PpsLastFrame = 0;  // from the last PPS
  uint8_t PprSent = 0;
  uint32_t HighestFrame = 0;
  uint8_t LastPps[4] = {};  // the last PPS information field (mirrored post-message byte first)
  uint32_t LastPpsLength = 0;
  uint32_t LastFrame = 0;   // of the current partial page
  // The unfinished last line of a stored partial page, for the next one.
  uint8_t* Carry = nullptr;
  uint32_t CarryLength = 0;
};

// One page of the TIFF being received.
struct FaxPageRecord {
  uint32_t IfdOffset = 0;
  uint32_t StripBytes = 0;
  uint32_t Lines = 0;
  uint32_t StripOffset = 0;
  uint32_t NextIfd = 0;
  uint32_t EarlierStripBytes = 0;
  uint32_t EarlierLines = 0;
  uint32_t DataReceived = 0;
  uint32_t Complete = 0;
};

// The TIFF reader of a send.
struct TiffReadState {
  uint8_t ByteOrder = 1;  // 1 "II", 0 "MM"
  uint16_t Compression = 0xFFFF;
  uint16_t FillOrder = 1;
  uint32_t StripCount = 0;
  uint8_t OffsetSize = 0, CountSize = 0;
  uint32_t* StripOffsets = nullptr;
  uint32_t* StripByteCounts = nullptr;
  uint32_t XResNum = 0, XResDen = 0, YResNum = 0, YResDen = 0;
  uint8_t Fine = 0;
  uint32_t PrevEntriesEnd = 0;
  uint32_t IfdOffset = 0;
  uint32_t EntriesEnd = 0;
  uint32_t PageLength = 0;
  uint8_t* PageBuffer = nullptr;
  uint32_t MinScanMs = 40;  // the remote's minimum scan-line time
  uint32_t PageStart = 0;   // file position of the current page (resent after RTN)
  // What the check refuses besides the compression: a page that is not
  // 1728 pels wide, black as 0, or 2-D / uncompressed-mode coding.
  uint32_t ImageWidth = 1728;
  uint16_t Photometric = 0;
  uint32_t T4Options = 0;
};

// An entry of the extended send queue.
struct FaxQueueEntry {
  int32_t File = -1;
  int32_t PageLimit = -1;  // -1 all pages, else end page minus start page
};

struct FaxRecord {
  char StatusText[kFaxStatusTextSize] = {};
  uint8_t DisOctets[4] = {};  // T.30 notation; the 4th is the receiver's "DCS received" flag
  uint8_t DisReceived = 0;
  char LocalId[kFaxIdSize] = {};
  char RemoteId[kFaxIdSize] = {};
  int32_t CmdRetries = 0;
  uint8_t Frame[kFaxFrameMax] = {};
  int32_t FrameLen = 0;
  std::atomic<uint32_t> State{0};  // the channel's ChState; a start stores it last
  uint8_t RecvDone = 0;
  uint8_t SendDone = 0;
  uint8_t Step = 0;
  uint8_t ModemPhase = 0;
  char AtCommand[30] = {};
  uint32_t TimerStart = 0;
  uint32_t TimerLength = 0;
  uint8_t DlePending = 0;
  uint32_t FrameWrite = 0;  // next write index in Frame
  uint8_t FirstPass = 0;
  int32_t TcfErrors = 0;
  int32_t RxMarker = 0;
  std::atomic<uint8_t> IsSender{0};
  std::atomic<uint32_t> Speed{0};
  uint32_t NextSpeed = 0;
  std::atomic<int32_t> PageLength{0};
  std::atomic<uint32_t> PageTotal{0};
  int File = -1;
  uint8_t* RecvBuffer = nullptr;
  uint32_t BufferFill = 0;
  uint8_t PageEnded = 0;
  uint8_t NextExpect = 0;
  std::atomic<uint8_t> AbortRequest{0};
  uint32_t ReplyLen = 0;
  char ReplyWindow[21] = {};
  std::atomic<uint32_t> SendFine{0};
  std::atomic<uint32_t> RecvFine{0};
  int32_t TcfBytesLeft = 0;
  std::atomic<uint32_t> PageCount{0};
  std::atomic<uint32_t> ResultPending{0};
  uint32_t XoffSeen = 0;
  FaxQueueEntry FileQueueEx[kFaxQueueSlots];
  uint8_t MultiFileEx = 0;
  uint32_t FilePages = 0;
  int32_t FileQueue[kFaxQueueSlots] = {};
  uint8_t FileByteOrder[kFaxQueueSlots] = {};
  std::atomic<uint32_t> QueueHead{0};
  std::atomic<uint32_t> QueueTail{0};  // an append fills its slot before it moves the tail
  plat::CriticalSection QueueLock;
  // A send takes appended files: set by a start, cleared under QueueLock
  // when the send's files are released.
  std::atomic<uint8_t> QueueOpen{0};
  std::atomic<uint32_t> HangupAfterFax{1};
  uint32_t FilesDone = 0;
  uint32_t RxCount = 0;
  uint32_t RxRun = 0;
  uint8_t FileFormat = 0;  // 0 raw "G3", 1 TIFF
  FaxPageRecord Pages[kFaxPageRecords];
  uint16_t PageIndex = 0;
  uint8_t PageOpen = 0;
  uint32_t PrevIfdOffset = 0;  // every received page is linked from the one before
  TiffReadState Tiff;
  std::atomic<uint16_t> BoardFaxState{0};  // board message 32
  uint16_t AuxCount = 0;
  int32_t EndPage = -1;
  std::atomic<uint32_t> FailFlag{0};
  std::atomic<uint8_t> Completed{0};
  uint8_t PageConnectRetries = 0;
  uint8_t FilePending = 0;
  uint8_t EopSeen = 0;
  char RecvFileName[kFaxFileNameSize] = {};
  uint8_t DisParsed = 0;
  uint32_t DisRetries = 0;
  uint32_t DcsRetries = 0;
  EcmBlock Ecm;
  EcmRxState EcmRx;
  std::atomic<int32_t> FailReason{-1};
  uint32_t CanV17 = 0;
  uint32_t PpsFifLength = 0;
  uint32_t RespRetries = 0;
  std::atomic<uint8_t> DcnTag{0};
  uint32_t ShortTrain = 0;  // sender: from CTR until a partial page is confirmed, the short-column code
  uint32_t TcfStarted = 0;
  uint32_t RnrStart = 0;
  uint32_t ShortPageRetries = 0;
  std::atomic<uint32_t> FaxFileCommand{kFaxNoFileCommand};
  uint32_t PageCheck = 0;  // 0 none, 1 bad page, 2 good page
  uint8_t WriteFailed = 0;  // a write of the page being received failed: the page is bad
  uint8_t RecvPageBegun = 0;  // the receiver began a page (command 1) and no data came yet
  // The channel takes faxes: its receive buffer could be had at start-up.
  uint8_t Usable = 0;
  plat::CriticalSection TextLock;  // StatusText, LocalId, RemoteId
  // A talk between a soft-fax channel and a peer (switching/listen_path.h).
  uint32_t SoftFaxFlag = 0;     // HwQuery 61 of a SOFTFAX_CH
  int32_t EchoMarker = -1;      // 1: the talk switched the peer's echo canceller off
  uint32_t SavedOption9 = 100;  // the peer's board option 9 while a talk holds it off; 100 none
};

}  // namespace vxq
