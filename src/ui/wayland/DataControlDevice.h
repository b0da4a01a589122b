#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pictova {

class MainQueue;

// What we put on the clipboard: the data of each type offered, in the order offered.
using ClipboardOfferings = std::vector<std::pair<std::string, std::shared_ptr<const std::vector<std::uint8_t>>>>;

// One seat's clipboard selection through the wlroots data control protocol, on a connection of
// its own to the compositor, served from the main loop. It tracks what the selection holds, puts
// our data on it (answering every paste from the loop, without blocking), and hands out the
// selection's data through pipes.
class DataControlDevice {
 public:
  // Connects to the compositor named (a socket name or path; WAYLAND_DISPLAY when empty) and
  // waits for its globals and its clipboard's content (two seconds at most for each answer).
  // None, with the reason, when there is no compositor, no seat, or no data control.
  static std::unique_ptr<DataControlDevice> connect(const std::string& displayName, MainQueue& queue,
                                                    std::string* error);
  ~DataControlDevice();
  DataControlDevice(const DataControlDevice&) = delete;
  DataControlDevice& operator=(const DataControlDevice&) = delete;

  // Puts the offerings on the clipboard in place of what we had there. False when the
  // connection is gone.
  bool offer(ClipboardOfferings offerings);
  // True while the clipboard holds our offerings (nobody took it since).
  bool ownsSelection() const;
  // The types the clipboard's content comes in, ours while we hold it; empty when it is empty.
  std::vector<std::string> selectionTypes() const;
  // A pipe that the content of that type will be written into (its read end, ours to close);
  // -1 when the clipboard does not hold that type or the connection is gone.
  int receive(const std::string& mimeType);

  // Keeps the device serving what it put on the clipboard after its owner is gone, for as long
  // as the program runs and nobody else takes the clipboard; then it is freed.
  static void keepServing(std::unique_ptr<DataControlDevice> device);

  struct Wayland;  // the compositor's objects, in the .cpp

 private:
  explicit DataControlDevice(std::unique_ptr<Wayland> wayland);
  std::unique_ptr<Wayland> wayland_;
};

}  // namespace pictova
