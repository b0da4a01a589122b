#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "capture/portal/GLibHandles.h"
#include "image/PixelBuffer.h"

typedef struct _GDBusConnection GDBusConnection;

namespace pictova {

// Screenshots through the desktop portal (org.freedesktop.portal.Screenshot), for the desktops
// that let no client read the screen itself: GNOME, KDE and any other with a screenshot portal.
//
// Threads: every call blocks until the portal answers or its deadline passes, and may be made
// from any thread. A grab waits on a main context of its own, pushed as the calling thread's
// default while it runs, so it neither runs nor needs the caller's main loop; an interactive
// grab waits while the user chooses, so call it off the main thread (a worker) and post the
// result back. Grabs from several threads at once are fine; one object is not shared between
// threads while a grab runs.
class PortalScreenshot {
 public:
  enum class Outcome {
    captured,
    cancelled,  // the user dismissed the portal's dialog: not an error
    // The portal ended the request without a picture ("other"): for a non-interactive grab the
    // desktop wants the user asked, so ask again interactively; some portals also end a
    // dismissed chooser this way.
    refused,
    failed,     // no portal, no answer in time, or a picture we could not read
  };

  // Whether the bus (the session bus when null) has the desktop portal with its Screenshot
  // interface, by reading that interface's version. The portal may be started by activation;
  // the answer comes within a few seconds. The reason in `error` when it has not.
  static bool available(GDBusConnection* bus, std::string* error);

  // Grabs through the portal on `bus` (the session bus, looked up at the first grab, when null).
  explicit PortalScreenshot(GDBusConnection* bus = nullptr);

  // Non-interactive: the whole screen as the desktop shows it (five seconds at most).
  // Interactive: the portal's own dialog, where the user may pick an area or window (five
  // minutes at most). Past its deadline the request is closed, which takes the dialog away.
  // The picture, or none with the outcome and a message for the user in `error`.
  std::optional<PixelBuffer> grab(bool interactive, std::string* error, Outcome* outcome = nullptr);

  // How long each kind of grab waits for the portal's answer.
  void setDeadlines(std::chrono::milliseconds quick, std::chrono::milliseconds interactive);

 private:
  portal::ObjectPtr<GDBusConnection> bus_;
  std::chrono::milliseconds quick_{5000};
  std::chrono::milliseconds interactive_{300000};
};

}  // namespace pictova
