#include <gtest/gtest.h>
#include <tesseract/baseapi.h>

#include "RenderedText.h"
#include "foundation/ManualMainQueue.h"
#include "image/ImageDecoder.h"
#include "text/TesseractTextProvider.h"
#include "text/TextDetection.h"
#include "text/tesseract/TesseractEnginePool.h"

namespace pictova {
namespace {

using testing::overlapRatio;
using testing::RenderedText;
using testing::renderText;
using testing::TextPicture;

std::vector<TextObservation> recognise(TesseractTextProvider& provider, PixelBuffer bitmap, double scale = 1) {
  auto shared = std::make_shared<const PixelBuffer>(std::move(bitmap));
  struct Wait {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<TextObservationResult> result;
  };
  auto wait = std::make_shared<Wait>();
  provider.observeAtScale(shared, scale, [wait](TextObservationResult result) {
    std::lock_guard lock(wait->mutex);
    wait->result = std::move(result);
    wait->done.notify_all();
  });
  std::unique_lock lock(wait->mutex);
  EXPECT_TRUE(wait->done.wait_for(lock, std::chrono::seconds(60), [&] { return wait->result.has_value(); }));
  if (!wait->result) return {};
  if (auto* error = std::get_if<TextProcessingError>(&*wait->result)) {
    ADD_FAILURE() << error->description();
    return {};
  }
  return std::get<std::vector<TextObservation>>(*wait->result);
}

std::vector<std::string> strings(const std::vector<TextObservation>& lines) {
  std::vector<std::string> result;
  for (const auto& line : lines) result.push_back(line.topCandidate()->string());
  return result;
}

const std::vector<std::string> kLines{
    "Quarterly report for the design team",
    "Contact: maria.lopez@example.com",
    "Server 192.168.10.24 answered in 12 ms",
    "Card 4242 4242 4242 4242 on file",
    "Token AKIAIOSFODNN7EXAMPLEKEY0123456789ab",
};

TEST(TesseractTextProviderTest, ReadsLinesInReadingOrderWithCharacterBoxes) {
  ManualMainQueue queue;
  TesseractTextProvider provider(queue);
  auto rendered = renderText({kLines, 20, false}, {"maria.lopez@example.com", "192.168.10.24"});
  const int width = rendered.bitmap.width();
  const int height = rendered.bitmap.height();
  auto lines = recognise(provider, std::move(rendered.bitmap));
  EXPECT_EQ(strings(lines), kLines);

  // The box of a character range is the union of its characters, normalised with the origin
  // at the bottom-left: it lands on the glyphs Pango drew.
  for (const auto& [text, expected] : rendered.boxes) {
    auto found = findPattern(lines, text == "192.168.10.24" ? "192\\.168\\.10\\.24" : "\\S+@\\S+", width, height);
    ASSERT_EQ(found.size(), 1u) << text;
    EXPECT_GT(overlapRatio(found[0], expected), 0.6) << text;
  }
}

TEST(TesseractTextProviderTest, FindsEverySensitiveStringInLightAndDarkThemes) {
  ManualMainQueue queue;
  TesseractTextProvider provider(queue);
  for (bool dark : {false, true}) {
    for (int font : {13, 16}) {
      auto rendered = renderText({kLines, font, dark});
      int width = rendered.bitmap.width();
      int height = rendered.bitmap.height();
      auto lines = recognise(provider, std::move(rendered.bitmap));
      auto result = detectText(lines, {}, width, height, 1);
      std::string read;
      for (const auto& line : strings(lines)) read += line + "\n";
      std::map<DetectionRule, int> perRule;
      for (const auto& item : result.sensitive) ++perRule[item.rule];
      SCOPED_TRACE(::testing::Message() << "dark " << dark << " font " << font << ", read:\n" << read);
      EXPECT_EQ(perRule[DetectionRule::emails], 1);
      EXPECT_EQ(perRule[DetectionRule::creditCards], 1);
      EXPECT_EQ(perRule[DetectionRule::ipAddresses], 1);
      EXPECT_EQ(perRule[DetectionRule::apiKeys], 1);
      // 16 ordinary words; a misread may split or join one.
      EXPECT_NEAR(double(result.words.size()), 16.0, 2.0);
    }
  }
}

// Small interface text is where the recogniser slips: stops and underscores dropped or split
// off, boxes of the last characters before a comma squeezed short. Every sensitive string must
// still be covered across its whole width.
TEST(TesseractTextProviderTest, CoversSensitiveStringsInSmallTextAcrossTheirWidth) {
  const std::vector<std::string> secrets{"samuel_tanaka@studio.design", "pierre.lopez@corp.example.org",
                                         "4075 6114 9085 7575", "sk_live_JHqv2OvMDWSTf3YTdWWZnPevyiceVvFnKvg"};
  const std::vector<std::string> text{
      "Card on file: " + secrets[2] + ", billing contact " + secrets[0] + ".",
      "From " + secrets[1] + " to the design team, please confirm before Friday",
      "report tests " + secrets[3] + " release summary project backup",
  };
  ManualMainQueue queue;
  TesseractTextProvider provider(queue);
  for (bool dark : {false, true}) {
    auto rendered = renderText({text, 11, dark, 900}, secrets);
    int width = rendered.bitmap.width();
    int height = rendered.bitmap.height();
    auto result = detectText(recognise(provider, std::move(rendered.bitmap)), {}, width, height, 1);
    for (const auto& secret : secrets) {
      const TextRect& drawn = rendered.boxes.at(secret);
      double covered = 0;
      for (const auto& rect : result.sensitiveRects()) {
        double middle = drawn.y + drawn.height / 2;
        if (rect.y > middle || rect.maxY() < middle) continue;
        covered += std::max(0.0, std::min(rect.maxX(), drawn.maxX()) - std::max(rect.x, drawn.x));
      }
      EXPECT_GE(covered / drawn.width, 0.95) << secret << (dark ? " dark" : " light");
    }
  }
}

// How much of each drawn string the rules' rectangles cover on its middle line.
std::map<std::string, double> coverageOf(const RenderedText& rendered, const TextDetectionResult& result) {
  std::map<std::string, double> coverage;
  for (const auto& [secret, drawn] : rendered.boxes) {
    double covered = 0;
    for (const auto& rect : result.sensitiveRects()) {
      double middle = drawn.y + drawn.height / 2;
      if (rect.y > middle || rect.maxY() < middle) continue;
      covered += std::max(0.0, std::min(rect.maxX(), drawn.maxX()) - std::max(rect.x, drawn.x));
    }
    coverage[secret] = covered / drawn.width;
  }
  return coverage;
}

// Pictures where the first reading goes wrong in ways the provider mends: faint two-pixel stops of
// small light-on-dark addresses, lines of a terminal with too few letters to measure their own
// spacing, keys in a monospaced font, underscores just below a band's cut.
TEST(TesseractTextProviderTest, CoversWhatSmallAndMonospacedTextLoses) {
  struct Case {
    const char* name;
    TextPicture picture;
    std::vector<std::string> secrets;
    int bands = 0;
  };
  const std::vector<std::string> addresses{"164.113.39.241", "154.55.22.211", "221.203.224.216", "86.203.209.12"};
  const std::vector<std::string> terminal{"167.66.87.160", "fe80::d0e7:15f1:75f4:047d",
                                          "ghp_dOwNpq67sEn0c646vE9QF7VLezPeRITXI"};
  std::vector<std::string> underscored;
  std::vector<std::string> mailLines;
  const char* names[] = {"wei_ivanova", "fatima_haddad", "john_silva", "olga_smith", "omar_chen", "anna_berg"};
  for (int i = 0; i < 24; ++i) {
    std::string address = std::string(names[i % 6]) + std::to_string(10 + i) + "@studio.design";
    underscored.push_back(address);
    mailLines.push_back("Re: quarterly budget review from " + address + " sent at 9:" + std::to_string(10 + i));
  }
  TextPicture dashboard;
  dashboard.lines = {"web-01 " + addresses[0] + " healthy 12 ms", "web-02 " + addresses[1] + " healthy 14 ms",
                     "db-01 " + addresses[2] + " degraded 80 ms", "cache " + addresses[3] + " healthy 3 ms"};
  dashboard.fontPixels = 12;
  dashboard.dark = true;
  dashboard.width = 700;
  TextPicture shell;
  shell.lines = {"$ ip addr show eth0", "inet6 " + terminal[1] + "/64 scope link", "GITHUB_TOKEN=" + terminal[2],
                 "$ ssh deploy@" + terminal[0]};
  shell.fontPixels = 13;
  shell.width = 800;
  shell.family = "DejaVu Sans Mono";
  TextPicture inbox;
  inbox.lines = mailLines;
  inbox.fontPixels = 11;
  inbox.dark = true;
  const std::vector<Case> cases{
      {"addresses light on dark, 12 px", dashboard, addresses, 0},
      {"terminal, 13 px monospaced", shell, terminal, 0},
      {"underscores across eight bands, 11 px", inbox, underscored, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto rendered = renderText(c.picture, c.secrets);
    TesseractOptions options;
    options.bands = c.bands;
    ManualMainQueue queue;
    TesseractTextProvider provider(queue, options);
    int width = rendered.bitmap.width();
    int height = rendered.bitmap.height();
    auto result = detectText(recognise(provider, rendered.bitmap), {}, width, height, 1);
    for (const auto& [secret, covered] : coverageOf(rendered, result)) EXPECT_GE(covered, 0.95) << secret;
  }
}

// The widest cover of a string's middle line by one rectangle of its rule, as a share of the
// string's width (left and right in pixels, centreY in pixels from the top; image points have
// their origin at the bottom left).
double widestCover(const TextDetectionResult& result, DetectionRule rule, double left, double right, double centreY,
                   int height) {
  double covered = 0;
  for (const auto& found : result.sensitive) {
    const TextRect& r = found.rect;
    const double y = height - centreY;
    if (found.rule != rule || y < r.y || y > r.y + r.height) continue;
    const double overlap = std::min(right, r.x + r.width) - std::max(left, r.x);
    covered = std::max(covered, overlap / (right - left));
  }
  return covered;
}

// What the rules find in one of the test pictures, its height and the lines read, for messages.
struct DetectedPicture {
  TextDetectionResult result;
  int height = 0;
  std::string lines;
};

DetectedPicture detectInPicture(TesseractTextProvider& provider, const char* file) {
  DetectedPicture detected;
  auto decoded = decodeImageFile(std::filesystem::path(PICTOVA_TEXT_TEST_DATA) / file);
  EXPECT_TRUE(decoded) << file << ": " << decoded.message;
  if (!decoded) return detected;
  const int width = decoded.image->pixels.width();
  detected.height = decoded.image->pixels.height();
  detected.result = detectText(recognise(provider, std::move(decoded.image->pixels)), {}, width, detected.height, 1);
  for (const auto& line : detected.result.detectedText) detected.lines += line + "\n";
  return detected;
}

// One band, whatever the number of cores (three bands a thread): band cuts change what layout
// analysis sees in a picture of many rows.
TesseractOptions oneBand() {
  TesseractOptions options;
  options.bands = 1;
  return options;
}

// Pieces cut from rendered fixture screens, each with a string that the first pass reads apart
// or wrong and that must still be covered whole.
TEST(TesseractTextProviderTest, CoversStringsTheFirstPassReadsApart) {
  struct Secret {
    DetectionRule rule;
    double left, right, centreY;  // pixels, from the top left
  };
  struct Case {
    const char* file;
    const char* why;
    std::vector<Secret> secrets;
  };
  const std::vector<Case> cases{
      // Read whole by the first pass; every enlargement loses one stop ("16.241.222210").
      {"dotted-address-13px-dark.png", "first reading kept", {{DetectionRule::ipAddresses, 22.7, 111.7, 10.5}}},
      // Monospaced keys in a proportional table: "j7" and "jr" leave gaps wider than the
      // table's letter gaps, and the first pass splits the keys there.
      {"keys-in-monospaced-cells-12px-dark.png",
       "keys grown over their cells",
       {{DetectionRule::apiKeys, 10.2, 297.2, 17}, {DetectionRule::apiKeys, 10.2, 269.2, 47},
        {DetectionRule::apiKeys, 10.2, 318.2, 77}}},
      // The space between "9124" and "4177" is 3 px, under half the letter pitch of the line.
      {"cards-12px-dark.png",
       "narrow spaces between digit groups",
       {{DetectionRule::creditCards, 137, 261, 26}, {DetectionRule::creditCards, 340, 461, 26}}},
      // A colon of "fe80::9678:469c" read as "'": still read with hexadecimal characters.
      {"addresses-12px-dark.png",
       "hexadecimal groups",
       {{DetectionRule::ipAddresses, 13, 163, 23}, {DetectionRule::ipAddresses, 190, 276, 23}}},
      // The middle address comes in three pieces ("fe80", "jee: 435e:78e", "9b2"), none of them
      // doubtful on its own; the dropped colons lie between them.
      {"ipv6-pieces-15px-dark.png",
       "pieces with unread ink between them",
       {{DetectionRule::ipAddresses, 82, 298, 12}, {DetectionRule::ipAddresses, 145, 361, 33},
        {DetectionRule::ipAddresses, 154, 370, 54}}},
      // "2001:db8:db79:" and "4aif:04e2/64" on lines of their own: a prefix length after a piece.
      {"ipv6-after-a-prefix-11px.png",
       "a piece with its prefix length",
       {{DetectionRule::ipAddresses, 70, 343, 9}, {DetectionRule::ipAddresses, 70, 238, 24},
        {DetectionRule::ipAddresses, 119, 287, 39}}},
      // A "0" read as "@" ("2001:db8:f78'@3e5:8637"): read again as an e-mail address, the colons
      // became "-".
      // "FATIMA." with its full stop placed inside the "A" and its ink four pixels on: the gap
      // to "BERG..." then looked like a space.
      {"address-stops-in-capitals-11px.png",
       "full stops past their words",
       {{DetectionRule::apiKeys, 147, 427, 9}, {DetectionRule::emails, 182, 371, 24},
        {DetectionRule::ipAddresses, 238, 322, 39}}},
      // The key's "W_" and "l_" dropped: "glpat-gdzhkuux7s", "gf2TD8Q2-mNrK2:" and "__Pyeyan".
      {"key-with-dropped-underscores-11px.png",
       "key pieces with dropped ink between them",
       {{DetectionRule::ipAddresses, 217, 308, 6}, {DetectionRule::ipAddresses, 329, 497, 21},
        {DetectionRule::apiKeys, 147, 427, 36}, {DetectionRule::emails, 182, 371, 51},
        {DetectionRule::ipAddresses, 238, 322, 66}}},
      {"ipv6-zero-read-as-at-15px-dark.png", "hexadecimal groups around an \"@\"", {{DetectionRule::ipAddresses, 451, 667, 20}}},
      // "<anna_okaforGexample.com>" in a commit's trailer: the "@" read as "G", and read again
      // (limited to an address's characters) it stays one.
      {"address-at-read-as-g-11px.png",
       "an \"@\" read as a capital in lower case",
       {{DetectionRule::ipAddresses, 287, 378, 7.5}, {DetectionRule::emails, 224, 385, 22.5}}},
      // "OLGA.HADDAD45@CORP.EXAMPLE.ORG, JOHN.BERG@MAIL.EXAMPLE.NET": read again, the first
      // address took the comma's ink and closed the space ("ORGJOHN"); the rule then stopped
      // the second at "BERG".
      {"two-addresses-and-a-comma-19px.png",
       "a comma between two addresses",
       {{DetectionRule::emails, 60.8, 440.1, 22}, {DetectionRule::emails, 452.1, 763.1, 22}}},
  };
  ManualMainQueue queue;
  TesseractTextProvider provider(queue);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.why);
    const auto [result, height, lines] = detectInPicture(provider, c.file);
    EXPECT_EQ(result.sensitive.size(), c.secrets.size()) << lines;
    for (const auto& secret : c.secrets) {
      EXPECT_GE(widestCover(result, secret.rule, secret.left, secret.right, secret.centreY, height), 0.95)
          << "secret at " << secret.left << ".." << secret.right << " in\n" << lines;
    }
  }
}

// A line of compact JSON is one long word. Its values are read again one by one, between their
// quotes: read again whole, limited to a card's characters, the line lost its quotes and its
// keys ran into its values.
TEST(TesseractTextProviderTest, ReadsAValueInCompactJsonAgainBetweenItsQuotes) {
  ManualMainQueue queue;
  TesseractTextProvider provider(queue);
  const auto [result, height, lines] = detectInPicture(provider, "card-in-compact-json-26px.png");
  EXPECT_NE(lines.find("\"card\":\"5440 9264 5107 9723\""), std::string::npos) << lines;
  // The card (672..938 px, its middle 40 px from the top) is covered by the card rule, as the
  // bench counts a cover: 95% of its width.
  EXPECT_GE(widestCover(result, DetectionRule::creditCards, 672, 938, 40, height), 0.95) << lines;
}

// Pictures cut from screens where a string had been left readable, with where each string lies.
struct CoveredPicture {
  const char* name;
  const char* picture;
  DetectionRule rule;
  struct Span {
    double left, right, centreY;  // pixels, from the picture's top-left
  };
  std::vector<Span> strings;
  // Bands the picture is read in: one, unless the fault shows only where a whole screen is cut
  // into more, as the program cuts it on a machine of several cores (three bands a thread).
  int bands = 1;
};

class PictureCoverTest : public ::testing::TestWithParam<CoveredPicture> {};

TEST_P(PictureCoverTest, EveryStringIsCoveredWhole) {
  const CoveredPicture& c = GetParam();
  ManualMainQueue queue;
  TesseractOptions options = oneBand();
  options.bands = c.bands;
  TesseractTextProvider provider(queue, options);
  const auto [result, height, lines] = detectInPicture(provider, c.picture);
  for (const auto& string : c.strings) {
    EXPECT_GE(widestCover(result, c.rule, string.left, string.right, string.centreY, height), 0.95)
        << "the string " << string.centreY << " px from the top in\n" << lines;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, PictureCoverTest,
    ::testing::Values(
        // Compact JSON lines in a monospaced font stand in columns, and the first pass cut these
        // rows where it took columns to start: "card" and "298 8154 2897 9263" as lines of their
        // own, the "\":\"5" between them dropped, and "4602" apart from the rest of its card. Read
        // again across the cuts, each card is covered from its first digit.
        CoveredPicture{"RowsTheLayoutCutIntoPiecesAreReadAgainAcrossTheCuts",
                       "cards-in-json-rows-read-in-pieces-19px-dark.png",
                       DetectionRule::creditCards,
                       {{468, 658, 79.5}, {468, 658, 199.5}, {468, 658, 319.5}}},
        // A captured JSON log whose rows the first pass read in pieces: an address's second look
        // overlapped the time's at the start of its row, and read as one word with hexadecimal
        // characters the two came out as "f:10:15:18454ee1:fe:E247AEAEE", no address left. Each
        // address is covered by the e-mail rule.
        CoveredPicture{"AnAddressIsNotReadAgainAsOneWordWithTheTimeBesideIt",
                       "addresses-in-json-rows-beside-times-19px-dark.png",
                       DetectionRule::emails,
                       {{449, 749, 27.5}, {449, 709, 147.5}, {449, 739, 267.5}, {449, 729, 387.5}}},
        // Cards in the cells of a sheet that the first pass read in pieces of half height: the top
        // of "5557" or "5558" as a line of its own, the bottom of a digit as another beside it,
        // and the rest of the card as a third ("5010-5!", "55", "5", "7-3761-0837"). Read again
        // with every piece of the row, each card is covered whole.
        CoveredPicture{"ACardWhoseDigitsWereReadInHalvesIsReadAgain",
                       "cards-in-sheet-cells-read-in-halves-19px-light.png",
                       DetectionRule::creditCards,
                       {{23, 217, 24.5}, {23, 217, 54.5}}},
        // A column of IPv4 addresses in the cells of a dark table, small: layout analysis took two
        // of them for no text at all, and read as a single line one of them still gives nothing.
        // Read from the ink left outside every word, both are covered.
        CoveredPicture{"LinesTheLayoutLeftOutAreRead",
                       "addresses-in-table-cells-left-unread-12px-dark.png",
                       DetectionRule::ipAddresses,
                       {{206, 275, 63}, {206, 269, 263}}},
        // A capital address in a dark code editor: the first pass read "MARIA.SILVA@EXAMPLE" and
        // ".COM" apart, and read again limited to a key's characters the "@" was lost
        // ("MARIA.SILVAEXAMPLE.COM"). Read once more without the limit, the address is whole.
        CoveredPicture{"AnAtTheLimitedReadingLostIsReadWithoutIt",
                       "capital-address-at-lost-when-limited-20px-dark.png",
                       DetectionRule::emails,
                       {{68, 344, 51.5}}},
        // The cells of a dark sheet in a narrow face, enlarged before they are read: the faint
        // edges of the digits beside a full stop touch it, and "159.215.24.73" was read
        // "15921524.73". At half the text's darkness the stops stand apart and come back.
        CoveredPicture{"StopsTouchingNarrowDigitsComeBack",
                       "addresses-in-narrow-sheet-cells-12px-dark.png",
                       DetectionRule::ipAddresses,
                       {{359, 418, 14}, {359, 418, 34}, {359, 418, 74}, {359, 418, 94}, {359, 428, 154}}},
        // The same face on light: at half the text's darkness the bottoms of its digits fall
        // apart from the rest, and are no stops ("41.9.9 805.5" for a card).
        CoveredPicture{"DigitsOfANarrowFaceOnLightGainNoStops",
                       "cards-in-narrow-sheet-cells-11px-light.png",
                       DetectionRule::creditCards,
                       {{209, 298, 21}, {209, 298, 57}, {209, 298, 75}, {209, 298, 93}}},
        // Small bold text on dark: the first pass read "pierre.silva@acme.io" whole in its line,
        // and read again alone it came out as "jerre.silva@x". A reading that loses a whole
        // address the first pass saw is not taken.
        CoveredPicture{"AWholeAddressIsNotGivenUpForAWorseReading",
                       "address-read-whole-lost-when-read-again-11px-dark.png",
                       DetectionRule::emails,
                       {{332, 441, 42}}},
        // A whole screen of small serif capitals on light, in the twelve bands of four threads:
        // the first pass read "BERG@ACME" with its "@", and read again at the second look's
        // enlargement, with or without the limit, the address came out as "WEI_BERGGACMEIO".
        // Three quarters as large, it is whole.
        CoveredPicture{"ACapitalAddressIsReadAgainAtAnotherEnlargement",
                       "capital-address-read-at-another-enlargement-11px-light.png",
                       DetectionRule::emails,
                       {{69, 182, 416}},
                       12},
        // A mail list of small capitals on dark: the first pass read "WEI_LOPEZ@ACME1IO", and
        // read again at every enlargement the "@" was lost ("WELLOPEZACME1O"). The first pass's
        // "@" goes back where it stood, and the address is covered.
        CoveredPicture{"AnAtTheFirstPassSawGoesBackWhereItStood",
                       "capital-address-at-lost-when-read-again-11px-dark.png",
                       DetectionRule::emails,
                       {{28, 149, 552}},
                       12},
        // A JSON log in a small monospaced face: the first pass read only the time of its top line,
        // whose box then grew over the whole line; read again as digit groups, the line's address
        // was lost ("222:11:23.754.:1.:.248..:"). Digit groups grow no longer than a card.
        CoveredPicture{"ATimeIsNotReadAgainWithTheRestOfItsLine",
                       "json-line-lost-to-a-time-read-again-12px-dark.png",
                       DetectionRule::emails,
                       {{336, 539, 27}},
                       12}),
    [](const ::testing::TestParamInfo<CoveredPicture>& info) { return std::string(info.param.name); });

TEST(TesseractTextProviderTest, BandsKeepEveryLineInReadingOrder) {
  std::vector<std::string> many;
  for (int i = 0; i < 24; ++i) {
    many.push_back("Line " + std::to_string(i + 1) + " of the settings page for account " + std::to_string(1000 + i));
  }
  auto rendered = renderText({many, 15, false, 1000});
  TesseractOptions options;
  options.bands = 4;
  ManualMainQueue queue;
  TesseractTextProvider banded(queue, options);
  std::string all;
  for (const auto& line : strings(recognise(banded, rendered.bitmap))) all += line + "\n";
  // Every line once, top to bottom, whichever band read it.
  std::size_t at = 0;
  for (int i = 0; i < 24; ++i) {
    std::string account = "account " + std::to_string(1000 + i);
    auto found = all.find(account, at);
    ASSERT_NE(found, std::string::npos) << account << " in\n" << all;
    at = found + account.size();
  }
}

TEST(TesseractTextProviderTest, HalvedHighResolutionCaptureKeepsNormalisedBoxes) {
  ManualMainQueue queue;
  TesseractTextProvider provider(queue);
  auto rendered = renderText({{"Reach me at team.lead@corp.example.net please"}, 32, false, 1200},
                             {"team.lead@corp.example.net"});
  int width = rendered.bitmap.width();
  int height = rendered.bitmap.height();
  auto lines = recognise(provider, rendered.bitmap, 2.0);
  auto found = findPattern(lines, detectionRuleInfo(DetectionRule::emails).pattern, width, height);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_GT(overlapRatio(found[0], rendered.boxes.at("team.lead@corp.example.net")), 0.6);
}

TEST(TesseractTextProviderTest, BlankImageGivesNoLinesAndEmptyBitmapIsAnError) {
  ManualMainQueue queue;
  TesseractTextProvider provider(queue);
  auto blank = *PixelBuffer::create(640, 480);
  std::fill(blank.data(), blank.data() + blank.byteSize(), 255);
  EXPECT_TRUE(recognise(provider, blank).empty());

  std::optional<TextObservationResult> result;
  provider.observe(std::make_shared<const PixelBuffer>(), [&](TextObservationResult r) { result = std::move(r); });
  ASSERT_TRUE(result);
  ASSERT_TRUE(std::holds_alternative<TextProcessingError>(*result));
  EXPECT_EQ(std::get<TextProcessingError>(*result).code, TextProcessingError::Code::invalidResults);
}

TEST(TesseractTextProviderTest, MissingRecognitionDataIsReportedAsAnError) {
  TesseractOptions options;
  options.language = "no_such_language";
  ManualMainQueue queue;
  TesseractTextProvider provider(queue, options);
  auto rendered = renderText({{"hello"}, 20});
  auto result = observeAndWait(provider, std::make_shared<const PixelBuffer>(std::move(rendered.bitmap)));
  ASSERT_TRUE(std::holds_alternative<TextProcessingError>(result));
  EXPECT_EQ(std::get<TextProcessingError>(result).code, TextProcessingError::Code::recognitionFailed);
}

// Whoever is answered may hold the last reference to the provider and drop it in the completion,
// on one of the provider's own threads, where they cannot be joined.
TEST(TesseractTextProviderTest, MayBeReleasedByItsOwnCompletion) {
  ManualMainQueue queue;
  struct Released {
    std::mutex mutex;
    std::condition_variable done;
    bool released = false;
  };
  auto released = std::make_shared<Released>();
  // Lets go of the provider, then says so.
  struct Holder {
    std::shared_ptr<TesseractTextProvider> provider;
    std::shared_ptr<Released> released;
    ~Holder() {
      if (!provider) return;
      provider.reset();
      std::lock_guard lock(released->mutex);
      released->released = true;
      released->done.notify_all();
    }
  };
  auto holder = std::make_shared<Holder>();
  holder->provider = std::make_shared<TesseractTextProvider>(queue);
  holder->released = released;
  TesseractTextProvider& provider = *holder->provider;
  auto bitmap = std::make_shared<const PixelBuffer>(renderText({{"hello"}, 20}).bitmap);
  provider.observe(bitmap, [holder = std::move(holder)](TextObservationResult result) {
    EXPECT_TRUE(std::holds_alternative<std::vector<TextObservation>>(result));
  });
  std::unique_lock lock(released->mutex);
  ASSERT_TRUE(released->done.wait_for(lock, std::chrono::seconds(60), [&] { return released->released; }));
  lock.unlock();
  // The provider's threads are joined here, on the main thread.
  queue.runUntilIdle();
}

// While a recognition runs every engine stays; once the last has ended only the kept ones do,
// and they still read.
TEST(TesseractTextProviderTest, EnginePoolFreesSpareEnginesOnlyWhenNoRecognitionRuns) {
  TesseractEnginePool pool(TesseractOptions{}, 1);
  std::string error;
  pool.beginRecognition();
  pool.beginRecognition();
  std::vector<std::unique_ptr<tesseract::TessBaseAPI>> engines;
  for (int i = 0; i < 3; ++i) {
    engines.push_back(pool.acquire(&error));
    ASSERT_TRUE(engines.back()) << error;
  }
  for (auto& engine : engines) pool.release(std::move(engine));
  EXPECT_EQ(pool.idleCount(), 3u);
  pool.endRecognition();
  pool.freeSpareEngines();
  EXPECT_EQ(pool.idleCount(), 3u);
  pool.endRecognition();
  pool.freeSpareEngines();
  EXPECT_EQ(pool.idleCount(), 1u);

  ManualMainQueue queue;
  TesseractTextProvider provider(queue);
  auto rendered = renderText({kLines, 20, false});
  EXPECT_EQ(strings(recognise(provider, std::move(rendered.bitmap))), kLines);
  auto again = renderText({kLines, 20, true});
  EXPECT_EQ(strings(recognise(provider, std::move(again.bitmap))), kLines);
}

}  // namespace
}  // namespace pictova
