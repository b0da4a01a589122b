/*
 * Builds a chain of processes for a test: an X server, sway as a client of it, and a temporary
 * folder holding sway's configuration, picture and sockets. The constructor does it all through
 * one start routine, which waits for each stage to show itself before going on to the next and
 * leaves a message at the first that fails. The shell commands and key presses that follow rely on
 * the socket paths and display name stored on the way, so they make sense only once the start has
 * succeeded.
 */
#include "NestedSway.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "support/TestProcesses.h"

namespace pictova::testing {
namespace {

constexpr const char* kUser = "pictova-test";

}  // namespace

NestedSway::NestedSway(int width, int height, const std::filesystem::path& background, double scale,
                       const std::string& extraConfig, double secondScale) {
  ready_ = start(width, height, background, scale, extraConfig, secondScale);
}

// Makes the same root check as start(), so the two agree on who runs sway; being static, it can be
// asked before a compositor exists.
const char* NestedSway::user() { return geteuid() == 0 ? kUser : ""; }

// Sway goes first, while the X server it draws on is still there, and the folder last, when no
// process uses it. The folder's path is empty if the start failed before making it, and the error
// code keeps a failed removal from throwing here.
NestedSway::~NestedSway() {
  stopChild(sway_);
  stopChild(xserver_);
  std::error_code ignored;
  if (!runtime_.empty()) std::filesystem::remove_all(runtime_, ignored);
}

bool NestedSway::start(int width, int height, const std::filesystem::path& background, double scale,
                       const std::string& extraConfig, double secondScale) {
  // Two outputs sit side by side on one X screen: for 800 by 600 each, the server gets
  // 1600x600x24.
  const bool two = secondScale > 0;
  // The X server; any client may use it (-ac): the compositor runs as another user.
  const TestXServer server = startTestXServer(std::to_string(two ? 2 * width : width) + "x" + std::to_string(height) + "x24",
                                              {"-ac", "-noreset", "-nolisten", "tcp"});
  // Stored before the check below, so that the destructor can stop the server even when the start
  // fails there.
  xserver_ = server.pid;
  // The assignment yields the message just stored, which is not empty, so the expression returns
  // false. The failures below use the same form.
  if (server.display.empty()) return (error_ = "Xvfb did not come up").empty();
  xDisplay_ = server.display;

  // The runtime folder belongs to whoever runs the compositor.
  const bool root = geteuid() == 0;
  if (root && !getpwnam(kUser) &&
      std::system((std::string("useradd --system --no-create-home --shell /usr/sbin/nologin ") + kUser +
                   " >/dev/null 2>&1").c_str()) != 0) {
    return (error_ = std::string("cannot make the user ") + kUser + " to run sway").empty();
  }
  // An array and not a pointer to a literal, because mkdtemp writes the final name over the X's.
  char folder[] = "/tmp/pictova-sway.XXXXXX";
  if (!mkdtemp(folder)) return (error_ = "no runtime folder").empty();
  runtime_ = folder;
  chmod(folder, 0755);  // the compositor's user reads the configuration and the picture here
  const auto runtimeDir = runtime_ / "run";
  std::filesystem::create_directory(runtimeDir);
  chmod(runtimeDir.c_str(), 0700);
  const auto picture = runtime_ / "background.png";
  std::error_code copied;
  // A copy can be made readable for sway's user without touching the caller's file; copy_file
  // carries the source's permissions over, hence the chmod after it.
  std::filesystem::copy_file(background, picture, copied);
  if (copied) return (error_ = "cannot copy the background picture").empty();
  chmod(picture.c_str(), 0644);
  const auto config = runtime_ / "sway.config";
  std::ostringstream lines;
  lines << "xwayland disable\n"
        << "output X11-1 bg " << picture.string() << " stretch\n"
        << "output X11-1 mode " << width << "x" << height << " position 0 0 scale " << scale << "\n";
  // Positions are in scaled units: at width 800 and scale 2 the first output covers 400, so the
  // second starts at 400 and the two touch.
  if (two)
    lines << "output X11-2 bg " << picture.string() << " stretch\n"
          << "output X11-2 mode " << width << "x" << height << " position " << int(width / scale) << " 0 scale "
          << secondScale << "\n";
  lines << "seat * hide_cursor 1\n" << extraConfig << "\n";
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // sway starts.
  std::ofstream(config) << lines.str();
  chmod(config.c_str(), 0644);
  // Sway creates its sockets in this folder, so its user must own it before the launch.
  if (root) {
    if (const passwd* user = getpwnam(kUser)) {
      if (chown(runtimeDir.c_str(), user->pw_uid, user->pw_gid) != 0) return (error_ = "cannot hand the runtime folder over").empty();
    }
  }
  std::vector<std::string> command;
  if (root) command = {"runuser", "-u", kUser, "--"};
  for (const std::string& part : {std::string("env"), "DISPLAY=" + server.display, std::string("WLR_BACKENDS=x11"),
                                  std::string("WLR_RENDERER=pixman"), std::string("WLR_LIBINPUT_NO_DEVICES=1"),
                                  std::string("WLR_X11_OUTPUTS=") + (two ? "2" : "1"),
                                  "XDG_RUNTIME_DIR=" + runtimeDir.string(), std::string("sway"), std::string("-c"),
                                  config.string()}) {
    command.push_back(part);
  }
  sway_ = spawnTiedToTest(command);
  if (sway_ < 0) return (error_ = "cannot start sway").empty();
  // The folder is new, so no other compositor's socket can have taken this name.
  const auto socket = runtimeDir / "wayland-1";
  if (!pollUntil([&] { return std::filesystem::exists(socket); }, 15.0)) return (error_ = "sway did not come up").empty();
  socket_ = socket.string();
  // Sway names its IPC socket after its user and process: sway-ipc.<uid>.<pid>.sock.
  const auto findIpcSocket = [&] {
    // With an error code, a listing that fails counts as nothing found and the poll tries again.
    std::error_code listed;
    for (const auto& entry : std::filesystem::directory_iterator(runtimeDir, listed)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("sway-ipc.", 0) == 0 && name.size() > 5 && name.compare(name.size() - 5, 5, ".sock") == 0) {
        ipcSocket_ = entry.path().string();
        return true;
      }
    }
    return false;
  };
  if (!pollUntil(findIpcSocket, 15.0)) return (error_ = "sway made no IPC socket").empty();
  if (two) {
    // Both outputs' windows open at the X screen's origin, the second (made last) on top: it moves
    // to the right half, so that the pointer reaches each output where its window shows.
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string xdotool = "DISPLAY='" + xDisplay_ + "' xdotool";
    // Keeps the windows whose size matches exactly and goes on only when there are two, so the
    // poll repeats until the second is open. With 800 by 600 outputs, the last one listed then
    // moves to 800 0.
    const std::string move = "windows=$(for w in $(" + xdotool + " search --name '' 2>/dev/null); do " + xdotool +
                             " getwindowgeometry $w | grep -q 'Geometry: " + size + "$' && echo $w; done); " +
                             "[ $(echo \"$windows\" | wc -w) -eq 2 ] && " + xdotool + " windowmove $(echo \"$windows\" | tail -1) " +
                             std::to_string(width) + " 0";
    if (!pollUntil([&] { return std::system(move.c_str()) == 0; }, 15.0))
      return (error_ = "cannot place the second output's window").empty();
  }
  // The background is drawn by swaybg, a client of its own, after sway's plain fill: wait until
  // grim sees the picture, whose opposite corners differ.
  const auto corner = [&](int x, int y) {
    // A one-pixel PPM ends in its red, green and blue bytes, which od prints as numbers.
    return "$(grim -g '" + std::to_string(x) + "," + std::to_string(y) + " 1x1' -t ppm - | tail -c 3 | od -An -tu1)";
  };
  // Grim takes scaled coordinates too: width 800 at scale 2 puts the far column at 399. While only
  // the plain fill shows, or grim fails and both sides are empty, the texts are equal and the wait
  // goes on.
  const std::string cornersDiffer =
      "[ \"" + corner(0, 0) + "\" != \"" + corner(int(width / scale) - 1, int(height / scale) - 1) + "\" ]";
  const bool painted = pollUntil([&] { return run(cornersDiffer) == 0; }, 15.0);
  if (!painted) return (error_ = "sway showed no background").empty();
  return true;
}

// The keys are put between single quotes for the shell, so they must not contain one.
bool NestedSway::pressKeys(const std::string& keys) const {
  return std::system(("DISPLAY='" + xDisplay_ + "' xdotool key '" + keys + "'").c_str()) == 0;
}

int NestedSway::run(const std::string& command) const {
  // Exported (with the IPC socket, for swaymsg), so that the command's own substitutions see it too.
  const std::string line = "export WAYLAND_DISPLAY='" + socket_ + "' SWAYSOCK='" + ipcSocket_ + "'; " + command;
  const int status = std::system(line.c_str());
  // A shell that was ended by a signal, or could not be started, gives -1, which no exit status
  // can be.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace pictova::testing
