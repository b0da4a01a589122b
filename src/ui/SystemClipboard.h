#pragma once

#include "editor/Clipboard.h"
#include "foundation/WeakGuard.h"
#include "ui/GObjectPtr.h"

typedef struct _GCancellable GCancellable;

namespace pictova {

class MainQueue;

// The desktop's CLIPBOARD selection through GtkClipboard. What is written stays on offer after
// this object is gone (the clipboard owns it) for as long as the program runs.
class SystemClipboard final : public Clipboard {
 public:
  explicit SystemClipboard(MainQueue& queue);
  ~SystemClipboard() override;
  SystemClipboard(const SystemClipboard&) = delete;
  SystemClipboard& operator=(const SystemClipboard&) = delete;

  bool writeImage(const ClipboardImage& image) override;
  bool writeText(const std::string& text) override;
  void readForOpening(OnceCallback<ClipboardOpenContent> completion) override;

  // Hands what we have on the clipboard to a running clipboard manager, so that it stays after
  // the program quits. GTK waits for the manager's answer in a loop of its own (up to ten
  // seconds, only when a manager runs), so this belongs on the way out, before the display closes.
  static void storeBeforeQuit();

 private:
  MainQueue& queue_;
  GObjectPtr<GCancellable> cancellable_;
  WeakGuard guard_;  // last: invalidated first
};

}  // namespace pictova
