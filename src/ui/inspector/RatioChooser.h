#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "style/RatioTemplate.h"

typedef struct _GtkWidget GtkWidget;

namespace pictova {

class SettingsStore;

// The inspector's ratio buttons: the fixed ratios (Auto, 4:3, 3:2, 16:9, 1:1, with mnemonics),
// "Custom…" with a popover for a typed ratio or size, and "Social…" with the list of the social
// networks' sizes. The button of the ratio in force is highlighted. Main thread only.
class RatioChooser {
 public:
  // A fixed ratio, a template (as its w:h ratio) or a typed ratio (typed: true).
  using Chosen = std::function<void(const std::string& ratio, std::optional<RatioTemplate> ratioTemplate, bool typed)>;

  RatioChooser(SettingsStore& store, Chosen chosen);
  ~RatioChooser();
  RatioChooser(const RatioChooser&) = delete;
  RatioChooser& operator=(const RatioChooser&) = delete;

  GtkWidget* widget() const { return root_; }
  // Highlights the template's button when a template is set, else the ratio's (the custom
  // button for any ratio without a button of its own).
  void show(const std::string& ratioValue, const std::optional<RatioTemplate>& ratioTemplate);
  // The list of the networks' sizes next to its button; the chosen one highlighted.
  void showTemplates(GtkWidget* anchor);

  // For tests.
  GtkWidget* button(const std::string& ratio) const;
  GtkWidget* templatePopover() const { return templatePopover_; }

 private:
  struct Button {
    std::string ratio;  // "auto", "4:3", ... ; empty for the custom and template buttons
    std::string kind;   // "custom" for the typed ratio, "template" for the networks' list
    GtkWidget* widget = nullptr;
  };

  SettingsStore& store_;
  Chosen chosen_;
  GtkWidget* root_ = nullptr;
  GtkWidget* customEntry_ = nullptr;
  GtkWidget* customPopover_ = nullptr;
  GtkWidget* templatePopover_ = nullptr;
  std::optional<RatioTemplate> shownTemplate_;
  std::vector<Button> buttons_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pictova
