#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace pictova {

class EditorPageEventTarget;
class EditorSessionHost;

// The annotation the page reports as selected.
struct AnnotationSelection {
  std::string id;
  std::string type;
  std::optional<std::string> color;
  std::optional<int> textSize;
  std::optional<std::string> redactMode;
  std::optional<std::string> arrowStyle;
  std::optional<std::string> arrowWeight;
};

// Takes every event the page posts on "events": checks its payload's shape (the page is outside
// input; anything malformed is dropped), hands the protocol events to the session and the
// editor's own events to the host, and keeps what the user is doing in the page: the selected
// annotation, the tool mode and whether the pointer is down. Main thread.
class EditorPageEventRouter {
 public:
  static constexpr const char* kTipText = "Double-click to background = Copy and Close";

  EditorPageEventRouter(EditorPageEventTarget& target, EditorSessionHost& host) : target_(target), host_(host) {}

  void route(const std::string& name, const std::optional<nlohmann::json>& payload);
  // A new capture generation: pointer up, no tool, nothing selected.
  void reset();

  // An annotation is selected, a tool is active or the pointer is down: the page's picture is
  // in between states and no output is taken from it.
  bool holdsOutput() const { return selection_ || currentEditorMode_ != "free" || webViewMouseDown_; }
  const std::optional<AnnotationSelection>& selection() const { return selection_; }
  // The editor changed a value of the selected annotation itself (its colour, size, mode...);
  // nothing happens without a selection.
  template <typename Change>
  void amendSelection(Change&& change) {
    if (selection_) change(*selection_);
  }
  const std::string& currentEditorMode() const { return currentEditorMode_; }
  bool webViewMouseDown() const { return webViewMouseDown_; }

 private:
  bool routeProtocolEvent(const std::string& name, const nlohmann::json& payload);
  void routeEditorEvent(const std::string& name, const nlohmann::json& payload);
  void annotationSelected(const nlohmann::json& payload);

  EditorPageEventTarget& target_;
  EditorSessionHost& host_;
  bool webViewMouseDown_ = false;
  std::string currentEditorMode_ = "free";
  std::optional<AnnotationSelection> selection_;
};

}  // namespace pictova
