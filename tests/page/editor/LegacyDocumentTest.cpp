/*
 * Builds a complete generated document, loads it into a page without the shell, and checks that
 * the editor engine starts from the document's own globals and answers its global command
 * functions. SetUp polls the engine's state and then the layout, because this route posts no
 * editorReady to wait for. The tests then read the engine's annotations through scripts and look
 * at the messages the page posted. A fresh page per test keeps event counts and annotation indexes
 * independent.
 */
#include <gtest/gtest.h>
#include <glib.h>

#include "PageHarness.h"
#include "foundation/Uuid.h"
#include "style/LegacyDocument.h"
#include "support/TestEnvironment.h"

namespace pictova::testing {
namespace {

using nlohmann::json;

// A generated document as the editor writes it for the legacy route: style, globals, embedded
// image, recognised rectangles (one of them to be covered), the page scripts and the
// double-click rules.
std::string legacyDocument(const std::vector<std::uint8_t>& png) {
  // GLib allocates the encoded string, so it has to be released with g_free once it has been
  // handed over.
  char* base64 = g_base64_encode(png.data(), png.size());
  LegacyDocumentInputs in;
  in.pngBase64 = base64;
  g_free(base64);
  in.documentGeneration = Uuid::generate();
  // The arrow's colour differs from the other three, so a test can tell that the arrow entry was
  // the one read.
  in.annotationColors = {{"text", "#ff0000"}, {"arrow", "#123456"}, {"shape", "#ff0000"}, {"redact", "#000000"}};
  in.textSize = 40;
  in.redactMode = "solid";
  in.arrowStyle = "right";
  in.arrowWeight = "small";
  in.imageWidth = 600;
  in.imageHeight = 400;
  // Bottom-left origin: the cover lands at y 40 and the word at y 90 in the page.
  in.sensitiveTextRects = {{320, 330, 160, 30}};
  // The flip is image height minus y minus rectangle height: 400 - 330 - 30 = 40 for the cover and
  // 400 - 280 - 30 = 90 for the word. x stays as it is.
  in.recognisedTextRects = {{320, 280, 100, 30}};
  const std::string style =
      "html, body { margin: 0; padding: 0; overflow: hidden; width: 800.0px; height: 600.0px; }\n"
      ".background { width: 800.0px; height: 600.0px; display: flex; justify-content: center; align-items: center; "
      "position: absolute; padding: 100px; }\n"
      ".image { position: relative; padding: 0px; overflow: hidden; }\n"
      ".rects { position: absolute; top: 0; right: 0; bottom: 0; left: 0; padding: 0px; pointer-events: none; }\n"
      "img { max-width: 600.0px; width: 100%; }\n";
  return buildLegacyDocument(style, in);
}

class LegacyDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    page_ = std::make_unique<PageHarness>();
    std::vector<std::uint8_t> png = makePng(600, 400, [](cairo_t* cr) {
      cairo_set_source_rgb(cr, 0.2, 0.6, 0.9);
      cairo_rectangle(cr, 0, 0, 300, 400);
      cairo_fill(cr);
    });
    page_->loadDocument(legacyDocument(png));
    // The script guards against Pictova not existing yet and yields '' in that case, so polling
    // can begin while the page's scripts are still loading.
    const bool ready = runMainLoopUntil([&] {
      auto state = page_->evaluate("window.Pictova && Pictova.editor ? Pictova.editor.captureState : ''", 2.0);
      return state && *state == "ready";
    }, 20.0);
    ASSERT_TRUE(ready) << "the generated document did not start the engine";
    // The annotation layer is laid over the image on the next frame.
    const bool laidOut = runMainLoopUntil([&] {
      // Until the stage exists this script throws and yields no value, which counts as not yet. A
      // zero width must be waited out too: the drag below scales its points by this rectangle, and
      // they would all fall on its left edge.
      auto width = page_->evaluate("document.querySelector('.pv-stage').getBoundingClientRect().width", 2.0);
      return width && width->is_number() && width->get<double>() > 0;
    }, 20.0);
    ASSERT_TRUE(laidOut);
  }

  void TearDown() override {
    // Script errors raised at any time while the page was up fail the test here.
    EXPECT_TRUE(page_->pageErrors().empty()) << ::testing::PrintToString(page_->pageErrors());
    page_.reset();
  }

  // A failed evaluation becomes a string that matches no expected value, so it shows up in the
  // comparison. It also stays distinct from null, which one test expects as a real result.
  json eval(const std::string& script) { return page_->evaluate(script).value_or(json("evaluation failed")); }

  // As a plain member declared before page_, the home exists before SetUp creates the page and is
  // destroyed after it.
  ScopedHome home_;
  std::unique_ptr<PageHarness> page_;
};

TEST_F(LegacyDocumentTest, TheEngineReadsTheGlobalsAndCoversTheMarkedRectangles) {
  // The shell's interface and its ready event must both be absent on this route.
  EXPECT_EQ(eval("typeof window.PictovaEditor"), "undefined");
  EXPECT_FALSE(page_->findEvent("editorReady"));
  EXPECT_EQ(eval("Pictova.editor.defaults.colors.arrow"), "#123456");
  EXPECT_EQ(eval("Pictova.editor.defaults.textSize"), 40);
  EXPECT_EQ(eval("Pictova.editor.defaults.redactMode"), "solid");
  EXPECT_EQ(eval("Pictova.editor.defaults.arrowStyle"), "right");
  EXPECT_EQ(eval("Pictova.editor.defaults.arrowWeight"), "small");

  json annotations = eval("Pictova.editor.annotations");
  // Of the two rectangles passed in, just the sensitive one becomes an annotation; the recognised
  // word shows up in textRects, checked at the end.
  ASSERT_EQ(annotations.size(), 1u);
  EXPECT_EQ(annotations[0]["type"], "redact");
  EXPECT_EQ(annotations[0]["x"], 320);
  EXPECT_EQ(annotations[0]["y"], 40);
  EXPECT_EQ(annotations[0]["width"], 160);
  EXPECT_EQ(annotations[0]["redactMode"], "solid");
  EXPECT_EQ(eval("Pictova.editor.textRects.length"), 1);
}

TEST_F(LegacyDocumentTest, CommandsToolsAndCancelWorkAsInTheShell) {
  eval("ACTIVATE_COMMAND({ addArrowActivated: true })");
  // The mode change is looked up without waiting, so it must have been posted by the time the
  // command's evaluation returns. Its payload is a bare string, not an object.
  auto mode = page_->findEvent("CHANGE_MODE");
  ASSERT_TRUE(mode);
  EXPECT_EQ(mode->payload, "add-arrow");

  // Draw with a pointer drag over the image.
  eval(R"JS(
    (function () {
      const r = document.querySelector('.pv-stage').getBoundingClientRect();
      const at = (x, y) => ({ clientX: r.left + x * r.width / 600, clientY: r.top + y * r.height / 400 });
      const send = (type, x, y) => {
        const p = at(x, y);
        const target = document.elementFromPoint(p.clientX, p.clientY);
        target.dispatchEvent(new PointerEvent(type, Object.assign({ bubbles: true, button: type === 'pointermove' ? -1 : 0, pointerId: 1, isPrimary: true }, p)));
      };
      send('pointerdown', 50, 50);
      send('pointermove', 150, 100);
      send('pointerup', 250, 150);
      return true;
    })()
  )JS");
  json annotations = eval("Pictova.editor.annotations");
  // Index 0 is the cover made from the sensitive rectangle, so the new arrow is at 1. The drag
  // runs from (50, 50) to (250, 150) and stays clear of that cover, which begins at x 320.
  ASSERT_EQ(annotations.size(), 2u);
  EXPECT_EQ(annotations[1]["type"], "arrow");
  EXPECT_EQ(annotations[1]["color"], "#123456");
  EXPECT_EQ(annotations[1]["arrowStyle"], "right");
  EXPECT_EQ(annotations[1]["arrowWeight"], "small");
  EXPECT_TRUE(page_->findEvent("ANNOTATION_SELECTED"));
  // The document events belong to the shell only.
  EXPECT_FALSE(page_->findEvent("documentChanged"));

  const std::string cancel = "(function() {\n  return window.HANDLE_CANCEL_OPERATION && window.HANDLE_CANCEL_OPERATION()\n})()";
  // The result tells whether there was something to cancel. After a tool was activated and an
  // arrow drawn and selected, two calls find something and the third finds nothing.
  EXPECT_EQ(eval(cancel), true);
  EXPECT_EQ(eval(cancel), true);
  EXPECT_EQ(eval(cancel), false);

  // annotations is a copy taken before this command, so the new weight has to be read from the
  // page again.
  const std::string id = annotations[1]["id"];
  eval("window.UPDATE_ARROW_ANNOTATION_WEIGHT && window.UPDATE_ARROW_ANNOTATION_WEIGHT(" + json(id).dump() + ", \"large\")");
  EXPECT_EQ(eval("Pictova.editor.annotations[1].arrowWeight"), "large");
  // For an unknown command the && stops at undefined, which arrives as a null JSON and not as an
  // evaluation failure.
  EXPECT_EQ(eval("window.NOT_A_COMMAND && window.NOT_A_COMMAND(\"x\")"), json());
}

TEST_F(LegacyDocumentTest, DoubleClickRulesOfTheDocumentApplyOnce) {
  auto dblclick = [&](const std::string& selector) {
    eval("document.querySelector(" + json(selector).dump() + ").dispatchEvent(new MouseEvent('dblclick', {bubbles: true})); true");
  };
  dblclick("#target");
  // The double-click bubbles through the ancestors, where further rules could match, so the exact
  // count shows that one click gives one message. The count is cumulative: 1 here, 2 after the
  // image.
  EXPECT_EQ(page_->countEvents("dblclick"), 1u);
  dblclick(".image img");
  EXPECT_EQ(page_->countEvents("dblclick"), 2u);
  // Running the main loop gives a late second message from the earlier clicks time to arrive,
  // where the next count would catch it.
  runMainLoopFor(0.1);
  dblclick(".pv-redact");
  EXPECT_EQ(page_->countEvents("dblclick"), 2u);
  // With the redact tool active, the same double-click on the image that raised the count before
  // must leave it at 2.
  eval("ACTIVATE_COMMAND({ redactActivated: true })");
  dblclick(".image img");
  EXPECT_EQ(page_->countEvents("dblclick"), 2u);
}

}  // namespace
}  // namespace pictova::testing
