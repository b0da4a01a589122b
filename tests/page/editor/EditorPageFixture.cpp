/*
 * Gives a test a live editor page and the means to feed and drive it. SetUp loads the shell, waits
 * for its ready event and installs the input helpers; after that a test loads a capture, acts on
 * it through page scripts, and waits for a render event or for settle before taking a snapshot.
 * Captures are told apart by a fresh generation id, and generation_ holds the latest one sent.
 * Timeouts and script errors become gtest failures here, so callers get a value back even when a
 * step failed.
 */
#include "EditorPageFixture.h"

#include <cmath>

namespace pictova::testing {

// The ASSERT returns from this function alone, leaving the input helpers uninstalled. A derived
// SetUp that calls this one has to check HasFatalFailure() before it goes on.
void EditorPageTest::SetUp() {
  home_ = std::make_unique<ScopedHome>();
  page_ = std::make_unique<PageHarness>();
  shellGeneration_ = Uuid::generate().string();
  page_->loadShell(shellGeneration_);
  auto ready = page_->waitForEvent("editorReady", {}, 20.0);
  ASSERT_TRUE(ready) << "the shell did not post editorReady";
  installInputHelpers();
}

// gtest runs TearDown even after SetUp failed, hence the test for a null page_. Script errors the
// page collected fail the test here, even if its own checks passed. The page goes before the home,
// the reverse of how they were made.
void EditorPageTest::TearDown() {
  if (page_) {
    EXPECT_TRUE(page_->pageErrors().empty()) << ::testing::PrintToString(page_->pageErrors());
  }
  page_.reset();
  home_.reset();
}

nlohmann::json EditorPageTest::defaultPayloadExtras() {
  nlohmann::json extras{{"scale", 1.0}, {"style", ".image img { display: block; width: 100%; }"}};
  extras.update(defaultAnnotationSettings());
  return extras;
}

std::string EditorPageTest::sendCapture(const std::vector<std::uint8_t>& png, double width, double height,
                                        std::uint64_t revision, const nlohmann::json& extra) {
  // A new id per capture lets the waits below ignore events that still belong to an earlier one.
  const std::string generation = Uuid::generate().string();
  const std::string url = "pictova-capture://capture/" + generation;
  // The image has to be registered before loadCapture runs, because the page can request the URL
  // as soon as it has the payload.
  page_->serve(url, png);
  nlohmann::json payload = {{"generationID", generation}, {"outputRevision", revision}, {"imageURL", url},
                            {"width", width}, {"height", height}};
  // Later updates win: defaults over the base fields, then the caller's extras over both. With
  // extra {"style", css} the default style is replaced while scale stays 1.0. The merge is
  // shallow, so a nested object is replaced whole.
  payload.update(defaultPayloadExtras());
  payload.update(extra);
  call("loadCapture", payload);
  generation_ = generation;
  return generation;
}

std::string EditorPageTest::loadCapture(const std::vector<std::uint8_t>& png, double width, double height,
                                        std::uint64_t revision, const nlohmann::json& extra) {
  const std::string generation = sendCapture(png, width, height, revision, extra);
  // Matching on the generation keeps a captureReady of another capture from ending the wait; an
  // event without the field reads as "" and does not match.
  auto ready = page_->waitForEvent("captureReady", [&](const PageEvent& e) {
    return e.payload.value("generationID", "") == generation;
  });
  EXPECT_TRUE(ready) << "no captureReady for " << generation;
  return generation;
}

void EditorPageTest::call(const std::string& function, const nlohmann::json& payload) {
  std::string error;
  // The dumped JSON doubles as a JavaScript literal, so it is pasted in as the argument. The void
  // operator discards whatever the function returns, so the script's result is undefined and not
  // an object or promise.
  auto result = page_->evaluate("void window.PictovaEditor." + function + "(" + payload.dump() + ");", 10.0, &error);
  ASSERT_TRUE(result) << function << ": " << error;
}

nlohmann::json EditorPageTest::evaluate(const std::string& script) {
  std::string error;
  auto result = page_->evaluate(script, 10.0, &error);
  // EXPECT, since ASSERT cannot be used in a function that returns a value. After a failure the
  // caller continues with a null JSON.
  EXPECT_TRUE(result) << script << ": " << error;
  return result.value_or(nlohmann::json());
}

nlohmann::json EditorPageTest::waitForRender(const std::string& generation, std::uint64_t revision) {
  auto event = page_->waitForEvent("renderReady", [&](const PageEvent& e) {
    // A missing revision reads as -1, which does not match the small counting revisions the tests
    // use.
    return e.payload.value("generationID", "") == generation && e.payload.value("outputRevision", -1) == static_cast<std::int64_t>(revision);
  });
  EXPECT_TRUE(event) << "no renderReady for revision " << revision;
  return event ? event->payload : nlohmann::json();
}

nlohmann::json EditorPageTest::exportState() { return evaluate("window.PictovaEditor.exportDocumentState();"); }

// Image points are scaled by the stage's current size: with a 600-wide image on a 300-wide stage,
// x 100 lands 50 pixels from the stage's left edge. The image size is read at call time, so this
// can run before a capture is loaded. The target is looked up again for each pointer event, and a
// press also sends mousedown. A drag from 0 to 100 moves through 20, 40, 60, 80 and 100.
void EditorPageTest::installInputHelpers() {
  evaluate(R"JS(
    window.__test = {
      client(x, y) {
        const stage = document.querySelector('.pv-stage');
        const r = stage.getBoundingClientRect();
        const size = Pictova.editor.imageSize;
        return { x: r.left + (x * r.width) / size.width, y: r.top + (y * r.height) / size.height };
      },
      pointer(type, x, y) {
        const p = this.client(x, y);
        const target = document.elementFromPoint(p.x, p.y) || document.body;
        const down = type === 'pointerdown';
        target.dispatchEvent(new PointerEvent(type, {
          clientX: p.x, clientY: p.y, bubbles: true, cancelable: true, composed: true,
          pointerId: 1, pointerType: 'mouse', isPrimary: true,
          button: type === 'pointermove' ? -1 : 0, buttons: type === 'pointerup' ? 0 : 1,
        }));
        if (down) target.dispatchEvent(new MouseEvent('mousedown', { clientX: p.x, clientY: p.y, bubbles: true, cancelable: true, button: 0, buttons: 1 }));
        return target;
      },
      drag(x1, y1, x2, y2) {
        this.pointer('pointerdown', x1, y1);
        for (let i = 1; i <= 5; i++) this.pointer('pointermove', x1 + ((x2 - x1) * i) / 5, y1 + ((y2 - y1) * i) / 5);
        this.pointer('pointerup', x2, y2);
      },
      key(key, code, modifiers) {
        const target = document.activeElement || document.body;
        const event = new KeyboardEvent('keydown', Object.assign({ key, code, bubbles: true, cancelable: true }, modifiers));
        target.dispatchEvent(event);
        return event.defaultPrevented;
      },
      painted() {
        return new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      },
    };
    true;
  )JS");
}

void EditorPageTest::drag(double x1, double y1, double x2, double y2) {
  evaluate("window.__test.drag(" + std::to_string(x1) + "," + std::to_string(y1) + "," + std::to_string(x2) + "," +
           std::to_string(y2) + ");");
}

void EditorPageTest::click(double x, double y) {
  // The final true becomes the script's result in place of the DOM element that pointer returns.
  evaluate("window.__test.pointer('pointerdown'," + std::to_string(x) + "," + std::to_string(y) +
           "); window.__test.pointer('pointerup'," + std::to_string(x) + "," + std::to_string(y) + "); true;");
}

void EditorPageTest::key(const std::string& key, const std::string& code, const std::string& modifiers) {
  // key and code are quoted and escaped by dump, but modifiers goes in as raw JavaScript and must
  // be an object literal such as {ctrlKey: true}.
  evaluate("window.__test.key(" + nlohmann::json(key).dump() + "," + nlohmann::json(code).dump() + "," + modifiers + ");");
}

void EditorPageTest::settle() {
  bool done = false;
  // The flag is cleared first so that a true left by an earlier settle cannot end this wait. It is
  // set after three nested animation frames and polled from here.
  evaluate("window.__settled = false; window.__test.painted().then(() => { window.__settled = true; }); true;");
  runMainLoopUntil([&] {
    auto result = page_->evaluate("window.__settled === true");
    // get<bool>() throws on other types, so the type is checked first; a failed evaluation just
    // means another poll.
    done = result && result->is_boolean() && result->get<bool>();
    return done;
  }, 10.0);
  EXPECT_TRUE(done) << "the page did not paint";
}

std::vector<std::uint8_t> patternCapture(int width, int height) {
  return makePng(width, height, [&](cairo_t* cr) {
    // Left half: 4-pixel squares of changing colours, so that pixelation visibly averages them.
    for (int y = 0; y < height; y += 4) {
      for (int x = 0; x < width / 2; x += 4) {
        // At x 20, y 8 the index is 5 + 2 = 7, giving red 0.5, green 1.0 and blue 1.
        const int i = x / 4 + y / 4;
        cairo_set_source_rgb(cr, (i % 3) / 2.0, ((i / 3) % 3) / 2.0, ((x / 4) % 2));
        cairo_rectangle(cr, x, y, 4, 4);
        cairo_fill(cr);
      }
    }
    // Right half: black words on white.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 28);
    for (int line = 0; line < 6; ++line) {
      // Baselines run from 60 to 310 in steps of 50. In a capture 240 high the last two, at 260
      // and 310, fall below the edge and just four lines show.
      cairo_move_to(cr, width / 2 + 20, 60 + line * 50);
      cairo_show_text(cr, "Secret 4111");
    }
  });
}

}  // namespace pictova::testing
