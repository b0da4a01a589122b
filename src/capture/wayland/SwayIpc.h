#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pictova {

// A connection to the IPC socket of sway (and of other compositors speaking the same i3 IPC
// protocol). Each message is the six bytes "i3-ipc", the payload's length and the message type
// (both 32-bit, little-endian here as on every machine the compositor runs on), then the
// payload; the reply has the same frame and holds JSON. The calls block, each with a deadline;
// the socket is closed with the object.
class SwayIpc {
 public:
  enum class MessageType : std::uint32_t {
    RunCommand = 0,
    GetWorkspaces = 1,
    Subscribe = 2,
    GetOutputs = 3,
    GetTree = 4,
    GetMarks = 5,
    GetBarConfig = 6,
    GetVersion = 7,
    GetBindingModes = 8,
    GetConfig = 9,
    SendTick = 10,
    GetBindingState = 12,
    GetInputs = 100,
    GetSeats = 101,
  };

  // Connects to the socket at the path (SWAYSOCK when empty). None, with the reason in `error`,
  // when there is no such socket or nothing listens on it.
  static std::unique_ptr<SwayIpc> connect(const std::string& socketPath, std::string* error);
  // Takes over a stream socket that is already connected (closed with the object).
  static std::unique_ptr<SwayIpc> adopt(int fd);
  ~SwayIpc();
  SwayIpc(const SwayIpc&) = delete;
  SwayIpc& operator=(const SwayIpc&) = delete;

  // Sends one message and waits for its reply, `seconds` at most for the whole exchange.
  // The reply's JSON text; none, with the reason, when the socket fails, the deadline passes or
  // the reply is not a frame of the same type.
  std::optional<std::string> request(MessageType type, std::string_view payload, std::string* error,
                                     double seconds = kDefaultSeconds);

  // RUN_COMMAND with one or more commands (separated by ';' or ','): true when the compositor
  // ran each of them. Otherwise false, with the compositor's own reason (or the socket's).
  bool runCommand(std::string_view commands, std::string* error, double seconds = kDefaultSeconds);

  static constexpr double kDefaultSeconds = 5.0;
  // Replies larger than this are refused (a tree of thousands of windows stays far below it).
  static constexpr std::uint32_t kMaxReplyBytes = 64u << 20;

 private:
  explicit SwayIpc(int fd);
  int fd_ = -1;
};

}  // namespace pictova
