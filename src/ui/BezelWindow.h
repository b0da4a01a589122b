#pragma once

#include <functional>
#include <memory>

#include "foundation/MainQueue.h"
#include "foundation/WeakGuard.h"
#include "ui/BezelContentView.h"
#include "ui/BezelDelegate.h"
#include "ui/BezelParameters.h"
#include "ui/OpacityFade.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GdkFrameClock GdkFrameClock;

namespace pictova {

// The bezel's window: a borderless popup that never takes the focus and lets the pointer through,
// translucent with rounded corners where a compositor runs (shaped to its rounded square where
// none does). Main thread only.
class BezelWindow {
 public:
  // `queue` runs the time to live and must outlive the window.
  BezelWindow(BezelParameters parameters, const BezelRect& frame, MainQueue& queue);
  ~BezelWindow();
  BezelWindow(const BezelWindow&) = delete;
  BezelWindow& operator=(const BezelWindow&) = delete;

  const BezelParameters& parameters() const { return parameters_; }
  void setBezelDelegate(std::shared_ptr<BezelDelegate> delegate) { bezelDelegate_ = std::move(delegate); }

  // Puts the window on screen at opacity 0, fades it in, and starts the time to live, at whose
  // end the delegate is told.
  void show();
  // Fades from the current opacity to 0, hides the window and then, on a later turn of the
  // queue, runs `done` (not when the window is destroyed first).
  void fadeOut(double seconds, std::function<void()> done);

  double opacity() const { return fade_.value(); }
  bool composited() const { return composited_; }
  GtkWidget* widget() const { return window_; }

 private:
  static int onDraw(GtkWidget* widget, void* cr, void* self);
  static int onTick(GtkWidget* widget, GdkFrameClock* clock, void* self);
  void startFade(double to, double seconds);
  void fadeFinished();

  BezelParameters parameters_;
  BezelRect frame_;
  MainQueue& queue_;
  BezelContentView content_;
  GtkWidget* window_ = nullptr;
  bool composited_ = false;
  // False on a Wayland desktop without a layer shell, where a bezel has nowhere to go.
  bool showable_ = true;
  OpacityFade fade_;
  unsigned tickID_ = 0;
  std::function<void()> fadeOutDone_;
  std::shared_ptr<BezelDelegate> bezelDelegate_;
  TimerHandle timeToLive_;
  WeakGuard guard_;  // last: invalidated first
};

}  // namespace pictova
