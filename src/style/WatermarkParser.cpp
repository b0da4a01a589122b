/*
 * Expands the date variables of a watermark text. resolve collects the contents of all braces from
 * an untouched copy of the input, then formats each recognised one and replaces it in the result.
 * Calls share one ICU formatter, locked for the whole replacement pass. Unrecognised variables
 * stay as typed, and the input comes back unchanged if the search cannot be set up.
 */
#include "style/WatermarkParser.h"

#include <unicode/regex.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <memory>
#include <mutex>
#include <vector>

namespace pictova {
namespace {

std::vector<icu::UnicodeString> splitDroppingEmpty(const icu::UnicodeString& text, UChar separator) {
  std::vector<icu::UnicodeString> pieces;
  int32_t start = 0;
  while (start <= text.length()) {
    int32_t end = text.indexOf(separator, start);
    if (end < 0) end = text.length();
    if (end > start) pieces.push_back(text.tempSubStringBetween(start, end));
    start = end + 1;
  }
  return pieces;
}

// One formatter for every call, made with the current locale and time zone; only its pattern
// changes.
struct SharedFormatter {
  std::mutex mutex;
  std::unique_ptr<icu::SimpleDateFormat> formatter;
};

SharedFormatter& sharedFormatter() {
  static SharedFormatter shared;
  return shared;
}

}  // namespace

std::string WatermarkParser::resolve(const std::string& text, std::chrono::system_clock::time_point date) {
  UErrorCode status = U_ZERO_ERROR;
  // The lookarounds keep the braces out of the match, and the lazy middle part stops at the first
  // closing brace.
  static const char16_t kPattern[] = u"(?<=\\{)(.*?)(?=\\})";
  std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(icu::UnicodeString(kPattern), 0, status));
  if (U_FAILURE(status) || !pattern) return text;

  icu::UnicodeString result = icu::UnicodeString::fromUTF8(text);
  // The matcher refers to this string instead of copying it, so the string must stay alive and
  // unchanged while matching; replacements go into result.
  const icu::UnicodeString original = result;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(original, status));
  if (U_FAILURE(status) || !matcher) return text;
  std::vector<icu::UnicodeString> names;
  while (matcher->find(status) && U_SUCCESS(status)) {
    UErrorCode groupStatus = U_ZERO_ERROR;
    icu::UnicodeString name = matcher->group(groupStatus);
    if (U_SUCCESS(groupStatus)) names.push_back(name);
  }

  const UDate when = static_cast<UDate>(
      std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count());
  SharedFormatter& shared = sharedFormatter();
  // Another call could otherwise change the pattern between applyPattern and format.
  std::lock_guard lock(shared.mutex);
  for (const auto& name : names) {
    const auto pieces = splitDroppingEmpty(name, u':');
    if (pieces.size() < 2) continue;
    if (pieces[0] != u"date" && pieces[0] != u"time" && pieces[0] != u"datetime") continue;
    icu::UnicodeString format = pieces[1];
    // Puts back the colons that belong to the pattern: "time:HH:mm" splits into time, HH and mm,
    // and the format becomes "HH:mm".
    for (std::size_t i = 2; i < pieces.size(); ++i) format.append(u':').append(pieces[i]);

    if (!shared.formatter) {
      UErrorCode formatterStatus = U_ZERO_ERROR;
      shared.formatter = std::make_unique<icu::SimpleDateFormat>(format, formatterStatus);
      if (U_FAILURE(formatterStatus)) {
        // Dropping the failed formatter lets the next variable try to create one again.
        shared.formatter.reset();
        continue;
      }
    } else {
      shared.formatter->applyPattern(format);
    }
    icu::UnicodeString formatted;
    shared.formatter->format(when, formatted);
    icu::UnicodeString variable = icu::UnicodeString(u"{") + name + icu::UnicodeString(u"}");
    // This replaces every occurrence, so a variable used twice is finished on its first round.
    result.findAndReplace(variable, formatted);
  }
  std::string out;
  result.toUTF8String(out);
  return out;
}

}  // namespace pictova
