// The record/play pass on its worker threads does what one thread does:
// the same plays and recordings of mixed formats (G.711 as stored and
// converted, OKI, GSM and MP3 through the codec module, recordings in
// G.711, GSM and MP3), all refilling and flushing in the same passes, run
// once with one thread and once with eight. Both runs must post the same
// events, each channel's in the same order, and leave the same bytes on
// every line and in every file. The recordings' ends are posted by the
// board's poll thread, which scans beside the pass: between channels that
// end in the same pass their order is the scan's, not the pass's.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "frame/queues/pass_pool.h"
#include "tests/support/play_fixture.h"
#include "voice/play_engine.h"
#include "vxq_j8/vxq_j8.h"

namespace {

using vxqtest::Bytes;
using vxqtest::Event;
using vxqtest::LastErrText;
using vxqtest::ReadBytes;

// The events of each channel, in the order they were posted.
std::map<int32_t, std::vector<Event>> ByChannel(const std::vector<Event>& events) {
  std::map<int32_t, std::vector<Event>> out;
  for (const Event& e : events) out[e.ref].push_back(e);
  return out;
}

struct RunResult {
  std::vector<Event> events;
  std::vector<Bytes> sinks;
  std::vector<Bytes> files;
};

class RecPlayPoolTest : public vxqtest::PlayTest {
 protected:
  RecPlayPoolTest() : PlayTest("recplaypool") {}
  void TearDown() override {
    vxq::SetPassPoolSize(0);
    PlayTest::TearDown();
  }

  void MakeFiles() {
    ASSERT_NO_FATAL_FAILURE(MakeSource(3));
    ASSERT_NO_FATAL_FAILURE(Tool("sox {src.wav} -e a-law {a.wav}"));
    ASSERT_NO_FATAL_FAILURE(Tool("sox {src.wav} -t vox {f.vox}"));
    ASSERT_NO_FATAL_FAILURE(Tool("sox {src.wav} -e gsm-full-rate {g.wav}"));
    ASSERT_NO_FATAL_FAILURE(Tool("lame --quiet -m m -b 8 {src.wav} {m.mp3}"));
  }

  // Every channel plays and most record, from the same tick on; the passes
  // run until every play has ended.
  void Run(uint32_t threads, const std::string& tag, RunResult* out) {
    vxq::SetPassPoolSize(threads);
    ASSERT_NO_FATAL_FAILURE(StartPlay(40960, true));
    for (int32_t ch = 0; ch < 8; ++ch) {
      ASSERT_EQ(sim_.SimSourceFile(0, ch, Path("src.wav").c_str(), SIM_SOURCE_SAMPLES, 44, 1), 0);
    }
    struct PlayCase {
      int32_t ch;
      const char* file;
      int32_t format;
    };
    // A-law as stored, A-law to u-law, OKI decoded, GSM and MP3 through the module.
    const PlayCase plays[] = {{0, "a.wav", -1}, {1, "a.wav", -1}, {2, "f.vox", 23}, {6, "g.wav", -1}, {7, "m.mp3", 85}};
    for (const PlayCase& p : plays) {
      ASSERT_EQ(TqmPlayFile(p.ch, Path(p.file).c_str(), p.format, 0, -1), 0) << p.file << ": " << LastErrText();
    }
    struct RecCase {
      int32_t ch;
      std::string file;
      int32_t format;
    };
    const RecCase recs[] = {{0, "r0" + tag + ".al", 6},
                            {1, "r1" + tag + ".wav", 49},
                            {2, "r2" + tag + ".mp3", 6},
                            {6, "r6" + tag + ".wav", 49},
                            {7, "r7" + tag + ".ul", 7}};
    for (const RecCase& r : recs) {
      ASSERT_EQ(TqmRecToFile(r.ch, Path(r.file).c_str(), r.format, 0, 2500, 0, 0), 0)
          << r.file << ": " << LastErrText();
    }
    for (uint32_t t = 0; t < 3000; t += 8) {
      bool busy = false;
      for (const PlayCase& p : plays) busy = busy || TqmGetPlayType(p.ch) != TQM_PLAY_IDLE;
      for (const RecCase& r : recs) busy = busy || TqmGetRecType(r.ch) != TQM_REC_NONE;
      if (!busy) break;
      TicksThenPass(8);
    }
    Settle();
    out->events = vxqtest::DrainEvents();
    for (int32_t ch = 0; ch < 8; ++ch) out->sinks.push_back(Sink(ch));
    ASSERT_NO_FATAL_FAILURE(StopPlayDriver());
    for (const RecCase& r : recs) out->files.push_back(ReadBytes(Path(r.file)));
  }
};

TEST_F(RecPlayPoolTest, EightThreadsPostTheSameEventsAndWriteTheSameBytesAsOne) {
  ASSERT_NO_FATAL_FAILURE(MakeFiles());
  RunResult one, eight;
  ASSERT_NO_FATAL_FAILURE(Run(1, "one", &one));
  ASSERT_NO_FATAL_FAILURE(Run(8, "eight", &eight));
  EXPECT_FALSE(one.events.empty());
  EXPECT_EQ(ByChannel(one.events), ByChannel(eight.events));
  ASSERT_EQ(one.sinks.size(), eight.sinks.size());
  for (size_t ch = 0; ch < one.sinks.size(); ++ch) {
    EXPECT_EQ(one.sinks[ch], eight.sinks[ch]) << "line of channel " << ch;
  }
  for (size_t i = 0; i < one.files.size(); ++i) {
    EXPECT_FALSE(one.files[i].empty()) << "recording " << i;
    EXPECT_EQ(one.files[i], eight.files[i]) << "recording " << i;
  }
}

}  // namespace
