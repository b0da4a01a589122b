// The caller's cost of one settings change, in a store holding the registered defaults:
//   SettingsSetWrittenAtOnce: the change is merged and written (fsync, rename) before set() returns;
//   SettingsSetCoalesced: the change is made in memory and the file written later on a worker.
// The folder is made under $TMPDIR (or /tmp); run it on the file system that holds the user's
// configuration to see the figure that matters there.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "foundation/Log.h"
#include "foundation/ManualMainQueue.h"
#include "foundation/SettingsDefaults.h"
#include "foundation/SettingsStore.h"
#include "foundation/WorkerPool.h"

namespace pictova::bench {
namespace {

class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pictova-bench-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

DefaultFolders folders(const ScratchFolder& scratch) { return {scratch.path() / "Archives", scratch.path() / "Desktop"}; }

void SettingsSetWrittenAtOnce(benchmark::State& state) {
  ScratchFolder scratch;
  SettingsStore store(scratch.path() / "settings.json");
  registerDefaults(store, folders(scratch));
  double padding = 0;
  for (auto _ : state) store.set("settings.padding", padding++);
}
BENCHMARK(SettingsSetWrittenAtOnce)->Unit(benchmark::kMicrosecond);

// The program's store. The clock never moves inside the loop, so this is the caller's share
// only; the file is written once when the store goes.
void SettingsSetCoalesced(benchmark::State& state) {
  ScratchFolder scratch;
  ManualMainQueue queue;
  WorkerPool workers(queue, 1);
  SettingsStore store(scratch.path() / "settings.json", queue, workers);
  registerDefaults(store, folders(scratch));
  store.flush();
  double padding = 0;
  for (auto _ : state) store.set("settings.padding", padding++);
}
BENCHMARK(SettingsSetCoalesced)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pictova::bench

int main(int argc, char** argv) {
  pictova::log::setUp({{}, false});
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
