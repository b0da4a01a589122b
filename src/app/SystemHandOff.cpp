/*
 * Sorts what the desktop passes in into addresses and files and starts an open for each through
 * the shared opener. Arguments in the program's own scheme go to openURL as they are met, while
 * file URLs and paths are collected and go to openFiles after the loop. Failures take two routes:
 * a file ends in reportFailure, which logs and shows an alert, but an address only leaves a log
 * line.
 */
#include "app/SystemHandOff.h"

#include <glib.h>

#include <memory>

#include "app/ImageFileOpener.h"
#include "app/OpenEditorURL.h"
#include "editor/AlertPresenter.h"
#include "foundation/Log.h"

namespace pictova {
namespace {

// A URL scheme is letters, digits, "+", "-" and "." after a letter, then ":" (RFC 3986).
bool looksLikeURL(const std::string& text) {
  // GLib returns null when the text has no scheme, so /tmp/a.png counts as a path.
  g_autofree gchar* scheme = g_uri_parse_scheme(text.c_str());
  return scheme != nullptr;
}

}  // namespace

SystemHandOff::SystemHandOff(ImageFileOpener& opener, AlertPresenter& alerts) : opener_(opener), alerts_(alerts) {}

SystemHandOff::~SystemHandOff() { guard_.invalidate(); }

void SystemHandOff::openArguments(const std::vector<std::string>& arguments, const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  for (const std::string& argument : arguments) {
    if (OpenEditorURL::hasOurScheme(argument)) {
      openURL(argument);
    } else if (looksLikeURL(argument)) {
      // Gives null for a scheme other than file, https for instance; the argument is then
      // reported, not tried as a path.
      g_autofree gchar* path = g_filename_from_uri(argument.c_str(), nullptr, nullptr);
      if (path) {
        files.emplace_back(path);
      } else {
        PLOG_WARNING("Handed over {}, which is no local file", log::quoted(argument));
        reportFailure(argument, "not a local file");
      }
    } else {
      const std::filesystem::path path(argument);
      // With the folder /home/x, a.png becomes /home/x/a.png.
      files.push_back(path.is_absolute() ? path : folder / path);
    }
  }
  openFiles(files);
}

void SystemHandOff::openFiles(const std::vector<std::filesystem::path>& files) {
  for (const auto& file : files) {
    PLOG_INFO("Opening the handed-over file {}", log::quoted(file.string()));
    // The callback uses this object, so it goes through the guard that the destructor invalidates.
    opener_.openFile(file, guard_.wrap([this, file](std::optional<std::string> error) {
      if (error) reportFailure(file.string(), *error);
    }));
  }
}

void SystemHandOff::openURL(std::string_view url) {
  const OpenEditorURL::Resolution resolution = OpenEditorURL::resolve(url);
  if (!resolution.file) {
    PLOG_WARNING("Ignoring the address {}: {}", log::quoted(url), resolution.reason);
    return;
  }
  PLOG_INFO("Opening {} from an address", log::quoted(resolution.file->string()));
  // A share sends the file on and is gone: nobody waits for an answer.
  const std::string file = resolution.file->string();
  // Captures a copy of the name and not this object, so it needs no guard.
  opener_.openFile(*resolution.file, [file](std::optional<std::string> error) {
    if (error) PLOG_WARNING("cannot open {} from an address: {}", log::quoted(file), *error);
  });
}

void SystemHandOff::reportFailure(const std::string& what, const std::string& message) {
  PLOG_WARNING("cannot open {}: {}", log::quoted(what), message);
  PLOG_INFO("Alert \"Error\": {}", message);
  AlertRequest alert;
  alert.messageText = "Error";
  alert.informativeText = message;
  alert.buttons = {"OK"};
  alerts_.runAlert(alert, [](std::optional<std::size_t>) {});
}

}  // namespace pictova
