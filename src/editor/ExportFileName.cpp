/*
 * Builds the names and paths that exported images go by. The default name comes from two settings
 * and a given time, by way of the template function, which can also be called with plain values.
 * The suffix test is shared by names and paths and is case-sensitive.
 */
#include "editor/ExportFileName.h"


#include "foundation/AppVersion.h"
#include "foundation/FileNames.h"
#include "foundation/SettingsStore.h"
#include "foundation/Uuid.h"

namespace pictova::ExportFileName {
namespace {

constexpr const char* kDefaultTemplate = "Pictova-{datetime}";

void replaceAll(std::string& text, const std::string& token, const std::string& replacement) {
  for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at)) {
    text.replace(at, token.size(), replacement);
    // Continues behind the inserted text, so a replacement that contains the token is not expanded
    // again. The token must not be empty, or the search would match forever.
    at += replacement.size();
  }
}

bool endsWith(const std::string& text, const std::string& suffix) {
  // The length test comes first because the unsigned subtraction would wrap for a text shorter
  // than the suffix.
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

std::string fromTemplate(bool templateEnabled, const std::string& nameTemplate,
                         std::chrono::system_clock::time_point now) {
  if (!templateEnabled) return "Pictova-" + formatFileDateTime(now) + ".png";
  std::string name = nameTemplate;
  const std::string dateTime = formatFileDateTime(now);
  replaceAll(name, "{datetime}", dateTime);
  // Made once per name: a template with several {uuid} tokens gets the same value in each place.
  const std::string uuid = Uuid::generate().string();
  replaceAll(name, "{uuid}", uuid);
  if (!endsWith(name, ".png")) name += ".png";
  return name;
}

std::string defaultFileName(const SettingsStore& settings, std::chrono::system_clock::time_point now) {
  return fromTemplate(settings.readBool("settings.enable-default-file-name", false),
                      settings.readString("settings.default-file-name", kDefaultTemplate), now);
}

std::string windowTitle(const std::string& fileName) { return fileName + " - Pictova " + shortVersion(); }

std::filesystem::path withPngSuffix(std::filesystem::path path) {
  if (!endsWith(path.string(), ".png")) path += ".png";
  return path;
}

std::filesystem::path compressedPath(std::filesystem::path path) {
  // Only the last extension is replaced: "v1.2.png" becomes "v1.2.jpg", but "v1.2" becomes
  // "v1.jpg".
  path.replace_extension("jpg");
  return path;
}

}  // namespace pictova::ExportFileName
