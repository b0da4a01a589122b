#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "foundation/MainQueue.h"
#include "foundation/OnceCallback.h"

namespace pictova {

// Reads a pipe another program writes, to its end, without blocking the main loop. The
// descriptor is taken over and always closed. The completion runs once, from the loop, with the
// bytes, or with none when more than `maxBytes` come, when the writer sends nothing for
// `stallSeconds`, or when reading fails (each logged). Frees itself when done.
class PipeReader {
 public:
  using Completion = OnceCallback<std::optional<std::vector<std::uint8_t>>>;

  static void start(int fd, std::size_t maxBytes, double stallSeconds, MainQueue& queue, Completion completion);

  ~PipeReader();
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;

 private:
  PipeReader(int fd, std::size_t maxBytes, double stallSeconds, MainQueue& queue, Completion completion);

  static int onReadable(int fd, unsigned condition, void* self);
  // True when the pipe is done with: its end, too much, or an error; the completion has run.
  bool readSome();
  void armStallTimer();
  void finish(std::optional<std::vector<std::uint8_t>> bytes);

  int fd_;
  std::size_t maxBytes_;
  double stallSeconds_;
  MainQueue& queue_;
  Completion completion_;
  std::vector<std::uint8_t> bytes_;
  unsigned watch_ = 0;
  TimerHandle stall_;
};

}  // namespace pictova
