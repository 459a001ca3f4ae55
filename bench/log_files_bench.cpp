// Cost of an API log file line: the channel filter, a time read and one
// formatted write flushed at once; a filtered line should cost far less.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "frame/logs/log_files.h"
#include "frame/logs/log_mode.h"
#include "frame/logs/log_writer.h"

namespace {

// A fresh folder for the files of one run, removed afterwards.
class LogFolder {
 public:
  LogFolder() {
    std::string templ = (std::filesystem::temp_directory_path() / "vxqbench-XXXXXX").string();
    if (mkdtemp(templ.data()) != nullptr) path_ = templ;
  }
  ~LogFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

void WriteApiFileLine(benchmark::State& state) {
  LogFolder folder;
  if (folder.Path().empty() || vxq::ApplyLogAttribute(24, 7, 30, folder.Path().c_str()) != 0) {
    state.SkipWithError("no log folder");
    return;
  }
  vxq::SetApiLogRange(0, 100, -1, -1);
  vxq::ApplyLogEnable(vxq::LOG_API, 2, 0);
  // Arg 1: a channel inside the range, written; arg 0: outside, dropped.
  const int32_t ch = state.range(0) == 1 ? 12 : 500;
  for (auto _ : state) {
    benchmark::DoNotOptimize(vxq::WriteLogFile(ch, 0, 0, 1, " ch=0012 <API> Line(12): return=OK", 0));
  }
  vxq::CloseLogFiles(vxq::LOG_ALL_KINDS);
  vxq::SetApiLogRange(-1, -1, -1, -1);
}
BENCHMARK(WriteApiFileLine)->Arg(1)->Arg(0);

}  // namespace
