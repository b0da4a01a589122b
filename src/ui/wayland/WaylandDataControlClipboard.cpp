/*
 * Adapts a DataControlDevice to the Clipboard interface: writes become offerings, and reads are
 * handed to a DataControlOpenRequest. An object exists only once a device has connected, so the
 * methods use device_ without checking it.
 */
#include "ui/wayland/WaylandDataControlClipboard.h"

#include "foundation/Log.h"
#include "foundation/MainQueue.h"
#include "ui/wayland/DataControlDevice.h"
#include "ui/wayland/DataControlOpenRequest.h"

namespace pictova {

std::unique_ptr<WaylandDataControlClipboard> WaylandDataControlClipboard::connect(const std::string& displayName,
                                                                                  MainQueue& queue,
                                                                                  std::string* error) {
  auto device = DataControlDevice::connect(displayName, queue, error);
  if (!device) return nullptr;
  return std::unique_ptr<WaylandDataControlClipboard>(new WaylandDataControlClipboard(std::move(device), queue));
}

WaylandDataControlClipboard::WaylandDataControlClipboard(std::unique_ptr<DataControlDevice> device,
                                                         MainQueue& queue)
    : device_(std::move(device)), queue_(queue) {}

WaylandDataControlClipboard::~WaylandDataControlClipboard() {
  // Must come before the device is given away: open requests still running hold a reference to it,
  // and the dead token keeps them from using it or answering.
  guard_.invalidate();
  DataControlDevice::keepServing(std::move(device_));
}

bool WaylandDataControlClipboard::writeImage(const ClipboardImage& image) {
  auto png = clipboardPNG(image);
  // Without a PNG nothing is offered, so the clipboard keeps what it had.
  if (!png) return false;
  if (!device_->offer({{"image/png", std::move(png)}})) {
    PLOG_ERROR("unable to take the Wayland clipboard for an image: the compositor is gone");
    return false;
  }
  return true;
}

bool WaylandDataControlClipboard::writeText(const std::string& text) {
  // All five types share this one buffer, so the text is copied only once. It carries no
  // terminating NUL.
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
  ClipboardOfferings offerings;
  for (const char* type : {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "TEXT", "STRING"})
    offerings.emplace_back(type, bytes);
  if (!device_->offer(std::move(offerings))) {
    PLOG_ERROR("unable to put text on the Wayland clipboard: the compositor is gone");
    return false;
  }
  return true;
}

void WaylandDataControlClipboard::readForOpening(OnceCallback<ClipboardOpenContent> completion) {
  // The token ties the request to this object, which may be destroyed before the read ends.
  DataControlOpenRequest::start(*device_, queue_, guard_.token(), std::move(completion));
}

}  // namespace pictova
