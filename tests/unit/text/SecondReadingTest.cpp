#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "text/tesseract/SecondLook.h"

namespace pictova {
namespace {

// A reading of one word in cells of 10 pixels, character i over x = 10 i to 10 i + 10, moved by
// shift (a "|" stands for a place with no character, as where a reading lost one).
std::vector<ReadWord> cells(const std::string& read, int shift = 0) {
  ReadWord word;
  for (std::size_t i = 0; i < read.size(); ++i) {
    if (read[i] == '|') continue;
    word.symbols.push_back({std::string(1, read[i]), {int(i) * 10 + shift, 0, int(i) * 10 + 10 + shift, 20}});
  }
  word.fitBoxToSymbols();
  return {word};
}

std::string textOf(const std::vector<ReadWord>& words) {
  std::string text;
  for (const auto& word : words) text += word.text();
  return text;
}

// A reading with an "@" put in: nothing, or the text expected.
void expectJoined(const std::optional<std::vector<ReadWord>>& joined, const std::optional<std::string>& expected,
                  const std::string& reading) {
  ASSERT_EQ(joined.has_value(), expected.has_value()) << reading;
  if (joined) {
    EXPECT_EQ(textOf(*joined), *expected) << reading;
  }
}

// The "@" of the unlimited reading goes into the limited one where it stands.
TEST(SecondReadingTest, TheAtOfTheUnlimitedReadingGoesIntoTheLimitedOne) {
  struct Case {
    const char* limited;
    const char* unlimited;
    std::optional<std::string> joined;
    int shift = 0;  // of the unlimited reading
  };
  const std::vector<Case> cases{
      {"OLGA.LOPEZ|MAIL.EXAMPLE.NET", "OLGA.LOPEZ@MAILEXAMPLENE]", "OLGA.LOPEZ@MAIL.EXAMPLE.NET"},  // in the gap
      {"MARIA.SILVAGEXAMPLE.COM", "MARIA.SILVA@EXAMPLE.COM", "MARIA.SILVA@EXAMPLE.COM"},           // on a "G"
      {"WEI.SMITHCORP.ORG", "WEI.SMITH@CORP.ORG", "WEI.SMITH@CORP.ORG", -4},  // on a letter: its nearer side
      {"ANNA.BERGACME.IO", "ANNA.BERGACME.IO", std::nullopt},           // no "@" seen at all
  };
  for (const auto& c : cases) expectJoined(withAtOf(cells(c.limited), cells(c.unlimited, c.shift)), c.joined, c.limited);
}

// The first pass's "@" goes back into a reading only between a name and a domain: a key's or a
// card's "0" read as "@" has digits or hexadecimal pairs about it.
TEST(SecondReadingTest, AnAtGoesBackOnlyBetweenANameAndADomain) {
  const std::vector<std::pair<std::string, bool>> cases{
      {"WELLOPEZ@ACME1O", true},
      {"OMAR._MARTINS4@ACMEIO", true},     // a digit just before it, a letter among the three
      {"53d0@a8c9T4d0773287260b1", false},  // a commit's hexadecimal digits
      {"4993-8417-@0816-90923", false},     // a card
      {"O@066eefO0ba854d38", false},        // too near the start
      {"ANNA@AC", false},                   // too near the end
      {"x48213721@abcd", false},            // digits only before it
  };
  for (const auto& [read, between] : cases) EXPECT_EQ(betweenNames(cells(read)), between) << read;
}

// The first pass's "@" goes back into a reading that lost it, on whichever side of the
// character beside it puts it between a name and a domain.
TEST(SecondReadingTest, TheFirstPassesAtGoesBackBetweenANameAndADomain) {
  struct Case {
    const char* reading;
    const char* earlier;  // the first pass's reading, its "@" in place
    int shift;            // of the first pass's reading
    std::optional<std::string> joined;
  };
  const std::vector<Case> cases{
      {"WELLOPEZ|ACME1O", "WEI_LOPEZ@ACME1IO", -10, "WELLOPEZ@ACME1O"},                // in the gap
      {"OMAR._MARTINS4ACMEIO", "OMAR._MARTIN54@ACMEIO", -18, "OMAR._MARTINS4@ACMEIO"},  // the other side of "4"
      {"4993-8417-0816-0923", "4993-8417-@816-0923", 0, std::nullopt},   // a card's "0" read as "@"
      {"ANNA.BERGACME.IO", "ANNA.BERGACME.IO", 0, std::nullopt},           // no "@" seen at all
  };
  for (const auto& c : cases) expectJoined(withEarlierAt(cells(c.reading), cells(c.earlier, c.shift)), c.joined, c.reading);
}

// A character the recogniser boxed far into the next line takes the rows of the word's others;
// the tall letters and descenders of an ordinary word keep theirs.
TEST(SecondReadingTest, ACharacterBoxStretchedIntoTheNextLineIsTrimmed) {
  struct Case {
    std::vector<std::pair<int, int>> rows;  // each character's top and bottom
    std::pair<int, int> wordRows;           // the word's after the trim
  };
  const std::vector<Case> cases{
      // An "m" 22 high among letters of 7 to 10.
      {{{47, 54}, {47, 54}, {47, 54}, {44, 54}, {47, 69}, {47, 54}, {47, 57}}, {44, 57}},
      {{{47, 54}, {44, 54}, {47, 57}, {44, 56}}, {44, 57}},  // ascenders and descenders
      {{{0, 23}, {4, 14}}, {0, 23}},                         // too few to tell
  };
  for (const auto& c : cases) {
    ReadWord word;
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      word.symbols.push_back({"m", {int(i) * 8, c.rows[i].first, int(i) * 8 + 7, c.rows[i].second}});
    }
    word.fitBoxToSymbols();
    word.trimStretchedSymbols();
    EXPECT_EQ(std::make_pair(word.box.top, word.box.bottom), c.wordRows) << c.rows.size() << " characters";
  }
}

}  // namespace
}  // namespace pictova
