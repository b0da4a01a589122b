#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "editor/AnnotationTools.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace pictova {

// The annotation part of the editor's header bar: the four tool toggles (text, arrow, redact,
// shape) with the colour well beside them, and the tips button whose popover lists the tools'
// keys and links to the feedback mail. The toggles show the page's tool; a click starts a tool
// through the annotation tools, which may first ask for the one-time notice. Main thread only.
class EditorToolbar {
 public:
  static constexpr const char* kFeedbackAddress = "feedback@pictova.app";

  EditorToolbar(AnnotationTools& tools, GtkWindow* window);
  ~EditorToolbar();
  EditorToolbar(const EditorToolbar&) = delete;
  EditorToolbar& operator=(const EditorToolbar&) = delete;

  // The toggles and the colour well, linked; the tips button.
  GtkWidget* toolsWidget() const { return toolsBox_; }
  GtkWidget* tipsButton() const { return tipsButton_; }

  void showActiveTool(std::optional<AnnotationColorType> tool);
  void showColor(const std::string& color);
  // The notice before the first tool: a dialog over the window; its confirmation tells the tools.
  void presentBetaMessage();
  void showTips();

  // "mailto:<address>?subject=Feedback%20for%20Pictova%20version%20<version>".
  static std::string feedbackURL();
  // Opens the feedback mail in the desktop's mail program; logged either way.
  static void sendFeedback();

  // For tests.
  GtkWidget* toolButton(AnnotationColorType tool) const { return toggles_[static_cast<std::size_t>(tool)]; }
  GtkWidget* colorButton() const { return colorButton_; }
  GtkWidget* betaDialog() const { return betaDialog_; }
  GtkWidget* tipsPopover() const { return tipsPopover_; }

 private:
  void toolClicked(AnnotationColorType tool);
  void applyToggles();

  AnnotationTools& tools_;
  GtkWindow* window_;
  GtkWidget* toolsBox_ = nullptr;
  std::array<GtkWidget*, 4> toggles_{};
  GtkWidget* colorButton_ = nullptr;
  GtkWidget* tipsButton_ = nullptr;
  GtkWidget* tipsPopover_ = nullptr;
  GtkWidget* betaDialog_ = nullptr;
  std::optional<AnnotationColorType> shownTool_;
  bool applying_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pictova
