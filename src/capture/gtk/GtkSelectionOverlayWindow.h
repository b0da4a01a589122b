#pragma once

#include <cstdint>
#include <memory>

#include "capture/CaptureScreen.h"
#include "capture/OverlayFade.h"
#include "capture/SelectionOverlay.h"
#include "capture/gtk/ServerSideStill.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GdkFrameClock GdkFrameClock;
typedef struct _cairo_surface cairo_surface_t;
typedef union _GdkEvent GdkEvent;
typedef struct _GdkMonitor GdkMonitor;

namespace pictova {

// How the overlay's window gets above everything else on its monitor.
enum class OverlaySurface {
  // X11: an override-redirect window placed over the monitor.
  Popup,
  // Wayland compositors with the layer-shell protocol: a surface of the overlay layer over the
  // whole output, with the keyboard to itself.
  LayerShell,
  // Other Wayland desktops: a full-screen window on the monitor.
  Fullscreen,
};

// A GTK window over one monitor. With a compositing manager it is translucent over the live
// screen; without one it shows the monitor's still copy, so that dimming it looks the same. It
// holds the keyboard while it is the key overlay. `monitor` places a Wayland surface (it may be
// null for a popup, which is placed by the screen's frame).
class GtkSelectionOverlayWindow final : public SelectionOverlayWindow {
 public:
  GtkSelectionOverlayWindow(const CaptureScreen& screen, SelectionOverlayContent& content, bool composited,
                            OverlaySurface surface = OverlaySurface::Popup, GdkMonitor* monitor = nullptr,
                            ServerSideStillUploader uploadStill = {});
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
  OverlaySurface surface_;
  GdkMonitor* monitor_;
  GtkWidget* window_ = nullptr;
  cairo_surface_t* frozenSurface_ = nullptr;
  // The still copy on the X server, put there at the first frame.
  ServerSideStillUploader uploadStill_;
  std::unique_ptr<ServerSideStill> frozenOnServer_;
  bool frozenUploadTried_ = false;
  OverlayCursor cursor_ = OverlayCursor::Arrow;
  OverlayFade fade_;
  unsigned tickID_ = 0;
  unsigned grabRetrySource_ = 0;
  int grabAttempts_ = 0;
  bool grabbed_ = false;
  bool closed_ = false;
};

}  // namespace pictova
