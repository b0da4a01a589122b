/*
 * Checks that dropped URIs become local paths in their original order. Only file URIs with an
 * absolute path and either no host or localhost are kept.
 */
#include <gtest/gtest.h>

#include "ui/preferences/DroppedFiles.h"

namespace pictova {
namespace {

TEST(DroppedFilesTest, LocalFilesAreKeptInOrderAndEverythingElseLeftOut) {
  const std::vector<std::string> uris = {
      "file:///home/u/shot.png",
      "https://example.com/picture.png",
      "file:///home/u/My%20Pictures/%C3%A9t%C3%A9.png",
      "file://localhost/tmp/a.png",
      "file://elsewhere.example/tmp/remote.png",
      "not a uri at all",
      "file:relative.png",
      "",
  };
  // Percent escapes are decoded as UTF-8 bytes, so %C3%A9 becomes é.
  const std::vector<std::string> expected = {
      "/home/u/shot.png",
      "/home/u/My Pictures/été.png",
      "/tmp/a.png",
  };
  EXPECT_EQ(droppedFilePaths(uris), expected);
}

}  // namespace
}  // namespace pictova
