#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pictova {

// The address that asks the program to open a file in an editor, handed over by the share helper
// and by the desktop (the program handles x-scheme-handler/pictova):
//   pictova://openEditor?path=<the file's URL, percent-encoded as a query value>
// Only a local file that exists and can be read is opened; anything else names the reason.
class OpenEditorURL {
 public:
  struct Resolution {
    std::optional<std::filesystem::path> file;
    std::string reason;  // why there is no file
  };

  static constexpr const char* SCHEME = "pictova";
  static constexpr const char* HOST = "openEditor";
  static constexpr const char* PATH_ITEM = "path";

  // True when text is an address of our scheme (whatever it asks for).
  static bool hasOurScheme(std::string_view text);
  static Resolution resolve(std::string_view url);
};

}  // namespace pictova
