/*
 * Checks the values that pass between the native editor and its page, and the files and URLs made
 * along the way. Going out, calls become script text and captures are served under a URL; coming
 * in, messages, numbers and document states are accepted only in the expected form. A generation
 * ID ties the two directions together: it is written into scripts and capture URLs, and a returned
 * state must repeat it exactly. The tests share no state, so each can be read and run alone.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "support/TestEnvironment.h"

#include "editor/CaptureImageSources.h"
#include "editor/DragExport.h"
#include "editor/EditorDocumentState.h"
#include "editor/EditorPageScripts.h"
#include "editor/PageValues.h"
#include "editor/UserEventMessage.h"

namespace pictova {
namespace {

TEST(EditorPageScripts, LiteralCallsAreExact) {
  // Parsed from lower case, but the scripts and the URL below carry it in upper case, so the ID is
  // written in one form whatever its input looked like.
  const auto generation = *Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
  // The whole text is compared, line breaks and quotes included, so a change to the script's
  // layout needs a change here too.
  EXPECT_EQ(EditorPageScripts::waitForRender(generation, 12),
            "void window.PictovaEditor.waitForRender({\n  generationID: 'E621E1F8-C36C-495A-93FC-0C247A3E6E5F',\n"
            "  outputRevision: 12\n});");
  EXPECT_EQ(EditorPageScripts::restoreDocumentState(generation, 3, "{\"version\":1}"),
            "void window.PictovaEditor.restoreDocumentState({\n  generationID: "
            "'E621E1F8-C36C-495A-93FC-0C247A3E6E5F',\n  outputRevision: 3,\n  state: {\"version\":1}\n});");
  EXPECT_EQ(EditorPageScripts::captureImageURL(generation),
            "pictova-capture://capture/E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  EXPECT_EQ(EditorPageScripts::handleCancelOperation(),
            "(function() {\n  return window.HANDLE_CANCEL_OPERATION && window.HANDLE_CANCEL_OPERATION()\n})()");
}

TEST(EditorPageScripts, PayloadTextCannotBreakOutOfTheCall) {
  // The value holds a quote and a closing bracket that would end a string and a call, a closing
  // script tag, and U+2028, which older JavaScript engines treat as a line break inside a string
  // literal.
  const nlohmann::json payload{{"watermark", "'); alert(1); (\"</script>\u2028"}, {"generationID", "x"}};
  const auto script = EditorPageScripts::updateStyle(payload);
  ASSERT_TRUE(script.starts_with("void window.PictovaEditor.updateStyle({"));
  ASSERT_TRUE(script.ends_with("});"));
  // The prefix stops before the brace, so the argument starts with "{". Cutting two more
  // characters from the end removes ");" and leaves a complete JSON object, which must parse back
  // to the same payload.
  const auto argument = script.substr(std::string("void window.PictovaEditor.updateStyle(").size());
  EXPECT_EQ(nlohmann::json::parse(argument.substr(0, argument.size() - 2)), payload);
}

TEST(UserEventMessage, DecodesOnlyNamedObjects) {
  // Three refusals: a message that is not an object, an object without a name, and a name that is
  // not a string.
  EXPECT_FALSE(UserEventMessage::decode("mousedown"));
  EXPECT_FALSE(UserEventMessage::decode({{"payload", 1}}));
  EXPECT_FALSE(UserEventMessage::decode({{"name", 5}}));
  auto bare = UserEventMessage::decode({{"name", "mouseup"}});
  ASSERT_TRUE(bare);
  // A missing payload and an explicit null stay apart: the first leaves the optional empty, the
  // second fills it with a JSON null.
  EXPECT_FALSE(bare->payload);
  auto withNull = UserEventMessage::decode({{"name", "windowload"}, {"payload", nullptr}});
  ASSERT_TRUE(withNull && withNull->payload);
  EXPECT_TRUE(withNull->payload->is_null());
}

TEST(PageValues, NumbersReadAsUnsigned) {
  // Fractions are cut off (7.9 gives 7), negatives become 0 and 1e30 is held at the 64-bit
  // maximum. Converting an out-of-range double directly would be undefined behaviour in C++. The
  // text "7" is not taken as a number.
  const nlohmann::json values{{"a", 7}, {"b", 7.9}, {"c", -3}, {"d", "7"}, {"e", 1e30}, {"f", nullptr}};
  EXPECT_EQ(PageValues::unsignedNumber(values, "a"), 7u);
  EXPECT_EQ(PageValues::unsignedNumber(values, "b"), 7u);
  EXPECT_EQ(PageValues::unsignedNumber(values, "c"), 0u);
  EXPECT_EQ(PageValues::unsignedNumber(values, "d"), std::nullopt);
  EXPECT_EQ(PageValues::unsignedNumber(values, "e"), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(PageValues::unsignedOrZero(values, "f"), 0u);
  EXPECT_EQ(PageValues::unsignedOrZero(values, "missing"), 0u);
}

TEST(CaptureImageSources, ServesOnlyRegisteredUrlsUntilRemoved) {
  CaptureImageSources sources;
  const auto generation = Uuid::generate();
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3});
  sources.registerSource(generation, bytes);
  const auto url = EditorPageScripts::captureImageURL(generation);
  // Compares shared pointers, so the lookup must give the registered buffer itself and not an
  // equal copy.
  EXPECT_EQ(sources.lookup(url), bytes);
  EXPECT_EQ(sources.lookup(url), bytes);  // served more than once
  // The URL must match as a whole: neither an added slash nor an ID without its first character
  // finds the source.
  EXPECT_FALSE(sources.lookup(url + "/"));
  EXPECT_FALSE(sources.lookup("pictova-capture://capture/" + generation.string().substr(1)));
  sources.removeSource(generation);
  EXPECT_FALSE(sources.lookup(url));
  const auto headers = CaptureImageSources::responseHeaders(3);
  ASSERT_EQ(headers.size(), 4u);
  EXPECT_EQ(headers[2], (CaptureImageSources::Header{"Content-Length", "3"}));
}

TEST(DragExport, CompressionRuleAndFileName) {
  struct Case {
    bool setting;
    bool optionAlone;
    bool compressed;
  };
  // The option key inverts the setting, so compression is on when exactly one of the two is true.
  // The four rows are all the combinations.
  for (const auto& c : std::vector<Case>{{false, false, false}, {true, false, true}, {true, true, false}, {false, true, true}}) {
    EXPECT_EQ(DragExport::compressionRequested(c.setting, c.optionAlone), c.compressed);
  }
  // When compressing, both the "pngs" inside the name and the extension change; otherwise the name
  // is left as it is.
  EXPECT_EQ(DragExport::dragFileName("Pictova-pngs-2024.png", true), "Pictova-jpgs-2024.jpg");
  EXPECT_EQ(DragExport::dragFileName("Pictova-pngs-2024.png", false), "Pictova-pngs-2024.png");
}

TEST(DragExport, WritesPngOrJpegInsideTheFolderOnly) {
  testing::ScopedHome home;
  auto image = PixelBuffer::create(8, 6);
  std::string error;
  const auto png = DragExport::writeDragFile(*image, "Pictova-shot.png", false, home.home(), &error);
  ASSERT_TRUE(png) << error;
  EXPECT_EQ(png->filename(), "Pictova-shot.png");
  std::ifstream pngFile(*png, std::ios::binary);
  std::string magic(8, '\0');
  pngFile.read(magic.data(), 8);
  EXPECT_EQ(magic, "\x89PNG\r\n\x1a\n");
  // The exported picture is readable and writable by its owner alone (0600).
  EXPECT_EQ(std::filesystem::status(*png).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // Only the last part of the requested name is used. "../../escape/Pictova-shot.png" ends up
  // directly in the given folder, as Pictova-shot.jpg because compression is on.
  const auto jpeg = DragExport::writeDragFile(*image, "../../escape/Pictova-shot.png", true, home.home(), &error);
  ASSERT_TRUE(jpeg) << error;
  EXPECT_EQ(jpeg->parent_path(), home.home());
  EXPECT_EQ(jpeg->filename(), "Pictova-shot.jpg");
  std::ifstream jpegFile(*jpeg, std::ios::binary);
  unsigned char soi[2] = {};
  jpegFile.read(reinterpret_cast<char*>(soi), 2);
  // A JPEG file starts with the bytes FF D8, so this shows that the contents were encoded as JPEG
  // and not merely renamed.
  EXPECT_EQ(soi[0], 0xFF);
  EXPECT_EQ(soi[1], 0xD8);

  // A missing folder is an error with a message; it is not created.
  EXPECT_FALSE(DragExport::writeDragFile(*image, "x.png", false, home.home() / "missing", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(DragExport::writeDragFile(PixelBuffer(), "x.png", false, home.home(), &error));
}

TEST(EditorDocumentState, ParseRules) {
  const auto generation = Uuid::generate();
  const nlohmann::json state{{"version", 1},
                             {"documentSerial", 4},
                             {"canvasRect", {{"x", 0}, {"y", 0}, {"width", 10}, {"height", 10}}},
                             {"imageRect", {{"x", 0}, {"y", 0}, {"width", 10}, {"height", 10}}},
                             {"imageSize", {{"width", 10}, {"height", 10}}},
                             {"annotations", nlohmann::json::array()}};
  const nlohmann::json payload{{"generationID", generation.string()}, {"serial", 4}, {"state", state}};
  EXPECT_TRUE(parseDocumentState(payload, generation, true, 4));
  // With the flag true, the state's serial 4 must equal the expected one, so 5 is refused. With
  // the flag false, the same 5 is ignored.
  EXPECT_FALSE(parseDocumentState(payload, generation, true, 5));
  EXPECT_TRUE(parseDocumentState(payload, generation, false, 5));
  auto lower = payload;
  lower["generationID"] = [&] {
    auto text = generation.string();
    for (auto& c : text) c = static_cast<char>(std::tolower(c));
    return text;
  }();
  EXPECT_FALSE(parseDocumentState(lower, generation, false, 0));  // echoed exactly, or not at all
  auto wrongSerial = payload;
  // The payload now says 3 while the state inside it still says 4. The two must agree even when no
  // particular serial is expected.
  wrongSerial["serial"] = 3;
  EXPECT_FALSE(parseDocumentState(wrongSerial, generation, false, 0));
  auto broken = payload;
  broken["state"].erase("imageRect");
  EXPECT_FALSE(parseDocumentState(broken, generation, false, 0));
}

}  // namespace
}  // namespace pictova
