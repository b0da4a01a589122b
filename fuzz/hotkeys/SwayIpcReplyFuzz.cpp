// Any bytes as what sway sends back on its socket: a reply is read whole (its body exactly the
// bytes its header announced) or refused, never past what was sent, and a command's reply is
// judged without trouble.

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "capture/wayland/SwayIpc.h"

namespace {

using namespace pictova;

void check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "sway_ipc_reply: %s\n", what);
  std::abort();
}

// The peer end with the bytes written and its side shut, so that reads end instead of waiting.
std::unique_ptr<SwayIpc> connectionReplying(const std::string& bytes) {
  int fds[2];
  check(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0, "no socket pair");
  int buffer = 1 << 20;
  setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof(buffer));
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write(fds[1], bytes.data() + written, bytes.size() - written);
    if (n <= 0) break;
    written += std::size_t(n);
  }
  shutdown(fds[1], SHUT_WR);
  // The peer stays open for reading our request until the connection is closed.
  static int peer = -1;
  if (peer >= 0) close(peer);
  peer = fds[1];
  return SwayIpc::adopt(fds[0]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 60000) return 0;  // what a socket pair holds without a reader
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    auto ipc = connectionReplying(bytes);
    std::string error;
    const auto body = ipc->request(SwayIpc::MessageType::GetTree, "", &error, 1.0);
    if (body) {
      check(bytes.compare(0, 6, "i3-ipc") == 0, "a reply without the magic was read");
      std::uint32_t length = 0;
      for (int i = 0; i < 4; ++i) length |= std::uint32_t(std::uint8_t(bytes[6 + i])) << (8 * i);
      check(body->size() == length && bytes.compare(14, length, *body) == 0, "the body is not what the header announced");
    } else {
      check(!error.empty(), "a refusal without a reason");
    }
  }
  {
    auto ipc = connectionReplying(bytes);
    std::string error;
    if (!ipc->runCommand("nop", &error, 1.0)) check(!error.empty(), "a failed command without a reason");
  }
  return 0;
}
