/*
 * Checks how beautify arguments become options, how those options change stored settings, and
 * which format an output name selects. The parse cases compare complete error messages, so a
 * change in wording has to be made here too. The settings test applies two parsed option sets to
 * one store in turn, and its second half relies on what the first left behind.
 */
#include "app/BeautifyOptions.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "foundation/SettingsStore.h"
#include "support/TestEnvironment.h"

namespace pictova {
namespace {

TEST(BeautifyOptions, ValuesAreReadOrRefusedWithTheReason) {
  struct Case {
    std::vector<std::string> arguments;
    std::string error;  // empty: accepted
  };
  // The ranges are tested at their edges: padding 0 passes and 401 fails, inset and shadow pass at
  // 100. "-1" after --inset is read as its value and refused for its range, not taken for another
  // option. The empty item in "emails,,ips" is reported as an unknown rule instead of being
  // skipped, and ".png" is refused although it ends in the right letters, because no name precedes
  // the extension.
  const std::vector<Case> cases = {
      {{"a.png", "-o", "b.png"}, ""},
      {{"a.png", "-o", "B.JPEG", "--padding=0", "--inset", "100", "--radius", "0", "--shadow", "100"}, ""},
      {{"a.png", "-o", "-", "--background", "#A0b1C2", "--ratio", "16:9", "--redact", "emails,keys"}, ""},
      {{"a.png", "-o", "b.jpg", "--background", "transparent", "--ratio", "1920x1080", "--redact", "all"}, ""},
      {{"a.png", "-o", "b.png", "--background", "sky", "--watermark", "", "--preset", "Mine"}, ""},
      {{"-o", "b.png", "--", "-odd.png"}, ""},
      {{"a.png", "-o", "b.png", "--padding", "401"}, "--padding takes a whole number from 0 to 400, not \"401\""},
      {{"a.png", "-o", "b.png", "--inset", "-1"}, "--inset takes a whole number from 0 to 100, not \"-1\""},
      {{"a.png", "-o", "b.png", "--shadow", "2.5"}, "--shadow takes a whole number from 0 to 100, not \"2.5\""},
      {{"a.png", "-o", "b.png", "--background", "plaid"}, "--background: unknown background \"plaid\""},
      {{"a.png", "-o", "b.png", "--background", "#abc"}, "--background: \"#abc\" is not a colour of the form #RRGGBB"},
      {{"a.png", "-o", "b.png", "--redact", "emails,,ips"}, "--redact: unknown rule \"\" (emails, cards, ips, keys, all or none)"},
      {{"a.png", "-o", "b.png", "--redact", "all,none"}, "--redact: \"none\" cannot be combined with rules"},
      {{"a.png", "-o", "b.png", "--watermark", "two\nlines"}, "--watermark takes one line of text"},
      {{"a.png", "-o", "b.tiff"}, "the output \"b.tiff\" must end in .png, .jpg or .jpeg"},
      {{"a.png", "-o", ".png"}, "the output \".png\" must end in .png, .jpg or .jpeg"},
      {{"a.png", "c.png", "-o", "b.png"}, "only one input image at a time (\"c.png\")"},
      {{"a.png"}, "no output given (-o FILE, or -o - for standard output)"},
      {{"-o", "b.png"}, "no input image given"},
      {{"a.png", "-o", "b.png", "--ratio"}, "--ratio needs a value"},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const auto& a : c.arguments) label += "'" + a + "' ";
    // Fresh for each case, so a message from an earlier refusal cannot satisfy a later one. An
    // accepted case must also leave it empty.
    std::string error;
    const auto options = BeautifyOptions::parse(c.arguments, &error);
    EXPECT_EQ(options.has_value(), c.error.empty()) << label;
    EXPECT_EQ(error, c.error) << label;
  }
  // Any ratio the ratio entry refuses is refused, with its reason.
  std::string error;
  EXPECT_FALSE(BeautifyOptions::parse({"a.png", "-o", "b.png", "--ratio", "16:0"}, &error));
  // rfind with position 0 matches at the start or not at all, which makes this a prefix check; the
  // rest of the message is left open.
  EXPECT_EQ(error.rfind("--ratio: ", 0), 0u) << error;
}

TEST(BeautifyOptions, GivenOptionsOverrideTheSettingsAndTheRestAreLeftAlone) {
  testing::ScopedHome home;
  // The settings file lies in the temporary home and is removed with it.
  SettingsStore store(home.home() / "settings.json");
  // Values that differ from the options given below: padding must go from 100 to 7, while shadow,
  // which is not mentioned, must stay 25.
  store.set("settings.padding", 100.0);
  store.set("settings.shadow", 25.0);
  store.set("settings.bg-color.plain", std::string("#111111"));
  store.set("settings.auto-redact", true);
  store.set("settings.auto-redact.api-keys", true);
  std::string error;
  auto options = BeautifyOptions::parse({"a.png", "-o", "b.png", "--padding", "7", "--background", "#abcdef",
                                         "--redact", "emails,ips", "--watermark", ""},
                                        &error);
  ASSERT_TRUE(options) << error;
  options->applyTo(store);
  EXPECT_EQ(store.readDouble("settings.padding", 0), 7.0);
  EXPECT_EQ(store.readDouble("settings.shadow", 0), 25.0);
  // A plain colour touches three settings: the background id, the colour option and the colour
  // itself, which replaces "#111111".
  EXPECT_EQ(store.readString("settings.background-id", ""), "custom");
  EXPECT_EQ(store.readString("settings.bg-color.option", ""), "plain");
  EXPECT_EQ(store.readString("settings.bg-color.plain", ""), "#abcdef");
  // An empty watermark text turns the watermark off. The fallback is the opposite of the expected
  // value here and below, so a key that was never written fails the check.
  EXPECT_FALSE(store.readBool("settings.show-watermark", true));
  EXPECT_TRUE(store.readBool("settings.auto-redact", false));
  EXPECT_TRUE(store.readBool("settings.auto-redact.emails", false));
  EXPECT_FALSE(store.readBool("settings.auto-redact.credit-cards", true));
  EXPECT_TRUE(store.readBool("settings.auto-redact.ip-addresses", false));
  // Was true before; a --redact list replaces the earlier choice of rules, so those it does not
  // name are switched off.
  EXPECT_FALSE(store.readBool("settings.auto-redact.api-keys", true));

  options = BeautifyOptions::parse({"a.png", "-o", "b.png", "--redact", "none"}, &error);
  ASSERT_TRUE(options);
  // The first apply left auto-redact on in this same store, so false here proves that "none"
  // switches it off.
  options->applyTo(store);
  EXPECT_FALSE(store.readBool("settings.auto-redact", true));
}

TEST(BeautifyOptions, OutputNamesPickTheFormat) {
  using Format = BeautifyOptions::Format;
  EXPECT_EQ(BeautifyOptions::formatForOutput("-"), Format::png);
  // Only the ending of the file name counts, in any letter case, not the ".jpg" in the folder
  // name.
  EXPECT_EQ(BeautifyOptions::formatForOutput("dir.jpg/x.Png"), Format::png);
  EXPECT_EQ(BeautifyOptions::formatForOutput("x.JPG"), Format::jpeg);
  EXPECT_EQ(BeautifyOptions::formatForOutput("x.jpeg"), Format::jpeg);
  EXPECT_FALSE(BeautifyOptions::formatForOutput("x.png.txt"));
  EXPECT_FALSE(BeautifyOptions::formatForOutput("x"));
}

}  // namespace
}  // namespace pictova
