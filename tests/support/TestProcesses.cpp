/*
 * Starts and stops helper processes for tests, with a private X server built on top.
 * startTestXServer spawns Xvfb through spawnTiedToTest and reads the display number from a pipe;
 * the caller later passes the pid to stopChild, which polls with pollUntil.
 */
#include "support/TestProcesses.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace pictova::testing {

bool pollUntil(const std::function<bool()>& condition, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

pid_t spawnTiedToTest(const std::vector<std::string>& argv, int keepOpen) {
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // If the test died before prctl took effect, no signal would ever come; a changed parent pid
  // reveals that.
  if (getppid() != parent) _exit(1);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, STDOUT_FILENO);
  dup2(null, STDERR_FILENO);
  for (int fd = STDERR_FILENO + 1; fd < 1024; ++fd)
    if (fd != keepOpen) close(fd);
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  // _exit skips the exit handlers and buffered output copied from the test process.
  _exit(127);
}

void stopChild(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  // waitpid gives 0 while the child runs; its pid (reaped) or -1 (error) ends the wait.
  if (!pollUntil([&] { return waitpid(pid, &status, WNOHANG) != 0; }, 3.0)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
}

TestXServer startTestXServer(const std::string& screen, const std::vector<std::string>& arguments) {
  int numberPipe[2] = {-1, -1};
  if (pipe(numberPipe) != 0) return {};
  std::vector<std::string> argv{"Xvfb", "-displayfd", std::to_string(numberPipe[1]), "-screen", "0", screen};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  TestXServer server;
  server.pid = spawnTiedToTest(argv, numberPipe[1]);
  // Without closing this copy, a server that dies silently would not show as end of file on the
  // read side.
  close(numberPipe[1]);
  std::string number;
  pollfd readable{numberPipe[0], POLLIN, 0};
  char c = 0;
  while (poll(&readable, 1, 10000) > 0 && read(numberPipe[0], &c, 1) == 1 && c != '\n') number += c;
  close(numberPipe[0]);
  if (server.pid <= 0 || number.empty()) {
    stopChild(server.pid);
    return {};
  }
  server.display = ":" + number;
  return server;
}

}  // namespace pictova::testing
