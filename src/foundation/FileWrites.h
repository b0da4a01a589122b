#pragma once

#include <cstddef>
#include <filesystem>

namespace pictova {

// Writes every byte, going on after interrupted or partial writes; false with errno set.
bool writeAllBytes(int fd, const void* data, std::size_t size);

// Creates ".<target name>.<random>.part" in the target's folder, exclusively and without
// following links, with the permissions a new file of the user gets (0666 less the umask).
// Returns the open descriptor and names the file in `created`; -1 with errno set on failure.
int createFileBeside(const std::filesystem::path& target, std::filesystem::path* created);

}  // namespace pictova
