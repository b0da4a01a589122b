#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pictova {

// Asks the X server whether a key combination can be grabbed on the root window: grabs it, with
// Caps Lock and Num Lock on and off as a registration does, under an error trap, and lets go at
// once. `modifiers` is a GDK modifier mask (Super and other virtual modifiers are mapped to the
// real ones). Gives the reason when the server refuses; nothing when the grab went through.
// Must not be asked about a combination this program holds: letting go would release it.
std::optional<std::string> x11KeyGrabProblem(std::uint32_t keysym, unsigned modifiers, const std::string& shortcutText);

}  // namespace pictova
