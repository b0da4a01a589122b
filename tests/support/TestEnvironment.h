#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace spdlog::sinks {
class sink;
}

namespace pictova::testing {

// A private HOME with its own XDG folders for one test; restores the old environment and removes
// the folder when destroyed.
class ScopedHome {
 public:
  ScopedHome();
  ~ScopedHome();
  ScopedHome(const ScopedHome&) = delete;
  ScopedHome& operator=(const ScopedHome&) = delete;

  const std::filesystem::path& home() const { return home_; }
  std::filesystem::path configHome() const { return home_ / ".config"; }
  std::filesystem::path cacheHome() const { return home_ / ".cache"; }
  std::filesystem::path runtimeDir() const { return home_ / "run"; }

 private:
  std::filesystem::path home_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Collects log lines (in the file format) while it lives.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  std::vector<std::string> lines() const;
  // Lines that contain the text.
  std::vector<std::string> linesContaining(const std::string& text) const;

 private:
  std::shared_ptr<spdlog::sinks::sink> sink_;
};

// Runs the default GLib main context until the condition holds; false when the deadline passed
// first, so a test fails instead of hanging.
bool runMainLoopUntil(const std::function<bool()>& condition, double timeoutSeconds = 10.0);
// Runs the default GLib main context for the given time.
void runMainLoopFor(double seconds);

}  // namespace pictova::testing
