#pragma once

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace pictova {

// Keeps a window's content drawn where nobody sees it: the window's child moves into an
// offscreen window of the same size, where the web view goes on rendering and answering
// snapshots as it does on screen, and moves back into its window when that is to be shown. For
// desktops whose windows cannot be transparent or placed off screen (Wayland). Main thread only.
class OffscreenHost {
 public:
  // Desktops where an invisible window has to be kept off the screen this way.
  static bool neededFor(GtkWidget* widget);

  OffscreenHost() = default;
  ~OffscreenHost();
  OffscreenHost(const OffscreenHost&) = delete;
  OffscreenHost& operator=(const OffscreenHost&) = delete;

  // Moves the window's child here, at the window's size. Nothing when it is here already.
  void adopt(GtkWindow* window);
  // The size the window will have when it is shown: the content here follows it.
  void resize(int width, int height);
  // Moves the child back into the window it came from.
  void giveBack();
  bool holds() const { return child_ != nullptr; }

 private:
  GtkWidget* offscreen_ = nullptr;
  GtkWidget* child_ = nullptr;
  GtkWindow* owner_ = nullptr;
};

}  // namespace pictova
