// The image of copy-and-close and save: the flushed document's own picture, never an older pair,
// and never an unredacted image where redaction is required.

#include "SessionFixture.h"
#include "editor/DocumentFlush.h"

namespace pictova::testing {
namespace {

// Drives DocumentFlush against a scripted page and checks which picture reaches the export
// callback. makePair leaves an authoritative picture in the session, a test then changes something
// or not, and flushAndExport asks the page for its document. The replies come from pageAnswers or
// from the test itself. Old and new pictures use different solidImage values, so the assertions
// can tell which one was exported.
class FlushExport : public SessionTest {
 protected:
  // The page paints a revision of the document with this serial; an authoritative pair is made
  // of them.
  EditorImage makePair(const Uuid& generation, std::uint64_t serial) {
    // The steps depend on each other: the paint report for a newly begun revision leads to a
    // screenshot request, and the version reply must name the same generation, revision and serial
    // before the session accepts the pair.
    renderReady(generation, session.beginOutputRevision(), serial);
    send("documentStateSnapshot", {{"generationID", generation.string()}, {"state", documentState(serial)}});
    const auto image = solidImage(10);
    EXPECT_TRUE(page.answerScreenshot(image));
    EXPECT_TRUE(page.answer("currentDocumentVersion",
                            version(generation, session.latestReadyOutputRevision(), serial)));
    EXPECT_TRUE(session.output().authoritativeEditorOutput());
    return image;
  }

  // Plays the page: it reports its document, paints what it is asked for, and answers every
  // snapshot with `image` and every version question with what it shows.
  void pageAnswers(const Uuid& generation, const EditorImage& image) {
    const std::uint64_t serial = session.latestDocumentSerial();
    page.answer("exportDocumentState", exportedState(generation, serial));
    // Answering one request can raise the next, so the rounds go on until one finds nothing
    // pending. The cap of ten stops a flush that keeps asking from hanging the test.
    for (int round = 0; round < 10; ++round) {
      bool answered = false;
      if (page.pendingCount("waitForRender") || page.pendingCount("updateOCR")) {
        page.answer("waitForRender", ScriptResult::success(nullptr));
        page.answer("updateOCR", ScriptResult::success(nullptr));
        // Reports the newest requested revision as painted, so a change made after the old pair
        // counts as shown.
        renderReady(generation, session.latestRequestedOutputRevision(), serial);
        answered = true;
      }
      while (page.answerScreenshot(image)) answered = true;
      while (page.answer("currentDocumentVersion", version(generation, session.latestReadyOutputRevision(), serial)))
        answered = true;
      if (!answered) return;
    }
  }

  DocumentFlush flush{session};
  ExportRecorder recorder;
};

TEST_F(FlushExport, ThePairOfWhatThePageShowsIsTakenWithoutAnotherSnapshot) {
  const Uuid generation = startCapture();
  const auto pair = makePair(generation, 0);
  flush.flushAndExport(true, recorder.callback());
  // The reply carries serial 0, the one the pair was made with, so the pair still matches and no
  // screenshot is needed.
  ASSERT_TRUE(page.answer("exportDocumentState", exportedState(generation, 0)));
  EXPECT_TRUE(recorder.answeredWithImage(pair));
  EXPECT_TRUE(page.pendingScreenshots.empty());
  EXPECT_EQ(session.cachedDocumentState()->documentSerial, 0u);
}

TEST_F(FlushExport, APairOlderThanWhatThePageWasAskedForIsNeverExported) {
  struct Case {
    const char* what;
    std::function<void(const Uuid&)> after;
  };
  // The first case moves the document serial from 0 to 1. The style change leaves the serial alone
  // and only begins a newer output revision, so comparing serials would not be enough to spot a
  // stale pair.
  const Case cases[] = {
      {"an annotation drawn after the pair",
       [this](const Uuid& g) { send("documentChanged", {{"generationID", g.string()}, {"serial", 1}}); }},
      {"a redaction asked for after the pair",
       [this](const Uuid& g) {
         session.setAutoRedactEnabled(true);
         session.redactionRulesChanged();
         session.deliverRecognizedText(g, [](std::uint64_t revision) {
           return EditorPageScripts::updateOCR({{"outputRevision", revision}, {"redactRects", {{{"x", 1}}}}});
         });
       }},
      {"a style change not painted yet", [this](const Uuid&) { session.beginOutputRevision(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The redaction case leaves this setting on, so each case starts by switching it off.
    session.setAutoRedactEnabled(false);
    const Uuid generation = startCapture();
    const auto old = makePair(generation, 0);
    c.after(generation);
    ExportRecorder result;
    flush.flushAndExport(true, result.callback());
    const auto fresh = solidImage(99);
    pageAnswers(generation, fresh);
    ASSERT_EQ(result.results.size(), 1u);
    EXPECT_EQ(result.results[0].image, fresh) << (result.results[0].image == old ? "the old pair was exported" : "");
    EXPECT_EQ(session.cachedDocumentState()->documentSerial, session.latestDocumentSerial());
  }
}

// Passing false to flushAndExport forbids the unredacted fallback. The error must come out both
// when the page replies and when it stays silent.
TEST_F(FlushExport, WithRedactionRequiredAFailedRedactionExportsNothing) {
  struct Case {
    const char* what;
    bool pageAnswersTheFlush;
  };
  for (const Case c : {Case{"the page answers the flush", true}, Case{"the flush runs out of time", false}}) {
    SCOPED_TRACE(c.what);
    session.setAutoRedactEnabled(true);
    const Uuid generation = startCapture();
    session.textRecognitionFailed(generation);
    ExportRecorder result;
    flush.flushAndExport(false, result.callback());
    if (c.pageAnswersTheFlush) {
      ASSERT_TRUE(page.answer("exportDocumentState", exportedState(generation, 0)));
    } else {
      // Nothing answers exportDocumentState here. The redaction error must be out after a third of
      // kExportSeconds, well before the limit for the whole export.
      queue.advance(DocumentFlush::kExportSeconds / 3);
    }
    EXPECT_TRUE(result.answeredWith(EditorExportError::automaticRedactionFailed));
    EXPECT_TRUE(page.pendingScreenshots.empty()) << "no picture of the unredacted page is taken";
    // Drops questions this case left unanswered, so the next case cannot answer a stale one.
    page.pendingEvaluations.clear();
  }
}

TEST_F(FlushExport, WithTheFallbackAllowedAFailedRedactionExportsWhatIsShownAndSaysSo) {
  session.setAutoRedactEnabled(true);
  const Uuid generation = startCapture();
  // A pair made while redaction was still to come cannot stand for the export.
  session.textRecognitionFailed(generation);
  const auto shown = makePair(generation, 0);
  flush.flushAndExport(true, recorder.callback());
  ASSERT_TRUE(page.answer("exportDocumentState", exportedState(generation, 0)));
  // The notice is shown as soon as the document arrives, while the export still waits for a new
  // picture.
  EXPECT_TRUE(recorder.results.empty());
  EXPECT_EQ(notifier.bezels.back(),
            (std::pair<std::string, std::string>{ExportPolicy::kRedactionUnavailableText, "no-image"}));
  const auto fresh = solidImage(50);
  pageAnswers(generation, fresh);
  EXPECT_TRUE(recorder.answeredWithImage(fresh));
  EXPECT_NE(fresh, shown);
}

TEST_F(FlushExport, WithoutAnyRenderTheExportFailsAtItsDeadlineOnce) {
  const Uuid generation = startCapture();
  session.beginOutputRevision();  // never painted
  flush.flushAndExport(true, recorder.callback());
  ASSERT_TRUE(page.answer("exportDocumentState", exportedState(generation, 0)));
  // Reports the revision before the wanted one; an older paint must not satisfy the export.
  renderReady(generation, session.latestRequestedOutputRevision() - 1, 0);
  queue.advance(DocumentFlush::kExportSeconds + 1);
  EXPECT_TRUE(recorder.answeredWith(EditorExportError::renderTimedOut));
  // More time after the deadline must not call the callback again.
  queue.advance(10);
  EXPECT_EQ(recorder.results.size(), 1u);
}

}  // namespace
}  // namespace pictova::testing
