#include "NestedSway.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

namespace pictova::testing {
namespace {

constexpr const char* kUser = "pictova-test";

template <typename F>
bool waitFor(F condition, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Starts a program that ends with the test process; its output goes nowhere.
pid_t spawn(const std::vector<std::string>& argv, int keepOpen = -1) {
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) _exit(1);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, STDOUT_FILENO);
  dup2(null, STDERR_FILENO);
  for (int fd = 3; fd < 256; ++fd)
    if (fd != keepOpen) close(fd);
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  if (!waitFor([&] { return waitpid(pid, &status, WNOHANG) != 0; }, 3.0)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
}

}  // namespace

NestedSway::NestedSway(int width, int height, const std::filesystem::path& background, int scale) {
  ready_ = start(width, height, background, scale);
}

NestedSway::~NestedSway() {
  stop(sway_);
  stop(xserver_);
  std::error_code ignored;
  if (!runtime_.empty()) std::filesystem::remove_all(runtime_, ignored);
}

bool NestedSway::start(int width, int height, const std::filesystem::path& background, int scale) {
  // The X server, on a display number it picks itself; any client may use it (-ac): the
  // compositor runs as another user.
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return (error_ = "no pipe for Xvfb").empty();
  xserver_ = spawn({"Xvfb", "-ac", "-noreset", "-nolisten", "tcp", "-displayfd", std::to_string(pipeFds[1]), "-screen",
                    "0", std::to_string(width) + "x" + std::to_string(height) + "x24"},
                   pipeFds[1]);
  close(pipeFds[1]);
  std::string number;
  pollfd wait{pipeFds[0], POLLIN, 0};
  char buffer[16];
  while (poll(&wait, 1, 10000) > 0) {
    const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, std::size_t(n));
    if (number.find('\n') != std::string::npos) break;
  }
  close(pipeFds[0]);
  while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
  if (number.empty()) return (error_ = "Xvfb did not come up").empty();

  // The runtime folder belongs to whoever runs the compositor.
  const bool root = geteuid() == 0;
  if (root && !getpwnam(kUser) &&
      std::system((std::string("useradd --system --no-create-home --shell /usr/sbin/nologin ") + kUser +
                   " >/dev/null 2>&1").c_str()) != 0) {
    return (error_ = std::string("cannot make the user ") + kUser + " to run sway").empty();
  }
  char folder[] = "/tmp/pictova-sway.XXXXXX";
  if (!mkdtemp(folder)) return (error_ = "no runtime folder").empty();
  runtime_ = folder;
  chmod(folder, 0755);  // the compositor's user reads the configuration and the picture here
  const auto runtimeDir = runtime_ / "run";
  std::filesystem::create_directory(runtimeDir);
  chmod(runtimeDir.c_str(), 0700);
  const auto picture = runtime_ / "background.png";
  std::error_code copied;
  std::filesystem::copy_file(background, picture, copied);
  if (copied) return (error_ = "cannot copy the background picture").empty();
  chmod(picture.c_str(), 0644);
  const auto config = runtime_ / "sway.config";
  std::ofstream(config) << "xwayland disable\n"
                        << "output X11-1 bg " << picture.string() << " stretch\n"
                        << "output X11-1 mode " << width << "x" << height << " scale " << scale << "\n"
                        << "seat * hide_cursor 1\n";
  chmod(config.c_str(), 0644);
  if (root) {
    if (const passwd* user = getpwnam(kUser)) {
      if (chown(runtimeDir.c_str(), user->pw_uid, user->pw_gid) != 0) return (error_ = "cannot hand the runtime folder over").empty();
    }
  }
  std::vector<std::string> command;
  if (root) command = {"runuser", "-u", kUser, "--"};
  for (const std::string& part : {std::string("env"), "DISPLAY=:" + number, std::string("WLR_BACKENDS=x11"),
                                  std::string("WLR_RENDERER=pixman"), std::string("WLR_LIBINPUT_NO_DEVICES=1"),
                                  "XDG_RUNTIME_DIR=" + runtimeDir.string(), std::string("sway"), std::string("-c"),
                                  config.string()}) {
    command.push_back(part);
  }
  sway_ = spawn(command);
  if (sway_ < 0) return (error_ = "cannot start sway").empty();
  const auto socket = runtimeDir / "wayland-1";
  if (!waitFor([&] { return std::filesystem::exists(socket); }, 15.0)) return (error_ = "sway did not come up").empty();
  socket_ = socket.string();
  // The background is drawn by swaybg, a client of its own: wait until grim sees it.
  const bool painted = waitFor([&] { return run("grim -t ppm - | tail -c 3 | od -An -tu1 | grep -qv ' 0 *0 *0$'") == 0; }, 15.0);
  if (!painted) return (error_ = "sway showed no background").empty();
  return true;
}

int NestedSway::run(const std::string& command) const {
  const std::string line = "WAYLAND_DISPLAY='" + socket_ + "' " + command;
  const int status = std::system(line.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace pictova::testing
