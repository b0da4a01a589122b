// The reopen history: its limit and the entry being reopened, the files evicted entries leave
// behind, the rules a saved document must meet, and what a closed editor records.

#include <algorithm>
#include <fstream>
#include <functional>

#include <glib.h>
#include <gtest/gtest.h>

#include "editor/ReopenHistory.h"
#include "support/TestEnvironment.h"

namespace pictova::testing {
namespace {

// The caller of g_filename_to_uri owns the result, so it is copied before g_free. The function
// returns null for a relative path, so callers must pass an absolute one.
std::string fileURL(const std::filesystem::path& file) {
  gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  std::string text = uri;
  g_free(uri);
  return text;
}

// The temporary stream is destroyed at the end of its statement, so the file is written and closed
// before the path is returned. The parent folder has to exist already, because std::ofstream
// creates no directories.
std::filesystem::path touch(const std::filesystem::path& file) {
  std::ofstream(file) << "png";
  return file;
}

nlohmann::json arrow(const std::string& id) {
  return {{"id", id},       {"type", "arrow"},       {"zIndex", 1},           {"startX", 10},
          {"startY", 10},   {"endX", 80},            {"endY", 40},            {"arrowStyle", "normal"},
          {"arrowWeight", "large"}, {"color", "#ff0000"}};
}

nlohmann::json documentWith(nlohmann::json annotations) {
  return {{"version", 1},
          {"documentSerial", 4},
          {"canvasRect", {{"x", 0}, {"y", 0}, {"width", 340}, {"height", 260}}},
          {"imageRect", {{"x", 100}, {"y", 100}, {"width", 140}, {"height", 60}}},
          {"imageSize", {{"width", 140}, {"height", 60}}},
          {"annotations", std::move(annotations)}};
}

// GoogleTest builds a new fixture for each test, so sequence numbers start from 1 again in each of
// them.
class ReopenHistoryTest : public ::testing::Test {
 protected:
  // An entry whose capture file and smart-wrap file exist in the home folder.
  ReopenEditorEntry entry() {
    ReopenEditorEntry e;
    e.id = Uuid::generate();
    e.sequence = store.nextSequence();
    e.rawSourceURL = touch(home.home() / ("capture-" + std::to_string(e.sequence) + ".png"));
    const auto wrapped = touch(home.home() / ("wrap-" + std::to_string(e.sequence) + ".png"));
    e.editorInput = EditorInputSnapshot::smartWrapArtifact(fileURL(wrapped), 10, 10);
    return e;
  }

  ScopedHome home;
  ReopenHistoryStore store;
};

TEST_F(ReopenHistoryTest, ElevenClosesKeepTheTenNewestAndTheOldestLeavesNoFileBehind) {
  std::vector<ReopenEditorEntry> added;
  std::vector<ReopenEditorEntry> evicted;
  // Each add() returns the entries it pushed out. Over eleven adds these must come to exactly one,
  // the first entry, which leaves the second at the front.
  for (int i = 0; i < 11; ++i) {
    added.push_back(entry());
    auto out = store.add(added.back());
    evicted.insert(evicted.end(), out.begin(), out.end());
  }
  EXPECT_EQ(added.front().sequence, 1u);
  ASSERT_EQ(store.entries().size(), 10u);
  EXPECT_EQ(store.entries().front().id, added[1].id);
  ASSERT_EQ(evicted.size(), 1u);
  EXPECT_EQ(evicted[0].id, added[0].id);

  // Leaving the list and losing the files are two steps: the caller passes the evicted entries on,
  // with the folder in which capture files may be deleted. The second entry is still listed, so
  // its files must stay.
  deleteEvictedFiles(evicted, home.home());
  EXPECT_FALSE(std::filesystem::exists(*added[0].artifactFile()));
  EXPECT_FALSE(std::filesystem::exists(added[0].rawSourceURL));
  EXPECT_TRUE(std::filesystem::exists(*added[1].artifactFile()));
  EXPECT_TRUE(std::filesystem::exists(added[1].rawSourceURL));

  // A capture file that is not ours (an image the user opened in place) stays.
  const auto outside = home.configHome() / "mine.png";
  std::filesystem::create_directories(outside.parent_path());
  touch(outside);
  // A copy of a kept entry with only the capture path changed. The folder passed below,
  // home/private, does not contain mine.png, so the file must survive although its entry is handed
  // over for deletion.
  ReopenEditorEntry theirs = added[1];
  theirs.rawSourceURL = outside;
  deleteEvictedFiles({theirs}, home.home() / "private");
  EXPECT_TRUE(std::filesystem::exists(outside));
}

TEST_F(ReopenHistoryTest, TheEntryBeingReopenedIsNeverEvictedAndACancelTrimsTheListBack) {
  for (int i = 0; i < 10; ++i) store.add(entry());
  // beginReopen() picks the newest entry, the one at the back, and leaves it in the list while
  // marking it as in progress.
  const auto reopening = store.beginReopen();
  ASSERT_TRUE(reopening);
  EXPECT_EQ(reopening->id, store.entries().back().id);
  EXPECT_FALSE(store.beginReopen()) << "one reopen at a time";

  // While it is in progress, a close adds an eleventh entry and nothing goes.
  EXPECT_TRUE(store.add(entry()).empty());
  EXPECT_EQ(store.entries().size(), 11u);
  // The twelfth pushes out the oldest, not the one in progress.
  const Uuid oldest = store.entries().front().id;
  // During a reopen the list may hold eleven entries. This add would make twelve, so one has to
  // go, and the front one is taken because it is not the one in progress.
  auto evicted = store.add(entry());
  ASSERT_EQ(evicted.size(), 1u);
  EXPECT_EQ(evicted[0].id, oldest);

  EXPECT_FALSE(store.finishReopen(Uuid::generate())) << "another id changes nothing";
  EXPECT_EQ(store.entries().size(), 11u);

  // Without a reopen in progress the limit is ten again, so the cancel itself must evict one of
  // the eleven entries and return it, just as add() does.
  const Uuid secondOldest = store.entries().front().id;
  evicted = store.cancelReopen(reopening->id);
  ASSERT_EQ(evicted.size(), 1u);
  EXPECT_EQ(evicted[0].id, secondOldest);
  EXPECT_EQ(store.entries().size(), 10u);
  EXPECT_FALSE(store.reopenInProgressID());
  EXPECT_TRUE(std::any_of(store.entries().begin(), store.entries().end(),
                          [&](const ReopenEditorEntry& e) { return e.id == reopening->id; }))
      << "the cancelled entry is back in line";

  const auto again = store.beginReopen();
  ASSERT_TRUE(again);
  // finishReopen() takes the entry out of the list and returns it, so ten entries become nine. It
  // also ends the reopen, which is why clearing the same id afterwards returns false.
  const auto finished = store.finishReopen(again->id);
  ASSERT_TRUE(finished);
  EXPECT_EQ(finished->id, again->id);
  EXPECT_EQ(store.entries().size(), 9u);
  EXPECT_FALSE(store.clearReopenInProgress(again->id));
}

TEST(ReopenDocumentRules, WhatASavedDocumentMayHold) {
  const auto withArrow = [](const std::function<void(nlohmann::json&)>& change) {
    auto a = arrow("a");
    change(a);
    return documentWith(nlohmann::json::array({a}));
  };
  // The ids a0 to a1000 all differ, so the number of annotations is the only thing that can make
  // this document invalid.
  nlohmann::json many = nlohmann::json::array();
  for (int i = 0; i < 1001; ++i) many.push_back(arrow("a" + std::to_string(i)));
  // This base has no fontSize and is invalid as it stands. Cases about other text rules must set a
  // valid size first, or they would be refused for the missing one.
  nlohmann::json text = {{"id", "t"}, {"type", "text"}, {"zIndex", 2}, {"x", 5}, {"y", 5}, {"text", "hi"}};
  const auto textWith = [&](const std::function<void(nlohmann::json&)>& change) {
    auto t = text;
    change(t);
    return documentWith(nlohmann::json::array({t}));
  };
  struct Case {
    const char* what;
    nlohmann::json document;
    bool valid;
  };
  // Refused rows have a single fault, some of them just past a limit: 1000001 is one above a
  // million, and 65537 is 64 * 1024 + 1 bytes. The row whose colour is no colour is accepted, so
  // that field may hold free text.
  const std::vector<Case> cases{
      {"an arrow", withArrow([](auto&) {}), true},
      {"no annotations", documentWith(nlohmann::json::array()), true},
      {"1001 annotations", documentWith(many), false},
      {"two annotations with one id", documentWith(nlohmann::json::array({arrow("a"), arrow("a")})), false},
      {"text without fontSize", textWith([](auto&) {}), false},
      {"text of size 600", textWith([](auto& t) { t["fontSize"] = 600; }), false},
      {"text with any colour text", textWith([](auto& t) { t["fontSize"] = 20, t["color"] = "not a colour"; }), true},
      {"a star", documentWith(nlohmann::json::array({{{"id", "s"}, {"type", "shape"}, {"zIndex", 1}, {"x", 1},
                                                      {"y", 1}, {"width", 5}, {"height", 5}, {"shapeType", "star"}}})),
       false},
      {"a coordinate of 2e7", withArrow([](auto& a) { a["endX"] = 2e7; }), false},
      {"an arrow without weight", withArrow([](auto& a) { a.erase("arrowWeight"); }), false},
      {"a negative width", documentWith(nlohmann::json::array({{{"id", "r"}, {"type", "redact"}, {"zIndex", 1},
                                                                {"x", 1}, {"y", 1}, {"width", -5}, {"height", 5},
                                                                {"redactMode", "solid"}}})),
       false},
      {"zIndex above a million", withArrow([](auto& a) { a["zIndex"] = 1000001; }), false},
      {"an unknown type", withArrow([](auto& a) { a["type"] = "sticker"; }), false},
      {"an empty id", withArrow([](auto& a) { a["id"] = ""; }), false},
      {"version 2", [] { auto d = documentWith(nlohmann::json::array()); d["version"] = 2; return d; }(), false},
      {"an empty image rectangle",
       [] { auto d = documentWith(nlohmann::json::array()); d["imageRect"]["width"] = 0; return d; }(), false},
      {"a text over 64 KiB", textWith([](auto& t) { t["fontSize"] = 20, t["text"] = std::string(65537, 'x'); }), false},
  };
  for (const auto& c : cases) EXPECT_EQ(isValidDocumentState(c.document), c.valid) << c.what;
}

// Writes each kind of input to JSON and reads it back. The object must have one key, which names
// the kind; no key and two keys give the same error text.
TEST(ReopenEditorInput, TheJSONFormHasExactlyOneCase) {
  for (const auto& input : {EditorInputSnapshot::raw(), EditorInputSnapshot::crop({1, 2, 30, 40}),
                            EditorInputSnapshot::smartWrapArtifact("file:///tmp/w.png", 600, 90)}) {
    const auto json = editorInputToJSON(input);
    EXPECT_EQ(json.size(), 1u);
    EXPECT_EQ(editorInputFromJSON(json), input) << json.dump();
  }
  std::string error;
  EXPECT_FALSE(editorInputFromJSON({{"raw", nlohmann::json::object()}, {"crop", nlohmann::json::object()}}, &error));
  EXPECT_EQ(error, "Invalid number of keys found, expected one.");
  EXPECT_FALSE(editorInputFromJSON(nlohmann::json::object(), &error));
  EXPECT_EQ(error, "Invalid number of keys found, expected one.");
  EXPECT_FALSE(editorInputFromJSON({{"crop", {{"pixelRect", {{"x", 1}}}}}}));
}

TEST(ReopenRecording, AClosedEditorKeepsItsAnnotationsOnlyWithAValidDocumentAndAContext) {
  ReopenHistoryStore store;
  // The context has a padding of 40 and the settings at close have 80, so the checks can tell
  // which of the two an entry took its look from.
  EditorRenderContextSnapshot cropped{editorInputToJSON(EditorInputSnapshot::crop({4, 4, 140, 60})),
                                      {{"preset", {{"padding", 40}}}, {"tiltX", 15}},
                                      std::nullopt};
  ClosedEditorState closed;
  closed.rawFile = "/tmp/capture.png";
  closed.cachedDocumentState = EditorDocumentState::fromJSON(documentWith(nlohmann::json::array({arrow("a")})));
  closed.finalizedHistoryContext = cropped;
  closed.currentRenderSettings = {{"preset", {{"padding", 80}}}};

  const auto kept = makeReopenEntry(store, closed);
  EXPECT_EQ(kept.sequence, 1u);
  EXPECT_EQ(kept.rawSourceURL, "/tmp/capture.png");
  EXPECT_EQ(kept.editorInput, EditorInputSnapshot::crop({4, 4, 140, 60}));
  EXPECT_EQ(kept.renderSettings, cropped.renderSettings);
  ASSERT_TRUE(kept.documentState);

  // An invalid document: the plain capture with the look shown at close, even though the input
  // was a crop.
  auto broken = closed;
  // Both annotations have the same id. fromJSON() still accepts the document, as the ASSERT below
  // shows, so it is makeReopenEntry() that applies the rules and drops it.
  broken.cachedDocumentState = EditorDocumentState::fromJSON(documentWith(nlohmann::json::array({arrow("a"), arrow("a")})));
  ASSERT_TRUE(broken.cachedDocumentState);
  const auto raw = makeReopenEntry(store, broken);
  // makeReopenEntry() takes the next number from the store by itself, so the second entry gets 2
  // although nothing was added to the list.
  EXPECT_EQ(raw.sequence, 2u);
  EXPECT_EQ(raw.editorInput, EditorInputSnapshot::raw());
  EXPECT_EQ(raw.renderSettings, closed.currentRenderSettings);
  EXPECT_FALSE(raw.documentState);

  // No context at all: the same.
  auto noContext = closed;
  noContext.finalizedHistoryContext.reset();
  EXPECT_FALSE(makeReopenEntry(store, noContext).documentState);
  // Without the finalized context the active one serves.
  noContext.currentContext = cropped;
  EXPECT_TRUE(makeReopenEntry(store, noContext).documentState);
}

}  // namespace
}  // namespace pictova::testing
