#include "SessionFixture.h"

namespace pictova::testing {
namespace {

using Shell = SessionTest;

TEST_F(Shell, ASecondLoadOutrunsTheFirstAndBothListenersHearItsOutcomeOnce) {
  std::vector<std::pair<int, bool>> heard;
  session.loadEditorShell(3.0, false, [&](bool ok) { heard.push_back({1, ok}); });
  session.loadEditorShell(3.0, false, [&](bool ok) { heard.push_back({2, ok}); });
  ASSERT_EQ(page.shellLoads.size(), 2u);
  EXPECT_EQ(page.shellLoads[1].first, resources() / "viewer.html");
  const std::string firstFragment = page.shellLoads[0].second;
  const std::string secondFragment = page.shellLoads[1].second;
  EXPECT_NE(firstFragment, secondFragment);
  EXPECT_EQ(Uuid::parse(secondFragment)->string(), secondFragment);  // canonical upper case

  send("editorReady", {{"shellGenerationID", firstFragment}});
  EXPECT_TRUE(heard.empty());
  EXPECT_FALSE(session.shellReady());

  send("editorReady", {{"shellGenerationID", secondFragment}});
  EXPECT_TRUE(session.shellReady());
  EXPECT_EQ(heard, (std::vector<std::pair<int, bool>>{{1, true}, {2, true}}));
  queue.advance(10);
  EXPECT_EQ(heard.size(), 2u);
}

TEST_F(Shell, AShellThatNeverAnswersFailsAtItsTimeout) {
  std::vector<bool> heard;
  session.loadEditorShell(3.0, false, [&](bool ok) { heard.push_back(ok); });
  queue.advance(2.9);
  EXPECT_TRUE(heard.empty());
  queue.advance(0.2);
  EXPECT_EQ(heard, std::vector<bool>{false});
  EXPECT_FALSE(session.shellLoadGenerationID());
  // A late answer of the expired load changes nothing.
  send("editorReady", {{"shellGenerationID", page.shellLoads[0].second}});
  EXPECT_FALSE(session.shellReady());
}

TEST_F(Shell, AMissingShellAnswersTheCallerAndEveryPendingListenerWithFalse) {
  std::vector<std::string> heard;
  session.addShellReadyCallback([&](bool ok) { heard.push_back(ok ? "pending-ok" : "pending-fail"); });
  std::filesystem::remove(resources() / "viewer.html");
  session.loadEditorShell(3.0, true, [&](bool ok) { heard.push_back(ok ? "caller-ok" : "caller-fail"); });
  EXPECT_EQ(heard, (std::vector<std::string>{"caller-fail", "pending-fail"}));
  EXPECT_TRUE(page.shellLoads.empty());
}

TEST_F(Shell, TheFirstLoadWithoutTimeoutWaitsAsLongAsItTakes) {
  std::vector<bool> heard;
  session.loadEditorShell(0, true, [&](bool ok) { heard.push_back(ok); });
  queue.advance(600);
  EXPECT_TRUE(heard.empty());
  send("editorReady", {{"shellGenerationID", page.shellLoads[0].second}});
  EXPECT_EQ(heard, std::vector<bool>{true});
}

using CaptureLoad = SessionTest;

TEST_F(CaptureLoad, CaptureReadyWithoutNumbersSetsEverythingToZeroAndCompletes) {
  session.completeShellLoad(true);
  const Uuid generation = Uuid::generate();
  sources.registerSource(generation, std::make_shared<std::vector<std::uint8_t>>(3, 1));
  session.resetCaptureSession(generation, false);
  session.setCaptureReadyCompletion([&](auto error) { loadResults.push_back(error); });
  session.scheduleCaptureReadyTimeout(generation, 1.5);
  send("captureReady", {{"generationID", generation.string()}});

  ASSERT_EQ(loadResults.size(), 1u);
  EXPECT_FALSE(loadResults[0]);
  EXPECT_TRUE(page.loaded);
  EXPECT_EQ(sources.count(), 0u);  // the page has its image
  EXPECT_EQ(session.latestRequestedOutputRevision(), 0u);
  EXPECT_EQ(session.latestReadyOutputRevision(), 0u);
  EXPECT_EQ(session.latestDocumentSerial(), 0u);
  EXPECT_EQ(session.latestReadyDocumentSerial(), 0u);
  EXPECT_EQ(session.serialForRevision(0), 0u);
  EXPECT_EQ(session.automaticRedactionState(), AutomaticRedactionState::ready);
  EXPECT_EQ(session.beginOutputRevision(), 1u);
  queue.advance(5);
  EXPECT_EQ(loadResults.size(), 1u);
}

TEST_F(CaptureLoad, StaleAndMalformedCaptureEventsAreDropped) {
  session.completeShellLoad(true);
  const Uuid old = Uuid::generate();
  const Uuid current = Uuid::generate();
  session.resetCaptureSession(current, false);
  session.setCaptureReadyCompletion([&](auto error) { loadResults.push_back(error); });

  const std::vector<std::pair<std::string, nlohmann::json>> dropped{
      {"captureReady", {{"generationID", old.string()}, {"outputRevision", 4}}},
      {"captureReady", {{"generationID", "not-a-uuid"}}},
      {"captureReady", {{"generationID", 17}}},
      {"captureReady", "a bare text"},
      {"captureFailed", {{"generationID", old.string()}}},
      {"captureFailed", nlohmann::json::array()},
  };
  for (const auto& [name, payload] : dropped) send(name, payload);
  EXPECT_TRUE(loadResults.empty());
  EXPECT_TRUE(session.captureLoadPending());

  send("captureFailed", {{"generationID", current.string()}});
  ASSERT_EQ(loadResults.size(), 1u);
  EXPECT_EQ(loadResults[0], EditorCaptureLoadError::javaScriptFailed);
}

TEST_F(CaptureLoad, TimeoutFailsTheLoadButATimeoutOfAnOlderGenerationDoesNothing) {
  session.completeShellLoad(true);
  const Uuid first = Uuid::generate();
  session.resetCaptureSession(first, false);
  session.setCaptureReadyCompletion([&](auto error) { loadResults.push_back(error); });
  session.scheduleCaptureReadyTimeout(first, 5.0);
  queue.advance(4.0);
  // A new generation starts while keeping the timer of the first one running (as a caller that
  // forgot to re-arm would); that timer must not fail the new load.
  const Uuid second = Uuid::generate();
  session.resetCaptureSession(second, false);
  queue.advance(2.0);
  EXPECT_TRUE(loadResults.empty());
  session.scheduleCaptureReadyTimeout(second, 1.5);
  queue.advance(1.5);
  ASSERT_EQ(loadResults.size(), 1u);
  EXPECT_EQ(loadResults[0], EditorCaptureLoadError::timedOut);
}

using Revisions = SessionTest;

TEST_F(Revisions, RenderReadyForAnOlderRevisionOnlyMovesTheReadySerial) {
  const Uuid generation = startCapture();
  for (int i = 0; i < 4; ++i) session.beginOutputRevision();
  ASSERT_EQ(session.latestRequestedOutputRevision(), 4u);
  renderReady(generation, 3, 7);
  EXPECT_EQ(session.latestReadyDocumentSerial(), 7u);
  EXPECT_EQ(session.latestReadyOutputRevision(), 0u);

  renderReady(Uuid::generate(), 4, 9);  // another generation
  EXPECT_EQ(session.latestReadyOutputRevision(), 0u);
  EXPECT_EQ(session.latestReadyDocumentSerial(), 7u);

  send("renderReady", {{"generationID", generation.string()}, {"outputRevision", "4"}});  // not a number
  EXPECT_EQ(session.latestReadyOutputRevision(), 0u);

  renderReady(generation, 4, std::nullopt);  // serial taken from the revision's record
  EXPECT_EQ(session.latestReadyOutputRevision(), 4u);
  EXPECT_EQ(session.latestReadyDocumentSerial(), 0u);
}

TEST_F(Revisions, OutputChangedIsDebouncedIntoOneWaitForRender) {
  const Uuid generation = startCapture();
  send("outputChanged", {{"generationID", generation.string()}, {"documentSerial", 2}});
  queue.advance(0.1);
  send("outputChanged", {{"generationID", generation.string()}, {"documentSerial", 3}});
  queue.advance(0.19);
  EXPECT_EQ(page.pendingCount("waitForRender"), 0u);
  queue.advance(0.02);
  ASSERT_EQ(page.pendingCount("waitForRender"), 1u);
  EXPECT_EQ(page.pendingEvaluations.back().script,
            "void window.PictovaEditor.waitForRender({\n  generationID: '" + generation.string() +
                "',\n  outputRevision: 1\n});");
  EXPECT_EQ(session.latestDocumentSerial(), 3u);
  EXPECT_EQ(session.serialForRevision(1), 3u);
}

TEST_F(Revisions, LegacyRouteDebouncesLonger) {
  session.scheduleDebouncedOutputUpdate();
  queue.advance(0.7);
  EXPECT_TRUE(session.debouncePending());
  queue.advance(0.06);
  EXPECT_FALSE(session.debouncePending());
}

TEST_F(Revisions, AFailedWaitForRenderMarksTheRevisionAndFailsWaiters) {
  LogCapture log;
  const Uuid generation = startCapture();
  ExportRecorder waiter;
  send("outputChanged", {{"generationID", generation.string()}, {"documentSerial", 1}});
  queue.advance(0.2);
  session.exportWaiters().waitForExport(false, 3.0, waiter.callback());
  EXPECT_TRUE(waiter.results.empty());
  ASSERT_TRUE(page.answer("waitForRender", ScriptResult::failure("page gone")));
  EXPECT_EQ(session.failedOutputRevision(), 1u);
  EXPECT_TRUE(waiter.answeredWith(EditorExportError::snapshotFailed));
  EXPECT_EQ(log.linesContaining("unable to dispatch editor revision 1: page gone").size(), 1u);
}

TEST_F(Revisions, AnEvaluationErrorOfAnOlderGenerationIsIgnored) {
  const Uuid generation = startCapture();
  send("outputChanged", {{"generationID", generation.string()}, {"documentSerial", 1}});
  queue.advance(0.2);
  startCapture();
  session.beginOutputRevision();  // the new generation's revision 1
  ASSERT_TRUE(page.answer("waitForRender", ScriptResult::failure("late")));
  EXPECT_FALSE(session.failedOutputRevision());
}

TEST_F(Revisions, PruningKeepsRevisionsOfPendingBarriers) {
  const Uuid generation = startCapture();
  const auto restoration = session.beginOutputRevision();  // 1
  session.setPendingRestoration({generation, restoration, 0}, [] {});
  const auto flush = session.beginOutputRevision();  // 2
  session.setPendingDocumentFlush({generation, flush, 0}, [] {});
  for (int i = 0; i < 3; ++i) session.beginOutputRevision();  // 3..5
  renderReady(generation, 5, 0);
  EXPECT_TRUE(session.serialForRevision(restoration));
  EXPECT_TRUE(session.serialForRevision(flush));
  EXPECT_FALSE(session.serialForRevision(3));
  EXPECT_FALSE(session.serialForRevision(4));
  EXPECT_TRUE(session.serialForRevision(5));
  EXPECT_EQ(session.renderContextsByRevision().count(3), 0u);
}

TEST_F(Revisions, BarriersNeedAllThreeValues) {
  const Uuid generation = startCapture();
  int restored = 0;
  session.raiseLatestDocumentSerial(4);
  const auto revision = session.beginOutputRevision();
  session.setPendingRestoration({generation, revision, 4}, [&] { ++restored; });
  renderReady(generation, revision, 3);  // other serial
  EXPECT_EQ(restored, 0);
  EXPECT_TRUE(session.pendingRestorationBarrier());
  renderReady(generation, revision, 4);
  EXPECT_EQ(restored, 1);
  EXPECT_FALSE(session.pendingRestorationBarrier());
  renderReady(generation, revision, 4);
  EXPECT_EQ(restored, 1);
}

TEST_F(Revisions, RestorationFailedComparesGenerationAndRevisionOnly) {
  const Uuid generation = startCapture();
  const auto revision = session.beginOutputRevision();
  session.setPendingRestoration({generation, revision, 4}, [] {});
  send("restorationFailed", {{"generationID", generation.string()}, {"outputRevision", revision + 1}});
  EXPECT_EQ(host.rawFallbacks, 0);
  send("restorationFailed", {{"generationID", generation.string()}, {"outputRevision", revision}});
  EXPECT_EQ(host.rawFallbacks, 1);
}

using Authoritative = SessionTest;

TEST_F(Authoritative, ASnapshotIsTakenOnlyForAPairTheVersionCheckConfirms) {
  const Uuid generation = startCapture();
  // Revision 0 is the one the capture came with; it has no render context, so its image is
  // the last output but not an image/state pair.
  send("documentStateSnapshot", {{"generationID", generation.string()}, {"serial", 0}, {"state", documentState(0)}});
  page.answerScreenshot(solidImage(9));
  ASSERT_TRUE(page.answer("currentDocumentVersion", version(generation, 0, 0)));
  EXPECT_TRUE(session.lastOutputImage());
  EXPECT_FALSE(session.authoritativeEditorOutput());

  const auto revision = session.beginOutputRevision();
  renderReady(generation, revision, 0);
  ASSERT_EQ(page.pendingScreenshots.size(), 1u);
  EXPECT_FALSE(page.screenshotSaveCache.back());
  const auto image = solidImage(10);
  page.answerScreenshot(image);
  ASSERT_TRUE(page.answer("currentDocumentVersion", version(generation, revision, 0)));
  EXPECT_EQ(session.lastOutputImage(), image);
  ASSERT_TRUE(session.authoritativeEditorOutput());
  EXPECT_EQ(session.authoritativeEditorOutput()->image, image);
  EXPECT_EQ(session.readyOutputImage(), image);
  EXPECT_EQ(host.shareEnabled, true);
}

TEST_F(Authoritative, AVersionReplyForANewerRevisionLeavesTheOutputUnchanged) {
  const Uuid generation = startCapture(5, 0);
  send("documentStateSnapshot", {{"generationID", generation.string()}, {"state", documentState(0)}});
  page.answerScreenshot(solidImage(10));
  ASSERT_TRUE(page.answer("currentDocumentVersion", version(generation, 6, 0)));
  EXPECT_FALSE(session.lastOutputImage());
  EXPECT_FALSE(session.authoritativeEditorOutput());
}

TEST_F(Authoritative, AStaleSnapshotIsDropped) {
  const Uuid generation = startCapture();
  send("documentStateSnapshot", {{"generationID", generation.string()}, {"state", documentState(0)}});
  session.beginOutputRevision();  // the page is asked for something new meanwhile
  page.answerScreenshot(solidImage(10));
  EXPECT_EQ(page.pendingCount("currentDocumentVersion"), 0u);
  EXPECT_FALSE(session.lastOutputImage());
}

TEST_F(Authoritative, SelectionToolAndPointerHoldTheRefreshUntilTheyEnd) {
  const Uuid generation = startCapture();
  struct Case {
    std::string hold;
    nlohmann::json holdPayload;
    std::string release;
    nlohmann::json releasePayload;
  };
  const std::vector<Case> cases{
      {"ANNOTATION_SELECTED", {{"id", "a1"}, {"type", "text"}}, "ANNOTATION_DESELECTED", nullptr},
      {"CHANGE_MODE", "add-arrow", "CHANGE_MODE", "free"},
      {"mousedown", nullptr, "mouseup", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hold);
    page.pendingScreenshots.clear();
    send(c.hold, c.holdPayload);
    send("documentStateSnapshot", {{"generationID", generation.string()}, {"state", documentState(0)}});
    EXPECT_TRUE(page.pendingScreenshots.empty());
    send(c.release, c.releasePayload);
    EXPECT_EQ(page.pendingScreenshots.size(), 1u);
  }
}

TEST_F(Authoritative, AnOlderDocumentStateIsDropped) {
  const Uuid generation = startCapture();
  send("documentStateSnapshot", {{"generationID", generation.string()}, {"state", documentState(5)}});
  EXPECT_EQ(session.latestDocumentSerial(), 5u);
  send("documentStateSnapshot", {{"generationID", generation.string()}, {"state", documentState(3)}});
  EXPECT_EQ(session.cachedDocumentState()->documentSerial, 5u);
  send("documentStateSnapshot", {{"generationID", generation.string()}, {"serial", 8}, {"state", documentState(7)}});
  EXPECT_EQ(session.cachedDocumentState()->documentSerial, 5u);  // serial disagrees with the state
  send("documentStateSnapshot", {{"generationID", Uuid::generate().string()}, {"state", documentState(9)}});
  EXPECT_EQ(session.cachedDocumentState()->documentSerial, 5u);
  send("documentChanged", {{"generationID", generation.string()}, {"serial", 2}});
  EXPECT_EQ(session.latestDocumentSerial(), 5u);
}

using Events = SessionTest;

TEST_F(Events, SelectionAndModeRules) {
  startCapture();
  send("ANNOTATION_SELECTED", {{"id", "a1"}, {"type", "star"}});
  EXPECT_FALSE(session.selection());
  send("ANNOTATION_SELECTED", {{"id", "a1"}, {"type", "arrow"}, {"fontSize", 20.7}, {"arrowStyle", "left"}});
  ASSERT_TRUE(session.selection());
  EXPECT_EQ(session.selection()->textSize, 20);
  EXPECT_EQ(session.selection()->arrowStyle, "left");
  send("CHANGE_MODE", "free");
  EXPECT_TRUE(session.selection());
  send("CHANGE_MODE", "redact");
  EXPECT_FALSE(session.selection());
  EXPECT_EQ(session.currentEditorMode(), "redact");
  EXPECT_EQ(host.modes, (std::vector<std::string>{"free", "redact"}));
}

TEST_F(Events, UnknownEventsOnlyRefreshTheTipUnlessTheMouseIsDown) {
  send("SOMETHING_NEW", nullptr);
  EXPECT_EQ(host.tips.size(), 1u);
  EXPECT_EQ(host.tips[0], "Double-click to background = Copy and Close");
  send("mousedown", nullptr);
  send("SOMETHING_NEW", nullptr);
  EXPECT_EQ(host.tips.size(), 1u);
  send("dblclick", nullptr);
  EXPECT_EQ(host.copies, 1);
}

TEST_F(Events, WindowLoadNeedsOneOfOurDocumentIdentifiers) {
  const Uuid ocrDocument = Uuid::generate();
  session.setLegacyOCRDocumentGeneration(ocrDocument);
  session.setAutoRedactEnabled(true);
  session.beginOutputRevision();
  send("windowload", {{"documentGenerationID", nullptr}});
  send("windowload", {{"documentGenerationID", "garbage"}});
  send("windowload", {{"documentGenerationID", Uuid::generate().string()}});
  EXPECT_FALSE(page.loaded);
  EXPECT_EQ(session.latestReadyOutputRevision(), 0u);
  send("windowload", {{"documentGenerationID", ocrDocument.string()}});
  EXPECT_TRUE(page.loaded);
  EXPECT_EQ(session.latestReadyOutputRevision(), 1u);
  EXPECT_EQ(session.automaticRedactionState(), AutomaticRedactionState::ready);
  EXPECT_FALSE(session.legacyOCRDocumentGenerationID());
}

using Redaction = SessionTest;

TEST_F(Redaction, StateFollowsCaptureDeliveryAndRender) {
  session.setAutoRedactEnabled(true);
  const Uuid generation = startCapture();
  EXPECT_EQ(session.automaticRedactionState(), AutomaticRedactionState::processing);
  const auto revision = session.beginOutputRevision();
  session.noteRecognizedTextDelivered(revision);
  EXPECT_EQ(session.automaticRedactionRevision(), revision);
  const auto later = session.beginOutputRevision();
  renderReady(generation, revision, 0);  // no longer the latest: not accepted
  EXPECT_EQ(session.automaticRedactionState(), AutomaticRedactionState::processing);
  renderReady(generation, later, 0);
  EXPECT_EQ(session.automaticRedactionState(), AutomaticRedactionState::ready);
  EXPECT_FALSE(session.automaticRedactionRevision());

  const auto failing = session.beginOutputRevision();
  session.noteRecognizedTextDeliveryFailed(failing, std::nullopt);
  EXPECT_EQ(session.automaticRedactionState(), AutomaticRedactionState::failed);
  EXPECT_EQ(session.failedOutputRevision(), failing);
}

TEST_F(Redaction, NoReadyImageWhileRedactionIsProcessing) {
  const Uuid generation = startCapture();
  send("documentStateSnapshot", {{"generationID", generation.string()}, {"state", documentState(0)}});
  const auto image = solidImage(3);
  page.answerScreenshot(image);
  page.answer("currentDocumentVersion", version(generation, 0, 0));
  ASSERT_EQ(session.readyOutputImage(), image);
  session.setAutoRedactEnabled(true);
  session.noteRecognizedTextDelivered(0);
  EXPECT_FALSE(session.readyOutputImage());
}

using SessionTearDown = SessionTest;

TEST_F(SessionTearDown, AnswersEveryoneOnceAndDropsTheLoadCompletion) {
  std::vector<bool> shell;
  session.loadEditorShell(3.0, false, [&](bool ok) { shell.push_back(ok); });
  const Uuid generation = Uuid::generate();
  session.resetCaptureSession(generation, false);
  session.setCaptureReadyCompletion([&](auto error) { loadResults.push_back(error); });
  session.scheduleCaptureReadyTimeout(generation, 5.0);
  sources.registerSource(generation, std::make_shared<std::vector<std::uint8_t>>(1, 0));
  const auto artifact = home.home() / "wrapped.png";
  std::ofstream(artifact) << "x";
  session.addOwnedEditorInputArtifact(artifact);
  ExportRecorder a, b;
  session.exportWaiters().waitForExport(true, 3.0, a.callback());
  session.exportWaiters().waitForExport(false, 3.0, b.callback());
  const int cancellationsBefore = page.cancellations;

  session.tearDownEditorSession();
  session.tearDownEditorSession();
  queue.advance(10);

  EXPECT_EQ(shell, std::vector<bool>{false});
  EXPECT_TRUE(loadResults.empty());
  EXPECT_TRUE(a.answeredWith(EditorExportError::cancelled));
  EXPECT_TRUE(b.answeredWith(EditorExportError::cancelled));
  EXPECT_EQ(sources.count(), 0u);
  EXPECT_FALSE(std::filesystem::exists(artifact));
  EXPECT_EQ(page.cancellations, cancellationsBefore + 1);
  EXPECT_TRUE(session.disappeared());

  ExportRecorder late;
  session.exportWaiters().waitForExport(false, 3.0, late.callback());
  EXPECT_TRUE(late.answeredWith(EditorExportError::cancelled));
}

TEST_F(SessionTearDown, AfterCloseSnapshotsAreCancelledOnlyWhileThePageIsNotLoaded) {
  startCapture();  // the page is loaded now
  const int before = page.cancellations;
  session.tearDownAfterWindowClose();
  EXPECT_EQ(page.cancellations, before);
  page.loaded = false;
  session.tearDownAfterWindowClose();
  EXPECT_EQ(page.cancellations, before + 1);
}

TEST(EditorSessionLifetime, DestroyingTheSessionAnswersWaitersFromTheQueue) {
  ScopedHome home;
  ManualMainQueue queue;
  FakePageView page;
  CaptureImageSources sources;
  RecordingNotifier notifier;
  TestHost host;
  ExportRecorder waiter;
  {
    EditorSession session({queue, page, sources, notifier, host, home.home()});
    session.exportWaiters().waitForExport(false, 3.0, waiter.callback());
    // A snapshot request is still out when the editor goes away.
    session.resetCaptureSession(Uuid::generate(), false);
    session.exportWaiters().waitForExport(false, 3.0, waiter.callback());
  }
  queue.advance(10);
  page.answerScreenshot(solidImage(1));  // late answers find nobody
  ASSERT_EQ(waiter.results.size(), 2u);
  EXPECT_EQ(waiter.results[0].error, EditorExportError::cancelled);
  EXPECT_EQ(waiter.results[1].error, EditorExportError::cancelled);
}

}  // namespace
}  // namespace pictova::testing
