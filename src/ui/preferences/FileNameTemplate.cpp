/*
 * Checks a template as typed, before its variables are filled in, and previews it through the
 * export code's own naming function.
 */
#include "ui/preferences/FileNameTemplate.h"

#include "editor/ExportFileName.h"

namespace pictova::FileNameTemplate {

std::optional<std::string> problem(const std::string& nameTemplate) {
  if (nameTemplate.empty()) return "The file name cannot be empty.";
  if (nameTemplate == "." || nameTemplate == "..") return "The file name cannot be \".\" or \"..\".";
  // Read as unsigned because the bytes of non-ASCII UTF-8 letters, such as 0xC3, could otherwise
  // be negative and pass for control characters.
  for (unsigned char c : nameTemplate) {
    if (c == '/') return "The file name cannot contain \"/\".";
    if (c < 0x20 || c == 0x7f) return "The file name cannot contain control characters.";
  }
  return std::nullopt;
}

std::string preview(const std::string& nameTemplate, std::chrono::system_clock::time_point now) {
  return ExportFileName::fromTemplate(true, nameTemplate, now);
}

}  // namespace pictova::FileNameTemplate
