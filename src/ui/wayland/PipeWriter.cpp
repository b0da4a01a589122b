/*
 * Sends a shared buffer down a pipe: start() writes what fits at once, and a watch on the main
 * loop sends the rest. written_ carries the progress between turns, and a change in it restarts
 * the stall timer. Closing the descriptor in the destructor is what tells the reader that the data
 * has ended.
 */
#include "ui/wayland/PipeWriter.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "foundation/Log.h"

namespace pictova {
namespace {

// write() with SIGPIPE held back on this thread: a reader that went away gives EPIPE and never
// the signal that would end the program. A SIGPIPE this write raised is taken off the queue again.
ssize_t writeWithoutSigpipe(int fd, const std::uint8_t* data, std::size_t size) {
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  sigset_t pending;
  // Looked up before the write: a SIGPIPE already pending is not ours to remove, and a second one
  // would merge with it.
  sigpending(&pending);
  const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  const ssize_t result = write(fd, data, size);
  // sigtimedwait() below can change errno, which writeSome() still needs to tell a full pipe from
  // a failed one.
  const int writeError = errno;
  if (result < 0 && writeError == EPIPE && !alreadyPending) {
    // A zero timeout only polls, so this cannot block; the loop repeats only when another signal
    // interrupts it.
    const timespec now{0, 0};
    while (sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  // Restored only after our signal is taken; unblocking earlier would deliver it.
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = writeError;
  return result;
}

}  // namespace

void PipeWriter::start(int fd, std::shared_ptr<const std::vector<std::uint8_t>> bytes, MainQueue& queue,
                       double stallSeconds) {
  if (fd < 0) return;
  auto* writer = new PipeWriter(fd, std::move(bytes), queue, stallSeconds);
  if (writer->writeSome()) {
    delete writer;
    return;
  }
  writer->watch_ = g_unix_fd_add(fd, G_IO_OUT, reinterpret_cast<GUnixFDSourceFunc>(onWritable), writer);
  writer->armStallTimer();
}

PipeWriter::PipeWriter(int fd, std::shared_ptr<const std::vector<std::uint8_t>> bytes, MainQueue& queue,
                       double stallSeconds)
    : fd_(fd), bytes_(std::move(bytes)), queue_(queue), stallSeconds_(stallSeconds) {
  const int flags = fcntl(fd_, F_GETFL);
  if (flags >= 0) fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
}

PipeWriter::~PipeWriter() {
  if (watch_) g_source_remove(watch_);
  close(fd_);
}

int PipeWriter::onWritable(int, unsigned, void* self) {
  auto* writer = static_cast<PipeWriter*>(self);
  const std::size_t before = writer->written_;
  if (writer->writeSome()) {
    writer->watch_ = 0;  // removed by returning G_SOURCE_REMOVE
    delete writer;
    return G_SOURCE_REMOVE;
  }
  if (writer->written_ != before) writer->armStallTimer();
  return G_SOURCE_CONTINUE;
}

bool PipeWriter::writeSome() {
  // Null or empty data is finished at once, so the stall timer, which reads bytes_, is never armed
  // without a buffer.
  const std::size_t size = bytes_ ? bytes_->size() : 0;
  while (written_ < size) {
    // Continues where the last write stopped: if a pipe takes 65536 of 100000 bytes, the next call
    // offers the remaining 34464 from offset 65536.
    const ssize_t count = writeWithoutSigpipe(fd_, bytes_->data() + written_, size - written_);
    if (count > 0) {
      written_ += std::size_t(count);
    } else if (count < 0 && errno == EINTR) {
      continue;
    } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return false;
    } else {
      // EPIPE: the reader closed its end early, which a paste may do once it has what it needs.
      PLOG_DEBUG("clipboard transfer ended after {} of {} bytes: {}", written_, size,
                 count < 0 ? std::strerror(errno) : "nothing written");
      return true;
    }
  }
  return true;
}

void PipeWriter::armStallTimer() {
  stall_ = queue_.postAfter(stallSeconds_, [this] {
    PLOG_WARNING("clipboard transfer stopped: the reader took nothing for {} seconds ({} of {} bytes sent)",
                 stallSeconds_, written_, bytes_->size());
    delete this;
  });
}

}  // namespace pictova
