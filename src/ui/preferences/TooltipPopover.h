#pragma once

#include <optional>
#include <string>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkButton GtkButton;

namespace pictova {

class SettingsStore;

// A help bubble next to a control: wrapped text and, for a show-once tooltip, the buttons
// "Don't Show Again" and "OK". Made on first use and reused, its content set anew at every
// showing. "Don't Show Again" stores true under "tooltip-once-" + the once id. Main thread.
class TooltipPopover {
 public:
  static constexpr double kWidth = 300;
  static constexpr double kMinimumHeight = 50;

  explicit TooltipPopover(SettingsStore& store) : store_(store) {}
  ~TooltipPopover();
  TooltipPopover(const TooltipPopover&) = delete;
  TooltipPopover& operator=(const TooltipPopover&) = delete;

  // side: the edge of relativeTo the bubble points from (GtkPositionType).
  void show(GtkWidget* relativeTo, int side, const std::string& text, std::optional<std::string> onceId = {});
  void close();
  bool visible() const;
  // The bubble (for tests), nullptr before the first showing.
  GtkWidget* popover() const { return popover_; }
  GtkWidget* dontShowAgainButton() const { return dontShowAgain_; }
  GtkWidget* okButton() const { return ok_; }

 private:
  void build();
  static void onDontShowAgain(GtkButton* button, void* self);
  static void onOk(GtkButton* button, void* self);

  SettingsStore& store_;
  std::optional<std::string> onceId_;
  GtkWidget* popover_ = nullptr;  // our reference
  GtkWidget* content_ = nullptr;
  GtkWidget* label_ = nullptr;
  GtkWidget* buttons_ = nullptr;
  GtkWidget* dontShowAgain_ = nullptr;
  GtkWidget* ok_ = nullptr;
};

}  // namespace pictova
