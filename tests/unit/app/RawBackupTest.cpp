/*
 * Checks that a capture is copied into the "raw" folder of the archive, and that a copy which
 * cannot or may not be made does no harm. The table calls makeRawBackup directly, with a folder
 * prepared for each row, and then looks at the result, the log, the file names and the
 * permissions. The asynchronous test goes through settings, a worker pool and a main queue that is
 * run by hand. Everything is laid out below a temporary home, which each test gets afresh.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "app/RawBackup.h"
#include "foundation/ManualMainQueue.h"
#include "foundation/SettingsStore.h"
#include "foundation/WorkerPool.h"
#include "support/TestEnvironment.h"

namespace pictova {
namespace {

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Returns the permission bits without the file type, so a regular file of mode 0100600 gives 0600.
// lstat looks at a link itself and not at its target, and a path that cannot be looked up gives 0.
mode_t modeOf(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// Lists a folder in sorted order, since directory iteration promises none. With the error code a
// folder that is missing, or is not a folder, gives an empty list instead of an exception.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The members are public because the table's arrange functions reach them from outside, through a
// reference to the fixture.
class RawBackupTest : public ::testing::Test {
 public:
  testing::ScopedHome home;
  std::filesystem::path capture = home.home() / "Pictova-2026-01-02-03.04.05-ABC.png";
  std::filesystem::path archive = home.home() / "deep" / "Archives";
  std::filesystem::path raw = archive / "raw";

  // The loop below calls this again to restore the capture. The hex escape stops before "P", which
  // is no hex digit, so the first byte is 0x89.
  void SetUp() override { std::ofstream(capture, std::ios::binary) << "\x89PNG raw pixels"; }
};

TEST_F(RawBackupTest, CopiesIntoRawOrRefusesWithoutHarm) {
  struct Case {
    const char* name;
    std::function<void(RawBackupTest&)> arrange;
    bool enabled;
    bool copied;
    const char* logged;                 // a line that must appear, or nullptr
    std::vector<std::string> rawAfter;  // what the raw folder holds afterwards
  };
  const std::string name = capture.filename();
  const Case cases[] = {
      {"folders are made", [](RawBackupTest&) {}, true, true, nullptr, {name}},
      {"backups are off", [](RawBackupTest&) {}, false, false, "settings.save-screenshot is disabled", {}},
      {"a file of that name stays",
       [](RawBackupTest& t) {
         std::filesystem::create_directories(t.raw);
         std::ofstream(t.raw / t.capture.filename()) << "older";
       },
       true, false, "cannot copy backup raw screenshot: ", {name}},
      {"a link planted under the name is not followed",
       [](RawBackupTest& t) {
         std::filesystem::create_directories(t.raw);
         // The target does not exist, so writing through the link would create it. That is how the
         // check for "victim" further down would notice.
         std::filesystem::create_symlink(t.home.home() / "victim", t.raw / t.capture.filename());
       },
       true, false, "cannot copy backup raw screenshot: ", {name}},
      {"the archive is a file",
       [](RawBackupTest& t) {
         std::filesystem::create_directories(t.archive.parent_path());
         std::ofstream(t.archive) << "not a folder";
       },
       true, false, "cannot create backup dir for raw screenshot: ", {}},
      {"the capture has gone", [](RawBackupTest& t) { std::filesystem::remove(t.capture); }, true, false,
       "cannot copy backup raw screenshot: ", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts without an archive and with a fresh capture, so what one row arranges cannot
    // decide the result of the next.
    std::filesystem::remove_all(home.home() / "deep");
    std::filesystem::remove(home.home() / "victim");
    SetUp();
    c.arrange(*this);
    // A new capture for each row keeps a message logged by an earlier row from satisfying this
    // one.
    testing::LogCapture log;
    const auto copy = RawBackup::makeRawBackup(capture, {c.enabled, archive});
    EXPECT_EQ(copy.has_value(), c.copied);
    if (c.logged) {
      EXPECT_FALSE(log.linesContaining(c.logged).empty());
    }
    EXPECT_EQ(namesIn(raw), c.rawAfter) << "no temporary file is left behind either";
    EXPECT_FALSE(std::filesystem::exists(home.home() / "victim"));
    if (copy) {
      EXPECT_EQ(*copy, raw / capture.filename());
      EXPECT_EQ(readFile(*copy), readFile(capture));
      EXPECT_EQ(modeOf(*copy), 0600u);
      // All three folders are made by the backup in the successful row, so each of them, and not
      // just the last, has to be private to the user.
      for (const auto& folder : {home.home() / "deep", archive, raw}) EXPECT_EQ(modeOf(folder), 0700u) << folder;
    }
  }
  // The file that was there keeps its contents.
  std::filesystem::remove_all(home.home() / "deep");
  std::filesystem::create_directories(raw);
  std::ofstream(raw / capture.filename()) << "older";
  EXPECT_FALSE(RawBackup::makeRawBackup(capture, {true, archive}));
  EXPECT_EQ(readFile(raw / capture.filename()), "older");
}

TEST_F(RawBackupTest, AnArchivePathThatIsNotAbsoluteIsRefused) {
  for (const char* path : {"", "relative/Archives"}) {
    EXPECT_FALSE(RawBackup::makeRawBackup(capture, {true, path})) << path;
  }
  // A relative path would be taken from the working directory, so a folder made by mistake would
  // turn up here.
  EXPECT_FALSE(std::filesystem::exists("relative"));
}

// The asynchronous backup reads the settings of the moment and answers on the main queue.
TEST_F(RawBackupTest, AsyncBackupFollowsTheSettingsAndAnswersOnTheMainQueue) {
  SettingsStore settings(home.configHome() / "settings.json");
  settings.set("settings.screenshot-path", archive.string());
  ManualMainQueue queue;
  std::vector<std::optional<std::filesystem::path>> answers;
  {
    WorkerPool workers(queue, 1);
    RawBackup backup(settings, queue, workers);
    // The setting changes between the two requests while the first may still be waiting. The first
    // answer must be empty and the second a path, so each request has to keep the value it found
    // when it was made.
    settings.set("settings.save-screenshot", false);
    backup.makeRawBackupAsync(capture, [&](auto copy) { answers.push_back(copy); });
    settings.set("settings.save-screenshot", true);
    backup.makeRawBackupAsync(capture, [&](auto copy) { answers.push_back(copy); });
  }  // the pool finishes its jobs before it goes
  EXPECT_TRUE(answers.empty()) << "nothing is answered before the main queue runs";
  // The log is captured only from here on, so both timing lines must be written while the queue
  // runs, the one for the disabled backup included.
  testing::LogCapture log;
  queue.runUntilIdle();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_FALSE(answers[0]);
  ASSERT_TRUE(answers[1]);
  EXPECT_EQ(readFile(*answers[1]), readFile(capture));
  EXPECT_EQ(log.linesContaining("raw backup elapsed: ").size(), 2u);
}

}  // namespace
}  // namespace pictova
