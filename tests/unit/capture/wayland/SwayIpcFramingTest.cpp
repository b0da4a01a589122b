// The i3 IPC framing over a socket pair, where the far end plays the compositor: what we send,
// and the replies that must be read whole or refused.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "capture/wayland/SwayIpc.h"

namespace pictova {
namespace {

// Each test joins a SwayIpc to a FakeCompositorEnd, scripts the far end's answer and then makes a
// request. The far end's thread reads the whole request before it writes, so answer() has to be
// called before the request that waits for it. One test compares the request's bytes, one table
// feeds whole, split, malformed, cut-off and absent replies to request(), and another feeds JSON
// results to runCommand(). This helper writes length and type as given, which lets a header
// disagree with its body.
std::string frame(std::string_view magic, std::uint32_t length, std::uint32_t type, std::string_view body) {
  std::string bytes(magic);
  // The low byte goes first whatever the host's byte order: a length of 11 becomes 0b 00 00 00.
  for (std::uint32_t value : {length, type})
    for (int i = 0; i < 4; ++i) bytes.push_back(char((value >> (8 * i)) & 0xff));
  bytes.append(body);
  return bytes;
}

std::string reply(std::uint32_t type, std::string_view body) {
  return frame("i3-ipc", std::uint32_t(body.size()), type, body);
}

// The far end of the pair: reads the request's frame, then writes its reply in the chunks
// given (each a separate write after a pause, so that the reader sees short reads), then
// closes when asked to.
class FakeCompositorEnd {
 public:
  // Takes over the descriptor, which is closed either by the answering thread or by the
  // destructor.
  explicit FakeCompositorEnd(int fd) : fd_(fd) {}
  ~FakeCompositorEnd() {
    // The join comes before the close because the thread still uses fd_, and destroying a joinable
    // std::thread would end the program.
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }

  void answer(std::vector<std::string> chunks, bool closeAfter) {
    // The chunks are moved into the thread's own closure, since the parameter is gone once
    // answer() returns.
    thread_ = std::thread([this, chunks = std::move(chunks), closeAfter] {
      received_ = readRequest();
      for (const std::string& chunk : chunks) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (write(fd_, chunk.data(), chunk.size()) != ssize_t(chunk.size())) return;
      }
      // Without this close the near end sees silence and not an end of stream, which is what
      // separates the "closed" cases from the one that runs out of time.
      if (closeAfter) {
        close(fd_);
        fd_ = -1;
      }
    });
  }

  std::string received() {
    // Joining also makes the thread's write to received_ visible here, so no lock is needed. A
    // second call finds nothing to join and returns the same bytes.
    if (thread_.joinable()) thread_.join();
    return received_;
  }

 private:
  // Reads until the 14 header bytes (6 magic, 4 length, 4 type) and the payload they announce are
  // in; a 6-byte payload ends the loop at 20. The size is tested first because length() indexes
  // bytes 6 to 9. On end of stream or an error it returns what has come so far.
  std::string readRequest() {
    std::string bytes;
    char buffer[256];
    // The header tells how much payload follows.
    while (bytes.size() < 14 || bytes.size() < 14 + length(bytes)) {
      const ssize_t got = read(fd_, buffer, sizeof(buffer));
      if (got <= 0) break;
      bytes.append(buffer, std::size_t(got));
    }
    return bytes;
  }
  static std::uint32_t length(const std::string& bytes) {
    std::uint32_t value = 0;
    // The step through uint8_t matters where char is signed: 0x80 would otherwise widen to
    // 0xffffff80 and spoil the higher bytes.
    for (int i = 0; i < 4; ++i) value |= std::uint32_t(std::uint8_t(bytes[6 + i])) << (8 * i);
    return value;
  }

  int fd_;
  std::thread thread_;
  std::string received_;
};

// Members go in reverse order, so far joins its thread while ipc may still hold the other end
// open. A test that calls answer() must therefore also send a request, or that join could wait
// forever.
struct Exchange {
  std::unique_ptr<SwayIpc> ipc;
  std::unique_ptr<FakeCompositorEnd> far;
};

Exchange makeExchange() {
  int fds[2];
  // On failure both pointers stay null, which is why the tests assert ipc first.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return {};
  return {SwayIpc::adopt(fds[0]), std::make_unique<FakeCompositorEnd>(fds[1])};
}

TEST(SwayIpcFramingTest, TheRequestIsMagicLittleEndianLengthAndTypeThenThePayload) {
  auto exchange = makeExchange();
  ASSERT_TRUE(exchange.ipc);
  exchange.far->answer({reply(0, R"([{"success":true}])")}, false);
  std::string error;
  const auto body = exchange.ipc->request(SwayIpc::MessageType::RunCommand, "nop ü", &error);
  ASSERT_TRUE(body) << error;
  EXPECT_EQ(*body, R"([{"success":true}])");
  // "nop ü" is six bytes in UTF-8; type 0.
  EXPECT_EQ(exchange.far->received(), std::string("i3-ipc\x06\0\0\0\0\0\0\0nop \xc3\xbc", 20));
}

struct ReplyCase {
  const char* name;
  std::vector<std::string> chunks;
  bool closeAfter;
  bool read;              // the body comes back
  const char* reasonHas;  // otherwise the reason names this
};

class SwayIpcReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(SwayIpcReplyTest, ARepliesFrameIsReadWholeOrRefused) {
  const ReplyCase& c = GetParam();
  auto exchange = makeExchange();
  ASSERT_TRUE(exchange.ipc);
  exchange.far->answer(c.chunks, c.closeAfter);
  std::string error;
  const auto body = exchange.ipc->request(SwayIpc::MessageType::GetVersion, "", &error, 2.0);
  if (c.read) {
    ASSERT_TRUE(body) << error;
    EXPECT_EQ(*body, R"({"major":1})");
  } else {
    EXPECT_FALSE(body);
    EXPECT_NE(error.find(c.reasonHas), std::string::npos) << error;
  }
}

// The type must be the one GetVersion expects. The body is 11 bytes, so the whole frame is 25.
const std::string kVersion = reply(7, R"({"major":1})");

std::vector<std::string> byteByByte(const std::string& bytes) {
  std::vector<std::string> chunks;
  // The arguments are a count and a character, giving one-byte strings; with a pause before each,
  // 25 of them take at least 125 ms.
  for (char b : bytes) chunks.emplace_back(1, b);
  return chunks;
}

// The closed cases send 9 of the 14 header bytes, and 23 of the frame's 25 bytes. The oversized
// case sends no body and keeps the socket open, so the refusal has to come from the header alone.
INSTANTIATE_TEST_SUITE_P(
    Replies, SwayIpcReplyTest,
    ::testing::Values(
        ReplyCase{"Whole", {kVersion}, false, true, ""},
        ReplyCase{"OneByteAtATime", byteByByte(kVersion), false, true, ""},
        ReplyCase{"SplitInsideTheHeaderAndTheBody", {kVersion.substr(0, 3), kVersion.substr(3, 8), kVersion.substr(11)},
                  true, true, ""},
        ReplyCase{"WrongMagic", {frame("i4-ipc", 11, 7, R"({"major":1})")}, false, false, "magic"},
        ReplyCase{"AnotherMessagesType", {reply(4, R"({"major":1})")}, false, false, "type 4"},
        ReplyCase{"ClosedInsideTheHeader", {kVersion.substr(0, 9)}, true, false, "closed"},
        ReplyCase{"ClosedInsideTheBody", {kVersion.substr(0, kVersion.size() - 2)}, true, false, "closed"},
        ReplyCase{"LengthBeyondTheLimit", {frame("i3-ipc", SwayIpc::kMaxReplyBytes + 1, 7, "")}, false, false,
                  "too large"},
        ReplyCase{"NoReplyBeforeTheDeadline", {}, false, false, "in time"}),
    [](const auto& info) { return std::string(info.param.name); });

struct CommandCase {
  const char* name;
  std::string body;
  bool ran;
  const char* reasonHas;
};

class SwayIpcCommandTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(SwayIpcCommandTest, EveryCommandMustSucceed) {
  const CommandCase& c = GetParam();
  auto exchange = makeExchange();
  ASSERT_TRUE(exchange.ipc);
  // The far end does not interpret the commands; the scripted body alone decides the outcome.
  exchange.far->answer({reply(0, c.body)}, false);
  std::string error;
  EXPECT_EQ(exchange.ipc->runCommand("nop; nop", &error), c.ran) << error;
  if (!c.ran) {
    EXPECT_NE(error.find(c.reasonHas), std::string::npos) << error;
  }
}

// One refused command fails the whole call even after a success. The compositor's own error text
// is expected in the reason when there is one, and an empty list counts as a failure, not as
// nothing having gone wrong.
INSTANTIATE_TEST_SUITE_P(
    Results, SwayIpcCommandTest,
    ::testing::Values(CommandCase{"AllSucceeded", R"([{"success":true},{"success":true}])", true, ""},
                      CommandCase{"SecondRefused",
                                  R"([{"success":true},{"success":false,"parse_error":true,"error":"Unknown/invalid command 'x'"}])",
                                  false, "Unknown/invalid command"},
                      CommandCase{"RefusedWithoutReason", R"([{"success":false}])", false, "refused"},
                      CommandCase{"NotJson", "[{\"success\":tr", false, "not a list"},
                      CommandCase{"EmptyList", "[]", false, "not a list"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pictova
