/*
 * Carries the user's changes in the inspector over to the editor: image state or stored settings
 * are updated first, then the controls are read into the render settings, the picture is refreshed
 * or recomputed, and the values read go back to the inspector. Slider, colour, redaction,
 * watermark, background and ratio changes end in changeTail; an applied preset ends in
 * presetApplied, and a balance toggle runs its own steps. The preset pop-up is redrawn last on
 * these paths, after the preset selection is up to date.
 */
#include "ui/inspector/EditorInspectorController.h"

#include "editor/EditorRenderSettings.h"
#include "editor/PresetSelection.h"
#include "foundation/Log.h"
#include "foundation/SettingsStore.h"
#include "image/EditorImageState.h"
#include "ui/ImageEditorViewController.h"
#include "ui/inspector/BackgroundThumbnails.h"

namespace pictova {

// The inspector receives *this while this object is still being built; window_ is declared before
// inspector_, so inspectorWindow() already has its answer. The thumbnail callback holds a weak
// pointer because the picture can arrive after this object is gone.
EditorInspectorController::EditorInspectorController(SettingsStore& store, ImageEditorViewController& editor,
                                                     GtkWidget* window)
    : store_(store), editor_(editor), window_(window), inspector_(std::make_unique<EditorInspector>(store, *this)) {
  // The desktop button shows the desktop's own picture once it has been read.
  editor_.loadDesktopThumbnail(kThumbnail * 2, [alive = std::weak_ptr<bool>(alive_), this](std::shared_ptr<GdkPixbuf> picture) {
    if (auto locked = alive.lock(); locked && *locked) inspector_->setDesktopThumbnail(picture.get());
  });
}

// Members go in reverse order of declaration, alive_ before inspector_. A picture that comes late
// finds the weak pointer expired or the flag false and leaves the inspector alone.
EditorInspectorController::~EditorInspectorController() { *alive_ = false; }

void EditorInspectorController::showRenderState() {
  inspector_->showWatermarkField(editor_.renderSettings().watermarkFieldText);
  inspector_->showRenderState(editor_.renderSettings(), editor_.imageState());
  showPresets();
}

void EditorInspectorController::showPresets() {
  PresetSelection& presets = editor_.presetSelection();
  inspector_->showPresets(presets.titles(), presets.selectedTitle(), presets.saveVisible(), presets.deleteVisible());
}

void EditorInspectorController::annotationDefaultsChanged() {
  const EditorImageState& image = editor_.imageState();
  editor_.presetSelection().syncAfterChange(!image.insetEnabled, image.useWindowBorder);
  showPresets();
}

void EditorInspectorController::changeTail(bool reload) {
  // Nothing to redraw before an image arrives; the next image reads the controls anyway.
  if (editor_.imageState().currentImage) editor_.refresh(reload);
  else editor_.renderSettings().readControls(store_, editor_.imageState());
  // Must follow the reading above, since the inspector is given the render settings and not the
  // raw controls.
  inspector_->showRenderState(editor_.renderSettings(), editor_.imageState());
  const EditorImageState& image = editor_.imageState();
  // The first argument means "inset off", hence the negation. showPresets comes after it, so the
  // pop-up shows the selection as synchronised.
  editor_.presetSelection().syncAfterChange(!image.insetEnabled, image.useWindowBorder);
  showPresets();
}

void EditorInspectorController::presetApplied(bool balanceChanged) {
  inspector_->showWatermarkField(editor_.renderSettings().watermarkFieldText);
  // A new balance changes the derived image itself, so a refresh is not enough: the controls are
  // read first and the image is computed again from them. Unlike changeTail, no syncAfterChange
  // follows, as the selection was just settled by choose or deleteSelected.
  if (balanceChanged) {
    editor_.renderSettings().readControls(store_, editor_.imageState());
    editor_.recomputeCurrentImage();
  } else if (editor_.imageState().currentImage) {
    editor_.refresh(true);
  } else {
    editor_.renderSettings().readControls(store_, editor_.imageState());
  }
  inspector_->showRenderState(editor_.renderSettings(), editor_.imageState());
  showPresets();
}

void EditorInspectorController::inspectorPresetChosen(const std::string& title) {
  bool balanceChanged = false;
  if (editor_.presetSelection().choose(title, &balanceChanged)) {
    presetApplied(balanceChanged);
    return;
  }
  // Nothing was applied, but the pop-up may already show the title the user picked; this sets it
  // back to the selection held.
  showPresets();
}

void EditorInspectorController::inspectorPresetSaved(const std::string& name) {
  editor_.presetSelection().save(name, !editor_.imageState().insetEnabled);
  showPresets();
}

void EditorInspectorController::inspectorPresetDeleted() {
  bool balanceChanged = false;
  if (editor_.presetSelection().deleteSelected(&balanceChanged)) presetApplied(balanceChanged);
  else showPresets();
}

void EditorInspectorController::inspectorSliderChanged(InspectorSlider slider) {
  EditorImageState& image = editor_.imageState();
  switch (slider) {
    case InspectorSlider::inset:
      // The user's inset wins over what the analysis of the capture decided.
      image.insetEnabled = true;
      image.insetControls.statusLabel.clear();
      break;
    case InspectorSlider::radius:
      // The user's radius now wins over the rounded corners of a window shot.
      image.useWindowBorder = false;
      break;
    default:
      break;
  }
  changeTail(false);
}

// Choosing a frame colour turns the inset on, as moving the inset slider does. The state is set
// before changeTail, which refreshes and synchronises the presets from it.
void EditorInspectorController::inspectorBorderColorChosen(const std::string& color) {
  EditorImageState& image = editor_.imageState();
  image.insetEnabled = true;
  image.insetControls.statusLabel.clear();
  image.borderColor = color;
  changeTail(false);
}

void EditorInspectorController::inspectorAutoRedactToggled() {
  // The recognised rectangles are sent again, with or without their redaction.
  changeTail(true);
}

void EditorInspectorController::inspectorBalanceToggled() {
  // Read before recomputing, so that the image is derived with the new balance value.
  editor_.renderSettings().readControls(store_, editor_.imageState());
  editor_.recomputeCurrentImage();
  inspector_->showRenderState(editor_.renderSettings(), editor_.imageState());
  editor_.presetSelection().syncAfterChange(!editor_.imageState().insetEnabled, editor_.imageState().useWindowBorder);
  showPresets();
}

void EditorInspectorController::inspectorWatermarkChanged() {
  // The text comes from the store, not from the entry widget, so the setting must be written
  // before this is called.
  editor_.renderSettings().watermarkFieldText = store_.readString("settings.watermark-text", "");
  changeTail(false);
}

void EditorInspectorController::inspectorBackgroundChosen(const std::string& backgroundID) {
  editor_.backgroundChosen(backgroundID.empty() ? std::string("cool") : backgroundID);
  changeTail(false);
}

void EditorInspectorController::inspectorCustomBackgroundChanged(bool newFile) {
  editor_.customBackgroundChanged(newFile);
  changeTail(false);
}

void EditorInspectorController::inspectorRatioChosen(const std::string& ratio,
                                                     std::optional<RatioTemplate> ratioTemplate, bool typed) {
  // A fixed ratio arrives with no template and so clears the one held; a typed one leaves it.
  // Choosing "4:3" stores "4:3", reloads and fits the zoom, while typing "5:4" stores "5:4" and
  // refreshes with neither.
  if (!typed) editor_.renderSettings().ratioTemplate = std::move(ratioTemplate);
  store_.set("settings.ratio", ratio.empty() ? std::string("auto") : ratio);
  changeTail(!typed);
  if (!typed && editor_.imageState().currentImage) editor_.zoomToFit(false);
}

}  // namespace pictova
