/*
 * Copies the outputs of a Wayland session into pixel buffers. connect binds the compositor's
 * global objects and gathers a description of each output; grab requests a frame, waits for the
 * buffer format, supplies shared memory and converts the finished copy. The listeners record the
 * compositor's events in plain structs, and dispatchUntil pumps events until a condition on those
 * structs holds, so asynchronous replies can be handled in sequence. entries and outputs have the
 * same order, so an index into outputs() picks the output to grab.
 */
#include "capture/wayland/WaylandScreenGrabber.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <wayland-client.h>

#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace pictova {

namespace {

constexpr double kReplySeconds = 5.0;

// DRM four-character codes of the byte orders a compositor may offer besides wl_shm's own two.
constexpr std::uint32_t fourcc(char a, char b, char c, char d) {
  // The first letter lands in the lowest byte: 'X', 'B', '2', '4' gives 0x34324258. Going through
  // uint8_t keeps a signed char from spreading its sign into the higher bytes.
  return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 | std::uint32_t(std::uint8_t(c)) << 16 |
         std::uint32_t(std::uint8_t(d)) << 24;
}
constexpr std::uint32_t kXBGR8888 = fourcc('X', 'B', '2', '4');
constexpr std::uint32_t kABGR8888 = fourcc('A', 'B', '2', '4');

// Where the red, green and blue bytes of a pixel lie in a buffer of that format; none for a
// format we do not read.
std::optional<std::array<int, 3>> channelOffsets(std::uint32_t format) {
  // Little-endian 32-bit words: ARGB8888 and XRGB8888 are the bytes B, G, R, A.
  if (format == WL_SHM_FORMAT_ARGB8888 || format == WL_SHM_FORMAT_XRGB8888) return std::array<int, 3>{2, 1, 0};
  // These words hold red in their lowest byte, so in memory the bytes run R, G, B and then alpha
  // or padding.
  if (format == kABGR8888 || format == kXBGR8888) return std::array<int, 3>{0, 1, 2};
  return std::nullopt;
}

// A shared-memory buffer the compositor copies into; unmapped and closed with it.
struct ShmBuffer {
  int fd = -1;
  // mmap reports failure with MAP_FAILED and not with null, so that value marks "nothing mapped".
  void* data = MAP_FAILED;
  std::size_t size = 0;
  wl_buffer* buffer = nullptr;

  // The start values mark what was not acquired, so grab can return at any step and leave only the
  // finished parts to release.
  ~ShmBuffer() {
    if (buffer) wl_buffer_destroy(buffer);
    if (data != MAP_FAILED) munmap(data, size);
    if (fd >= 0) close(fd);
  }
};

// The listeners keep the address of info, so entries are held by pointer: the vector may grow
// without moving them.
struct OutputEntry {
  wl_output* output = nullptr;
  zxdg_output_v1* xdgOutput = nullptr;
  WaylandOutput info;
};

}  // namespace

struct WaylandScreenGrabber::Connection {
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_shm* shm = nullptr;
  zwlr_screencopy_manager_v1* screencopy = nullptr;
  // The version bound, at most 3. grab needs it to know which event ends the list of buffers.
  std::uint32_t screencopyVersion = 0;
  zxdg_output_manager_v1* xdgOutputs = nullptr;
  std::vector<std::unique_ptr<OutputEntry>> entries;
  std::vector<WaylandOutput> outputs;

  // The proxies belong to the display, so they are destroyed first and the connection is closed
  // last. The null checks cover a connect that stopped halfway.
  ~Connection() {
    for (auto& entry : entries) {
      if (entry->xdgOutput) zxdg_output_v1_destroy(entry->xdgOutput);
      if (entry->output) wl_output_destroy(entry->output);
    }
    if (xdgOutputs) zxdg_output_manager_v1_destroy(xdgOutputs);
    if (screencopy) zwlr_screencopy_manager_v1_destroy(screencopy);
    if (shm) wl_shm_destroy(shm);
    if (registry) wl_registry_destroy(registry);
    if (display) wl_display_disconnect(display);
  }

  // Reads and dispatches events until `done` holds; false when the connection breaks or the
  // compositor stays silent past the deadline.
  bool dispatchUntil(const std::function<bool()>& done) {
    // The deadline is set once for the whole wait, so events that do not satisfy done do not
    // extend it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kReplySeconds);
    const int fd = wl_display_get_fd(display);
    while (!done()) {
      // Preparing a read fails while events are still queued, so these are dispatched first, and
      // they may already satisfy done. Once it succeeds, each path must either read or cancel; an
      // abandoned read would block other readers of this display.
      while (wl_display_prepare_read(display) != 0) {
        if (wl_display_dispatch_pending(display) < 0) return false;
        if (done()) return true;
      }
      // EAGAIN means that the socket is full for now. The unsent requests stay queued and the next
      // turn of the loop flushes again.
      if (wl_display_flush(display) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display);
        return false;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd wait{fd, POLLIN, 0};
      // The time left is cut to whole milliseconds, so a remainder under one millisecond counts as
      // expired.
      if (left.count() <= 0 || poll(&wait, 1, int(left.count())) <= 0) {
        wl_display_cancel_read(display);
        return false;
      }
      // wl_display_read_events ends the prepared read even when it fails, so there is nothing to
      // cancel here.
      if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0) return false;
    }
    return true;
  }

  // The compositor handles requests in order, so the answer to this sync shows that it has
  // processed those sent before. Unlike wl_display_roundtrip, the wait has a deadline.
  bool roundtrip() {
    bool answered = false;
    wl_callback* callback = wl_display_sync(display);
    static const wl_callback_listener listener{[](void* data, wl_callback*, std::uint32_t) {
      *static_cast<bool*>(data) = true;
    }};
    wl_callback_add_listener(callback, &listener, &answered);
    const bool ok = dispatchUntil([&] { return answered; });
    // The listener writes to a local variable, so the callback must be destroyed before returning,
    // also after a timeout; a late answer would otherwise write to a dead stack frame.
    wl_callback_destroy(callback);
    return ok;
  }
};

namespace {

// Runs for each global that the compositor announces. The first shared-memory, screen copy and
// xdg-output manager is kept, while outputs are all collected.
void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
  auto* c = static_cast<WaylandScreenGrabber::Connection*>(data);
  const std::string_view kind(interface);
  if (kind == wl_shm_interface.name && !c->shm) {
    c->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (kind == zwlr_screencopy_manager_v1_interface.name && !c->screencopy) {
    // Binding above the offered version is a protocol error, and above 3 there could be events
    // that kFrameListener has no handler for. An offer of 1 binds 1, an offer of 4 binds 3.
    c->screencopyVersion = std::min<std::uint32_t>(version, 3);
    c->screencopy = static_cast<zwlr_screencopy_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_screencopy_manager_v1_interface, c->screencopyVersion));
  } else if (kind == zxdg_output_manager_v1_interface.name && !c->xdgOutputs) {
    c->xdgOutputs = static_cast<zxdg_output_manager_v1*>(
        wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, std::min<std::uint32_t>(version, 2)));
  } else if (kind == wl_output_interface.name) {
    auto entry = std::make_unique<OutputEntry>();
    entry->output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface,
                                                             std::min<std::uint32_t>(version, 2)));
    c->entries.push_back(std::move(entry));
  }
}

// Removals are ignored, so the entries keep their indexes. The handler must still exist, because
// libwayland aborts on an event whose handler is null.
void onGlobalRemoved(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener{onGlobal, onGlobalRemoved};

// The data pointer is the entry's WaylandOutput. The scale is kept at 1 or more because connect
// divides by it.
const wl_output_listener kOutputListener{
    // geometry: the physical layout; the logical one comes from xdg-output.
    [](void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, const char*, const char*,
       std::int32_t) {},
    [](void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t) {
      // A compositor may list several modes for an output; the current one gives its pixel size.
      if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
      auto* info = static_cast<WaylandOutput*>(data);
      info->pixelWidth = width;
      info->pixelHeight = height;
    },
    [](void*, wl_output*) {},
    [](void* data, wl_output*, std::int32_t factor) { static_cast<WaylandOutput*>(data)->scale = std::max(1, factor); },
    // name and description: not sent at the version we bind (xdg-output names the output).
    nullptr,
    nullptr,
};

// Fills in the logical layout. The name event exists from version 2 on, so with version 1 the name
// stays empty.
const zxdg_output_v1_listener kXdgOutputListener{
    [](void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
      auto* info = static_cast<WaylandOutput*>(data);
      info->x = x;
      info->y = y;
    },
    [](void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
      auto* info = static_cast<WaylandOutput*>(data);
      info->logicalWidth = width;
      info->logicalHeight = height;
    },
    [](void*, zxdg_output_v1*) {},
    [](void* data, zxdg_output_v1*, const char* name) { static_cast<WaylandOutput*>(data)->name = name ? name : ""; },
    [](void*, zxdg_output_v1*, const char*) {},
};

// What the compositor said about one copy.
struct FrameState {
  // Stays empty until a format that channelOffsets knows is offered; width, height and stride
  // belong to that same offer.
  std::optional<std::uint32_t> format;
  std::uint32_t width = 0, height = 0, stride = 0;
  bool buffersListed = false;  // version 3: every buffer kind offered
  bool yInverted = false;
  bool ready = false;
  bool failed = false;
};

// The handlers are matched by position, so their order must stay that of the protocol: buffer,
// flags, ready, failed, damage, linux_dmabuf, buffer_done.
const zwlr_screencopy_frame_v1_listener kFrameListener{
    [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t width, std::uint32_t height,
       std::uint32_t stride) {
      auto* f = static_cast<FrameState*>(data);
      // The first shared-memory kind we can read wins.
      if (f->format || !channelOffsets(format)) return;
      f->format = format;
      f->width = width;
      f->height = height;
      f->stride = stride;
    },
    [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags) {
      static_cast<FrameState*>(data)->yInverted = (flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
    },
    [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {
      static_cast<FrameState*>(data)->ready = true;
    },
    [](void* data, zwlr_screencopy_frame_v1*) { static_cast<FrameState*>(data)->failed = true; },
    [](void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {},
    [](void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {},
    [](void* data, zwlr_screencopy_frame_v1*) { static_cast<FrameState*>(data)->buffersListed = true; },
};

// A null error pointer is allowed; the reason is then dropped.
bool fail(std::string* error, std::string reason) {
  if (error) *error = std::move(reason);
  return false;
}

}  // namespace

WaylandScreenGrabber::WaylandScreenGrabber(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

WaylandScreenGrabber::~WaylandScreenGrabber() = default;

std::unique_ptr<WaylandScreenGrabber> WaylandScreenGrabber::connect(const std::string& displayName,
                                                                    std::string* error) {
  auto c = std::make_unique<Connection>();
  c->display = wl_display_connect(displayName.empty() ? nullptr : displayName.c_str());
  if (!c->display) {
    fail(error, "no Wayland compositor to connect to");
    return nullptr;
  }
  c->registry = wl_display_get_registry(c->display);
  // The listener holds the address of the Connection. It stays valid when c moves into the
  // grabber, since only the owning pointer changes hands.
  wl_registry_add_listener(c->registry, &kRegistryListener, c.get());
  if (!c->roundtrip()) {
    fail(error, "the Wayland compositor did not answer");
    return nullptr;
  }
  // Shared memory and the copy manager are required. The xdg-output manager may be missing, as the
  // logical sizes have a fallback below.
  if (!c->screencopy || !c->shm) {
    fail(error, "the Wayland compositor offers no screen copies (wlr-screencopy)");
    return nullptr;
  }
  // Globals can be announced in any order, an output before the xdg-output manager, so the logical
  // descriptions are requested only after the first round trip.
  for (auto& entry : c->entries) {
    wl_output_add_listener(entry->output, &kOutputListener, &entry->info);
    if (c->xdgOutputs) {
      entry->xdgOutput = zxdg_output_manager_v1_get_xdg_output(c->xdgOutputs, entry->output);
      zxdg_output_v1_add_listener(entry->xdgOutput, &kXdgOutputListener, &entry->info);
    }
  }
  if (!c->roundtrip() || !c->roundtrip()) {
    fail(error, "the Wayland compositor did not describe its outputs");
    return nullptr;
  }
  for (auto& entry : c->entries) {
    // For example, 3840 by 2160 pixels at scale 2 become 1920 by 1080. A size reported by
    // xdg-output is kept.
    WaylandOutput& info = entry->info;
    // Without xdg-output the logical size follows from the pixels and the scale.
    if (info.logicalWidth <= 0) info.logicalWidth = info.pixelWidth / info.scale;
    if (info.logicalHeight <= 0) info.logicalHeight = info.pixelHeight / info.scale;
    c->outputs.push_back(info);
  }
  // The constructor is private, which puts it out of reach of std::make_unique.
  return std::unique_ptr<WaylandScreenGrabber>(new WaylandScreenGrabber(std::move(c)));
}

const std::vector<WaylandOutput>& WaylandScreenGrabber::outputs() const { return connection_->outputs; }

std::optional<PixelBuffer> WaylandScreenGrabber::grab(std::size_t output, std::string* error) {
  Connection& c = *connection_;
  if (output >= c.entries.size()) {
    fail(error, "no such output");
    return std::nullopt;
  }
  // The frame listener writes here. Being declared before frameGuard, the state outlives the frame
  // on every return path.
  FrameState state;
  zwlr_screencopy_frame_v1* frame =
      zwlr_screencopy_manager_v1_capture_output(c.screencopy, /*overlay_cursor=*/0, c.entries[output]->output);
  std::unique_ptr<zwlr_screencopy_frame_v1, void (*)(zwlr_screencopy_frame_v1*)> frameGuard(
      frame, zwlr_screencopy_frame_v1_destroy);
  zwlr_screencopy_frame_v1_add_listener(frame, &kFrameListener, &state);
  // Version 3 lists every kind of buffer before "buffer_done"; earlier versions offer one.
  const bool offered = c.dispatchUntil([&] {
    return state.failed || (c.screencopyVersion >= 3 ? state.buffersListed : state.format.has_value());
  });
  if (!offered || state.failed || !state.format) {
    fail(error, state.failed ? "the compositor refused the copy" : !offered ? "the compositor did not offer a buffer"
                                                                           : "no buffer format we can read was offered");
    return std::nullopt;
  }
  // Both readable formats take 4 bytes per pixel, so a width of 1920 needs a stride of at least
  // 7680. A shorter stride would make the conversion below read past the end of the last row; a
  // longer one is padding.
  if (state.width == 0 || state.height == 0 || state.stride < state.width * 4 || state.width > 32768 ||
      state.height > 32768) {
    fail(error, "the compositor offered a buffer of an impossible shape");
    return std::nullopt;
  }
  ShmBuffer shm;
  shm.size = std::size_t(state.stride) * state.height;
  shm.fd = memfd_create("pictova-screen-copy", MFD_CLOEXEC);
  // A new memfd is empty. It gets its full size before it is mapped, because touching pages beyond
  // the end of the file raises SIGBUS.
  if (shm.fd < 0 || ftruncate(shm.fd, off_t(shm.size)) != 0) {
    fail(error, "no shared memory for the copy");
    return std::nullopt;
  }
  // The mapping must be shared for the compositor's writes through the same descriptor to show up
  // here.
  shm.data = mmap(nullptr, shm.size, PROT_READ | PROT_WRITE, MAP_SHARED, shm.fd, 0);
  if (shm.data == MAP_FAILED) {
    fail(error, "the shared memory could not be mapped");
    return std::nullopt;
  }
  wl_shm_pool* pool = wl_shm_create_pool(c.shm, shm.fd, std::int32_t(shm.size));
  shm.buffer = wl_shm_pool_create_buffer(pool, 0, std::int32_t(state.width), std::int32_t(state.height),
                                         std::int32_t(state.stride), *state.format);
  // The buffer keeps the pool's memory alive on the compositor's side, so the pool itself can go
  // at once.
  wl_shm_pool_destroy(pool);
  // Only queues the request; the flush in dispatchUntil sends it. The buffer has to stay alive
  // until the compositor reports ready or failed.
  zwlr_screencopy_frame_v1_copy(frame, shm.buffer);
  if (!c.dispatchUntil([&] { return state.ready || state.failed; }) || !state.ready) {
    fail(error, state.failed ? "the compositor could not copy the output" : "the compositor did not finish the copy");
    return std::nullopt;
  }
  auto pixels = PixelBuffer::create(int(state.width), int(state.height));
  if (!pixels) {
    fail(error, "the copy is too large");
    return std::nullopt;
  }
  // The listener stores only formats that channelOffsets accepts, so there is a value to take
  // here.
  const auto offsets = *channelOffsets(*state.format);
  const auto* bytes = static_cast<const std::uint8_t*>(shm.data);
  for (std::uint32_t y = 0; y < state.height; ++y) {
    // An inverted copy has its bottom row first: with a height of 1080, row 0 is read from row
    // 1079. Rows are found by the stride, which skips any padding.
    const std::uint8_t* from = bytes + std::size_t(state.yInverted ? state.height - 1 - y : y) * state.stride;
    for (std::uint32_t x = 0; x < state.width; ++x, from += 4) {
      std::uint8_t* to = pixels->pixel(int(x), int(y));
      // The result is in the order R, G, B, A. For XRGB8888 the offsets are 2, 1, 0, so the bytes
      // 10, 20, 30 become 30, 20, 10.
      to[0] = from[offsets[0]];
      to[1] = from[offsets[1]];
      to[2] = from[offsets[2]];
      to[3] = 255;  // what a screen shows is opaque
    }
  }
  return pixels;
}

}  // namespace pictova
