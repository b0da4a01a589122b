#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "style/RatioTemplate.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GdkPixbuf GdkPixbuf;

namespace pictova {

class SettingsStore;
class SliderBinding;
class ToggleBinding;
struct EditorImageState;
class EditorRenderSettings;
class RatioChooser;
class WatermarkTemplateWindow;

// The slider a change came from.
enum class InspectorSlider { padding, inset, radius, shadow, tiltX, tiltY };

// The editor's inspector: a sidebar with the controls that shape the picture around the
// screenshot (background, ratio, padding, inset, corners, shadow, tilt, frame colour, watermark,
// balance and automatic redaction). The controls are bound to their settings; what a change
// means for the editor goes to the delegate, which reads the controls and refreshes the page.
// Main thread only.
class EditorInspector {
 public:
  class Delegate {
   public:
    virtual ~Delegate() = default;
    virtual void inspectorSliderChanged(InspectorSlider slider) = 0;
    // The frame colour well, as "#RRGGBB".
    virtual void inspectorBorderColorChosen(const std::string& color) = 0;
    virtual void inspectorAutoRedactToggled() = 0;
    virtual void inspectorBalanceToggled() = 0;
    virtual void inspectorWatermarkChanged() = 0;
    // A background button or the picker's built-in picture (identifier as stored).
    virtual void inspectorBackgroundChosen(const std::string& backgroundID) = 0;
    // The picker's custom colour, gradient or file changed; newFile when a file was just chosen.
    virtual void inspectorCustomBackgroundChanged(bool newFile) = 0;
    // A fixed ratio ("auto", "4:3", ...), a template (as its w:h ratio) or a typed ratio. A typed
    // ratio keeps the template the editor holds; the others replace it.
    virtual void inspectorRatioChosen(const std::string& ratio, std::optional<RatioTemplate> ratioTemplate,
                                      bool typed) = 0;
    // The preset pop-up: a title chosen, the current look saved under a name, the selected preset
    // deleted (the user confirmed).
    virtual void inspectorPresetChosen(const std::string& title) = 0;
    virtual void inspectorPresetSaved(const std::string& name) = 0;
    virtual void inspectorPresetDeleted() = 0;
    // The window the inspector's file chooser belongs to.
    virtual GtkWidget* inspectorWindow() = 0;
  };

  EditorInspector(SettingsStore& store, Delegate& delegate);
  ~EditorInspector();
  EditorInspector(const EditorInspector&) = delete;
  EditorInspector& operator=(const EditorInspector&) = delete;

  GtkWidget* widget() const { return root_; }

  // Shows what the editor reads from its controls: the values on the label buttons, the inset
  // status, the frame colour, the selected background and ratio. Tilt sliders go back to 15.
  void showRenderState(const EditorRenderSettings& settings, const EditorImageState& image);
  // The watermark field shows the editor's raw text (a preset was applied, a new image came).
  void showWatermarkField(const std::string& text);
  // The preset pop-up: its titles (an empty one is a separator), the selected one, and whether
  // the save and delete buttons show.
  void showPresets(const std::vector<std::string>& titles, const std::string& selected, bool saveVisible,
                   bool deleteVisible);
  // The desktop button's picture, once the editor has read it small enough (see
  // loadThumbnailPixbuf).
  void setDesktopThumbnail(GdkPixbuf* picture);

  // The annotation tools' groups, placed under the presets; while one shows, the picture's own
  // controls hide (showPictureControls(false)).
  void addAnnotationGroups(GtkWidget* groups);
  void showPictureControls(bool shown);

  // The window of saved watermark texts (made on first use).
  void showWatermarkTemplates();
  WatermarkTemplateWindow* watermarkTemplates() const { return templateWindow_.get(); }

  // For tests: the value button of a slider, and the numeric entry applied as the user does.
  GtkWidget* valueButton(InspectorSlider slider) const;
  void applyNumericEntry(InspectorSlider slider, const std::string& text);
  int sliderValue(InspectorSlider slider) const;
  GtkWidget* backgroundButton(const std::string& backgroundID) const;
  GtkWidget* ratioButton(const std::string& ratio) const;
  GtkWidget* watermarkEntry() const { return watermarkEntry_; }
  GtkWidget* presetCombo() const { return presetCombo_; }

 private:
  struct SliderRow;
  struct BackgroundButton;
  class CustomBackgroundPicker;

  GtkWidget* section(const char* title);
  void addSlider(GtkWidget* box, InspectorSlider slider, const char* title, const char* key, double fallback,
                 double upper, const char* tooltip);
  void addBackgrounds(GtkWidget* box);
  void addWatermark(GtkWidget* box);
  void addPresets(GtkWidget* box);
  void confirmDelete();
  void showNumericEntry(SliderRow& row);
  SliderRow* row(InspectorSlider slider) const;

  SettingsStore& store_;
  Delegate& delegate_;
  GtkWidget* root_ = nullptr;
  GtkWidget* stack_ = nullptr;
  GtkWidget* tipLabel_ = nullptr;
  std::vector<GtkWidget*> pictureControls_;
  GtkWidget* insetStatusLabel_ = nullptr;
  GtkWidget* borderColorButton_ = nullptr;
  GtkWidget* watermarkEntry_ = nullptr;
  GtkWidget* desktopImage_ = nullptr;
  GtkWidget* presetCombo_ = nullptr;
  GtkWidget* presetSave_ = nullptr;
  GtkWidget* presetDelete_ = nullptr;
  GtkWidget* presetNamePopover_ = nullptr;
  GtkWidget* presetNameEntry_ = nullptr;
  unsigned long presetHandler_ = 0;
  unsigned long watermarkHandler_ = 0;
  unsigned long colorHandler_ = 0;
  std::vector<std::unique_ptr<SliderRow>> sliders_;
  std::vector<std::unique_ptr<BackgroundButton>> backgrounds_;
  std::unique_ptr<RatioChooser> ratios_;
  std::vector<std::unique_ptr<ToggleBinding>> toggles_;
  std::unique_ptr<CustomBackgroundPicker> picker_;
  std::unique_ptr<WatermarkTemplateWindow> templateWindow_;
  std::shared_ptr<void> templateChoice_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pictova
