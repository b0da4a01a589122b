#pragma once

#include <cstdint>
#include <memory>

#include "capture/CaptureScreen.h"
#include "capture/OverlayFade.h"
#include "capture/SelectionOverlay.h"
#include "capture/x11/FrozenScreenSurface.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GdkFrameClock GdkFrameClock;
typedef struct _cairo_surface cairo_surface_t;
typedef union _GdkEvent GdkEvent;

namespace pictova::x11 {

// An override-redirect GTK window over one monitor. With a compositing manager it is translucent
// over the live screen; without one it shows the monitor's still copy, so that dimming it looks
// the same. It holds the keyboard while it is the key overlay.
class GtkSelectionOverlayWindow final : public SelectionOverlayWindow {
 public:
  GtkSelectionOverlayWindow(const CaptureScreen& screen, SelectionOverlayContent& content, bool composited);
  ~GtkSelectionOverlayWindow() override;
  GtkSelectionOverlayWindow(const GtkSelectionOverlayWindow&) = delete;
  GtkSelectionOverlayWindow& operator=(const GtkSelectionOverlayWindow&) = delete;

  void orderFront() override;
  void fadeIn(double seconds) override;
  void makeKey() override;
  void setCursor(OverlayCursor cursor) override;
  void setNeedsDisplay() override;
  void close() override;

 private:
  static int onDraw(GtkWidget* widget, void* cr, void* self);
  static int onEvent(GtkWidget* widget, GdkEvent* event, void* self);
  static int onTick(GtkWidget* widget, GdkFrameClock* clock, void* self);
  static int retryGrab(void* self);
  void draw(void* cr);
  cairo_surface_t* frozenSource(void* cr);
  bool handleEvent(GdkEvent* event);
  bool tryGrab();
  void applyCursor();

  CaptureScreen screen_;
  SelectionOverlayContent& content_;
  GtkWidget* window_ = nullptr;
  cairo_surface_t* frozenSurface_ = nullptr;
  // The still copy on the X server, put there at the first frame.
  std::unique_ptr<FrozenScreenSurface> frozenOnServer_;
  bool frozenUploadTried_ = false;
  OverlayCursor cursor_ = OverlayCursor::Arrow;
  OverlayFade fade_;
  unsigned tickID_ = 0;
  unsigned grabRetrySource_ = 0;
  int grabAttempts_ = 0;
  bool grabbed_ = false;
  bool closed_ = false;
};

}  // namespace pictova::x11
