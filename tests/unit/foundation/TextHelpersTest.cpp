/*
 * Checks the small conversions between values and text: numbers, hex colours, UUIDs and file
 * names. Most tests run a table of inputs through one function and compare exact text, then read
 * the text back where the form must survive a round trip. Colours have two readers, a lenient one
 * that logs what it rejects and a strict one that takes a single form.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "foundation/Color.h"
#include "foundation/FileNames.h"
#include "foundation/NumberText.h"
#include "foundation/Uuid.h"
#include "support/TestEnvironment.h"

namespace pictova {
namespace {

TEST(NumberText, ShortestRoundTripWithFraction) {
  // Whole numbers keep a ".0", so 4 becomes "4.0", but a text with an exponent gets none: "1e+16".
  const std::pair<double, const char*> cases[] = {
      {4.0, "4.0"},     {12.5, "12.5"},   {1.8064516129032258, "1.8064516129032258"},
      {0.0, "0.0"},     {-3.0, "-3.0"},   {100.0, "100.0"},
      {0.1, "0.1"},     {0.32, "0.32"},   {1e16, "1e+16"},
      {0.00001, "1e-05"}, {0.0001, "0.0001"}, {123456789012345.0, "123456789012345.0"},
  };
  for (auto [value, text] : cases) EXPECT_EQ(formatDouble(value), text) << value;
  // Every text reads back to the same double.
  for (double value : {1.0 / 3.0, 2.0 / 3.0, 1234.5678, 1e-7, 6.02e23})
    EXPECT_EQ(std::stod(formatDouble(value)), value);
}

TEST(Color, ParsesAndFormats) {
  struct Case {
    const char* text;
    unsigned r, g, b;
  };
  // The prefix may be "#", "0x" or nothing, and reading stops at the first character that is no
  // hex digit. Short forms are plain numbers: "#abc" is 0xABC, so red is 0, green 0x0A and blue
  // 0xBC, without the doubled digits of CSS.
  const Case cases[] = {
      {"#1a2b3c", 0x1A, 0x2B, 0x3C}, {"0x00FF00", 0, 0xFF, 0}, {"#ff0000", 0xFF, 0, 0},
      {"ffffff", 0xFF, 0xFF, 0xFF},  {"#40a5d2zz", 0x40, 0xA5, 0xD2},
      // Only the low 24 bits are colour; a longer number saturates to 32 bits first.
      {"#1FFFFFFFFF", 0xFF, 0xFF, 0xFF}, {"#abc", 0, 0x0A, 0xBC},
  };
  for (const auto& c : cases) {
    auto color = parseHexColor(c.text);
    ASSERT_TRUE(color) << c.text;
    EXPECT_EQ(*color, Color::fromBytes(c.r, c.g, c.b)) << c.text;
  }
  EXPECT_EQ(hexColorString({1, 0, 0, 1}), "#FF0000");
  EXPECT_EQ(hexColorString(*parseHexColor("#1a2b3c")), "#1A2B3C");
  // 0.5 * 255 = 127.5 rounds away from zero; out-of-range components are clamped.
  EXPECT_EQ(hexColorString({0.5, 0.5 / 255.0, 2.0, 1}), "#8001FF");
  // One NaN component turns the whole colour white, although green and blue are 0 here.
  EXPECT_EQ(hexColorString({std::nan(""), 0, 0, 1}), "#FFFFFF");
}

TEST(Color, TextWithoutDigitsIsRejectedAndLogged) {
  testing::LogCapture log;
  EXPECT_FALSE(parseHexColor("#zz"));
  EXPECT_FALSE(parseHexColor("0x"));
  EXPECT_EQ(log.linesContaining("ERROR Color.parseHexColor").size(), 2u);
  EXPECT_EQ(log.linesContaining("Unable to parse color?").size(), 2u);
}

TEST(Color, StrictForm) {
  // Exactly "#" and six hex digits in either case. "40a5d2" fails here although the lenient reader
  // accepts it.
  for (const char* good : {"#000000", "#40a5d2", "#ABCDEF"}) EXPECT_TRUE(isStrictHexColor(good)) << good;
  for (const char* bad : {"", "#fff", "40a5d2", "#40a5d2 ", "#40a5dg", "red", "#40a5d2;x:y", "##0a5d2"})
    EXPECT_FALSE(isStrictHexColor(bad)) << bad;
}

TEST(Uuid, CanonicalUpperCaseAndRoundTrip) {
  // The fixed 4 marks a random UUID, and 8, 9, A or B is the variant of the standard.
  const std::regex canonical("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
  const Uuid a = Uuid::generate();
  const Uuid b = Uuid::generate();
  EXPECT_TRUE(std::regex_match(a.string(), canonical)) << a.string();
  EXPECT_NE(a, b);
  EXPECT_EQ(Uuid::parse(a.string()), a);
  // Lower case is read but comes back in upper case.
  EXPECT_EQ(Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")->string(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  // The last one has the right length and digits, but one hyphen is a place too late.
  for (const char* bad : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5", "G621E1F8-C36C-495A-93FC-0C247A3E6E5F",
                          "E621E1F8-C36C-495A-93FC0-C247A3E6E5F"})
    EXPECT_FALSE(Uuid::parse(bad)) << bad;
  EXPECT_TRUE(Uuid().isNil());
}

TEST(FileNames, PrefixSuffixAndDate) {
  // File names use local time, so the zone is fixed to make the expected text hold on any machine.
  setenv("TZ", "UTC", 1);
  tzset();
  const auto time = std::chrono::system_clock::from_time_t(1700000000);  // 2023-11-14 22:13:20 UTC
  EXPECT_EQ(formatFileDateTime(time), "2023-11-14-22.13.20");
  EXPECT_EQ(makeFileName(std::nullopt, std::nullopt, "png", time), "Pictova-2023-11-14-22.13.20.png");
  EXPECT_EQ(makeFileName("raw", std::nullopt, "png", time), "Pictova-raw-2023-11-14-22.13.20.png");
  EXPECT_EQ(makeFileName("a", "b", "jpg", time), "Pictova-a-2023-11-14-22.13.20-b.jpg");
  // 36 characters are a UUID in text: 32 digits and 4 hyphens.
  const std::regex capture("Pictova-2023-11-14-22\\.13\\.20-[0-9A-F-]{36}\\.png");
  EXPECT_TRUE(std::regex_match(makeCaptureFileName(time), capture)) << makeCaptureFileName(time);
}

}  // namespace
}  // namespace pictova
