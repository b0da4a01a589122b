/*
 * Drives the editor page through window.PictovaEditor and checks the named events it sends back,
 * looking them up by name, payload and position in the event log. The usual path is to load a
 * capture under a generation ID, ask for numbered output revisions and compare the document serial
 * reported with each. The generation ties a message to one capture, the revision numbers the
 * requests of the host, and the serial moves when the annotations change. findEvent sees just what
 * has already arrived while waitForEvent lets the page run on, so a check that something did not
 * happen needs an earlier wait that proves the page got that far.
 */
#include <gtest/gtest.h>
#include <glib.h>

#include "EditorPageFixture.h"

namespace pictova::testing {
namespace {

using nlohmann::json;

// The is_object test has to come first, because value() throws on a payload that is not an object,
// such as null. An object without the key yields "" and so matches no real generation.
bool isGeneration(const PageEvent& e, const std::string& generation) {
  return e.payload.is_object() && e.payload.value("generationID", "") == generation;
}

// A document with one annotation of each type, in the exported key order.
json sampleState(std::uint64_t serial) {
  // The serial is spliced in between two raw strings. The values include forms that a round trip
  // could lose: the fraction in endX 200.5, a line break inside a text, a line drawn from right to
  // left (startX 400, endX 300, while its box starts at x 300), and one redaction without an angle
  // beside one with angle 0.
  return json::parse(R"({"version":1,"documentSerial":)" + std::to_string(serial) + R"(,
    "canvasRect":{"x":0,"y":0,"width":600,"height":400},
    "imageRect":{"x":0,"y":0,"width":600,"height":400},
    "imageSize":{"width":600,"height":400},
    "annotations":[
      {"id":"arrow-1","type":"arrow","color":"#00ff00","zIndex":1,"startX":20,"startY":30,"endX":200.5,"endY":120,"arrowStyle":"left","arrowWeight":"large"},
      {"id":"text-1","type":"text","color":"#ff0000","zIndex":2,"x":40,"y":200,"text":"Hello\nworld","fontSize":24},
      {"id":"shape-1","type":"shape","color":"#0000ff","zIndex":3,"x":300,"y":40,"width":120,"height":80,"shapeType":"rounded"},
      {"id":"shape-2","type":"shape","color":"#0000ff","zIndex":4,"x":300,"y":200,"width":100,"height":50,"startX":400,"startY":200,"endX":300,"endY":250,"shapeType":"line"},
      {"id":"redact-1","type":"redact","color":"#000000","zIndex":5,"x":10,"y":300,"width":150,"height":60,"redactMode":"pixelate"},
      {"id":"redact-2","type":"redact","color":"#123456","zIndex":6,"x":320,"y":300,"width":150,"height":60,"angle":0,"redactMode":"solid"}
    ]})");
}

// JSON text is also a valid JavaScript expression, so the state is pasted in unquoted. The leading
// void makes the script's value undefined, which evaluate() returns as JSON null; ASSERT_TRUE on
// that result therefore shows that the script ran without throwing, not that the document was
// accepted.
std::string restoreScript(const std::string& generation, std::uint64_t revision, const std::string& stateJson) {
  // The exact text the editor sends.
  return "void window.PictovaEditor.restoreDocumentState({\n  generationID: '" + generation +
         "',\n  outputRevision: " + std::to_string(revision) + ",\n  state: " + stateJson + "\n});";
}

TEST_F(EditorPageTest, EditorReadyEchoesTheShellGenerationAndTheCaptureIsConfirmed) {
  // findEvent does not wait, so editorReady must already be in the log when the test body starts.
  auto ready = page_->findEvent("editorReady");
  ASSERT_TRUE(ready);
  EXPECT_EQ(ready->payload.value("shellGenerationID", ""), shellGeneration_);

  // Starting at revision 7 rather than 1 shows that the page echoes the number it was given and
  // does not count by itself.
  const std::string generation = loadCapture(patternCapture(), 600, 400, 7);
  auto decoded = page_->findEvent("webImageDecoded");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->payload["generationID"], generation);
  auto captured = page_->findEvent("captureReady");
  ASSERT_TRUE(captured);
  EXPECT_EQ(captured->payload["generationID"], generation);
  EXPECT_EQ(captured->payload["outputRevision"], 7);
  // Nothing was drawn and no sensitive text was recognised, so the document is still at serial 0.
  // Recognised rectangles in the load would make it 1, as a later test shows.
  EXPECT_EQ(captured->payload["documentSerial"], 0);
  EXPECT_EQ(page_->requestCount("pictova-capture://capture/" + generation), 1);

  auto version = evaluate("window.PictovaEditor.currentDocumentVersion();");
  EXPECT_EQ(version["generationID"], generation);
  EXPECT_EQ(version["outputRevision"], 7);
  EXPECT_EQ(version["documentSerial"], 0);

  // Nothing but the page's own files and the capture was requested.
  const std::string resources = "file://" + PageHarness::resourceDirectory() + "/";
  for (const auto& uri : page_->requestedURIs()) {
    // rfind with position 0 compares just the start of the string, so this is a prefix test. The
    // resource path ends in a slash to keep a sibling directory with a longer name from matching.
    const bool own = uri.rfind(resources, 0) == 0 || uri.rfind("pictova-capture://capture/", 0) == 0;
    EXPECT_TRUE(own) << uri;
  }
}

TEST_F(EditorPageTest, EveryRevisionIsConfirmedWithItsGenerationAndTheShownSerial) {
  const std::string generation = loadCapture(patternCapture(), 600, 400, 1);
  // The capture is 600 wide, so a measured width of 300 can be put down to this style.
  call("updateStyle", {{"generationID", generation}, {"outputRevision", 2},
                       {"style", ".image img { display: block; width: 300px; } .background { padding: 37px; }"},
                       {"watermark", "<b>mine</b>"}});
  auto render = waitForRender(generation, 2);
  // Style and watermark are not part of the document: the revision moves to 2 while the serial
  // stays at 0.
  EXPECT_EQ(render["documentSerial"], 0);
  // The style is in force and the watermark is text, not markup.
  EXPECT_EQ(evaluate("document.querySelector('.image img').getBoundingClientRect().width"), 300);
  // The tags must come back literally in textContent, and no b element may exist, or the watermark
  // was parsed as HTML.
  EXPECT_EQ(evaluate("document.getElementById('watermark').textContent"), "<b>mine</b>");
  EXPECT_EQ(evaluate("document.querySelectorAll('#watermark b').length"), 0);

  page_->evaluate(
      "void window.PictovaEditor.waitForRender({\n  generationID: '" + generation + "',\n  outputRevision: 3\n});");
  waitForRender(generation, 3);
  EXPECT_EQ(evaluate("window.PictovaEditor.currentDocumentVersion().outputRevision"), 3);

  // Calls for another generation change nothing and are not confirmed.
  const std::string other = Uuid::generate().string();
  // The foreign call is sent before the valid one for revision 5. Once 5 is confirmed the page has
  // had its chance to answer the foreign call too, which is what gives the missing event below its
  // meaning. Its empty style would also have undone the width of 300.
  call("updateStyle", {{"generationID", other}, {"outputRevision", 4}, {"style", ""}, {"watermark", ""}});
  call("waitForRender", {{"generationID", generation}, {"outputRevision", 5}});
  waitForRender(generation, 5);
  EXPECT_FALSE(page_->findEvent("renderReady", [&](const PageEvent& e) { return isGeneration(e, other); }));
  EXPECT_EQ(evaluate("document.querySelector('.image img').getBoundingClientRect().width"), 300);

  // Revisions are confirmed in the order they were requested.
  std::vector<int> order;
  for (const auto& e : page_->events())
    if (e.name == "renderReady") order.push_back(e.payload["outputRevision"].get<int>());
  // Comparing the whole list also shows that nothing was confirmed twice, that 4 is absent, and
  // that revision 1, confirmed by captureReady, got no renderReady of its own.
  EXPECT_EQ(order, (std::vector<int>{2, 3, 5}));
}

TEST_F(EditorPageTest, AConfirmedRevisionShowsItsStyleBackground) {
  const std::string generation = loadCapture(patternCapture(), 600, 400, 1);
  // One flat colour keeps the expected pixel the same however the picture is scaled to cover the
  // area.
  const std::vector<std::uint8_t> red = makePng(64, 64, [](cairo_t* cr) {
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_paint(cr);
  });
  // The encoded text is a GLib allocation. It is copied into the style string before g_free
  // releases it.
  char* base64 = g_base64_encode(red.data(), red.size());
  const std::string style = "body { margin: 0; } .background { position: absolute; width: 1000px; height: 700px; "
                            "padding: 100px; background-image: url(\"data:image/png;base64," + std::string(base64) +
                            "\"); background-size: cover; } .image img { display: block; width: 600px; }";
  g_free(base64);
  call("updateStyle", {{"generationID", generation}, {"outputRevision", 2}, {"style", style}, {"watermark", ""}});
  waitForRender(generation, 2);
  // The snapshot is taken right after the confirmation with no extra delay, because renderReady
  // must mean that the revision is already painted.
  auto snapshot = page_->snapshot();
  ASSERT_TRUE(snapshot);
  // With no body margin and 100px of padding, the point (30, 30) shows the background; the capture
  // itself begins further in.
  const auto corner = snapshot->at(30, 30);
  EXPECT_TRUE(corner.r == 255 && corner.g == 0 && corner.b == 0)
      << int(corner.r) << "," << int(corner.g) << "," << int(corner.b);
}

// The editor gives a capture little time to be shown, and a background picture may take long to
// arrive (a large wallpaper). The capture is confirmed as soon as it is shown; its revision is
// confirmed as painted only once the picture is in, and until then the page does not claim to
// show that revision.
TEST_F(EditorPageTest, TheCaptureIsConfirmedWithoutWaitingForTheStylesPictures) {
  // The picture gets a URL of the capture scheme because the harness can hold back only requests
  // that pass through its own handler. A data URL, as in the test above, could not be delayed.
  const std::string background = "pictova-capture://capture/" + Uuid::generate().string();
  page_->serve(background, makePng(64, 64, [](cairo_t* cr) {
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_paint(cr);
  }));
  // Holding has to start before the load, since a request that was already answered can no longer
  // be delayed.
  page_->hold(background);
  // The page stops waiting for a picture after a few seconds; here it must wait however slow
  // the machine is, so that only the order of events decides.
  evaluate("Pictova.StylePictures.waitLimitMs = 3600000; true;");
  const std::string style = "body { margin: 0; } .background { position: absolute; width: 1000px; height: 700px; "
                            "padding: 100px; background-image: url(\"" + background + "\"); background-size: cover; } "
                            ".image img { display: block; width: 600px; }";
  const std::string generation = loadCapture(patternCapture(), 600, 400, 1, {{"style", style}});
  // The picture is still held at this point, so a page that made the capture wait for it could not
  // have sent captureReady.
  ASSERT_TRUE(page_->findEvent("captureReady"));
  // Which revision the page names before the first one is painted is left open; it just must not
  // be 1 yet.
  EXPECT_NE(evaluate("window.PictovaEditor.currentDocumentVersion().outputRevision"), 1);
  EXPECT_FALSE(page_->findEvent("renderReady"));
  // The number of fetches is left open, but zero would mean that the hold delayed nothing and that
  // the checks above prove nothing.
  EXPECT_GE(page_->requestCount(background), 1) << "the picture was asked for";

  // From here the only thing that changes is the arrival of the picture, so the confirmation that
  // follows can be put down to it.
  page_->release(background);
  EXPECT_EQ(waitForRender(generation, 1)["documentSerial"], 0);
  EXPECT_EQ(evaluate("window.PictovaEditor.currentDocumentVersion().outputRevision"), 1);
  auto snapshot = page_->snapshot();
  ASSERT_TRUE(snapshot);
  const auto corner = snapshot->at(30, 30);
  EXPECT_TRUE(corner.r == 255 && corner.g == 0 && corner.b == 0)
      << int(corner.r) << "," << int(corner.g) << "," << int(corner.b);
}

TEST_F(EditorPageTest, RevisionsRequestedWhileTheImageLoadsAreConfirmedAfterTheCapture) {
  const std::string generation = sendCapture(patternCapture(), 600, 400, 1);
  // This goes out with no wait for captureReady in between, so the page has to keep the request
  // until the image is in.
  call("updateStyle", {{"generationID", generation}, {"outputRevision", 2}, {"style", ""}, {"watermark", ""}});
  waitForRender(generation, 2);
  std::vector<std::string> names;
  for (const auto& e : page_->events())
    if (e.name == "captureReady" || e.name == "renderReady") names.push_back(e.name);
  // The full list must match: the capture first, then a single renderReady for revision 2 and none
  // for revision 1.
  EXPECT_EQ(names, (std::vector<std::string>{"captureReady", "renderReady"}));
}

TEST_F(EditorPageTest, ANewCaptureReplacesAnOlderOneStillLoading) {
  const std::string first = sendCapture(patternCapture(), 600, 400, 1);
  // The second capture has another size, so the exported image width of 300 tells whose document
  // the page holds.
  const std::string second = loadCapture(patternCapture(300, 200), 300, 200, 2);
  // Gives a late confirmation of the first capture time to turn up. Without this pause the check
  // below could pass merely because the event had not come yet.
  runMainLoopFor(0.3);
  EXPECT_FALSE(page_->findEvent("captureReady", [&](const PageEvent& e) { return isGeneration(e, first); }));
  EXPECT_EQ(evaluate("window.PictovaEditor.exportDocumentState().state.imageSize.width"), 300);
  EXPECT_EQ(evaluate("window.PictovaEditor.exportDocumentState().generationID"), second);
}

TEST_F(EditorPageTest, SerialGrowsWithEveryChangeAndIsReported) {
  const std::string generation = loadCapture(patternCapture(), 600, 400, 1);
  key("2", "Digit2");
  // A whole drag counts as one change: the first documentChanged already carries serial 1, and the
  // state reported with it holds one annotation.
  drag(50, 50, 250, 150);
  auto changed = page_->waitForEvent("documentChanged");
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->payload["generationID"], generation);
  EXPECT_EQ(changed->payload["serial"], 1);
  // Looked up without waiting, so outputChanged must be in the log by the time documentChanged is
  // noticed. The same goes for the state snapshot below.
  auto output = page_->findEvent("outputChanged");
  ASSERT_TRUE(output);
  EXPECT_EQ(output->payload["documentSerial"], 1);
  // The state of the change (the first one reported is that of the capture, serial 0).
  auto snapshot = page_->findEvent("documentStateSnapshot", [](const PageEvent& e) { return e.payload["serial"] != 0; });
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->payload["serial"], 1);
  EXPECT_EQ(snapshot->payload["state"]["documentSerial"], 1);
  EXPECT_EQ(snapshot->payload["state"]["annotations"].size(), 1u);

  // Revision and serial move independently: this is the second revision of the capture, showing
  // the document after its first change.
  call("waitForRender", {{"generationID", generation}, {"outputRevision", 2}});
  EXPECT_EQ(waitForRender(generation, 2)["documentSerial"], 1);

  // This drag stays below the first one, which ended at y 150, and needs no new key press. It
  // takes the serial from 1 to 2.
  drag(60, 200, 260, 300);
  ASSERT_TRUE(page_->waitForEvent("documentChanged", [](const PageEvent& e) { return e.payload["serial"] == 2; }));
  auto exported = exportState();
  EXPECT_EQ(exported["generationID"], generation);
  EXPECT_EQ(exported["serial"], 2);
  EXPECT_EQ(exported["state"]["documentSerial"], 2);
  // The exported state follows the document itself, while currentDocumentVersion speaks of what is
  // shown, so the page gets time to catch up before the two are compared.
  settle();
  EXPECT_EQ(evaluate("window.PictovaEditor.currentDocumentVersion().documentSerial"), 2);
}

// The editor takes its output image only together with a document state of the same serial, so
// the page reports its state with the capture's confirmation (just ahead of it, so that the
// editor has it when it completes the load), even with nothing edited, and again for every new
// serial: recognised text applied, a document restored.
TEST_F(EditorPageTest, TheDocumentStateIsReportedOnceTheCaptureIsShownAndWithEveryNewSerial) {
  // Gives the index of the first match in order of arrival, or -1 when there is none.
  auto positionOf = [&](const std::string& name, const std::function<bool(const PageEvent&)>& accept) {
    const auto& events = page_->events();
    for (std::size_t i = 0; i < events.size(); ++i)
      if (events[i].name == name && accept(events[i])) return static_cast<long>(i);
    return -1L;
  };
  // A snapshot without a serial reads as -1 and matches nothing. The failure is reported with
  // EXPECT because a fatal assertion cannot be used in a function that returns a value; the
  // stand-by object with an empty annotation list lets the caller's lookups go on without
  // throwing.
  auto stateWithSerial = [&](std::uint64_t serial, std::size_t from) {
    auto found = page_->waitForEvent(
        "documentStateSnapshot", [&](const PageEvent& e) { return e.payload.value("serial", -1) == static_cast<long>(serial); },
        10.0, from);
    EXPECT_TRUE(found) << "no document state with serial " << serial;
    return found ? found->payload : json{{"state", {{"annotations", json::array()}}}};
  };

  const std::string generation = loadCapture(patternCapture(), 600, 400, 1);
  auto ready = page_->findEvent("captureReady");
  ASSERT_TRUE(ready);
  // The search starts at 0 because this state arrives before captureReady, which is already in the
  // log.
  json plain = stateWithSerial(ready->payload["documentSerial"].get<std::uint64_t>(), 0);
  EXPECT_EQ(plain["generationID"], generation);
  EXPECT_EQ(plain["state"]["documentSerial"], ready->payload["documentSerial"]);
  EXPECT_EQ(plain["state"]["annotations"].size(), 0u);
  // The state must sit directly before captureReady with no event between them. A missing state
  // would give -1 here, but the lookup above has already established that there is one.
  EXPECT_EQ(positionOf("documentStateSnapshot", [](const PageEvent&) { return true; }) + 1,
            positionOf("captureReady", [](const PageEvent&) { return true; }));

  // Marks the end of the log before the call, so that the search further down cannot be satisfied
  // by an older report.
  std::size_t from = page_->events().size();
  const json rects = json::array({{{"x", 320}, {"y", 300}, {"width", 160}, {"height", 30}}});
  call("updateOCR", {{"generationID", generation}, {"outputRevision", 2}, {"redactRects", rects}, {"textRects", json::array()}});
  EXPECT_EQ(waitForRender(generation, 2)["documentSerial"], 1);
  json recognised = stateWithSerial(1, from);
  EXPECT_EQ(recognised["state"]["annotations"].size(), 1u);

  from = page_->events().size();
  // A restore takes over the serial stored in the document, 41, instead of counting on from 1 to
  // 2. It also replaces the annotations: 6 are expected, not 7 with the recognised one.
  ASSERT_TRUE(page_->evaluate(restoreScript(generation, 3, sampleState(41).dump())));
  waitForRender(generation, 3);
  EXPECT_EQ(stateWithSerial(41, from)["state"]["annotations"].size(), 6u);
}

TEST_F(EditorPageTest, RestoreExportRestoreGivesTheSameDocument) {
  // The style fixes the shown width at 600, which gives the exported imageRect a known value to be
  // compared with.
  const std::string generation = loadCapture(patternCapture(), 600, 400, 1,
                                             {{"style", ".image img { display: block; width: 600px; }"}});
  const json state = sampleState(41);
  ASSERT_TRUE(page_->evaluate(restoreScript(generation, 2, state.dump())));
  auto render = waitForRender(generation, 2);
  EXPECT_EQ(render["documentSerial"], 41);
  EXPECT_FALSE(page_->findEvent("restorationFailed"));

  const json first = exportState();
  EXPECT_EQ(first["generationID"], generation);
  EXPECT_EQ(first["serial"], 41);
  // nlohmann::json sorts object keys, so the key order in the page's export does not matter here,
  // but the order of the annotations does. Comparing text also tells 20 from 20.0, and an angle
  // that was added or dropped would show.
  EXPECT_EQ(first["state"]["annotations"].dump(), state["annotations"].dump());
  EXPECT_EQ(first["state"]["imageSize"], state["imageSize"]);
  EXPECT_EQ(first["state"]["imageRect"]["width"], 600);

  // The second round starts from the page's own export, so whatever the page filled in or measured
  // itself has to come back unchanged.
  ASSERT_TRUE(page_->evaluate(restoreScript(generation, 3, first["state"].dump())));
  waitForRender(generation, 3);
  const json second = exportState();
  // The whole payload is compared. It can be equal although the revision went from 2 to 3, because
  // the revision is not part of an export.
  EXPECT_EQ(second.dump(), first.dump());
  // A restored document is shown, not only stored.
  EXPECT_EQ(evaluate("document.querySelectorAll('.pv-annotations > .pv-ann').length"), 6);
  EXPECT_EQ(evaluate("document.querySelector('.pv-text').textContent"), "Hello\nworld");
}

TEST_F(EditorPageTest, InvalidDocumentsAreRejectedAndLeaveTheDocumentAlone) {
  const std::string generation = loadCapture(patternCapture(), 600, 400, 1);
  // The baseline is a document with six annotations and serial 5 rather than an empty one, so that
  // a partly applied restore would show up in the export.
  ASSERT_TRUE(page_->evaluate(restoreScript(generation, 2, sampleState(5).dump())));
  waitForRender(generation, 2);
  const json before = exportState();

  // One way to spoil a valid state: change edits a fresh sample in place, and name labels the
  // failure output.
  struct Case {
    const char* name;
    std::function<void(json&)> change;
  };
  // The indexes refer to sampleState: 0 is the arrow, 1 the text and 2 the rounded shape. Some
  // entries are wrong in themselves, others only in context: the id repeats that of annotation 0,
  // and the width of 601 does not fit the loaded capture of 600.
  const std::vector<Case> cases = {
      {"version 2", [](json& s) { s["version"] = 2; }},
      {"duplicate id", [](json& s) { s["annotations"][1]["id"] = "arrow-1"; }},
      {"text without fontSize", [](json& s) { s["annotations"][1].erase("fontSize"); }},
      {"fontSize 600", [](json& s) { s["annotations"][1]["fontSize"] = 600; }},
      {"shape type star", [](json& s) { s["annotations"][2]["shapeType"] = "star"; }},
      {"coordinate 2e7", [](json& s) { s["annotations"][2]["x"] = 2e7; }},
      {"arrow without weight", [](json& s) { s["annotations"][0].erase("arrowWeight"); }},
      {"empty image rect", [](json& s) { s["imageRect"]["width"] = 0; }},
      {"string serial", [](json& s) { s["documentSerial"] = "5"; }},
      {"1001 annotations",
       [](json& s) {
         // The ids run from r0 to r1000 without repeats, so the rule against duplicates cannot be
         // what refuses this list.
         s["annotations"] = json::array();
         for (int i = 0; i < 1001; ++i)
           s["annotations"].push_back({{"id", "r" + std::to_string(i)}, {"type", "redact"}, {"zIndex", i}, {"x", 0},
                                       {"y", 0}, {"width", 1}, {"height", 1}, {"redactMode", "solid"}});
       }},
      {"another image size", [](json& s) { s["imageSize"]["width"] = 601; }},
      {"not an object", [](json& s) { s = json::array(); }},
  };
  // Starts above the revisions used so far and rises with each case, so an event can be traced to
  // the case that caused it.
  std::uint64_t revision = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case spoils its own copy. Serial 9 differs from the 5 of the baseline, so a state
    // accepted by mistake would change the export.
    json state = sampleState(9);
    c.change(state);
    const std::size_t from = page_->events().size();
    ASSERT_TRUE(page_->evaluate(restoreScript(generation, revision, state.dump())));
    // The empty filter accepts any event of that name, which makes the start position essential:
    // from the second case on, the log already holds older failures.
    auto failed = page_->waitForEvent("restorationFailed", {}, 5.0, from);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->payload["generationID"], generation);
    EXPECT_EQ(failed->payload["outputRevision"], revision);
    EXPECT_FALSE(page_->findEvent("renderReady", [&](const PageEvent& e) { return e.payload["outputRevision"] == revision; }, from));
    // A refused restore must leave everything as it was, including the serial, so the complete
    // export is compared.
    EXPECT_EQ(exportState().dump(), before.dump());
    ++revision;
  }

  // A document for another capture is refused as well.
  const std::size_t from = page_->events().size();
  // This sample is valid in itself, so the unknown generation is what gets it refused.
  ASSERT_TRUE(page_->evaluate(restoreScript(Uuid::generate().string(), 50, sampleState(9).dump())));
  EXPECT_TRUE(page_->waitForEvent("restorationFailed", {}, 5.0, from));
}

TEST_F(EditorPageTest, AnImageThatCannotBeFetchedShowsAPlaceholderAndFails) {
  // Nothing is served under this generation, so the harness answers the image request with a
  // not-found error.
  const std::string generation = Uuid::generate().string();
  json payload = {{"generationID", generation}, {"outputRevision", 1},
                  {"imageURL", "pictova-capture://capture/" + generation}, {"width", 600}, {"height", 400}};
  // update() would overwrite keys of the same name, so the extras must not contain the fields set
  // above.
  payload.update(defaultPayloadExtras());
  call("loadCapture", payload);
  auto failed = page_->waitForEvent("captureFailed");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->payload["generationID"], generation);
  EXPECT_FALSE(page_->findEvent("captureReady"));
  // A missing or hidden placeholder gives '', so the comparison fails with a readable text and not
  // with a script error.
  EXPECT_EQ(evaluate("(function() { const p = document.querySelector('.pv-placeholder'); return p && !p.hidden ? p.textContent : ''; })()"),
            "The screenshot could not be loaded.");

  // Broken bytes fail the same way; a URL outside the capture scheme is not even fetched.
  const std::string broken = Uuid::generate().string();
  // The bytes begin like a PNG and then make no sense. The request itself succeeds, so the failure
  // has to come from decoding.
  page_->serve("pictova-capture://capture/" + broken, {0x89, 'P', 'N', 'G', 1, 2, 3});
  payload["generationID"] = broken;
  payload["imageURL"] = "pictova-capture://capture/" + broken;
  call("loadCapture", payload);
  // The filter on the generation is needed because the captureFailed of the previous attempt is
  // still in the log.
  EXPECT_TRUE(page_->waitForEvent("captureFailed", [&](const PageEvent& e) { return isGeneration(e, broken); }));

  const std::string outside = Uuid::generate().string();
  payload["generationID"] = outside;
  payload["imageURL"] = "file:///etc/hostname";
  call("loadCapture", payload);
  EXPECT_TRUE(page_->waitForEvent("captureFailed", [&](const PageEvent& e) { return isGeneration(e, outside); }));
  // The event alone would not tell a refusal from a failed fetch. The list of started loads shows
  // that the page never asked for the file.
  for (const auto& uri : page_->requestedURIs()) EXPECT_NE(uri, "file:///etc/hostname");

  // A good capture afterwards hides the placeholder again.
  loadCapture(patternCapture(), 600, 400, 2);
  EXPECT_EQ(evaluate("document.querySelector('.pv-placeholder').hidden"), true);
}

TEST_F(EditorPageTest, RecognisedSensitiveTextBecomesRedactionAnnotations) {
  // Rectangles arrive with the origin at the bottom-left.
  const json redactRects = json::array({{{"x", 320}, {"y", 300}, {"width", 160}, {"height", 30}},
                                        {{"x", 320}, {"y", 0}, {"width", 100}, {"height", 20}}});
  const std::string generation = loadCapture(patternCapture(), 600, 400, 1, {{"redactRects", redactRects}});
  auto ready = page_->findEvent("captureReady");
  ASSERT_TRUE(ready);
  // The covers are in place before the capture is confirmed, and both together count as one
  // change: two annotations, serial 1.
  EXPECT_EQ(ready->payload["documentSerial"], 1);
  json annotations = exportState()["state"]["annotations"];
  ASSERT_EQ(annotations.size(), 2u);
  EXPECT_EQ(annotations[0]["type"], "redact");
  EXPECT_EQ(annotations[0]["redactMode"], "pixelate");
  // Annotations are measured from the top, so y is the image height minus the rectangle's y and
  // height: 400 - 300 - 30 = 70, and for the second one 400 - 0 - 20 = 380.
  EXPECT_EQ(annotations[0]["y"], 70);
  EXPECT_EQ(annotations[1]["y"], 380);
  EXPECT_EQ(annotations[1]["height"], 20);

  // The same rectangles again change nothing; none at all removes the automatic covers.
  call("updateOCR", {{"generationID", generation}, {"outputRevision", 2}, {"redactRects", redactRects},
                     {"textRects", json::array()}});
  // The revision is confirmed although the document did not change, so the serial stays at 1.
  EXPECT_EQ(waitForRender(generation, 2)["documentSerial"], 1);
  // The same rectangles now arrive as plain text areas. They must not create covers, so the
  // document ends up empty.
  call("updateOCR", {{"generationID", generation}, {"outputRevision", 3}, {"redactRects", json::array()},
                     {"textRects", redactRects}});
  EXPECT_EQ(waitForRender(generation, 3)["documentSerial"], 2);
  EXPECT_EQ(exportState()["state"]["annotations"].size(), 0u);
  // findEvent returns the earliest match. That it carries serial 2 shows that the covers applied
  // during the load, serial 1, were not announced as a change.
  auto changed = page_->findEvent("documentChanged");
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->payload["serial"], 2);
}

}  // namespace
}  // namespace pictova::testing
