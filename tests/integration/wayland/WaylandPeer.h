#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ui/GObjectPtr.h"

typedef struct _GSubprocess GSubprocess;

namespace pictova::testing {

class NestedSway;

// Another program of the session (wl-copy, wl-paste...) talking to the compositor, run beside the
// main loop: our side answers its pastes from that loop, so the loop keeps turning while the
// program runs. Its output is collected; it is made to end when this goes.
class WaylandPeer {
 public:
  WaylandPeer(const NestedSway& sway, const std::vector<std::string>& argv,
              const std::optional<std::filesystem::path>& input = std::nullopt);
  ~WaylandPeer();
  WaylandPeer(const WaylandPeer&) = delete;
  WaylandPeer& operator=(const WaylandPeer&) = delete;

  // Why it did not start; empty when it did.
  const std::string& error() const { return error_; }
  bool finished() const { return done_; }
  // Runs the main loop until the program ends; false when it did not within the seconds.
  bool wait(double seconds);
  // Its exit status once it ended by itself; -1 before or when killed.
  int status() const;
  const std::vector<std::uint8_t>& output() const { return output_; }

 private:
  static void onDone(void* source, void* result, void* self);

  GObjectPtr<GSubprocess> process_;
  std::string error_;
  std::vector<std::uint8_t> output_;
  bool done_ = false;
};

}  // namespace pictova::testing
