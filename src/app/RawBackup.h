#pragma once

#include <filesystem>
#include <functional>
#include <optional>

namespace pictova {

class MainQueue;
class SettingsStore;
class WorkerPool;

// Keeps an unprocessed copy of every capture and opened image in the archive folder's "raw"
// folder ("settings.screenshot-path"/raw), when "settings.save-screenshot" is on. A copy never
// replaces a file of the same name; folders it makes are private to the user (0700), copies are
// 0600 and appear whole or not at all.
class RawBackup {
 public:
  // What one backup needs from the settings, read on the main thread.
  struct Plan {
    bool enabled = true;
    std::filesystem::path archiveFolder;
  };
  using Completion = std::function<void(std::optional<std::filesystem::path>)>;

  RawBackup(SettingsStore& settings, MainQueue& queue, WorkerPool& workers);

  Plan currentPlan() const;

  // Copies file into the raw folder under its own name; the copy's path, or nothing when backups
  // are off or the copy failed (logged). Any thread.
  static std::optional<std::filesystem::path> makeRawBackup(const std::filesystem::path& file, const Plan& plan);

  // The same on a worker with the settings of now; `done` (optional) runs on the main queue.
  void makeRawBackupAsync(const std::filesystem::path& file, Completion done = nullptr);

 private:
  SettingsStore& settings_;
  MainQueue& queue_;
  WorkerPool& workers_;
};

}  // namespace pictova
