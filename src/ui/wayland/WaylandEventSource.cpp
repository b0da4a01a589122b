#include "ui/wayland/WaylandEventSource.h"

#include <glib.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "foundation/Log.h"

namespace pictova {

struct WaylandEventSource::Source {
  GSource base;  // first: GLib hands us this pointer
  wl_display* display;
  GPollFD poll;
  // Between wl_display_prepare_read() and read_events() or cancel_read(): every prepare is
  // answered by exactly one of them, even when GLib skips a check on a busy turn.
  bool reading;
  bool broken;
  std::function<void(const std::string&)>* onBroken;
};

namespace {

using Source = WaylandEventSource::Source;

std::string connectionError(wl_display* display) {
  const int error = wl_display_get_error(display);
  if (error == EPROTO) {
    const wl_interface* interface = nullptr;
    const std::uint32_t code = wl_display_get_protocol_error(display, &interface, nullptr);
    return "the compositor reported protocol error " + std::to_string(code) + " on " +
           (interface ? interface->name : "an unknown object");
  }
  return error ? std::strerror(error) : "the connection closed";
}

// Flushes; when the socket is full the rest waits for it to be writable.
void flushDisplay(Source* s) {
  if (s->broken) return;
  const bool waiting = wl_display_flush(s->display) < 0;
  if (waiting && errno != EAGAIN) {
    s->broken = true;
    return;
  }
  s->poll.events = G_IO_IN | G_IO_ERR | G_IO_HUP | (waiting ? G_IO_OUT : 0);
}

gboolean prepare(GSource* base, gint* timeout) {
  auto* s = reinterpret_cast<Source*>(base);
  *timeout = -1;
  if (s->broken) return TRUE;
  if (!s->reading) {
    // Events already read but not dispatched come first.
    if (wl_display_prepare_read(s->display) != 0) return TRUE;
    s->reading = true;
  }
  flushDisplay(s);
  return s->broken;
}

gboolean check(GSource* base) {
  auto* s = reinterpret_cast<Source*>(base);
  const auto seen = s->poll.revents;
  bool ready = false;
  if (s->reading) {
    s->reading = false;
    if (seen & G_IO_IN) {
      if (wl_display_read_events(s->display) < 0) s->broken = true;
      ready = true;
    } else {
      wl_display_cancel_read(s->display);
    }
  }
  if (seen & G_IO_OUT) flushDisplay(s);
  // A hang-up with nothing left to read: the compositor is gone.
  if ((seen & (G_IO_ERR | G_IO_HUP)) && !(seen & G_IO_IN)) s->broken = true;
  return ready || s->broken;
}

gboolean dispatch(GSource* base, GSourceFunc, gpointer) {
  auto* s = reinterpret_cast<Source*>(base);
  if (!s->broken && wl_display_dispatch_pending(s->display) < 0) s->broken = true;
  if (!s->broken) {
    // Handlers may have made requests.
    flushDisplay(s);
    if (!s->broken) return G_SOURCE_CONTINUE;
  }
  auto onBroken = std::move(*s->onBroken);
  *s->onBroken = nullptr;
  if (onBroken) onBroken(connectionError(s->display));
  return G_SOURCE_REMOVE;
}

void finalize(GSource* base) {
  auto* s = reinterpret_cast<Source*>(base);
  if (s->reading) wl_display_cancel_read(s->display);
  s->reading = false;
  delete s->onBroken;
}

GSourceFuncs kFuncs{prepare, check, dispatch, finalize, nullptr, nullptr};

}  // namespace

WaylandEventSource::WaylandEventSource(wl_display* display, std::function<void(const std::string&)> onBroken)
    : source_(reinterpret_cast<Source*>(g_source_new(&kFuncs, sizeof(Source)))) {
  source_->display = display;
  source_->poll = GPollFD{wl_display_get_fd(display), G_IO_IN | G_IO_ERR | G_IO_HUP, 0};
  source_->reading = false;
  source_->broken = false;
  source_->onBroken = new std::function<void(const std::string&)>(std::move(onBroken));
  g_source_set_name(&source_->base, "pictova: Wayland events");
  g_source_add_poll(&source_->base, &source_->poll);
  g_source_attach(&source_->base, nullptr);
}

WaylandEventSource::~WaylandEventSource() {
  g_source_destroy(&source_->base);
  g_source_unref(&source_->base);
}

bool WaylandEventSource::flush() {
  flushDisplay(source_);
  // A break found here is reported from the loop, where the owner may react to it.
  if (source_->broken) g_main_context_wakeup(g_source_get_context(&source_->base));
  return !source_->broken;
}

}  // namespace pictova
