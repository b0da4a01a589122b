#pragma once

#include <string>

namespace pictova {

// "0.1.0"
std::string shortVersion();
// Short version, a blank and the build number in parentheses: "0.1.0 (1)".
std::string versionString();

}  // namespace pictova
