// File lists, memory play, memory lists, recording to memory and the
// memory-block chains on the simulated board, with the record/play timer in
// the test's hands. The board's line sink is what was played, its record
// log what it recorded: both are compared with what sox made of the files
// and with what the application's buffers hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "frame/api/last_error.h"
#include "switching/listen_path.h"
#include "tests/support/play_fixture.h"
#include "voice/codec.h"
#include "voice/mem_blocks.h"
#include "vxq_j8/vxq_j8.h"

namespace {

using vxqtest::Bytes;
using vxqtest::Event;
using vxqtest::LastErrText;

class MemoryPlayTest : public vxqtest::PlayTest {
 protected:
  MemoryPlayTest() : PlayTest("memplay") {}

  static std::vector<uint32_t> ListEvents(int32_t ch) {
    std::vector<uint32_t> out;
    for (const Event& e : vxqtest::DrainEvents({E_PROC_PlayFileList, E_PROC_PlayEnd}, ch)) {
      out.push_back(e.code == E_PROC_PlayFileList ? 100 + e.param : e.param);
    }
    return out;
  }
  static Bytes Pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 7 + (i >> 5));
    return b;
  }
  static Bytes Converted(Bytes b, uint16_t mode) {
    vxq::ConvertSamples(b.data(), b.size(), mode);
    return b;
  }
  static Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  }
  uint16_t LastCode() { return uint16_t(TqmGetLastErrCode()); }
  static std::vector<uint32_t> RecordEnds(int32_t ch) {
    std::vector<uint32_t> out;
    for (const Event& e : vxqtest::DrainEvents({E_PROC_RecordEnd}, ch)) out.push_back(e.param);
    return out;
  }
};

TEST_F(MemoryPlayTest, AFileListInThreeFormatsPlaysAsOneStreamWithAnEventAsEachFileStarts) {
  ASSERT_NO_FATAL_FAILURE(StartPlay(8192));
  uintptr_t words[TQM_EVSET_COUNT] = {TQM_EVENT_POLLING, 0, 0, 0, 0};
  ASSERT_EQ(TqmSetEvent(E_PROC_PlayFileList, 0, 1, words), 0) << LastErrText();
  ASSERT_NO_FATAL_FAILURE(MakeSource(1.3));
  ASSERT_NO_FATAL_FAILURE(Tool("sox {src.wav} -e a-law {a.wav}"));
  ASSERT_NO_FATAL_FAILURE(Tool("sox {src.wav} -e u-law {u.wav} trim 0 0.7"));
  ASSERT_NO_FATAL_FAILURE(Tool("sox {src.wav} -e gsm-full-rate {g.wav}"));
  ASSERT_NO_FATAL_FAILURE(Tool("sox {src.wav} {p.wav} trim 0 0.31"));
  ASSERT_EQ(TqmAddToFileList(0, Path("a.wav").c_str(), -1, 0, -1), 0) << LastErrText();
  ASSERT_EQ(TqmAddToFileList(0, Path("u.wav").c_str(), -1, 0, -1), 0) << LastErrText();
  // GSM cannot be listed; the list stays as it was.
  EXPECT_EQ(TqmAddToFileList(0, Path("g.wav").c_str(), -1, 0, -1), -1);
  EXPECT_EQ(LastCode(), 7);
  EXPECT_EQ(LastErrText(), "File list play unsupported CODEC-format: CodecFormat=49!");
  ASSERT_EQ(TqmAddToFileList(0, Path("p.wav").c_str(), -1, 0, -1), 0) << LastErrText();
  Bytes p16 = RawOf("p.wav", "s16");
  Bytes pa(p16.size() / 2);
  vxq::ConvertPcm16ToAlaw(p16.data(), pa.size(), pa.data());
  const Bytes want = Cat({RawOf("a.wav", "al"), Converted(RawOf("u.wav", "ul"), vxq::CONV_ULAW_TO_ALAW), pa});
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first play" : "the same list again");
    const uint64_t from = sim_.SimSinkLength(0, 0);
    ASSERT_EQ(TqmPlayFileList(0), 0) << LastErrText();
    EXPECT_EQ(TqmGetPlayType(0), TQM_PLAY_FILE_LIST);
    EXPECT_EQ(TqmAddToFileList(0, Path("a.wav").c_str(), -1, 0, -1), -1);
    EXPECT_EQ(LastErrText(), "Operation failed because the file list is been playing!");
    EXPECT_EQ(TqmClearFileList(0), -1);
    for (uint32_t t = 0; t < 20000 && TqmGetPlayType(0) != TQM_PLAY_IDLE; t += 8) TicksThenPass(8);
    Settle();
    EXPECT_EQ(ListEvents(0), (std::vector<uint32_t>{101, 102, TQM_CHKPLAY_NORMAL_END}));
    const Bytes sink = Sink(0, from);
    EXPECT_EQ(sink.size(), want.size());
    EXPECT_TRUE(sink == want) << "the line differs from the three files' A-law stream";
    EXPECT_EQ(sim_.SimSinkCodecAt(0, 0, from), 6);
  }
  EXPECT_EQ(TqmClearFileList(0), 0);
  EXPECT_EQ(TqmPlayFileList(0), -1);
  EXPECT_EQ(LastErrText(), "No file found in list!");
  EXPECT_EQ(TqmStopPlayFileList(0), -1);
  EXPECT_EQ(LastErrText(), "Channel is not playing file list!");
}

TEST_F(MemoryPlayTest, AMemoryPlayGivesTheLineTheBufferUntilItsStopOffset) {
  ASSERT_NO_FATAL_FAILURE(StartPlay(8192));
  const Bytes alaw = Pattern(4000, 3);
  Bytes pcm16(1000);
  for (size_t i = 0; i < pcm16.size(); i += 2) {
    const int16_t s = int16_t((int(i) * 97 % 20000) - 10000);
    pcm16[i] = uint8_t(s);
    pcm16[i + 1] = uint8_t(uint16_t(s) >> 8);
  }
  Bytes pcm16a(500);
  vxq::ConvertPcm16ToAlaw(pcm16.data(), 500, pcm16a.data());
  const Bytes pcm8 = Pattern(900, 11);
  struct Case {
    const char* name;
    int32_t codec;
    const Bytes* buffer;
    uint32_t start, stop;
    Bytes want;
  } cases[] = {
      {"A-law from 100 to 2999", 6, &alaw, 100, 2999, Bytes(alaw.begin() + 100, alaw.begin() + 3000)},
      {"A-law round the end to 99", 6, &alaw, 3900, 99,
       Cat({Bytes(alaw.begin() + 3900, alaw.end()), Bytes(alaw.begin(), alaw.begin() + 100)})},
      {"16-bit PCM plays half its bytes", -2, &pcm16, 0, 499, pcm16a},
      {"8-bit PCM through the table", 1, &pcm8, 0, 899, Converted(pcm8, vxq::CONV_PCM8_TO_ALAW)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t from = sim_.SimSinkLength(0, 0);
    ASSERT_EQ(TqmPlayMem(0, c.codec, c.buffer->data(), uint32_t(c.buffer->size()), c.start, c.stop), 0)
        << LastErrText();
    EXPECT_EQ(TqmGetPlayType(0), TQM_PLAY_MEMORY);
    EXPECT_EQ(PlayToEnd(0), std::vector<uint32_t>{TQM_CHKPLAY_NORMAL_END});
    EXPECT_TRUE(Sink(0, from) == c.want);
    EXPECT_EQ(Ch(0)->Play.MemPlayPcm16Copy, nullptr) << "the copy goes with the end";
  }
  // Refusals: texts, codes, and the minimum size on both sides of it.
  struct Refusal {
    const char* name;
    int32_t ch, codec;
    uint32_t size, start, stop;
    int code;  // -1: unchanged
    std::string text;
  } refusals[] = {
      {"767 bytes", 0, 6, 767, 0, 0xffffffffu, -1, "TqmPlayMem() buffer size must > 768 !"},
      {"u-law on an A-law board", 0, 7, 800, 0, 0xffffffffu, 7,
       "Specified CODEC format is not supported derectly by hardware!"},
      {"GSM", 0, 49, 800, 0, 0xffffffffu, 7, "Unsupported CODEC-format: CodecFormat=49!"},
      {"start at the length", 0, 6, 800, 800, 0xffffffffu, 8, ""},
      {"stop beyond the length", 0, 6, 800, 0, 800, 8, ""},
      {"no buffer", 0, 6, 0, 0, 0xffffffffu, 8, ""},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    vxq::SetLastError(55, "before");
    EXPECT_EQ(TqmPlayMem(r.ch, r.codec, r.size == 0 ? nullptr : alaw.data(), r.size, r.start, r.stop), -1);
    EXPECT_EQ(LastCode(), r.code < 0 ? 55 : r.code);
    if (!r.text.empty()) {
      EXPECT_EQ(LastErrText(), r.text);
    }
    EXPECT_EQ(TqmGetPlayType(r.ch), TQM_PLAY_IDLE);
  }
  ASSERT_EQ(TqmPlayMem(0, 6, alaw.data(), 768, 0, 0xffffffffu), 0) << "768 bytes are enough";
  // Without a stop offset it plays round and round until stopped.
  TicksThenPass(40);
  EXPECT_EQ(TqmGetPlayType(0), TQM_PLAY_MEMORY);
  ASSERT_EQ(TqmStopPlayMemEx(0, 0), 0);
  Settle();
  EXPECT_TRUE(PlayEnds(0).empty()) << "the Ex stop posts nothing";
  ASSERT_EQ(TqmPlayMem(0, 6, alaw.data(), 768, 0, 0xffffffffu), 0);
  ASSERT_EQ(TqmSetStopPlayOffset(0, 768), -1) << "beyond the buffer";
  ASSERT_EQ(TqmStopPlayMem(0), 0);
  Settle();
  EXPECT_EQ(PlayEnds(0), std::vector<uint32_t>{TQM_CHKPLAY_APPLICATION_END});
  EXPECT_EQ(TqmStopPlayMem(0), -1);
  EXPECT_EQ(LastErrText(), "Channel is not in PlayMem state!");
  ASSERT_NO_FATAL_FAILURE(StopPlayDriver());
  // With the key set 192 bytes of G.711 are enough.
  ASSERT_NO_FATAL_FAILURE(StartPlay(8192, false, "RecordAndPlayUseAsIP=1\n"));
  EXPECT_EQ(TqmPlayMem(0, 6, alaw.data(), 192, 0, 191), 0) << LastErrText();
  EXPECT_EQ(PlayToEnd(0), std::vector<uint32_t>{TQM_CHKPLAY_NORMAL_END});
}

TEST_F(MemoryPlayTest, AMemoryListPlaysItsPositionsBackToBackInTheFirstEntrysBoardCodec) {
  ASSERT_NO_FATAL_FAILURE(StartPlay(4096, false, "MaxPlayMemList=4\n"));
  const Bytes a = Pattern(3000, 1), u = Pattern(1500, 2), b = Pattern(2048, 3);
  ASSERT_EQ(TqmAddToPlayMemList(a.data(), int32_t(a.size()), 6), 0) << LastErrText();
  ASSERT_EQ(TqmAddToPlayMemList(u.data(), int32_t(u.size()), 7), 0) << LastErrText();
  ASSERT_EQ(TqmAddToPlayMemList(b.data(), int32_t(b.size()), 6), 0) << LastErrText();
  EXPECT_EQ(TqmAddToPlayMemList(a.data(), int32_t(a.size()), 49), -1);
  EXPECT_EQ(LastErrText(), "Mem-list play unsupported CODEC-format: CodecFormat=49!");
  EXPECT_EQ(TqmAddToPlayMemList(nullptr, 100, 6), -1) << "a null buffer";
  EXPECT_EQ(TqmAddToPlayMemList(a.data(), 0, 6), -1) << "an empty buffer";
  struct Case {
    const char* name;
    std::vector<uint16_t> positions;
    Bytes want;
  } cases[] = {
      {"A-law, u-law converted, A-law again", {0, 1, 0}, Cat({a, Converted(u, vxq::CONV_ULAW_TO_ALAW), a})},
      // 2048 bytes end exactly at the end of the first half.
      {"one entry filling the first half", {2}, b},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t from = sim_.SimSinkLength(0, 0);
    ASSERT_EQ(TqmPlayMemList(0, c.positions.data(), uint16_t(c.positions.size())), 0) << LastErrText();
    EXPECT_EQ(TqmGetPlayType(0), TQM_PLAY_MEMORY_LIST);
    // Clearing the list leaves the running play alone.
    if (c.positions.size() == 3) {
      EXPECT_EQ(TqmClearPlayMemList(), 0);
    }
    EXPECT_EQ(PlayToEnd(0), std::vector<uint32_t>{TQM_CHKPLAY_NORMAL_END});
    EXPECT_TRUE(Sink(0, from) == c.want);
    if (c.positions.size() == 3) {
      ASSERT_EQ(TqmAddToPlayMemList(a.data(), int32_t(a.size()), 6), 0);
      ASSERT_EQ(TqmAddToPlayMemList(u.data(), int32_t(u.size()), 7), 0);
      ASSERT_EQ(TqmAddToPlayMemList(b.data(), int32_t(b.size()), 6), 0);
    }
  }
  vxq::SetLastError(55, "before");
  const uint16_t beyond[] = {0, 3};
  EXPECT_EQ(TqmPlayMemList(0, beyond, 2), -1);
  EXPECT_EQ(LastErrText(), "Invalid parameter: wPos=3!");
  EXPECT_EQ(LastCode(), 55) << "the code stays";
  const uint16_t five[] = {0, 0, 0, 0, 0};
  EXPECT_EQ(TqmPlayMemList(0, five, 5), -1) << "more positions than MaxPlayMemList";
  EXPECT_EQ(LastCode(), 8);
  EXPECT_EQ(TqmPlayMemList(0, five, 0), -1);
  EXPECT_EQ(LastErrText(), "Invalid parameters: No PlayMem data specified!");
  EXPECT_EQ(TqmGetPlayType(0), TQM_PLAY_IDLE);
}

// What the block callbacks were called with, from the driver's threads.
struct BlockCall {
  int32_t ch;
  uint32_t reason;
  void* buffer;
  uint32_t offset;
  uintptr_t user;
  bool operator==(const BlockCall&) const = default;
};
std::mutex g_callsLock;
std::vector<BlockCall> g_calls;
std::vector<BlockCall> TakeCalls() {
  std::lock_guard<std::mutex> g(g_callsLock);
  std::vector<BlockCall> out;
  out.swap(g_calls);
  return out;
}
void NoteBlock(int32_t ch, uint32_t reason, void* buffer, uint32_t offset, uintptr_t user) {
  std::lock_guard<std::mutex> g(g_callsLock);
  g_calls.push_back({ch, reason, buffer, offset, user});
}

TEST_F(MemoryPlayTest, PlayBlocksChainWithoutAGapAndCallBackAsEachEnds) {
  ASSERT_NO_FATAL_FAILURE(StartPlay(8192));
  TakeCalls();
  Bytes b1 = Pattern(800, 1), b2 = Pattern(1000, 2), b3 = Pattern(768, 3), b4 = Pattern(900, 4);
  const uint64_t from = sim_.SimSinkLength(0, 0);
  ASSERT_EQ(TqmPlayMemBlock(0, 6, b1.data(), 800, NoteBlock, 11), 0) << LastErrText();
  EXPECT_EQ(TqmGetPlayType(0), TQM_PLAY_MEMORY_BLOCKS);
  ASSERT_EQ(TqmPlayMemBlock(0, 6, b2.data(), 1000, NoteBlock, 12), 0) << LastErrText();
  ASSERT_EQ(TqmPlayMemBlock(0, 6, b3.data(), 768, NoteBlock, 13), 0) << LastErrText();
  EXPECT_EQ(TqmPlayMemBlock(0, 6, b4.data(), 900, NoteBlock, 14), -1);
  EXPECT_EQ(LastErrText(), "PlayMemBlockList is full");
  EXPECT_EQ(TqmPlayMemBlock(0, 7, b4.data(), 900, NoteBlock, 14), -1) << "another format than the chain's";
  EXPECT_EQ(TqmPlayMemBlock(0, 6, b4.data(), 767, NoteBlock, 14), -1);
  EXPECT_EQ(LastErrText(), "PlayMemBlockbuffer must > 768 !");
  EXPECT_EQ(TqmPlayMemBlock(0, 49, b4.data(), 900, NoteBlock, 14), -1);
  EXPECT_EQ(LastErrText(), "Parameter 'format=49' out of range");
  EXPECT_EQ(TqmPlayFile(0, "x.wav", 6, 0, -1), -1) << "the channel plays";
  EXPECT_EQ(PlayToEnd(0, 4), std::vector<uint32_t>{TQM_CHKPLAY_NORMAL_END});
  EXPECT_TRUE(Sink(0, from) == Cat({b1, b2, b3})) << "the blocks follow each other without a gap";
  EXPECT_EQ(TakeCalls(), (std::vector<BlockCall>{{0, 1, b1.data(), 799, 11},
                                                 {0, 1, b2.data(), 999, 12},
                                                 {0, 1, b3.data(), 767, 13}}));
  // A stop: the playing block gets 5 and the offset reached, the waiting ones go unheard.
  ASSERT_EQ(TqmPlayMemBlock(0, 1, b1.data(), 800, NoteBlock, 21), 0);
  ASSERT_EQ(TqmPlayMemBlock(0, 6, b2.data(), 1000, NoteBlock, 22), 0) << "8-bit PCM chains as A-law";
  TicksThenPass(5);
  ASSERT_EQ(TqmStopPlayMemBlock(0), 0);
  Settle();
  EXPECT_EQ(PlayEnds(0), std::vector<uint32_t>{TQM_CHKPLAY_APPLICATION_END});
  const std::vector<BlockCall> calls = TakeCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].reason, 5u);
  EXPECT_EQ(calls[0].buffer, b1.data());
  EXPECT_EQ(calls[0].offset, 5u * 64);
  EXPECT_EQ(calls[0].user, 21u);
  EXPECT_EQ(TqmStopPlayMemBlock(0), -1);
  EXPECT_EQ(LastErrText(), "Error operation: channel is not playing MemBlock1!");
}

TEST_F(MemoryPlayTest, RecordBlocksFillFromTheRecordRingAndAStopHandsBackEveryQueuedBlock) {
  ASSERT_NO_FATAL_FAILURE(StartPlay(8192, false, "RecordBufSize=4096\n"));
  ASSERT_EQ(sim_.SimSourcePattern(0, 0, 5), 0);
  TakeCalls();
  Bytes b1(1000), b2(800), b3(800);
  const uint64_t from = sim_.SimRecordedLength(0, 0);
  ASSERT_EQ(TqmRecordMemBlock(0, 6, b1.data(), 1000, NoteBlock, 1), 0) << LastErrText();
  EXPECT_EQ(TqmGetRecType(0), TQM_REC_MEM_BLOCKS);
  ASSERT_EQ(TqmRecordMemBlock(0, 6, b2.data(), 800, NoteBlock, 2), 0) << LastErrText();
  EXPECT_EQ(TqmRecordMemBlock(0, 6, b3.data(), 800, NoteBlock, 3), -1);
  EXPECT_EQ(LastErrText(), "RecordToMemBlockList is full !");
  EXPECT_EQ(TqmRecordMemBlock(0, 6, b3.data(), 767, NoteBlock, 3), -1);
  EXPECT_EQ(LastErrText(), "RecToMemBlockBuffer must > 768 !");
  EXPECT_EQ(TqmRecordMemBlock(0, 85, b3.data(), 800, NoteBlock, 3), -1);
  EXPECT_EQ(LastErrText(), "Invalid parameter: 'format=85'");
  for (int i = 0; i < 60 && TqmGetRecType(0) != TQM_REC_NONE; ++i) {
    StepTicks(0, 4);
    Settle();
  }
  ASSERT_EQ(TqmGetRecType(0), TQM_REC_NONE) << "the queue ran dry";
  Settle();
  Bytes log(1800);
  log.resize(sim_.SimRecordedRead(0, 0, from, log.data(), 1800));
  EXPECT_TRUE(Cat({b1, b2}) == log) << "the blocks hold what the board recorded, in order";
  EXPECT_EQ(TakeCalls(), (std::vector<BlockCall>{{0, 4, b1.data(), 999, 1}, {0, 4, b2.data(), 799, 2}}));
  EXPECT_EQ(RecordEnds(0), std::vector<uint32_t>{4});
  // A stop hands back both blocks: the one filling with its last index, the other empty.
  ASSERT_EQ(TqmRecordMemBlock(0, 6, b1.data(), 1000, NoteBlock, 7), 0);
  ASSERT_EQ(TqmRecordMemBlock(0, 6, b2.data(), 800, NoteBlock, 8), 0);
  StepTicks(0, 5);
  Settle();
  ASSERT_EQ(TqmStopRecordMemBlock(0), 0);
  const std::vector<BlockCall> calls = TakeCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].reason, 1u);
  EXPECT_EQ(calls[0].offset, 5u * 64 - 1);
  EXPECT_EQ(calls[1], (BlockCall{0, 1, b2.data(), 0xffffffffu, 8}));
  EXPECT_EQ(TqmGetRecType(0), TQM_REC_NONE);
  EXPECT_EQ(TqmStopRecordMemBlock(0), -1);
  EXPECT_EQ(LastErrText(), "Error operation: channel is not recording MemBlock!");
}

TEST_F(MemoryPlayTest, RecordingToMemoryWritesTheBufferAsARingFromItsStartOffset) {
  ASSERT_NO_FATAL_FAILURE(StartPlay(8192));
  ASSERT_EQ(sim_.SimSourcePattern(0, 0, 9), 0);
  Bytes buf(1024, 0);
  EXPECT_EQ(TqmRecToMem(0, 6, buf.data(), 1024, 1024), -1);
  EXPECT_EQ(LastCode(), 8);
  EXPECT_EQ(LastErrText(), "Parameter out of range! StartOffset=1024, BufSize=1024");
  EXPECT_EQ(TqmRecToMem(0, 6, buf.data(), 767, 0), -1);
  EXPECT_EQ(LastErrText(), "TqmRecToMem() buffer size must > 768 !");
  EXPECT_EQ(TqmRecToMem(0, 6, nullptr, 1024, 0), -1);
  const uint64_t from = sim_.SimRecordedLength(0, 0);
  ASSERT_EQ(TqmRecToMem(0, 6, buf.data(), 1024, 1000), 0) << LastErrText();
  EXPECT_EQ(TqmGetRecType(0), TQM_REC_MEMORY);
  EXPECT_EQ(TqmRecToMem(0, 6, buf.data(), 1024, 0), -1);
  EXPECT_EQ(LastErrText(), "Channel is busy recording!");
  StepTicks(0, 10);  // 640 bytes: round the end of the buffer
  Settle();
  EXPECT_EQ(TqmGetRecOffset(0), (1000u + 640) % 1024);
  ASSERT_EQ(TqmStopRecToMem(0), 0);
  EXPECT_EQ(TqmGetRecType(0), TQM_REC_NONE);
  Bytes log(640);
  ASSERT_EQ(sim_.SimRecordedRead(0, 0, from, log.data(), 640), 640u);
  Bytes ring = Cat({Bytes(buf.begin() + 1000, buf.end()), Bytes(buf.begin(), buf.begin() + 616)});
  EXPECT_TRUE(ring == log);
  EXPECT_EQ(TqmStopRecToMem(0), -1);
  EXPECT_EQ(LastErrText(), "Channel is not recording to memory!");
}

}  // namespace

namespace {

TEST_F(MemoryPlayTest, GsmToMemoryIsEncodedByTheModuleAHalfAtATimeAndTheStopEncodesTheRest) {
  ASSERT_NO_FATAL_FAILURE(StartPlay(8192, true));
  ASSERT_NO_FATAL_FAILURE(MakeSource(2));
  ASSERT_EQ(sim_.SimSourceFile(0, 0, Path("src.wav").c_str(), SIM_SOURCE_SAMPLES, 44, 1), 0);
  Bytes buf(2080, 0);
  EXPECT_EQ(TqmRecToMem(0, 49, buf.data(), 2079, 0), -1);
  EXPECT_EQ(LastErrText(), "TqmRecToMem() buffer size must > 2080 !");
  // The write position after every flush.
  uintptr_t everyFlush[TQM_EVSET_COUNT] = {TQM_EVENT_POLLING, 0, 0, 2, 0};
  ASSERT_EQ(TqmSetEvent(E_PROC_RecordMem, 0, 1, everyFlush), 0) << LastErrText();
  const uint64_t from = sim_.SimRecordedLength(0, 0);
  ASSERT_EQ(TqmRecToMem(0, 49, buf.data(), 2080, 100), 0) << LastErrText();
  // 2560 bytes of u-law a ring: each half of 160 ms is 4 blocks of 65 bytes.
  for (int i = 0; i < 13; ++i) TicksThenPass(8);
  const uint32_t halves = uint32_t((sim_.SimRecordedLength(0, 0) - from) / 1280);
  EXPECT_EQ(TqmGetRecOffset(0), halves * 260 % 2080) << "the start offset is not used";
  Settle();
  std::vector<uint32_t> progress, want;
  for (const Event& e : vxqtest::DrainEvents({E_PROC_RecordMem}, 0)) progress.push_back(e.param);
  for (uint32_t h = 1; h <= halves; ++h) want.push_back(h * 260 % 2080);
  EXPECT_EQ(progress, want);
  ASSERT_EQ(TqmStopRecToMem(0), 0);
  const uint64_t recorded = sim_.SimRecordedLength(0, 0) - from;
  EXPECT_EQ(TqmGetRecOffset(0), uint32_t(recorded / 320 * 65 % 2080)) << "every whole block, none twice";
  EXPECT_NE(std::count(buf.begin(), buf.end(), 0), long(buf.size()));
}

TEST_F(MemoryPlayTest, ATalkersRecordedDataWrapsWithinTheListenersRing) {
  ASSERT_NO_FATAL_FAILURE(StartPlay(8192));
  vxq::ChannelRecord* talker = Ch(0);
  vxq::ChannelRecord* listener = Ch(6);
  talker->Record.ListenPathListener = 6;
  listener->Play.ListenRingSize = 1000;
  listener->Play.ListenRingWritePos = 0;
  uint8_t* ring = listener->Play.SecondPlayBuf;
  // 1300 samples of 16-bit PCM into a ring of 1000: the last 1000 stay.
  listener->Play.ListenConvert = 1;
  Bytes pcm(2600);
  for (size_t i = 0; i < 1300; ++i) {
    const int16_t s = int16_t(int(i) * 23 - 15000);
    pcm[2 * i] = uint8_t(s);
    pcm[2 * i + 1] = uint8_t(uint16_t(s) >> 8);
  }
  vxq::CopyRecDataToPlayCh(0, 0, pcm.data(), uint32_t(pcm.size()));
  EXPECT_EQ(listener->Play.ListenRingWritePos, 300u);
  for (size_t k = 0; k < 1000; ++k) {
    const size_t i = k < 300 ? k + 1000 : k;  // the later sample at that place
    const int16_t s = int16_t(int(i) * 23 - 15000);
    ASSERT_EQ(ring[k], vxq::LinearToAlaw(s / 8)) << k;
  }
  // G.711 pieces go on from there and wrap at the ring's end.
  listener->Play.ListenConvert = 0;
  const Bytes a = Pattern(500, 1), b = Pattern(400, 2);
  vxq::CopyRecDataToPlayCh(0, 0, a.data(), 500);
  vxq::CopyRecDataToPlayCh(0, 0, b.data(), 400);
  EXPECT_EQ(listener->Play.ListenRingWritePos, 200u);
  EXPECT_TRUE(Bytes(ring + 300, ring + 800) == a);
  EXPECT_TRUE(Cat({Bytes(ring + 800, ring + 1000), Bytes(ring, ring + 200)}) == b);
  talker->Record.ListenPathListener = -1;
  listener->Play.ListenRingSize = 0;
}

}  // namespace

namespace {

TEST_F(MemoryPlayTest, GsmRecordBlocksFillWithWholeEncodedHalvesAndTheRestStartsTheNextBlock) {
  ASSERT_NO_FATAL_FAILURE(StartPlay(8192, true));
  ASSERT_NO_FATAL_FAILURE(MakeSource(3));
  ASSERT_EQ(sim_.SimSourceFile(0, 0, Path("src.wav").c_str(), SIM_SOURCE_SAMPLES, 44, 1), 0);
  TakeCalls();
  // 2100 bytes: 8 halves of 260 leave 20 bytes, 240 of the next half go on.
  Bytes b1(2100), b2(2100);
  ASSERT_EQ(TqmRecordMemBlock(0, 49, b1.data(), 2100, NoteBlock, 1), 0) << LastErrText();
  ASSERT_EQ(TqmRecordMemBlock(0, 49, b2.data(), 2100, NoteBlock, 2), 0) << LastErrText();
  for (int i = 0; i < 100 && TqmGetRecType(0) != TQM_REC_NONE; ++i) TicksThenPass(8);
  ASSERT_EQ(TqmGetRecType(0), TQM_REC_NONE) << "the queue ran dry";
  EXPECT_EQ(TakeCalls(), (std::vector<BlockCall>{{0, 4, b1.data(), 2099, 1}, {0, 4, b2.data(), 2099, 2}}));
  // Both blocks hold encoded audio.
  const Bytes both = Cat({b1, b2});
  EXPECT_NE(std::count(both.begin(), both.end(), 0), long(both.size()));
  Settle();
  EXPECT_EQ(RecordEnds(0), std::vector<uint32_t>{4});
}

}  // namespace

namespace {

// The four progress events, every channel set alike, while channels play a
// file and memory, record to file and to memory, or do none of it. Each
// report comes from a channel doing its kind of work, every period from its
// start, and from no other; a setting changed on one channel changes that
// channel's reports only.
TEST_F(MemoryPlayTest, ProgressEventsComeFromEachChannelAtWorkOfTheirKindEveryPeriodAndFromNoOther) {
  ASSERT_NO_FATAL_FAILURE(StartPlay(8192));
  ASSERT_NO_FATAL_FAILURE(MakeSource());
  ASSERT_NO_FATAL_FAILURE(Tool("sox {src.wav} -e a-law {a.wav}"));
  // Every 80 ms (10 ticks): the time played, the play offset, the time
  // recorded, the record offset.
  struct Setting {
    uint16_t code;
    uintptr_t param;
  };
  const Setting settings[] = {
      {E_PROC_PlayFile, 1}, {E_PROC_PlayMem, 2}, {E_PROC_RecordFile, 0}, {E_PROC_RecordMem, 2}};
  auto set = [&](uint16_t code, int32_t ch, uint32_t enable) {
    for (const Setting& s : settings) {
      if (s.code != code) continue;
      uintptr_t words[TQM_EVSET_COUNT] = {TQM_EVENT_POLLING, 0, 80, s.param, 0};
      ASSERT_EQ(TqmSetEvent(code, ch, enable, words), 0) << code << " ch " << ch << ": " << LastErrText();
    }
  };
  for (const Setting& s : settings) ASSERT_NO_FATAL_FAILURE(set(s.code, -1, 1));
  const Bytes alaw = Pattern(16000, 5);
  Bytes recMem(16000, 0);
  // 0 plays the file, 1 memory (u-law), 2 records to file, 3 to memory, 4 rests,
  // 5 plays the file with its report off, 6 records to file paused, 7 plays
  // the file and records to memory.
  ASSERT_EQ(TqmPlayFile(0, Path("a.wav").c_str(), -1, 0, -1), 0) << LastErrText();
  ASSERT_EQ(TqmPlayMem(1, 7, alaw.data(), uint32_t(alaw.size()), 0, uint32_t(alaw.size() - 1)), 0) << LastErrText();
  ASSERT_EQ(TqmRecToFile(2, Path("r2.wav").c_str(), 6, 0, 100000, 0, 0), 0) << LastErrText();
  ASSERT_EQ(TqmRecToMem(3, 6, recMem.data(), int32_t(recMem.size()), 0), 0) << LastErrText();
  ASSERT_NO_FATAL_FAILURE(set(E_PROC_PlayFile, 5, 0));
  ASSERT_EQ(TqmPlayFile(5, Path("a.wav").c_str(), -1, 0, -1), 0) << LastErrText();
  ASSERT_EQ(TqmRecToFile(6, Path("r6.wav").c_str(), 6, 0, 100000, 0, 0), 0) << LastErrText();
  ASSERT_EQ(TqmPauseRecToFile(6), 0) << LastErrText();
  ASSERT_EQ(TqmPlayFile(7, Path("a.wav").c_str(), -1, 0, -1), 0) << LastErrText();
  Bytes recMem7(16000, 0);
  ASSERT_EQ(TqmRecToMem(7, 6, recMem7.data(), int32_t(recMem7.size()), 0), 0) << LastErrText();
  vxqtest::DrainEvents();

  // Ticks one by one, so that each is serviced with its own count; the
  // reports of each channel and code, in order.
  struct Key {
    int32_t ch;
    uint16_t code;
    bool operator<(const Key& o) const { return ch != o.ch ? ch < o.ch : code < o.code; }
  };
  auto run = [&](uint32_t ticks) {
    for (uint32_t t = 0; t < ticks; t += 8) {
      for (uint32_t i = 0; i < 8; ++i) StepTicks(0, 1);
      vxq::OnRecPlayTimer(vxqtest::kTestTimerId, 0);
    }
    Settle();
    std::map<Key, std::vector<uint32_t>> out;
    for (const Event& e :
         vxqtest::DrainEvents({E_PROC_PlayFile, E_PROC_PlayMem, E_PROC_RecordFile, E_PROC_RecordMem})) {
      out[{e.ref, e.code}].push_back(e.param);
    }
    return out;
  };
  auto keys = [](const std::map<Key, std::vector<uint32_t>>& m) {
    std::vector<std::pair<int32_t, uint16_t>> k;
    for (const auto& [key, v] : m) k.push_back({key.ch, key.code});
    return k;
  };
  using Keys = std::vector<std::pair<int32_t, uint16_t>>;
  // 80 ticks: 8 periods, on each working channel 8 reports.
  std::map<Key, std::vector<uint32_t>> got = run(80);
  EXPECT_EQ(keys(got), (Keys{{0, E_PROC_PlayFile},
                             {1, E_PROC_PlayMem},
                             {2, E_PROC_RecordFile},
                             {3, E_PROC_RecordMem},
                             {7, E_PROC_PlayFile},
                             {7, E_PROC_RecordMem}}));
  const std::vector<uint32_t> played{80, 160, 240, 320, 400, 480, 560, 640};
  EXPECT_EQ((got[{0, E_PROC_PlayFile}]), played);
  EXPECT_EQ((got[{7, E_PROC_PlayFile}]), played);
  for (const Key k : {Key{1, E_PROC_PlayMem}, Key{2, E_PROC_RecordFile}, Key{3, E_PROC_RecordMem},
                      Key{7, E_PROC_RecordMem}}) {
    const std::vector<uint32_t>& v = got[k];
    EXPECT_EQ(v.size(), 8u) << "ch " << k.ch << " code " << k.code;
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end())) << "ch " << k.ch << " code " << k.code;
  }
  // The memory offsets move 640 bytes a period (64 bytes a tick).
  for (const Key k : {Key{1, E_PROC_PlayMem}, Key{3, E_PROC_RecordMem}}) {
    const std::vector<uint32_t>& v = got[k];
    for (size_t i = 1; i < v.size(); ++i) EXPECT_EQ(v[i] - v[i - 1], 640u) << "ch " << k.ch << " report " << i;
  }

  // Off on 0, on for 5: 5 reports as 0 did; the others as they were.
  ASSERT_NO_FATAL_FAILURE(set(E_PROC_PlayFile, 0, 0));
  ASSERT_NO_FATAL_FAILURE(set(E_PROC_PlayFile, 5, 1));
  ASSERT_EQ(TqmStopRecToMem(3), 0) << LastErrText();
  got = run(40);
  EXPECT_EQ(keys(got), (Keys{{1, E_PROC_PlayMem},
                             {2, E_PROC_RecordFile},
                             {5, E_PROC_PlayFile},
                             {7, E_PROC_PlayFile},
                             {7, E_PROC_RecordMem}}));
  EXPECT_EQ((got[{5, E_PROC_PlayFile}]), (std::vector<uint32_t>{720, 800, 880, 960}));
  EXPECT_EQ((got[{7, E_PROC_PlayFile}]), (std::vector<uint32_t>{720, 800, 880, 960}));

  // On again for 0; the paused recording and the resting channel still report nothing.
  ASSERT_NO_FATAL_FAILURE(set(E_PROC_PlayFile, 0, 1));
  got = run(40);
  EXPECT_EQ((got[{0, E_PROC_PlayFile}]), (std::vector<uint32_t>{1040, 1120, 1200, 1280}));
  EXPECT_EQ((got[{5, E_PROC_PlayFile}]), (std::vector<uint32_t>{1040, 1120, 1200, 1280}));
  EXPECT_EQ(got.count({6, E_PROC_RecordFile}), 0u);
  EXPECT_EQ(got.count({4, E_PROC_PlayFile}) + got.count({4, E_PROC_RecordFile}), 0u);
}

}  // namespace
