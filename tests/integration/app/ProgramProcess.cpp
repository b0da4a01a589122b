/*
 * Starts the real binary as a child process and gives tests the means to watch it: polling,
 * reading files and running shell commands. The constructor first writes a settings default, then
 * forks and executes the binary. From then on, wait() and running() poll the child without
 * blocking, and whichever sees it end reaps it and sets exited_, which tells the destructor there
 * is nothing left to kill.
 */
#include "ProgramProcess.h"

#include <cstdio>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "foundation/SettingsFile.h"
#include "foundation/XdgPaths.h"

namespace pictova::testing {

using namespace std::chrono_literals;

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The condition is tested before the clock, so it runs at least once even with zero seconds.
bool waitFor(const std::function<bool()>& condition, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

namespace {

// Program tests look at what they capture: the preferences window a plain start shows would be
// in the way. A test that sets the key itself (or breaks the file on purpose) keeps its value.
void keepPreferencesHiddenAtLaunch() {
  const auto file = xdg::configHome() / "pictova" / "settings.json";
  SettingsContents settings;
  if (std::filesystem::exists(file)) {
    auto read = settings_file::parse(readFile(file));
    if (!read) return;
    settings = std::move(*read);
  }
  constexpr const char* key = "settings.hide-window-at-launch";
  // A key present but unreadable counts as set, so a deliberately broken value survives.
  if (settings.values.contains(key) || settings.unreadable.contains(key)) return;
  settings.values.emplace(key, SettingsValue(true));
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << settings_file::serialize(settings);
}

}  // namespace

Program::Program(std::vector<std::string> args, std::vector<std::pair<std::string, std::string>> env,
                 const std::filesystem::path& standardError) {
  keepPreferencesHiddenAtLaunch();
  // These pointers borrow from args and binary, which must stay unchanged until execv.
  std::vector<char*> argv;
  std::string binary = PICTOVA_BINARY;
  argv.push_back(binary.data());
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    for (auto& [name, value] : env) {
      // An empty value removes the variable: {"DISPLAY", ""} starts the program with no DISPLAY at
      // all.
      if (value.empty()) {
        unsetenv(name.c_str());
      } else {
        setenv(name.c_str(), value.c_str(), 1);
      }
    }
    if (!standardError.empty()) {
      const int fd = open(standardError.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      // The duplicate does not inherit O_CLOEXEC, so standard error survives execv while fd itself
      // closes.
      if (fd >= 0) dup2(fd, STDERR_FILENO);
    }
    execv(binary.c_str(), argv.data());
    // Reached only when execv fails; _exit skips the exit handlers and stdio buffers copied from
    // the test process.
    _exit(127);
  }
}

Program::~Program() {
  // Once reaped, the pid may belong to another process, so it must not be signalled.
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

int Program::wait(double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      // Death by signal maps as in a shell: SIGKILL (9) gives 137.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(20ms);
  }
  return -1;
}

bool Program::running() {
  int status = 0;
  // Reaping here discards the exit status, so a later wait() cannot report it.
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    exited_ = true;
    return false;
  }
  return true;
}

void Program::terminate() { kill(pid_, SIGTERM); }

std::string run(const std::string& command) {
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    ::pclose(pipe);
  }
  // Stays empty when popen fails; the command's exit status is not reported.
  return output;
}

void emptyClipboard() {
  // Through system(), not a pipe: the xclip left serving would hold the pipe open.
  std::system("xclip -selection clipboard -i /dev/null >/dev/null 2>&1");
}

}  // namespace pictova::testing
