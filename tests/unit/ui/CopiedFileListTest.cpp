// The copied-files list a file manager puts on the clipboard.
#include <gtest/gtest.h>

#include "ui/ClipboardOpenRequest.h"

namespace pictova {
namespace {

TEST(CopiedFileList, TheOperationLineIsDroppedAndEachUriKept) {
  using List = std::vector<std::string>;
  struct Case {
    std::string text;
    List uris;
  };
  const Case cases[] = {
      {"copy\nfile:///home/u/a.png\nfile:///home/u/b%20c.png", {"file:///home/u/a.png", "file:///home/u/b%20c.png"}},
      {"cut\r\nfile:///a.png\r\n", {"file:///a.png"}},
      {"copy\nfile:///a.png\n\n", {"file:///a.png"}},
      {std::string("copy\nfile:///a.png\0", 19), {"file:///a.png"}},
      // without an operation line every line is a URI; "copy" counts only as the first line
      {"file:///a.png\ncopy", {"file:///a.png", "copy"}},
      {"# a comment\nfile:///a.png", {"file:///a.png"}},
      {"copy", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ClipboardOpenRequest::copiedFileURIs(c.text), c.uris) << c.text;
}

}  // namespace
}  // namespace pictova
