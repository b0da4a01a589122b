#include "text/MisreadStrings.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "text/RecognisedWords.h"
#include "text/SensitiveWords.h"
#include "text/TextDetection.h"

namespace pictova {

namespace {

// Addresses the e-mail rule does not see because the recogniser misread them. Each is covered as
// one word when no cover of the rule already lies on it. Between the labels of a domain a full
// stop may be read twice ("ACME..IO").
//
// An address in capitals whose "@" was read as "G", "Q" or "©" (the rules are matched
// case-insensitively; "(?-i)" turns that off): a local part ending in a letter or digit, that
// letter, then a domain whose first label has three characters or more and a top-level domain
// of two to six letters, the whole word (after lower case too: a line read without its spaces
// runs the name before it into it; and before lower case, a compact JSON line read without the
// quote and comma after it: "PIERRE_OKAFORGEXAMPLE.COMmsg:"). In capitals an "O" of the top-level
// domain is often read as "0" and an "I" as "1" ("ACME.I0", "ACME.10"), and a question mark after
// it as "2" or "7".
constexpr std::string_view kCapitalAddressWithMisreadAt =
    "(?-i)(?<![A-Z0-9._%+-])[A-Z0-9._%+-]*[A-Z0-9](?:G|Q|\\u00A9)[A-Z0-9][A-Z0-9-]{2,}(?:\\.{1,2}[A-Z0-9-]+)*"
    "\\.{1,2}[A-Z01]{2,6}(?=[27]?(?![A-Z0-9@]))";
// An address in capitals whose "@" was lost outright and whose local part holds an underscore
// ("YUKI_SMITHEXAMPLE.COM"): no host name holds one. Ten characters or more before the first full
// stop, so that a constant's name with a member after it ("MAX_ID.NAME") stays. Small text reads
// the underscore as a comma now and then ("OLGA,TANAKACORP.EXAMPLE.ORG"); prose has a space
// after its commas.
constexpr std::string_view kCapitalAddressWithLostAt =
    "(?-i)(?<![A-Za-z0-9._%+@-])(?=[A-Z0-9_,%+-]{10,}\\.)[A-Z0-9]+[_,][A-Z0-9_%+-]*[A-Z0-9]{3}(?:\\.{1,2}[A-Z0-9-]+)*"
    "\\.{1,2}(?=[A-Z01]*[A-Z])[A-Z01]{2,6}(?=[27]?(?![A-Za-z0-9@]))";
// The same in lower case, its "@" read as a letter ("olga_okaforecorp.example.org"): a domain of
// two labels or more after it, with a common top-level domain that no module is named like (a
// module path reads "my_package.utils.io"). After a setting's capital name its "=" may be read
// as "-" ("ALERT_EMAIL-olga_...").
constexpr std::string_view kAddressWithLostAt =
    "(?-i)(?:(?<![A-Za-z0-9._%+@-])|(?<=[A-Z]-))(?=[a-z0-9_%+-]{10,}\\.)[a-z0-9]+_[a-z0-9_%+-]*[a-z0-9]{3}\\.[a-z0-9-]+(?:\\.[a-z0-9-]+)*"
    "\\.(?:com|org|net|edu|gov|design)(?![A-Za-z0-9@(])";
// An address whose top-level domain has an "O" read as "0" or an "I" as "1" ("ACME.I0",
// "ACME.1O", and "ACME.I07" with its question mark read as "7"): the rule wants letters only there.
constexpr std::string_view kAddressWithMisreadTopLevelDomain =
    "(?<![A-Za-z0-9._%+-])[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(?:\\.{1,2}[A-Za-z0-9-]+)*\\.{1,2}(?=[A-Za-z01]*[A-Za-z])"
    "(?=[A-Za-z]*[01])[A-Za-z01]{2,6}(?![A-Za-z])";
// "IO" read as "10" whole ("MARIA.SMITH@ACME.10", "wei.ivanova@acme.10"), or as "1O" or "I0"
// with its full stop lost too ("WELBERG@ACME1O"), perhaps with a question mark after it read as
// "7". A domain of digits ("lodash@4.17.10") or a local part of one or two letters
// ("v1.2@build.10") is a version, and stays.
constexpr std::string_view kAddressWithIoReadAsDigits =
    "(?<![A-Za-z0-9._%+-])(?=(?:[0-9._%+-]*[A-Za-z]){3})[A-Za-z0-9._%+-]*[A-Za-z0-9]@[A-Za-z][A-Za-z0-9-]*"
    "(?:\\.{1,2}[A-Za-z0-9-]+)*(?:\\.{1,2}10|\\.{0,2}(?:1O|I0))(?=[27]?(?![A-Za-z0-9]))";
// The same in lower case ("anna_okaforGexample.com", perhaps after a capital: "Maria_silva82Q..."),
// where a capital in the middle of a word is as often a camel-cased name ("this.userGroup.name"):
// only with an underscore or a digit in the local part, which such names seldom hold, and never
// before a bracket (a call).
constexpr std::string_view kAddressWithMisreadAt =
    "(?-i)(?<![A-Za-z0-9._%+-])(?=[A-Z]?[a-z0-9._%+-]*[_0-9])[A-Z]?[a-z0-9._%+-]*[a-z0-9](?:G|Q|\\u00A9)[a-z0-9][A-Za-z0-9-]{2,}"
    "(?:\\.{1,2}[A-Za-z0-9-]+)*\\.{1,2}[a-z]{2,6}(?![A-Za-z0-9@(])";
// An address whose domain lost its full stops or had them read as "_" ("ANNA@ACME_IO",
// "fatima@mailexamplenet", "ANNA@STUDIO._DESIGN"): the rule wants a full stop before the
// top-level domain. No host name holds an underscore, so a domain with one counts whatever its
// end; one with neither needs a common top-level domain at its end, after six characters or
// more, so that a prompt's host ("deploy@prod-db-3", "anna@cabinet") stays readable. A question
// mark after it may be read as "2" or "7".
constexpr std::string_view kAddressWithLostStops =
    "(?<![A-Za-z0-9._%+-])[A-Za-z0-9._%+-]*[A-Za-z0-9]@[A-Za-z0-9]"
    "(?:[A-Za-z0-9.-]*_[A-Za-z0-9._-]*[A-Za-z]{2,6}|[A-Za-z0-9-]{5,}(?:com|org|net|edu|gov|info|biz|design))"
    "(?=[27]?(?![A-Za-z0-9.@]))";
// In capitals, the same with "IO" at its end ("OMAR._MARTINS4@ACMEIO"): lower case holds too
// many hosts named so ("backup@studio", "pi@radio"), capitals few.
constexpr std::string_view kCapitalAddressWithLostLastStop =
    "(?-i)(?<![A-Za-z0-9._%+-])[A-Z0-9._%+-]*[A-Z0-9]@[A-Z][A-Z0-9-]{3,}IO(?=[27]?(?![A-Za-z0-9.@]))";
// The same with a full stop in the local part ("wei.martinGcorp.example.org", its domain perhaps
// with a capital read for a small letter: "wei.tanakaGexampLe.com"): a member of a camel-cased
// name reads alike ("this.userGroup.name"), so only with a common top-level domain after two
// labels or more.
constexpr std::string_view kDottedAddressWithMisreadAt =
    "(?-i)(?<![A-Za-z0-9._%+-])[a-z0-9_%+-]+(?:\\.[a-z0-9_%+-]+)+(?:G|Q|\\u00A9)[a-z0-9][A-Za-z0-9-]{2,}"
    "(?:\\.[A-Za-z0-9-]+)*\\.(?:com|org|net|edu|gov|io|dev|co|info|biz|design)(?![A-Za-z0-9@(])";
// An address whose domain the recogniser split after a full stop ("YUKI.CHEN@CORP. EXAMPLE.ORG"):
// one space after the stop, and a domain with its top-level domain after it.
constexpr std::string_view kAddressSplitInItsDomain =
    "(?<![A-Za-z0-9._%+-])[A-Za-z0-9._%+-]*[A-Za-z0-9]@[A-Za-z0-9-]+(?:\\.[A-Za-z0-9-]+)*\\. "
    "[A-Za-z0-9-]+(?:\\.[A-Za-z0-9-]+)*\\.[A-Za-z]{2,6}(?![A-Za-z0-9@])";
// An address whose last full stop was read as a space, or split from the top-level domain after
// it ("WEI SMITH@ACME IO", "PIERRE_CHEN@ACME. IO"): a common top-level domain a space after a
// domain that has none (a word after a whole address is no part of it).
constexpr std::string_view kAddressWithStopReadAsSpace =
    "(?<![A-Za-z0-9._%+-])[A-Za-z0-9._%+-]*[A-Za-z0-9]@[A-Za-z0-9-]+(?:\\.[A-Za-z0-9-]+)*(?<!\\.[A-Za-z]{2,6})\\.? "
    "(?:com|org|net|edu|gov|io|dev|co|info|biz|design)(?![A-Za-z0-9@.])";
// An address whose local part the recogniser split before a full stop ("FATIMA .BERG25@ACME.IO"
// in a wide monospaced cell): no local part starts with one, so the word before belongs to it.
constexpr std::string_view kAddressSplitBeforeAStop =
    "(?<![A-Za-z0-9._%+-])[A-Za-z0-9_%+-]+ \\.[A-Za-z0-9_%+-][A-Za-z0-9._%+-]*@[A-Za-z0-9-]+(?:\\.{1,2}[A-Za-z0-9-]+)*"
    "\\.{1,2}[A-Za-z01]{2,6}(?![A-Za-z0-9])";
// An address with a digit before its "@" read as a second "@" ("omar.martin9@@acme.io").
constexpr std::string_view kAddressWithDoubledAt =
    "(?<![A-Za-z0-9._%+-])[A-Za-z0-9._%+-]+@@[A-Za-z0-9-]+(?:\\.[A-Za-z0-9-]+)*\\.[A-Za-z]{2,6}(?![A-Za-z0-9])";
constexpr std::array<std::string_view, 13> kMisreadAddressPatterns{kAddressWithDoubledAt,
                                                                  kCapitalAddressWithMisreadAt,
                                                                  kCapitalAddressWithLostAt,
                                                                  kAddressWithLostAt,
                                                                  kAddressWithMisreadTopLevelDomain,
                                                                  kAddressWithIoReadAsDigits,
                                                                  kAddressWithMisreadAt,
                                                                  kDottedAddressWithMisreadAt,
                                                                  kAddressWithLostStops,
                                                                  kCapitalAddressWithLostLastStop,
                                                                  kAddressSplitInItsDomain,
                                                                  kAddressSplitBeforeAStop,
                                                                  kAddressWithStopReadAsSpace};

// A card number with the space or hyphen between two of its groups lost ("56119335 3160 3186",
// "56772850 44759293", "4768 756437979608"): sixteen digits in groups of four, eight or twelve,
// the whole run of digits.
constexpr std::string_view kCardWithLostSeparator =
    "(?<![0-9])(?:[0-9]{8}[- ][0-9]{4}[- ][0-9]{4}|[0-9]{4}[- ][0-9]{8}[- ][0-9]{4}|[0-9]{4}[- ][0-9]{4}[- ][0-9]{8}|"
    "[0-9]{8}[- ][0-9]{8}|[0-9]{4}[- ][0-9]{12}|[0-9]{12}[- ][0-9]{4})(?![0-9])";
// A card number in hyphenated groups with a space read beside one of its hyphens ("5113-7340-
// 1420-5873", "4479-3837 -6287-6544"): the rule takes "- " for two separators. A space on both
// sides is a dash between numbers ("1990 - 2000").
constexpr std::string_view kCardWithSpaceBesideAHyphen =
    "(?<![0-9-])[0-9]{4}(?:(?:-| -(?! )|- )[0-9]{4}){3}(?![0-9-])";

// A card number with one group of four read as the letters its digits resemble ("ATAT 3144 7097
// 7487" for "4747 ..."): the other three groups whole, the four groups alone in their word.
constexpr std::string_view kCardWithMisreadGroup =
    "(?<![0-9A-Za-z])(?:[0-9OIlZASGTB]{4}[- ][0-9]{4}[- ][0-9]{4}[- ][0-9]{4}|[0-9]{4}[- ][0-9OIlZASGTB]{4}[- ][0-9]{4}[- ][0-9]{4}|"
    "[0-9]{4}[- ][0-9]{4}[- ][0-9OIlZASGTB]{4}[- ][0-9]{4}|[0-9]{4}[- ][0-9]{4}[- ][0-9]{4}[- ][0-9OIlZASGTB]{4})(?![0-9A-Za-z])";

// A card number with a full stop read inside one of its groups ("518.6 4790 0161 8786", "5205
// 2327 4122 78.61"): small narrow digits stand close, and a speck between two reads as a stop.
#define PICTOVA_CARD_GROUP "[0-9]{4}"
#define PICTOVA_CARD_GROUP_WITH_STOP "(?:[0-9]\\.[0-9]{3}|[0-9]{2}\\.[0-9]{2}|[0-9]{3}\\.[0-9])"
constexpr std::string_view kCardWithStrayStop =
    "(?<![0-9.])(?:" PICTOVA_CARD_GROUP_WITH_STOP "[- ]" PICTOVA_CARD_GROUP "[- ]" PICTOVA_CARD_GROUP "[- ]" PICTOVA_CARD_GROUP
    "|" PICTOVA_CARD_GROUP "[- ]" PICTOVA_CARD_GROUP_WITH_STOP "[- ]" PICTOVA_CARD_GROUP "[- ]" PICTOVA_CARD_GROUP
    "|" PICTOVA_CARD_GROUP "[- ]" PICTOVA_CARD_GROUP "[- ]" PICTOVA_CARD_GROUP_WITH_STOP "[- ]" PICTOVA_CARD_GROUP
    "|" PICTOVA_CARD_GROUP "[- ]" PICTOVA_CARD_GROUP "[- ]" PICTOVA_CARD_GROUP "[- ]" PICTOVA_CARD_GROUP_WITH_STOP
    ")(?![0-9])";
#undef PICTOVA_CARD_GROUP
#undef PICTOVA_CARD_GROUP_WITH_STOP

// A key with a vendor's prefix whose underscores were read as spaces (a link's underline hides
// them: "sk_test W7vrOSHQYAKuA75estK gJJf20T_Acv"): the prefix, then the words that follow it a
// space apart, each of a key's characters with a digit or two capitals among lower case in it
// (prose after a prefix, "sk_test mode", has neither).
constexpr std::string_view kKeyWithLostUnderscores =
    "(?-i)(?<![A-Za-z0-9_-])(?:sk_live_|sk_test_|sk_live|sk_test|ghp_|gho_|glpat-|xox[abpr]-|AKIA)[A-Za-z0-9_-]*"
    "(?: (?=[A-Za-z0-9_-]*[0-9]|[A-Za-z0-9_-]*[a-z][A-Za-z0-9_-]*[A-Z][A-Za-z0-9_-]*[A-Z]|[A-Za-z0-9_-]*[A-Z][A-Za-z0-9_-]*[a-z][A-Za-z0-9_-]*[A-Z])"
    "[A-Za-z0-9_-]{3,})+";

// A key whose "_" was read as a space ("6BxbrxvWHVdw77hWbWDfiL3lJsu Hyv2264t30-xsBa"): two runs of
// a key's characters a space apart, long enough together for a key, each with a digit and small
// letters among its capitals: five capitals or more in the first (a product's name run together,
// "iPhone12ProMaxEdition2024", has fewer), two in the second.
#define PICTOVA_KEY_LIKE "(?=[A-Za-z0-9_/-]*[0-9])(?=[A-Za-z0-9_/-]*[a-z])"
constexpr std::string_view kKeySplitAtASpace =
    "(?-i)(?<![A-Za-z0-9_/-])" PICTOVA_KEY_LIKE "(?=(?:[a-z0-9_/-]*[A-Z]){5})[A-Za-z0-9_/-]{20,} " PICTOVA_KEY_LIKE
    "(?=(?:[a-z0-9_/-]*[A-Z]){2})[A-Za-z0-9_/-]{10,}(?![A-Za-z0-9_/-])";
#undef PICTOVA_KEY_LIKE

// The start of a key with a vendor's prefix whose rest was left unread or read apart ("AKIAVtO"
// of "AKIAVt0Ap_zpJim9neh9ww_CgyFy-ZkAwX"): the prefix and three of a key's characters or more
// with a digit or mixed cases among them ("sk_test_mode" and "the AKIA prefix" have neither). Its
// cover grows over the ink of the rest.
constexpr std::string_view kKeyStartReadShort =
    "(?-i)(?<![A-Za-z0-9_-])(?:sk_live_|sk_test_|ghp_|gho_|glpat-|xox[abpr]-|AKIA)"
    "(?=[A-Za-z0-9_-]*[0-9]|[A-Za-z0-9_-]*[a-z][A-Za-z0-9_-]*[A-Z]|[A-Za-z0-9_-]*[A-Z][A-Za-z0-9_-]*[a-z])"
    "[A-Za-z0-9_-]{3,}";

// A key with a "0" read as "@" ("...5LsM-LC@mtT4j_s-4o0d_-Sk@db"): the rule's run breaks at it
// into pieces too short for a key. The whole run as long as a key, with a digit, both cases and
// no full stop: an address has one in its domain, and a prompt's user and host are lower case.
constexpr std::string_view kKeyWithZeroReadAsAt =
    "(?-i)(?<![A-Za-z0-9_/@.-])(?=[A-Za-z0-9_/@-]{32,})(?=[A-Za-z0-9_/@-]*[0-9])(?=[A-Za-z0-9_/@-]*[A-Z])"
    "(?=[A-Za-z0-9_/@-]*[a-z])[A-Za-z0-9_/-]+(?:@[A-Za-z0-9_/-]+)+"
    "(?![A-Za-z0-9_/@.-])";

// An IPv4 address read in two pieces on two lines of its own, side by side on one row ("44.22"
// and ".121.68"): neither piece is an address, the two together are one. Rectangles in bitmap
// pixels.
std::vector<TextRect> dottedNumbersReadApart(const std::vector<TextObservation>& observations, int bitmapWidth, int bitmapHeight) {
  std::vector<TextRect> rects;
  const auto words = boxedWords(observations, bitmapWidth, bitmapHeight);
  auto dotted = [](const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) || c == '.'; });
  };
  auto isAddress = [](const std::string& text) {
    int groups = 0, digits = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
      if (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        if (++digits > 3) return false;
        continue;
      }
      if (digits == 0 || (i < text.size() && text[i] != '.')) return false;
      ++groups;
      digits = 0;
    }
    return groups == 4;
  };
  for (const auto& a : words) {
    if (!dotted(a.text) || a.text.back() == '.') continue;
    for (const auto& b : words) {
      if (&a == &b || !dotted(b.text) || isAddress(a.text) || isAddress(b.text)) continue;
      const double height = std::min(a.box.height, b.box.height);
      const double shared = std::min(a.box.maxY(), b.box.maxY()) - std::max(a.box.y, b.box.y);
      const double gap = b.box.x - a.box.maxX();
      if (shared * 2 < height || gap < -2 || gap > height * 0.6) continue;
      if (b.text.front() == '.' && isAddress(a.text + b.text)) rects.push_back(a.box.united(b.box));
    }
  }
  return rects;
}

// A hyphenated card number with one stray space read in it, beside a hyphen or inside a group,
// and perhaps a digit lost ("448 -8847-7032-7098", "3553-367 1-0624-3396"): a run of fifteen or
// sixteen digits with three hyphens and that one space. A date before a number has two hyphens.
constexpr std::string_view kCardShapedRun = "(?<![0-9-])(?<![0-9] )[0-9](?:[- ]{1,2}[0-9]|[0-9]){14,20}(?![0-9])";

bool isCardWithStraySpace(std::string_view run) {
  const auto digits = std::count_if(run.begin(), run.end(), [](unsigned char c) { return std::isdigit(c); });
  const auto hyphens = std::count(run.begin(), run.end(), '-');
  const auto spaces = std::count(run.begin(), run.end(), ' ');
  return (digits == 15 || digits == 16) && hyphens == 3 && spaces == 1 && run.find("--") == std::string_view::npos;
}

// What each rule misses because the recogniser misread it, found by patterns of their own and
// covered as one word each when no cover of the rule already lies on it.
std::vector<std::string_view> misreadPatternsOf(DetectionRule rule) {
  switch (rule) {
    case DetectionRule::emails: return {kMisreadAddressPatterns.begin(), kMisreadAddressPatterns.end()};
    case DetectionRule::creditCards:
      return {kCardWithLostSeparator, kCardWithSpaceBesideAHyphen, kCardWithMisreadGroup, kCardWithStrayStop};
    case DetectionRule::apiKeys:
      return {kKeyWithLostUnderscores, kKeyStartReadShort, kKeyWithZeroReadAsAt, kKeySplitAtASpace};
    case DetectionRule::ipAddresses: break;
  }
  return {};
}

// The runs of an address's characters on each line that hold an "@", without a full stop or "-"
// at their end, with their boxes in bitmap pixels.
constexpr std::size_t kLongestAddressWord = 60;
std::vector<BoxedWord> addressWords(const std::vector<TextObservation>& observations, int bitmapWidth, int bitmapHeight) {
  std::vector<BoxedWord> words;
  auto isAddressCharacter = [](unsigned char c) { return std::isalnum(c) || std::string_view("._%+-@").find(char(c)) != std::string_view::npos; };
  for (const auto& observation : observations) {
    const TextCandidate* candidate = observation.topCandidate();
    if (!candidate) continue;
    const std::string& line = candidate->string();
    for (std::size_t begin = 0; begin < line.size();) {
      if (!isAddressCharacter(static_cast<unsigned char>(line[begin]))) {
        ++begin;
        continue;
      }
      std::size_t end = begin;
      while (end < line.size() && isAddressCharacter(static_cast<unsigned char>(line[end]))) ++end;
      std::size_t last = end;
      while (last > begin && (line[last - 1] == '.' || line[last - 1] == '-')) --last;
      const std::string_view word(line.data() + begin, last - begin);
      // Longer, it is an address run together with the words after it (a lost space), and its
      // cover would hide them.
      if (word.find('@') != std::string_view::npos && word.size() <= kLongestAddressWord) {
        if (auto box = candidate->boundingBox(begin, last)) {
          TextRect pixels = box->scaledBy(bitmapWidth, bitmapHeight);
          // A local part the recogniser split after a full stop ("anna. lopez@example.com"): the
          // word before, ending in that stop, a hairline away.
          if (begin >= 3 && line[begin - 1] == ' ' && line[begin - 2] == '.') {
            std::size_t before = begin - 2;
            while (before > 0 && isAddressCharacter(static_cast<unsigned char>(line[before - 1]))) --before;
            if (auto previous = candidate->boundingBox(before, begin - 1); previous && before + 1 < begin - 1) {
              const double gap = pixels.x - (previous->x + previous->width) * bitmapWidth;
              if (gap <= 0.5 * pixels.height) {
                pixels = pixels.united(previous->scaledBy(bitmapWidth, bitmapHeight));
              }
            }
          }
          words.push_back({std::string(word), pixels});
        }
      }
      begin = end;
    }
  }
  return words;
}

// Words shaped like an address without its "@" ("SAMUEL.LOPEZCORP.EXAMPLE.ORG",
// "maria_ivanovamail.example.net") where the ink of the "@" went into the box of the letter read
// next to it: one letter of the local part or the domain's first label twice as wide as the
// word's letters are. A host name in capitals reads the same, but holds no such letter.
std::vector<TextRect> addressesWithSwallowedAt(const std::vector<TextObservation>& observations, int bitmapWidth,
                                               int bitmapHeight) {
  std::vector<TextRect> rects;
  for (const auto& observation : observations) {
    const TextCandidate* candidate = observation.topCandidate();
    if (!candidate) continue;
    const std::string& line = candidate->string();
    for (std::size_t begin = 0; begin < line.size();) {
      begin = line.find_first_not_of(" \"'`<>()[]{}=,;:", begin);
      if (begin == std::string::npos) break;
      std::size_t end = line.find_first_of(" \"'`<>()[]{}=,;:", begin);
      if (end == std::string::npos) end = line.size();
      std::size_t last = end;
      while (last > begin && (line[last - 1] == '.' || line[last - 1] == '-')) --last;
      const std::string_view word(line.data() + begin, last - begin);
      const std::size_t wordBegin = begin;
      begin = end;
      if (!looksLikeAddressWithoutAt(word)) continue;
      // The widths of the word's letters and digits, in pixels. The "@" stood before the domain's
      // last two labels, or before its only one.
      std::vector<double> widths;
      std::vector<std::size_t> wide;
      // (looksLikeAddressWithoutAt has found a full stop six characters or more into the word.)
      std::size_t lastStop = word.rfind('.');
      if (const auto previous = word.rfind('.', lastStop - 1); previous != std::string_view::npos) lastStop = previous;
      for (std::size_t i = 0; i < word.size(); ++i) {
        if (!std::isalnum(static_cast<unsigned char>(word[i]))) continue;
        const auto box = candidate->boundingBox(wordBegin + i, wordBegin + i + 1);
        if (!box) continue;
        widths.push_back(box->width * bitmapWidth);
      }
      if (widths.size() < 8) continue;
      std::vector<double> sorted = widths;
      std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2), sorted.end());
      const double median = sorted[sorted.size() / 2];
      std::size_t letter = 0;
      for (std::size_t i = 0; i < word.size(); ++i) {
        if (!std::isalnum(static_cast<unsigned char>(word[i]))) continue;
        if (i < lastStop && i > 0 && widths[letter] >= 1.8 * median) wide.push_back(i);
        ++letter;
      }
      if (wide.size() != 1) continue;
      if (auto box = candidate->boundingBox(wordBegin, wordBegin + word.size())) {
        rects.push_back(box->scaledBy(bitmapWidth, bitmapHeight));
      }
    }
  }
  return rects;
}

// The rule stops an address at the last full stop with letters after it, and a domain whose
// full stop was read as "-" ("mail.example-net") ends in the middle of a word. A cover of the
// rule takes the whole run of an address's characters it lies on.
std::vector<TextRect> grownToWholeAddresses(std::vector<TextRect> rects, const std::vector<BoxedWord>& words) {
  for (auto& rect : rects) {
    for (const auto& word : words) {
      const double shared = std::min(rect.maxY(), word.box.maxY()) - std::max(rect.y, word.box.y);
      if (rect.intersects(word.box) && shared >= 0.5 * std::min(rect.height, word.box.height)) rect = rect.united(word.box);
    }
  }
  return rects;
}

// The share of a word's width a cover must hold to take the whole word.
constexpr double kMostOfAWord = 0.5;

}  // namespace

std::vector<TextRect> wholeWordCovers(DetectionRule rule, std::vector<TextRect> rects,
                                      const std::vector<TextObservation>& observations, int bitmapWidth, int bitmapHeight) {
  if (rects.empty()) return rects;
  const char* betweenWords = rule == DetectionRule::apiKeys ? kBetweenKeyWords : kBetweenWords;
  return grownOverWords(std::move(rects), boxedWords(observations, bitmapWidth, bitmapHeight, betweenWords), kMostOfAWord);
}

std::vector<TextRect> wholeAddressCovers(std::vector<TextRect> rects, const std::vector<TextObservation>& observations,
                                         int bitmapWidth, int bitmapHeight) {
  if (rects.empty()) return rects;
  return grownToWholeAddresses(std::move(rects), addressWords(observations, bitmapWidth, bitmapHeight));
}

std::vector<TextRect> misreadStringsOf(DetectionRule rule, const std::vector<TextObservation>& observations,
                                       int bitmapWidth, int bitmapHeight) {
  std::vector<TextRect> rects;
  if (rule == DetectionRule::emails) rects = addressesWithSwallowedAt(observations, bitmapWidth, bitmapHeight);
  if (rule == DetectionRule::ipAddresses) rects = dottedNumbersReadApart(observations, bitmapWidth, bitmapHeight);
  if (rule == DetectionRule::creditCards) rects = findPattern(observations, kCardShapedRun, bitmapWidth, bitmapHeight, isCardWithStraySpace);
  for (const auto pattern : misreadPatternsOf(rule)) {
    for (const auto& rect : findPattern(observations, pattern, bitmapWidth, bitmapHeight)) rects.push_back(rect);
  }
  // The boxes of a misread word's first and last letters are as doubtful as the letters: an
  // underline's end read as "-" may hold the ink of the address's last letter. A misread address
  // takes the whole word it lies in.
  if (rule == DetectionRule::emails && !rects.empty()) rects = grownOverWords(std::move(rects), boxedWords(observations, bitmapWidth, bitmapHeight), 0);
  return rects;
}

}  // namespace pictova
