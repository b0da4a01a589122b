#include "text/TextDetection.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

#include "foundation/Log.h"
#include "foundation/SettingsStore.h"
#include "image/PixelBuffer.h"
#include "text/CardsReadWhole.h"
#include "text/CoversOverInk.h"
#include "text/Ipv6Pieces.h"
#include "text/MisreadStrings.h"

namespace pictova {

namespace {

constexpr std::array<DetectionRuleInfo, 4> kRules{{
    {DetectionRule::emails, "emails", "settings.auto-redact.emails",
     "[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,6}"},
    {DetectionRule::creditCards, "credit-cards", "settings.auto-redact.credit-cards",
     "([0-9]{3,6}[- ]){3}([0-9]{3,6})?"},
    // IPv4, or hexadecimal digits and colons ending in digits after a colon with something before
    // it. The second half once read "(([a-f0-9:]+:+)+[a-f0-9]+)": the same strings and the same
    // matches, but its nested repetitions tried every way of cutting a run of colons into groups,
    // and a recognised line of 30 colons took minutes.
    {DetectionRule::ipAddresses, "ip-addresses", "settings.auto-redact.ip-addresses",
     "([0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3})|([a-f0-9:]+:[a-f0-9]+)"},
    {DetectionRule::apiKeys, "api-keys", "settings.auto-redact.api-keys", "[A-Za-z0-9-_/]{32,}"},
}};

// A line is searched in windows of this many UTF-16 units, each overlapping the next by
// kWindowOverlap. A rule takes time that grows with the square of the length of a run it cannot
// match (a line of colons, or of letters without an "@"); no real line comes near this length.
constexpr int32_t kSearchWindow = 1024;
// Longer than any address; a longer key is found in the next window as well.
constexpr int32_t kWindowOverlap = 256;
// The matcher's time limit for one window, in its own steps (each on the order of a millisecond):
// about ten times what the slowest rule takes on the worst window.
constexpr int32_t kWindowTimeLimit = 500;

// The text as UTF-16 for ICU, with the UTF-8 byte offset of every UTF-16 position.
struct Utf16Text {
  icu::UnicodeString text;
  std::vector<std::size_t> byteOffsets;  // one more than text.length()
};

Utf16Text toUtf16(const std::string& utf8) {
  Utf16Text result;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
  int32_t length = static_cast<int32_t>(utf8.size());
  int32_t index = 0;
  while (index < length) {
    int32_t start = index;
    UChar32 c = 0;
    U8_NEXT(bytes, index, length, c);
    if (c < 0) c = 0xFFFD;  // an ill-formed sequence reads as one replacement character
    result.text.append(c);
    result.byteOffsets.resize(result.text.length(), static_cast<std::size_t>(start));
  }
  result.byteOffsets.push_back(utf8.size());
  return result;
}

// Whether a match of the key rule may be a key: not a run of lower-case letters (words of small
// text run together where its spaces were lost, "quarteraccesscustomersettings", perhaps after a
// capital). A key mixes cases or holds digits or its punctuation, misread or not.
bool mayBeAKey(std::string_view match) {
  const auto capitals = std::count_if(match.begin(), match.end(), [](unsigned char c) { return std::isupper(c); });
  return capitals > 1 || std::any_of(match.begin(), match.end(), [](unsigned char c) { return !std::isalpha(c); });
}

}  // namespace

const std::array<DetectionRuleInfo, 4>& detectionRules() { return kRules; }

const DetectionRuleInfo& detectionRuleInfo(DetectionRule rule) {
  for (const auto& info : kRules) {
    if (info.rule == rule) return info;
  }
  return kRules.front();
}

// How far a cover reaches past the recognised box on every side, as a share of its height.
constexpr double kCoverMargin = 0.1;

bool DetectionRuleSwitches::isOn(DetectionRule rule) const {
  switch (rule) {
    case DetectionRule::emails: return emails;
    case DetectionRule::creditCards: return creditCards;
    case DetectionRule::ipAddresses: return ipAddresses;
    case DetectionRule::apiKeys: return apiKeys;
  }
  return false;
}

DetectionRuleSwitches readDetectionRuleSwitches(const SettingsStore& settings) {
  DetectionRuleSwitches switches;
  switches.emails = settings.readBool(std::string(detectionRuleInfo(DetectionRule::emails).settingKey), true);
  switches.creditCards = settings.readBool(std::string(detectionRuleInfo(DetectionRule::creditCards).settingKey), true);
  switches.ipAddresses = settings.readBool(std::string(detectionRuleInfo(DetectionRule::ipAddresses).settingKey), true);
  switches.apiKeys = settings.readBool(std::string(detectionRuleInfo(DetectionRule::apiKeys).settingKey), true);
  return switches;
}

std::vector<TextRect> findPattern(const std::vector<TextObservation>& observations, std::string_view pattern,
                                  int bitmapWidth, int bitmapHeight, const std::function<bool(std::string_view)>& keep) {
  std::vector<TextRect> rects;
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
      icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size()))),
      UREGEX_CASE_INSENSITIVE, parseError, status));
  if (U_FAILURE(status) || !compiled) {
    std::printf("Unable to compile the pattern \"%.*s\": %s at offset %d\n", int(pattern.size()), pattern.data(),
                u_errorName(status), int(parseError.offset));
    return rects;
  }
  for (const auto& observation : observations) {
    const TextCandidate* candidate = observation.topCandidate();
    if (!candidate) continue;
    Utf16Text text = toUtf16(candidate->string());
    status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(text.text, status));
    if (U_FAILURE(status) || !matcher) continue;
    matcher->setTimeLimit(kWindowTimeLimit, status);
    // A window's edges are no edges of the line: look-arounds see past them, anchors do not match there.
    matcher->useTransparentBounds(true).useAnchoringBounds(false);
    auto add = [&](int32_t start, int32_t end) {
      auto box = candidate->boundingBox(text.byteOffsets[start], text.byteOffsets[end]);
      if (!box) return;
      const TextRect pixels = box->scaledBy(bitmapWidth, bitmapHeight);
      if (pixels.hasPositiveArea()) rects.push_back(pixels);
    };
    const int32_t length = text.text.length();
    int32_t resumeAt = 0;  // where a search of the whole line would go on
    for (int32_t window = 0;; window += kSearchWindow - kWindowOverlap) {
      const int32_t windowEnd = std::min(length, window + kSearchWindow);
      // A match that starts in the overlap is left to the next window, which holds it whole.
      const int32_t startsBefore = windowEnd == length ? length + 1 : window + kSearchWindow - kWindowOverlap;
      int32_t searched = std::max(window, resumeAt);
      status = U_ZERO_ERROR;
      matcher->region(searched, windowEnd, status);  // also restarts the time limit
      while (matcher->find(status) && U_SUCCESS(status)) {
        UErrorCode rangeStatus = U_ZERO_ERROR;
        int32_t start = matcher->start(rangeStatus);
        int32_t end = matcher->end(rangeStatus);
        if (U_FAILURE(rangeStatus) || start < 0 || end < start || end > length) continue;
        if (start >= startsBefore) break;
        const std::string_view matched = std::string_view(candidate->string())
                                             .substr(text.byteOffsets[start], text.byteOffsets[end] - text.byteOffsets[start]);
        if (!keep || keep(matched)) add(start, end);
        searched = end;
        // A match cut short by the window's end goes on in the next window, which starts inside it.
        resumeAt = end < windowEnd ? end : 0;
      }
      if (status == U_REGEX_TIME_OUT) {
        // What could not be searched is covered whole. The text itself stays out of the log.
        PLOG_WARNING("The pattern \"{}\" ran out of time on a line of {} characters; the rest of the line is covered",
                     pattern, length);
        add(searched, length);
        break;
      }
      if (windowEnd == length) break;
    }
  }
  return rects;
}

bool textRectsOverlap(const TextRect& a, const TextRect& b) {
  return a.scaledAboutCentre(0.7).intersects(b.scaledAboutCentre(0.7));
}

std::vector<TextRect> TextDetectionResult::sensitiveRects() const {
  std::vector<TextRect> rects;
  rects.reserve(sensitive.size());
  for (const auto& item : sensitive) rects.push_back(item.rect);
  return rects;
}

namespace {

TextDetectionResult detect(const std::vector<TextObservation>& observations, const DetectionRuleSwitches& rules,
                           int bitmapWidth, int bitmapHeight, double scale, const PixelBuffer* bitmap) {
  TextDetectionResult result;
  if (!(scale > 0)) scale = 1;
  for (const auto& observation : observations) {
    if (const TextCandidate* candidate = observation.topCandidate()) result.detectedText.push_back(candidate->string());
  }
  for (const auto& info : detectionRules()) {
    if (!rules.isOn(info.rule)) continue;
    auto rects = info.rule == DetectionRule::apiKeys
                     ? findPattern(observations, info.pattern, bitmapWidth, bitmapHeight, mayBeAKey)
                     : findPattern(observations, info.pattern, bitmapWidth, bitmapHeight);
    if (info.rule == DetectionRule::ipAddresses) rects = joinedIpAddressCovers(std::move(rects), observations, bitmapWidth, bitmapHeight);
    if (info.rule == DetectionRule::emails) rects = wholeAddressCovers(std::move(rects), observations, bitmapWidth, bitmapHeight);
    // (The IP rule's covers are joined over their own pieces: it covers clock times as well, and a
    // time's word holds its date.)
    if (info.rule != DetectionRule::ipAddresses) rects = wholeWordCovers(info.rule, std::move(rects), observations, bitmapWidth, bitmapHeight);
    for (const auto& rect : rects) result.sensitive.push_back({rect.dividedBy(scale), info.rule});
    // Strings misread so that the rule never sees them are covered whole. A cover of the rule on
    // part of one grows over all of it ("3144 7097 7487" of "ATAT 3144 7097 7487"); where another
    // rule's cover lies, it stays as it is.
    std::vector<TextRect> misread = misreadStringsOf(info.rule, observations, bitmapWidth, bitmapHeight);
    if (bitmap && info.rule == DetectionRule::creditCards) {
      for (const auto& rect : cardsReadWhole(observations, *bitmap)) misread.push_back(rect);
    }
    for (const auto& rect : misread) {
      TextRect word = rect.dividedBy(scale);
      bool found = false;
      for (auto& s : result.sensitive) {
        if (!textRectsOverlap(word, s.rect)) continue;
        if (s.rule == info.rule) s.rect = s.rect.united(word);
        found = true;
      }
      if (!found) result.sensitive.push_back({word, info.rule});
    }
  }
  for (const auto& rect : findPattern(observations, kWordPattern, bitmapWidth, bitmapHeight)) {
    TextRect word = rect.dividedBy(scale);
    bool covered = false;
    for (const auto& sensitive : result.sensitive) {
      if (textRectsOverlap(word, sensitive.rect)) {
        covered = true;
        break;
      }
    }
    if (!covered) result.words.push_back(word);
  }
  if (bitmap) {
    std::vector<TextRect> covers;
    for (const auto& item : result.sensitive) covers.push_back(item.rect.scaledBy(scale, scale));
    growCoversOverInk(covers, observations, *bitmap);
    for (std::size_t i = 0; i < covers.size(); ++i) result.sensitive[i].rect = covers[i].dividedBy(scale);
  }
  // The recogniser's boxes hug the letters it read: an underscore or a descender below them, or
  // the anti-aliased edge of the last letter, would still show under a cover of exactly that box.
  // Covers reach a tenth of the line's height further on every side, within the image.
  const double pointsWide = bitmapWidth / scale, pointsHigh = bitmapHeight / scale;
  for (auto& item : result.sensitive) {
    const double margin = std::max(1.0 / scale, item.rect.height * kCoverMargin);
    const double left = std::max(0.0, item.rect.x - margin), bottom = std::max(0.0, item.rect.y - margin);
    const double right = std::min(pointsWide, item.rect.maxX() + margin);
    const double top = std::min(pointsHigh, item.rect.maxY() + margin);
    item.rect = {left, bottom, right - left, top - bottom};
  }
  return result;
}

}  // namespace

TextDetectionResult detectText(const std::vector<TextObservation>& observations, const DetectionRuleSwitches& rules,
                               int bitmapWidth, int bitmapHeight, double scale) {
  return detect(observations, rules, bitmapWidth, bitmapHeight, scale, nullptr);
}

TextDetectionResult detectText(const std::vector<TextObservation>& observations, const DetectionRuleSwitches& rules,
                               const PixelBuffer& bitmap, double scale) {
  return detect(observations, rules, bitmap.width(), bitmap.height(), scale, &bitmap);
}

std::string joinedDetectedText(const std::vector<std::string>& lines) {
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += lines[i];
  }
  auto first = joined.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  auto last = joined.find_last_not_of(" \t");
  return joined.substr(first, last - first + 1);
}

}  // namespace pictova
