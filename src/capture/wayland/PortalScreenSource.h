#pragma once

#include "capture/wayland/WaylandScreenSource.h"

namespace pictova {

// The outputs' pixels through the desktop portal, for Wayland desktops that let no client copy
// the screen itself (GNOME, KDE and others): one full-screen picture of the whole layout, cut
// into the monitors GDK knows. Where the desktop refuses a grab without asking, the portal's own
// dialog asks the user, and what they choose there is one screen of its own. Main thread, with
// GDK on Wayland; blocks while the portal answers.
class PortalScreenSource final : public WaylandScreenSource {
 public:
  std::vector<WaylandScreenCopy> copyScreens(std::string* error) override;
};

// A monitor as GDK describes it: where it lies in the layout (points) and its name.
struct LayoutMonitor {
  std::string name;
  Rect frame;
};

// Cuts a picture of the whole layout into its monitors. The picture's scale comes from its width
// beside the layout's; a picture of another shape than the layout (an area the user chose) is
// one screen at the first monitor's place. Empty, with the reason, when there is nothing to cut.
std::vector<WaylandScreenCopy> cutLayoutPicture(const PixelBuffer& picture, const std::vector<LayoutMonitor>& monitors,
                                                std::string* error);

}  // namespace pictova
