#pragma once

#include <functional>

#include "foundation/SettingsStore.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkEditable GtkEditable;

namespace pictova {

// The file-name template row: an entry bound to "settings.default-file-name" and a note under
// it with what the template gives now, or why the text cannot name a file. A text that cannot
// is not stored: the setting keeps the last good template until the entry holds one again.
class FileNameTemplateField {
 public:
  static constexpr const char* kKey = "settings.default-file-name";
  static constexpr const char* kDefault = "Pictova-{datetime}";

  explicit FileNameTemplateField(SettingsStore& store);
  ~FileNameTemplateField();
  FileNameTemplateField(const FileNameTemplateField&) = delete;
  FileNameTemplateField& operator=(const FileNameTemplateField&) = delete;

  // The entry and its note, in a column.
  GtkWidget* widget() const { return box_; }
  GtkWidget* entry() const { return entry_; }
  GtkWidget* note() const { return note_; }

 private:
  static void onChanged(GtkEditable* editable, void* self);
  void showStoredValue();
  void showNote(const std::string& text);

  SettingsStore& store_;
  GtkWidget* box_;  // our reference
  GtkWidget* entry_;  // our reference too: the handler is taken off it at the end
  GtkWidget* note_;
  unsigned long handler_ = 0;
  SettingsStore::Connection observer_;
};

}  // namespace pictova
