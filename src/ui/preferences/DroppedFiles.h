#pragma once

#include <string>
#include <vector>

namespace pictova {

// The local files among the URIs of a drop (text/uri-list), in order, as absolute paths.
// Anything that is not a local file URI (a web address, a remote file, a malformed entry) is
// left out and logged.
std::vector<std::string> droppedFilePaths(const std::vector<std::string>& uris);

}  // namespace pictova
