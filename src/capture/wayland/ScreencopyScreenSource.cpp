/*
 * Grabs the compositor's outputs one after another, in the order the grabber lists them, and turns
 * each into a screen copy with its name, its place in points, its scale and its pixels. The result
 * is all or nothing: one output that fails empties the whole list and leaves its reason in the
 * error text. A compositor without outputs also counts as a failure.
 */
#include "capture/wayland/ScreencopyScreenSource.h"

#include "capture/wayland/WaylandScreenGrabber.h"
#include "foundation/Log.h"

namespace pictova {

std::vector<WaylandScreenCopy> ScreencopyScreenSource::copyScreens(std::string* error) {
  std::vector<WaylandScreenCopy> copies;
  auto grabber = WaylandScreenGrabber::connect(displayName_, error);
  if (!grabber) return copies;
  const auto& outputs = grabber->outputs();
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const WaylandOutput& output = outputs[i];
    std::string reason;
    auto image = grabber->grab(i, &reason);
    if (!image) {
      PLOG_ERROR("unable to copy the output \"{}\": {}", output.name, reason);
      if (error) *error = "the output \"" + output.name + "\" could not be copied: " + reason;
      return {};
    }
    WaylandScreenCopy copy;
    copy.name = output.name;
    copy.logicalFrame = {double(output.x), double(output.y), double(output.logicalWidth), double(output.logicalHeight)};
    // The pixels per point as the copy has them: fractional scales show here, not in wl_output's
    // whole-number factor.
    copy.scale = output.logicalWidth > 0 ? outputScale(image->width(), output.logicalWidth) : double(output.scale);
    // The frame and the scale must be set by now, as the placement of the pixels is worked out
    // from both.
    copy.pixels = screenPixelsFromRGBA(*image, placeScreenPixels(copy.logicalFrame, copy.scale, image->width(),
                                                                 image->height()));
    if (!copy.pixels) {
      if (error) *error = "the copy of \"" + output.name + "\" is too large";
      return {};
    }
    copies.push_back(std::move(copy));
  }
  if (copies.empty() && error) *error = "the compositor has no outputs";
  return copies;
}

}  // namespace pictova
