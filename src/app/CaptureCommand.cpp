/*
 * Runs one capture from the command line, from the arguments to the exit status. What can be
 * refused early (arguments, output folder, terminal, display, X11 access) is checked before GTK
 * and the capture service start, so the user never selects a region in vain for those. The capture
 * is asynchronous: the main thread turns the GLib main context until the completion hands over an
 * artifact or none, and the status follows from that. The picture goes to a file or to standard
 * output, while messages and the geometry go to standard error and so do not mix with it.
 */
#include "app/CaptureCommand.h"
#include "foundation/FileWrites.h"

#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "capture/UserNotifier.h"
#include "app/DisplaySession.h"
#include "capture/CapturePlatform.h"
#include "capture/ScreenCaptureService.h"
#include "capture/x11/X11ScreenAccess.h"
#include "foundation/FileNames.h"
#include "foundation/GLibMainQueue.h"
#include "foundation/Log.h"
#include "foundation/PrivateFolder.h"
#include "foundation/Uuid.h"
#include "foundation/WorkerPool.h"

namespace pictova {
namespace {

// Ten minutes; parse() refuses a longer delay.
constexpr int kMaxDelayMilliseconds = 600000;

// Each value is rounded on its own, and the offsets carry their sign even when positive, so a
// region on a monitor left of the primary one reads like "800x600-1920+0".
std::string geometryText(const Rect& rect) {
  const auto whole = [](double value) { return static_cast<long>(std::lround(value)); };
  return fmt::format("{}x{}{:+d}{:+d}", whole(rect.width), whole(rect.height), whole(rect.x), whole(rect.y));
}

// Hands the capture file to where the user asked for it. The capture's own file lives in the
// private folder and is removed afterwards either way.
bool deliverFile(const std::filesystem::path& capture, const std::string& output, std::string* error) {
  std::ifstream in(capture, std::ios::binary);
  if (!in) {
    *error = "cannot read the capture file";
    return false;
  }
  // The whole picture is in memory before the target is touched, so the branches below only write.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (output == "-") {
    // A pipe cannot be undone: bytes sent before an error stay sent, and only the exit status
    // tells the reader that the picture is incomplete.
    if (!writeAllBytes(STDOUT_FILENO, bytes.data(), bytes.size())) {
      *error = std::string("cannot write to standard output: ") + std::strerror(errno);
      return false;
    }
    return true;
  }
  // Written to a new file beside the target and renamed over it, so a failed write leaves no
  // half file. The new file's name cannot be guessed and it is only created where nothing is,
  // so a link planted in the folder cannot redirect the write.
  const std::filesystem::path target(output);
  std::filesystem::path temporary;
  // The same folder also means the same file system, which rename() needs; across file systems it
  // fails with EXDEV.
  const int fd = createFileBeside(target, &temporary);
  if (fd < 0) {
    *error = "cannot create a file beside " + target.string() + ": " + std::strerror(errno);
    return false;
  }
  // An empty string stands for success. The descriptor is closed even after a failed write, and
  // close() can itself report a late write error; the first error is the one kept.
  std::string failure = writeAllBytes(fd, bytes.data(), bytes.size()) ? "" : std::strerror(errno);
  if (::close(fd) != 0 && failure.empty()) failure = std::strerror(errno);
  if (!failure.empty()) {
    *error = "cannot write " + temporary.string() + ": " + failure;
    ::unlink(temporary.c_str());
    return false;
  }
  // An existing target is replaced in one step, without asking. The message is built before
  // unlink(), which may change errno.
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    *error = "cannot write " + target.string() + ": " + std::strerror(errno);
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

// Kept in step with parse() by hand. It is printed on standard output for --help and on standard
// error after a bad argument.
std::string CaptureCommandOptions::usage() {
  return "Usage: pictova capture [--window] [--delay MS] [-o FILE|-]\n"
         "Captures a region (drag it out; Space switches to window selection) or, with --window, a window.\n"
         "  --window      start with window selection\n"
         "  --delay MS    wait MS milliseconds before the overlay appears\n"
         "  -o FILE       write the PNG to FILE; \"-\" writes it to standard output\n"
         "                (default: Pictova-<date and time>.png in the current folder)\n"
         "  --verbose     write the log to standard error as well\n"
         "Prints the selected geometry as WxH+X+Y on standard error.\n"
         "Exit status: 0 captured, 1 cancelled, 2 failed.\n";
}

// One pass from left to right; a repeated option overrides the earlier one. An option's value is
// taken as it stands, so "-o --window" names a file "--window". --help does not stop the pass: an
// unknown argument after it is still an error.
std::optional<CaptureCommandOptions> CaptureCommandOptions::parse(const std::vector<std::string>& arguments,
                                                                  std::string* error) {
  CaptureCommandOptions options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const bool hasValue = i + 1 < arguments.size();
    if (argument == "--window" || argument == "-w") {
      options.onlyWindow = true;
    } else if (argument == "--verbose" || argument == "-v") {
      options.verbose = true;
    } else if (argument == "--help" || argument == "-h") {
      options.help = true;
    } else if (argument == "--delay" || argument == "-d") {
      if (!hasValue) {
        *error = "--delay needs a number of milliseconds";
        return std::nullopt;
      }
      const std::string& text = arguments[++i];
      int value = -1;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
      // from_chars stops at the first character that is no digit, so the end has to be compared as
      // well: "250ms" stops at the "m" and is refused. "" and numbers too big for an int set ec,
      // and "-5" parses but fails the range.
      if (ec != std::errc() || end != text.data() + text.size() || value < 0 || value > kMaxDelayMilliseconds) {
        *error = "--delay takes a whole number of milliseconds from 0 to " + std::to_string(kMaxDelayMilliseconds);
        return std::nullopt;
      }
      options.delayMilliseconds = value;
    } else if (argument == "-o" || argument == "--output") {
      if (!hasValue || arguments[i + 1].empty()) {
        *error = "-o needs a file name, or \"-\" for standard output";
        return std::nullopt;
      }
      options.output = arguments[++i];
    } else {
      *error = "unknown argument \"" + argument + "\"";
      return std::nullopt;
    }
  }
  return options;
}

int runCaptureCommand(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return runCaptureCommand(arguments);
}

int runCaptureCommand(const std::vector<std::string>& arguments) {
  std::string error;
  const auto options = CaptureCommandOptions::parse(arguments, &error);
  if (!options) {
    std::fprintf(stderr, "pictova capture: %s\n%s", error.c_str(), CaptureCommandOptions::usage().c_str());
    return CAPTURE_EXIT_FAILED;
  }
  if (options->help) {
    std::fputs(CaptureCommandOptions::usage().c_str(), stdout);
    return CAPTURE_EXIT_CAPTURED;
  }
  // Standard error carries the geometry; the log goes to the log file unless asked for.
  log::setUp({log::defaultLogDirectory(), options->verbose});

  // The name is settled before the delay and the selection, so a time in it is not that of the
  // picture.
  std::string output = options->output.value_or(makeFileName(std::nullopt, std::nullopt, "png"));
  if (output != "-") {
    // Made absolute first because a bare "shot.png" has an empty parent path; this way the current
    // folder is checked. With ec given, a folder that cannot be examined counts as missing instead
    // of throwing.
    const auto folder = std::filesystem::absolute(output).parent_path();
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
      std::fprintf(stderr, "pictova capture: the folder %s does not exist\n", folder.c_str());
      return CAPTURE_EXIT_FAILED;
    }
  } else if (isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "pictova capture: refusing to write a PNG to a terminal; redirect standard output\n");
    return CAPTURE_EXIT_FAILED;
  }

  const DisplaySessionChoice choice = chooseDisplaySession();
  if (!choice.session) {
    std::fprintf(stderr, "pictova capture: %s\n", choice.problem.c_str());
    return CAPTURE_EXIT_FAILED;
  }
  // Only the X11 route is checked up front. For any route, the platform is asked for an access
  // problem after a capture that gave nothing.
  if (choice.session->route == CaptureRoute::X11) {
    const auto access = x11::checkScreenAccess();
    if (!access.granted) {
      std::fprintf(stderr, "pictova capture: %s\n", x11::permissionsText(access).c_str());
      return CAPTURE_EXIT_FAILED;
    }
  }
  // Must come before gtk_init_check(), which picks the backend. It ties GDK to the session chosen
  // for the capture, even where both X11 and Wayland displays are available.
  gdk_set_allowed_backends(choice.session->gdkBackend());
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "pictova capture: cannot open the %s display\n",
                 choice.session->route == CaptureRoute::X11 ? "X11" : "Wayland");
    return CAPTURE_EXIT_FAILED;
  }

  auto& queue = GLibMainQueue::shared();
  LoggingUserNotifier notifier;
  bool permissionsShown = false;
  int status = CAPTURE_EXIT_FAILED;
  bool done = false;
  {
    // Locals of this block go in reverse order at its end: the service, then the platform, then
    // the workers the platform was given. All of them are gone before the private folder is
    // released below.
    WorkerPool workers(queue, 2);
    PLOG_INFO("screen capture through {}", choice.session->name());
    auto platform = makeCapturePlatform(*choice.session, workers);
    if (!platform) {
      std::fprintf(stderr, "pictova capture: %s has no capture backend in this build\n", choice.session->name());
      return CAPTURE_EXIT_FAILED;
    }
    auto service = platform->makeService(queue, notifier);
    std::optional<CaptureArtifact> result;
    // Milliseconds become seconds here: 1500 gives 1.5. Even a delay of 0 goes through the queue,
    // so the capture starts from inside the loop below. The callbacks write to result and done by
    // reference, so both must outlive the wait.
    TimerHandle delay = queue.postAfter(options->delayMilliseconds / 1000.0, [&] {
      service->capture(options->onlyWindow, {}, [&](std::optional<CaptureArtifact> artifact) {
        result = std::move(artifact);
        done = true;
      });
    });
    // The loop runs until the completion, then a little longer for a failure's message, which
    // comes 0.05 seconds after it.
    while (!done) g_main_context_iteration(nullptr, TRUE);
    if (!result) {
      const double until = queue.uptime() + 2 * ScreenCaptureService::FAILURE_NOTICE_DELAY_SECONDS;
      // Twice the notice's delay, 0.1 seconds in all. These iterations do not block, because with
      // no event due a blocking one could wait past the deadline; the short sleep keeps the loop
      // from spinning.
      while (queue.uptime() < until) {
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(2000);
      }
      // An access problem takes precedence over the notifier's text, as it is the cause the user
      // can act on. With neither of them, an empty result means that the user cancelled.
      const auto problem = platform->accessProblem();
      permissionsShown = problem.has_value();
      if (!notifier.lastText().empty() || permissionsShown) {
        std::fprintf(stderr, "pictova capture: %s\n", permissionsShown ? problem->c_str() : notifier.lastText().c_str());
        status = CAPTURE_EXIT_FAILED;
      } else {
        status = CAPTURE_EXIT_CANCELLED;
      }
    } else {
      std::string deliverError;
      const bool delivered = deliverFile(result->fileURL, output, &deliverError);
      std::error_code ignored;
      // Removed whether or not delivery worked. A failure to remove it does not change the status,
      // which is about the picture alone.
      std::filesystem::remove(result->fileURL, ignored);
      if (!delivered) {
        std::fprintf(stderr, "pictova capture: %s\n", deliverError.c_str());
        status = CAPTURE_EXIT_FAILED;
      } else {
        // Printed only once the picture is delivered, so a script that reads a geometry also has
        // its file.
        std::fprintf(stderr, "%s\n", geometryText(result->rectInDisplaySpace).c_str());
        // The name is printed only when the command chose it, so a script can pick it up from
        // standard output. With -o the caller knows it already, and with "-" this line would end
        // up behind the PNG data.
        if (!options->output) std::printf("%s\n", output.c_str());
        status = CAPTURE_EXIT_CAPTURED;
      }
    }
  }
  // The capture's folder (and, without a runtime folder, the temporary one made for it) goes.
  PrivateFolder::release();
  return status;
}

}  // namespace pictova
