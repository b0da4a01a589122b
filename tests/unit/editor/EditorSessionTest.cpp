/*
 * Drives an editor session with messages from a fake page and a clock moved by hand, and checks
 * the callbacks, revisions and document serials that result. The usual path is a shell load,
 * "editorReady", a capture load, "captureReady", and then numbered output revisions that the page
 * answers with "renderReady". A screenshot follows, and a version check decides whether it becomes
 * the pair of image and document state used for dragging and the history. Messages name their
 * generation, so late answers of an earlier page can be told apart. Time passes only through
 * queue.advance(), in seconds.
 */
#include "SessionFixture.h"

namespace pictova::testing {
namespace {

using Shell = SessionTest;

TEST_F(Shell, ASecondLoadOutrunsTheFirstAndBothListenersHearItsOutcomeOnce) {
  std::vector<std::pair<int, bool>> heard;
  // The second call replaces the running load but must keep this listener, which then hears the
  // outcome of the newer load.
  session.loadEditorShell(3.0, false, [&](bool ok) { heard.push_back({1, ok}); });
  session.loadEditorShell(3.0, false, [&](bool ok) { heard.push_back({2, ok}); });
  // Stops the test here if a load did not reach the page, since both entries are read by index
  // below.
  ASSERT_EQ(page.shellLoads.size(), 2u);
  EXPECT_EQ(page.shellLoads[1].first, resources() / "viewer.html");
  const std::string firstFragment = page.shellLoads[0].second;
  const std::string secondFragment = page.shellLoads[1].second;
  EXPECT_NE(firstFragment, secondFragment);
  EXPECT_EQ(Uuid::parse(secondFragment)->string(), secondFragment);  // canonical upper case

  // The fragment of the replaced load no longer counts, so neither listener may be answered by it.
  send("editorReady", {{"shellGenerationID", firstFragment}});
  EXPECT_TRUE(heard.empty());
  EXPECT_FALSE(session.shellReady());

  send("editorReady", {{"shellGenerationID", secondFragment}});
  EXPECT_TRUE(session.shellReady());
  EXPECT_EQ(heard, (std::vector<std::pair<int, bool>>{{1, true}, {2, true}}));
  // Goes past both three-second limits: a timer left running would answer a listener a second
  // time.
  queue.advance(10);
  EXPECT_EQ(heard.size(), 2u);
}

TEST_F(Shell, AShellThatNeverAnswersFailsAtItsTimeout) {
  std::vector<bool> heard;
  session.loadEditorShell(3.0, false, [&](bool ok) { heard.push_back(ok); });
  // 2.9 seconds is just inside the limit of 3.0; the next step brings the total to 3.1 and the
  // load fails.
  queue.advance(2.9);
  EXPECT_TRUE(heard.empty());
  queue.advance(0.2);
  EXPECT_EQ(heard, std::vector<bool>{false});
  // The generation is cleared on expiry, so the late answer below has nothing to match.
  EXPECT_FALSE(session.shell().shellLoadGenerationID());
  // A late answer of the expired load changes nothing.
  send("editorReady", {{"shellGenerationID", page.shellLoads[0].second}});
  EXPECT_FALSE(session.shellReady());
}

TEST_F(Shell, AMissingShellAnswersTheCallerAndEveryPendingListenerWithFalse) {
  std::vector<std::string> heard;
  session.addShellReadyCallback([&](bool ok) { heard.push_back(ok ? "pending-ok" : "pending-fail"); });
  // The file is removed before the load starts, so the failure is found at once and the page is
  // not asked to load anything.
  std::filesystem::remove(resources() / "viewer.html");
  session.loadEditorShell(3.0, true, [&](bool ok) { heard.push_back(ok ? "caller-ok" : "caller-fail"); });
  // The order is fixed: the caller of this load hears the failure before the listeners that were
  // already waiting.
  EXPECT_EQ(heard, (std::vector<std::string>{"caller-fail", "pending-fail"}));
  EXPECT_TRUE(page.shellLoads.empty());
}

TEST_F(Shell, TheFirstLoadWithoutTimeoutWaitsAsLongAsItTakes) {
  std::vector<bool> heard;
  // A limit of 0 means no timer at all, not an immediate timeout; ten minutes pass below without
  // an answer.
  session.loadEditorShell(0, true, [&](bool ok) { heard.push_back(ok); });
  queue.advance(600);
  EXPECT_TRUE(heard.empty());
  send("editorReady", {{"shellGenerationID", page.shellLoads[0].second}});
  EXPECT_EQ(heard, std::vector<bool>{true});
}

using PageReload = SessionTest;

// The page can reload itself (location.reload() in a script): the shell's "editorReady" comes
// again, with the fragment of the load that made it ready.
TEST_F(PageReload, ANewEditorReadyFailsWhatTheOldPageOwedAndTellsTheHost) {
  const Uuid generation = startCapture();
  ExportRecorder snapshotting, waiting;
  // The page already shows the latest output, so this waiter gets its screenshot requested at
  // once. It stands for an export caught in the middle of a snapshot.
  session.exportWaiters().waitForExport(false, 3.0, snapshotting.callback());
  ASSERT_EQ(page.pendingScreenshots.size(), 1u);
  send("outputChanged", {{"generationID", generation.string()}, {"documentSerial", 1}});
  queue.advance(0.2);  // revision 1 requested, never painted
  // Revision 1 has been asked for but not painted, so this waiter is held by the paint and not by
  // a screenshot. Both kinds of waiting must end when the page reloads.
  session.exportWaiters().waitForExport(false, 3.0, waiting.callback());
  send("outputChanged", {{"generationID", generation.string()}, {"documentSerial", 2}});  // debounce pending
  // Taken after the setup so that only the cancellation caused by the reload is counted.
  const int cancellations = page.cancellations;

  // The fragment is the current one and the shell is already ready, which is how a reload is told
  // from a first answer or a stale one.
  send("editorReady", {{"shellGenerationID", page.shellLoads.back().second}});

  EXPECT_EQ(host.pageReinitializations, 1);
  EXPECT_TRUE(session.shellReady());
  EXPECT_FALSE(page.loaded);
  EXPECT_EQ(page.cancellations, cancellations + 1);
  EXPECT_TRUE(snapshotting.answeredWith(EditorExportError::snapshotFailed));
  EXPECT_TRUE(waiting.answeredWith(EditorExportError::snapshotFailed));
  // The new page knows nothing of revision 1 and will not paint it, so it is marked failed instead
  // of being waited for.
  EXPECT_EQ(session.failedOutputRevision(), 1u);
  EXPECT_FALSE(session.debouncePending());
  // What the old page still answers changes nothing.
  page.answerScreenshot(solidImage(1));
  renderReady(generation, 1, 1);
  // Long enough for both three-second export limits to run out; neither waiter may get a second
  // result.
  queue.advance(5);
  EXPECT_EQ(snapshotting.results.size(), 1u);
  EXPECT_EQ(waiting.results.size(), 1u);
}

TEST_F(PageReload, APendingLoadWaitsForTheReloadedCaptureOrItsTimeLimit) {
  for (const bool hostReloads : {true, false}) {
    SCOPED_TRACE(hostReloads ? "the host reloads" : "nobody reloads");
    // The fixture lives through both rounds, so the results of the first have to be cleared.
    loadResults.clear();
    int restored = 0;
    host.restore = [&](const Uuid& generation) {
      return session.beginRestoration(generation, savedState(2), [&] { ++restored; });
    };
    startCapture();  // the restoration holds the load
    ASSERT_TRUE(session.pendingRestorationBarrier());
    // The reload drops the restoration barrier but leaves the load unanswered: the host gets the
    // chance to load the capture again in the new page.
    send("editorReady", {{"shellGenerationID", page.shellLoads.back().second}});
    EXPECT_FALSE(session.pendingRestorationBarrier());
    EXPECT_TRUE(loadResults.empty());
    if (hostReloads) {
      const Uuid reloaded = Uuid::generate();
      session.resetCaptureSession(reloaded, false);
      send("captureReady", {{"generationID", reloaded.string()}});  // restores again, then paints
      renderReady(reloaded, session.latestRequestedOutputRevision(), 2);
      // Two restorations were started, but the first was dropped with its page, so only the second
      // one reports back.
      EXPECT_EQ(restored, 1);
      EXPECT_EQ(loadResults, (std::vector<std::optional<EditorCaptureLoadError>>{std::nullopt}));
    } else {
      // Nobody loads the capture again, so the load ends by this limit. The dropped restoration
      // must not trigger the raw fallback as well, or the host would act twice on one reload.
      queue.advance(EditorSession::kReinitializedLoadSeconds);
      EXPECT_EQ(restored, 0);
      EXPECT_EQ(host.rawFallbacks, 0);
      EXPECT_EQ(loadResults, (std::vector<std::optional<EditorCaptureLoadError>>{EditorCaptureLoadError::timedOut}));
    }
  }
}

TEST_F(PageReload, AnEditorReadyOfNoLoadOfOursChangesNothing) {
  std::vector<bool> heard;
  // This load has to stay pending: both messages below reach a session that is really waiting for
  // "editorReady".
  session.loadEditorShell(3.0, false, [&](bool ok) { heard.push_back(ok); });
  send("editorReady", {{"shellGenerationID", Uuid::generate().string()}});  // an older load's page
  send("editorReady", {{"shellGenerationID", 7}});                          // no text
  EXPECT_TRUE(heard.empty());
  // A foreign fragment must not be taken for a reload of the page either.
  EXPECT_EQ(host.pageReinitializations, 0);
}

using CaptureLoad = SessionTest;

TEST_F(CaptureLoad, CaptureReadyWithoutNumbersSetsEverythingToZeroAndCompletes) {
  readyShell();
  const Uuid generation = beginLoad(1.5);
  // The image bytes are registered for the page to fetch, and the entry is dropped once
  // "captureReady" says they have arrived.
  sources.registerSource(generation, std::make_shared<std::vector<std::uint8_t>>(3, 1));
  send("captureReady", {{"generationID", generation.string()}});

  ASSERT_EQ(loadResults.size(), 1u);
  // An empty optional means success here; a value would be the reason for the failure.
  EXPECT_FALSE(loadResults[0]);
  EXPECT_TRUE(page.loaded);
  EXPECT_EQ(sources.count(), 0u);  // the page has its image
  EXPECT_EQ(session.latestRequestedOutputRevision(), 0u);
  EXPECT_EQ(session.latestReadyOutputRevision(), 0u);
  EXPECT_EQ(session.latestDocumentSerial(), 0u);
  EXPECT_EQ(session.latestReadyDocumentSerial(), 0u);
  EXPECT_EQ(session.serialForRevision(0), 0u);
  EXPECT_EQ(session.automaticRedactionState(), AutomaticRedactionState::ready);
  // Counting starts from the revision the capture reported. With 0 as the default the next one is
  // 1.
  EXPECT_EQ(session.beginOutputRevision(), 1u);
  // Well past the limit of 1.5 seconds: a load that has completed must not time out afterwards.
  queue.advance(5);
  EXPECT_EQ(loadResults.size(), 1u);
}

TEST_F(CaptureLoad, StaleAndMalformedCaptureEventsAreDropped) {
  readyShell();
  const Uuid old = Uuid::generate();
  const Uuid current = beginLoad();

  // Covers an older generation, an identifier that does not parse, one that is not text, and
  // payloads that are not objects. Each must be ignored without an exception and without ending
  // the load.
  const std::vector<std::pair<std::string, nlohmann::json>> dropped{
      {"captureReady", {{"generationID", old.string()}, {"outputRevision", 4}}},
      {"captureReady", {{"generationID", "not-a-uuid"}}},
      {"captureReady", {{"generationID", 17}}},
      {"captureReady", "a bare text"},
      {"captureFailed", {{"generationID", old.string()}}},
      {"captureFailed", nlohmann::json::array()},
  };
  for (const auto& [name, payload] : dropped) send(name, payload);
  session.failCaptureLoad(old, EditorCaptureLoadError::imageUnavailable);  // a caller that is late
  EXPECT_TRUE(loadResults.empty());
  EXPECT_TRUE(session.captureLoadPending());

  // The same event with the current generation does end the load, so the drops above were not
  // caused by the event name.
  send("captureFailed", {{"generationID", current.string()}});
  ASSERT_EQ(loadResults.size(), 1u);
  EXPECT_EQ(loadResults[0], EditorCaptureLoadError::javaScriptFailed);
}

TEST_F(CaptureLoad, TimeoutFailsTheLoadButATimeoutOfAnOlderGenerationDoesNothing) {
  readyShell();
  beginLoad(5.0);
  queue.advance(4.0);
  // A new generation starts while keeping the timer of the first one running (as a caller that
  // forgot to re-arm would); that timer must not fail the new load.
  const Uuid second = Uuid::generate();
  session.resetCaptureSession(second, false);
  // Six seconds have now passed since the first load began, so its five-second timer has run out.
  // It finds another generation active and leaves the load alone.
  queue.advance(2.0);
  EXPECT_TRUE(loadResults.empty());
  // A timer set for the active generation does fail the load, which shows that it was still
  // pending and could be answered.
  session.scheduleCaptureReadyTimeout(second, 1.5);
  queue.advance(1.5);
  ASSERT_EQ(loadResults.size(), 1u);
  EXPECT_EQ(loadResults[0], EditorCaptureLoadError::timedOut);
}

TEST_F(CaptureLoad, EndingTheShellRouteNeedsTheActiveGeneration) {
  const Uuid generation = startCapture();
  send("outputChanged", {{"generationID", generation.string()}, {"documentSerial", 1}});
  // The refused call has to leave everything as it was, including the debounce that is still
  // running.
  EXPECT_FALSE(session.endPageShellRoute(Uuid::generate()));  // a caller of an older generation
  EXPECT_EQ(session.activeCaptureGenerationID(), generation);
  EXPECT_TRUE(session.debouncePending());
  EXPECT_TRUE(session.endPageShellRoute(generation));
  EXPECT_FALSE(session.activeCaptureGenerationID());
  EXPECT_FALSE(session.debouncePending());
  send("captureReady", {{"generationID", generation.string()}});  // the old page, late
  // The late message names a generation that has been given up, so no paint may be requested for
  // it.
  EXPECT_FALSE(page.pendingCount("waitForRender"));
}

using LegacyRoute = SessionTest;

TEST_F(LegacyRoute, ALegacyLoadEndsWithItsDocumentsWindowLoadOrItsTimeLimit) {
  const Uuid generation = startCapture(4, 2);
  std::vector<std::optional<EditorCaptureLoadError>> legacy;
  // Switching to the legacy route forgets the shell, its generation and its revision count: the 4
  // reported by the capture goes back to 0.
  session.beginLegacyLoad(8.0, [&](auto error) { legacy.push_back(error); });
  EXPECT_FALSE(session.shellReady());
  EXPECT_FALSE(session.activeCaptureGenerationID());
  EXPECT_EQ(session.latestRequestedOutputRevision(), 0u);
  // Asking for the identifier while the load is pending gives the one that load waits for, not a
  // new one.
  const Uuid document = session.legacyDocumentGenerationForReload();
  send("captureReady", {{"generationID", generation.string()}});  // the shell's last words
  // A document with another identifier has finished loading; that says nothing about ours.
  send("windowload", {{"documentGenerationID", Uuid::generate().string()}});
  EXPECT_TRUE(legacy.empty());
  send("windowload", {{"documentGenerationID", document.string()}});
  EXPECT_EQ(legacy, (std::vector<std::optional<EditorCaptureLoadError>>{std::nullopt}));
  // Runs past the eight-second limit to show that the finished load has no timer left.
  queue.advance(10);
  EXPECT_EQ(legacy.size(), 1u);

  session.beginLegacyLoad(8.0, [&](auto error) { legacy.push_back(error); });
  // 7.9 seconds is still inside the limit of 8.0; the next 0.2 crosses it.
  queue.advance(7.9);
  EXPECT_EQ(legacy.size(), 1u);
  queue.advance(0.2);
  EXPECT_EQ(legacy.back(), EditorCaptureLoadError::timedOut);
}

TEST_F(LegacyRoute, ARebuiltDocumentCarriesTheRecognitionDocumentsIdentifierFirst) {
  const Uuid ready = session.beginLegacyLoad(8.0, [](auto) {});
  EXPECT_EQ(session.legacyDocumentGenerationForReload(), ready);
  const Uuid recognition = session.beginLegacyOCRDocument();
  // While both are pending the recognition document wins. A rebuilt document can carry just one
  // identifier, and its "windowload" has to be recognised.
  EXPECT_EQ(session.legacyDocumentGenerationForReload(), recognition);
  send("windowload", {{"documentGenerationID", recognition.string()}});
  // Both the load and the recognition document are done: a further rebuild gets a new name.
  const Uuid next = session.legacyDocumentGenerationForReload();
  EXPECT_NE(next, ready);
  EXPECT_NE(next, recognition);
}

using History = SessionTest;

TEST_F(History, ADragTakesTheCurrentPairOrWaitsForOne) {
  const Uuid generation = startCapture();
  // Starts a revision of its own because the one that comes with the capture has no render context
  // and could not form a pair.
  const auto revision = session.beginOutputRevision();
  renderReady(generation, revision, 0);
  // A pair needs the document state as well as the paint; both name serial 0, so they belong
  // together.
  send("documentStateSnapshot", {{"generationID", generation.string()}, {"state", documentState(0)}});
  const auto image = solidImage(8);
  page.answerScreenshot(image);
  // The page confirms that it still shows this revision and serial after the screenshot was taken.
  // Only then does the image become the authoritative output.
  ASSERT_TRUE(page.answer("currentDocumentVersion", version(generation, revision, 0)));
  ASSERT_TRUE(session.output().authoritativeEditorOutput());

  EXPECT_EQ(session.dragOutputImage(), image);
  ASSERT_TRUE(session.output().draggedAuthoritativeOutput());
  // Ending the drag with true returns the dragged pair, settles the history on its document and
  // context, and lets go of it.
  const auto recorded = session.dragEnded(true);
  ASSERT_TRUE(recorded);
  EXPECT_EQ(recorded->image, image);
  EXPECT_EQ(session.cachedDocumentState()->documentSerial, 0u);
  EXPECT_EQ(session.output().finalizedHistoryContext(), host.context);
  EXPECT_FALSE(session.output().draggedAuthoritativeOutput());

  // A revision is asked for and not painted yet: nothing to drag.
  session.beginOutputRevision();
  EXPECT_FALSE(session.dragOutputImage());
  EXPECT_EQ(notifier.bezels.back(), (std::pair<std::string, std::string>{"Rendering…", "processing"}));
}

TEST_F(History, CloseFinalizationSettlesOnThePairOfTheActiveGenerationOnly) {
  const Uuid generation = startCapture();
  const auto revision = session.beginOutputRevision();
  renderReady(generation, revision, 0);
  send("documentStateSnapshot", {{"generationID", generation.string()}, {"state", documentState(0)}});
  page.answerScreenshot(solidImage(8));
  ASSERT_TRUE(page.answer("currentDocumentVersion", version(generation, revision, 0)));
  // The document moves on to serial 3 while the image still shows serial 0, so the cached state
  // and the image no longer match.
  send("documentStateSnapshot", {{"generationID", generation.string()}, {"state", documentState(3)}});
  EXPECT_EQ(session.cachedDocumentState()->documentSerial, 3u);
  // Settling puts the cached state back to the one in the pair. This is a deliberate step down
  // from 3 to 0, unlike an older snapshot from the page, which is dropped.
  ASSERT_TRUE(session.settleHistoryOnAuthoritativeOutput());
  EXPECT_EQ(session.cachedDocumentState()->documentSerial, 0u);  // the document the image shows

  // Without an active generation the pair may not be used any more, and the cached state goes as
  // well, so nothing can be written under a later capture.
  ASSERT_TRUE(session.endPageShellRoute(generation));
  EXPECT_FALSE(session.settleHistoryOnAuthoritativeOutput());
  EXPECT_FALSE(session.cachedDocumentState());
}

using Revisions = SessionTest;

TEST_F(Revisions, RenderReadyForAnOlderRevisionOnlyMovesTheReadySerial) {
  const Uuid generation = startCapture();
  // Four requests without an answer, so revision 4 is the only one whose paint makes the output
  // current.
  for (int i = 0; i < 4; ++i) session.beginOutputRevision();
  ASSERT_EQ(session.latestRequestedOutputRevision(), 4u);
  // The page has really painted serial 7, so the ready serial moves. Revision 3 is behind the
  // latest request, so the ready revision stays at 0.
  renderReady(generation, 3, 7);
  EXPECT_EQ(session.latestReadyDocumentSerial(), 7u);
  EXPECT_EQ(session.latestReadyOutputRevision(), 0u);

  renderReady(Uuid::generate(), 4, 9);  // another generation
  EXPECT_EQ(session.latestReadyOutputRevision(), 0u);
  EXPECT_EQ(session.latestReadyDocumentSerial(), 7u);

  // The number arrives as text and is not converted, so the message is dropped although its value
  // would fit.
  send("renderReady", {{"generationID", generation.string()}, {"outputRevision", "4"}});  // not a number
  EXPECT_EQ(session.latestReadyOutputRevision(), 0u);

  // Revision 4 was begun at serial 0, and that record is used. The ready serial therefore goes
  // from 7 back to 0.
  renderReady(generation, 4, std::nullopt);  // serial taken from the revision's record
  EXPECT_EQ(session.latestReadyOutputRevision(), 4u);
  EXPECT_EQ(session.latestReadyDocumentSerial(), 0u);
}

TEST_F(Revisions, OutputChangedIsDebouncedIntoOneWaitForRender) {
  const Uuid generation = startCapture();
  send("outputChanged", {{"generationID", generation.string()}, {"documentSerial", 2}});
  queue.advance(0.1);
  // The second change restarts the wait. At 0.29 seconds in all, only 0.19 have passed since this
  // one, so nothing is sent yet; 0.02 later the single request goes out.
  send("outputChanged", {{"generationID", generation.string()}, {"documentSerial", 3}});
  queue.advance(0.19);
  EXPECT_EQ(page.pendingCount("waitForRender"), 0u);
  queue.advance(0.02);
  ASSERT_EQ(page.pendingCount("waitForRender"), 1u);
  EXPECT_EQ(page.pendingEvaluations.back().script,
            "void window.PictovaEditor.waitForRender({\n  generationID: '" + generation.string() +
                "',\n  outputRevision: 1\n});");
  EXPECT_EQ(session.latestDocumentSerial(), 3u);
  // The revision takes the serial known when it begins, so it stands for the last change and not
  // the first.
  EXPECT_EQ(session.serialForRevision(1), 3u);
}

TEST_F(Revisions, LegacyRouteDebouncesLonger) {
  // No capture is active here, so the longer delay applies: still waiting after 0.70 seconds,
  // finished by 0.76.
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
  // Lets the debounce run out so that revision 1 is really requested before the waiter joins it.
  queue.advance(0.2);
  session.exportWaiters().waitForExport(false, 3.0, waiter.callback());
  EXPECT_TRUE(waiter.results.empty());
  // The script call itself failed, so no "renderReady" can be expected. The waiter is told now
  // instead of running into its own three-second limit.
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
  // Both generations now have a revision 1. The number alone cannot tell them apart, so the late
  // error has to be matched by generation too.
  session.beginOutputRevision();  // the new generation's revision 1
  ASSERT_TRUE(page.answer("waitForRender", ScriptResult::failure("late")));
  EXPECT_FALSE(session.failedOutputRevision());
}

TEST_F(Revisions, PruningKeepsRevisionsOfPendingBarriers) {
  // Keeps the load pending on a restoration, which gives the first of the two barriers that
  // pruning has to respect.
  host.restore = [&](const Uuid& generation) { return session.beginRestoration(generation, savedState(0), {}); };
  const Uuid generation = startCapture();
  const auto restoration = session.pendingRestorationBarrier()->renderRevision;  // 1
  session.flushDocumentState(true, [](bool) {});
  // The reply starts a revision for the exported document, and the flush then waits for its paint;
  // that is the second barrier.
  ASSERT_TRUE(page.answer("exportDocumentState", exportedState(generation, 0)));
  ASSERT_TRUE(session.pendingDocumentFlushBarrier());
  const auto flush = session.pendingDocumentFlushBarrier()->renderRevision;  // 2
  for (int i = 0; i < 3; ++i) session.beginOutputRevision();  // 3..5
  // Painting revision 5 makes the records below it removable. Revisions 1 and 2 stay because
  // barriers still name them, while 3 and 4 go along with their render contexts.
  renderReady(generation, 5, 7);
  EXPECT_TRUE(session.serialForRevision(restoration));
  EXPECT_TRUE(session.serialForRevision(flush));
  EXPECT_FALSE(session.serialForRevision(3));
  EXPECT_FALSE(session.serialForRevision(4));
  EXPECT_TRUE(session.serialForRevision(5));
  EXPECT_EQ(session.output().renderContextsByRevision().count(3), 0u);
}

using Restoration = SessionTest;

TEST_F(Restoration, TheLoadCompletesOnlyWhenTheRestoredDocumentIsPaintedWithAllThreeValues) {
  int restored = 0;
  // The host starts the restoration from inside "captureReady". Returning true holds the load open
  // until the restored document is painted.
  host.restore = [&](const Uuid& generation) {
    return session.beginRestoration(generation, savedState(4), [&] { ++restored; });
  };
  const Uuid generation = startCapture(0, 1);  // the page counted its recognised text as serial 1
  ASSERT_TRUE(loadResults.empty());
  // The page takes the saved document's serial, so the session does too, below what it had.
  EXPECT_EQ(session.latestDocumentSerial(), 4u);
  EXPECT_EQ(session.cachedDocumentState()->documentSerial, 4u);
  ASSERT_EQ(page.pendingCount("restoreDocumentState"), 1u);
  const auto revision = session.latestRequestedOutputRevision();
  // The barrier is generation, revision and serial together; a paint has to match all three.
  EXPECT_EQ(*session.pendingRestorationBarrier(), (EditorRenderBarrier{generation, revision, 4}));

  // Right generation and revision, but serial 3 instead of 4: this paint does not show the
  // restored document yet.
  renderReady(generation, revision, 3);  // other serial
  EXPECT_EQ(restored, 0);
  EXPECT_TRUE(loadResults.empty());
  renderReady(generation, revision, 4);
  EXPECT_EQ(restored, 1);
  ASSERT_EQ(loadResults.size(), 1u);
  EXPECT_FALSE(loadResults[0]);
  EXPECT_FALSE(session.pendingRestorationBarrier());
  // The barrier is gone after the first match, so a repeated message must not run the callback
  // again.
  renderReady(generation, revision, 4);
  EXPECT_EQ(restored, 1);
  // Passes the two-second limit of a restoration; having finished, it must not fall back to the
  // raw capture.
  queue.advance(5);
  EXPECT_EQ(host.rawFallbacks, 0);
}

TEST_F(Restoration, StartsOnlyForTheShownGenerationWhileItsLoadIsPending) {
  const Uuid generation = startCapture(0, 6);  // the load completed
  // The load is over, so there is nothing left to hold open. The call is refused before it changes
  // the serial, which stays at 6 and does not become 2.
  EXPECT_FALSE(session.beginRestoration(generation, savedState(2), {}));
  EXPECT_EQ(session.latestDocumentSerial(), 6u);  // a late restoration cannot lower the serial

  readyShell();
  const Uuid pending = beginLoad();
  EXPECT_FALSE(session.beginRestoration(generation, savedState(2), {}));  // an older generation
  EXPECT_FALSE(session.beginRestoration(pending, savedState(2), {}));     // before its "captureReady"
  // None of the refused calls may reach the page, where it would replace the document on screen.
  EXPECT_EQ(page.pendingCount("restoreDocumentState"), 0u);
}

TEST_F(Restoration, FailuresFallBackToTheRawCaptureOnce) {
  struct Case {
    const char* name;
    std::function<void(const Uuid&, std::uint64_t)> fail;
  };
  const std::vector<Case> cases{
      {"page reports a failure",
       [this](const Uuid& g, std::uint64_t rev) {
         // The number is one too high, so this failure belongs to some other revision and must not
         // end the restoration.
         send("restorationFailed", {{"generationID", g.string()}, {"outputRevision", rev + 1}});  // not ours
         EXPECT_EQ(host.rawFallbacks, 0);
         send("restorationFailed", {{"generationID", g.string()}, {"outputRevision", rev}});
       }},
      {"evaluation error",
       [this](const Uuid&, std::uint64_t) { page.answer("restoreDocumentState", ScriptResult::failure("SyntaxError")); }},
      {"no render within two seconds",
       [this](const Uuid&, std::uint64_t) {
         // 1.99 seconds is just inside the limit; the next step reaches 2.01.
         queue.advance(1.99);
         EXPECT_EQ(host.rawFallbacks, 0);
         queue.advance(0.02);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Host and session are shared by the cases, so the count starts again for each.
    host.rawFallbacks = 0;
    host.restore = [&](const Uuid& generation) { return session.beginRestoration(generation, savedState(4), {}); };
    const Uuid generation = startCapture();
    c.fail(generation, session.pendingRestorationBarrier()->renderRevision);
    EXPECT_EQ(host.rawFallbacks, 1);
    // The raw fallback starts a new generation that keeps the load: the old page's answers are
    // stale now.
    session.resetCaptureSession(Uuid::generate(), true);
    // Gives the restoration's timer time to fire if it were still running. Like the late error
    // below, it must not cause a second fallback.
    queue.advance(3);
    page.answer("restoreDocumentState", ScriptResult::failure("late"));
    EXPECT_EQ(host.rawFallbacks, 1);
    // Falling back is not a failure of the load; it stays open for the raw capture to complete.
    EXPECT_TRUE(session.captureLoadPending());
  }
}

using Flush = SessionTest;

TEST_F(Flush, APageShowingExactlyTheExportedDocumentAnswersAtOnce) {
  const Uuid generation = startCapture(0, 3);
  std::vector<bool> results;
  session.flushDocumentState(true, [&](bool ok) { results.push_back(ok); });
  // The exported serial 3 equals the serial the page has already painted, so no paint has to be
  // awaited.
  ASSERT_TRUE(page.answer("exportDocumentState", exportedState(generation, 3)));
  EXPECT_EQ(results, std::vector<bool>{true});
  EXPECT_EQ(session.latestRequestedOutputRevision(), 0u);  // no new revision
  EXPECT_EQ(session.cachedDocumentState()->documentSerial, 3u);
  // Beyond the flush deadline of about one second, which must not answer again.
  queue.advance(2);
  EXPECT_EQ(results.size(), 1u);
}

TEST_F(Flush, WaitsForThePaintOfTheExportedDocumentAndRecordsItsContext) {
  const Uuid generation = startCapture();
  // Moves the document to serial 2 while the page has painted only serial 0, so the flush needs a
  // new paint.
  send("documentChanged", {{"generationID", generation.string()}, {"serial", 2}});
  host.context = EditorRenderContextSnapshot{{{"crop", 1}}, {{"padding", 20}}, {}};
  std::vector<bool> results;
  session.flushDocumentState(true, [&](bool ok) { results.push_back(ok); });
  ASSERT_TRUE(page.answer("exportDocumentState", exportedState(generation, 2)));
  EXPECT_TRUE(results.empty());
  ASSERT_EQ(page.pendingCount("waitForRender"), 1u);
  const auto revision = session.latestRequestedOutputRevision();
  // The context belongs to the revision and is fixed when that begins. Changing the host's context
  // now must not affect what is recorded.
  host.context = EditorRenderContextSnapshot{{{"raw", 1}}, {}, {}};  // the editor moved on meanwhile
  renderReady(generation, revision, 2);
  EXPECT_EQ(results, std::vector<bool>{true});
  EXPECT_EQ(session.output().finalizedHistoryContext()->renderSettings, (nlohmann::json{{"padding", 20}}));
}

TEST_F(Flush, AnOlderOrUnreadableDocumentFailsAndLeavesNothingForTheHistory) {
  struct Case {
    const char* name;
    std::function<ScriptResult(const Uuid&)> reply;
  };
  // Each reply is unusable for its own reason: serial 4 is below the cached 5, serial 9 belongs to
  // another generation, the script failed, or the reply has no state in it.
  const std::vector<Case> cases{
      {"older than the cached document", [](const Uuid& g) { return exportedState(g, 4); }},
      {"another generation", [](const Uuid&) { return exportedState(Uuid::generate(), 9); }},
      {"evaluation error", [](const Uuid&) { return ScriptResult::failure("gone"); }},
      {"no document", [](const Uuid& g) { return ScriptResult::success({{"generationID", g.string()}}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Uuid generation = startCapture();
    send("documentStateSnapshot", {{"generationID", generation.string()}, {"state", documentState(5)}});
    std::vector<bool> results;
    session.flushDocumentState(false, [&](bool ok) { results.push_back(ok); });
    ASSERT_TRUE(page.answer("exportDocumentState", c.reply(generation)));
    EXPECT_EQ(results, std::vector<bool>{false});
    // The cached state is dropped as well, so the history cannot store a document that the flush
    // did not confirm. The serial counter stays at 5, so older states are still recognised.
    EXPECT_FALSE(session.cachedDocumentState());
    EXPECT_EQ(session.latestDocumentSerial(), 5u);
  }
}

TEST_F(Flush, TheDeadlineFallsBackToTheAuthoritativePairOfTheGeneration) {
  const Uuid generation = startCapture();
  host.context = EditorRenderContextSnapshot{{{"raw", 1}}, {{"padding", 4}}, {}};
  // These steps build an authoritative pair first, since the deadline has something to fall back
  // on only if one exists.
  const auto revision = session.beginOutputRevision();
  renderReady(generation, revision, 0);
  send("documentStateSnapshot", {{"generationID", generation.string()}, {"state", documentState(0)}});
  page.answerScreenshot(solidImage(4));
  ASSERT_TRUE(page.answer("currentDocumentVersion", version(generation, revision, 0)));
  ASSERT_TRUE(session.output().authoritativeEditorOutput());

  std::vector<bool> results;
  session.flushDocumentState(true, [&](bool ok) { results.push_back(ok); });
  // 0.99 seconds is still in time; at 1.01 the deadline has passed.
  queue.advance(0.99);
  EXPECT_TRUE(results.empty());
  queue.advance(0.02);
  // The caller hears false because the flush did not finish, even though the history is settled on
  // the pair and has something usable.
  EXPECT_EQ(results, std::vector<bool>{false});
  EXPECT_EQ(session.cachedDocumentState()->documentSerial, 0u);
  EXPECT_EQ(session.output().finalizedHistoryContext(), host.context);
  // The reply has the right generation and serial but comes after the deadline, so the callback
  // must not run twice.
  page.answer("exportDocumentState", exportedState(generation, 0));  // too late
  EXPECT_EQ(results.size(), 1u);
}

TEST_F(Flush, WithoutAShellOrGenerationItFailsAtOnce) {
  std::vector<bool> results;
  // There is no page to ask, so the callback runs inside the call, without waiting for the
  // deadline.
  session.flushDocumentState(false, [&](bool ok) { results.push_back(ok); });
  EXPECT_EQ(results, std::vector<bool>{false});
  EXPECT_EQ(page.pendingCount("exportDocumentState"), 0u);
}

using Authoritative = SessionTest;

TEST_F(Authoritative, ASnapshotIsTakenOnlyForAPairTheVersionCheckConfirms) {
  const Uuid generation = startCapture();
  // Revision 0 is the one the capture came with; it has no render context, so its image is
  // the last output but not an image/state pair.
  send("documentStateSnapshot", {{"generationID", generation.string()}, {"serial", 0}, {"state", documentState(0)}});
  page.answerScreenshot(solidImage(9));
  ASSERT_TRUE(page.answer("currentDocumentVersion", version(generation, 0, 0)));
  EXPECT_TRUE(session.output().lastOutputImage());
  EXPECT_FALSE(session.output().authoritativeEditorOutput());

  // Beginning a revision records a render context, which the revision from the capture lacked. The
  // same sequence of answers can now give a pair.
  const auto revision = session.beginOutputRevision();
  renderReady(generation, revision, 0);
  // The document state is already cached, so the paint alone is enough to request the screenshot.
  ASSERT_EQ(page.pendingScreenshots.size(), 1u);
  EXPECT_FALSE(page.screenshotSaveCache.back());
  const auto image = solidImage(10);
  page.answerScreenshot(image);
  ASSERT_TRUE(page.answer("currentDocumentVersion", version(generation, revision, 0)));
  EXPECT_EQ(session.output().lastOutputImage(), image);
  ASSERT_TRUE(session.output().authoritativeEditorOutput());
  EXPECT_EQ(session.output().authoritativeEditorOutput()->image, image);
  EXPECT_EQ(session.readyOutputImage(), image);
  EXPECT_EQ(host.shareEnabled, true);
}

TEST_F(Authoritative, AVersionReplyForANewerRevisionLeavesTheOutputUnchanged) {
  // The capture reports revision 5. The page later says it is at 6, so the screenshot may show
  // either one and cannot be assigned.
  const Uuid generation = startCapture(5, 0);
  send("documentStateSnapshot", {{"generationID", generation.string()}, {"state", documentState(0)}});
  page.answerScreenshot(solidImage(10));
  ASSERT_TRUE(page.answer("currentDocumentVersion", version(generation, 6, 0)));
  EXPECT_FALSE(session.output().lastOutputImage());
  EXPECT_FALSE(session.output().authoritativeEditorOutput());
}

TEST_F(Authoritative, AStaleSnapshotIsDropped) {
  const Uuid generation = startCapture();
  send("documentStateSnapshot", {{"generationID", generation.string()}, {"state", documentState(0)}});
  // The screenshot was requested for the revision before this one. Its image is dropped on
  // arrival, before the page is even asked for its version.
  session.beginOutputRevision();  // the page is asked for something new meanwhile
  page.answerScreenshot(solidImage(10));
  EXPECT_EQ(page.pendingCount("currentDocumentVersion"), 0u);
  EXPECT_FALSE(session.output().lastOutputImage());
}

TEST_F(Authoritative, SelectionToolAndPointerHoldTheRefreshUntilTheyEnd) {
  const Uuid generation = startCapture();
  struct Case {
    std::string hold;
    nlohmann::json holdPayload;
    std::string release;
    nlohmann::json releasePayload;
  };
  // Each pair starts and ends one kind of interaction. A snapshot taken in between could catch
  // handles or a half-finished drag.
  const std::vector<Case> cases{
      {"ANNOTATION_SELECTED", {{"id", "a1"}, {"type", "text"}}, "ANNOTATION_DESELECTED", nullptr},
      {"CHANGE_MODE", "add-arrow", "CHANGE_MODE", "free"},
      {"mousedown", nullptr, "mouseup", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hold);
    // Clears requests of the round before, so the single one expected at the end comes from this
    // release.
    page.pendingScreenshots.clear();
    send(c.hold, c.holdPayload);
    send("documentStateSnapshot", {{"generationID", generation.string()}, {"state", documentState(0)}});
    EXPECT_TRUE(page.pendingScreenshots.empty());
    // The held refresh is made up for on release; the page does not have to send its state again.
    send(c.release, c.releasePayload);
    EXPECT_EQ(page.pendingScreenshots.size(), 1u);
  }
}

TEST_F(Authoritative, AnOlderDocumentStateIsDropped) {
  const Uuid generation = startCapture();
  send("documentStateSnapshot", {{"generationID", generation.string()}, {"state", documentState(5)}});
  EXPECT_EQ(session.latestDocumentSerial(), 5u);
  // Serial 3 is below the cached 5, so accepting it would undo newer work.
  send("documentStateSnapshot", {{"generationID", generation.string()}, {"state", documentState(3)}});
  EXPECT_EQ(session.cachedDocumentState()->documentSerial, 5u);
  send("documentStateSnapshot", {{"generationID", generation.string()}, {"serial", 8}, {"state", documentState(7)}});
  EXPECT_EQ(session.cachedDocumentState()->documentSerial, 5u);  // serial disagrees with the state
  send("documentStateSnapshot", {{"generationID", Uuid::generate().string()}, {"state", documentState(9)}});
  EXPECT_EQ(session.cachedDocumentState()->documentSerial, 5u);
  // The bare change message follows the same rule: 2 does not lower the known serial 5.
  send("documentChanged", {{"generationID", generation.string()}, {"serial", 2}});
  EXPECT_EQ(session.latestDocumentSerial(), 5u);
}

using Events = SessionTest;

TEST_F(Events, SelectionAndModeRules) {
  startCapture();
  // The type is not one the session knows, so no selection is made at all, not even one without a
  // type.
  send("ANNOTATION_SELECTED", {{"id", "a1"}, {"type", "star"}});
  EXPECT_FALSE(session.pageEvents().selection());
  // The font size is cut to a whole number: 20.7 becomes 20.
  send("ANNOTATION_SELECTED", {{"id", "a1"}, {"type", "arrow"}, {"fontSize", 20.7}, {"arrowStyle", "left"}});
  ASSERT_TRUE(session.pageEvents().selection());
  EXPECT_EQ(session.pageEvents().selection()->textSize, 20);
  EXPECT_EQ(session.pageEvents().selection()->arrowStyle, "left");
  // Free mode keeps the selection; switching to a tool such as redact ends it. The host is told of
  // both changes.
  send("CHANGE_MODE", "free");
  EXPECT_TRUE(session.pageEvents().selection());
  send("CHANGE_MODE", "redact");
  EXPECT_FALSE(session.pageEvents().selection());
  EXPECT_EQ(session.pageEvents().currentEditorMode(), "redact");
  EXPECT_EQ(host.modes, (std::vector<std::string>{"free", "redact"}));
}

TEST_F(Events, UnknownEventsOnlyRefreshTheTipUnlessTheMouseIsDown) {
  send("SOMETHING_NEW", nullptr);
  EXPECT_EQ(host.tips.size(), 1u);
  EXPECT_EQ(host.tips[0], "Double-click to background = Copy and Close");
  // Pressing the mouse does not refresh the tip, and it holds back the refresh of the unknown
  // event after it, so the count stays at 1.
  send("mousedown", nullptr);
  send("SOMETHING_NEW", nullptr);
  EXPECT_EQ(host.tips.size(), 1u);
  // No "mouseup" has been sent, yet the double click is still carried out: only the tip depends on
  // the button.
  send("dblclick", nullptr);
  EXPECT_EQ(host.copies, 1);
}

TEST_F(Events, WindowLoadNeedsOneOfOurDocumentIdentifiers) {
  session.setAutoRedactEnabled(true);
  // The recognition document starts a revision, and the redaction is tied to that same number; its
  // load therefore settles both.
  const Uuid ocrDocument = session.beginLegacyOCRDocument();
  EXPECT_EQ(session.latestRequestedOutputRevision(), 1u);
  EXPECT_EQ(session.automaticRedaction().revision(), 1u);
  // No identifier, one that does not parse and one that is unknown: none may mark the page as
  // loaded or the redaction as done.
  send("windowload", {{"documentGenerationID", nullptr}});
  send("windowload", {{"documentGenerationID", "garbage"}});
  send("windowload", {{"documentGenerationID", Uuid::generate().string()}});
  EXPECT_FALSE(page.loaded);
  EXPECT_EQ(session.latestReadyOutputRevision(), 0u);
  send("windowload", {{"documentGenerationID", ocrDocument.string()}});
  EXPECT_TRUE(page.loaded);
  EXPECT_EQ(session.latestReadyOutputRevision(), 1u);
  EXPECT_EQ(session.automaticRedactionState(), AutomaticRedactionState::ready);
  // The identifier is used up by the match, so a repeated "windowload" no longer refers to this
  // document.
  EXPECT_FALSE(session.automaticRedaction().legacyOCRDocumentGenerationID());
}

using Redaction = SessionTest;

TEST_F(Redaction, StateFollowsCaptureDeliveryAndRender) {
  session.setAutoRedactEnabled(true);
  const Uuid generation = startCapture();
  EXPECT_EQ(session.automaticRedactionState(), AutomaticRedactionState::processing);
  // The revision is begun first and its number handed to the function, so that the script sent to
  // the page can name it.
  session.deliverRecognizedText(generation, [](std::uint64_t revision) {
    return "void window.PictovaEditor.updateOCR({\"outputRevision\":" + std::to_string(revision) + "});";
  });
  const auto revision = session.latestRequestedOutputRevision();
  EXPECT_EQ(session.automaticRedaction().revision(), revision);
  ASSERT_EQ(page.pendingCount("updateOCR"), 1u);
  // A newer request replaces the delivery's revision before it is painted.
  const auto later = session.beginOutputRevision();
  renderReady(generation, revision, 0);  // no longer the latest: not accepted
  EXPECT_EQ(session.automaticRedactionState(), AutomaticRedactionState::processing);
  // The later revision was asked for after the text had been delivered, so its paint includes the
  // redaction and settles it, although the number differs.
  renderReady(generation, later, 0);
  EXPECT_EQ(session.automaticRedactionState(), AutomaticRedactionState::ready);
  EXPECT_FALSE(session.automaticRedaction().revision());

  // A delivery whose call cannot be built fails the revision and the redaction.
  session.deliverRecognizedText(generation, [](std::uint64_t) { return std::nullopt; });
  EXPECT_EQ(session.automaticRedactionState(), AutomaticRedactionState::failed);
  EXPECT_EQ(session.failedOutputRevision(), session.latestRequestedOutputRevision());

  // Text for a generation that is no longer shown goes nowhere.
  const auto before = session.latestRequestedOutputRevision();
  session.deliverRecognizedText(Uuid::generate(), [](std::uint64_t) { return std::string("x"); });
  session.textRecognitionFailed(Uuid::generate());
  // No revision is spent on foreign text. Starting one would leave the session waiting for a paint
  // that no script has asked for.
  EXPECT_EQ(session.latestRequestedOutputRevision(), before);
}

TEST_F(Redaction, AFailedUpdateFailsTheRedactionOnlyWhileItIsEnabled) {
  for (const bool enabled : {true, false}) {
    SCOPED_TRACE(enabled ? "enabled" : "disabled");
    session.setAutoRedactEnabled(enabled);
    const Uuid generation = startCapture();
    session.deliverRecognizedText(generation, [](std::uint64_t) { return std::string("void updateOCR();"); });
    ExportRecorder requiring;
    // Asks for an image with redaction finished, so this waiter could be failed for either reason;
    // the test fixes which one it hears.
    session.exportWaiters().waitForExport(true, 3.0, requiring.callback());
    ASSERT_TRUE(page.answer("updateOCR", ScriptResult::failure("ReferenceError")));
    EXPECT_EQ(session.failedOutputRevision(), session.latestRequestedOutputRevision());
    // With redaction switched off its state stays ready, because a failed text update cannot have
    // left anything uncovered that was meant to be hidden.
    EXPECT_EQ(session.automaticRedactionState(),
              enabled ? AutomaticRedactionState::failed : AutomaticRedactionState::ready);
    // Either way the revision is lost: the waiter hears that, not a redaction failure.
    EXPECT_TRUE(requiring.answeredWith(EditorExportError::snapshotFailed));
  }
}

TEST_F(Redaction, NoReadyImageWhileRedactionIsProcessing) {
  const Uuid generation = startCapture();
  send("documentStateSnapshot", {{"generationID", generation.string()}, {"state", documentState(0)}});
  const auto image = solidImage(3);
  page.answerScreenshot(image);
  // Completes the first snapshot, so a ready image exists before the rules change.
  page.answer("currentDocumentVersion", version(generation, 0, 0));
  ASSERT_EQ(session.readyOutputImage(), image);
  session.setAutoRedactEnabled(true);
  // The rules call for a new redaction, so the image taken before no longer counts as ready.
  // Handing it out could show text that should now be covered.
  session.redactionRulesChanged();
  EXPECT_EQ(host.shareEnabled, false);
  EXPECT_FALSE(session.readyOutputImage());
}

TEST_F(Redaction, ANewGenerationMakesTheRunningRecognitionStale) {
  const Uuid generation = startCapture();
  const Uuid legacyRequest = session.beginTextProcessingRequest();
  EXPECT_TRUE(session.isCurrentTextProcessingRequest(legacyRequest, std::nullopt));
  const Uuid request = session.beginTextProcessingRequest();
  // A newer request replaces the older one, even when no generation is given for the comparison.
  EXPECT_FALSE(session.isCurrentTextProcessingRequest(legacyRequest, std::nullopt));
  EXPECT_TRUE(session.isCurrentTextProcessingRequest(request, generation));
  startCapture();
  // The new capture ends the request itself. Leaving out the generation does not bring it back, so
  // a late result cannot be applied to another image.
  EXPECT_FALSE(session.isCurrentTextProcessingRequest(request, std::nullopt));
}

using SessionTearDown = SessionTest;

TEST_F(SessionTearDown, AnswersEveryoneOnceAndDropsTheLoadCompletion) {
  std::vector<bool> shell;
  session.loadEditorShell(3.0, false, [&](bool ok) { shell.push_back(ok); });
  const Uuid generation = beginLoad();
  sources.registerSource(generation, std::make_shared<std::vector<std::uint8_t>>(1, 0));
  const auto artifact = home.home() / "wrapped.png";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the session takes it over.
  std::ofstream(artifact) << "x";
  // From here the session owns the file and has to delete it when it is torn down.
  session.adoptEditorInputArtifact(artifact);
  ExportRecorder a, b;
  session.exportWaiters().waitForExport(true, 3.0, a.callback());
  session.exportWaiters().waitForExport(false, 3.0, b.callback());
  const int cancellationsBefore = page.cancellations;

  session.tearDownEditorSession();
  // The second call checks that tearing down can be repeated: callbacks still run once and the
  // page sees one cancellation.
  session.tearDownEditorSession();
  queue.advance(10);

  EXPECT_EQ(shell, std::vector<bool>{false});
  // Unlike the shell listener and the export waiters, the capture load is dropped without an
  // answer.
  EXPECT_TRUE(loadResults.empty());
  EXPECT_TRUE(a.answeredWith(EditorExportError::cancelled));
  EXPECT_TRUE(b.answeredWith(EditorExportError::cancelled));
  EXPECT_EQ(sources.count(), 0u);
  EXPECT_FALSE(std::filesystem::exists(artifact));
  EXPECT_EQ(page.cancellations, cancellationsBefore + 1);
  EXPECT_TRUE(session.disappeared());

  ExportRecorder late;
  session.exportWaiters().waitForExport(false, 3.0, late.callback());
  // A torn-down session refuses new waiters straight away; the queue does not have to move for
  // this.
  EXPECT_TRUE(late.answeredWith(EditorExportError::cancelled));
}

TEST_F(SessionTearDown, AfterCloseSnapshotsAreCancelledOnlyWhileThePageIsNotLoaded) {
  startCapture();  // the page is loaded now
  const int before = page.cancellations;
  // The page has finished loading, so this call leaves its snapshots alone.
  session.tearDownAfterWindowClose();
  EXPECT_EQ(page.cancellations, before);
  // Puts the page back to not loaded by hand, the one condition that differs between the two
  // calls.
  page.loaded = false;
  session.tearDownAfterWindowClose();
  EXPECT_EQ(page.cancellations, before + 1);
}

TEST(EditorSessionLifetime, DestroyingTheSessionAnswersWaitersFromTheQueue) {
  ScopedHome home;
  // The queue and the other helpers are declared outside the inner block because the session
  // refers to them and has to be destroyed first.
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
    // Two waiters are registered in different situations, one before any capture generation and
    // one after; destruction has to answer both.
    session.exportWaiters().waitForExport(false, 3.0, waiter.callback());
  }
  // The results are read after the queue has run. Any timer left from the three-second limits
  // would fire here and add a third result.
  queue.advance(10);
  page.answerScreenshot(solidImage(1));  // late answers find nobody
  ASSERT_EQ(waiter.results.size(), 2u);
  EXPECT_EQ(waiter.results[0].error, EditorExportError::cancelled);
  EXPECT_EQ(waiter.results[1].error, EditorExportError::cancelled);
}

}  // namespace
}  // namespace pictova::testing
