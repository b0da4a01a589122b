#pragma once

#include <optional>

#include "editor/EditorCanvasHost.h"
#include "style/ImageSize.h"

namespace pictova {

class EditorRenderSettings;
struct EditorImageState;

// Sizes the canvas for the current image and settings, and grows and places the editor window
// when it is too small to show the canvas comfortably: on the monitor of the capture, else of the
// pointer, centred in its work area and 80 points above the centre. A new window is placed there
// with its first image even when it is large enough already: it has no place of its own yet.
// Main thread.
class EditorWindowSizing {
 public:
  static constexpr double kAboveCentre = 80;

  explicit EditorWindowSizing(EditorCanvasHost& host) : host_(host) {}

  // Where the capture was taken (its selection's centre); none for opened files.
  void setCapturePosition(std::optional<DesktopPoint> position) { capturePosition_ = position; }

  // Applies the canvas size; none (and nothing changes) without a current image.
  std::optional<ImageSize> updateWebViewSize(const EditorRenderSettings& settings, const EditorImageState& image);
  // Grows the window to the smallest size the canvas wants and centres it; a window already that
  // large is left where it is, unless it has never been placed. The window never grows past its
  // monitor's work area.
  void repositionWindow(const ImageSize& size);
  // Both, as done when an image is loaded.
  std::optional<ImageSize> updateForLoad(const EditorRenderSettings& settings, const EditorImageState& image);

  // The frame repositionWindow gives a window of `current` frame on these monitors; none when it
  // stays as it is. firstPlacement: the window has not been placed before.
  static std::optional<DesktopRect> placedFrame(const DesktopRect& current, const ImageSize& size,
                                                const std::vector<MonitorArea>& monitors,
                                                std::optional<DesktopPoint> anchor, bool firstPlacement = false);

 private:
  EditorCanvasHost& host_;
  std::optional<DesktopPoint> capturePosition_;
  bool placed_ = false;
};

}  // namespace pictova
