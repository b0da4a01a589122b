#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/MainQueue.h"

namespace pictova {

// Writes bytes into a pipe another program reads, without blocking the main loop: the pipe is
// made non-blocking, and what it cannot take now goes when the loop says it is writable. The
// descriptor is taken over and always closed: when everything is written, when the reader goes
// away (no SIGPIPE reaches the program), or when the reader takes nothing for `stallSeconds`.
// Frees itself when done.
class PipeWriter {
 public:
  static constexpr double kStallSeconds = 10.0;

  static void start(int fd, std::shared_ptr<const std::vector<std::uint8_t>> bytes, MainQueue& queue,
                    double stallSeconds = kStallSeconds);

  ~PipeWriter();
  PipeWriter(const PipeWriter&) = delete;
  PipeWriter& operator=(const PipeWriter&) = delete;

 private:
  PipeWriter(int fd, std::shared_ptr<const std::vector<std::uint8_t>> bytes, MainQueue& queue, double stallSeconds);

  static int onWritable(int fd, unsigned condition, void* self);
  // True when there is nothing more to do: all written, or the pipe failed.
  bool writeSome();
  void armStallTimer();

  int fd_;
  std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
  std::size_t written_ = 0;
  MainQueue& queue_;
  double stallSeconds_;
  unsigned watch_ = 0;
  TimerHandle stall_;
};

}  // namespace pictova
