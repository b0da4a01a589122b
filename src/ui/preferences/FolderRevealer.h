#pragma once

#include <filesystem>

namespace pictova {

// Shows a folder in the desktop's file manager: org.freedesktop.FileManager1 ShowFolders on the
// session bus, else the default handler of its file URI. Asynchronous; failures are logged.
void revealFolder(const std::filesystem::path& folder);

}  // namespace pictova
