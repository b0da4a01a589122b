// Any bytes as the settings file: the store loads them (setting aside a file it cannot parse),
// the defaults are registered and the store writes its file, in a private temporary folder.
// What it writes must read back, with every value the input had that registration left alone
// and, unchanged, every entry of the input that could not be read.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/Log.h"
#include "foundation/ManualMainQueue.h"
#include "foundation/SettingsDefaults.h"
#include "foundation/SettingsFile.h"
#include "foundation/SettingsStore.h"
#include "foundation/WorkerPool.h"

namespace {

using namespace pictova;

std::filesystem::path makeFolder() {
  // A memory file system where there is one: the store flushes each write to disk.
  std::filesystem::path base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
  std::string pattern = (base / "pictova-fuzz-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  return pattern;
}

const std::filesystem::path& folder() {
  static const std::filesystem::path path = [] {
    auto made = makeFolder();
    std::atexit([] { std::filesystem::remove_all(folder()); });
    return made;
  }();
  return path;
}

std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "settings_file: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  log::setUp({{}, false});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The store's writes wait for its end (the clock never moves), so there is one write an input.
  static ManualMainQueue queue;
  static WorkerPool workers(queue, 1);
  for (const auto& entry : std::filesystem::directory_iterator(folder())) std::filesystem::remove_all(entry.path());
  const auto file = folder() / "settings.json";
  const std::string input(reinterpret_cast<const char*>(data), size);
  { std::ofstream(file, std::ios::binary) << input; }

  const std::optional<SettingsContents> before = settings_file::parse(input);
  {
    SettingsStore store(file, queue, workers);
    registerDefaults(store, {folder() / "Archives", folder() / "Desktop"});
  }
  const auto after = settings_file::parse(readFile(file));
  check(after.has_value(), "the written file does not read back");
  check(!before || !std::filesystem::exists(file.string() + ".corrupt"), "a readable file was set aside");
  if (before) {
    for (const auto& [key, value] : before->values)
      check(after->values.count(key) == 1, "a value of the input was lost");
    for (const auto& [key, text] : before->unreadable) {
      const auto kept = after->unreadable.find(key);
      check((kept != after->unreadable.end() && kept->second == text) || after->values.count(key) == 1,
            "an entry that could not be read was lost or changed");
    }
  }
  return 0;
}
