/*
 * Carries annotation choices between the toolbar, the stored defaults, this window's working
 * settings and the page. A native choice is stored, made the working default, put on the session's
 * record of a matching selected annotation, sent to the page as a script and shown again through
 * refresh(). A default the page changed itself goes the same way but is not sent back. The active
 * type is read from the session's page events each time, so those must be up to date before
 * refresh() runs. Without a view the defaults still change, but no tool starts.
 */
#include "editor/AnnotationTools.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "editor/EditorPageScripts.h"
#include "editor/EditorPageView.h"
#include "editor/EditorRenderSettings.h"
#include "editor/EditorSession.h"
#include "foundation/Color.h"
#include "foundation/Log.h"
#include "foundation/SettingsStore.h"

namespace pictova {

namespace {

// The order of the arrow lists is the segment order of the inspector controls: the same positions
// turn a clicked segment into a value and a value back into a segment index.
constexpr std::array<const char*, 2> kRedactModes = {"pixelate", "solid"};
constexpr std::array<const char*, 3> kArrowStyles = {"normal", "left", "right"};
constexpr std::array<const char*, 3> kArrowWeights = {"small", "medium", "large"};

// A missing value and an unlisted one both give the fallback. In kArrowWeights "large" gives 2,
// and "huge" with fallback 1 gives 1.
template <std::size_t N>
int indexIn(const std::array<const char*, N>& values, const std::optional<std::string>& value, int fallback) {
  if (!value) return fallback;
  for (std::size_t i = 0; i < N; ++i)
    if (*value == values[i]) return static_cast<int>(i);
  return fallback;
}

// The -1 cannot be a real position, so it marks an unlisted value, which is then replaced by the
// fallback.
template <std::size_t N>
std::string allowedOr(const std::array<const char*, N>& values, const std::string& value, const char* fallback) {
  return indexIn(values, value, -1) >= 0 ? value : std::string(fallback);
}

// Any other mode gives none, which switches all the tool toggles off when it reaches
// showActiveTool().
std::optional<AnnotationColorType> typeOfMode(const std::string& mode) {
  if (mode == "add-text") return AnnotationColorType::Text;
  if (mode == "add-arrow") return AnnotationColorType::Arrow;
  if (mode == "redact") return AnnotationColorType::Redact;
  if (mode == "add-shape") return AnnotationColorType::Shape;
  return std::nullopt;
}

const char* activationFlag(AnnotationColorType tool) {
  switch (tool) {
    case AnnotationColorType::Text: return "addTextActivated";
    case AnnotationColorType::Arrow: return "addArrowActivated";
    case AnnotationColorType::Redact: return "redactActivated";
    case AnnotationColorType::Shape: return "addShapeActivated";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler can
  // warn when a new type lacks its case.
  return "";
}

}  // namespace

void AnnotationTools::setView(AnnotationToolsView* view) {
  view_ = view;
  if (!view_) return;
  view_->showActiveTool(modeType());
  // The toolbar well starts with the arrow colour, the first tool most people reach for.
  view_->showToolbarColor(AnnotationColorDefaults(d_.store).color(AnnotationColorType::Arrow));
  // Comes after the starting colour, because it replaces that colour when a type is already
  // active.
  refresh();
}

// The blank line goes in front of each paragraph but the first, so the text has none at its end.
std::string AnnotationTools::tipsText() {
  static constexpr std::array<std::pair<const char*, const char*>, 4> kTips = {{
      {"1", "Add text (repeat to change size)"},
      {"2", "Add an arrow (repeat to change style)"},
      {"3", "Start redaction mode"},
      {"4", "Add shapes (repeat to change shape)"},
  }};
  std::string text;
  for (const auto& [key, action] : kTips) {
    if (!text.empty()) text += "\n\n";
    text += std::string("Press \"") + key + "\": " + action;
  }
  return text;
}

// Points at the selection the page events hold, not at a copy. Use it within the call and copy out
// what is needed after an amendment.
const AnnotationSelection* AnnotationTools::selected() const {
  const auto& selection = d_.session.pageEvents().selection();
  return selection ? &*selection : nullptr;
}

std::optional<AnnotationColorType> AnnotationTools::modeType() const {
  return typeOfMode(d_.session.pageEvents().currentEditorMode());
}

// With a selection the current mode is not consulted: a selected text annotation makes text the
// active type even while the arrow tool is on.
std::optional<AnnotationColorType> AnnotationTools::activeType() const {
  if (const auto* selection = selected()) return annotationColorTypeFromString(selection->type);
  return modeType();
}

// The selected colour is taken without comparing the selection's type with the one asked for.
// Callers must pass preferSelected only for the active type, or an arrow's colour would be shown
// as the text colour.
std::string AnnotationTools::colorFor(AnnotationColorType type, bool preferSelected) const {
  if (preferSelected) {
    if (const auto* selection = selected(); selection && selection->color) return *selection->color;
  }
  if (auto local = d_.settings.localAnnotationColors.find(rawValue(type));
      local != d_.settings.localAnnotationColors.end()) {
    return local->second;
  }
  return AnnotationColorDefaults(d_.store).color(type);
}

void AnnotationTools::send(const std::string& script) {
  // The page is about to change: a snapshot taken before is no longer its picture.
  d_.page.discardCachedScreenshot();
  // The result is ignored, as callers go on without waiting for the page.
  d_.page.evaluateJavaScript(script, [](ScriptResult) {});
}

void AnnotationTools::startTool(AnnotationColorType tool) {
  if (!view_) return;
  // Until the notice is confirmed a click starts no tool and leaves the toggles alone.
  // betaConfirmed() stores the flag and shows the tips but does not start the tool, so the user
  // clicks it again.
  if (!d_.store.readBool(kBetaEnabledKey, false)) {
    view_->presentBetaMessage();
    return;
  }
  // The toggle moves before the page has answered; modeChanged() sets it again from the mode it is
  // given.
  view_->showActiveTool(tool);
  d_.page.evaluateJavaScript(EditorPageScripts::activateTool(activationFlag(tool)), [](ScriptResult result) {
    if (result.failed()) PLOG_ERROR("activate command error: {}", *result.error);
  });
}

void AnnotationTools::betaConfirmed() {
  d_.store.set(kBetaEnabledKey, true);
  if (view_) view_->showTips();
}

void AnnotationTools::colorChosen(const std::string& chosen) {
  // Text that is not a strict hex colour becomes white, so what is stored and sent to the page has
  // one form.
  const std::string color = isStrictHexColor(chosen) ? chosen : std::string("#FFFFFF");
  const auto* selection = selected();
  // The same choice as activeType(), made here because the selection itself is needed below for
  // its id. With neither a selection nor a tool, no default changes.
  const auto type = selection ? annotationColorTypeFromString(selection->type) : modeType();
  if (type) {
    AnnotationColorDefaults(d_.store).setColor(color, *type);
    d_.settings.localAnnotationColors[rawValue(*type)] = color;
    send(EditorPageScripts::guardedCommand("SET_ANNOTATION_DEFAULT_COLOR", {std::string(rawValue(*type)), color}));
    if (selection) {
      // Copied first, since the selection pointer leads into the record that the next line amends.
      const std::string id = selection->id;
      d_.session.pageEvents().amendSelection([&](AnnotationSelection& s) { s.color = color; });
      send(EditorPageScripts::guardedCommand("UPDATE_ANNOTATION_COLOR", {id, color}));
      d_.session.scheduleDebouncedOutputUpdate();
    }
    if (d_.presetsChanged) d_.presetsChanged();
  }
  refresh();
}

void AnnotationTools::textSizeRequested(std::int64_t requested) {
  // Clamped before anything is written, so the store, the settings, the selection and the page get
  // the same number: 3 becomes 8 and 500 becomes 256. The narrowing to int below therefore loses
  // nothing.
  const std::int64_t size = std::clamp(requested, kMinTextSize, kMaxTextSize);
  std::optional<std::string> textID;
  if (const auto* selection = selected(); selection && selection->type == "text") {
    textID = selection->id;
    d_.session.pageEvents().amendSelection([&](AnnotationSelection& s) { s.textSize = static_cast<int>(size); });
  }
  AnnotationTextDefaults(d_.store).setSize(size);
  d_.settings.localTextDefaultSize = size;
  send(EditorPageScripts::guardedCommand("SET_TEXT_ANNOTATION_DEFAULT_SIZE", {size}));
  // A selection without an id still changes the default, but there is no annotation to name in the
  // update command.
  if (textID && !textID->empty()) {
    send(EditorPageScripts::guardedCommand("UPDATE_TEXT_ANNOTATION_SIZE", {*textID, size}));
    d_.session.scheduleDebouncedOutputUpdate();
  }
  refresh();
  if (d_.presetsChanged) d_.presetsChanged();
}

void AnnotationTools::redactModeChosen(int segment) {
  // Segment 1 is "solid"; any other index, a negative one included, means "pixelate".
  applyChoice("SET_REDACT_DEFAULT_MODE", "UPDATE_REDACT_ANNOTATION_MODE", AnnotationColorType::Redact,
              segment == 1 ? "solid" : "pixelate");
}

void AnnotationTools::arrowStyleChosen(int segment) {
  // An index outside 0 to 2 falls back to "normal", which also keeps the array access in range.
  const bool known = segment >= 0 && segment < static_cast<int>(kArrowStyles.size());
  applyChoice("SET_ARROW_DEFAULT_STYLE", "UPDATE_ARROW_ANNOTATION_STYLE", AnnotationColorType::Arrow,
              known ? kArrowStyles[segment] : "normal");
}

void AnnotationTools::arrowWeightChosen(int segment) {
  // The two ends differ here: -1 gives "medium", while an index past the end is held at the last
  // segment, so 5 gives "large".
  applyChoice("SET_ARROW_DEFAULT_WEIGHT", "UPDATE_ARROW_ANNOTATION_WEIGHT", AnnotationColorType::Arrow,
              segment < 0 ? "medium" : kArrowWeights[std::min(segment, 2)]);
}

void AnnotationTools::applyChoice(const std::string& setCommand, const std::string& updateCommand,
                                  AnnotationColorType type, const std::string& value) {
  // Style and weight both come with the arrow type, so only the command name tells them apart. If
  // that name changes in arrowWeightChosen() and not here, weights would be stored as styles.
  const bool weight = setCommand == "SET_ARROW_DEFAULT_WEIGHT";
  std::optional<std::string> matchingID;
  // A selection of another type is left alone: choosing a redaction mode while an arrow is
  // selected changes the default only.
  if (const auto* selection = selected(); selection && selection->type == rawValue(type)) {
    matchingID = selection->id;
    d_.session.pageEvents().amendSelection([&](AnnotationSelection& s) {
      if (type == AnnotationColorType::Redact) s.redactMode = value;
      else if (weight) s.arrowWeight = value;
      else s.arrowStyle = value;
    });
  }
  if (type == AnnotationColorType::Redact) {
    AnnotationRedactDefaults(d_.store).setMode(value);
    d_.settings.localRedactDefaultMode = value;
  } else if (weight) {
    AnnotationArrowDefaults(d_.store).setWeight(value);
    d_.settings.localArrowDefaultWeight = value;
  } else {
    AnnotationArrowDefaults(d_.store).setStyle(value);
    d_.settings.localArrowDefaultStyle = value;
  }
  // The default command goes out whatever is selected. The update command follows only for a
  // matching selection with an id, and only then is a new output scheduled.
  send(EditorPageScripts::guardedCommand(setCommand, {value}));
  if (matchingID && !matchingID->empty()) {
    send(EditorPageScripts::guardedCommand(updateCommand, {*matchingID, value}));
    d_.session.scheduleDebouncedOutputUpdate();
  }
  refresh();
  if (d_.presetsChanged) d_.presetsChanged();
}

void AnnotationTools::modeChanged(const std::string& mode) {
  // Uses the mode passed in, not the session's current one as modeType() does.
  if (view_) view_->showActiveTool(typeOfMode(mode));
}

void AnnotationTools::syncToolbarColor() {
  if (!view_) return;
  // With no active type the well keeps the colour it showed last.
  if (const auto type = activeType()) view_->showToolbarColor(colorFor(*type, true));
}

void AnnotationTools::refresh() {
  syncToolbarColor();
  if (view_) view_->showAnnotationInspector(inspectorState());
}

// Nothing is sent to the page here, as the change came from there. A missing or wrongly typed
// value returns before anything is written or refreshed.
void AnnotationTools::defaultChangedByPage(const std::string& event, const nlohmann::json& payload) {
  const auto* selection = selected();
  if (event == "TEXT_ANNOTATION_DEFAULT_SIZE_CHANGED") {
    const auto size = payload.find("fontSize");
    if (size == payload.end() || !size->is_number()) return;
    const double number = size->get<double>();
    // NaN has to be refused before the clamp, which would let it through.
    if (!std::isfinite(number)) return;
    // Converting a double beyond the range of int64 is undefined, so the number is bounded first:
    // 1e300 becomes 1e15, and 40.7 is cut to 40.
    const double truncated = std::trunc(std::clamp(number, -1e15, 1e15));
    const auto n = static_cast<std::int64_t>(truncated);
    AnnotationTextDefaults(d_.store).setSize(std::clamp(n, kMinTextSize, kMaxTextSize));
    d_.settings.localTextDefaultSize = n;
    if (selection && selection->type == "text") {
      // Read back from the store, so the selection shows the size that was kept rather than the
      // one reported.
      const auto stored = AnnotationTextDefaults(d_.store).size();
      d_.session.pageEvents().amendSelection([&](AnnotationSelection& s) { s.textSize = static_cast<int>(stored); });
    }
  } else {
    const char* key = event == "REDACT_DEFAULT_MODE_CHANGED"   ? "redactMode"
                      : event == "ARROW_DEFAULT_STYLE_CHANGED" ? "arrowStyle"
                      : event == "ARROW_DEFAULT_WEIGHT_CHANGED" ? "arrowWeight"
                                                                : nullptr;
    // An unknown event has no key and ends up at payload.end(), so it is ignored like a payload
    // without the value.
    const auto value = key ? payload.find(key) : payload.end();
    if (value == payload.end() || !value->is_string()) return;
    const std::string text = value->get<std::string>();
    if (event == "REDACT_DEFAULT_MODE_CHANGED") {
      AnnotationRedactDefaults redact(d_.store);
      redact.setMode(text);
      d_.settings.localRedactDefaultMode = allowedOr(kRedactModes, text, "pixelate");
      if (selection && selection->type == "redact") {
        // The selection takes what the store returns after the write, checked against the list
        // once more, and not the page's text directly.
        const auto stored = allowedOr(kRedactModes, redact.mode(), "pixelate");
        d_.session.pageEvents().amendSelection([&](AnnotationSelection& s) { s.redactMode = stored; });
      }
    } else {
      AnnotationArrowDefaults arrows(d_.store);
      // Only the style and weight events get this far, so not style means weight.
      const bool style = event == "ARROW_DEFAULT_STYLE_CHANGED";
      if (style) {
        arrows.setStyle(text);
        d_.settings.localArrowDefaultStyle = allowedOr(kArrowStyles, text, "normal");
      } else {
        arrows.setWeight(text);
        d_.settings.localArrowDefaultWeight = allowedOr(kArrowWeights, text, "medium");
      }
      if (selection && selection->type == "arrow") {
        const auto stored = style ? allowedOr(kArrowStyles, arrows.style(), "normal")
                                  : allowedOr(kArrowWeights, arrows.weight(), "medium");
        d_.session.pageEvents().amendSelection([&](AnnotationSelection& s) {
          (style ? s.arrowStyle : s.arrowWeight) = stored;
        });
      }
    }
  }
  refresh();
  if (d_.presetsChanged) d_.presetsChanged();
}

AnnotationInspectorState AnnotationTools::inspectorState() const {
  const auto* selection = selected();
  AnnotationInspectorState state;
  state.group = activeType();
  // Clamped again because the working default may hold a size as the page reported it: 300 is
  // shown as 256.
  state.textSize = std::clamp<std::int64_t>(selection && selection->textSize ? *selection->textSize
                                                                             : d_.settings.localTextDefaultSize,
                                            kMinTextSize, kMaxTextSize);
  // Each group prefers the selected colour only when it is the active one; the other three show
  // their working colours. This keeps the rule colorFor() relies on.
  state.textColor = colorFor(AnnotationColorType::Text, state.group == AnnotationColorType::Text);
  state.redactColor = colorFor(AnnotationColorType::Redact, state.group == AnnotationColorType::Redact);
  state.arrowColor = colorFor(AnnotationColorType::Arrow, state.group == AnnotationColorType::Arrow);
  state.shapeColor = colorFor(AnnotationColorType::Shape, state.group == AnnotationColorType::Shape);

  // Gives the selection's own value when its type matches and the value is set; otherwise the
  // caller's value_or() takes the working default.
  auto selectedValue = [&](const char* type, const std::optional<std::string>& value) -> std::optional<std::string> {
    return selection && selection->type == type && value ? value : std::nullopt;
  };
  const auto redactMode =
      selectedValue("redact", selection ? selection->redactMode : std::nullopt).value_or(d_.settings.localRedactDefaultMode);
  state.redactModeIndex = redactMode == "solid" ? 1 : 0;
  // The redaction colour is offered for "solid" only.
  state.redactColorVisible = state.redactModeIndex == 1;
  state.arrowStyleIndex =
      indexIn(kArrowStyles, selectedValue("arrow", selection ? selection->arrowStyle : std::nullopt)
                                .value_or(d_.settings.localArrowDefaultStyle),
              0);
  // An unknown weight shows as index 1, "medium", while an unknown style above shows as index 0,
  // "normal".
  state.arrowWeightIndex =
      indexIn(kArrowWeights, selectedValue("arrow", selection ? selection->arrowWeight : std::nullopt)
                                 .value_or(d_.settings.localArrowDefaultWeight),
              1);
  return state;
}

}  // namespace pictova
