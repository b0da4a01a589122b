#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "image/TextRect.h"

namespace pictova {

// One recognised character (or ligature) of a candidate string: its bytes in the UTF-8 string
// and its box in normalised coordinates (fractions of the bitmap, origin at the bottom-left).
struct RecognizedCharacter {
  std::size_t begin = 0;  // first byte
  std::size_t end = 0;    // one past the last byte
  TextRect box;
};

// One reading of a line of text.
class TextCandidate {
 public:
  TextCandidate() = default;
  TextCandidate(std::string text, std::vector<RecognizedCharacter> characters)
      : string_(std::move(text)), characters_(std::move(characters)) {}

  // UTF-8.
  const std::string& string() const { return string_; }
  const std::vector<RecognizedCharacter>& characters() const { return characters_; }

  // The normalised box of the bytes [begin, end): the union of the boxes of the characters that
  // lie in it. Nothing when the range is empty, out of bounds, or holds no boxed character
  // (spaces have no box).
  std::optional<TextRect> boundingBox(std::size_t begin, std::size_t end) const;

 private:
  std::string string_;
  std::vector<RecognizedCharacter> characters_;
};

// One recognised line of text with its candidates, best first. A line without candidates
// contributes nothing.
struct TextObservation {
  std::vector<TextCandidate> candidates;

  const TextCandidate* topCandidate() const { return candidates.empty() ? nullptr : &candidates.front(); }
};

}  // namespace pictova
