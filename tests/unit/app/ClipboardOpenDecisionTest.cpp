// What opening the clipboard does with what the clipboard holds.
#include <gtest/gtest.h>

#include "app/ClipboardOpenDecision.h"

namespace pictova {
namespace {

// Each case fills the content in the order copied image file, image data, all copied files, and
// checks both the kind and the file of the decision.
TEST(ClipboardOpenDecision, ACopiedImageFileWinsThenTheImageThenOtherFiles) {
  using Kind = ClipboardOpenDecision::Kind;
  const ClipboardImageData png{"image/png", {0x89, 'P', 'N', 'G'}};
  // Has a type but no bytes, and must count as no image at all.
  const ClipboardImageData emptyImage{"image/png", {}};
  struct Case {
    const char* name;
    ClipboardOpenContent content;
    Kind kind;
    // Stays empty for the image and no-image kinds, so those cases also check that no path is
    // reported.
    std::filesystem::path file = {};
  };
  // In the first case notes.txt leads the file list, yet shot.png is opened. When none of the
  // files is an image, the first of them is named.
  const Case cases[] = {
      {"a copied image file, with its icon as an image", {"/p/shot.png", png, {"/p/notes.txt", "/p/shot.png"}},
       Kind::openFile, "/p/shot.png"},
      {"a copied image file alone", {"/p/shot.png", std::nullopt, {"/p/shot.png"}}, Kind::openFile, "/p/shot.png"},
      {"an image", {std::nullopt, png, {}}, Kind::openImage},
      {"a copied text file and an image", {std::nullopt, png, {"/p/notes.txt"}}, Kind::openImage},
      {"copied files that are no images", {std::nullopt, std::nullopt, {"/p/notes.txt", "/p/b.txt"}}, Kind::notAnImage,
       "/p/notes.txt"},
      {"an image type offered without bytes", {std::nullopt, emptyImage, {}}, Kind::noImage},
      {"nothing", {}, Kind::noImage},
  };
  for (const auto& c : cases) {
    const auto decision = ClipboardOpenDecision::decide(c.content);
    EXPECT_EQ(decision.kind, c.kind) << c.name;
    EXPECT_EQ(decision.file, c.file) << c.name;
  }
}

}  // namespace
}  // namespace pictova
