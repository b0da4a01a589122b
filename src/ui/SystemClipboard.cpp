/*
 * Puts an image or text on the desktop's clipboard by building a ClipboardOffer and installing it,
 * and reads the clipboard back through an asynchronous ClipboardOpenRequest. Each operation looks
 * the clipboard up afresh, so a missing display is met at the time of use: the writes log and
 * return false, a read completes with an empty ClipboardOpenContent, and the store before quitting
 * does nothing.
 */
#include "ui/SystemClipboard.h"

#include <gtk/gtk.h>

#include "foundation/Log.h"
#include "foundation/MainQueue.h"
#include "ui/ClipboardOffer.h"
#include "ui/ClipboardOpenRequest.h"

namespace pictova {
namespace {

GtkClipboard* desktopClipboard() {
  GdkDisplay* display = gdk_display_get_default();
  return display ? gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD) : nullptr;
}

}  // namespace

SystemClipboard::SystemClipboard(MainQueue& queue) : queue_(queue), cancellable_(g_cancellable_new()) {}

SystemClipboard::~SystemClipboard() {
  // The guard goes before the cancel, so that whatever the cancel sets off already finds this
  // object marked as gone.
  guard_.invalidate();
  g_cancellable_cancel(cancellable_.get());
}

bool SystemClipboard::writeImage(const ClipboardImage& image) {
  GtkClipboard* clipboard = desktopClipboard();
  if (!clipboard) {
    PLOG_ERROR("no display: the image cannot go to the clipboard");
    return false;
  }
  auto png = clipboardPNG(image);
  // Without a PNG nothing is installed, so what was on the clipboard stays there.
  if (!png) return false;
  if (!ClipboardOffer::install(clipboard, ClipboardOffer::forImage(std::move(png)))) {
    PLOG_ERROR("unable to take the clipboard for an image");
    return false;
  }
  return true;
}

bool SystemClipboard::writeText(const std::string& text) {
  GtkClipboard* clipboard = desktopClipboard();
  if (!clipboard || !ClipboardOffer::install(clipboard, ClipboardOffer::forText(text))) {
    PLOG_ERROR("unable to put text on the clipboard");
    return false;
  }
  return true;
}

void SystemClipboard::readForOpening(OnceCallback<ClipboardOpenContent> completion) {
  // GTK answers at once when the clipboard is ours; start on the next turn so that the caller
  // always hears back later.
  queue_.post(guard_.wrap([this, completion = std::move(completion)]() mutable {
    GtkClipboard* clipboard = desktopClipboard();
    if (!clipboard) {
      completion(ClipboardOpenContent{});
      return;
    }
    ClipboardOpenRequest::start(clipboard, cancellable_.get(), guard_.token(), std::move(completion));
  }));
}

void SystemClipboard::storeBeforeQuit() {
  if (GtkClipboard* clipboard = desktopClipboard()) gtk_clipboard_store(clipboard);
}

}  // namespace pictova
