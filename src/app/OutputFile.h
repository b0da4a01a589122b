#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pictova {

// Writes bytes to a file as a whole or not at all: a new file beside the target (a name nobody
// can guess, created only where nothing is, so a planted link cannot redirect it), flushed to
// disk and renamed over the target. On failure nothing is left behind and error says why, in
// one line. The file gets the permissions of a new file of the user.
bool writeOutputFile(const std::filesystem::path& target, const std::vector<std::uint8_t>& bytes, std::string* error);

// Writes bytes whole to an open descriptor (standard output, say).
bool writeToDescriptor(int fd, const std::vector<std::uint8_t>& bytes, std::string* error);

}  // namespace pictova
