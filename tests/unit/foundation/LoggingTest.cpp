/*
 * Checks what the logger writes and what the performance trace reports. The logging tests emit
 * messages and read them back from the log file or through LogCapture, looking at call sites, file
 * set-up and text that is not valid UTF-8. The trace tests record events and metadata, under a
 * clock moved by hand or from several threads, and then examine the JSON that finish() both
 * returns and logs.
 */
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
  // These five calls must stay on consecutive lines, and the first exactly 11 lines above the one
  // with __LINE__ - 11: a line added or removed in between makes the expected call sites wrong.
  // The start-up pattern below escapes the log path, turning a.b into a\.b, because a path may
  // contain characters that have a meaning in a regex.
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

// Text from outside (file names, recognised text) may be any bytes; no way of logging it may stop
// the program, and neither may a format that fails at run time.
TEST(Logging, BadTextAndFailingFormatsAreLoggedNotFatal) {
  testing::LogCapture capture;
  // The byte 0xF5 cannot occur in valid UTF-8, and the 0xC3 below starts a two-byte sequence that
  // ends too early. Padding counts the escaped form: \xf5 takes four columns, so a width of 6 adds
  // two spaces.
  const std::string invalid = "a\xF5";
  PLOG_WARNING("debug form {:?}", invalid);
  PLOG_WARNING("plain form {}", "b\xC3");
  PLOG_WARNING("padded {:>6}|", std::string_view("\xF5"));
  PLOG_WARNING("valid text {:?}", std::string("ok \xC3\xA9"));
  // The width is passed as an argument, so the format string itself is accepted and the negative
  // value fails only when the message is formatted.
  const int negativeWidth = -1;
  PLOG_WARNING("width {:{}} fails", "x", negativeWidth);
  const std::string expected[] = {
      R"(debug form "a\\xf5")", R"(plain form b\xc3)", R"(padded   \xf5|)", "valid text \"ok \xC3\xA9\"",
      "width {:{}} fails [the arguments could not be formatted: "};
  for (const auto& text : expected) EXPECT_EQ(capture.linesContaining(text).size(), 1u) << text;
}

TEST(Logging, QuotedTextShowsEveryByteOnOneLine) {
  // Valid UTF-8 stays as it is, and invalid bytes become \x escapes. The literal after a\xF5 is
  // split because the b would otherwise be read as part of the hex escape. The length 5 is given
  // because a plain C string would end at the NUL.
  const std::pair<std::string, std::string> cases[] = {
      {"plain name.png", R"("plain name.png")"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
      {"a\xF5" "b\n\\c\td\r", R"("a\xf5b\n\\c\td\r")"},
      {std::string("nul\0\x7F", 5), R"("nul\x00\x7f")"},
      {"overlong \xC0\xAF surrogate \xED\xA0\x80 cut \xE2\x82", R"("overlong \xc0\xaf surrogate \xed\xa0\x80 cut \xe2\x82")"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(log::quoted(text), expected);
    // For text without quotes, printable() is quoted() less its first and last characters.
    EXPECT_EQ(log::printable(text), expected.substr(1, expected.size() - 2)) << expected;
  }
  // Only the quoted form escapes the quotes around which it is written.
  EXPECT_EQ(log::quoted("say \"hi\""), R"("say \"hi\"")");
  EXPECT_EQ(log::printable("say \"hi\""), "say \"hi\"");
}

TEST(EditorPerformanceTrace, EventsOnceMetadataAndSortedJson) {
  ManualMainQueue clock;
  const Uuid id = Uuid::generate();
  EditorPerformanceTrace trace(id, [&] { return clock.uptime(); });
  clock.advance(0.25);
  // Both events are recorded at 0.25 and again at 0.5. recordEventOnce() keeps the first time,
  // recordEvent() the last.
  trace.recordEventOnce("captureOverlayPresented");
  trace.recordEvent("captureSelectionEnded");
  clock.advance(0.25);
  trace.recordEventOnce("captureOverlayPresented");
  trace.recordEvent("captureSelectionEnded");
  trace.setMetadata("outcome", "cancelled-or-failed");
  trace.setMetadata("editorPath", "cold");

  testing::LogCapture capture;
  // finish() may be called again: traceCompleted moves from 0.5 to 1.5, since the clock advances
  // by 1.0 in between.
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
  // These are captureStarted, the shared names e0 to e6, one once event per thread, and
  // traceCompleted: 1 + 7 + 4 + 1 = 13, although finish() ran 21 times.
  EXPECT_EQ(json["events"].size(), 1u + 7u + 4u + 1u);
  EXPECT_EQ(json["metadata"]["k0"], "499");
}

TEST(EditorPerformanceTrace, MetadataThatIsNotUtf8IsLeftOutNotCrashing) {
  EditorPerformanceTrace trace(Uuid::generate());
  trace.setMetadata("error", std::string("bad \xff bytes"));
  testing::LogCapture capture;
  // One bad value costs the whole result: finish() returns an empty string and logs no line.
  EXPECT_EQ(trace.finish(), "");
  EXPECT_TRUE(capture.linesContaining("editor-performance ").empty());
}

}  // namespace
}  // namespace pictova
