#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pictova {

// "pictova capture [--window] [--delay MS] [-o FILE|-]": runs one capture and writes the PNG to
// FILE, to standard output with "-", or without -o to "Pictova-<date and time>.png" in the
// current folder. The selected geometry goes to standard error as WxH+X+Y (points in display
// space: origin at the primary monitor's top-left). Exit status: 0 captured, 1 cancelled,
// 2 failed (bad arguments, no access to the screen, capture or write failure, time limit).
struct CaptureCommandOptions {
  bool onlyWindow = false;
  int delayMilliseconds = 0;
  std::optional<std::string> output;  // "-" for standard output
  bool verbose = false;
  bool help = false;

  // None with error filled when the arguments make no sense.
  static std::optional<CaptureCommandOptions> parse(const std::vector<std::string>& arguments, std::string* error);
  static std::string usage();
};

inline constexpr int CAPTURE_EXIT_CAPTURED = 0;
inline constexpr int CAPTURE_EXIT_CANCELLED = 1;
inline constexpr int CAPTURE_EXIT_FAILED = 2;

// The options only (what follows "capture").
int runCaptureCommand(const std::vector<std::string>& arguments);
// argv[0] is the command's own name; the options follow.
int runCaptureCommand(int argc, char** argv);

}  // namespace pictova
