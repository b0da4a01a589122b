#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "foundation/EditorPerformanceTrace.h"
#include "foundation/Log.h"
#include "foundation/ManualMainQueue.h"
#include "support/TestEnvironment.h"

namespace pictova {
namespace {

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Logging, FileLinesCarryLevelWordAndCallSite) {
  testing::ScopedHome home;
  auto file = log::setUp({log::defaultLogDirectory(), true});
  ASSERT_TRUE(file);
  EXPECT_EQ(file->parent_path(), home.cacheHome() / "pictova");
  PLOG_VERBOSE("v {}", 1);
  PLOG_DEBUG("d");
  PLOG_INFO("i");
  PLOG_WARNING("w");
  PLOG_ERROR("e");
  log::flush();
  const std::string text = readFile(*file);
  const std::regex startLine("\\d\\d:\\d\\d:\\d\\d\\.\\d{3} INFO Log\\.setUp:\\d+ - Debug log is enabled, log file is at: file://" +
                             std::regex_replace(file->string(), std::regex("[.^$|()\\[\\]{}*+?\\\\]"), "\\$&") + "\n");
  EXPECT_TRUE(std::regex_search(text, startLine)) << text;
  EXPECT_TRUE(std::regex_search(text, std::regex("INFO Log\\.setUp:\\d+ - App version: \\d+\\.\\d+\\.\\d+ \\(\\d+\\)\n")));
  int line = __LINE__ - 11;  // the PLOG_VERBOSE line above
  const char* words[] = {"VERBOSE", "DEBUG", "INFO", "WARNING", "ERROR"};
  const char* messages[] = {"v 1", "d", "i", "w", "e"};
  for (int i = 0; i < 5; ++i) {
    const std::string expected = std::string(" ") + words[i] + " LoggingTest.TestBody:" + std::to_string(line + i) + " - " + messages[i] + "\n";
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }
  log::setUp({{}, true});  // detach the file before the folder goes away
}

TEST(Logging, SetUpWithoutFileSaysEmpty) {
  testing::LogCapture capture;
  EXPECT_FALSE(log::setUp({{}, true}));
  EXPECT_EQ(capture.linesContaining("Debug log is enabled, log file is at: (empty)").size(), 1u);
}

TEST(EditorPerformanceTrace, EventsOnceMetadataAndSortedJson) {
  ManualMainQueue clock;
  const Uuid id = Uuid::generate();
  EditorPerformanceTrace trace(id, [&] { return clock.uptime(); });
  clock.advance(0.25);
  trace.recordEventOnce("captureOverlayPresented");
  trace.recordEvent("captureSelectionEnded");
  clock.advance(0.25);
  trace.recordEventOnce("captureOverlayPresented");
  trace.recordEvent("captureSelectionEnded");
  trace.setMetadata("outcome", "cancelled-or-failed");
  trace.setMetadata("editorPath", "cold");

  testing::LogCapture capture;
  const std::string first = trace.finish();
  clock.advance(1.0);
  const std::string second = trace.finish();
  const auto lines = capture.linesContaining("editor-performance ");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(" INFO EditorPerformanceTrace.finish:"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("editor-performance " + second), std::string::npos);

  EXPECT_EQ(first.find("\"captureID\""), 1u);
  EXPECT_LT(first.find("\"captureID\""), first.find("\"events\""));
  EXPECT_LT(first.find("\"events\""), first.find("\"metadata\""));
  EXPECT_LT(first.find("\"editorPath\""), first.find("\"outcome\""));

  auto json = nlohmann::json::parse(second);
  EXPECT_EQ(json["captureID"], id.string());
  EXPECT_DOUBLE_EQ(json["events"]["captureStarted"], 0.0);
  EXPECT_DOUBLE_EQ(json["events"]["captureOverlayPresented"], 0.25);
  EXPECT_DOUBLE_EQ(json["events"]["captureSelectionEnded"], 0.5);
  EXPECT_DOUBLE_EQ(json["events"]["traceCompleted"], 1.5);
  EXPECT_DOUBLE_EQ(nlohmann::json::parse(first)["events"]["traceCompleted"], 0.5);
  EXPECT_EQ(json["metadata"]["outcome"], "cancelled-or-failed");
}

TEST(EditorPerformanceTrace, SafeFromManyThreads) {
  EditorPerformanceTrace trace(Uuid::generate());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        trace.recordEvent("e" + std::to_string(i % 7));
        trace.recordEventOnce("once" + std::to_string(t));
        trace.setMetadata("k" + std::to_string(t), std::to_string(i));
      }
    });
  for (int i = 0; i < 20; ++i) trace.finish();
  for (auto& thread : threads) thread.join();
  auto json = nlohmann::json::parse(trace.finish());
  EXPECT_EQ(json["events"].size(), 1u + 7u + 4u + 1u);
  EXPECT_EQ(json["metadata"]["k0"], "499");
}

TEST(EditorPerformanceTrace, MetadataThatIsNotUtf8IsLeftOutNotCrashing) {
  EditorPerformanceTrace trace(Uuid::generate());
  trace.setMetadata("error", std::string("bad \xff bytes"));
  testing::LogCapture capture;
  EXPECT_EQ(trace.finish(), "");
  EXPECT_TRUE(capture.linesContaining("editor-performance ").empty());
}

}  // namespace
}  // namespace pictova
