/*
 * Reads and sets the Wayland clipboard over a display connection of its own, through the wlr
 * data-control protocol, so no window is needed. Connecting binds the seat and the manager, makes
 * the device and waits twice for the compositor before the event source takes over. The listeners
 * and the methods share one Wayland struct: an incoming offer gathers its types in the announced
 * map until a selection event makes it current, while content of ours is served from memory for as
 * long as its source lives. Reading hands back a pipe, filled by the compositor's side or straight
 * from our own bytes.
 */
#include "ui/wayland/DataControlDevice.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <string_view>
#include <wayland-client.h>

#include "foundation/Log.h"
#include "foundation/MainQueue.h"
#include "ui/wayland/PipeWriter.h"
#include "ui/wayland/WaylandEventSource.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace pictova {

// Applies to each of the two round trips in connect(), which can together block the caller for
// about 4 seconds.
constexpr double kConnectSeconds = 2.0;

// The listeners get this struct's address as their user data, so it has to stay where it was made
// until the proxies are gone.
struct DataControlDevice::Wayland {
  explicit Wayland(MainQueue& q) : queue(q) {}
  ~Wayland();

  MainQueue& queue;
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_seat* seat = nullptr;
  zwlr_data_control_manager_v1* manager = nullptr;
  zwlr_data_control_device_v1* device = nullptr;
  std::unique_ptr<WaylandEventSource> events;
  // Set when the event source reports a failure and not reset; offering and reading are refused
  // from then on.
  bool broken = false;

  // Offers announced whose selection event has not come yet, with their types so far.
  std::map<zwlr_data_control_offer_v1*, std::vector<std::string>> announced;
  // What the clipboard holds now, when another client's (or our source, seen from outside).
  zwlr_data_control_offer_v1* selection = nullptr;
  // Not consulted while source is set: selectionTypes() then answers from offerings.
  std::vector<std::string> selectionTypes;

  // Our content on the clipboard, while it is there.
  zwlr_data_control_source_v1* source = nullptr;
  // Goes with source: offer() replaces the two together and loseSelection() clears both.
  ClipboardOfferings offerings;
  // Runs when our content leaves the clipboard or the connection breaks.
  std::function<void()> onSelectionLost;

  // Also runs when we hold no source, as when the seat goes away, and still calls the handler. The
  // handler comes last, so it already sees ownsSelection() as false.
  void loseSelection() {
    if (source) zwlr_data_control_source_v1_destroy(source);
    source = nullptr;
    offerings.clear();
    if (onSelectionLost) onSelectionLost();
  }

  // A null offer means an empty clipboard: the old offer is destroyed and the type list stays
  // empty. An offer announced with two types brings both along.
  void takeSelection(zwlr_data_control_offer_v1* offer) {
    if (selection && selection != offer) zwlr_data_control_offer_v1_destroy(selection);
    selection = offer;
    selectionTypes.clear();
    // The entry must leave announced once the offer is the selection, or the destructor would
    // destroy the same offer twice.
    if (auto found = announced.find(offer); offer && found != announced.end()) {
      selectionTypes = std::move(found->second);
      announced.erase(found);
    }
  }

  // The primary selection can be empty, which arrives as a null offer.
  void dropOffer(zwlr_data_control_offer_v1* offer) {
    if (!offer) return;
    announced.erase(offer);
    zwlr_data_control_offer_v1_destroy(offer);
  }
};

// The event source goes first, so that no event is delivered into a half-destroyed struct, and the
// display last, because the proxies belong to it. The null checks let connect() give up at any
// stage and leave the cleanup to this destructor.
DataControlDevice::Wayland::~Wayland() {
  events.reset();
  for (auto& [offer, types] : announced) zwlr_data_control_offer_v1_destroy(offer);
  if (selection) zwlr_data_control_offer_v1_destroy(selection);
  if (source) zwlr_data_control_source_v1_destroy(source);
  if (device) zwlr_data_control_device_v1_destroy(device);
  if (manager) zwlr_data_control_manager_v1_destroy(manager);
  if (seat) wl_seat_destroy(seat);
  if (registry) wl_registry_destroy(registry);
  if (display) wl_display_disconnect(display);
}

namespace {

using Wayland = DataControlDevice::Wayland;

bool fail(std::string* error, std::string reason) {
  if (error) *error = std::move(reason);
  return false;
}

// Waits for the compositor to answer everything asked so far; only while connecting, before
// the connection joins the main loop.
bool roundtrip(wl_display* display, double seconds) {
  // The compositor handles requests in order, so the answer to this sync arrives after the events
  // caused by the requests before it.
  bool answered = false;
  wl_callback* callback = wl_display_sync(display);
  static const wl_callback_listener listener{
      [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }};
  wl_callback_add_listener(callback, &listener, &answered);
  // One deadline for the whole loop: if 1500 of 2000 ms have passed, the next poll waits 500 ms at
  // most.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  bool ok = true;
  while (ok && !answered) {
    // Non-zero means events are already queued. They have to be dispatched before a read can be
    // prepared, and one of them may be the answer.
    if (wl_display_prepare_read(display) != 0) {
      ok = wl_display_dispatch_pending(display) >= 0;
      continue;
    }
    // Unsent requests would never be answered, so they go out before the wait. EAGAIN only means
    // the socket is full for now. A prepared read must end in a read or a cancel, hence the cancel
    // on each way out.
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
      wl_display_cancel_read(display);
      ok = false;
      break;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd wait{wl_display_get_fd(display), POLLIN, 0};
    if (left <= 0 || poll(&wait, 1, int(left)) <= 0) {
      wl_display_cancel_read(display);
      ok = false;
      break;
    }
    // Reading only queues the events; the dispatch runs the listeners, among them the one that
    // sets answered.
    ok = wl_display_read_events(display) >= 0 && wl_display_dispatch_pending(display) >= 0;
  }
  // Needed after a timeout too: the listener's data points at answered on this stack, which a late
  // reply must not reach.
  wl_callback_destroy(callback);
  return ok && answered;
}

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
  auto* w = static_cast<Wayland*>(data);
  const std::string_view kind(interface);
  if (kind == wl_seat_interface.name && !w->seat) {
    // The first seat: the one a desktop session has.
    w->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (kind == zwlr_data_control_manager_v1_interface.name && !w->manager) {
    // Binding above the advertised version is a protocol error, and the listeners here cover
    // version 2: an advertised 1 binds 1, an advertised 3 binds 2.
    w->manager = static_cast<zwlr_data_control_manager_v1*>(wl_registry_bind(
        registry, name, &zwlr_data_control_manager_v1_interface, std::min<std::uint32_t>(version, 2)));
  }
}

// Has to exist though it does nothing, since libwayland aborts on a null listener entry. Loss of
// the seat is handled by the device's finished event.
void onGlobalRemoved(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener{onGlobal, onGlobalRemoved};

// Types normally come before the selection event and collect in announced; one that comes after it
// is added to the current selection.
const zwlr_data_control_offer_v1_listener kOfferListener{
    [](void* data, zwlr_data_control_offer_v1* offer, const char* mimeType) {
      auto* w = static_cast<Wayland*>(data);
      if (!mimeType) return;
      if (auto found = w->announced.find(offer); found != w->announced.end()) {
        found->second.emplace_back(mimeType);
      } else if (offer == w->selection) {
        w->selectionTypes.emplace_back(mimeType);
      }
    },
};

const zwlr_data_control_device_v1_listener kDeviceListener{
    // data_offer: a new offer; its types follow.
    [](void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
      auto* w = static_cast<Wayland*>(data);
      // Creates the empty entry that the offer's type events look for.
      w->announced[offer];
      zwlr_data_control_offer_v1_add_listener(offer, &kOfferListener, w);
    },
    // selection
    [](void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
      static_cast<Wayland*>(data)->takeSelection(offer);
    },
    // finished: the seat is gone, and with it this clipboard.
    [](void* data, zwlr_data_control_device_v1*) {
      auto* w = static_cast<Wayland*>(data);
      PLOG_WARNING("the Wayland seat's clipboard went away");
      // The cleared pointer makes offer() refuse and keeps the destructor from destroying the
      // device again; broken stays false, as the connection itself still works.
      zwlr_data_control_device_v1_destroy(w->device);
      w->device = nullptr;
      w->takeSelection(nullptr);
      w->loseSelection();
    },
    // primary_selection: not a clipboard we use.
    [](void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
      static_cast<Wayland*>(data)->dropOffer(offer);
    },
};

const zwlr_data_control_source_v1_listener kSourceListener{
    // send: someone pastes; write the type asked for into the descriptor.
    [](void* data, zwlr_data_control_source_v1* source, const char* mimeType, std::int32_t fd) {
      auto* w = static_cast<Wayland*>(data);
      const std::string_view asked(mimeType ? mimeType : "");
      auto found = std::find_if(w->offerings.begin(), w->offerings.end(),
                                [&](const auto& offering) { return offering.first == asked; });
      if (source != w->source || found == w->offerings.end()) {
        PLOG_DEBUG("the clipboard was asked for {}, which we do not offer", log::quoted(asked));
        // Closing without writing shows the reader an end of data instead of leaving it waiting.
        close(fd);
        return;
      }
      PipeWriter::start(fd, found->second, w->queue);
    },
    // cancelled: another client took the clipboard. (A source we replaced was destroyed then,
    // so this is always the current one.)
    [](void* data, zwlr_data_control_source_v1* source) {
      auto* w = static_cast<Wayland*>(data);
      if (source != w->source) return;
      PLOG_DEBUG("another program took the clipboard");
      w->loseSelection();
    },
};

// Holds devices whose owner has let go of them while their content is still on the clipboard.
std::vector<std::unique_ptr<DataControlDevice>>& keptDevices() {
  static std::vector<std::unique_ptr<DataControlDevice>> devices;
  return devices;
}

}  // namespace

DataControlDevice::DataControlDevice(std::unique_ptr<Wayland> wayland) : wayland_(std::move(wayland)) {}

DataControlDevice::~DataControlDevice() = default;

std::unique_ptr<DataControlDevice> DataControlDevice::connect(const std::string& displayName, MainQueue& queue,
                                                              std::string* error) {
  auto w = std::make_unique<Wayland>(queue);
  // With a null name libwayland picks the display from the environment.
  w->display = wl_display_connect(displayName.empty() ? nullptr : displayName.c_str());
  if (!w->display) {
    fail(error, "no Wayland compositor to connect to");
    return nullptr;
  }
  w->registry = wl_display_get_registry(w->display);
  wl_registry_add_listener(w->registry, &kRegistryListener, w.get());
  // The globals arrive during this wait, and onGlobal fills in seat and manager.
  if (!roundtrip(w->display, kConnectSeconds)) {
    fail(error, "the Wayland compositor did not answer");
    return nullptr;
  }
  if (!w->seat) {
    fail(error, "the Wayland compositor has no seat");
    return nullptr;
  }
  if (!w->manager) {
    fail(error, "the Wayland compositor offers no clipboard to programs without a window (wlr-data-control)");
    return nullptr;
  }
  w->device = zwlr_data_control_manager_v1_get_data_device(w->manager, w->seat);
  // Added before the next dispatch, so that the events describing the current selection find their
  // handlers.
  zwlr_data_control_device_v1_add_listener(w->device, &kDeviceListener, w.get());
  // The selection as it is now.
  if (!roundtrip(w->display, kConnectSeconds)) {
    fail(error, "the Wayland compositor did not tell what its clipboard holds");
    return nullptr;
  }
  // The raw pointer stays valid for the callback, because the event source is a member of the
  // struct and is destroyed first.
  Wayland* raw = w.get();
  w->events = std::make_unique<WaylandEventSource>(w->display, [raw](const std::string& reason) {
    PLOG_WARNING("the connection to the Wayland compositor for the clipboard broke: {}", reason);
    raw->broken = true;
    raw->loseSelection();
  });
  return std::unique_ptr<DataControlDevice>(new DataControlDevice(std::move(w)));
}

// False when the connection broke or the seat went away; otherwise the result of the flush, which
// does not say that the compositor accepted the content.
bool DataControlDevice::offer(ClipboardOfferings offerings) {
  Wayland& w = *wayland_;
  if (w.broken || !w.device) return false;
  zwlr_data_control_source_v1* source = zwlr_data_control_manager_v1_create_data_source(w.manager);
  // The protocol wants the types named before the source is set as the selection; adding one later
  // is an error.
  for (const auto& [type, bytes] : offerings) zwlr_data_control_source_v1_offer(source, type.c_str());
  zwlr_data_control_source_v1_add_listener(source, &kSourceListener, &w);
  zwlr_data_control_device_v1_set_selection(w.device, source);
  // The one we had before goes once the new one is in place; transfers of it in progress go on.
  if (w.source) zwlr_data_control_source_v1_destroy(w.source);
  w.source = source;
  w.offerings = std::move(offerings);
  return w.events->flush();
}

bool DataControlDevice::ownsSelection() const { return wayland_->source && !wayland_->broken; }

std::vector<std::string> DataControlDevice::selectionTypes() const {
  const Wayland& w = *wayland_;
  if (w.broken) return {};
  if (w.source) {
    std::vector<std::string> types;
    for (const auto& offering : w.offerings) types.push_back(offering.first);
    return types;
  }
  return w.selectionTypes;
}

// Returns the read end of a pipe, which the caller must close, or -1. The type check also
// guarantees that the lookup in offerings succeeds and that selection is not null further down.
int DataControlDevice::receive(const std::string& mimeType) {
  Wayland& w = *wayland_;
  if (w.broken) return -1;
  const std::vector<std::string> types = selectionTypes();
  if (std::find(types.begin(), types.end(), mimeType) == types.end()) return -1;
  int ends[2];
  // Close-on-exec keeps the write end out of child processes, where an open copy would hold back
  // the end of the data.
  if (pipe2(ends, O_CLOEXEC) != 0) {
    PLOG_ERROR("no pipe to read the clipboard through: {}", std::strerror(errno));
    return -1;
  }
  if (w.source) {
    // Our own content needs no trip through the compositor.
    auto found = std::find_if(w.offerings.begin(), w.offerings.end(),
                              [&](const auto& offering) { return offering.first == mimeType; });
    PipeWriter::start(ends[1], found->second, w.queue);
    return ends[0];
  }
  // The request carries a copy of the write end; ours closes at once, so that the end of the
  // data shows as the end of the pipe.
  zwlr_data_control_offer_v1_receive(w.selection, mimeType.c_str(), ends[1]);
  close(ends[1]);
  // Sends the request now; until it is flushed, the other program has nothing to answer and the
  // pipe stays empty.
  w.events->flush();
  return ends[0];
}

void DataControlDevice::keepServing(std::unique_ptr<DataControlDevice> device) {
  // A device with nothing on the clipboard is destroyed on return, as the parameter owns it.
  if (!device || !device->ownsSelection()) return;
  DataControlDevice* raw = device.get();
  MainQueue& queue = device->wayland_->queue;
  // Freed on a later turn: the loss is reported from inside the device's own event handling.
  device->wayland_->onSelectionLost = [raw, &queue] {
    // The device is found by comparing addresses, without touching the object behind raw.
    queue.post([raw] {
      auto& kept = keptDevices();
      kept.erase(std::remove_if(kept.begin(), kept.end(), [&](const auto& each) { return each.get() == raw; }),
                 kept.end());
    });
  };
  keptDevices().push_back(std::move(device));
}

}  // namespace pictova
