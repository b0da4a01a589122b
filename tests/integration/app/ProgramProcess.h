#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace pictova::testing {

std::string readFile(const std::filesystem::path& path);
// What a shell command prints on its standard output.
std::string run(const std::string& command);

// Leaves the display's clipboard empty. Earlier tests may have left an xclip behind serving
// their content; a new xclip serving nothing takes the selection over and stays behind itself.
void emptyClipboard();

// Polls until the condition holds; false when the deadline passed first.
bool waitFor(const std::function<bool()>& condition, double seconds = 30);

// The real binary started as a user would, in the test's private HOME. Standard error goes to a
// file when one is given. Killed at the end of the test if it still runs.
class Program {
 public:
  explicit Program(std::vector<std::string> args, std::vector<std::pair<std::string, std::string>> env = {},
                   const std::filesystem::path& standardError = {});
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Exit status, or -1 when it did not end within the time.
  int wait(double seconds = 30);
  bool running();
  pid_t pid() const { return pid_; }
  void terminate();

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
};

}  // namespace pictova::testing
