#include "app/BeautifyCommand.h"

#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "app/BeautifyJob.h"
#include "app/BeautifyOptions.h"
#include "app/OutputFile.h"
#include "app/PrivateXServer.h"
#include "editor/EditorPreparation.h"
#include "editor/EditorRenderSettings.h"
#include "foundation/GLibMainQueue.h"
#include "foundation/Log.h"
#include "foundation/PrivateFolder.h"
#include "foundation/SettingsDefaults.h"
#include "foundation/SettingsStore.h"
#include "foundation/WorkerPool.h"
#include "image/EditorImageState.h"
#include "image/PreparedCaptureImage.h"
#include "style/EditorPresetManager.h"
#include "style/RatioValue.h"
#include "text/TesseractTextProvider.h"

namespace pictova {
namespace {

// Room around the canvas on a private screen, and the smallest such screen.
constexpr int kScreenMargin = 64;
constexpr int kMinScreenWidth = 1280;
constexpr int kMinScreenHeight = 800;

// This process's private folder goes when the command ends, whichever way.
struct PrivateFolderRelease {
  PrivateFolderRelease() = default;
  PrivateFolderRelease(const PrivateFolderRelease&) = delete;
  PrivateFolderRelease& operator=(const PrivateFolderRelease&) = delete;
  ~PrivateFolderRelease() { PrivateFolder::release(); }
};

// One line on standard error, whatever the file names in it hold.
int complain(int status, const std::string& message) {
  std::fprintf(stderr, "pictova beautify: %s\n", log::printable(message).c_str());
  return status;
}

// A copy of the user's settings in this process's private folder: the editor writes into the
// settings it reads (presets, the last used preset), and none of that may reach the user's file.
std::optional<std::filesystem::path> privateSettingsCopy(std::string* error) {
  const auto folder = PrivateFolder::subfolder("beautify");
  if (folder.empty()) {
    *error = "cannot make a private folder for the run";
    return std::nullopt;
  }
  const auto copy = folder / "settings.json";
  std::error_code ec;
  const auto source = SettingsStore::defaultFile();
  if (std::filesystem::exists(source, ec) &&
      !std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing, ec)) {
    // Unreadable settings are the same as none: the defaults apply.
    PLOG_WARNING("cannot copy the settings {}: {}", log::printable(source.string()), ec.message());
  }
  return copy;
}

struct Plan {
  double canvasWidth = 0;
  double canvasHeight = 0;
  bool redaction = false;
};

// The user's look as an editor would take it up (the last used preset applied), with this run's
// options on top: the canvas it gives the image (before any cropping the editor does, so never
// smaller) and whether automatic redaction is on.
Plan planRun(SettingsStore& store, const BeautifyOptions& options, const PreparedCaptureImage& prepared) {
  EditorPresetManager presets(store);
  EditorRenderSettings settings;
  EditorImageState image;
  EditorPreparation(store, presets, settings, image).prepareForNewImage();
  options.applyTo(store);
  if (options.watermark) settings.watermarkFieldText = *options.watermark;
  settings.readControls(store, image);
  const ImageSize size = settings.imageSize(prepared.image->pointWidth, prepared.image->pointHeight);
  return Plan{size.bgWidth, size.bgHeight, settings.autoRedactEnabled};
}

// Opens the display named by DISPLAY, or starts a private X server big enough for the canvas
// when none can be reached.
bool openDisplay(const Plan& plan, std::unique_ptr<PrivateXServer>* server, std::string* error) {
  if (!PrivateXServer::displayReachable()) {
    PrivateXServer::Screen screen;
    screen.width = std::max(kMinScreenWidth, static_cast<int>(std::ceil(plan.canvasWidth)) + kScreenMargin);
    screen.height = std::max(kMinScreenHeight, static_cast<int>(std::ceil(plan.canvasHeight)) + kScreenMargin);
    *server = PrivateXServer::start(screen, error);
    if (!*server) {
      *error = "no display can be reached and " + *error;
      return false;
    }
    ::setenv("DISPLAY", (*server)->displayName().c_str(), 1);
  }
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) {
    *error = "cannot open the X11 display";
    return false;
  }
  return true;
}

// The job on the main loop, to its end.
BeautifyJob::Result runEditor(SettingsStore& store, const BeautifyOptions& options, PreparedCaptureImage prepared,
                              const Plan& plan) {
  auto& queue = GLibMainQueue::shared();
  BeautifyJob::Result result;
  WorkerPool workers(queue, 2);
  std::shared_ptr<TextObservationProvider> recogniser;
  if (plan.redaction) recogniser = std::make_shared<TesseractTextProvider>(queue);
  const std::unique_ptr<GMainLoop, decltype(&g_main_loop_unref)> loop(g_main_loop_new(nullptr, FALSE),
                                                                      &g_main_loop_unref);
  {
    BeautifyJob job(BeautifyJob::Dependencies{queue, workers, store, recogniser}, options);
    job.start(std::move(prepared), [&](BeautifyJob::Result finished) {
      result = std::move(finished);
      g_main_loop_quit(loop.get());
    });
    g_main_loop_run(loop.get());
  }
  // Recognition still under way holds the recogniser; it ends before the process does.
  while (recogniser && recogniser.use_count() > 1) g_main_context_iteration(nullptr, TRUE);
  return result;
}

}  // namespace

int runBeautifyCommand(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i] ? argv[i] : "");
  std::string error;
  const auto options = BeautifyOptions::parse(arguments, &error);
  if (!options) return complain(BEAUTIFY_EXIT_USAGE, error + " (see pictova beautify --help)");
  if (options->help) {
    std::fputs(BeautifyOptions::usage().c_str(), stdout);
    return BEAUTIFY_EXIT_WRITTEN;
  }
  log::setUp({log::defaultLogDirectory(), options->verbose});

  const bool toStandardOutput = options->output == "-";
  if (toStandardOutput && isatty(STDOUT_FILENO)) {
    return complain(BEAUTIFY_EXIT_USAGE, "refusing to write a picture to a terminal; redirect standard output");
  }
  // The picture alone goes to standard output: whatever else this process or the web process it
  // starts writes there goes to standard error instead.
  int pictureOutput = STDOUT_FILENO;
  if (toStandardOutput) {
    std::fflush(stdout);
    pictureOutput = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (pictureOutput < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
      return complain(BEAUTIFY_EXIT_FAILED, std::string("cannot set standard output aside: ") + std::strerror(errno));
    }
  }
  if (!toStandardOutput) {
    std::error_code ec;
    const auto folder = std::filesystem::absolute(options->output, ec).parent_path();
    if (ec || !std::filesystem::is_directory(folder, ec)) {
      return complain(BEAUTIFY_EXIT_FAILED, "the folder " + folder.string() + " does not exist");
    }
  }

  // Settings: a private copy, with the preset asked for chosen before the editor applies it.
  const PrivateFolderRelease releaseAtEnd;
  const auto settingsFile = privateSettingsCopy(&error);
  if (!settingsFile) return complain(BEAUTIFY_EXIT_FAILED, error);
  int status = BEAUTIFY_EXIT_FAILED;
  {
    SettingsStore store(*settingsFile);
    registerDefaults(store);
    if (options->preset) {
      EditorPresetManager presets(store);
      if (*options->preset != EditorPreparation::kDefaultPreset && !presets.find(*options->preset)) {
        return complain(BEAUTIFY_EXIT_USAGE, "--preset: no preset named \"" + *options->preset + "\"");
      }
      store.set(EditorPreparation::kLastUsedPresetKey, *options->preset);
    }

    auto prepared = prepareCaptureImageNow(options->input);
    if (!prepared) {
      const DecodeResult decoded = decodeImageFile(options->input);
      return complain(BEAUTIFY_EXIT_FAILED, "cannot read " + options->input + ": " +
                                                (decoded ? std::string("not a usable image") : decoded.message));
    }
    const Plan plan = planRun(store, *options, *prepared);
    if (!canvasFits(plan.canvasWidth, plan.canvasHeight)) {
      return complain(BEAUTIFY_EXIT_USAGE, "the picture would be larger than " +
                                               std::to_string(static_cast<int>(kMaxCanvasSide)) + " points a side");
    }

    // A display: the user's, or a private one big enough for the canvas.
    std::unique_ptr<PrivateXServer> server;
    if (!openDisplay(plan, &server, &error)) return complain(BEAUTIFY_EXIT_FAILED, error);

    const BeautifyJob::Result result = runEditor(store, *options, std::move(*prepared), plan);
    if (!result.error.empty()) {
      complain(BEAUTIFY_EXIT_FAILED, result.error);
    } else if (toStandardOutput) {
      if (writeToDescriptor(pictureOutput, result.bytes, &error)) status = BEAUTIFY_EXIT_WRITTEN;
      else complain(BEAUTIFY_EXIT_FAILED, error);
    } else if (writeOutputFile(options->output, result.bytes, &error)) {
      status = BEAUTIFY_EXIT_WRITTEN;
    } else {
      complain(BEAUTIFY_EXIT_FAILED, error);
    }
  }
  return status;
}

}  // namespace pictova
