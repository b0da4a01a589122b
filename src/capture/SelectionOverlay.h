#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "capture/CaptureGeometry.h"
#include "capture/CaptureScreen.h"

typedef struct _cairo cairo_t;

namespace pictova {

enum class OverlayCursor { Arrow, Crosshair, Camera };
enum class OverlayKey { Space, Escape, Other };

// The logic behind one overlay window: it receives the window's input in the screen's local
// coordinates (points, origin at the screen's top-left) and draws the window's content.
class SelectionOverlayContent {
 public:
  virtual ~SelectionOverlayContent() = default;
  virtual void mouseDown(Point) {}
  virtual void mouseDragged(Point) {}
  virtual void mouseUp(Point) {}
  virtual void mouseMoved(Point) {}
  virtual void mouseExited() {}
  virtual void keyDown(OverlayKey) {}
  // Draws over the live screen (or its still copy) in local coordinates.
  virtual void draw(cairo_t* cr) const = 0;
};

// One borderless overlay window covering one screen, above every other window (full-screen ones
// included) and never part of a capture.
class SelectionOverlayWindow {
 public:
  virtual ~SelectionOverlayWindow() = default;
  // Puts the window on screen, in front of everything, still fully transparent.
  virtual void orderFront() = 0;
  // Raises the overlay's opacity from 0 to 1 over the given time.
  virtual void fadeIn(double seconds) = 0;
  // Gives the window the keyboard.
  virtual void makeKey() = 0;
  virtual void setCursor(OverlayCursor cursor) = 0;
  virtual void setNeedsDisplay() = 0;
  // Stops input, hides the content and takes the window off the screen. Safe to call twice and
  // from inside the window's own event handling.
  virtual void close() = 0;
};

// Makes overlay windows for the platform's screens.
class SelectionOverlayFactory {
 public:
  virtual ~SelectionOverlayFactory() = default;
  // The screens in the platform's order; without a compositing manager each carries a still
  // copy of its pixels, taken now, before any overlay covers it.
  virtual std::vector<CaptureScreen> snapshotScreens() = 0;
  virtual std::unique_ptr<SelectionOverlayWindow> createOverlay(const CaptureScreen& screen,
                                                                SelectionOverlayContent& content) = 0;
  // Where the pointer is, in display space.
  virtual std::optional<Point> pointerLocation() = 0;
};

}  // namespace pictova
