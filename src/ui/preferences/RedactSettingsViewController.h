#pragma once

#include <memory>
#include <vector>

#include "ui/preferences/RedactSettingsDelegate.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkColorButton GtkColorButton;

namespace pictova {

class SettingsStore;
class ToggleBinding;

// The redaction settings popover: the colour of redaction boxes and the four automatic-redaction
// rules. One controller per owner (an editor, the preferences window); each opening makes a new
// popover around the same content. A colour choice becomes the default redaction colour
// ("settings.annotation.redact-color", kept in step with "settings.redact-color"); a rule switch
// is stored at once. The delegate, when there is one, hears of both.
class RedactSettingsViewController {
 public:
  static constexpr int kWidth = 300;
  static constexpr int kHeight = 170;

  RedactSettingsViewController(SettingsStore& store, RedactSettingsDelegate* delegate);
  ~RedactSettingsViewController();
  RedactSettingsViewController(const RedactSettingsViewController&) = delete;
  RedactSettingsViewController& operator=(const RedactSettingsViewController&) = delete;

  // Opens a new popover on the left of sender, replacing the one opened before.
  void showPopover(GtkWidget* sender);
  void closePopover();
  // The popover now open or last opened, nullptr before the first.
  GtkWidget* popover() const { return popover_; }
  GtkWidget* colorButton() const { return colorButton_; }
  // The rule check box of a widget name from the preferences switches ("redact-emails", ...).
  GtkWidget* ruleCheckBox(const char* name) const;

 private:
  void build();
  void showStoredColor();
  static void onColorSet(GtkColorButton* button, void* self);

  SettingsStore& store_;
  RedactSettingsDelegate* delegate_;
  GtkWidget* content_ = nullptr;  // our reference, moved from popover to popover
  GtkWidget* colorButton_ = nullptr;
  GtkWidget* popover_ = nullptr;  // our reference
  std::vector<std::unique_ptr<ToggleBinding>> rules_;
};

}  // namespace pictova
