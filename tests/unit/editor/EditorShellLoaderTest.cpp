// The page shell's loads as the editor's two routes use them.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <vector>

#include "FakePageView.h"
#include "editor/EditorShellLoader.h"
#include "foundation/ManualMainQueue.h"
#include "foundation/Uuid.h"
#include "support/TestEnvironment.h"

namespace pictova {
namespace {

// Checks how a shell load ends when a legacy document takes over the page view, and that a later
// load works again. A load starts with a callback and gets a generation ID; editorReady called
// with that ID completes it, while markShellUnavailable gives it up. The queue is moved by hand,
// so a time limit passes only when a test advances it.
class EditorShellLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(home.home() / "editor");
    std::ofstream(home.home() / "editor" / "viewer.html") << "<!doctype html>";
  }

  testing::ScopedHome home;
  ManualMainQueue queue;
  testing::FakePageView page;
  // Built last because it takes home's path, the queue and the page, and so destroyed before them.
  // It is also built before SetUp writes viewer.html, so its constructor must cope with a folder
  // that does not exist yet.
  EditorShellLoader loader{queue, page, home.home() / "editor"};
};

TEST_F(EditorShellLoaderTest, TheLegacyRouteTakingTheViewOverGivesUpTheShellLoadInProgress) {
  testing::LogCapture log;
  std::vector<bool> heard;
  loader.loadEditorShell(10.0, false, [&](bool ready) { heard.push_back(ready); });
  ASSERT_EQ(page.shellLoads.size(), 1u);
  // Kept aside because markShellUnavailable clears the loader's own ID, and the late answer below
  // has to carry the old one.
  const auto generation = loader.shellLoadGenerationID();
  ASSERT_TRUE(generation);

  // A legacy document replaces the shell before the shell answered.
  loader.markShellUnavailable();
  EXPECT_EQ(heard, std::vector<bool>{false}) << "the shell's listeners wait for an answer that cannot come";
  EXPECT_FALSE(loader.shellLoadGenerationID());
  EXPECT_FALSE(loader.shellReady());

  // Its time limit passes quietly, and a late answer of the replaced load counts for nothing.
  queue.advance(11.0);
  EXPECT_TRUE(log.linesContaining("did not report ready in time").empty());
  EXPECT_EQ(loader.editorReady(generation), EditorShellLoader::ReadyEvent::ignored);
  EXPECT_FALSE(loader.shellReady());
  EXPECT_EQ(heard.size(), 1u);
}

TEST_F(EditorShellLoaderTest, AReadyShellTakenOverByTheLegacyRouteIsNotReadyUntilItLoadsAgain) {
  std::vector<bool> heard;
  loader.loadEditorShell(10.0, false, [&](bool ready) { heard.push_back(ready); });
  EXPECT_EQ(loader.editorReady(loader.shellLoadGenerationID()), EditorShellLoader::ReadyEvent::loaded);
  ASSERT_TRUE(loader.shellReady());
  loader.markShellUnavailable();
  EXPECT_FALSE(loader.shellReady());
  // This listener already had its answer, so the takeover must not add a false.
  EXPECT_EQ(heard, std::vector<bool>{true});

  loader.loadEditorShell(10.0, false, [&](bool ready) { heard.push_back(ready); });
  EXPECT_EQ(loader.editorReady(loader.shellLoadGenerationID()), EditorShellLoader::ReadyEvent::loaded);
  EXPECT_TRUE(loader.shellReady());
  EXPECT_EQ(heard, (std::vector<bool>{true, true}));
}

}  // namespace
}  // namespace pictova
