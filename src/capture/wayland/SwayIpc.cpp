/*
 * Exchanges framed messages with the compositor over a Unix stream socket, one request and one
 * reply at a time. A request builds its frame, writes it whole, reads the fixed-size header,
 * checks it and then reads as many bytes as the header announces. The helpers wait in poll before
 * each send and recv, against one deadline taken when the request starts. A failed request gives
 * no reply and puts the reason in the caller's error text, if one was passed.
 */
#include "capture/wayland/SwayIpc.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <nlohmann/json.hpp>

namespace pictova {

namespace {

constexpr std::string_view kMagic = "i3-ipc";
// The magic plus two 32-bit numbers: 6 + 8 = 14 bytes, with the length at offset 6 and the type at
// offset 10.
constexpr std::size_t kHeaderBytes = kMagic.size() + 8;

using Clock = std::chrono::steady_clock;

// Lowest byte first, whatever the machine's own order: 300 (0x12c) becomes 2c 01 00 00.
void putLittleEndian(std::uint32_t value, char* out) {
  for (int i = 0; i < 4; ++i) out[i] = char((value >> (8 * i)) & 0xff);
}

std::uint32_t getLittleEndian(const char* in) {
  std::uint32_t value = 0;
  // The cast to an unsigned byte keeps a char of 0x80 or more from being sign-extended where char
  // is signed, which would set all the higher bits.
  for (int i = 0; i < 4; ++i) value |= std::uint32_t(std::uint8_t(in[i])) << (8 * i);
  return value;
}

// Milliseconds left before the deadline, for poll; 0 once it has passed.
int millisecondsLeft(Clock::time_point deadline) {
  // Rounds down, so with less than a millisecond left poll gets 0 and checks the socket without
  // waiting.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? int(left) : 0;
}

// Waits until the socket is ready for `events`; false, with the reason, on a deadline or error.
bool waitFor(int fd, short events, Clock::time_point deadline, std::string* error) {
  // Goes round again only after a signal interrupted poll. The time left is worked out anew each
  // time, so signals cannot stretch the deadline.
  for (;;) {
    pollfd entry{fd, events, 0};
    const int ready = poll(&entry, 1, millisecondsLeft(deadline));
    if (ready > 0) {
      // Readable data may still sit behind a hang-up: let the read tell.
      if ((entry.revents & events) || (entry.revents & POLLHUP && events == POLLIN)) return true;
      if (error) *error = "the compositor's socket failed";
      return false;
    }
    if (ready == 0) {
      if (error) *error = "the compositor did not answer in time";
      return false;
    }
    if (errno != EINTR) {
      if (error) *error = std::string("cannot wait on the compositor's socket: ") + std::strerror(errno);
      return false;
    }
  }
}

bool writeAll(int fd, const std::string& bytes, Clock::time_point deadline, std::string* error) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    if (!waitFor(fd, POLLOUT, deadline, error)) return false;
    // The kernel may take only part of the bytes, hence the loop over what is left. MSG_NOSIGNAL
    // turns a closed peer into an EPIPE error instead of a SIGPIPE, which would end the process by
    // default.
    const ssize_t sent = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      if (error) *error = std::string("cannot write to the compositor: ") + std::strerror(errno);
      return false;
    }
    done += std::size_t(sent);
  }
  return true;
}

// A stream may deliver a reply in pieces, so this collects until the size is reached. A size of 0,
// as for an empty body, returns true without touching the socket.
bool readExactly(int fd, char* out, std::size_t size, Clock::time_point deadline, std::string* error) {
  std::size_t done = 0;
  while (done < size) {
    if (!waitFor(fd, POLLIN, deadline, error)) return false;
    const ssize_t got = recv(fd, out + done, size - done, 0);
    if (got == 0) {
      if (error) *error = "the compositor closed its socket in the middle of a reply";
      return false;
    }
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      if (error) *error = std::string("cannot read from the compositor: ") + std::strerror(errno);
      return false;
    }
    done += std::size_t(got);
  }
  return true;
}

}  // namespace

std::unique_ptr<SwayIpc> SwayIpc::connect(const std::string& socketPath, std::string* error) {
  std::string path = socketPath;
  if (path.empty()) {
    const char* fromSession = std::getenv("SWAYSOCK");
    if (!fromSession || !*fromSession) {
      if (error) *error = "SWAYSOCK is not set";
      return nullptr;
    }
    path = fromSession;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path needs room for its terminating zero, which the copy below includes: with a 108-byte
  // sun_path, 107 characters is the longest that fits.
  if (path.size() >= sizeof(address.sun_path)) {
    if (error) *error = "the socket path is too long: " + path;
    return nullptr;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // Non-blocking from the start: a compositor whose queue is full refuses at once (EAGAIN)
  // instead of holding the caller in connect.
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    if (error) *error = std::string("cannot make a socket: ") + std::strerror(errno);
    return nullptr;
  }
  // Owns the descriptor before connecting, so the early return below closes it too.
  std::unique_ptr<SwayIpc> ipc(new SwayIpc(fd));
  int status;
  do {
    status = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  } while (status < 0 && errno == EINTR);
  if (status < 0) {
    if (error) *error = "cannot connect to " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  return ipc;
}

std::unique_ptr<SwayIpc> SwayIpc::adopt(int fd) {
  if (fd < 0) return nullptr;
  return std::unique_ptr<SwayIpc>(new SwayIpc(fd));
}

SwayIpc::SwayIpc(int fd) : fd_(fd) {
  // Non-blocking, so that each read and write waits in poll, under the deadline, and never in
  // the kernel.
  const int flags = fcntl(fd_, F_GETFL);
  if (flags >= 0) fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
}

SwayIpc::~SwayIpc() {
  if (fd_ >= 0) close(fd_);
}

std::optional<std::string> SwayIpc::request(MessageType type, std::string_view payload, std::string* error,
                                            double seconds) {
  const auto deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  // The limit for replies holds for payloads too, which also keeps the length within its 32-bit
  // field.
  if (payload.size() > kMaxReplyBytes) {
    if (error) *error = "the message is too large";
    return std::nullopt;
  }
  std::string frame(kHeaderBytes, '\0');
  std::memcpy(frame.data(), kMagic.data(), kMagic.size());
  putLittleEndian(std::uint32_t(payload.size()), frame.data() + kMagic.size());
  putLittleEndian(std::uint32_t(type), frame.data() + kMagic.size() + 4);
  frame.append(payload);
  if (!writeAll(fd_, frame, deadline, error)) return std::nullopt;

  std::array<char, kHeaderBytes> header{};
  if (!readExactly(fd_, header.data(), header.size(), deadline, error)) return std::nullopt;
  if (std::string_view(header.data(), kMagic.size()) != kMagic) {
    if (error) *error = "the compositor's reply does not start with the i3-ipc magic";
    return std::nullopt;
  }
  const std::uint32_t length = getLittleEndian(header.data() + kMagic.size());
  const std::uint32_t replyType = getLittleEndian(header.data() + kMagic.size() + 4);
  if (replyType != std::uint32_t(type)) {
    if (error) *error = "the compositor replied with message type " + std::to_string(replyType) +
                        " to type " + std::to_string(std::uint32_t(type));
    return std::nullopt;
  }
  // Checked before the body is allocated, so a wrong length cannot ask for gigabytes; exactly 64
  // MiB still passes.
  if (length > kMaxReplyBytes) {
    if (error) *error = "the compositor's reply is too large (" + std::to_string(length) + " bytes)";
    return std::nullopt;
  }
  std::string body(length, '\0');
  if (!readExactly(fd_, body.data(), body.size(), deadline, error)) return std::nullopt;
  return body;
}

bool SwayIpc::runCommand(std::string_view commands, std::string* error, double seconds) {
  const auto reply = request(MessageType::RunCommand, commands, error, seconds);
  if (!reply) return false;
  // With exceptions off, text that is not JSON gives a discarded value, which is no array and so
  // is refused below, as an empty list is.
  const auto results = nlohmann::json::parse(*reply, nullptr, false);
  if (!results.is_array() || results.empty()) {
    if (error) *error = "the compositor's reply to a command is not a list of results";
    return false;
  }
  for (const auto& result : results) {
    // Anything but an object whose success is the boolean true counts as a refusal. With two
    // results, the first true and the second false with an error text, the first is passed over
    // and the second returns false with that text as the reason.
    const auto success = result.is_object() ? result.find("success") : result.end();
    if (success != result.end() && success->is_boolean() && success->get<bool>()) continue;
    if (error) {
      const auto reason = result.is_object() ? result.find("error") : result.end();
      *error = reason != result.end() && reason->is_string() ? reason->get<std::string>()
                                                             : std::string("the compositor refused the command");
    }
    return false;
  }
  return true;
}

}  // namespace pictova
