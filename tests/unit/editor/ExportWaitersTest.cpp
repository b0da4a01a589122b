/*
 * Drives exports by hand on a fake page and a manual clock, so that each stage of an export can be
 * held open, failed or answered late. An export first needs a painted revision that covers the
 * current serial, then a snapshot, then a "currentDocumentVersion" reply that matches the session;
 * a mismatch sends the waiter back for another snapshot. The first fixture tests the waiters
 * directly. The second tests the policy on top of them, which falls back when redaction is late,
 * can retry a failed render once, and shows bezels. Script replies, renderReady messages and
 * queue.advance move things forward, so their order is what is tested.
 */
#include "SessionFixture.h"

namespace pictova::testing {
namespace {

class Waiters : public SessionTest {
 protected:
  ExportWaiters& waiters() { return session.exportWaiters(); }
};

TEST_F(Waiters, AReadyRevisionIsAnsweredAfterOneSnapshotAndOneVersionCheck) {
  // Revision 2 and serial 4 are the pair that the version reply below has to repeat for the image
  // to be accepted.
  const Uuid generation = startCapture(2, 4);
  ExportRecorder recorder;
  waiters().waitForExport(false, 3.0, recorder.callback());
  ASSERT_EQ(page.pendingScreenshots.size(), 1u);
  EXPECT_FALSE(page.screenshotSaveCache.back());
  const auto image = solidImage(42);
  page.answerScreenshot(image);
  // The image alone does not finish the export; it is held until the page confirms which version
  // it shows.
  EXPECT_TRUE(recorder.results.empty());
  ASSERT_TRUE(page.answer("currentDocumentVersion", version(generation, 2, 4)));
  EXPECT_TRUE(recorder.answeredWithImage(image));
  EXPECT_EQ(waiters().count(), 0u);
  // Five seconds passes the 3.0 second deadline, so a timer left armed by an answered waiter would
  // show up as a second result.
  queue.advance(5);
  EXPECT_EQ(recorder.results.size(), 1u);
}

TEST_F(Waiters, TwoWaitersAreBothAnsweredEachWithItsOwnSnapshot) {
  const Uuid generation = startCapture();
  ExportRecorder first, second;
  waiters().waitForExport(false, 3.0, first.callback());
  waiters().waitForExport(true, 3.0, second.callback());
  ASSERT_EQ(page.pendingScreenshots.size(), 2u);
  const auto a = solidImage(1), b = solidImage(2);
  page.answerScreenshot(a);
  page.answerScreenshot(b);
  // Both pending scripts contain the same text and answer() takes the oldest match, so each call
  // settles a different waiter.
  page.answer("currentDocumentVersion", version(generation, 0, 0));
  page.answer("currentDocumentVersion", version(generation, 0, 0));
  ASSERT_EQ(first.results.size() + second.results.size(), 2u);
  EXPECT_NE(first.results[0].image, second.results[0].image);
}

TEST_F(Waiters, AWaiterWaitsForTheRequestedRevisionThenTakesItsSnapshot) {
  const Uuid generation = startCapture();
  // The serial moves to 1 while the painted revision still covers serial 0, which leaves the
  // waiter with nothing valid to photograph.
  send("outputChanged", {{"generationID", generation.string()}, {"documentSerial", 1}});
  ExportRecorder recorder;
  waiters().waitForExport(false, 3.0, recorder.callback());
  EXPECT_TRUE(page.pendingScreenshots.empty());  // serial 1 is not covered by any revision yet
  // The render request goes out after a short delay, so waitForRender can be answered only once
  // the clock has moved.
  queue.advance(0.2);
  page.answer("waitForRender", ScriptResult::success(nullptr));
  EXPECT_TRUE(page.pendingScreenshots.empty());  // requested but not painted
  // This message reports revision 1 as painted with serial 1, and it is what releases the
  // snapshot; the script's own success was not enough.
  renderReady(generation, 1, 1);
  ASSERT_EQ(page.pendingScreenshots.size(), 1u);
  const auto image = solidImage(5);
  page.answerScreenshot(image);
  page.answer("currentDocumentVersion", version(generation, 1, 1));
  EXPECT_TRUE(recorder.answeredWithImage(image));
}

TEST_F(Waiters, ASnapshotThatTurnsOutStaleIsRetakenForTheNewRevision) {
  const Uuid generation = startCapture();
  ExportRecorder recorder;
  waiters().waitForExport(false, 3.0, recorder.callback());
  ASSERT_EQ(page.pendingScreenshots.size(), 1u);
  // The page changes while the snapshot is taken.
  send("documentChanged", {{"generationID", generation.string()}, {"serial", 1}});
  // A newer revision is requested while the snapshot is in flight, so the image that arrives next
  // belongs to an outdated one. The returned number is what the page has to confirm later.
  const auto revision = session.beginOutputRevision();
  page.answerScreenshot(solidImage(1));
  EXPECT_TRUE(recorder.results.empty());
  EXPECT_TRUE(page.pendingScreenshots.empty());
  // A stale image is dropped before the version check, so no script is sent for it.
  EXPECT_EQ(page.pendingCount("currentDocumentVersion"), 0u);
  renderReady(generation, revision, 1);
  ASSERT_EQ(page.pendingScreenshots.size(), 1u);
  const auto fresh = solidImage(2);
  page.answerScreenshot(fresh);
  page.answer("currentDocumentVersion", version(generation, revision, 1));
  EXPECT_TRUE(recorder.answeredWithImage(fresh));
}

TEST_F(Waiters, AVersionReplyNamingANewerSerialSendsTheWaiterBackToWaiting) {
  const Uuid generation = startCapture();
  ExportRecorder recorder;
  waiters().waitForExport(false, 3.0, recorder.callback());
  page.answerScreenshot(solidImage(1));
  // The page already shows serial 1, which it has not reported yet.
  ASSERT_TRUE(page.answer("currentDocumentVersion", version(generation, 0, 1)));
  EXPECT_TRUE(recorder.results.empty());
  EXPECT_EQ(page.pendingScreenshots.size(), 1u);  // a fresh snapshot, since nothing says otherwise yet
  // The session now learns of serial 1 itself, which no painted revision covers, so the retaken
  // snapshot already in flight becomes stale.
  send("outputChanged", {{"generationID", generation.string()}, {"documentSerial", 1}});
  page.answerScreenshot(solidImage(1));  // now stale: the serial moved
  EXPECT_TRUE(page.pendingScreenshots.empty());
  queue.advance(0.2);
  // Painting is reported without waitForRender having been answered, and the report still counts.
  renderReady(generation, 1, 1);
  const auto image = solidImage(9);
  page.answerScreenshot(image);
  page.answer("currentDocumentVersion", version(generation, 1, 1));
  EXPECT_TRUE(recorder.answeredWithImage(image));
}

TEST_F(Waiters, ReplyOfAnOlderGenerationIsNotAccepted) {
  const Uuid generation = startCapture();
  ExportRecorder recorder;
  waiters().waitForExport(false, 3.0, recorder.callback());
  page.answerScreenshot(solidImage(1));
  // Each reply is unusable in its own way: another generation, no revision or serial, a plain
  // string, and a failed script. None of them ends the export with an error; each leads to another
  // snapshot.
  const std::vector<ScriptResult> replies{
      version(Uuid::generate(), 0, 0),
      ScriptResult::success({{"generationID", generation.string()}}),
      ScriptResult::success("not an object"),
      ScriptResult::failure("evaluation failed"),
  };
  for (const auto& reply : replies) {
    ASSERT_TRUE(page.answer("currentDocumentVersion", reply));
    EXPECT_TRUE(recorder.results.empty());
    ASSERT_EQ(page.pendingScreenshots.size(), 1u);
    // Answering the retaken snapshot puts a new version script in the queue. The next pass needs
    // it, and after the fourth pass it is the one that the good reply below answers.
    page.answerScreenshot(solidImage(1));
  }
  page.answer("currentDocumentVersion", version(generation, 0, 0));
  EXPECT_EQ(recorder.results.size(), 1u);
}

TEST_F(Waiters, TimeoutsNameWhatWasMissing) {
  // The enabled flag switches automatic redaction on in the session, while require is what the
  // waiter asks for. The redaction error is expected only when both are set and the capture is
  // ready.
  struct Case {
    const char* name;
    bool enabled;
    bool require;
    bool captureReady;
    EditorExportError expected;
  };
  // The same unfinished output gives different errors. With redaction on, required and running,
  // the wait is blamed on redaction; before captureReady, or when redaction is not required, it is
  // blamed on rendering.
  const std::vector<Case> cases{
      {"redaction processing", true, true, true, EditorExportError::automaticRedactionTimedOut},
      {"redaction idle (no capture yet)", true, true, false, EditorExportError::renderTimedOut},
      {"redaction not required", true, false, true, EditorExportError::renderTimedOut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    session.setAutoRedactEnabled(c.enabled);
    const Uuid generation = Uuid::generate();
    // A reset by itself does not make the capture ready, so the second case stays in the state
    // before captureReady.
    session.resetCaptureSession(generation, false);
    if (c.captureReady) {
      send("captureReady", {{"generationID", generation.string()}});
      send("outputChanged", {{"generationID", generation.string()}, {"documentSerial", 1}});  // keeps it busy
    }
    ExportRecorder recorder;
    waiters().waitForExport(c.require, 3.0, recorder.callback());
    // The two steps add up to 3.01 seconds and so straddle the 3.0 second deadline: no answer at
    // 2.99, one just after it.
    queue.advance(2.99);
    EXPECT_TRUE(recorder.results.empty());
    queue.advance(0.02);
    EXPECT_TRUE(recorder.answeredWith(c.expected));
  }
}

TEST_F(Waiters, RedactionRequiredButDisabledNeverWaitsForIt) {
  session.setAutoRedactEnabled(false);
  const Uuid generation = startCapture();
  session.textRecognitionFailed(generation);  // failed, but nobody asked for redaction
  ASSERT_EQ(session.automaticRedactionState(), AutomaticRedactionState::failed);
  ExportRecorder recorder;
  // Redaction is required here and its state is failed, yet the snapshot is requested anyway
  // because the setting is off.
  waiters().waitForExport(true, 3.0, recorder.callback());
  page.answerScreenshot(solidImage(1));
  page.answer("currentDocumentVersion", version(generation, 0, 0));
  EXPECT_EQ(recorder.results.size(), 1u);
  EXPECT_TRUE(recorder.results[0].image);
}

TEST_F(Waiters, RecognitionFailureFailsRedactionWaitersOnly) {
  session.setAutoRedactEnabled(true);
  startCapture();
  ExportRecorder requiring, plain;
  waiters().waitForExport(true, 3.0, requiring.callback());
  waiters().waitForExport(false, 3.0, plain.callback());
  EXPECT_EQ(page.pendingScreenshots.size(), 1u);  // only the plain waiter proceeds
  // No generation is given, and the failure still reaches the waiter of the current capture.
  session.textRecognitionFailed(std::nullopt);
  EXPECT_TRUE(requiring.answeredWith(EditorExportError::automaticRedactionFailed));
  EXPECT_TRUE(plain.results.empty());
}

TEST_F(Waiters, SnapshotWithoutImageFailsWithSnapshotFailed) {
  // In place before the snapshot fails, so that the single log line checked at the end is
  // recorded.
  LogCapture log;
  startCapture();
  ExportRecorder recorder;
  waiters().waitForExport(false, 3.0, recorder.callback());
  // A missing image ends the export at once, with no retake and no version check.
  page.answerScreenshot(nullptr, ScreenshotFailure{CustomWKWebViewError::screenshotCompositionFailed, {}});
  EXPECT_TRUE(recorder.answeredWith(EditorExportError::snapshotFailed));
  EXPECT_EQ(log.linesContaining("unable to export editor snapshot: screenshotCompositionFailed").size(), 1u);
}

TEST_F(Waiters, AResetCancelsWaitersAndTheirLateSnapshotsChangeNothing) {
  startCapture();
  ExportRecorder recorder;
  waiters().waitForExport(false, 3.0, recorder.callback());
  // Starting a capture can itself cancel snapshots, so the count is compared with its value just
  // before the second start.
  const int before = page.cancellations;
  startCapture();
  EXPECT_EQ(page.cancellations, before + 1);
  EXPECT_TRUE(recorder.answeredWith(EditorExportError::cancelled));
  // The fake page only counts cancellations and keeps the callback, which makes it possible to
  // deliver the image after the waiter is gone.
  page.answerScreenshot(solidImage(1));
  queue.advance(5);
  EXPECT_EQ(recorder.results.size(), 1u);
  // The late image must still be accounted for, or the session would go on counting a snapshot as
  // running.
  EXPECT_EQ(waiters().snapshotsInProgress(), 0u);
}

TEST_F(Waiters, ATimeoutDuringTheSnapshotAnswersOnceAndTheSnapshotIsDropped) {
  const Uuid generation = startCapture();
  ExportRecorder recorder;
  waiters().waitForExport(false, 1.0, recorder.callback());
  // The deadline is inclusive: advancing by exactly 1.0 second is enough to time out.
  queue.advance(1.0);
  EXPECT_TRUE(recorder.answeredWith(EditorExportError::renderTimedOut));
  page.answerScreenshot(solidImage(1));
  // The late image finds no waiter, so the page is not asked for its version.
  EXPECT_EQ(page.pendingCount("currentDocumentVersion"), 0u);
  EXPECT_EQ(recorder.results.size(), 1u);
  (void)generation;
}

class Policy : public SessionTest {
 protected:
  // Built on the fixture's session, so messages sent to that session also steer the exports
  // started here.
  ExportPolicy policy{session};
  // Keeps the texts in the order shown and drops the icons, so a test can compare the whole
  // sequence at once.
  std::vector<std::string> bezelTexts() const {
    std::vector<std::string> texts;
    for (const auto& [text, icon] : notifier.bezels) texts.push_back(text);
    return texts;
  }
};

TEST_F(Policy, RedactionFallbackExtendsTheDeadlineToTwoSeconds) {
  session.setAutoRedactEnabled(true);
  const Uuid generation = startCapture();  // redaction stays "processing"
  ExportRecorder recorder;
  // The first argument allows one render retry and the second is the time limit in seconds; that
  // redaction is wanted comes from the policy, not from the caller.
  policy.exportWithFallback(true, 3.0, recorder.callback());
  queue.advance(3.0);
  ASSERT_EQ(notifier.bezels.size(), 1u);
  EXPECT_EQ(notifier.bezels[0].first, "Automatic redaction was unavailable. Exporting what is shown.");
  EXPECT_EQ(notifier.bezels[0].second, "no-image");
  // The fallback waiter does not need redaction, so it proceeds with what is shown.
  ASSERT_EQ(page.pendingScreenshots.size(), 1u);
  // This is 4.9 seconds after the start, past the original limit but inside the two extra seconds,
  // so the export is still open.
  queue.advance(1.9);
  EXPECT_TRUE(recorder.results.empty());
  const auto image = solidImage(7);
  page.answerScreenshot(image);
  page.answer("currentDocumentVersion", version(generation, 0, 0));
  EXPECT_TRUE(recorder.answeredWithImage(image));
}

// Redaction that is late may let an export go ahead with a notice, but once the page was asked to
// draw the rectangles, what is exported is the page with them drawn, or nothing.
TEST_F(Policy, RectanglesSentToThePageAreInTheExportOrTheExportFails) {
  for (const bool pageConfirms : {false, true}) {
    SCOPED_TRACE(pageConfirms ? "the page paints them late" : "the page never paints them");
    session.setAutoRedactEnabled(true);
    const Uuid generation = startCapture();
    // Sending the rectangles requests a new output revision. Until the page paints it, even the
    // fallback waiter, which does not need redaction, has no revision to photograph.
    session.deliverRecognizedText(generation, [](std::uint64_t revision) {
      return std::optional<std::string>("applyRecognizedText(" + std::to_string(revision) + ")");
    });
    const std::uint64_t revision = session.latestRequestedOutputRevision();
    ASSERT_EQ(session.automaticRedactionState(), AutomaticRedactionState::processing);
    ExportRecorder recorder;
    policy.exportWithFallback(false, 3.0, recorder.callback());
    queue.advance(3.0);
    EXPECT_EQ(notifier.bezels.front().first, "Automatic redaction was unavailable. Exporting what is shown.");
    EXPECT_TRUE(page.pendingScreenshots.empty()) << "nothing is taken before the rectangles are painted";
    if (!pageConfirms) {
      // Passes the two extra seconds without a paint, so the export fails rather than using the
      // page without its rectangles.
      queue.advance(2.1);
      EXPECT_TRUE(recorder.answeredWith(EditorExportError::renderTimedOut));
      EXPECT_TRUE(page.pendingScreenshots.empty());
    } else {
      // One second into the fallback there is still time left, so a late paint is accepted.
      queue.advance(1.0);
      renderReady(generation, revision, 0);
      ASSERT_EQ(page.pendingScreenshots.size(), 1u) << "the snapshot is of the painted rectangles";
      const auto image = solidImage(9);
      page.answerScreenshot(image);
      page.answer("currentDocumentVersion", version(generation, revision, 0));
      EXPECT_TRUE(recorder.answeredWithImage(image));
    }
    // The check above reads the first bezel, which would otherwise be the one left from the
    // previous pass.
    notifier.bezels.clear();
  }
}

TEST_F(Policy, TheFallbackWaiterTimesOutTwoSecondsAfterTheFallback) {
  session.setAutoRedactEnabled(true);
  const Uuid generation = startCapture();
  send("outputChanged", {{"generationID", generation.string()}, {"documentSerial", 1}});  // never painted
  ExportRecorder recorder;
  policy.exportWithFallback(false, 3.0, recorder.callback());
  queue.advance(3.0);
  // The fallback starts at 3.0 seconds and ends at 5.0; the steps reach 4.99 and then 5.01.
  queue.advance(1.99);
  EXPECT_TRUE(recorder.results.empty());
  queue.advance(0.02);
  EXPECT_TRUE(recorder.answeredWith(EditorExportError::renderTimedOut));
  EXPECT_EQ(bezelTexts(), (std::vector<std::string>{"Automatic redaction was unavailable. Exporting what is shown.",
                                                    "The screenshot is still rendering. Please try again."}));
}

TEST_F(Policy, OneRenderRetryThenThePixelsResist) {
  const Uuid generation = startCapture();
  send("outputChanged", {{"generationID", generation.string()}, {"documentSerial", 1}});
  queue.advance(0.2);
  // Failing the render script marks the current output as failed, so an export started afterwards
  // need not wait for its deadline.
  ASSERT_TRUE(page.answer("waitForRender", ScriptResult::failure("boom")));
  ExportRecorder recorder;
  policy.exportWithFallback(true, 3.0, recorder.callback());
  // The first attempt fails at once; the style is re-sent as the retry.
  EXPECT_EQ(host.styleResends, 1);
  EXPECT_TRUE(recorder.results.empty());
  // The resent style fails too. That uses up the single retry and gives the final error, with its
  // own bezel.
  ASSERT_TRUE(page.answer("updateStyle", ScriptResult::failure("boom again")));
  ASSERT_EQ(recorder.results.size(), 1u);
  EXPECT_EQ(recorder.results[0].error, EditorExportError::snapshotFailed);
  EXPECT_EQ(host.styleResends, 1);
  ASSERT_EQ(notifier.bezels.size(), 1u);
  EXPECT_EQ(notifier.bezels[0].first,
            "The pixels are resisting, but your screenshot is safe. Make a tiny adjustment and try again.");
  EXPECT_EQ(notifier.bezels[0].second, "processing");
}

TEST_F(Policy, ARetrySucceedsWhenTheResentStyleRenders) {
  const Uuid generation = startCapture();
  send("outputChanged", {{"generationID", generation.string()}, {"documentSerial", 1}});
  queue.advance(0.2);
  page.answer("waitForRender", ScriptResult::failure("boom"));
  ExportRecorder recorder;
  policy.exportWithFallback(true, 3.0, recorder.callback());
  page.answer("updateStyle", ScriptResult::success(nullptr));
  // The revision is read from the session after the resend, so the page confirms whichever one is
  // now the latest.
  renderReady(generation, session.latestRequestedOutputRevision(), 1);
  const auto image = solidImage(8);
  page.answerScreenshot(image);
  page.answer("currentDocumentVersion", version(generation, session.latestRequestedOutputRevision(), 1));
  EXPECT_TRUE(recorder.answeredWithImage(image));
  // A failure that the retry repairs is not shown to the user.
  EXPECT_TRUE(notifier.bezels.empty());
}

TEST_F(Policy, WithoutRetryAFailureShowsStillRendering) {
  const Uuid generation = startCapture();
  send("outputChanged", {{"generationID", generation.string()}, {"documentSerial", 1}});
  queue.advance(0.2);
  page.answer("waitForRender", ScriptResult::failure("boom"));
  ExportRecorder recorder;
  // With the retry not allowed, the failed render is reported at once, without the clock moving.
  policy.exportWithFallback(false, 3.0, recorder.callback());
  EXPECT_TRUE(recorder.answeredWith(EditorExportError::snapshotFailed));
  EXPECT_EQ(bezelTexts(), std::vector<std::string>{"The screenshot is still rendering. Please try again."});
}

TEST_F(Policy, NoTimeLeftFailsAtOnce) {
  startCapture();
  ExportRecorder recorder;
  policy.exportWithFallback(true, 0.0, recorder.callback());
  // With zero seconds the answer comes before the queue is advanced, and the allowed retry is not
  // used.
  EXPECT_TRUE(recorder.answeredWith(EditorExportError::renderTimedOut));
  EXPECT_EQ(bezelTexts(), std::vector<std::string>{"The screenshot is still rendering. Please try again."});
}

TEST_F(Policy, ADisappearedEditorIsCancelledWithoutBezels) {
  startCapture();
  // The teardown comes first, so the export meets a session that has already ended. It still gets
  // an answer, but nothing is shown to the user.
  session.tearDownEditorSession();
  ExportRecorder recorder;
  policy.exportWithFallback(true, 3.0, recorder.callback());
  EXPECT_TRUE(recorder.answeredWith(EditorExportError::cancelled));
  EXPECT_TRUE(notifier.bezels.empty());
}

}  // namespace
}  // namespace pictova::testing
