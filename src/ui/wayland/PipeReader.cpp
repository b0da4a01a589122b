/*
 * Collects a pipe's bytes on the main loop, with a descriptor watch and a stall timer running side
 * by side. Whichever sees the end first calls finish() and deletes the reader, and the destructor
 * closes the descriptor.
 */
#include "ui/wayland/PipeReader.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "foundation/Log.h"

namespace pictova {

void PipeReader::start(int fd, std::size_t maxBytes, double stallSeconds, MainQueue& queue, Completion completion) {
  // There is nothing to read or close, but the completion still waits for a later turn, so callers
  // can pass on a failed receive() unchecked.
  if (fd < 0) {
    queue.post([completion = std::move(completion)] { completion(std::nullopt); });
    return;
  }
  auto* reader = new PipeReader(fd, maxBytes, stallSeconds, queue, std::move(completion));
  reader->watch_ = g_unix_fd_add(fd, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                 reinterpret_cast<GUnixFDSourceFunc>(onReadable), reader);
  reader->armStallTimer();
}

PipeReader::PipeReader(int fd, std::size_t maxBytes, double stallSeconds, MainQueue& queue, Completion completion)
    : fd_(fd), maxBytes_(maxBytes), stallSeconds_(stallSeconds), queue_(queue), completion_(std::move(completion)) {
  // readSome() reads until the pipe has no more for now; on a blocking descriptor that last read
  // would hang the loop.
  const int flags = fcntl(fd_, F_GETFL);
  if (flags >= 0) fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
}

PipeReader::~PipeReader() {
  // Still set when the stall timer ends the reader; onReadable() clears it because GLib removes
  // that source itself.
  if (watch_) g_source_remove(watch_);
  close(fd_);
}

int PipeReader::onReadable(int, unsigned, void* self) {
  auto* reader = static_cast<PipeReader*>(self);
  const std::size_t before = reader->bytes_.size();
  if (reader->readSome()) {
    reader->watch_ = 0;  // removed by returning G_SOURCE_REMOVE
    delete reader;
    return G_SOURCE_REMOVE;
  }
  // Only new bytes restart the wait: with a limit of 5 seconds, a writer sending something every 4
  // seconds is not cut off.
  if (reader->bytes_.size() != before) reader->armStallTimer();
  return G_SOURCE_CONTINUE;
}

bool PipeReader::readSome() {
  std::uint8_t chunk[65536];
  for (;;) {
    const ssize_t count = read(fd_, chunk, sizeof chunk);
    if (count > 0) {
      // Checked before appending, so exactly maxBytes_ is accepted: with a cap of 10 and 8 held, 2
      // more fit and 3 end the read.
      if (bytes_.size() + std::size_t(count) > maxBytes_) {
        PLOG_WARNING("clipboard data larger than {} bytes: not read", maxBytes_);
        finish(std::nullopt);
        return true;
      }
      bytes_.insert(bytes_.end(), chunk, chunk + count);
    } else if (count == 0) {
      // Every write end is closed. A pipe that carried nothing gives an empty vector, not none.
      finish(std::move(bytes_));
      return true;
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      return false;
    } else {
      PLOG_WARNING("clipboard data could not be read: {}", std::strerror(errno));
      finish(std::nullopt);
      return true;
    }
  }
}

void PipeReader::armStallTimer() {
  stall_ = queue_.postAfter(stallSeconds_, [this] {
    PLOG_WARNING("clipboard data stopped coming after {} bytes: the program offering it sent nothing for {} seconds",
                 bytes_.size(), stallSeconds_);
    finish(std::nullopt);
    delete this;
  });
}

void PipeReader::finish(std::optional<std::vector<std::uint8_t>> bytes) { completion_(std::move(bytes)); }

}  // namespace pictova
