/*
 * Gives tests a throwaway home folder, a record of log lines and time-limited runs of the GLib
 * main loop. ScopedHome changes the environment of the whole process, so nested objects must end
 * in reverse order of creation, or an older environment comes back too early. LogCapture registers
 * its sink for exactly its own lifetime.
 */
#include "support/TestEnvironment.h"

#include <glib.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <stdlib.h>

#include "foundation/Log.h"
#include "foundation/PrivateFolder.h"

namespace pictova::testing {
namespace {

// Saved and restored as a set: a variable the constructor sets must be listed here, or its change
// outlasts the test.
const char* const kVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                                  "XDG_RUNTIME_DIR", "XDG_DESKTOP_DIR"};

}  // namespace

ScopedHome::ScopedHome() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pictova-test-XXXXXX").string();
  home_ = mkdtemp(pattern.data());
  for (const char* name : kVariables) {
    const char* value = getenv(name);
    // nullopt keeps "was unset" apart from "was empty", so the destructor knows when to unset.
    saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  std::filesystem::create_directories(configHome());
  std::filesystem::create_directories(cacheHome());
  std::filesystem::create_directories(home_ / ".local" / "share");
  std::filesystem::create_directories(runtimeDir());
  // The XDG base directory rules want the runtime folder open to its owner alone (0700).
  std::filesystem::permissions(runtimeDir(), std::filesystem::perms::owner_all);
  std::filesystem::create_directories(home_ / "Desktop");
  setenv("HOME", home_.c_str(), 1);
  setenv("XDG_CONFIG_HOME", configHome().c_str(), 1);
  setenv("XDG_CACHE_HOME", cacheHome().c_str(), 1);
  setenv("XDG_DATA_HOME", (home_ / ".local" / "share").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", runtimeDir().c_str(), 1);
  setenv("XDG_DESKTOP_DIR", (home_ / "Desktop").c_str(), 1);
  PrivateFolder::resetForTesting();
}

ScopedHome::~ScopedHome() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  PrivateFolder::resetForTesting();
  // With an error code, remove_all reports failure without throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(home_, ec);
}

// The ring holds the newest 4096 lines; older ones are overwritten.
LogCapture::LogCapture() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(4096)) {
  log::addSink(sink_);
}

LogCapture::~LogCapture() { log::removeSink(sink_); }

std::vector<std::string> LogCapture::lines() const {
  return std::static_pointer_cast<spdlog::sinks::ringbuffer_sink_mt>(sink_)->last_formatted();
}

std::vector<std::string> LogCapture::linesContaining(const std::string& text) const {
  std::vector<std::string> found;
  for (auto& line : lines())
    if (line.find(text) != std::string::npos) found.push_back(line);
  return found;
}

bool runMainLoopUntil(const std::function<bool()>& condition, double timeoutSeconds) {
  const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(timeoutSeconds * 1e6);
  while (!condition()) {
    if (g_get_monotonic_time() > deadline) return false;
    // Does not block, so condition and deadline are still checked when no source is ready; it
    // sleeps only when nothing was dispatched.
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

void runMainLoopFor(double seconds) {
  runMainLoopUntil([] { return false; }, seconds);
}

}  // namespace pictova::testing
