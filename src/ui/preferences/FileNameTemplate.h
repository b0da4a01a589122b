#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace pictova {

// The file-name template of the preferences window ("settings.default-file-name"): its help
// text, whether a text can serve as a template, and what it gives now.
namespace FileNameTemplate {

inline constexpr const char* kHelpText =
    "Available variables:\n\n{datetime} - Current date and time\n{uuid} - Unique random UUID string";

// Why the text cannot name a file, or nothing when it can: it must not be empty, name a folder
// ("/"), hold a control character, or be "." or "..".
std::optional<std::string> problem(const std::string& nameTemplate);

// The name the template gives at that time (the {uuid} is a fresh one each call).
std::string preview(const std::string& nameTemplate,
                    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace FileNameTemplate
}  // namespace pictova
