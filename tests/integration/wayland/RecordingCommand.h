#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "ui/hotkeys/DesktopCommand.h"

namespace pictova::testing {

// A command for the compositor to run on a key press: a script, in a folder whose name holds
// spaces, quotes, ';', ',', '$' and backquotes, that writes its arguments as one line of a
// record. Made where the compositor's user (NestedSway::user()) may run it and write the
// record; removed when destroyed. Also holds a picture for the compositor's background.
class RecordingCommand {
 public:
  RecordingCommand();
  ~RecordingCommand();
  RecordingCommand(const RecordingCommand&) = delete;
  RecordingCommand& operator=(const RecordingCommand&) = delete;

  bool ready() const { return !script_.empty(); }
  // The script with a first argument of its own ("from-test"); the binding adds the subcommand.
  DesktopCommand command() const;
  // The lines written so far.
  std::vector<std::string> lines() const;
  // Waits (ten seconds at most) until there are this many lines; the lines then.
  std::vector<std::string> waitForLines(std::size_t count) const;
  const std::filesystem::path& background() const { return background_; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path script_;
  std::filesystem::path record_;
  std::filesystem::path background_;
};

}  // namespace pictova::testing
