#pragma once

#include <filesystem>

namespace pictova {

// Where the editor page files live: next to the installed program
// (<prefix>/share/pictova/editor), else in the source tree this build came from.
std::filesystem::path editorResourceDirectory();

}  // namespace pictova
