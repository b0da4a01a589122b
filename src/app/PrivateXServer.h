#pragma once

#include <memory>
#include <string>
#include <sys/types.h>

namespace pictova {

// An X server of this process alone (Xvfb), for commands that draw without a desktop. It picks a
// free display number itself (-displayfd), listens on no network socket, and goes with this
// object or, should this process die first, with the process. Main thread.
class PrivateXServer {
 public:
  struct Screen {
    int width = 1920;
    int height = 1080;
  };

  // Starts the server and waits for it to accept clients; none with error filled when it cannot.
  static std::unique_ptr<PrivateXServer> start(Screen screen, std::string* error);
  // Whether a client can connect to the display named by DISPLAY now.
  static bool displayReachable();

  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;
  ~PrivateXServer();

  // ":N"
  const std::string& displayName() const { return display_; }

 private:
  PrivateXServer(pid_t pid, std::string display) : pid_(pid), display_(std::move(display)) {}
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace pictova
