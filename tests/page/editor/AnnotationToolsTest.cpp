/*
 * Drives the annotation tools of the editor page with simulated keys, pointer moves and script
 * calls, then checks two results: the events the page sends out and the document it exports. The
 * exported serial counts document changes, so tests use it to tell a real change from one that was
 * refused or had no effect. Tool, selection and text editing are separate states that cancelling
 * leaves one at a time, which is why many tests cancel twice before their next step.
 */
#include <gtest/gtest.h>

#include "EditorPageFixture.h"

namespace pictova::testing {
namespace {

using nlohmann::json;

// The capture is shown at exactly its size, so image points and page pixels match.
class AnnotationToolsTest : public EditorPageTest {
 protected:
  void SetUp() override {
    EditorPageTest::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so it has to be checked
    // here before the page is used.
    if (HasFatalFailure()) return;
    loadCapture(patternCapture(), 600, 400, 1, {{"style", ".image img { display: block; width: 600px; }"}});
    // Drops the events of loading, so that the tests find just those they cause themselves.
    page_->clearEvents();
  }

  // Each call exports the state anew; a list stored earlier does not follow later changes.
  json annotations() { return exportState()["state"]["annotations"]; }

  // The modes reported since the events were last cleared, oldest first, so back() is the current
  // one.
  std::vector<std::string> modes() const {
    std::vector<std::string> result;
    for (const auto& e : page_->events())
      if (e.name == "CHANGE_MODE") result.push_back(e.payload.get<std::string>());
    return result;
  }

  // True when the page had something to cancel. A missing handler evaluates to undefined and so
  // counts as false.
  bool cancel() {
    return evaluate("(function() {\n  return window.HANDLE_CANCEL_OPERATION && window.HANDLE_CANCEL_OPERATION()\n})()") ==
           true;
  }

  void typeText(const std::string& text) {
    // insertText goes to whatever has the focus, so a text must be open for editing. Dumping the
    // string as JSON quotes and escapes it for the script.
    evaluate("document.execCommand('insertText', false, " + json(text).dump() + ");");
  }
};

TEST_F(AnnotationToolsTest, NumberKeysAndCommandsStartToolsAndEscapeLeavesThem) {
  key("1", "Digit1");
  key("2", "Digit2");
  key("3", "Digit3");
  key("4", "Digit4");
  EXPECT_EQ(modes(), (std::vector<std::string>{"add-text", "add-arrow", "redact", "add-shape"}));
  // Going on to the shape tool must also have taken away the redaction tool's mark on the page.
  EXPECT_EQ(evaluate("document.body.classList.contains('redact-mode')"), false);

  // The first cancel leaves the tool; the second finds the page idle and must say so.
  EXPECT_TRUE(cancel());
  EXPECT_EQ(modes().back(), "free");
  EXPECT_FALSE(cancel()) << "nothing left to cancel";

  for (const char* command : {"addTextActivated", "addArrowActivated", "redactActivated", "addShapeActivated"}) {
    evaluate(std::string("ACTIVATE_COMMAND({ ") + command + ": true })");
  }
  const auto all = modes();
  // The list still holds the modes from the keys and the cancel above, so just the last four
  // belong to the commands.
  EXPECT_EQ(std::vector<std::string>(all.end() - 4, all.end()),
            (std::vector<std::string>{"add-text", "add-arrow", "redact", "add-shape"}));

  // The Escape key itself leaves the tool and says it handled the key.
  EXPECT_EQ(evaluate("window.__test.key('Escape', 'Escape', {})"), true);
  EXPECT_EQ(modes().back(), "free");
  // With no tool left, the key must be reported as not handled, so that others can act on it.
  EXPECT_EQ(evaluate("window.__test.key('Escape', 'Escape', {})"), false);
}

TEST_F(AnnotationToolsTest, RepeatingAToolKeyChangesItsDefaultAndReportsIt) {
  // The first press starts the tool, and the second, with the tool already active, moves its
  // default on: from 32 to 48 here.
  key("1", "Digit1");
  key("1", "Digit1");
  auto size = page_->findEvent("TEXT_ANNOTATION_DEFAULT_SIZE_CHANGED");
  ASSERT_TRUE(size);
  EXPECT_EQ(size->payload["fontSize"], 48);

  key("2", "Digit2");
  key("2", "Digit2");
  auto style = page_->findEvent("ARROW_DEFAULT_STYLE_CHANGED");
  ASSERT_TRUE(style);
  EXPECT_EQ(style->payload["arrowStyle"], "right");
  // With Shift the key arrives as "@" while its code is still Digit2, and it steps the weight
  // instead of the style.
  key("@", "Digit2", "{shiftKey: true}");
  auto weight = page_->findEvent("ARROW_DEFAULT_WEIGHT_CHANGED");
  ASSERT_TRUE(weight);
  EXPECT_EQ(weight->payload["arrowWeight"], "large");

  key("3", "Digit3");
  key("3", "Digit3");
  auto mode = page_->findEvent("REDACT_DEFAULT_MODE_CHANGED");
  ASSERT_TRUE(mode);
  EXPECT_EQ(mode->payload["redactMode"], "solid");

  // The new defaults are used by the next annotations.
  drag(100, 100, 200, 150);
  // Redaction was the active tool, so this single press just switches to arrows and leaves their
  // style at "right".
  key("2", "Digit2");
  drag(300, 300, 400, 350);
  json list = annotations();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["redactMode"], "solid");
  EXPECT_EQ(list[1]["arrowStyle"], "right");
  EXPECT_EQ(list[1]["arrowWeight"], "large");
}

TEST_F(AnnotationToolsTest, ArrowsFollowTheDragAndTheDefaults) {
  evaluate("SET_ARROW_DEFAULT_STYLE && SET_ARROW_DEFAULT_STYLE(\"left\")");
  evaluate("SET_ARROW_DEFAULT_WEIGHT && SET_ARROW_DEFAULT_WEIGHT(\"small\")");
  // An unknown style must be ignored: the arrow drawn below still has "left".
  evaluate("SET_ARROW_DEFAULT_STYLE && SET_ARROW_DEFAULT_STYLE(\"sideways\")");
  key("2", "Digit2");
  drag(50, 60, 250, 160);
  json list = annotations();
  ASSERT_EQ(list.size(), 1u);
  const json& arrow = list[0];
  EXPECT_EQ(arrow["type"], "arrow");
  EXPECT_NEAR(arrow["startX"].get<double>(), 50, 1);
  EXPECT_NEAR(arrow["startY"].get<double>(), 60, 1);
  EXPECT_NEAR(arrow["endX"].get<double>(), 250, 1);
  EXPECT_NEAR(arrow["endY"].get<double>(), 160, 1);
  EXPECT_EQ(arrow["arrowStyle"], "left");
  EXPECT_EQ(arrow["arrowWeight"], "small");
  EXPECT_EQ(arrow["color"], "#00ff00");
  // A new annotation is selected as soon as it is drawn, and the event carries its properties, so
  // the receiver need not ask for them.
  auto selected = page_->findEvent("ANNOTATION_SELECTED");
  ASSERT_TRUE(selected);
  EXPECT_EQ(selected->payload["id"], arrow["id"]);
  EXPECT_EQ(selected->payload["type"], "arrow");
  EXPECT_EQ(selected->payload["arrowStyle"], "left");
  EXPECT_EQ(selected->payload["arrowWeight"], "small");
  EXPECT_EQ(selected->payload["color"], "#00ff00");

  // Drawing is not the start of dragging the screenshot out of the window.
  EXPECT_EQ(evaluate("window._PREVENT_DRAG_SCRIPT === true"), true);

  // A click without a drag adds nothing.
  click(400, 300);
  EXPECT_EQ(annotations().size(), 1u);

  // Without a tool, a press on the image may start that drag again.
  evaluate("HANDLE_CANCEL_OPERATION(); HANDLE_CANCEL_OPERATION()");
  // The two cancels left the arrow tool and dropped the arrow's selection; the page gets time to
  // catch up before the next press.
  settle();
  click(500, 350);
  EXPECT_EQ(evaluate("window._PREVENT_DRAG_SCRIPT === false"), true);

  const std::string id = arrow["id"];
  evaluate("window.UPDATE_ARROW_ANNOTATION_STYLE && window.UPDATE_ARROW_ANNOTATION_STYLE(" + json(id).dump() + ", \"right\")");
  evaluate("window.UPDATE_ARROW_ANNOTATION_WEIGHT && window.UPDATE_ARROW_ANNOTATION_WEIGHT(" + json(id).dump() + ", \"large\")");
  evaluate("window.UPDATE_ANNOTATION_COLOR && window.UPDATE_ANNOTATION_COLOR(" + json(id).dump() + ", \"#abcdef\")");
  // This is not a plain colour value, so it must be refused and leave #abcdef in place.
  evaluate("window.UPDATE_ANNOTATION_COLOR && window.UPDATE_ANNOTATION_COLOR(" + json(id).dump() + ", \"red; x\")");
  const json updated = annotations()[0];
  EXPECT_EQ(updated["arrowStyle"], "right");
  EXPECT_EQ(updated["arrowWeight"], "large");
  EXPECT_EQ(updated["color"], "#abcdef");
  // One for drawing the arrow and one each for style, weight and the accepted colour make 4.
  // Selecting, the empty click and the refused colour do not count.
  EXPECT_EQ(exportState()["serial"], 4);
}

TEST_F(AnnotationToolsTest, ShapesCycleThroughTheirTypesAndLinesKeepTheirDirection) {
  // This press starts the tool with the rectangle. Each later press of 4 comes while the tool is
  // active and steps to the next type: rounded, oval, then line.
  key("4", "Digit4");
  drag(20, 20, 120, 80);
  key("4", "Digit4");
  drag(150, 20, 250, 80);
  key("4", "Digit4");
  drag(280, 20, 380, 80);
  key("4", "Digit4");
  drag(500, 20, 420, 120);  // a line drawn towards the lower left
  json list = annotations();
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0]["shapeType"], "rectangle");
  EXPECT_EQ(list[1]["shapeType"], "rounded");
  EXPECT_EQ(list[2]["shapeType"], "oval");
  EXPECT_EQ(list[3]["shapeType"], "line");
  EXPECT_NEAR(list[0]["width"].get<double>(), 100, 1);
  EXPECT_NEAR(list[0]["height"].get<double>(), 60, 1);
  EXPECT_EQ(list[0]["color"], "#0000ff");
  // A line keeps its ends in the order drawn, while x and width describe the box around it: from
  // 500 to 420 gives x 420 and width 80.
  const json& line = list[3];
  EXPECT_NEAR(line["startX"].get<double>(), 500, 1);
  EXPECT_NEAR(line["endX"].get<double>(), 420, 1);
  EXPECT_NEAR(line["x"].get<double>(), 420, 1);
  EXPECT_NEAR(line["width"].get<double>(), 80, 1);
  settle();
  // The page held one oval, so both ellipse elements belong to that single shape.
  EXPECT_EQ(evaluate("document.querySelectorAll('svg.pv-shape ellipse').length"), 2);
}

TEST_F(AnnotationToolsTest, TextIsTypedInPlaceAndEditedAgainWithADoubleClick) {
  key("1", "Digit1");
  // A click with the text tool opens an empty, focused text at that point.
  click(100, 100);
  EXPECT_EQ(evaluate("document.activeElement.classList.contains('pv-text')"), true);
  // Nothing is in the document until something is typed.
  EXPECT_EQ(annotations().size(), 0u);
  typeText("Hello");
  json list = annotations();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["text"], "Hello");
  EXPECT_EQ(list[0]["fontSize"], 32);
  EXPECT_EQ(list[0]["color"], "#ff0000");
  EXPECT_NEAR(list[0]["x"].get<double>(), 100, 1);
  // Typing counts as a change of the document, even while the text is still being edited.
  EXPECT_GT(exportState()["serial"].get<int>(), 0);

  EXPECT_TRUE(cancel()) << "Escape ends the editing first";
  EXPECT_EQ(evaluate("document.querySelector('.pv-text').isContentEditable"), false);
  EXPECT_TRUE(cancel()) << "then leaves the tool";
  EXPECT_EQ(modes().back(), "free");

  evaluate("document.querySelector('.pv-text').dispatchEvent(new MouseEvent('dblclick', {bubbles: true})); true");
  EXPECT_EQ(evaluate("document.querySelector('.pv-text').isContentEditable"), true);
  EXPECT_FALSE(page_->findEvent("dblclick")) << "a double-click on an annotation does not copy";
  typeText(" world");
  // The typed words land after the old ones, so reopening a text must put the caret at its end.
  EXPECT_EQ(annotations()[0]["text"], "Hello world");
  // One editing session is one undo step.
  evaluate("HANDLE_CANCEL_OPERATION()");
  key("z", "KeyZ", "{ctrlKey: true}");
  // The undo takes back all of " world" at once and stops at the text as the first session left
  // it.
  EXPECT_EQ(annotations()[0]["text"], "Hello");

  // Sizes from the editor are limited to 8..256.
  const std::string id = annotations()[0]["id"];
  evaluate("window.UPDATE_TEXT_ANNOTATION_SIZE && window.UPDATE_TEXT_ANNOTATION_SIZE(" + json(id).dump() + ", 300)");
  // 300 is above the upper limit and becomes 256.
  EXPECT_EQ(annotations()[0]["fontSize"], 256);
  evaluate("window.SET_TEXT_ANNOTATION_DEFAULT_SIZE && window.SET_TEXT_ANNOTATION_DEFAULT_SIZE(3)");
  key("1", "Digit1");
  click(300, 300);
  typeText("x");
  // The default of 3 is below the lower limit, so the new text gets 8.
  EXPECT_EQ(annotations()[1]["fontSize"], 8);

  // A text left empty disappears without changing the document.
  const int serial = exportState()["serial"];
  // Ends the editing of "x" but keeps the tool, so the click below opens another text. Nothing is
  // typed there, and the next cancel must remove it.
  evaluate("HANDLE_CANCEL_OPERATION()");
  click(200, 350);
  evaluate("HANDLE_CANCEL_OPERATION()");
  EXPECT_EQ(annotations().size(), 2u);
  EXPECT_EQ(exportState()["serial"], serial);
}

TEST_F(AnnotationToolsTest, SelectionMovesResizesNudgesAndDeletes) {
  key("4", "Digit4");
  drag(100, 100, 200, 160);
  EXPECT_TRUE(cancel()) << "leaves the tool, the new shape stays selected";
  EXPECT_TRUE(cancel()) << "drops the selection";
  EXPECT_TRUE(page_->findEvent("ANNOTATION_DESELECTED"));
  // Without this, the search below would find the selection event from drawing the shape instead
  // of the one from pressing it.
  page_->clearEvents();
  settle();  // the handles of the old selection are gone

  // Press on the outline and drag it.
  drag(100, 130, 150, 180);
  // The shape spans 100 to 200 across and 100 to 160 down, so (100, 130) lies on its left edge.
  // Moving by 50 both ways takes its corner to (150, 150).
  auto selected = page_->findEvent("ANNOTATION_SELECTED");
  ASSERT_TRUE(selected);
  EXPECT_EQ(selected->payload["type"], "shape");
  json shape = annotations()[0];
  EXPECT_NEAR(shape["x"].get<double>(), 150, 1);
  EXPECT_NEAR(shape["y"].get<double>(), 150, 1);
  settle();
  EXPECT_EQ(evaluate("document.querySelectorAll('.pv-handle').length"), 8);

  // The lower right handle.
  drag(250, 210, 300, 260);
  // The handle sat at (250, 210), the shape's lower right corner. Dragging it by 50 both ways
  // makes 100x60 into 150x110 and leaves the upper left corner in place.
  shape = annotations()[0];
  EXPECT_NEAR(shape["x"].get<double>(), 150, 1);
  EXPECT_NEAR(shape["width"].get<double>(), 150, 1);
  EXPECT_NEAR(shape["height"].get<double>(), 110, 1);

  // The position is known just to within a pixel after the drags, so it is read back to let the
  // nudges be checked exactly: 1 for an arrow key, 10 with Shift.
  const double x = shape["x"];
  const double y = shape["y"];
  key("ArrowRight", "ArrowRight");
  key("ArrowDown", "ArrowDown", "{shiftKey: true}");
  shape = annotations()[0];
  EXPECT_DOUBLE_EQ(shape["x"].get<double>(), x + 1);
  EXPECT_DOUBLE_EQ(shape["y"].get<double>(), y + 10);

  // Deleting the selected shape must also report that the selection is gone. The events were
  // cleared after the earlier deselection, so the one found below comes from here.
  key("Delete", "Delete");
  EXPECT_EQ(annotations().size(), 0u);
  EXPECT_TRUE(page_->findEvent("ANNOTATION_DESELECTED"));

  // Backspace removes a selection too; with nothing selected the key is left alone.
  key("4", "Digit4");
  drag(100, 100, 200, 160);
  // The shape just drawn is still selected, so the key is handled, although the tool is active as
  // well.
  EXPECT_EQ(evaluate("window.__test.key('Backspace', 'Backspace', {})"), true);
  EXPECT_EQ(annotations().size(), 0u);
  EXPECT_EQ(evaluate("window.__test.key('Backspace', 'Backspace', {})"), false);
}

TEST_F(AnnotationToolsTest, UndoAndRedoWalkTheDocumentAndEachStepIsAChange) {
  key("4", "Digit4");
  drag(20, 20, 120, 80);
  // The tool stays active after a drag, so a second shape needs no further key press.
  drag(200, 20, 300, 80);
  EXPECT_EQ(annotations().size(), 2u);
  EXPECT_EQ(exportState()["serial"], 2);
  key("z", "KeyZ", "{ctrlKey: true}");
  EXPECT_EQ(annotations().size(), 1u);
  key("z", "KeyZ", "{ctrlKey: true}");
  EXPECT_EQ(annotations().size(), 0u);
  // With nothing left to undo, this must neither fail nor advance the serial.
  key("z", "KeyZ", "{ctrlKey: true}");
  EXPECT_EQ(annotations().size(), 0u);
  key("Z", "KeyZ", "{ctrlKey: true, shiftKey: true}");
  EXPECT_EQ(annotations().size(), 1u);
  // Two shapes, two undos and one redo make 5: undoing and redoing move the serial forward, and
  // the undo that found nothing does not count.
  EXPECT_EQ(exportState()["serial"], 5);
  // A new change drops what could have been redone.
  drag(20, 200, 120, 280);
  // The shape just drawn emptied the redo list, so this does nothing: there are still two shapes,
  // and the drawing was change 6.
  key("Z", "KeyZ", "{ctrlKey: true, shiftKey: true}");
  EXPECT_EQ(annotations().size(), 2u);
  auto last = page_->findEvent("documentChanged", [](const PageEvent& e) { return e.payload["serial"] == 6; });
  EXPECT_TRUE(last);
}

TEST_F(AnnotationToolsTest, TheRedactionToolHighlightsAndCoversRecognisedWords) {
  const std::string generation = generation_;
  // "Secret" on the first text line, in bottom-left coordinates.
  call("updateOCR", {{"generationID", generation}, {"outputRevision", 2}, {"redactRects", json::array()},
                     {"textRects", json::array({{{"x", 320}, {"y", 330}, {"width", 100}, {"height", 30}}})}});
  // The words have to be in the rendered page before the pointer can find one.
  waitForRender(generation, 2);
  key("3", "Digit3");
  EXPECT_EQ(evaluate("document.body.classList.contains('redact-mode')"), true);
  // The word covers 320 to 420 across and 40 to 70 down in page coordinates, so this point is
  // inside it.
  evaluate("window.__test.pointer('pointermove', 350, 55); true");
  settle();
  EXPECT_EQ(evaluate("document.querySelector('.pv-word-highlight').hidden"), false);
  // The rectangle counts from the bottom of a 400 pixel high image, so its top is 400 - 330 - 30 =
  // 40.
  EXPECT_EQ(evaluate("document.querySelector('.pv-word-highlight').style.top"), "40px");
  evaluate("window.__test.pointer('pointermove', 350, 200); true");
  settle();
  EXPECT_EQ(evaluate("document.querySelector('.pv-word-highlight').hidden"), true);

  click(350, 55);
  json list = annotations();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["type"], "redact");
  // The box covers the word with one pixel to spare on every side: 320 and 40 become 319 and 39,
  // and 100x30 becomes 102x32.
  EXPECT_EQ(list[0]["x"], 319);
  EXPECT_EQ(list[0]["y"], 39);
  EXPECT_EQ(list[0]["width"], 102);
  EXPECT_EQ(list[0]["height"], 32);
  EXPECT_EQ(list[0]["redactMode"], "pixelate");
  // A click beside any word adds nothing; a drag adds a box.
  click(100, 300);
  EXPECT_EQ(annotations().size(), 1u);
  drag(20, 300, 120, 350);
  EXPECT_EQ(annotations().size(), 2u);

  // Recolouring every redaction at once, and the mode of one.
  evaluate("window.UPDATE_ANNOTATION_COLORS_BY_TYPE && window.UPDATE_ANNOTATION_COLORS_BY_TYPE(\"redact\", \"#112233\")");
  const std::string id = annotations()[0]["id"];
  evaluate("window.UPDATE_REDACT_ANNOTATION_MODE && window.UPDATE_REDACT_ANNOTATION_MODE(" + json(id).dump() + ", \"solid\")");
  list = annotations();
  EXPECT_EQ(list[0]["color"], "#112233");
  EXPECT_EQ(list[1]["color"], "#112233");
  EXPECT_EQ(list[0]["redactMode"], "solid");
  // The mode was changed by id, so the second redaction keeps its own, although the colour change
  // by type reached both.
  EXPECT_EQ(list[1]["redactMode"], "pixelate");
}

TEST_F(AnnotationToolsTest, DoubleClicksCopyOnlyFromTheBackgroundOrAnIdleImage) {
  // The event has to bubble, as a real double-click does, to reach listeners on the elements
  // around the target.
  auto dblclickOn = [&](const std::string& selector) {
    evaluate("document.querySelector(" + json(selector).dump() +
             ").dispatchEvent(new MouseEvent('dblclick', {bubbles: true})); true");
  };
  // The background counts as a place to copy from, and so does the image below while no tool is
  // active.
  dblclickOn("#target");
  EXPECT_EQ(page_->countEvents("dblclick"), 1u);
  dblclickOn(".image img");
  EXPECT_EQ(page_->countEvents("dblclick"), 2u);
  key("3", "Digit3");
  dblclickOn(".image img");
  EXPECT_EQ(page_->countEvents("dblclick"), 2u) << "not while redacting";
  key("4", "Digit4");
  drag(20, 20, 120, 80);
  // Leaves the tool and then drops the new shape's selection, so that if the next double-click is
  // ignored, the annotation is the reason and not an active tool.
  evaluate("HANDLE_CANCEL_OPERATION(); HANDLE_CANCEL_OPERATION()");
  settle();
  dblclickOn("svg.pv-shape .pv-stroke");
  EXPECT_EQ(page_->countEvents("dblclick"), 2u) << "not on an annotation";
  dblclickOn("#target");
  // The background still copies with an annotation present, so the two refusals above did not
  // switch copying off for good.
  EXPECT_EQ(page_->countEvents("dblclick"), 3u);
}

}  // namespace
}  // namespace pictova::testing
