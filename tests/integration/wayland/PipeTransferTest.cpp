// The pipes the Wayland clipboard moves data through, on real pipes and the real main loop.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>

#include "foundation/GLibMainQueue.h"
#include "support/TestEnvironment.h"
#include "ui/wayland/PipeReader.h"
#include "ui/wayland/PipeWriter.h"

namespace pictova::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::shared_ptr<const Bytes> bytes(std::size_t size) {
  auto data = std::make_shared<Bytes>(size);
  for (std::size_t i = 0; i < size; ++i) (*data)[i] = std::uint8_t(i * 31 + i / 4096);
  return data;
}

bool closed(int fd) { return fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

// Whether every write end of the pipe is closed (its read end hangs up).
bool writerGone(int readEnd) {
  pollfd wait{readEnd, POLLIN, 0};
  return poll(&wait, 1, 0) == 1 && (wait.revents & POLLHUP);
}

TEST(PipeTransfer, TheReaderGetsEverythingOrNothingWithinItsCapAndDeadline) {
  struct Case {
    const char* name;
    std::size_t size;        // written through a PipeWriter
    bool writerStaysOpen;    // a second write end kept open: the data never ends
    std::size_t maxBytes;
    bool answered;           // with bytes; else with none
  };
  for (const Case& c : {Case{"megabytes, to the end", 3u << 20, false, 8u << 20, true},
                        Case{"nothing at all", 0, false, 1024, true},
                        Case{"more than the cap", 100000, false, 65536, false},
                        Case{"a writer that stops sending", 1000, true, 1u << 20, false}}) {
    SCOPED_TRACE(c.name);
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    const int stuck = c.writerStaysOpen ? dup(ends[1]) : -1;
    const auto data = bytes(c.size);
    std::optional<std::optional<Bytes>> result;
    PipeReader::start(ends[0], c.maxBytes, 0.3, GLibMainQueue::shared(),
                      [&](std::optional<Bytes> got) { result = std::move(got); });
    PipeWriter::start(ends[1], data, GLibMainQueue::shared());
    EXPECT_FALSE(result) << "answered before the loop turned";
    ASSERT_TRUE(runMainLoopUntil([&] { return result.has_value(); }));
    ASSERT_EQ(result->has_value(), c.answered);
    if (c.answered) {
      EXPECT_EQ(**result, *data);
    }
    EXPECT_TRUE(closed(ends[0]));
    if (stuck >= 0) close(stuck);
    // The writer is done too (for the capped read, once the reader's end closed).
    EXPECT_TRUE(runMainLoopUntil([&] { return closed(ends[1]); }));
  }
}

TEST(PipeTransfer, AWriterWhoseReaderLeavesOrStopsReadingClosesWithoutASignal) {
  struct sigaction disposition {};
  ASSERT_EQ(sigaction(SIGPIPE, nullptr, &disposition), 0);
  ASSERT_EQ(disposition.sa_handler, SIG_DFL) << "SIGPIPE would not end the test program";
  LogCapture log;

  // The reader is gone before a byte is written: EPIPE, and the program lives on.
  int gone[2];
  ASSERT_EQ(pipe2(gone, O_CLOEXEC), 0);
  close(gone[0]);
  PipeWriter::start(gone[1], bytes(1000), GLibMainQueue::shared());
  EXPECT_TRUE(closed(gone[1]));
  sigset_t pending;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));

  // The reader takes nothing: the writer fills the pipe, waits, and gives up after its deadline.
  int stalled[2];
  ASSERT_EQ(pipe2(stalled, O_CLOEXEC), 0);
  PipeWriter::start(stalled[1], bytes(4u << 20), GLibMainQueue::shared(), 0.3);
  EXPECT_FALSE(writerGone(stalled[0])) << "still waiting for the reader";
  EXPECT_TRUE(runMainLoopUntil([&] { return writerGone(stalled[0]); }));
  EXPECT_EQ(log.linesContaining("the reader took nothing for 0.3 seconds").size(), 1u);
  close(stalled[0]);
}

}  // namespace
}  // namespace pictova::testing
