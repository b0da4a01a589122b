/*
 * Checks the text generated for the editor page: the style sheet, its background rule, the script
 * that replaces a style in place, and the whole legacy HTML document. Render properties and image
 * size go in, and the tests look for exact fragments of the result, so a change of spacing or
 * number format fails too. Other tests feed in quotes, tags and malformed values, and check that
 * each is escaped or replaced by a default at the point where it enters CSS, script or HTML.
 */
#include <gtest/gtest.h>

#include "style/LegacyDocument.h"
#include "style/PageStyle.h"
#include "style/PageText.h"
#include "support/TestEnvironment.h"

namespace pictova {
namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Only the fields set here differ from what RenderProperties starts with; the padding of 100,
// inset of 20 and radius of 20 seen in the expected text come from the struct itself.
RenderProperties defaults() {
  RenderProperties p;
  p.borderColor = "#F0F0F0";
  p.isWatermarkEnabled = false;
  p.backgroundID = "cool";
  return p;
}

TEST(PageStyle, DefaultsGiveTheDescribedRules) {
  const std::string css = buildStyleSheet(defaults(), 1000, 500, {});
  // Canvas 1000 + 200 + 40 by 500 + 40 + 200.
  EXPECT_TRUE(css.starts_with("html, body {\n  margin: 0;\n  padding: 0;\n  overflow: hidden;\n  width: 1240.0px; "
                              "height: 740.0px;\n}\n\n* {\n"));
  EXPECT_TRUE(contains(css, "user-select: none;\n  width: 1240.0px;\n  height: 740.0px;\n  display: flex;"));
  EXPECT_TRUE(contains(css, "position: absolute;\n  padding: 100px;\n  background-color: #0093E9;\nbackground-image: "
                            "linear-gradient(160deg, #0093E9 0%, #80D0C7 100%);\n}\n\n.wrapper {"));
  // The frame counts the inset but not the padding: 1000 + 2 * 20 by 500 + 2 * 20.
  EXPECT_TRUE(contains(css, "aspect-ratio: 1040.0 / 540.0;\n}"));
  EXPECT_TRUE(contains(css,
                       ".image {\n  position: relative;\n  border-radius: 20px;\n  --frame-shadow: 0 1.0px 2.0px "
                       "rgba(0,0,0,0.1),\n              0 2.0px 4.0px rgba(0,0,0,0.1),\n              0 4.0px 8.0px "
                       "rgba(0,0,0,0.1),\n              0 8.0px 16.0px rgba(0,0,0,0.1),\n              0 16.0px 32.0px "
                       "rgba(0,0,0,0.1),\n              0 32.0px 64.0px rgba(0,0,0,0.1);\n  padding: 20px;\n  "
                       "overflow: hidden;\n  background: #F0F0F0;\n  transform-style: preserve-3d;\n  transform: "
                       "perspective(500px) rotateX(0deg) rotateY(0deg);\n}"));
  EXPECT_TRUE(contains(css, ".rects {\n  position: absolute;\n  top: 0;\n  right: 0;\n  bottom: 0;\n  left: 0;\n  "
                            "padding: 20px;\n  pointer-events: none;\n}\n\nimg {\n  max-width: 1000.0px;"));
  EXPECT_TRUE(css.ends_with("z-index: 100;\n  display: none;\n}\n\n.draw-item-shape.shape-oval {\n  border-color: "
                            "transparent !important;\n}\n"));
  // An image without width yields no style sheet at all, not one with a zero canvas.
  EXPECT_EQ(buildStyleSheet(defaults(), 0, 500, {}), "");
}

// The shadow has six layers, each with twice the offset and blur of the one before. At 0 they
// shrink to nothing but keep an alpha of 0.05; at 100 they run from 4 and 8 pixels up to 4 * 32 =
// 128 and 256, with alpha 0.25.
TEST(PageStyle, ShadowTiltWatermarkAndInset) {
  RenderProperties p = defaults();
  p.shadowValue = 0;
  EXPECT_TRUE(contains(buildStyleSheet(p, 100, 100, {}), "--frame-shadow: 0 0.0px 0.0px rgba(0,0,0,0.05),"));
  p.shadowValue = 100;
  const std::string strong = buildStyleSheet(p, 100, 100, {});
  EXPECT_TRUE(contains(strong, "--frame-shadow: 0 4.0px 8.0px rgba(0,0,0,0.25),"));
  EXPECT_TRUE(contains(strong, "0 128.0px 256.0px rgba(0,0,0,0.25);\n  padding: 20px;"));

  p.tiltXValue = 20;
  p.tiltYValue = 5;
  p.isWatermarkEnabled = true;
  p.watermarkText = "Screenshot by me";
  p.insetEnabled = false;
  const std::string css = buildStyleSheet(p, 1000, 500, {});
  EXPECT_TRUE(contains(css, "rotateX(5deg) rotateY(-10deg)"));
  EXPECT_TRUE(contains(css, "aspect-ratio: 1000.0 / 525.0;"));  // inset off counts 0
  EXPECT_TRUE(contains(css, "padding: 0px;\n  overflow: hidden;\n  background: transparent;"));
  // The watermark rule carries display: none only while the watermark is off.
  EXPECT_FALSE(contains(css, "display: none;"));
  EXPECT_TRUE(contains(css, "height: 725.0px;"));  // 500 + 200 + 25
}

// For a window capture the radius is fixed at 12 pixels, and the chosen 30 is ignored.
TEST(PageStyle, WindowCaptureKeepsTheWindowRadius) {
  RenderProperties properties = defaults();
  properties.useWindowBorder = true;
  properties.borderRadiusValue = 30;
  EXPECT_TRUE(contains(buildStyleSheet(properties, 120, 90, {}), "border-radius: 12px;"));
}

// The background id picks the rule, and for custom the option picks it. A desktop background
// without a path and an unknown id or option give no rule, while a custom file that is absent
// gives a transparent one. In the gradient case the unreadable start colour becomes #c04180 and
// the valid stop colour is kept.
TEST(PageStyle, BackgroundRules) {
  struct Case {
    const char* id;
    const char* option;
    bool desktop;
    bool customFile;
    const char* expected;
  };
  const Case cases[] = {
      {"desktop", "", false, false, ""},
      {"desktop", "", true, false,
       "background-image: url(\"/home/u/Pictures/sea.jpg\");\nbackground-size: cover;\nbackground-position: center "
       "center;"},
      {"transparent", "", false, false, "background: transparent;"},
      {"custom", "plain", false, false, "background: #123abc;"},
      {"custom", "gradient", false, false,
       "background: linear-gradient(50deg, #c04180 0%, #00ff00 100%);\nbackground: -webkit-linear-gradient(60deg, "
       "#c04180 0%, #00ff00 100%);"},
      {"custom", "file", false, false, "background: transparent;"},
      {"custom", "file", false, true,
       "background-image: url(\"/tmp/a\\22 b\\5c c.png\");\nbackground-size: cover;\nbackground-position: center "
       "center;"},
      {"custom", "other", false, false, ""},
      {"no-such-background", "", true, true, ""},
      {"morning", "", false, false,
       "background: hsla(29, 92%, 70%, 1);\nbackground: linear-gradient(50deg, hsla(29, 92%, 70%, 1) 0%, hsla(0, 87%, "
       "73%, 1) 100%);\nbackground: -webkit-linear-gradient(60deg, hsla(29, 92%, 70%, 1) 0%, hsla(0, 87%, 73%, 1) "
       "100%);"},
      {"love", "", false, false,
       "background-image: url(\"data:image/jpeg;base64,QUJD\");\nbackground-size: cover;\nbackground-position: "
       "center center;"},
  };
  for (const auto& c : cases) {
    RenderProperties p;
    p.backgroundID = c.id;
    p.localBackgroundOption = c.option;
    p.localBackgroundPlain = "#123abc";
    p.localBackgroundStart = "not a colour";
    p.localBackgroundStop = "#00ff00";
    BackgroundSources sources;
    if (c.desktop) sources.desktopBackgroundPath = "/home/u/Pictures/sea.jpg";
    // A quote and a backslash in the path must come out as CSS escapes, or they would end the url
    // string early.
    if (c.customFile) sources.customBackgroundReference = "/tmp/a\"b\\c.png";
    // Stands in for the real pictures. Any name but love gives a question mark, so morning, which
    // also exists as artwork, shows by its result that the gradient is taken first.
    sources.artworkBase64 = [](std::string_view name) { return name == "love" ? "QUJD" : "?"; };
    EXPECT_EQ(backgroundRuleText(p, sources), c.expected) << c.id << " " << c.option;
  }
  // Each of these ids has a gradient, including some that also name a picture.
  for (const char* id : {"violet", "nice", "warm", "cool", "morning", "cute", "bright", "beach", "strong"})
    EXPECT_TRUE(gradientRuleText(id)) << id;
}

TEST(PageStyle, UnsafeColoursAndPathsAreNeutralised) {
  // The capture must exist before the style sheet is built, since that is when the two warnings
  // are logged, one for each refused colour.
  testing::LogCapture log;
  RenderProperties p;
  p.borderColor = "red;} body{display:none";
  p.backgroundID = "custom";
  p.localBackgroundOption = "plain";
  p.localBackgroundPlain = "#fff\"><script>";
  const std::string css = buildStyleSheet(p, 100, 100, {});
  // The plain background falls back to #40a5d2 and the border to #ffffff, and nothing of the
  // refused text reaches the CSS.
  EXPECT_TRUE(contains(css, "background: #40a5d2;"));
  EXPECT_TRUE(contains(css, "background: #ffffff;\n  transform-style"));
  EXPECT_FALSE(contains(css, "script"));
  EXPECT_EQ(log.linesContaining("not #RRGGBB").size(), 2u);

  // A hex escape in CSS ends at a space. Without it the newline before d would read as \ad, one
  // different character, instead of \a followed by d.
  EXPECT_EQ(escapeCSSString("a\"b\\c\nd`${x}</style>"), "a\\22 b\\5c c\\a d\\60 \\24 {x}\\3c /style\\3e ");
  // The legacy style script keeps a style sheet and watermark inside their literals.
  const std::string script = legacyStyleScript("a`${b}\\", "say \"hi\"\n</script>");
  // Inside a template literal the backtick, the backslash and ${ need escaping, or the CSS would
  // end the literal or start an expression.
  EXPECT_TRUE(contains(script, "innerHTML = `\n    a\\`\\${b}\\\\\n  `;"));
  // The < of a closing script tag is written as \x3c: the HTML parser would otherwise end the
  // script element there, even inside a string.
  EXPECT_TRUE(contains(script, "innerText = \"say \\\"hi\\\"\\n\\x3c/script>\";"));
}

// Each setting that is not understood is replaced by a default: the shape colour bad by #ff0000,
// the mode blur by pixelate and the weight huge by medium. Accepted values pass through. JSON keys
// come out in alphabetical order, whatever the order of the input.
TEST(LegacyDocument, CarriesStyleDefaultsImageAndRectangles) {
  LegacyDocumentInputs in;
  in.documentGeneration = *Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  in.annotationColors = {{"text", "#00ff00"}, {"arrow", "#0000ff"}, {"shape", "bad"}, {"redact", "#111111"}};
  in.textSize = 40;
  in.redactMode = "blur";
  in.arrowStyle = "left";
  in.arrowWeight = "huge";
  in.imageWidth = 400;
  in.imageHeight = 300;
  in.pngBase64 = "iVBORw0KGgo=";
  // Text rectangles count y from the bottom of the image and SVG counts from the top, so y is
  // flipped: 300 - 0 - 20 = 280 here, and 300 - 100 - 10.5 = 189.5 for the sensitive one. The
  // sensitive rectangle is written first and marked redacted.
  in.recognisedTextRects = {{10, 0, 50, 20}};
  in.sensitiveTextRects = {{5, 100, 30, 10.5}};
  in.watermarkText = "<b>Me & you</b>";
  const std::string html = buildLegacyDocument("CSS", in);

  EXPECT_TRUE(html.starts_with("  <html>\n  <head>\n  <style id=\"injected-style\">\n  CSS\n  </style>\n"));
  EXPECT_TRUE(contains(html, "window.PICTOVA_DOCUMENT_GENERATION = \"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\";\n"));
  EXPECT_TRUE(contains(html, "window.PICTOVA_ANNOTATION_DEFAULTS = "
                             "{\"arrow\":\"#0000ff\",\"redact\":\"#111111\",\"shape\":\"#ff0000\",\"text\":\"#00ff00\"};"));
  EXPECT_TRUE(contains(html, "window.PICTOVA_TEXT_ANNOTATION_DEFAULTS = {\"size\":40};"));
  EXPECT_TRUE(contains(html, "window.PICTOVA_REDACT_DEFAULTS = {\"mode\":\"pixelate\"};"));
  EXPECT_TRUE(contains(html, "window.PICTOVA_ARROW_DEFAULTS = {\"style\":\"left\",\"weight\":\"medium\"};"));
  EXPECT_TRUE(contains(html, "window.PICTOVA_IMAGE_SIZE = {\"height\":300.0,\"width\":400.0};"));
  EXPECT_TRUE(contains(html, "<img draggable=\"false\" src=\"data:image/png;base64,iVBORw0KGgo=\" />\n        <div "
                             "id=\"rects\" class=\"rects\">\n<svg style=\"width: 100%; height: 100%\" viewBox=\"0 0 "
                             "400.0 300.0\" xmlns=\"http://www.w3.org/2000/svg\">\n  <rect\n  class=\"text-rects "
                             "ocr-text-rect redacted\"\n  fill=\"black\"\n  fill-opacity=\"0\"\n  x=\"5.0\"\n  "
                             "y=\"189.5\"\n  width=\"30.0\"\n  height=\"10.5\"\n/><rect\n  class=\"text-rects "
                             "ocr-text-rect \"\n  fill=\"black\"\n  fill-opacity=\"0\"\n  x=\"10.0\"\n  y=\"280.0\""));
  EXPECT_TRUE(contains(html, "<div id=\"watermark\" class=\"watermark\">\n        &lt;b&gt;Me &amp; "
                             "you&lt;/b&gt;\n      </div>"));
  EXPECT_TRUE(html.ends_with("</svg>\n  </body>"));

  // With automatic redaction off no rectangle carries the redacted class, and the recognised text
  // is still listed.
  in.autoRedactEnabled = false;
  const std::string plain = buildLegacyDocument("CSS", in);
  EXPECT_FALSE(contains(plain, "redacted"));
  EXPECT_TRUE(contains(plain, "y=\"280.0\"\n  width=\"50.0\"\n  height=\"20.0\"\n/>\n<rect"));

  // Without rectangles the whole overlay element is left out after the image.
  in.recognisedTextRects.clear();
  in.sensitiveTextRects.clear();
  EXPECT_TRUE(contains(buildLegacyDocument("CSS", in), "base64,iVBORw0KGgo=\" />\n        \n      </div>"));
}

TEST(LegacyDocument, SettingsTextCannotLeaveTheScript) {
  LegacyDocumentInputs in;
  in.annotationColors = {{"text", "</script><script>alert(1)</script>"}};
  in.arrowStyle = "</script>";
  const std::string html = buildLegacyDocument("", in);
  EXPECT_FALSE(contains(html, "alert"));
  EXPECT_EQ(scriptSafeJSON("{\"a\":\"</script>&\"}"), "{\"a\":\"\\u003c/script\\u003e\\u0026\"}");
}

}  // namespace
}  // namespace pictova
