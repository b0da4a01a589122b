#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "foundation/AnnotationDefaults.h"

namespace pictova {

class EditorPageView;
class EditorRenderSettings;
class EditorSession;
class SettingsStore;
struct AnnotationSelection;

// What the small inspector group of the active annotation type shows.
struct AnnotationInspectorState {
  // The group shown; none: the ordinary inspector rows show instead.
  std::optional<AnnotationColorType> group;
  std::int64_t textSize = 32;  // the label's value; the slider shows at most kTextSliderMax
  std::string textColor;
  std::string redactColor;
  std::string arrowColor;
  std::string shapeColor;
  int redactModeIndex = 0;  // 0 "pixelate", 1 "solid"
  bool redactColorVisible = false;
  int arrowStyleIndex = 0;   // "normal", "left", "right"
  int arrowWeightIndex = 1;  // "small", "medium", "large"

  bool operator==(const AnnotationInspectorState&) const = default;
};

// The toolbar's tool toggles and colour well and the annotation inspector groups, as the
// annotation tools drive them.
class AnnotationToolsView {
 public:
  virtual ~AnnotationToolsView() = default;
  // This tool's toggle on and the others off (none: all off).
  virtual void showActiveTool(std::optional<AnnotationColorType> tool) = 0;
  virtual void showToolbarColor(const std::string& color) = 0;
  virtual void showAnnotationInspector(const AnnotationInspectorState& state) = 0;
  // The one-time notice before the first tool is used; its confirmation calls betaConfirmed().
  virtual void presentBetaMessage() = 0;
  virtual void showTips() = 0;
};

// The native side of the annotation tools: starts a tool in the page, mirrors the page's tool in
// the toolbar, keeps this window's working annotation defaults (colour per type, text size,
// redaction mode, arrow style and weight) together with the stored ones, and sends each change
// to the page as a guarded command. The selected annotation is the one the page reported last.
// Main thread only.
class AnnotationTools {
 public:
  static constexpr std::int64_t kMinTextSize = 8;
  static constexpr std::int64_t kMaxTextSize = 256;
  static constexpr std::int64_t kTextSliderMax = 128;
  static constexpr const char* kBetaEnabledKey = "user-annotation-beta-enabled";

  struct Dependencies {
    SettingsStore& store;
    EditorRenderSettings& settings;
    EditorPageView& page;
    EditorSession& session;
    // A working default changed: the preset pop-up follows the current look.
    std::function<void()> presetsChanged;
  };

  explicit AnnotationTools(Dependencies dependencies) : d_(std::move(dependencies)) {}

  // None: nothing is shown (a detached editor, or the window is gone).
  void setView(AnnotationToolsView* view);
  // The four paragraphs of the tips popover.
  static std::string tipsText();

  // The toolbar: a tool toggle was clicked; the beta notice was confirmed.
  void startTool(AnnotationColorType tool);
  void betaConfirmed();
  // Any annotation colour well ("#RRGGBB"): the colour of the active type.
  void colorChosen(const std::string& color);
  // The text size slider or its numeric entry.
  void textSizeRequested(std::int64_t size);
  // The segmented controls, by segment index.
  void redactModeChosen(int segment);
  void arrowStyleChosen(int segment);
  void arrowWeightChosen(int segment);

  // The page: its tool changed (the toggles follow); its selection or tool changed (the toolbar
  // colour and the inspector follow); it changed a default itself (the "repeat to change" keys).
  void modeChanged(const std::string& mode);
  void refresh();
  void defaultChangedByPage(const std::string& event, const nlohmann::json& payload);

  // The type the toolbar colour and the inspector group are about: the selected annotation's,
  // else the current tool's.
  std::optional<AnnotationColorType> activeType() const;
  AnnotationInspectorState inspectorState() const;

 private:
  const AnnotationSelection* selected() const;
  std::optional<AnnotationColorType> modeType() const;
  // The selected colour when asked and present, else this window's working colour, else the
  // stored one.
  std::string colorFor(AnnotationColorType type, bool preferSelected) const;
  void send(const std::string& script);
  // A choice made in a segmented control or by the page: stored, made the working default,
  // sent to the page and to the selected annotation of the matching type.
  void applyChoice(const std::string& setCommand, const std::string& updateCommand, AnnotationColorType type,
                   const std::string& value);
  void syncToolbarColor();

  Dependencies d_;
  AnnotationToolsView* view_ = nullptr;
  std::int64_t textSizeValue_ = 32;
};

}  // namespace pictova
