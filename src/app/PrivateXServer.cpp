/*
 * Runs an Xvfb child process for as long as a PrivateXServer object lives. start() forks and
 * executes the server, then reads from a pipe the display number the server chose. Only a complete
 * number leads to an object, which then owns the pid. The destructor and a failed start end the
 * child the same way, with SIGTERM and a wait.
 */
#include "app/PrivateXServer.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/Log.h"

namespace pictova {
namespace {

// How long the server may take to say which display it took.
constexpr int kStartMilliseconds = 20000;

void stopServer(pid_t pid) {
  // kill with 0 or a negative pid would signal a group of processes instead of one.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  int status = 0;
  // Reaps the child so that no zombie remains; an interrupted wait is simply taken up again.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

bool PrivateXServer::displayReachable() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return false;
  // DISPLAY can name a server that is gone, so only a real connection gives the answer.
  Display* display = XOpenDisplay(name);
  if (!display) return false;
  XCloseDisplay(display);
  return true;
}

std::unique_ptr<PrivateXServer> PrivateXServer::start(Screen screen, std::string* error) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    *error = std::string("cannot make a pipe for the X server: ") + std::strerror(errno);
    return nullptr;
  }
  const std::string size = std::to_string(screen.width) + "x" + std::to_string(screen.height) + "x24";
  const std::string fd = std::to_string(pipeFds[1]);
  std::vector<std::string> arguments = {"Xvfb",     "-displayfd", fd,    "-screen", "0", size, "-nolisten",
                                        "tcp",      "-noreset"};
  // Built before the fork, so the child allocates nothing between fork and exec. The pointers lead
  // into arguments, which must stay unchanged until then.
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  const pid_t parent = ::getpid();
  // On Linux the death signal requested below follows the thread that forks, so that thread has to
  // last as long as the server is needed.
  const pid_t pid = ::fork();
  if (pid < 0) {
    *error = std::string("cannot start the X server: ") + std::strerror(errno);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return nullptr;
  }
  if (pid == 0) {
    // The server goes when we do, however we end.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no signal would ever come; a changed parent pid
    // shows that case.
    if (::getppid() != parent) ::_exit(127);
    // Only the write end of the pipe stays open in the server; its output goes nowhere.
    ::fcntl(pipeFds[1], F_SETFD, 0);
    const int devNull = ::open("/dev/null", O_RDWR);
    if (devNull >= 0) {
      ::dup2(devNull, STDIN_FILENO);
      ::dup2(devNull, STDOUT_FILENO);
      ::dup2(devNull, STDERR_FILENO);
    }
    ::execvp("Xvfb", argv.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);

  // The server writes its display number and a line break once it accepts clients.
  std::string number;
  bool complete = false;
  while (!complete) {
    pollfd waiting{pipeFds[0], POLLIN, 0};
    const int ready = ::poll(&waiting, 1, kStartMilliseconds);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[32];
    const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // Zero bytes mean that the write end is closed, as when execvp fails and the child exits. This
    // works because the parent has closed its own copy of that end.
    if (got <= 0) break;
    for (ssize_t i = 0; i < got && !complete; ++i) {
      // The number may come in pieces: "1" and then "07" with the line break give 107. Only the
      // line break completes it, and digits after the eighth are dropped.
      if (buffer[i] == '\n') complete = true;
      else if (buffer[i] >= '0' && buffer[i] <= '9' && number.size() < 8) number += buffer[i];
    }
  }
  ::close(pipeFds[0]);
  if (!complete || number.empty()) {
    // After a timeout the child may still be running, and there is no object yet whose destructor
    // would end it.
    stopServer(pid);
    *error = "cannot start the X server Xvfb (is it installed?)";
    return nullptr;
  }
  PLOG_INFO("private X server started on :{} ({}x{})", number, screen.width, screen.height);
  return std::unique_ptr<PrivateXServer>(new PrivateXServer(pid, ":" + number));
}

PrivateXServer::~PrivateXServer() { stopServer(pid_); }

}  // namespace pictova
