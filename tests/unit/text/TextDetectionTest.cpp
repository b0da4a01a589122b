#include <algorithm>
#include <gtest/gtest.h>

#include "TextFixtures.h"
#include "text/SensitiveWords.h"
#include "text/TextDetection.h"

namespace pictova {
namespace {

using testing::cellLine;
using testing::cellText;

std::vector<std::string> matches(const std::string& line, std::string_view pattern) {
  std::vector<std::string> found;
  for (const auto& rect : findPattern({cellLine(line)}, pattern, 1000, 100)) {
    found.push_back(cellText(line, rect.x, rect.width));
  }
  return found;
}

// The parts of a line of fixed-width cells that detection covers with the rules switched on.
std::vector<std::string> coveredIn(const std::string& line, const DetectionRuleSwitches& rules) {
  const auto result = detectText({cellLine(line)}, rules, 1000, 100, 1);
  std::vector<std::string> covered;
  for (const auto& s : result.sensitive) covered.push_back(cellText(line, s.rect.x, s.rect.width));
  return covered;
}

struct RuleCase {
  DetectionRule rule;
  std::string line;
  std::vector<std::string> expected;
};

class DetectionRuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(DetectionRuleTest, FindsExactlyTheSensitiveText) {
  const auto& c = GetParam();
  EXPECT_EQ(matches(c.line, detectionRuleInfo(c.rule).pattern), c.expected) << c.line;
}

// The recogniser's second look reads a doubtful word again limited to the characters of its
// shape: whatever a rule finds must be readable that way, word by word.
TEST_P(DetectionRuleTest, EveryWordFoundCanBeReadAgainAsItIs) {
  const auto& c = GetParam();
  for (const auto& match : matches(c.line, detectionRuleInfo(c.rule).pattern)) {
    for (const auto& word : matches(match, kWordPattern)) {
      EXPECT_EQ(word.find_first_not_of(charactersOf(sensitiveWordShape(word))), std::string::npos) << word;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, DetectionRuleTest,
    ::testing::Values(
        RuleCase{DetectionRule::emails, "write to john.doe@example.com today", {"john.doe@example.com"}},
        RuleCase{DetectionRule::emails, "MAIL ALICE_B+TAG@CORP.EXAMPLE.IO", {"ALICE_B+TAG@CORP.EXAMPLE.IO"}},
        RuleCase{DetectionRule::emails, "a@b.c is too short, x@y.com ok", {"x@y.com"}},
        RuleCase{DetectionRule::emails, "no address @ here.", {}},
        RuleCase{DetectionRule::emails, "Grüße an bob@example.org und mehr", {"bob@example.org"}},
        RuleCase{DetectionRule::creditCards, "card 4111 1111 1111 1111 expires", {"4111 1111 1111 1111"}},
        RuleCase{DetectionRule::creditCards, "card 5500-0000-0000-0004", {"5500-0000-0000-0004"}},
        RuleCase{DetectionRule::creditCards, "amex 3782 822463 10005 x", {"3782 822463 10005"}},
        // Three groups need the separator after the third; at the very end they do not match.
        RuleCase{DetectionRule::creditCards, "code 123 456 789 then", {"123 456 789"}},
        RuleCase{DetectionRule::creditCards, "code 123 456 789", {}},
        RuleCase{DetectionRule::creditCards, "call 12 34 56 78", {}},
        RuleCase{DetectionRule::ipAddresses, "server 192.168.0.1 is up", {"192.168.0.1"}},
        RuleCase{DetectionRule::ipAddresses, "gw 10.0.0.254, dns 8.8.8.8", {"10.0.0.254", "8.8.8.8"}},
        RuleCase{DetectionRule::ipAddresses, "link fe80::1ff:fe23:4567:890a up", {"fe80::1ff:fe23:4567:890a"}},
        RuleCase{DetectionRule::ipAddresses, "host 2001:DB8:85A3::8A2E:370:7334", {"2001:DB8:85A3::8A2E:370:7334"}},
        RuleCase{DetectionRule::ipAddresses, "meet at 12:30 today", {"12:30"}},
        RuleCase{DetectionRule::ipAddresses, "version 1.2.3 only", {}},
        // Real addresses in their usual company, as the rule has always found them.
        RuleCase{DetectionRule::ipAddresses, "listen 10.1.2.3:8080 now", {"10.1.2.3"}},
        RuleCase{DetectionRule::ipAddresses, "net 172.16.254.1/24 ok", {"172.16.254.1"}},
        RuleCase{DetectionRule::ipAddresses, "Address: 192.168.1.100, Gateway: 192.168.1.1",
                 {"192.168.1.100", "192.168.1.1"}},
        RuleCase{DetectionRule::ipAddresses, "full 2001:0db8:85a3:0000:0000:8a2e:0370:7334 end",
                 {"2001:0db8:85a3:0000:0000:8a2e:0370:7334"}},
        RuleCase{DetectionRule::ipAddresses, "short 2001:db8::1 end", {"2001:db8::1"}},
        RuleCase{DetectionRule::ipAddresses, "lo ::1 up", {"::1"}},
        RuleCase{DetectionRule::ipAddresses, "any :: here", {}},
        RuleCase{DetectionRule::ipAddresses, "deadbeef::cafe:babe", {"deadbeef::cafe:babe"}},
        RuleCase{DetectionRule::ipAddresses, "zone fe80::1%eth0 up", {"fe80::1"}},
        RuleCase{DetectionRule::ipAddresses, "url http://[2001:db8::42]:8080/ ok", {"2001:db8::42"}},
        RuleCase{DetectionRule::ipAddresses, "ssh root@2001:db8:0:0:1:0:0:1 -p 22", {"2001:db8:0:0:1:0:0:1"}},
        RuleCase{DetectionRule::ipAddresses, "prefix 2001:db8:abcd:12::/64 routed", {"2001:db8:abcd:12"}},
        RuleCase{DetectionRule::ipAddresses, "mapped ::ffff:192.0.2.128 x", {"::ffff:192"}},
        RuleCase{DetectionRule::ipAddresses, "mac 00:1a:2b:3c:4d:5e", {"00:1a:2b:3c:4d:5e"}},
        // A recognised line of colons once took the rule minutes; these must simply finish.
        RuleCase{DetectionRule::ipAddresses, std::string(20, ':'), {}},
        RuleCase{DetectionRule::ipAddresses, std::string(24, ':'), {}},
        RuleCase{DetectionRule::ipAddresses, std::string(30, ':'), {}},
        RuleCase{DetectionRule::ipAddresses, std::string(200, ':'), {}},
        RuleCase{DetectionRule::apiKeys, "token sk_live_4eC39HqLyjWDarjtT1zdp7dc99Zz end",
                 {"sk_live_4eC39HqLyjWDarjtT1zdp7dc99Zz"}},
        RuleCase{DetectionRule::apiKeys, "key ghp/ABCDEFGHIJKLMNOPQRSTUV-wxyz0123", {"ghp/ABCDEFGHIJKLMNOPQRSTUV-wxyz0123"}},
        RuleCase{DetectionRule::apiKeys, "short abcdefghijklmnopqrstuvwxyz01234", {}},  // 31
        RuleCase{DetectionRule::apiKeys, "id abcdefghijklmnopqrstuvwxyz012345", {"abcdefghijklmnopqrstuvwxyz012345"}}));

TEST(WordPatternTest, FindsEveryRunOfNonSpaceCharacters) {
  EXPECT_EQ(matches("  one two,  three!  ", kWordPattern), (std::vector<std::string>{"one", "two,", "three!"}));
  EXPECT_EQ(matches("über naïve café", kWordPattern), (std::vector<std::string>{"über", "naïve", "café"}));
}

TEST(FindPatternTest, SkipsLinesWithoutCandidateAndMatchesWithoutBox) {
  TextObservation empty;  // no candidate
  // A candidate whose characters have no boxes: every match is skipped.
  TextObservation unboxed;
  unboxed.candidates.emplace_back("x@y.com", std::vector<RecognizedCharacter>{});
  // A zero-area character box is not a rectangle.
  TextObservation flat;
  flat.candidates.emplace_back("x@y.com", std::vector<RecognizedCharacter>{{0, 7, {0.1, 0.1, 0.2, 0}}});
  auto rects = findPattern({empty, unboxed, flat, cellLine("mail x@y.com")}, kWordPattern, 1000, 100);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_TRUE(testing::rectNear(rects[1], {50, 40, 68, 20}));
}

TEST(FindPatternTest, PatternThatDoesNotCompileFindsNothing) {
  EXPECT_TRUE(findPattern({cellLine("abc")}, "([a-z", 1000, 100).empty());
}

// Lines longer than any real one are searched in overlapping windows: every match is found once,
// wherever it falls.
TEST(FindPatternTest, SearchesAVeryLongLineToItsEnd) {
  std::string line;
  std::vector<std::string> placed;
  for (std::size_t at : {700u, 766u, 1015u, 1530u, 1785u, 4990u}) {
    line.resize(at, '.');
    std::string address = "fe80::" + std::to_string(at) + ":1";
    line += " " + address + " ";
    placed.push_back(address);
  }
  EXPECT_EQ(matches(line, detectionRuleInfo(DetectionRule::ipAddresses).pattern), placed);
}

// A pattern that runs out of time on a line covers what it could not search: better a box too
// many than a secret shown.
TEST(FindPatternTest, PatternThatRunsOutOfTimeCoversTheRestOfTheLine) {
  const std::string line = "xx " + std::string(40, 'a') + "!";
  EXPECT_EQ(matches(line, "x+|(a+)+b"), (std::vector<std::string>{"xx", std::string(40, 'a') + "!"}));
}

TEST(FindPatternTest, ConvertsNormalisedBoxesToBitmapPixels) {
  TextObservation line;
  line.candidates.emplace_back("ab", std::vector<RecognizedCharacter>{{0, 1, {0.25, 0.5, 0.125, 0.25}},
                                                                      {1, 2, {0.5, 0.25, 0.125, 0.25}}});
  auto rects = findPattern({line}, kWordPattern, 800, 400);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_TRUE(testing::rectNear(rects[0], {200, 100, 300, 200}));  // the union of both characters
}

struct OverlapCase {
  TextRect a;
  TextRect b;
  bool overlap;
};

class OverlapTest : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(OverlapTest, ShrinksBothToSeventyPercentFirst) {
  EXPECT_EQ(textRectsOverlap(GetParam().a, GetParam().b), GetParam().overlap);
  EXPECT_EQ(textRectsOverlap(GetParam().b, GetParam().a), GetParam().overlap);
}

// (0,0,10,10) shrinks to 1.5...8.5; (7,0,10,10) to 8.5...15.5: touching is not overlapping.
INSTANTIATE_TEST_SUITE_P(Rectangles, OverlapTest,
                         ::testing::Values(OverlapCase{{0, 0, 10, 10}, {0, 0, 10, 10}, true},
                                           OverlapCase{{0, 0, 10, 10}, {6.9, 0, 10, 10}, true},
                                           OverlapCase{{0, 0, 10, 10}, {7, 0, 10, 10}, false},
                                           OverlapCase{{0, 0, 10, 10}, {0, 7, 10, 10}, false},
                                           OverlapCase{{0, 0, 10, 10}, {9, 9, 10, 10}, false},
                                           OverlapCase{{0, 0, 100, 20}, {40, 5, 10, 10}, true},
                                           OverlapCase{{0, 0, 100, 20}, {96, 0, 10, 20}, false}));

TEST(DetectTextTest, SensitiveWordLeavesTheWordListAndOtherWordsStay) {
  // Four words, the third an e-mail address, only the e-mail rule on.
  DetectionRuleSwitches rules{true, false, false, false};
  auto result = detectText({cellLine("send to ann@mail.example.org now")}, rules, 1000, 100, 1);
  ASSERT_EQ(result.sensitive.size(), 1u);
  EXPECT_EQ(result.sensitive[0].rule, DetectionRule::emails);
  EXPECT_EQ(cellText("send to ann@mail.example.org now", result.sensitive[0].rect.x, result.sensitive[0].rect.width),
            "ann@mail.example.org");
  ASSERT_EQ(result.words.size(), 3u);
  EXPECT_EQ(cellText("send to ann@mail.example.org now", result.words[2].x, result.words[2].width), "now");
}

// The cover reaches past the recognised box (a descender or an underscore below it, the edge of
// its last letter), but never past the picture.
TEST(DetectTextTest, CoversReachPastTheRecognisedBoxWithinThePicture) {
  DetectionRuleSwitches rules{true, false, false, false};
  // Boxes of 20 pixels high from y 40; a line of 10-pixel cells 1000 pixels wide.
  auto inside = detectText({cellLine("to ann@mail.example.org")}, rules, 1000, 100, 1);
  ASSERT_EQ(inside.sensitive.size(), 1u);
  EXPECT_TRUE(testing::rectNear(inside.sensitive[0].rect, {28, 38, 202, 24}));
  // At the picture's edges: the address starts at x 0, ends at its right edge and reaches its top.
  auto edge = detectText({cellLine("ann@mail.example.org", 10, 198, 60)}, rules, 198, 60, 1);
  ASSERT_EQ(edge.sensitive.size(), 1u);
  EXPECT_TRUE(testing::rectNear(edge.sensitive[0].rect, {0, 38, 198, 22}));
}

TEST(DetectTextTest, OrdersByRuleThenLineAndHonoursSwitchesAndScale) {
  std::vector<TextObservation> lines{cellLine("ip 10.1.2.3 mail a@bc.de"), cellLine("mail z@yx.com ip 1.2.3.4")};
  auto all = detectText(lines, {}, 1000, 100, 2.0);
  ASSERT_EQ(all.sensitive.size(), 4u);
  EXPECT_EQ(all.sensitive[0].rule, DetectionRule::emails);
  EXPECT_EQ(all.sensitive[1].rule, DetectionRule::emails);
  EXPECT_EQ(all.sensitive[2].rule, DetectionRule::ipAddresses);
  EXPECT_EQ(all.sensitive[3].rule, DetectionRule::ipAddresses);
  // Image points: bitmap pixels divided by the scale. "a@bc.de" starts at cell 17; its box
  // (85, 20, 34 by 10) is covered a tenth of its height further on every side.
  EXPECT_TRUE(testing::rectNear(all.sensitive[0].rect, {84, 19, 36, 12}));
  EXPECT_EQ(all.detectedText, (std::vector<std::string>{"ip 10.1.2.3 mail a@bc.de", "mail z@yx.com ip 1.2.3.4"}));
  EXPECT_EQ(all.words.size(), 4u);  // "ip" "mail" on each line

  auto none = detectText(lines, {false, false, false, false}, 1000, 100, 1.0);
  EXPECT_TRUE(none.sensitive.empty());
  EXPECT_EQ(none.words.size(), 8u);
}

// An address whose "@" or top-level domain the recogniser misread is still covered, as one word;
// words that only resemble such a misreading are left alone.
TEST(DetectTextTest, MisreadAddressesAreCoveredWhole) {
  struct Case {
    std::string line;
    std::vector<std::string> covered;
  };
  const std::vector<Case> cases{
      // Capitals, the "@" read as "G" or "Q", or lost beside an underscore.
      {"BILLING JOHN.TANAKAGACME.IO NOW", {"JOHN.TANAKAGACME.IO"}},
      // A line read without its spaces: the cover takes the whole word the address ran into.
      {"OnreminderFatimaSAMUEL.CHENGEXAMPLE.COM> wrote", {"OnreminderFatimaSAMUEL.CHENGEXAMPLE.COM"}},
      {"TO YUKI_MARTINGSTUDIO.DESIGN", {"YUKI_MARTINGSTUDIO.DESIGN"}},
      {"CC OLGA.HADDAD36QMAIL.EXAMPLE.NET", {"OLGA.HADDAD36QMAIL.EXAMPLE.NET"}},
      {"\"YUKI_SMITHEXAMPLE.COM\" 200", {"YUKI_SMITHEXAMPLE.COM"}},
      {"Contact: OLGA_HADDADCORP.EXAMPLE.ORG- ok", {"OLGA_HADDADCORP.EXAMPLE.ORG-"}},  // and its underline's "-"
      {"Author: Omar <JOHN_CHEN77CORP.EXAMPLE.ORG>", {"JOHN_CHEN77CORP.EXAMPLE.ORG"}},
      {"Contact: OLGA,TANAKACORP.EXAMPLE.ORG", {"OLGA,TANAKACORP.EXAMPLE.ORG"}},  // "_" read as ","
      {"ADMIN=olga_okaforecorp.example.org", {"olga_okaforecorp.example.org"}},  // and in lower case
      {"ALERT_EMAIL-olga_okaforecorp.example.org", {"ALERT_EMAIL-olga_okaforecorp.example.org"}},
      {"import my_package.utils.io; x = snake_case.name", {}},
      {"HELLO, TANAKACORP.EXAMPLE.ORG", {}},
      {"READ ANN@MAIL.EXAMPLE.ORG TWICE", {"ANN@MAIL.EXAMPLE.ORG"}},  // found by the rule, once
      // Lower case: the "@" read as a capital, with an underscore or a digit before it.
      {"Author: Pierre <anna_okaforGexample.com>", {"anna_okaforGexample.com"}},
      {"by maria_silva66GexampLe.com today", {"maria_silva66GexampLe.com"}},
      {"# Maria_silva82Qcorp.example.org", {"Maria_silva82Qcorp.example.org"}},
      {"ssh wei.martinGcorp.example.org", {"wei.martinGcorp.example.org"}},  // a full stop in it
      {"ADMIN=wei.tanakaGexampLe.com", {"wei.tanakaGexampLe.com"}},  // a capital in its domain
      {"mail omar.martin9@@acme.io now", {"omar.martin9@@acme.io"}},  // a "0" read as "@"
      // A top-level domain with an "O" read as "0" or an "I" as "1".
      {"mail OLGA_TANAKA64@ACME.I0 now", {"OLGA_TANAKA64@ACME.I0"}},
      {"mail MARIA.HADDAD@ACME.1O now", {"MARIA.HADDAD@ACME.1O"}},
      {"can you mail YUKI_LOPEZ@ACME.I07", {"YUKI_LOPEZ@ACME.I07"}},  // and its "?" read as "7"
      {"From: MARIA.SMITH@ACME.10 (work)", {"MARIA.SMITH@ACME.10"}},
      {"cc wel.1lvanova@acme.10", {"wel.1lvanova@acme.10"}},
      {"Cc WEI_BERG@ACME1O", {"WEI_BERG@ACME1O"}},  // and its full stop lost
      {"can you mail MARIA.SMITH@ACME.107", {"MARIA.SMITH@ACME.107"}},
      {"npm i lodash@4.17.10 REACT@16.10", {}},
      // Both at once, a stop read twice, a question mark read as "2".
      {"Author: Samuel <SAMUEL.HADDADGACME.I0>", {"SAMUEL.HADDADGACME.I0"}},
      {"\"JOHN.MARTINGACME.10\" 200", {"JOHN.MARTINGACME.10"}},
      // A compact JSON line read without the quote and comma after the address.
      {"\"user\":\"PIERRE_OKAFORGEXAMPLE.COMmsg:network", {"PIERRE_OKAFORGEXAMPLE.COMmsg:network"}},
      {"ALERT_EMAIL=OMAR.MARTING6@ACME..I0", {"OMAR.MARTING6@ACME..I0"}},
      {"GET / \"MARIA_MARTIN49QCORP..EXAMPLE.ORG\"", {"MARIA_MARTIN49QCORP..EXAMPLE.ORG"}},
      {"can you mail OMAR_SILVAQMAIL.EXAMPLE.NET2", {"OMAR_SILVAQMAIL.EXAMPLE.NET2"}},
      // A domain's full stop read as "-": the rule stops inside the word, the cover does not (and
      // takes the word's last character: a misread letter as often as a sentence's full stop).
      {"Contact: pierre-smith48@mail.example-net. Recovery", {"pierre-smith48@mail.example-net."}},
      // A domain whose last full stop was read as a space; a word after a whole address stays.
      {"user\":\"WEI SMITH@ACME IO\",\"msg\"", {"SMITH@ACME IO"}},
      {"mail ann@example.org io later", {"ann@example.org"}},
      {"ADMIN=PIERRE_CHEN@ACME. IO", {"PIERRE_CHEN@ACME. IO"}},  // split before it
      {"wrote to bob@acme. Thanks", {}},
      // A domain whose full stops were lost or read as "_".
      {"ANNA_MARTINSO@ACME_IO 95.246.119.221", {"ANNA_MARTINSO@ACME_IO"}},
      {"Work: MARIAMARTIN77@MAIL_EXAMPLE_NET", {"MARIAMARTIN77@MAIL_EXAMPLE_NET"}},
      {"FATIMA_TANAKA@MAILEXAMPLENET", {"FATIMA_TANAKA@MAILEXAMPLENET"}},
      {"Recovery: wei_haddad5@mail-examplenet", {"wei_haddad5@mail-examplenet"}},
      {"@anna ANNA_BERG@STUDIO._DESIGN2", {"ANNA_BERG@STUDIO._DESIGN2"}},  // and a "?" read as "2"
      {"Cc:OMAR._MARTINS4@ACMEIO", {"Cc:OMAR._MARTINS4@ACMEIO"}},  // in capitals, "IO" at its end
      {"cron backup@studio nightly", {}},
      // A domain split after a full stop.
      {"EMAIL=-YUKI.CHEN@CORP. EXAMPLE.ORG", {"-YUKI.CHEN@CORP. EXAMPLE.ORG"}},
      {"wrote to anna@acme. Thanks again", {}},
      // A local part split before a full stop.
      {"\"user\":\"FATIMA .BERG25@ACME..I0\"", {"FATIMA .BERG25@ACME..I0"}},
      // Left alone: host names, file names, members of camel-cased or constant names, calls,
      // capital prose, version numbers, a prompt's user and host.
      {"SEE GOOGLE.COM OR PACKAGE.JSON", {}},
      {"docs.google.com and maria.tanakagacme.io", {}},
      {"return this.userGroup.name;", {}},
      {"see this.userGroup.config.json", {}},
      {"x = user_listGroup.map(f)", {}},
      {"MAX_ID.NAME = 1", {}},
      {"THE MEETING AGENDA.", {}},
      {"THE MEETING. AGENDA. NOTES", {}},
      {"release v1.2@build.10 done", {}},
      {"PACKAGE.JSON GROUP.10 VERSION.2", {}},
      {"deploy@prod-db-3:~$ ssh anna@cabinet", {}},
      {"root@webserver:~# @channel_ops", {}},
  };
  for (const auto& c : cases) {
    const auto result = detectText({cellLine(c.line)}, {true, false, false, false}, 1000, 100, 1);
    std::vector<std::string> covered;
    for (const auto& s : result.sensitive) covered.push_back(cellText(c.line, s.rect.x, s.rect.width));
    EXPECT_EQ(covered, c.covered) << c.line;
    for (const auto& word : covered) EXPECT_TRUE(looksSensitive(word)) << word << " is read again as an address";
  }
  // A local part split after its full stop, the space a hairline (narrow cells: a space's gap
  // is under half the line's height); the end of a sentence a space before stays uncovered.
  for (const auto& [line, covered] : std::vector<std::pair<std::string, std::string>>{
           {"\"user\":\"anna. lopez@example.com\"", "anna. lopez@example.com"},
           {"Thanks. ann@example.org", "ann@example.org"}}) {
    const double cell = line.starts_with("Thanks") ? 12 : 7;
    const auto result = detectText({cellLine(line, cell)}, {true, false, false, false}, 1000, 100, 1);
    ASSERT_EQ(result.sensitive.size(), 1u) << line;
    EXPECT_EQ(cellText(line, result.sensitive[0].rect.x, result.sensitive[0].rect.width, cell), covered);
  }
  // The e-mail rule switched off covers none of them.
  EXPECT_TRUE(detectText({cellLine("JOHN.TANAKAGACME.IO")}, {false, true, true, true}, 1000, 100, 1).sensitive.empty());
}

// An address whose "@" was read as nothing, its ink in the box of the letter beside it: that
// letter twice as wide as the others before the domain's last labels.
TEST(DetectTextTest, AnAddressWhoseAtWentIntoTheLetterBesideItIsCoveredWhole) {
  struct Case {
    std::string line;
    std::vector<std::size_t> wide;  // bytes whose box is twice the width of a cell
    bool covered;
  };
  const std::vector<Case> cases{
      {"Recovery SAMUEL.LOPEZCORP.EXAMPLE.ORG ok", {20}, true},  // the "Z"
      {"<maria_ivanovamail.example.net>", {14}, true},            // the "m" of "mail"
      {"Recovery SAMUEL.LOPEZCORP.EXAMPLE.ORG ok", {}, false},    // a host name reads the same
      {"Recovery SAMUEL.LOPEZCORP.EXAMPLE.ORG ok", {30}, false},  // in "EXAMPLE", past the "@"'s place
      {"Recovery SAMUEL.LOPEZCORP.EXAMPLE.ORG ok", {16, 20}, false},
      {"see README.MD now", {6}, false},  // too short for an address
  };
  for (const auto& c : cases) {
    TextObservation observation = cellLine(c.line);
    std::vector<RecognizedCharacter> characters = observation.candidates.front().characters();
    for (auto& character : characters) {
      if (std::find(c.wide.begin(), c.wide.end(), character.begin) != c.wide.end()) character.box.width *= 2;
    }
    observation.candidates.front() = TextCandidate(c.line, std::move(characters));
    const auto result = detectText({observation}, {true, false, false, false}, 1000, 100, 1);
    EXPECT_EQ(result.sensitive.size(), c.covered ? 1u : 0u) << c.line;
  }
}

// A misread character ends a rule's match inside a word; the cover takes the whole word when it
// holds most of it. The IP rule's covers keep to their match: it covers a time, and the time's
// word holds its date.
TEST(DetectTextTest, ACoverTakesTheWordItHoldsMostOf) {
  struct Case {
    DetectionRuleSwitches rules;
    std::string line;
    std::vector<std::string> covered;
  };
  const std::vector<Case> cases{
      {{false, true, false, false}, "Card 4519 6664 4484 923.3 ok", {"4519 6664 4484 923.3"}},
      {{false, false, false, true}, "\"token\":\"AKIABUqmy>-_3pmDmoBQ744sf-BAFtTH-8zn5Pg_q3\"",
       {"AKIABUqmy>-_3pmDmoBQ744sf-BAFtTH-8zn5Pg_q3"}},
      {{true, false, false, false}, "Cc: YUKI.CHEN@EXAMPLE.CO, thanks", {"YUKI.CHEN@EXAMPLE.CO,"}},
      {{false, true, false, false}, "ref 4519-6664-4484-9233-release-candidate-notes", {"4519-6664-4484-9233"}},
      {{false, false, true, false}, "[23/Dec/2026:13:42:15 +0000]", {"2026:13:42:15"}},
  };
  for (const auto& c : cases) EXPECT_EQ(coveredIn(c.line, c.rules), c.covered) << c.line;
}

// A key with a vendor's prefix whose underscores a link's underline hid, read as spaces: the
// prefix and the key-like words after it are covered; prose after a prefix is not.
TEST(DetectTextTest, AKeyWhoseUnderscoresWereReadAsSpacesIsCoveredWhole) {
  struct Case {
    std::string line;
    std::vector<std::string> covered;
  };
  const std::vector<Case> cases{
      {"Key: sk_test W7vrOSHQYAKuA75estK gJJf20T_Acv copy", {"sk_test W7vrOSHQYAKuA75estK gJJf20T_Acv"}},
      {"token glpat-eTGNqDSnA BTvVeH-g- celuL6v6-3 now", {"glpat-eTGNqDSnA BTvVeH-g- celuL6v6-3"}},
      {"use sk_test mode for the demo", {}},
      {"the AKIA prefix marks access keys", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(coveredIn(c.line, DetectionRuleSwitches{false, false, false, true}), c.covered) << c.line;
}

// An IPv4 address read in two pieces on lines of their own, side by side, is covered whole; pieces
// a space apart, or that make no address together, are not.
TEST(DetectTextTest, AnIPv4AddressReadInTwoPiecesIsCoveredWhole) {
  struct Case {
    std::string first, second;  // the second line's leading spaces place it on the row
    bool covered;
  };
  const std::vector<Case> cases{
      {"44.22", "     .121.68", true},
      {"44.22", "          .121.68", false},
      {"10.1", "    .2", false},
  };
  const DetectionRuleSwitches ipOnly{false, false, true, false};
  for (const auto& c : cases) {
    const auto result = detectText({cellLine(c.first), cellLine(c.second)}, ipOnly, 1000, 100, 1);
    const bool whole = std::any_of(result.sensitive.begin(), result.sensitive.end(),
                                   [](const SensitiveTextRect& s) { return s.rect.x <= 1 && s.rect.maxX() >= 117; });
    EXPECT_EQ(whole, c.covered) << c.first << " + " << c.second;
  }
}

// Keys the recogniser misread so that the key rule never sees them are covered; what only looks
// like such a misreading is not.
TEST(DetectTextTest, MisreadKeysAreCovered) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
      // The start of a key with a vendor's prefix, its rest left unread (its cover then grows
      // over the ink of the rest); a prefix named in prose is not.
      {"id AKIAVtO then", {"AKIAVtO"}},
      {"token ghp_x9Zk", {"ghp_x9Zk"}},
      {"the AKIA prefix marks access keys", {}},
      {"use sk_test_mode for the demo", {}},
      // A "0" read as "@": the pieces are too short for the rule. Addresses and a prompt's user
      // and host are no keys.
      {"key = AKTARabV18C-1d1U--W--5LsM-LC@mtT4j_s-4o0d_-Sk@db", {"AKTARabV18C-1d1U--W--5LsM-LC@mtT4j_s-4o0d_-Sk@db"}},
      {"mail samuel_okafor_and_team42@corp.example.org", {}},
      {"deploy@prod-db-3:~$ ssh release-manager-2027@build-server-west-7", {}},
      // An underscore read as a space: two runs, each mixing cases with digits; prose and names
      // beside each other are not.
      {"token 6BxbrxvWHVdw77hWbWDfiL3lJsu Hyv2264t30-xsBa", {"6BxbrxvWHVdw77hWbWDfiL3lJsu Hyv2264t30-xsBa"}},
      {"see getUserAccountSettings2024 and updateProfile", {}},
      {"compare iPhone12ProMaxEdition2024 Galaxy22Ultra now", {}},
  };
  for (const auto& [line, covered] : cases) EXPECT_EQ(coveredIn(line, DetectionRuleSwitches{false, false, false, true}), covered) << line;
}

// Words of small text run together where its spaces were lost make a run of lower-case letters
// as long as a key's: no key. A key of letters only mixes cases; one run into the words before it
// is covered with them.
TEST(DetectTextTest, WordsRunTogetherAreNoKey) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
      {"see quarteraccesscustomersettingsconfirm now", {}},
      {"Customerpipelineissueaccountfeedbackwindow done", {}},
      {"token QmZxTyRkWpLsVnBhGfDcXaJeUoIqYtRwEp set", {"QmZxTyRkWpLsVnBhGfDcXaJeUoIqYtRwEp"}},
      {"deploypassedpipelinequarterfeedbackEfplau4g96cEeEaVVER3q", {"deploypassedpipelinequarterfeedbackEfplau4g96cEeEaVVER3q"}},
  };
  for (const auto& [line, covered] : cases) EXPECT_EQ(coveredIn(line, DetectionRuleSwitches{false, false, false, true}), covered) << line;
}

// A card whose space between two groups was lost, with one group misread, or with a full stop
// read inside a group, is covered whole; other runs of digits stay.
TEST(DetectTextTest, ACardWithALostSpaceIsCoveredWhole) {
  struct Case {
    std::string line;
    std::vector<std::string> covered;
  };
  const std::vector<Case> cases{
      {"\"card\":\"56119335 3160 3186\",", {"56119335 3160 3186"}},
      {"replaced by 56772850 44759293 today", {"56772850 44759293"}},
      {"card 4111-11111111-1111 ok", {"4111-11111111-1111"}},
      {"replaced by 4768 756437979608", {"4768 756437979608"}},  // two lost
      // A space read beside a hyphen; a dash between numbers stays.
      {"\"card\":\"5113-7340- 1420-5873\"", {"5113-7340- 1420-5873"}},
      {"card 4479-3837 -6287-6544 ok", {"4479-3837 -6287-6544"}},
      {"years 1990 - 2000 - 2010 - 2020", {}},
      // One stray space anywhere, a digit perhaps lost; a date before numbers stays.
      {"CARD=448 -8847-7032-7098", {"448 -8847-7032-7098"}},
      {"paid 3553-367 1-0624-3396 today", {"3553-367 1-0624-3396"}},
      {"on 2026-12-26 1030 4455 ok", {}},
      {"order 2027 1234567890123 shipped", {}},  // thirteen digits after the first group
      // One group read as the letters its digits resemble.
      {"ATAT 3144 7097 7487 paid", {"ATAT 3144 7097 7487"}},
      {"card 4024-0071-B8ZS-1234", {"4024-0071-B8ZS-1234"}},
      {"CODE 3144 7097 7487", {}},  // no digit reads as "C", "D" or "E"
      // A speck between two digits read as a full stop.
      {"Omar 518.6 4790 0161 8786 12.50", {"518.6 4790 0161 8786"}},
      {"card 5292-8071-86.49-4615", {"5292-8071-86.49-4615"}},
      {"5205 2327 4122 78.61 paid", {"5205 2327 4122 78.61"}},
      {"prices 4.50 12.99 3.75 1234.5", {}},
      {"build 20270103 1530 of 1234 5678 9012", {}},
      {"id 123456789 1234 5678", {}},  // nine digits in the first group
  };
  for (const auto& c : cases) EXPECT_EQ(coveredIn(c.line, DetectionRuleSwitches{false, true, false, false}), c.covered) << c.line;
}

// An IPv6 address that the recogniser read in pieces or with misread characters is covered
// whole; words beside an address that are no part of one are left alone.
TEST(DetectTextTest, AnIPv6AddressReadInPiecesIsCoveredWhole) {
  struct Case {
    std::string line;
    std::vector<std::string> covered;
  };
  const std::vector<Case> cases{
      {"via 2001:db8:3a5b: eibt:1990 dev", {"2001:db8:3a5b: eibt:1990"}},  // "::" lost between words
      {"from fese :4ef:a080:0364:29b3 icmp", {"fese :4ef:a080:0364:29b3"}},  // and the first group's colon
      {"from fese 1783:0517:30d06:1188 icmp", {"fese 1783:0517:30d06:1188"}},  // both colons lost
      {"host 2001:db8:3dcd 0a68:64d9 up", {"2001:db8:3dcd 0a68:64d9"}},
      {"host: \"2001:db8:7a71 5371:622a',", {"2001:db8:7a71 5371:622a',"}},  // a quote read after it
      {"inet6 fe80:-h8e:3cc0:9d8hb:7e30 scope", {"fe80:-h8e:3cc0:9d8hb:7e30"}},  // "-" and "h" inside
      {"inet6 2001:db8:db79: 4aif:04e2/64 scope", {"2001:db8:db79: 4aif:04e2/64"}},  // a prefix length after it
      {"inet6 fe86::12a:852c:cd8e:a/41 up", {"fe86::12a:852c:cd8e:a/41"}},  // a "7" read as "/"
      {"host: \"2001:db8:9cl6::le0/7:7816.\",", {"2001:db8:9cl6::le0/7:7816."}},  // in quotes
      {"DB_HOST=fe8 467:bf90:ac2d:73aa", {"fe8 467:bf90:ac2d:73aa"}},  // after a name and "="
      {"DB_HOST+2a02:5871:3e2: :bf", {"2a02:5871:3e2: :bf"}},  // and its "=" read as "+"
      {"#280::d41:fe88:5645:f101 - -", {"#280::d41:fe88:5645:f101"}},  // the first group misread
      {"level:info.client:fe8O0::d52:d895:b960:d690,", {"fe8O0::d52:d895:b960:d690"}},  // in a compact line
      {"{\"peer\":\"feso0::855:b589:6d9b:1819\"}", {"feso0::855:b589:6d9b:1819"}},
      // A clock time is covered as the rule is written, not the date before it.
      {"[26/Dec/2026:20:49:25 +0000]", {"2026:20:49:25"}},
      {"at 10:30 lunch", {"10:30"}},
      {"at 10:30 2/3 done", {"10:30"}},  // a fraction is no prefix length of a piece
      {"ping 10.0.0.1 dead beef", {"10.0.0.1"}},  // no colon anywhere: nothing to join
  };
  for (const auto& c : cases) {
    const auto result = detectText({cellLine(c.line)}, {false, false, true, false}, 1000, 100, 1);
    std::vector<std::string> covered;
    for (const auto& s : result.sensitive) covered.push_back(cellText(c.line, s.rect.x, s.rect.width));
    covered.erase(std::unique(covered.begin(), covered.end()), covered.end());
    EXPECT_EQ(covered, c.covered) << c.line;
  }
}

// Which words the recogniser reads a second time, and with which characters.
TEST(SensitiveWordTest, DoubtfulWordsAndTheirShapes) {
  struct Case {
    const char* word;
    bool doubtful;
    SensitiveWordShape shape;
  };
  const std::vector<Case> cases{
      {"ann@example.org", true, SensitiveWordShape::address},
      {"JOHN.TANAKAGACME.IO", true, SensitiveWordShape::address},  // an "@" read as "G"
      // In lower case, with the brackets or quotes around it, or its "@" lost beside an underscore.
      {"<anna_okaforGexample.com>", true, SensitiveWordShape::address},
      {"\"yuki_silvastudio.design\"", true, SensitiveWordShape::address},
      {"10.1.2.3", true, SensitiveWordShape::digitGroups},
      {"4254-0200-", true, SensitiveWordShape::digitGroups},  // a card's first groups, the rest read apart
      {"2026-12-15", false, SensitiveWordShape::identifier},  // a date's groups
      {"fe80::1ff:fe23", true, SensitiveWordShape::hexGroups},
      // The first reading stopped at the colon of an IPv6 address's first group.
      {"2a0:", true, SensitiveWordShape::hexGroups},
      {"feso:", true, SensitiveWordShape::hexGroups},
      {"2001:", true, SensitiveWordShape::hexGroups},
      {"sk_live_4eC39HqLyjWDarjt", true, SensitiveWordShape::identifier},
      // No e-mail address holds a colon: a "0" read as "@" among hexadecimal groups, or a user at
      // an IPv6 host, keep their colons.
      {"2001:db8:f78'@3e5:8637", true, SensitiveWordShape::hexGroups},
      {"2001:@db8:e2db", true, SensitiveWordShape::hexGroups},
      {"root@fe80::1", true, SensitiveWordShape::hostAddress},
      {"deploy@10.1.2.3", true, SensitiveWordShape::address},
      // A label glued to a whole address is no part of it.
      {"To:olga_tanaka@studio.design,", true, SensitiveWordShape::address},
      // Ordinary words stay as read.
      {"host:", false, SensitiveWordShape::identifier},
      {"feed:", false, SensitiveWordShape::identifier},
      {"settings.json", false, SensitiveWordShape::identifier},
      {"Friday", false, SensitiveWordShape::identifier},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(looksSensitive(c.word), c.doubtful) << c.word;
    if (c.doubtful) {
      EXPECT_EQ(sensitiveWordShape(c.word), c.shape) << c.word;
    }
  }
}

// Which words may be pieces of an IPv6 address that the first reading split (the ink between
// them decides whether they are).
TEST(SensitiveWordTest, PiecesOfHexadecimalGroups) {
  const std::vector<std::pair<const char*, bool>> cases{
      {"fe80", true},          {"jee:", true},          {"435e:78e", true}, {"9b2", true},
      {"4aif:04e2/64", true},  {"sibtiised", true},     {":4ef:a080", true},
      {"10.0.0.1", false},     {"Friday", false},       {"key=value", false}, {"a", false},
      {"/64", false},          {"(failed]", false},     {"2/3", false},     {"journey:", false},
  };
  for (const auto& [word, piece] : cases) EXPECT_EQ(looksLikeHexPiece(word), piece) << word;
}

// Which second readings hold a whole address (one whose local part was not misread at its start).
TEST(SensitiveWordTest, WholeAddressesInAWord) {
  const std::vector<std::pair<const char*, bool>> cases{
      {"MARIA.SILVA@EXAMPLE.COM", true},        {"WEI_SMITH@ACME.IO\",", true},
      {"Cc:WEI.SMITH@CORP.EXAMPLE.ORG", true},  {"Ivanova<SAMUEL.CHEN@EXAMPLE.COM>", true},
      {"YUKLSMITH@STUDIO.DESIGN?", true},       {"OLGA,TANAKA@CORP.EXAMPLE.ORG", false},
      {"AKIAE@Pw_cj-01u407poODre", false},      {"OLGA.LOPEZ@MAILEXAMPLENE]", false},
      {"ANNA_IVANOVAG@ACME.10", false},         {"MARIA.SILVAEXAMPLE.COM", false},
  };
  for (const auto& [word, whole] : cases) EXPECT_EQ(holdsWholeAddress(word), whole) << word;
}

TEST(DetectedTextTest, JoinsLinesAndTrimsSpacesAndTabsOnly) {
  EXPECT_EQ(joinedDetectedText({" \tfirst", "second\t "}), "first\nsecond");
  EXPECT_EQ(joinedDetectedText({"  ", "\t"}), "\n");
  EXPECT_EQ(joinedDetectedText({"   "}), "");
  EXPECT_EQ(joinedDetectedText({}), "");
}

}  // namespace
}  // namespace pictova
