#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "RenderedText.h"
#include "editor/EditorSession.h"
#include "editor/EditorTextProcessor.h"
#include "foundation/ManualMainQueue.h"
#include "foundation/WorkerPool.h"
#include "unit/editor/FakePageView.h"
#include "text/TesseractTextProvider.h"
#include "support/TestEnvironment.h"

namespace pictova {
namespace {

using Error = std::optional<TextProcessingError>;

// The fields are read at the moment the processor asks, so a test can change them between two
// calls, or while a recognition runs.
struct Host : TextProcessingHost {
  std::optional<TextProcessingImage> image;
  bool recovering = false;
  DetectionRuleSwitches rules;

  std::optional<TextProcessingImage> currentImage() const override { return image; }
  bool isRecoveringVisibleEditor() const override { return recovering; }
  DetectionRuleSwitches redactionRules() const override { return rules; }
};

// The editor window as seen from text processing: every call is written down.
struct Sink : RecognizedTextSink {
  std::vector<std::string> calls;

  void showRedactStatus(const std::string& label) override { calls.push_back("status " + label); }
  void reloadLegacyDocument(const Uuid& id) override { calls.push_back("reload " + id.string()); }
  void applyRedactColorChange() override { calls.push_back("recolour"); }
};

// Keeps each change of the share button in order, so a test can see that sharing was blocked.
struct SessionHost : EditorSessionHost {
  std::vector<bool> shareButton;
  void setShareButtonEnabled(bool enabled) override { shareButton.push_back(enabled); }
};

struct History : DetectedTextHistory {
  std::vector<std::string> texts;
  void recordDetectedText(const std::string& text) override { texts.push_back(text); }
};

// The picture is rendered once and shared by all tests, which is possible because its pixels are
// const. It has seven words, and the e-mail address is the only one the rules redact.
std::shared_ptr<const PixelBuffer> textImage() {
  static auto image = std::make_shared<const PixelBuffer>(
      testing::renderText({{"Reports for the team", "Contact ann.smith@example.com today"}, 20}).bitmap);
  return image;
}

class EditorTextProcessorTest : public ::testing::Test {
 protected:
  EditorTextProcessorTest() {
    // The second value is the width in points. Giving it the pixel width means one pixel per
    // point, so rectangles need no scaling.
    host.image = TextProcessingImage{textImage(), double(textImage()->width())};
    session.setAutoRedactEnabled(true);
  }

  // A capture generation whose "captureReady" arrived at revision 6.
  Uuid showCapture() {
    const Uuid generation = Uuid::generate();
    session.beginCaptureLoad(generation, 5.0, [](std::optional<EditorCaptureLoadError>) {});
    // The session now stands at revision 6, so the first update that text processing sends is
    // revision 7.
    session.onWebViewUserEvents("captureReady", nlohmann::json{{"generationID", generation.string()}, {"outputRevision", 6}});
    return generation;
  }

  // Runs the main queue until the condition holds; fails instead of hanging.
  bool pumpUntil(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      queue.runUntilIdle();
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  std::vector<std::string> updateOCRScripts() const {
    std::vector<std::string> scripts;
    for (const auto& script : page.scripts)
      if (script.find("updateOCR") != std::string::npos) scripts.push_back(script);
    return scripts;
  }

  // Takes the JSON argument out of the script: the prefix goes from the front and the two
  // characters ");" from the end. So "void window.PictovaEditor.updateOCR({});" gives "{}". An
  // index without a script throws from at().
  nlohmann::json payload(std::size_t index) {
    const std::string script = updateOCRScripts().at(index);
    const std::string prefix = "void window.PictovaEditor.updateOCR(";
    EXPECT_EQ(script.rfind(prefix, 0), 0u);
    EXPECT_EQ(script.substr(script.size() - 2), ");");
    return nlohmann::json::parse(script.substr(prefix.size(), script.size() - prefix.size() - 2));
  }

  // The order of these members is a rule: the session and the processor are built from those above
  // them and, being destroyed in reverse, go before them. The processor stays last.
  testing::ScopedHome home;
  ManualMainQueue queue;
  WorkerPool workers{queue, 1};
  testing::FakePageView page;
  CaptureImageSources sources;
  LoggingEditorNotifier notifier;
  SessionHost sessionHost;
  EditorSession session{{queue, page, sources, notifier, sessionHost, home.home()}};
  Host host;
  Sink sink;
  History history;
  std::shared_ptr<TesseractTextProvider> tesseract = std::make_shared<TesseractTextProvider>(queue);
  EditorTextProcessor processor{queue, workers, session, host, sink, &history, tesseract};
};

TEST_F(EditorTextProcessorTest, DeliversRectanglesForTheGenerationWithRedactionOn) {
  const Uuid generation = showCapture();
  std::vector<Error> results;
  processor.processText(generation, [&](const Error& error) { results.push_back(error); });
  ASSERT_TRUE(pumpUntil([&] { return !results.empty(); }));
  ASSERT_FALSE(results[0]) << results[0]->description();

  EXPECT_TRUE(processor.textProcessed());
  ASSERT_EQ(processor.redactRects().size(), 1u);
  EXPECT_EQ(sink.calls, std::vector<std::string>{"status (found 1)"});
  // The capture arrived at 6, and the rectangles change the output, so they ask for 7.
  EXPECT_EQ(session.latestRequestedOutputRevision(), 7u);
  EXPECT_EQ(session.automaticRedaction().revision(), 7u);
  // Sending the rectangles does not finish the redaction. It stays in processing until the page
  // has answered.
  EXPECT_EQ(session.automaticRedactionState(), AutomaticRedactionState::processing);
  ASSERT_EQ(updateOCRScripts().size(), 1u);
  auto object = payload(0);
  EXPECT_EQ(object["generationID"], generation.string());
  EXPECT_EQ(object["outputRevision"], 7);
  ASSERT_EQ(object["redactRects"].size(), 1u);
  EXPECT_EQ(object["textRects"].size(), processor.allTextRects().size());
  // Seven words less the redacted address leave at least six that can be selected.
  EXPECT_GE(processor.allTextRects().size(), 6u);
  const auto& rect = object["redactRects"][0];
  EXPECT_DOUBLE_EQ(rect["x"].get<double>(), processor.redactRects()[0].x);
  EXPECT_DOUBLE_EQ(rect["height"].get<double>(), processor.redactRects()[0].height);
  ASSERT_EQ(history.texts.size(), 1u);
  EXPECT_EQ(history.texts[0], "Reports for the team\nContact ann.smith@example.com today");

  // The page fails the update: the revision and the redaction fail.
  ASSERT_TRUE(page.answer("updateOCR", ScriptResult::failure("ReferenceError")));
  EXPECT_EQ(session.failedOutputRevision(), 7u);
  EXPECT_EQ(session.automaticRedactionState(), AutomaticRedactionState::failed);
}

TEST_F(EditorTextProcessorTest, WithRedactionOffSensitiveWordsOnlyBecomeSelectable) {
  session.setAutoRedactEnabled(false);
  const Uuid generation = showCapture();
  bool done = false;
  processor.processText(generation, [&](const Error&) { done = true; });
  ASSERT_TRUE(pumpUntil([&] { return done; }));
  EXPECT_EQ(session.automaticRedactionState(), AutomaticRedactionState::ready);
  EXPECT_FALSE(session.automaticRedaction().revision());
  auto object = payload(0);
  EXPECT_TRUE(object["redactRects"].empty());
  // The address is still found, but its rectangle moves to the end of the selectable ones: with
  // six other words the page gets seven.
  ASSERT_EQ(object["textRects"].size(), processor.allTextRects().size() + 1);
  EXPECT_DOUBLE_EQ(object["textRects"].back()["x"].get<double>(), processor.redactRects()[0].x);
  // A page that fails the update loses the selectable text, not the redaction that is off.
  ASSERT_TRUE(page.answer("updateOCR", ScriptResult::failure("ReferenceError")));
  EXPECT_EQ(session.failedOutputRevision(), 7u);
  EXPECT_EQ(session.automaticRedactionState(), AutomaticRedactionState::ready);
}

TEST_F(EditorTextProcessorTest, NewerRequestSupersedesTheRunningOne) {
  const Uuid generation = showCapture();
  std::vector<Error> first, second;
  processor.processText(generation, [&](const Error& error) { first.push_back(error); });
  // The first request began with the e-mail rule on, so its result no longer fits the rules once
  // this is off.
  host.rules.emails = false;  // a rule change while the first recognition runs
  processor.onRedactSettingsChanged(true);
  // A change of rules puts the redaction back to processing and disables sharing at once, before
  // any new result exists.
  EXPECT_EQ(session.automaticRedactionState(), AutomaticRedactionState::processing);
  EXPECT_EQ(sessionHost.shareButton, std::vector<bool>{false});
  processor.processText(generation, [&](const Error& error) { second.push_back(error); });
  ASSERT_TRUE(pumpUntil([&] { return !first.empty() && !second.empty() && !updateOCRScripts().empty(); }));
  queue.runUntilIdle();
  ASSERT_TRUE(first[0]);
  // A replaced request still gets its answer, with its own error code, so its caller is not left
  // waiting.
  EXPECT_EQ(first[0]->code, TextProcessingError::Code::superseded);
  EXPECT_FALSE(second[0]);
  // Only the newest result reached the page, with the e-mail rule off.
  // A late answer of the first request would show up now.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (std::chrono::steady_clock::now() < until) queue.runUntilIdle();
  EXPECT_EQ(updateOCRScripts().size(), 1u);
  EXPECT_TRUE(payload(0)["redactRects"].empty());
}

TEST_F(EditorTextProcessorTest, ChangedGenerationMakesTheResultStale) {
  const Uuid generation = showCapture();
  std::vector<Error> results;
  processor.processText(generation, [&](const Error& error) { results.push_back(error); });
  // The new capture takes over before the queue has delivered anything, so the result comes back
  // for a generation that is no longer shown.
  showCapture();
  ASSERT_TRUE(pumpUntil([&] { return !results.empty(); }));
  ASSERT_TRUE(results[0]);
  EXPECT_EQ(results[0]->code, TextProcessingError::Code::superseded);
  EXPECT_TRUE(sink.calls.empty());
  EXPECT_FALSE(processor.textProcessed());
  EXPECT_TRUE(history.texts.empty());
  // Both captures arrived at 6; a 7 here would mean the stale result had asked for an update.
  EXPECT_EQ(session.latestRequestedOutputRevision(), 6u);
}

TEST_F(EditorTextProcessorTest, MissingImageAndRecoveringPageAnswerAtOnce) {
  const Uuid generation = showCapture();
  std::vector<Error> results;
  host.recovering = true;
  processor.processText(generation, [&](const Error& error) { results.push_back(error); });
  // The host is still recovering here, yet the answer is imageUnavailable: the missing image takes
  // precedence over the recovering page.
  host.image.reset();
  processor.processText(generation, [&](const Error& error) { results.push_back(error); });
  // The queue was not pumped, so both answers came from within processText() itself.
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0]->code, TextProcessingError::Code::webContentTerminated);
  EXPECT_EQ(results[1]->code, TextProcessingError::Code::imageUnavailable);
  EXPECT_FALSE(session.activeTextProcessingRequestID());
}

TEST_F(EditorTextProcessorTest, LegacyRouteReloadsTheDocumentOrIsReadyWhenNothingWasFound) {
  session.setAutoRedactEnabled(false);
  auto blank = PixelBuffer::create(300, 200);
  // Setting every byte to 255 gives opaque white, in which there is no text to find.
  std::fill(blank->data(), blank->data() + blank->byteSize(), 255);
  host.image = TextProcessingImage{std::make_shared<const PixelBuffer>(*blank), 300};
  bool done = false;
  // No generation selects the legacy route, which reloads the document instead of sending an
  // updateOCR script.
  processor.processText(std::nullopt, [&](const Error&) { done = true; });
  ASSERT_TRUE(pumpUntil([&] { return done; }));
  EXPECT_EQ(sink.calls, std::vector<std::string>{"status (found 0)"});
  // With nothing found there is nothing to reload, so the state is ready at once and no revision
  // is used up.
  EXPECT_EQ(session.automaticRedactionState(), AutomaticRedactionState::ready);
  EXPECT_EQ(session.latestRequestedOutputRevision(), 0u);
  EXPECT_TRUE(history.texts.empty());

  sink.calls.clear();
  host.image = TextProcessingImage{textImage(), double(textImage()->width()) / 2};  // a 2x image
  done = false;
  processor.processText(std::nullopt, [&](const Error&) { done = true; });
  ASSERT_TRUE(pumpUntil([&] { return done; }));
  const auto& document = session.automaticRedaction().legacyOCRDocumentGenerationID();
  ASSERT_TRUE(document);
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"status (found 1)", "reload " + document->string()}));
  // The blank picture left the revision at 0, so this reload is the first to take one.
  EXPECT_EQ(session.automaticRedaction().revision(), 1u);
  // Rectangles are in points: at 2 pixels per point they lie in the left half of the bitmap.
  EXPECT_LT(processor.redactRects()[0].maxX(), textImage()->width() / 2.0 + 1);
}

TEST_F(EditorTextProcessorTest, DeferredProcessingFailureFailsTheRedaction) {
  const Uuid generation = showCapture();
  TesseractOptions broken;
  broken.language = "no_such_language";
  // The replacement provider is asked for a language that has no data, so recognition fails for
  // real.
  processor.setTextObservationProvider(std::make_shared<TesseractTextProvider>(queue, broken));
  testing::LogCapture log;
  // This call takes no completion callback, so its failure can be seen only in the session's state
  // and the log. The elapsed time is logged for a failed run too.
  processor.startDeferredCaptureProcessing(generation);
  ASSERT_TRUE(pumpUntil([&] { return session.automaticRedactionState() == AutomaticRedactionState::failed; }));
  EXPECT_EQ(log.linesContaining("editor deferred text processing failed: text recognition failed").size(), 1u);
  EXPECT_EQ(log.linesContaining("editor deferred text processing elapsed: ").size(), 1u);
}

TEST_F(EditorTextProcessorTest, ColourChangeOnlyRecolours) {
  // False means that only the colour changed: the known rectangles are kept and no recognition
  // starts.
  processor.onRedactSettingsChanged(false);
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"recolour"}));
  EXPECT_FALSE(session.activeTextProcessingRequestID());
}

TEST(UpdateOCRPayloadTest, RefusesRectanglesThatAreNotNumbers) {
  Uuid id = Uuid::generate();
  // JSON has no form for NaN or infinity, so a single such number, in either list, makes the whole
  // payload empty.
  EXPECT_FALSE(EditorTextProcessor::updateOCRPayload(id, 1, {{0, 0, NAN, 1}}, {}));
  EXPECT_FALSE(EditorTextProcessor::updateOCRPayload(id, 1, {}, {{INFINITY, 0, 1, 1}}));
  // This is the largest unsigned 64-bit number. It has to come out digit for digit, which a detour
  // through a double would not manage, as that rounds it up to 18446744073709551616.
  auto text = EditorTextProcessor::updateOCRPayload(id, 18446744073709551615ull, {{1.5, 2, 3, 4}}, {});
  ASSERT_TRUE(text);
  // The JSON library sorts the keys by name, so "height" comes before "x", and whole doubles keep
  // their ".0".
  EXPECT_EQ(*text, "{\"generationID\":\"" + id.string() +
                       "\",\"outputRevision\":18446744073709551615,\"redactRects\":[{\"height\":4.0,\"width\":3.0,"
                       "\"x\":1.5,\"y\":2.0}],\"textRects\":[]}");
}

}  // namespace
}  // namespace pictova
