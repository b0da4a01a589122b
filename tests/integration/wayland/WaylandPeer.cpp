/*
 * Runs a program on the nested compositor's display and collects its standard output. The
 * constructor starts it and at once asks for the output asynchronously; onDone, called from the
 * main loop, stores the bytes and sets done_, which the waits and status() go by. Nothing
 * completes unless that loop turns, and the pending call holds a bare pointer to this object.
 */
#include "WaylandPeer.h"

#include <gio/gio.h>

#include "NestedSway.h"
#include "support/TestEnvironment.h"

namespace pictova::testing {

WaylandPeer::WaylandPeer(const NestedSway& sway, const std::vector<std::string>& argv,
                         const std::optional<std::filesystem::path>& input) {
  GObjectPtr<GSubprocessLauncher> launcher(g_subprocess_launcher_new(
      GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE)));
  g_subprocess_launcher_setenv(launcher.get(), "WAYLAND_DISPLAY", sway.socket().c_str(), TRUE);
  if (input) g_subprocess_launcher_set_stdin_file_path(launcher.get(), input->c_str());
  std::vector<const char*> args;
  for (const auto& arg : argv) args.push_back(arg.c_str());
  args.push_back(nullptr);
  GError* rawError = nullptr;
  process_.reset(g_subprocess_launcher_spawnv(launcher.get(), args.data(), &rawError));
  GErrorPtr error(rawError);
  if (!process_) {
    error_ = "cannot start " + argv.at(0) + ": " + (error ? error->message : "unknown error");
    // No callback will come, so it counts as finished, while wait() still returns false for want
    // of a process.
    done_ = true;
    return;
  }
  g_subprocess_communicate_async(process_.get(), nullptr, nullptr, reinterpret_cast<GAsyncReadyCallback>(onDone),
                                 this);
}

WaylandPeer::~WaylandPeer() {
  if (process_ && !done_) {
    g_subprocess_force_exit(process_.get());
    // The pending answer refers to this object: wait for it (a killed program ends at once).
    runMainLoopUntil([&] { return done_; }, 10.0);
  }
}

bool WaylandPeer::wait(double seconds) {
  return process_ && runMainLoopUntil([&] { return done_; }, seconds);
}

int WaylandPeer::status() const {
  // A program killed by a signal did not exit by itself and has no exit code to ask for.
  if (!done_ || !process_ || !g_subprocess_get_if_exited(process_.get())) return -1;
  return g_subprocess_get_exit_status(process_.get());
}

void WaylandPeer::onDone(void* source, void* result, void* data) {
  auto* self = static_cast<WaylandPeer*>(data);
  GBytes* out = nullptr;
  // If collecting fails, out stays null and the output empty, but done_ is still set so that waits
  // end.
  g_subprocess_communicate_finish(G_SUBPROCESS(source), static_cast<GAsyncResult*>(result), &out, nullptr, nullptr);
  if (out) {
    gsize size = 0;
    const auto* bytes = static_cast<const std::uint8_t*>(g_bytes_get_data(out, &size));
    self->output_.assign(bytes, bytes + size);
    g_bytes_unref(out);
  }
  self->done_ = true;
}

}  // namespace pictova::testing
