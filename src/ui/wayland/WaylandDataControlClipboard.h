#pragma once

#include <memory>
#include <string>

#include "editor/Clipboard.h"
#include "foundation/WeakGuard.h"

namespace pictova {

class DataControlDevice;
class MainQueue;

// The clipboard of a wlroots Wayland session (sway, Hyprland, river, labwc...) through its data
// control protocol, which lets a program own the clipboard without a window of its own: what
// "capture and copy" needs, since GTK on Wayland can only set the clipboard from a focused
// window. Everything runs on the GLib main loop; pastes are answered without blocking it.
//
// Which clipboard to use: on a Wayland session (WAYLAND_DISPLAY set), try connect() first and
// keep SystemClipboard when it gives none (GNOME and KDE offer no data control; the reason
// says what was missing). On X11, SystemClipboard. makeDesktopClipboard() does just that.
class WaylandDataControlClipboard final : public Clipboard {
 public:
  // Connects to the compositor named (a socket name or path; WAYLAND_DISPLAY when empty); the
  // one call that waits, for the compositor's first answers (two seconds at most for each).
  // None, with the reason in `error`, when there is no compositor, no seat, or no data control.
  static std::unique_ptr<WaylandDataControlClipboard> connect(const std::string& displayName, MainQueue& queue,
                                                              std::string* error);
  // What we put on the clipboard stays on offer after this (for as long as the program runs
  // and nobody else takes the clipboard).
  ~WaylandDataControlClipboard() override;
  WaylandDataControlClipboard(const WaylandDataControlClipboard&) = delete;
  WaylandDataControlClipboard& operator=(const WaylandDataControlClipboard&) = delete;

  // "image/png": the PNG given, else the pixels encoded.
  bool writeImage(const ClipboardImage& image) override;
  // UTF-8 in every text type: text/plain;charset=utf-8, text/plain, UTF8_STRING, TEXT, STRING.
  bool writeText(const std::string& text) override;
  void readForOpening(OnceCallback<ClipboardOpenContent> completion) override;

 private:
  WaylandDataControlClipboard(std::unique_ptr<DataControlDevice> device, MainQueue& queue);

  std::unique_ptr<DataControlDevice> device_;
  MainQueue& queue_;
  WeakGuard guard_;  // last: invalidated first
};

}  // namespace pictova
