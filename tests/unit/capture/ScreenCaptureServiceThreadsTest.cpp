// The capture service as other threads meet it: requests made off the main thread, and backends
// that ask about their capture and answer from their own threads, also while the service goes away.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <latch>
#include <thread>

#include "capture/ScreenCaptureService.h"
#include "foundation/ManualMainQueue.h"
#include "support/TestEnvironment.h"

namespace pictova {
namespace {

struct GrantedAccess final : ScreenAccess {
  bool hasAccess() override { return true; }
  void showPermissionsWindow() override {}
};

struct QuietNotifier final : UserNotifier {
  void showBezel(const std::string&, const std::string&) override {}
};

struct InertOverlay final : SelectionOverlayWindow {
  void orderFront() override {}
  void fadeIn(double) override {}
  void makeKey() override {}
  void setCursor(OverlayCursor) override {}
  void setNeedsDisplay() override {}
  void close() override {}
};

// One 800 x 600 screen; the test clicks into the overlays' contents itself.
struct Overlays final : SelectionOverlayFactory {
  std::vector<CaptureScreen> snapshotScreens() override {
    CaptureScreen screen;
    screen.displayID = 1;
    screen.frame = {0, 0, 800, 600};
    screen.pixelFrame = {0, 0, 800, 600};
    return {screen};
  }
  std::unique_ptr<SelectionOverlayWindow> createOverlay(const CaptureScreen&, SelectionOverlayContent& content) override {
    contents.push_back(&content);
    return std::make_unique<InertOverlay>();
  }
  std::optional<Point> pointerLocation() override { return std::nullopt; }
  std::vector<SelectionOverlayContent*> contents;
};

// Offers one window and keeps what a window capture hands it.
struct HeldBackend final : CaptureBackend {
  void captureRegion(const CaptureSelection&, const CaptureContext&, CaptureBackendCompletion) override {}
  void captureWindow(const SelectableWindow&, const std::vector<CaptureScreen>&, const CaptureContext& captureContext,
                     CaptureBackendCompletion captureCompletion) override {
    context = captureContext;
    completion = std::move(captureCompletion);
  }
  WindowLookupResult lookupWindows(const std::vector<CaptureScreen>&) override {
    SelectableWindow window;
    window.windowID = 7;
    window.displayID = 1;
    window.localFrame = {100, 100, 200, 150};
    window.rootRect = {100, 100, 200, 150};
    return {std::nullopt, true, {window}, std::nullopt};
  }
  std::optional<CaptureContext> context;
  CaptureBackendCompletion completion;
};

class CaptureServiceThreads : public ::testing::Test {
 protected:
  void makeService() {
    service = std::make_unique<ScreenCaptureService>(queue, access, overlays, backend, notifier);
  }
  // A window capture whose window was clicked: the backend holds its context and completion.
  void captureWindowUntilTheBackend() {
    service->capture(true, {}, [this](std::optional<CaptureArtifact> artifact) { completions.push_back(artifact); });
    ASSERT_EQ(overlays.contents.size(), 1u);
    overlays.contents[0]->mouseUp({150, 150});
    queue.advance(0.1);
    ASSERT_TRUE(backend.context);
  }

  testing::ScopedHome home;
  ManualMainQueue queue;
  GrantedAccess access;
  Overlays overlays;
  HeldBackend backend;
  QuietNotifier notifier;
  std::unique_ptr<ScreenCaptureService> service;
  std::vector<std::optional<CaptureArtifact>> completions;
};

TEST_F(CaptureServiceThreads, ABackendThreadAsksAboutItsCaptureWhileTheServiceGoesAway) {
  // The service may go at any moment of a question; enough rounds make it land inside one.
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE(round);
    overlays.contents.clear();
    makeService();
    captureWindowUntilTheBackend();
    const CaptureContext context = *backend.context;
    std::latch asking{1};
    std::atomic<long> answers{0};
    std::thread backendThread([&] {
      while (context.isActive()) {
        if (++answers == 1) asking.count_down();
      }
    });
    asking.wait();
    service.reset();  // on the main thread, while the backend thread keeps asking
    backendThread.join();
    EXPECT_FALSE(context.isActive());

    // The backend finishes anyway, on its own thread: nobody takes the file, so it goes.
    const auto file = home.home() / "Pictova-late.png";
    std::ofstream(file) << "png";
    std::thread([&] { backend.completion(CapturedImage{file, 1, 1, 1.0, {}}); }).join();
    queue.runUntilIdle();
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(completions.empty());
  }
}

TEST_F(CaptureServiceThreads, ABackendAnswerFromItsThreadReachesTheServiceOnTheMainThread) {
  makeService();
  captureWindowUntilTheBackend();
  const auto file = home.home() / "Pictova-window.png";
  std::ofstream(file) << "png";
  std::thread([&] { backend.completion(CapturedImage{file, 200, 150, 1.0, {100, 100, 200, 150}}); }).join();
  EXPECT_TRUE(completions.empty());
  queue.runUntilIdle();
  ASSERT_EQ(completions.size(), 1u);
  ASSERT_TRUE(completions[0]);
  EXPECT_EQ(completions[0]->fileURL, file);
  EXPECT_FALSE(backend.context->isActive());
}

TEST_F(CaptureServiceThreads, ARequestFromAnotherThreadIsServedOnTheMainThreadOrRefusedWhenTheServiceIsGone) {
  for (const bool serviceStays : {true, false}) {
    SCOPED_TRACE(serviceStays ? "service stays" : "service goes");
    makeService();
    overlays.contents.clear();
    completions.clear();
    std::vector<std::thread::id> startedOn;
    std::thread requester([&] {
      service->capture(
          true, [&](const Uuid&) { startedOn.push_back(std::this_thread::get_id()); },
          [&](std::optional<CaptureArtifact> artifact) { completions.push_back(artifact); });
    });
    requester.join();
    EXPECT_TRUE(startedOn.empty());
    EXPECT_TRUE(overlays.contents.empty());
    if (!serviceStays) service.reset();
    queue.runUntilIdle();
    if (serviceStays) {
      EXPECT_EQ(startedOn, std::vector<std::thread::id>{std::this_thread::get_id()});
      EXPECT_EQ(overlays.contents.size(), 1u);
      EXPECT_TRUE(completions.empty());
    } else {
      EXPECT_TRUE(startedOn.empty());
      ASSERT_EQ(completions.size(), 1u);
      EXPECT_FALSE(completions[0]);
    }
    service.reset();
  }
}

}  // namespace
}  // namespace pictova
