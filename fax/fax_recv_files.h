// The files a fax is received into: the raw "G3" file (".fax"), which keeps
// each page's modem stream as it arrived, and a TIFF of one strip a page
// with T.4 one-dimensional coding (".tif", ".tiff"). The page-file
// commands run these on the fax file timer's thread.
//
// Raw G3 (little-endian): "G3", u32 page count at 2, u32 fine flag at 6,
// zeros to 128, then per page a u32 byte count and the stream as received.
//
// TIFF: "II", 42, the first IFD at 128, the rationals 204/1, 98/1, 196/1 at
// 8, 16, 24, 96 bytes 0xFF; each page a 198-byte IFD of 16 entries (its
// next-IFD field at +194) with its strip right after it (+198). Every page
// is linked from the one before; the IFD of the page being written is
// rewritten as the page grows, so the file is readable up to the last
// completed page at every moment.
#pragma once

#include <cstdint>
#include <vector>

namespace vxq {

struct FaxRecord;

inline constexpr uint32_t kG3HeaderSize = 128;
inline constexpr uint32_t kTiffHeaderSize = 128;
inline constexpr uint32_t kTiffIfdSize = 198;
inline constexpr uint32_t kTiffNextIfdAt = 194;

// 2 a file is open already, 1 created (with its header), 0 failure.
int32_t CreateFaxRecvFile(FaxRecord& f);

// Received data appended at the file's position; the bytes written
// (PageLength grows by them), -1 when the write failed.
int32_t WriteFaxRecvData(FaxRecord& f, const uint8_t* data, uint32_t length);

// Raw G3 pages: the length word's place-holder at the end of the file
// (-1 when it cannot be written), the real length over it at the page's
// end, and the header's counts at the close.
int32_t BeginG3Page(FaxRecord& f);
void EndG3Page(FaxRecord& f);
void CloseG3RecvFile(FaxRecord& f);
// A raw page received again in its place: the file cut back to the
// page's length word, which is written again.
int32_t RestartG3Page(FaxRecord& f);
// The page just ended judged by the page check on an unstuffed copy (the
// file keeps the stream): PageCheck 2 good, 1 bad.
void JudgeG3Page(FaxRecord& f);

// TIFF pages.
// End of a non-ECM page: 1 good page written, 0 bad page (kept or
// dropped) or too short, -1 no memory (the page counts as bad).
int32_t EndTiffPage(FaxRecord& f);
// End of an ECM partial page: 1 complete and stored, 0 frames missing or
// nothing received, -1 no memory.
int32_t EndEcmTiffPage(FaxRecord& f);
// Appends the frames of the partial page to the page; 1, or 0 no memory.
int32_t StoreEcmBlock(FaxRecord& f);
// Ends a pending page and closes the file.
void CloseTiffRecvFile(FaxRecord& f);
// The frames of an ECM stream (DLE undone) into the frame store and the
// maps; the bytes of frame data found.
uint32_t ParseEcmBlock(FaxRecord& f, const uint8_t* stream, uint32_t length);
// 1 when every frame of the partial page arrived intact.
int32_t CheckEcmBlockComplete(FaxRecord& f);
int32_t BeginTiffPage(FaxRecord& f);
int32_t FinishTiffPage(FaxRecord& f);
int32_t NextTiffPageRecord(FaxRecord& f);
// One IFD at the file offset; 1 written, 0 a write failed.
int32_t WriteTiffIfd(int fd, uint32_t at, uint32_t lines, uint32_t stripBytes, uint32_t stripOffset, uint32_t nextIfd,
                     uint32_t fine);

}  // namespace vxq
