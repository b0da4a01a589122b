#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pictova::share {

// The address that asks the running program to open a file in an editor:
// pictova://openEditor?path=<the file's URL, percent-encoded as a query value>.
class ShareLink {
 public:
  // The link for a file URL (or any URL: the program decides what it opens).
  static std::string forURL(std::string_view url);
  // The URL of a command-line argument: a URI as it is, a path as a file URL (a relative path
  // from `folder`). Nothing for an empty argument.
  static std::optional<std::string> urlForArgument(std::string_view argument, const std::string& folder);
};

}  // namespace pictova::share
