#pragma once

#include <memory>

#include "ui/inspector/EditorInspector.h"

namespace pictova {

class ImageEditorViewController;
class SettingsStore;

// What the inspector's changes do to the editor: each updates the editor's image state where
// the change asks for it, reads the controls into the render settings, refreshes the page and
// shows the values read. Main thread only; owned by the editor window with the inspector.
class EditorInspectorController final : public EditorInspector::Delegate {
 public:
  EditorInspectorController(SettingsStore& store, ImageEditorViewController& editor, GtkWidget* window);
  ~EditorInspectorController() override;

  GtkWidget* widget() const { return inspector_->widget(); }
  EditorInspector& inspector() { return *inspector_; }
  // Shows what the editor reads now (after a new image or a preset).
  void showRenderState();
  // A working annotation default changed (it is part of the look a preset keeps).
  void annotationDefaultsChanged();

  // EditorInspector::Delegate
  void inspectorSliderChanged(InspectorSlider slider) override;
  void inspectorBorderColorChosen(const std::string& color) override;
  void inspectorAutoRedactToggled() override;
  void inspectorBalanceToggled() override;
  void inspectorWatermarkChanged() override;
  void inspectorBackgroundChosen(const std::string& backgroundID) override;
  void inspectorCustomBackgroundChanged(bool newFile) override;
  void inspectorRatioChosen(const std::string& ratio, std::optional<RatioTemplate> ratioTemplate, bool typed) override;
  void inspectorPresetChosen(const std::string& title) override;
  void inspectorPresetSaved(const std::string& name) override;
  void inspectorPresetDeleted() override;
  GtkWidget* inspectorWindow() override { return window_; }

 private:
  // Reads the controls, refreshes the page (reload: everything is sent again) and shows the values.
  void changeTail(bool reload);
  // A preset was applied: the page shows it (deriving the image again when the balance changed).
  void presetApplied(bool balanceChanged);
  void showPresets();

  SettingsStore& store_;
  ImageEditorViewController& editor_;
  GtkWidget* window_;
  std::unique_ptr<EditorInspector> inspector_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pictova
