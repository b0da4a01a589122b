#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "editor/AnnotationTools.h"

typedef struct _GtkWidget GtkWidget;

namespace pictova {

class NumericEntryPopover;

// The inspector's groups for the annotation tools, one per type, of which at most one shows: the
// text colour and size, the redaction style and colour, the arrow colour, style and weight, the
// shape colour. Each control's change goes to the annotation tools. Main thread only.
class AnnotationInspector {
 public:
  explicit AnnotationInspector(AnnotationTools& tools);
  ~AnnotationInspector();
  AnnotationInspector(const AnnotationInspector&) = delete;
  AnnotationInspector& operator=(const AnnotationInspector&) = delete;

  // The box that holds the four groups.
  GtkWidget* widget() const { return root_; }
  void show(const AnnotationInspectorState& state);

  // For tests.
  GtkWidget* group(AnnotationColorType type) const { return groups_[static_cast<std::size_t>(type)]; }
  GtkWidget* textSizeButton() const { return sizeButton_; }
  GtkWidget* redactColorRow() const { return redactColorRow_; }
  // The segment buttons of the redaction, arrow style and arrow weight controls.
  const std::vector<GtkWidget*>& redactModes() const { return redactModes_; }
  const std::vector<GtkWidget*>& arrowStyles() const { return arrowStyles_; }
  const std::vector<GtkWidget*>& arrowWeights() const { return arrowWeights_; }
  void applyTextSizeEntry(const std::string& text);

 private:
  GtkWidget* addGroup(AnnotationColorType type, const char* title);
  GtkWidget* addColorRow(GtkWidget* group, GtkWidget** well);
  std::vector<GtkWidget*> addSegments(GtkWidget* group, std::initializer_list<const char*> titles,
                                      void (AnnotationTools::*choose)(int));
  void showTextSizeEntry();

  AnnotationTools& tools_;
  GtkWidget* root_ = nullptr;
  std::array<GtkWidget*, 4> groups_{};
  std::array<GtkWidget*, 4> wells_{};
  GtkWidget* sizeButton_ = nullptr;
  GtkWidget* sizeSlider_ = nullptr;
  std::unique_ptr<NumericEntryPopover> sizeEntry_;
  GtkWidget* redactColorRow_ = nullptr;
  std::vector<GtkWidget*> redactModes_;
  std::vector<GtkWidget*> arrowStyles_;
  std::vector<GtkWidget*> arrowWeights_;
  // Set while the controls are being made to show a state, so that they report no change.
  bool showing_ = false;
  std::int64_t shownTextSize_ = 32;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pictova
