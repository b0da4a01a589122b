#pragma once

#include <string>

namespace pictova {

// A rectangle of an image (in points or bitmap pixels, as said where it is used) with its origin
// at the bottom-left corner.
struct ImageRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const ImageRect&) const = default;
};

// How the image shown in the editor was derived from the original capture, so that a reopened
// screenshot can be rebuilt the same way.
struct EditorInputSnapshot {
  enum class Kind { raw, crop, smartWrapArtifact };
  Kind kind = Kind::raw;
  ImageRect pixelRect;     // crop
  std::string url;         // smartWrapArtifact: the stored file
  int pixelWidth = 0;      // smartWrapArtifact
  int pixelHeight = 0;     // smartWrapArtifact

  static EditorInputSnapshot raw() { return {}; }
  static EditorInputSnapshot crop(ImageRect rect) { return {Kind::crop, rect, {}, 0, 0}; }
  static EditorInputSnapshot smartWrapArtifact(std::string url, int width, int height) {
    return {Kind::smartWrapArtifact, {}, std::move(url), width, height};
  }
  bool operator==(const EditorInputSnapshot&) const = default;
};

}  // namespace pictova
