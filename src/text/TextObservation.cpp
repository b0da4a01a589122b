/*
 * Turns a byte range of a recognised string into one rectangle by joining the boxes of its
 * characters.
 */
#include "text/TextObservation.h"

namespace pictova {

std::optional<TextRect> TextCandidate::boundingBox(std::size_t begin, std::size_t end) const {
  if (begin >= end || end > string_.size()) return std::nullopt;
  std::optional<TextRect> box;
  for (const auto& character : characters_) {
    // A ligature only partly inside the range counts whole.
    if (character.end <= begin || character.begin >= end) continue;
    box = box ? box->united(character.box) : character.box;
  }
  return box;
}

}  // namespace pictova
