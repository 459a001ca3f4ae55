/* Playing file lists, application memory and memory lists, recording into
 * application memory, and chains of memory blocks played or recorded with
 * the application's callbacks.
 *
 * A file list plays its files back to back in one play (E_PROC_PlayFileList
 * tells the index of each file as it starts, E_PROC_PlayEnd the end); the
 * files stay open until TqmClearFileList. A memory play hands the buffer to
 * the board, which plays it circularly from the start offset until the stop
 * offset (0xffffffff none) or a stop; the buffer must stay valid until the
 * play ends. The memory list is one list of application buffers for the
 * whole driver; TqmPlayMemList plays a sequence of its positions.
 *
 * Memory blocks: at most two blocks wait behind the one playing or filling;
 * each block's callback runs as it ends (played to its end, or full) with
 * the channel, the reason (play: 1 played to its end, else the play's end
 * reason; record: 4 full, else the recording's end reason), the block, the
 * last offset or index in it (size - 1 for a whole block; 0xffffffff for a
 * record block that received nothing) and the user value. Callbacks run on
 * the driver's threads and may queue the next block.
 *
 * Unless said otherwise a function returns 0 on success and -1 on failure
 * (see TqmGetLastErrMsg). */
#ifndef VXQ_J8_MEMORY_PLAY_API_H
#define VXQ_J8_MEMORY_PLAY_API_H

#include "vxq_types.h"

VXQ_EXTERN_C_BEGIN

typedef void (*TqmPlayMemBlockCallback)(int32_t ch, uint32_t reason, void* buffer, uint32_t offset, uintptr_t user);
typedef void (*TqmRecMemBlockCallback)(int32_t ch, uint32_t reason, void* buffer, uint32_t lastIndex,
                                       uintptr_t user);

VXQ_API int32_t TqmClearFileList(int32_t ch);
VXQ_API int32_t TqmAddToFileList(int32_t ch, const char* fileName, int32_t format, uint32_t start, int32_t length);
VXQ_API int32_t TqmPlayFileList(int32_t ch);
VXQ_API int32_t TqmStopPlayFileList(int32_t ch);

VXQ_API int32_t TqmPlayMem(int32_t ch, int32_t codec, const void* buffer, uint32_t size, uint32_t startOffset,
                           uint32_t stopOffset);
VXQ_API int32_t TqmGetPlayOffset(int32_t ch, uint32_t* offset);
VXQ_API uint32_t TqmGetDataBytesPlayed(int32_t ch);
VXQ_API int32_t TqmSetStopPlayOffset(int32_t ch, uint32_t offset);
VXQ_API int32_t TqmStopPlayMem(int32_t ch);
VXQ_API int32_t TqmStopPlayMemEx(int32_t ch, uint32_t flags);

VXQ_API int32_t TqmClearPlayMemList(void);
VXQ_API int32_t TqmAddToPlayMemList(const void* buffer, int32_t size, int32_t codec);
VXQ_API int32_t TqmPlayMemList(int32_t ch, const uint16_t* positions, uint16_t count);
VXQ_API int32_t TqmStopPlayMemList(int32_t ch);

VXQ_API int32_t TqmPlayMemBlock(int32_t ch, int32_t format, const void* buffer, int32_t size,
                                TqmPlayMemBlockCallback callback, uintptr_t user);
VXQ_API int32_t TqmStopPlayMemBlock(int32_t ch);

/* The board records into the buffer from the start offset, wrapping to its
 * start, until TqmStopRecToMem; TqmGetRecOffset is where it writes now. */
VXQ_API int32_t TqmRecToMem(int32_t ch, int32_t format, void* buffer, int32_t size, uint32_t startOffset);
VXQ_API int32_t TqmStopRecToMem(int32_t ch);
VXQ_API uint32_t TqmGetRecOffset(int32_t ch);
VXQ_API int32_t TqmRecordMemBlock(int32_t ch, int32_t format, void* buffer, int32_t size,
                                  TqmRecMemBlockCallback callback, uintptr_t user);
VXQ_API int32_t TqmStopRecordMemBlock(int32_t ch);

VXQ_EXTERN_C_END

#endif
