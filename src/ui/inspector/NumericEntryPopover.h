#pragma once

#include <functional>
#include <optional>
#include <string>

typedef struct _GtkWidget GtkWidget;

namespace pictova {

// The popover under a value button where a number is typed: a hint, the field and Apply (or
// Enter), which hands the text to `apply` and closes it. Main thread only.
class NumericEntryPopover {
 public:
  using Apply = std::function<void(const std::string& text)>;

  NumericEntryPopover(GtkWidget* anchor, const std::string& hint, Apply apply);
  ~NumericEntryPopover();
  NumericEntryPopover(const NumericEntryPopover&) = delete;
  NumericEntryPopover& operator=(const NumericEntryPopover&) = delete;

  // Opens with the value in the field, selected for typing over.
  void popup(const std::string& value);

  // A whole number with an optional sign and blanks around it (at most nine digits); none for
  // anything else.
  static std::optional<int> wholeNumber(const std::string& text);

 private:
  GtkWidget* popover_ = nullptr;
  GtkWidget* entry_ = nullptr;
  Apply apply_;
};

}  // namespace pictova
