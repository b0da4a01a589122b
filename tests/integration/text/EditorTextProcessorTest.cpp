#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "RenderedText.h"
#include "foundation/ManualMainQueue.h"
#include "foundation/WorkerPool.h"
#include "editor/EditorTextProcessor.h"
#include "text/TesseractTextProvider.h"
#include "support/TestEnvironment.h"

namespace pictova {
namespace {

using Error = std::optional<TextProcessingError>;

struct Host : TextProcessingHost {
  std::optional<TextProcessingImage> image;
  bool recovering = false;
  std::optional<Uuid> generation;
  bool autoRedact = true;
  DetectionRuleSwitches rules;

  std::optional<TextProcessingImage> currentImage() const override { return image; }
  bool isRecoveringVisibleEditor() const override { return recovering; }
  std::optional<Uuid> activeCaptureGenerationID() const override { return generation; }
  bool autoRedactEnabled() const override { return autoRedact; }
  DetectionRuleSwitches redactionRules() const override { return rules; }
};

// The session and the page as seen from text processing: every call is written down; the page's
// script evaluation answers when the test says so.
struct Sink : RecognizedTextSink {
  std::vector<std::string> calls;
  std::uint64_t nextRevision = 7;
  std::vector<std::string> scripts;
  std::vector<std::function<void(const std::optional<std::string>&)>> pending;

  void showRedactStatus(const std::string& label) override { calls.push_back("status " + label); }
  std::uint64_t beginOutputRevision() override {
    calls.push_back("begin " + std::to_string(nextRevision));
    return nextRevision++;
  }
  void setAutomaticRedactionRevision(std::uint64_t revision) override {
    calls.push_back("revision " + std::to_string(revision));
  }
  void setAutomaticRedactionState(TextRedactionState state) override {
    const char* names[] = {"processing", "ready", "failed"};
    calls.push_back(std::string("state ") + names[int(state)]);
  }
  void markOutputRevisionFailed(std::uint64_t revision, const std::optional<std::string>& error) override {
    calls.push_back("revision failed " + std::to_string(revision) + " " + error.value_or("-"));
  }
  void drainExportWaiters() override { calls.push_back("drain"); }
  void refreshAuthoritativeOutputIfPossible() override { calls.push_back("refresh"); }
  void discardCachedSnapshot() override { calls.push_back("discard snapshot"); }
  void evaluatePageScript(const std::string& script,
                          std::function<void(const std::optional<std::string>&)> done) override {
    calls.push_back("evaluate");
    scripts.push_back(script);
    pending.push_back(std::move(done));
  }
  void reloadLegacyDocument(const Uuid& id) override { calls.push_back("reload " + id.string()); }
  void setShareButtonEnabled(bool enabled) override { calls.push_back(enabled ? "share on" : "share off"); }
  void applyRedactColorChange() override { calls.push_back("recolour"); }
};

struct History : DetectedTextHistory {
  std::vector<std::string> texts;
  void recordDetectedText(const std::string& text) override { texts.push_back(text); }
};

std::shared_ptr<const PixelBuffer> textImage() {
  static auto image = std::make_shared<const PixelBuffer>(
      testing::renderText({{"Reports for the team", "Contact ann.smith@example.com today"}, 20}).bitmap);
  return image;
}

class EditorTextProcessorTest : public ::testing::Test {
 protected:
  EditorTextProcessorTest() {
    host.image = TextProcessingImage{textImage(), double(textImage()->width())};
    host.generation = generation;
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

  nlohmann::json payload(std::size_t index) {
    const std::string& script = sink.scripts.at(index);
    const std::string prefix = "void window.PictovaEditor.updateOCR(";
    EXPECT_EQ(script.rfind(prefix, 0), 0u);
    EXPECT_EQ(script.substr(script.size() - 2), ");");
    return nlohmann::json::parse(script.substr(prefix.size(), script.size() - prefix.size() - 2));
  }

  ManualMainQueue queue;
  WorkerPool workers{queue, 1};
  Host host;
  Sink sink;
  History history;
  Uuid generation = Uuid::generate();
  std::shared_ptr<TesseractTextProvider> tesseract = std::make_shared<TesseractTextProvider>(queue);
  EditorTextProcessor processor{queue, workers, host, sink, &history, tesseract};
};

TEST_F(EditorTextProcessorTest, DeliversRectanglesForTheGenerationWithRedactionOn) {
  std::vector<Error> results;
  processor.processText(generation, [&](const Error& error) { results.push_back(error); });
  ASSERT_TRUE(pumpUntil([&] { return !results.empty(); }));
  ASSERT_FALSE(results[0]) << results[0]->description();

  EXPECT_TRUE(processor.textProcessed());
  ASSERT_EQ(processor.redactRects().size(), 1u);
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"status (found 1)", "begin 7", "revision 7", "state processing",
                                                  "discard snapshot", "evaluate"}));
  auto object = payload(0);
  EXPECT_EQ(object["generationID"], generation.string());
  EXPECT_EQ(object["outputRevision"], 7);
  ASSERT_EQ(object["redactRects"].size(), 1u);
  EXPECT_EQ(object["textRects"].size(), processor.allTextRects().size());
  EXPECT_GE(processor.allTextRects().size(), 6u);
  const auto& rect = object["redactRects"][0];
  EXPECT_DOUBLE_EQ(rect["x"].get<double>(), processor.redactRects()[0].x);
  EXPECT_DOUBLE_EQ(rect["height"].get<double>(), processor.redactRects()[0].height);
  ASSERT_EQ(history.texts.size(), 1u);
  EXPECT_EQ(history.texts[0], "Reports for the team\nContact ann.smith@example.com today");

  // The page fails the update: the revision and the redaction fail, waiters are answered.
  sink.calls.clear();
  sink.pending[0](std::string("ReferenceError"));
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"revision failed 7 ReferenceError", "state failed", "drain",
                                                  "refresh"}));
}

TEST_F(EditorTextProcessorTest, WithRedactionOffSensitiveWordsOnlyBecomeSelectable) {
  host.autoRedact = false;
  bool done = false;
  processor.processText(generation, [&](const Error&) { done = true; });
  ASSERT_TRUE(pumpUntil([&] { return done; }));
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"status (found 1)", "begin 7", "state ready", "discard snapshot",
                                                  "evaluate"}));
  auto object = payload(0);
  EXPECT_TRUE(object["redactRects"].empty());
  ASSERT_EQ(object["textRects"].size(), processor.allTextRects().size() + 1);
  EXPECT_DOUBLE_EQ(object["textRects"].back()["x"].get<double>(), processor.redactRects()[0].x);
}

TEST_F(EditorTextProcessorTest, NewerRequestSupersedesTheRunningOne) {
  std::vector<Error> first, second;
  processor.processText(generation, [&](const Error& error) { first.push_back(error); });
  host.rules.emails = false;  // a rule change while the first recognition runs
  processor.onRedactSettingsChanged(true);
  processor.processText(generation, [&](const Error& error) { second.push_back(error); });
  ASSERT_TRUE(pumpUntil([&] { return !first.empty() && !second.empty() && sink.scripts.size() >= 1; }));
  queue.runUntilIdle();
  ASSERT_TRUE(first[0]);
  EXPECT_EQ(first[0]->code, TextProcessingError::Code::superseded);
  EXPECT_FALSE(second[0]);
  // Only the newest result reached the page, with the e-mail rule off.
  // A late answer of the first request would show up now.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (std::chrono::steady_clock::now() < until) queue.runUntilIdle();
  EXPECT_EQ(sink.scripts.size(), 1u);
  EXPECT_TRUE(payload(0)["redactRects"].empty());
  EXPECT_EQ(sink.calls.front(), "state processing");
  EXPECT_EQ(sink.calls[1], "share off");
}

TEST_F(EditorTextProcessorTest, ChangedGenerationMakesTheResultStale) {
  std::vector<Error> results;
  processor.processText(generation, [&](const Error& error) { results.push_back(error); });
  host.generation = Uuid::generate();
  ASSERT_TRUE(pumpUntil([&] { return !results.empty(); }));
  ASSERT_TRUE(results[0]);
  EXPECT_EQ(results[0]->code, TextProcessingError::Code::superseded);
  EXPECT_TRUE(sink.calls.empty());
  EXPECT_FALSE(processor.textProcessed());
  EXPECT_TRUE(history.texts.empty());
}

TEST_F(EditorTextProcessorTest, MissingImageAndRecoveringPageAnswerAtOnce) {
  std::vector<Error> results;
  host.recovering = true;
  processor.processText(generation, [&](const Error& error) { results.push_back(error); });
  host.image.reset();
  processor.processText(generation, [&](const Error& error) { results.push_back(error); });
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0]->code, TextProcessingError::Code::webContentTerminated);
  EXPECT_EQ(results[1]->code, TextProcessingError::Code::imageUnavailable);
  EXPECT_FALSE(processor.activeTextProcessingRequestID());
}

TEST_F(EditorTextProcessorTest, LegacyRouteReloadsTheDocumentOrIsReadyWhenNothingWasFound) {
  host.autoRedact = false;
  auto blank = PixelBuffer::create(300, 200);
  std::fill(blank->data(), blank->data() + blank->byteSize(), 255);
  host.image = TextProcessingImage{std::make_shared<const PixelBuffer>(*blank), 300};
  bool done = false;
  processor.processText(std::nullopt, [&](const Error&) { done = true; });
  ASSERT_TRUE(pumpUntil([&] { return done; }));
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"status (found 0)", "state ready", "drain", "refresh"}));
  EXPECT_TRUE(history.texts.empty());

  sink.calls.clear();
  host.image = TextProcessingImage{textImage(), double(textImage()->width()) / 2};  // a 2x image
  done = false;
  processor.processText(std::nullopt, [&](const Error&) { done = true; });
  ASSERT_TRUE(pumpUntil([&] { return done; }));
  ASSERT_TRUE(processor.legacyOCRDocumentGenerationID());
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"status (found 1)", "begin 7", "revision 7",
                                                  "reload " + processor.legacyOCRDocumentGenerationID()->string()}));
  // Rectangles are in points: at 2 pixels per point they lie in the left half of the bitmap.
  EXPECT_LT(processor.redactRects()[0].maxX(), textImage()->width() / 2.0 + 1);
}

TEST_F(EditorTextProcessorTest, DeferredProcessingFailureFailsTheRedaction) {
  TesseractOptions broken;
  broken.language = "no_such_language";
  processor.setTextObservationProvider(std::make_shared<TesseractTextProvider>(queue, broken));
  testing::LogCapture log;
  processor.startDeferredCaptureProcessing(generation);
  ASSERT_TRUE(pumpUntil([&] { return !sink.calls.empty(); }));
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"state failed", "drain", "refresh"}));
  EXPECT_EQ(log.linesContaining("editor deferred text processing failed: text recognition failed").size(), 1u);
  EXPECT_EQ(log.linesContaining("editor deferred text processing elapsed: ").size(), 1u);
}

TEST_F(EditorTextProcessorTest, ColourChangeOnlyRecolours) {
  processor.onRedactSettingsChanged(false);
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"recolour"}));
  EXPECT_FALSE(processor.activeTextProcessingRequestID());
}

TEST(UpdateOCRPayloadTest, RefusesRectanglesThatAreNotNumbers) {
  Uuid id = Uuid::generate();
  EXPECT_FALSE(EditorTextProcessor::updateOCRPayload(id, 1, {{0, 0, NAN, 1}}, {}));
  EXPECT_FALSE(EditorTextProcessor::updateOCRPayload(id, 1, {}, {{INFINITY, 0, 1, 1}}));
  auto text = EditorTextProcessor::updateOCRPayload(id, 18446744073709551615ull, {{1.5, 2, 3, 4}}, {});
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "{\"generationID\":\"" + id.string() +
                       "\",\"outputRevision\":18446744073709551615,\"redactRects\":[{\"height\":4.0,\"width\":3.0,"
                       "\"x\":1.5,\"y\":2.0}],\"textRects\":[]}");
}

}  // namespace
}  // namespace pictova
