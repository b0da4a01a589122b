/*
 * Checks the help text, preview and validation of file name templates against each other and
 * against fixed examples.
 */
#include <gtest/gtest.h>

#include <regex>

#include "ui/preferences/FileNameTemplate.h"

namespace pictova {
namespace {

TEST(FileNameTemplateTest, HelpNamesEveryVariableThePreviewReplaces) {
  const std::string help = FileNameTemplate::kHelpText;
  for (const char* variable : {"{datetime}", "{uuid}"}) {
    EXPECT_NE(help.find(variable), std::string::npos) << variable;
    EXPECT_EQ(FileNameTemplate::preview(variable).find(variable), std::string::npos) << variable;
  }
}

TEST(FileNameTemplateTest, PreviewIsTheNameSavingUses) {
  // The time uses dots because the name is matched as a whole, and the 36 characters of the UUID
  // are upper-case hex digits and hyphens.
  const std::regex dated("Shot-[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{2}\\.[0-9]{2}\\.[0-9]{2}-[0-9A-F-]{36}\\.png");
  const std::string name = FileNameTemplate::preview("Shot-{datetime}-{uuid}");
  EXPECT_TRUE(std::regex_match(name, dated)) << name;
  // A name that already ends in .png gets no second extension.
  EXPECT_EQ(FileNameTemplate::preview("plain.png"), "plain.png");
}

TEST(FileNameTemplateTest, OnlyATextThatNamesAFileIsATemplate) {
  struct Case {
    std::string text;
    bool good;
  };
  // The last case passes its length, 5, because a string built from the bare literal would end at
  // the NUL byte and never test it.
  const Case cases[] = {
      {"Pictova-{datetime}", true}, {"my shot {uuid}.png", true}, {"Ünïcode ✓", true},
      {"", false},                  {".", false},                 {"..", false},
      {"../escape", false},         {"a/b", false},               {"line\nbreak", false},
      {std::string("nul\0x", 5), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // An empty optional means the text is accepted; otherwise it holds the problem.
    EXPECT_EQ(!FileNameTemplate::problem(c.text).has_value(), c.good);
  }
}

}  // namespace
}  // namespace pictova
