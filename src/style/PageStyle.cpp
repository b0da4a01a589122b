/*
 * Turns the render properties and the image size into the page's CSS, and wraps such a sheet in a
 * script that applies it to a page already loaded. buildStyleSheet takes its canvas from ImageSize
 * and asks backgroundRuleText for the background declarations, which come from a gradient table,
 * artwork, the desktop picture or the user's own choice. The sheet is plain text joined from fixed
 * pieces and formatted numbers, so several values rely on the literal before and after them to
 * form valid CSS. legacyStyleScript then escapes the finished sheet and the watermark for the two
 * kinds of JavaScript literal it uses.
 */
#include "style/PageStyle.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

#include "foundation/NumberText.h"
#include "style/ImageSize.h"
#include "style/PageText.h"

namespace pictova {
namespace {

// Declaration order inside an entry matters, since CSS keeps the last declaration the engine
// understands. In the entries that end with a -webkit- line, an engine that accepts both forms
// uses the prefixed one.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kGradients = {{
    {"violet",
     "background: #4776E6;  /* fallback for old browsers */\n"
     "background: -webkit-linear-gradient(to right, #8E54E9, #4776E6);  /* Chrome 10-25, Safari 5.1-6 */\n"
     "background: linear-gradient(to right, #8E54E9, #4776E6); /* W3C, IE 10+/ Edge, Firefox 16+, Chrome 26+, Opera "
     "12+, Safari 7+ */"},
    {"nice",
     "background: #B24592;  /* fallback for old browsers */\n"
     "background: -webkit-linear-gradient(to right, #F15F79, #B24592);  /* Chrome 10-25, Safari 5.1-6 */\n"
     "background: linear-gradient(to right, #F15F79, #B24592); /* W3C, IE 10+/ Edge, Firefox 16+, Chrome 26+, Opera "
     "12+, Safari 7+ */"},
    {"warm",
     "background: #FFB75E;  /* fallback for old browsers */\n"
     "background: -webkit-linear-gradient(to right, #ED8F03, #FFB75E);  /* Chrome 10-25, Safari 5.1-6 */\n"
     "background: linear-gradient(to right, #ED8F03, #FFB75E); /* W3C, IE 10+/ Edge, Firefox 16+, Chrome 26+, Opera "
     "12+, Safari 7+ */"},
    {"cool", "background-color: #0093E9;\nbackground-image: linear-gradient(160deg, #0093E9 0%, #80D0C7 100%);"},
    {"morning",
     "background: hsla(29, 92%, 70%, 1);\n"
     "background: linear-gradient(50deg, hsla(29, 92%, 70%, 1) 0%, hsla(0, 87%, 73%, 1) 100%);\n"
     "background: -webkit-linear-gradient(60deg, hsla(29, 92%, 70%, 1) 0%, hsla(0, 87%, 73%, 1) 100%);"},
    {"cute",
     "background: hsla(31, 90%, 76%, 1);\n"
     "background: linear-gradient(50deg, hsla(31, 90%, 76%, 1) 0%, hsla(302, 82%, 76%, 1) 100%);\n"
     "background: -webkit-linear-gradient(60deg, hsla(31, 90%, 76%, 1) 0%, hsla(302, 82%, 76%, 1) 100%);"},
    {"bright",
     "background: hsla(331, 78%, 69%, 1);\n"
     "background: linear-gradient(50deg, hsla(331, 78%, 69%, 1) 0%, hsla(238, 82%, 70%, 1) 100%);\n"
     "background: -webkit-linear-gradient(60deg, hsla(331, 78%, 69%, 1) 0%, hsla(238, 82%, 70%, 1) 100%);"},
    {"beach",
     "background: hsla(331, 78%, 69%, 1);\n"
     "background: linear-gradient(50deg, #02aab0 0%, #00cdac 100%);\n"
     "background: -webkit-linear-gradient(60deg, #02aab0 0%, #00cdac 100%);"},
    {"strong",
     "background: hsla(297, 59%, 34%, 1);\n"
     "background: linear-gradient(50deg, hsla(297, 59%, 34%, 1) 0%, hsla(345, 74%, 58%, 1) 50%, hsla(22, 87%, 56%, 1) "
     "100%);\n"
     "background: -webkit-linear-gradient(60deg, hsla(297, 59%, 34%, 1) 0%, hsla(345, 74%, 58%, 1) 50%, hsla(22, 87%, "
     "56%, 1) 100%);"},
}};

// The artwork names "morning", "bright" and "nice" are left out because gradients of the same
// names are matched first in backgroundRuleText.
constexpr std::array<std::string_view, 6> kArtworkInSheet = {"love", "rain", "sky", "charm", "flower", "rose"};

// The URL is placed inside double quotes, so callers must escape paths first; base64 data contains
// no character that needs it.
std::string coverImage(const std::string& url) {
  return "background-image: url(\"" + url + "\");\nbackground-size: cover;\nbackground-position: center center;";
}

}  // namespace

std::optional<std::string_view> gradientRuleText(std::string_view backgroundID) {
  for (const auto& [id, text] : kGradients)
    if (id == backgroundID) return text;
  return std::nullopt;
}

// Returns declarations without a selector, for use inside the .background rule. The tests run in
// order and the first match wins. An unknown id, or "desktop" with no path, matches nothing and
// gives an empty string, which leaves the rule without a background.
std::string backgroundRuleText(const RenderProperties& p, const BackgroundSources& sources) {
  const std::string& id = p.backgroundID;
  if (id == "desktop" && sources.desktopBackgroundPath) return coverImage(escapeCSSString(*sources.desktopBackgroundPath));
  if (id == "transparent") return "background: transparent;";
  if (auto gradient = gradientRuleText(id)) return std::string(*gradient);
  for (std::string_view name : kArtworkInSheet) {
    if (id == name) {
      const std::string base64 = sources.artworkBase64 ? sources.artworkBase64(name) : std::string();
      return coverImage("data:image/jpeg;base64," + base64);
    }
  }
  if (id == "custom") {
    const std::string& option = p.localBackgroundOption;
    if (option == "plain") {
      return "background: " + checkedColor(p.localBackgroundPlain, "#40a5d2", "plain background") + ";";
    }
    if (option == "gradient") {
      const std::string start = checkedColor(p.localBackgroundStart, "#c04180", "gradient start");
      const std::string stop = checkedColor(p.localBackgroundStop, "#e55074", "gradient stop");
      return "background: linear-gradient(50deg, " + start + " 0%, " + stop + " 100%);\n" +
             "background: -webkit-linear-gradient(60deg, " + start + " 0%, " + stop + " 100%);";
    }
    if (option == "file") {
      if (sources.customBackgroundReference) return coverImage(escapeCSSString(*sources.customBackgroundReference));
      return "background: transparent;";
    }
    return {};
  }
  return {};
}

std::string buildStyleSheet(const RenderProperties& p, double W, double H, const BackgroundSources& sources) {
  // Also rejects NaN. Callers get an empty sheet, not one computed from the one-point size
  // ImageSize would substitute.
  if (!(W > 0) || !(H > 0)) return {};
  const int inset = p.effectiveInset();
  const std::string watermark = p.shownWatermark();
  // Printing is off here, so the diagnostics stay in the object and building a sheet writes
  // nothing to standard output.
  const ImageSize size(inset, p.paddingValue, p.ratioValue, watermark, W, H, /*print=*/false);
  const std::string bgWidth = formatDouble(size.bgWidth);
  const std::string bgHeight = formatDouble(size.bgHeight);
  // The window border has a fixed corner radius, which overrides the one in the properties.
  const int radius = p.useWindowBorder ? 12 : p.borderRadiusValue;

  // Six layers are stacked, each with twice the offset and blur of the one before, all with the
  // same opacity. For a shadow value of 50, s is 16 and a is 0.15: the first layer is 2px down
  // with 4px blur, the sixth 64px with 128px. A value of 0 still leaves an opacity of 0.05, but
  // with no offset or blur.
  const double S = p.shadowValue;
  const double s = 32 * (S / 100);
  const double a = (S / 100 * 20 + 5) / 100;
  std::string shadow;
  for (int k = 0; k < 6; ++k) {
    // Closes the previous layer and starts the next with its zero x offset. The first layer's
    // leading "0 " and the last layer's closing bracket are supplied by the literals around the
    // list in the sheet, so the string is not valid on its own.
    if (k > 0) shadow += "),\n              0 ";
    const double scaled = s * std::pow(2.0, k);
    shadow += formatDouble(scaled / 8) + "px " + formatDouble(scaled / 4) + "px rgba(0,0,0," + formatDouble(a);
  }

  std::string fill = "transparent";
  if (p.insetEnabled && p.borderColor) fill = checkedColor(*p.borderColor, "#ffffff", "inset");

  std::string css;
  css.reserve(4096);
  css += "html, body {\n  margin: 0;\n  padding: 0;\n  overflow: hidden;\n  ";
  css += "width: " + bgWidth + "px; height: " + bgHeight + "px;";
  css +=
      "\n}\n\n* {\n  box-sizing: border-box;\n}\n\n.container {\n  display: flex;\n  justify-content: center;\n  "
      "align-items: center;\n  height: 100vh;\n  width: 100vw;\n}\n\n.background {\n  /*\n  2023-01-01 Note: macOS "
      "Ventura has a bug with dragging on WebView. Disable this feature for now.\n  cursor: -webkit-grab;\n  cursor: "
      "grab;\n  */\n  -webkit-user-select: none;\n  user-select: none;\n  width: ";
  css += bgWidth + "px";
  css += ";\n  height: ";
  css += bgHeight + "px";
  css += ";\n  display: flex;\n  justify-content: center;\n  align-items: center;\n  position: absolute;\n  padding: ";
  css += std::to_string(p.paddingValue);
  css += "px;\n  ";
  css += backgroundRuleText(p, sources);
  css +=
      "\n}\n\n.wrapper {\n  cursor: auto;\n  cursor: auto;\n  -webkit-user-select: auto;\n  user-select: auto;\n  "
      "display: flex;\n  flex-direction: column;\n  justify-content: center;\n  align-items: center;\n  max-height: "
      "100%;\n  max-width: 100%;\n  aspect-ratio: ";
  // The wrapper's proportions cover image, inset and watermark line but not the padding, which
  // belongs to .background. An 800 by 600 image with inset 10 and a watermark gives 820 / 645.
  css += formatDouble(W + 2.0 * inset);
  css += " / ";
  css += formatDouble(H + 2.0 * inset + (watermark.empty() ? 0 : 25));
  css += ";\n}\n\n.image {\n  position: relative;\n  border-radius: ";
  css += std::to_string(radius);
  // The page draws the shadow from this list itself (a box-shadow would be blurred again on
  // every paint).
  css += "px;\n  --frame-shadow: 0 ";
  css += shadow;
  css += ");\n  padding: ";
  css += std::to_string(inset);
  css += "px;\n  overflow: hidden;\n  background: ";
  css += fill;
  css += ";\n  transform-style: preserve-3d;\n  transform: perspective(500px) rotateX(";
  // A stored tilt of 15 means level: 15 gives 0deg, 12 gives -3deg and 20 gives 5deg.
  css += std::to_string(p.tiltXValue - 15);
  css += "deg) rotateY(";
  css += std::to_string(p.tiltYValue - 15);
  css +=
      "deg);\n}\n\n.rects {\n  position: absolute;\n  top: 0;\n  right: 0;\n  bottom: 0;\n  left: 0;\n  padding: ";
  // Must equal the padding of .image, so that the overlay of text rectangles covers exactly the
  // area of the picture inside the inset.
  css += std::to_string(inset);
  css += "px;\n  pointer-events: none;\n}\n\nimg {\n  max-width: ";
  // The same capped width ImageSize used for the canvas; a wider picture would not match the space
  // reserved for it.
  css += formatDouble(size.effectiveWidth);
  css +=
      "px;\n  width: 100%;\n}\n\n.watermark {\n  cursor: default;\n  user-select: none;\n  -webkit-user-select: "
      "none;\n  user-select: none;\n  text-align: right;\n  font-family: -apple-system, BlinkMacSystemFont, \"Segoe "
      "UI\", Roboto, Helvetica, Arial, sans-serif, \"Apple Color Emoji\", \"Segoe UI Emoji\", \"Segoe UI "
      "Symbol\";\n  color: #fff;\n  text-shadow: 1px 1px 1px #000;\n  font-weight: 400;\n  font-size: 12px;\n  "
      "opacity: 0.8;\n  position: relative;\n  margin-top: 10px;\n  height: 15px;\n  width: 100%;\n  z-index: 100;\n  ";
  // Only hidden, not removed, as the element has to stay available for a later change of text.
  if (watermark.empty()) css += "display: none;";
  css += "\n}\n\n.draw-item-shape.shape-oval {\n  border-color: transparent !important;\n}\n";
  return css;
}

namespace {

// Escapes what has meaning between backticks: the backslash, the backtick and a dollar sign
// directly followed by an opening brace. Other dollar signs and line breaks pass unchanged.
// Doubling the backslashes lets CSS escapes already in the sheet reach the page intact.
std::string escapeTemplateLiteral(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' || c == '`') {
      out += '\\';
      out += c;
    } else if (c == '$' && i + 1 < text.size() && text[i + 1] == '{') {
      out += "\\$";
    } else {
      out += c;
    }
  }
  return out;
}

// For text between double quotes. Line breaks would end the literal, so they become escapes, and
// "<" is written as a hex escape so the text cannot form a closing script tag if the script is
// embedded in HTML.
std::string escapeStringLiteral(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '<': out += "\\x3c"; break;
      default:
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative, count
        // as control characters and be broken into escapes.
        if (static_cast<unsigned char>(c) < 0x20) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\x%02x", static_cast<unsigned>(c));
          out += buffer;
        } else {
          out += c;
        }
    }
  }
  // U+2028 and U+2029 end a line in older JavaScript.
  for (const char* separator : {"\xE2\x80\xA8", "\xE2\x80\xA9"}) {
    // Each separator is three bytes in UTF-8. The replacement is plain ASCII and cannot match
    // again, so searching on from the same position ends.
    for (std::size_t at = out.find(separator); at != std::string::npos; at = out.find(separator, at)) {
      out.replace(at, 3, separator[2] == '\xA8' ? "\\u2028" : "\\u2029");
    }
  }
  return out;
}

}  // namespace

// The page must already contain the elements "injected-style", "watermark" and "target", as
// buildLegacyDocument writes them. If one is missing, the exception skips the remaining steps and
// is logged to the console. Reading the bounding rectangle last forces the browser to lay the page
// out at once, so the new sizes are in effect when the script ends.
std::string legacyStyleScript(const std::string& styleSheet, const std::string& watermarkText) {
  return "try {\n  document.getElementById('injected-style').innerHTML = `\n    " + escapeTemplateLiteral(styleSheet) +
         "\n  `;\n  document.getElementById('watermark').innerText = \"" + escapeStringLiteral(watermarkText) +
         "\";\n  document.getElementById('target').getBoundingClientRect();\n} catch (e) {\n  console.error(\"Script "
         "failed\", e.message, e.stack);\n}";
}

}  // namespace pictova
