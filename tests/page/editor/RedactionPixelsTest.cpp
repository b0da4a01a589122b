#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "EditorPageFixture.h"

namespace pictova::testing {
namespace {

using nlohmann::json;

struct Box {
  int left, top, right, bottom;  // page pixels, right and bottom exclusive
};

// Left half: red grows to the right, green downwards, and blue alternates in 4-pixel squares,
// so neighbouring pixels differ everywhere and every block has its own average. Right half:
// black text on white.
std::vector<std::uint8_t> redactionCapture() {
  return makePng(600, 400, [](cairo_t* cr) {
    for (int y = 0; y < 400; y += 2) {
      for (int x = 0; x < 300; x += 2) {
        cairo_set_source_rgb(cr, x / 300.0, y / 400.0, ((x / 4 + y / 4) % 2) ? 1.0 : 0.0);
        cairo_rectangle(cr, x, y, 2, 2);
        cairo_fill(cr);
      }
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 26);
    for (int line = 0; line < 4; ++line) {
      cairo_move_to(cr, 330, 60 + line * 45);
      cairo_show_text(cr, "4111 1111 1111");
    }
  });
}

class RedactionPixelsTest : public EditorPageTest {
 protected:
  void SetUp() override {
    EditorPageTest::SetUp();
    if (HasFatalFailure()) return;
    // Shown at its own size, so one image point is one page pixel.
    loadCapture(redactionCapture(), 600, 400, 1, {{"style", "body { margin: 0; } .image img { display: block; width: 600px; }"}});
    settle();
  }

  void restoreRedaction(const json& annotation, std::uint64_t revision) {
    json state = {{"version", 1}, {"documentSerial", revision}, {"canvasRect", {{"x", 0}, {"y", 0}, {"width", 600}, {"height", 400}}},
                  {"imageRect", {{"x", 0}, {"y", 0}, {"width", 600}, {"height", 400}}},
                  {"imageSize", {{"width", 600}, {"height", 400}}}, {"annotations", json::array({annotation})}};
    call("restoreDocumentState", {{"generationID", generation_}, {"outputRevision", revision}, {"state", state}});
    waitForRender(generation_, revision);
  }

  Box boxOf(const std::string& selector) {
    json r = evaluate("(function() { const r = document.querySelector(" + json(selector).dump() +
                      ").getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; })()");
    return {static_cast<int>(std::ceil(r[0].get<double>())), static_cast<int>(std::ceil(r[1].get<double>())),
            static_cast<int>(std::floor(r[2].get<double>())), static_cast<int>(std::floor(r[3].get<double>()))};
  }
};

bool near(const PageSnapshot::Pixel& a, const PageSnapshot::Pixel& b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

TEST_F(RedactionPixelsTest, PixelationReplacesTheBoxByBlocksAveragedFromTheImage) {
  const Box image = boxOf(".image img");
  auto before = page_->snapshot();
  ASSERT_TRUE(before);
  ASSERT_EQ(image.right - image.left, 600);

  restoreRedaction({{"id", "r"}, {"type", "redact"}, {"zIndex", 1}, {"x", 40}, {"y", 40}, {"width", 200},
                    {"height", 120}, {"redactMode", "pixelate"}},
                   2);
  auto after = page_->snapshot();
  ASSERT_TRUE(after);
  const Box box = boxOf(".pv-redact");
  EXPECT_EQ(box.left, image.left + 40);
  EXPECT_EQ(box.top, image.top + 40);

  // Blocks of 30 pixels (a quarter of the shorter side) laid from the box's corner.
  const int block = 30;
  int changed = 0;
  int total = 0;
  std::vector<PageSnapshot::Pixel> blockColours;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 6; ++column) {
      const int x0 = box.left + column * block;
      const int y0 = box.top + row * block;
      const auto colour = after->at(x0 + block / 2, y0 + block / 2);
      long sum[3] = {0, 0, 0};
      int count = 0;
      for (int y = y0; y < y0 + block; ++y) {
        for (int x = x0; x < x0 + block; ++x) {
          const auto original = before->at(x, y);
          sum[0] += original.r;
          sum[1] += original.g;
          sum[2] += original.b;
          ++count;
          const auto now = after->at(x, y);
          ++total;
          if (!(now == original)) ++changed;
          // One colour per block (a pixel of slack at the block's edges for smoothing).
          if (x > x0 && x < x0 + block - 1 && y > y0 && y < y0 + block - 1) {
            ASSERT_TRUE(near(now, colour, 1)) << "block " << column << "," << row << " at " << x << "," << y;
          }
        }
      }
      // ...and that colour is the average of the image's pixels under the block.
      const PageSnapshot::Pixel average{static_cast<std::uint8_t>(sum[0] / count), static_cast<std::uint8_t>(sum[1] / count),
                                        static_cast<std::uint8_t>(sum[2] / count), 255};
      EXPECT_TRUE(near(colour, average, 3)) << "block " << column << "," << row << ": " << int(colour.r) << ","
                                            << int(colour.g) << "," << int(colour.b) << " vs " << int(average.r) << ","
                                            << int(average.g) << "," << int(average.b);
      blockColours.push_back(colour);
    }
  }
  EXPECT_GT(changed, total * 9 / 10) << "the original pixels are gone";
  EXPECT_FALSE(near(blockColours.front(), blockColours.back(), 10)) << "blocks follow the image, not one fill";
  // Around the box the image is untouched.
  for (int x = box.left; x < box.right; x += 7) {
    EXPECT_EQ(after->at(x, box.top - 3), before->at(x, box.top - 3));
    EXPECT_EQ(after->at(x, box.bottom + 3), before->at(x, box.bottom + 3));
  }
}

TEST_F(RedactionPixelsTest, ASolidBoxLeavesNothingOfTheTextUnderIt) {
  auto before = page_->snapshot();
  ASSERT_TRUE(before);
  restoreRedaction({{"id", "r"}, {"type", "redact"}, {"color", "#123456"}, {"zIndex", 1}, {"x", 320}, {"y", 25},
                    {"width", 260}, {"height", 190}, {"redactMode", "solid"}},
                   2);
  auto after = page_->snapshot();
  ASSERT_TRUE(after);
  const Box box = boxOf(".pv-redact");
  int dark = 0;
  for (int y = box.top; y < box.bottom; ++y) {
    for (int x = box.left; x < box.right; ++x) {
      if (before->at(x, y).r < 100) ++dark;
      const auto p = after->at(x, y);
      ASSERT_TRUE(p.r == 0x12 && p.g == 0x34 && p.b == 0x56) << "at " << x << "," << y;
    }
  }
  EXPECT_GT(dark, 1000) << "there was text under the box";

  // Switching the box to pixelation keeps it covered, now by blocks.
  evaluate("window.UPDATE_REDACT_ANNOTATION_MODE && window.UPDATE_REDACT_ANNOTATION_MODE(\"r\", \"pixelate\")");
  call("waitForRender", {{"generationID", generation_}, {"outputRevision", 3}});
  waitForRender(generation_, 3);
  auto pixelated = page_->snapshot();
  ASSERT_TRUE(pixelated);
  int darkLeft = 0;
  for (int y = box.top; y < box.bottom; ++y)
    for (int x = box.left; x < box.right; ++x) darkLeft += pixelated->at(x, y).r < 100 ? 1 : 0;
  EXPECT_EQ(darkLeft, 0) << "averaged text is grey, never the black strokes";
}

TEST_F(RedactionPixelsTest, SnapshotModeHidesSelectionAndHandles) {
  restoreRedaction({{"id", "r"}, {"type", "redact"}, {"zIndex", 1}, {"x", 40}, {"y", 40}, {"width", 200},
                    {"height", 120}, {"redactMode", "pixelate"}},
                   2);
  click(100, 100);
  settle();
  auto selected = page_->snapshot();
  EXPECT_EQ(evaluate("document.querySelectorAll('.pv-handle').length"), 8);
  evaluate("(function() {\n  window.document.body.classList.add('screenshot-mode');\n})()");
  settle();
  auto clean = page_->snapshot();
  evaluate("window.document.body.classList.remove('screenshot-mode');");
  EXPECT_EQ(evaluate("Pictova.editor.selectedId"), "r") << "snapshot mode does not drop the selection";
  // The same document restored again, now without a selection.
  restoreRedaction({{"id", "r"}, {"type", "redact"}, {"zIndex", 1}, {"x", 40}, {"y", 40}, {"width", 200},
                    {"height", 120}, {"redactMode", "pixelate"}},
                   3);
  auto unselected = page_->snapshot();
  ASSERT_TRUE(selected && clean && unselected);
  EXPECT_NE(selected->rgba, unselected->rgba) << "the selection shows on screen";
  EXPECT_EQ(clean->rgba, unselected->rgba) << "but not in a snapshot";
}

// A box far larger than any canvas the web engine can back, covering the whole capture: the
// part on the image is still pixelated, block by block, and nothing of the image is left.
TEST_F(RedactionPixelsTest, ABoxLargerThanAnyCanvasStillPixelatesTheImageUnderIt) {
  const Box image = boxOf(".image img");
  auto before = page_->snapshot();
  ASSERT_TRUE(before);
  restoreRedaction({{"id", "r"}, {"type", "redact"}, {"zIndex", 1}, {"x", -30000}, {"y", -30000}, {"width", 60000},
                    {"height", 60000}, {"redactMode", "pixelate"}},
                   2);
  auto after = page_->snapshot();
  ASSERT_TRUE(after);

  // The left half, where neighbouring pixels all differ, is replaced; of the black text in the
  // right half no stroke is left.
  int changed = 0;
  int dark = 0;
  for (int y = image.top; y < image.bottom; ++y) {
    for (int x = image.left; x < image.right; ++x) {
      if (x < image.left + 300) changed += after->at(x, y) == before->at(x, y) ? 0 : 1;
      else dark += after->at(x, y).r < 100 ? 1 : 0;
    }
  }
  EXPECT_GT(changed, 300 * 400 * 9 / 10);
  EXPECT_EQ(dark, 0);
  // Blocks of 48 pixels laid from the image's corner, each of one colour, and not all alike.
  auto blockColour = [&](int column, int row) {
    const int x0 = image.left + column * 48;
    const int y0 = image.top + row * 48;
    const auto colour = after->at(x0 + 24, y0 + 24);
    int other = 0;
    for (int y = y0 + 1; y < y0 + 47; ++y)
      for (int x = x0 + 1; x < x0 + 47; ++x) other += near(after->at(x, y), colour, 1) ? 0 : 1;
    EXPECT_EQ(other, 0) << "block " << column << "," << row;
    return colour;
  };
  EXPECT_FALSE(near(blockColour(1, 1), blockColour(8, 1), 10)) << "pixelated, not one fill";
}

// Whenever the blocks cannot be painted and checked (no pixel access, no canvas, no context, a
// canvas that silently stays empty), the box is covered solid in its colour, never left
// see-through. Each way of failing is played by breaking the canvas interface the way the
// engine fails.
TEST_F(RedactionPixelsTest, PixelationThatCannotBeConfirmedFallsBackToASolidCover) {
  struct Case {
    const char* name;
    const char* breakCanvas;
  };
  const std::vector<Case> cases = {
      {"pixels cannot be read",
       "CanvasRenderingContext2D.prototype.getImageData = function () {"
       " throw new DOMException('The operation is insecure.', 'SecurityError'); };"},
      {"no 2D context", "HTMLCanvasElement.prototype.getContext = function () { return null; };"},
      {"no canvas",
       "const make = Document.prototype.createElement;"
       " Document.prototype.createElement = function (name, ...rest) {"
       " if (String(name).toLowerCase() === 'canvas') throw new Error('out of memory');"
       " return make.call(this, name, ...rest); };"},
      {"a canvas that stays empty",
       "CanvasRenderingContext2D.prototype.drawImage = function () {};"
       " CanvasRenderingContext2D.prototype.putImageData = function () {};"},
  };
  evaluate(R"JS(
    window.__canvasInterface = [
      [CanvasRenderingContext2D.prototype, 'getImageData'], [CanvasRenderingContext2D.prototype, 'drawImage'],
      [CanvasRenderingContext2D.prototype, 'putImageData'], [HTMLCanvasElement.prototype, 'getContext'],
      [Document.prototype, 'createElement'],
    ].map(([owner, name]) => [owner, name, owner[name]]);
    true;
  )JS");
  std::uint64_t revision = 2;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    evaluate(std::string(c.breakCanvas) + " true;");
    restoreRedaction({{"id", "r" + std::to_string(revision)}, {"type", "redact"}, {"color", "#204060"}, {"zIndex", 1},
                      {"x", 300 + static_cast<int>(revision)}, {"y", 25}, {"width", 260}, {"height", 190},
                      {"redactMode", "pixelate"}},
                     revision);
    evaluate("for (const [owner, name, original] of window.__canvasInterface) owner[name] = original; true;");
    auto after = page_->snapshot();
    ASSERT_TRUE(after);
    const Box box = boxOf(".pv-redact");
    int uncovered = 0;
    for (int y = box.top; y < box.bottom; ++y) {
      for (int x = box.left; x < box.right; ++x) {
        const auto p = after->at(x, y);
        uncovered += p.r == 0x20 && p.g == 0x40 && p.b == 0x60 ? 0 : 1;
      }
    }
    EXPECT_EQ(uncovered, 0);
    EXPECT_EQ(exportState()["state"]["annotations"][0]["redactMode"], "pixelate") << "the document keeps the mode";
    ++revision;
  }
}

}  // namespace
}  // namespace pictova::testing
