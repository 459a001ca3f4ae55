// The files a fax is sent from: the check of a TIFF when a send is asked
// for (either byte order), its entries, the reading of one page's strips
// and their coding into the modem stream (T.4 lines padded to the remote's
// minimum scan-line time, or ECM frames in HDLC blocks), raw G3 pages as
// stored, and the release of everything a send holds.
//
// Streams for the modem are DLE-doubled; page data is held least
// significant bit first.
#pragma once

#include <cstdint>

namespace vxq {

struct FaxRecord;
struct TiffReadState;

// A file's pages beyond this are taken as an IFD chain that loops.
inline constexpr uint32_t kMaxFaxFilePages = 1000;
// The largest page whose strips are read (far above any A4 fax page).
inline constexpr uint64_t kMaxFaxPageBytes = 8u << 20;
// Partial pages an ECM page may have.
inline constexpr uint32_t kMaxEcmPartialPages = 19;
// Zero bytes after a page sent without ECM.
inline constexpr uint32_t kPageTrailerZeros = 400;

uint16_t Swap16(uint16_t v);
uint32_t Swap32(uint32_t v);

// With fd positioned right after "II*\0" / "MM\0*": 0 usable, 1 bad tag
// (or an IFD chain that returns to an IFD), 2 not a one-dimensional G3
// TIFF of 1728 pels with white 0 and its strips inside the file, 3 empty,
// 4 a file operation failed. The position is kept; t.Fine is the last
// page's; both entries ends become the position (the first IFD's link).
int32_t CheckTiffFile(int fd, TiffReadState& t);
// One 12-byte IFD entry: 1 used, 2 ignored, 0 bad.
int32_t ReadTiffIfdEntry(int fd, const uint8_t* entry, TiffReadState& t);

// The least data bytes of a line for a compression (2 or 3) and the
// remote's minimum scan-line time in ms.
uint32_t MinLineBytes(uint32_t compression, uint32_t scanMs);

// Pages without ECM into t.PageBuffer / t.PageLength: 1, or 0.
int32_t PrepareT4Page(int fd, TiffReadState& t);
int32_t PrepareMhPage(int fd, TiffReadState& t);

// The page whose IFD is current, coded for the line; on failure the send
// ends (State 60, FailFlag 1, FailReason 17). 1 or 0.
int32_t ReadTiffPage(FaxRecord& f);
// The raw page of f.PageLength bytes at the file's position, as stored;
// PageLength 0 when it cannot be read.
int32_t ReadG3Page(FaxRecord& f);

// ECM: the page cut into frames and partial pages, and the first block.
int32_t PrepareEcmPage(int fd, FaxRecord& f);
// The first transmission of the current partial page into t.PageBuffer.
int32_t BuildEcmBlock(FaxRecord& f);
// After a confirmed partial page: 1 the next one's block built, 0 none.
int32_t NextEcmPartialPage(FaxRecord& f);
// The frames flagged for resending into Ecm.StreamBuf.
int32_t BuildEcmResendBlock(FaxRecord& f);
void FreeEcmPageBuffer(FaxRecord& f);

// Frees the page buffer and strip tables, closes the current file and
// every queued one.
void ReleaseFaxSendFiles(FaxRecord& f);

}  // namespace vxq
