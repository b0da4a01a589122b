#pragma once

#include <functional>
#include <string>

struct wl_display;
typedef struct _GSource GSource;

namespace pictova {

// Reads and dispatches a Wayland connection's events on the default GLib main context: the
// socket is polled with the loop's other sources, events are read only when it is readable and
// dispatched on the main thread, and what requests are waiting is flushed before each poll.
// Nothing here blocks. When the connection breaks (the compositor quit, or a protocol error)
// `onBroken` runs once with the reason, from the loop; the source stops then.
class WaylandEventSource {
 public:
  WaylandEventSource(wl_display* display, std::function<void(const std::string&)> onBroken);
  ~WaylandEventSource();
  WaylandEventSource(const WaylandEventSource&) = delete;
  WaylandEventSource& operator=(const WaylandEventSource&) = delete;

  // Sends the requests made so far; what the socket cannot take now goes as soon as it can.
  // False when the connection is broken.
  bool flush();

  struct Source;  // the GSource, in the .cpp

 private:
  Source* source_;
};

}  // namespace pictova
