/*
 * Gives the canvas its size and then decides whether the window needs a new frame. A load runs
 * both steps in order: the size worked out from settings and image goes to the host, and the same
 * value carries the minimum window size into the placement. The placement arithmetic is static and
 * uses only its arguments, while the host supplies the current frame, the monitors and the
 * pointer.
 */
#include "editor/EditorWindowSizing.h"

#include <algorithm>
#include <cmath>

#include "editor/EditorRenderSettings.h"
#include "foundation/Log.h"
#include "foundation/NumberText.h"
#include "image/EditorImageState.h"

namespace pictova {

std::optional<ImageSize> EditorWindowSizing::updateWebViewSize(const EditorRenderSettings& settings,
                                                               const EditorImageState& image) {
  if (!image.currentImage) return std::nullopt;
  ImageSize size = settings.imageSize(image.currentImage->pointWidth, image.currentImage->pointHeight);
  // Checked before the host is touched, so an unusable size leaves the previous canvas size
  // standing. Infinity would pass the >= 1 tests, hence the separate finiteness checks.
  if (!(std::isfinite(size.bgWidth) && std::isfinite(size.bgHeight) && size.bgWidth >= 1 && size.bgHeight >= 1)) {
    PLOG_ERROR("editor canvas size is unusable: {} x {}", formatDouble(size.bgWidth), formatDouble(size.bgHeight));
    return std::nullopt;
  }
  host_.setCanvasSize(size.bgWidth, size.bgHeight);
  return size;
}

std::optional<DesktopRect> EditorWindowSizing::placedFrame(const DesktopRect& current, const ImageSize& size,
                                                           const std::vector<MonitorArea>& monitors,
                                                           std::optional<DesktopPoint> anchor, bool firstPlacement) {
  const bool largeEnough = current.width >= size.minWindowWidth && current.height >= size.minWindowHeight;
  if (largeEnough && !firstPlacement) return std::nullopt;
  // A new window large enough keeps its size and only gets its place.
  DesktopRect frame = largeEnough ? current : DesktopRect{current.x, current.y, size.minWindowWidth, size.minWindowHeight};
  const MonitorArea* monitor = nullptr;
  if (anchor) {
    for (const auto& candidate : monitors) {
      if (candidate.frame.contains(anchor->x, anchor->y)) {
        monitor = &candidate;
        break;
      }
    }
  }
  // With no monitor under the anchor, a window that is too small still grows but keeps its x and
  // y.
  if (!monitor) return largeEnough ? std::nullopt : std::optional<DesktopRect>(frame);
  const DesktopRect& area = monitor->workArea;
  // A window larger than its monitor cannot be moved or closed comfortably.
  frame.width = std::min(frame.width, area.width);
  frame.height = std::min(frame.height, area.height);
  // In a 1920 x 1080 work area at the origin, a 1000 x 700 window gets x = 960 - 500 = 460 and y =
  // 540 - 350 - 80 = 110. At a height of 1000, y would be -40 and is raised to 0 below.
  frame.x = area.x + area.width / 2 - frame.width / 2;
  frame.y = area.y + area.height / 2 - frame.height / 2 - kAboveCentre;
  // ...and its title bar stays reachable.
  frame.y = std::max(frame.y, area.y);
  frame.x = std::max(frame.x, area.x);
  return frame;
}

void EditorWindowSizing::repositionWindow(const ImageSize& size) {
  const auto current = host_.windowFrame();
  if (!current) return;
  std::optional<DesktopPoint> anchor = capturePosition_ ? capturePosition_ : host_.pointerPosition();
  const auto frame = placedFrame(*current, size, host_.monitors(), anchor, !placed_);
  // Set even when the frame stays as it is, so a later load leaves a large enough window where the
  // user put it.
  placed_ = true;
  if (!frame) return;
  host_.setWindowFrame(*frame);
  PLOG_DEBUG("reposition frame");
}

std::optional<ImageSize> EditorWindowSizing::updateForLoad(const EditorRenderSettings& settings,
                                                           const EditorImageState& image) {
  auto size = updateWebViewSize(settings, image);
  if (size) repositionWindow(*size);
  return size;
}

}  // namespace pictova
