#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "ui/BezelParameters.h"

namespace pictova {

// Where the program's icons live: next to the installed program (<prefix>/share/pictova/icons),
// else in the source tree this build came from.
std::filesystem::path iconResourceDirectory();

// Loads the icon "<name>.svg" at its own size in points, rendered for a monitor of `scale`
// pixels per point. Nothing (and a warning in the log) when it is missing or unreadable.
std::optional<BezelIcon> loadIcon(const std::string& name, int scale);

}  // namespace pictova
