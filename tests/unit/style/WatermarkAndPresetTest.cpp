/*
 * Checks watermark date variables, the JSON form of editor presets, the manager that keeps presets
 * in the settings, and the table of ratio templates. Presets travel from struct to JSON text to a
 * data value in the store and back. One that cannot be read is carried along as raw text and
 * written back behind the readable ones, so a save does not lose it. The manager tests use a
 * temporary home, so their settings file starts out absent.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "foundation/SettingsDefaults.h"
#include "foundation/SettingsStore.h"
#include "style/EditorPresetManager.h"
#include "style/WatermarkParser.h"
#include "support/TestEnvironment.h"

namespace pictova {
namespace {

// Builds a time from local calendar fields, since the parser formats in local time. tm counts
// years from 1900 and months from 0.
std::chrono::system_clock::time_point localTime(int year, int month, int day, int hour, int minute) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  // A negative value lets mktime find out whether daylight saving applies; a fixed value could
  // shift the hour.
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

TEST(WatermarkParser, ResolvesDateVariables) {
  const auto date = localTime(2024, 6, 15, 9, 5);
  struct Case {
    const char* text;
    const char* expected;
  };
  // The name before the colon only marks a variable; the pattern decides the output, so {time:mm}
  // gives the minutes, 05. Empty pieces between colons are dropped, which makes HH::mm read as
  // HH:mm. Quoted letters are taken literally, and a variable that is unknown or has no pattern
  // stays in the text unchanged.
  const Case cases[] = {
      {"Shot {date:yyyy}", "Shot 2024"},
      {"{time:HH:mm}", "09:05"},
      {"{date:HH::mm}", "09:05"},
      {"{datetime:yyyy-MM-dd} and {datetime:yyyy-MM-dd}", "2024-06-15 and 2024-06-15"},
      {"{date:yyyy}/{time:mm}", "2024/05"},
      {"{date} {foo:bar} {} {time:}", "{date} {foo:bar} {} {time:}"},
      {"no variables", "no variables"},
      {"{date:'year' yyyy} ü", "year 2024 ü"},
      // The match starts right after the first brace, so the name is "{date:yyyy": not a variable.
      {"{{date:yyyy}}", "{{date:yyyy}}"},
  };
  for (const auto& c : cases) EXPECT_EQ(WatermarkParser::resolve(c.text, date), c.expected) << c.text;
}

// Leaves the optional fields unset, so the encoded text holds just the required keys. Tests below
// rely on the padding of 80 and on the inset, radius and shadow set here.
EditorPreset sample(const std::string& name) {
  EditorPreset p;
  p.name = name;
  p.padding = 80;
  p.inset = 10;
  p.borderRadius = 8;
  p.shadow = 40;
  p.backgroundID = "sky";
  p.ratio = "16:9";
  p.watermark = "me";
  p.isBalanceEnabled = true;
  p.isWatermarkEnabled = false;
  return p;
}

TEST(EditorPreset, JSONKeysInOrderWithOptionalOnesLeftOut) {
  EditorPreset p = sample("Mine");
  // Fields that are not optional are written even when false or empty, such as
  // isEmailRedactEnabled and customBackgroundPath.
  EXPECT_EQ(encodePresets({p}),
            "[{\"name\":\"Mine\",\"padding\":80,\"inset\":10,\"borderRadius\":8,\"shadow\":40,\"backgroundID\":\"sky\","
            "\"ratio\":\"16:9\",\"watermark\":\"me\",\"isBalanceEnabled\":true,\"isEmailRedactEnabled\":false,"
            "\"customBackgroundPath\":\"\",\"isWatermarkEnabled\":false}]");
  p.ratioTemplate = RatioTemplate{"Single image Tweet", {1200, 675}, "twitter"};
  p.textSize = 40;
  p.arrowWeight = "large";
  const std::string text = encodePresets({p});
  EXPECT_TRUE(text.ends_with("\"isWatermarkEnabled\":false,\"ratioTemplate\":{\"name\":\"Single image Tweet\",\"size\":"
                             "{\"w\":1200,\"h\":675},\"platform\":\"twitter\"},\"textSize\":40,\"arrowWeight\":\"large\"}]"));
  auto back = decodePresets(text);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->presets.size(), 1u);
  EXPECT_EQ(back->presets.front(), p);
  EXPECT_TRUE(back->unreadable.empty());
  // The built-in preset must also survive the round trip unchanged.
  EXPECT_EQ(decodePresets(encodePresets({builtInDefaultPreset("/x")}))->presets.front(), builtInDefaultPreset("/x"));
}

TEST(EditorPreset, PresetsThatCannotBeReadAreSetAsideAsTheyWere) {
  const std::string good = encodePresets({sample("A")});
  // Cuts the array brackets off, leaving the single object to build broken variants from.
  const std::string body = good.substr(1, good.size() - 2);
  // Removes one key with its value and the comma after it. This works only for a key that is not
  // the last and whose value holds no comma, as with watermark and padding.
  auto without = [&](const std::string& key) {
    std::string copy = body;
    const auto at = copy.find("\"" + key + "\":");
    const auto end = copy.find(',', at);
    copy.erase(at, end - at + 1);
    return copy;
  };
  struct Case {
    const char* name;
    std::string element;
    const char* reason;
  };
  // The first 80 in the text is the padding, so replacing it turns just that field into a string
  // or a fraction. Cutting the last character takes off the closing brace, so that another key can
  // be added.
  const Case cases[] = {
      {"missing watermark", without("watermark"), "\"watermark\" is missing or not a string"},
      {"missing padding", without("padding"), "\"padding\" is missing or not a whole number"},
      {"string for an integer", std::string(body).replace(body.find("80"), 2, "\"80\""),
       "\"padding\" is missing or not a whole number"},
      {"fractional integer", std::string(body).replace(body.find("80"), 2, "80.5"),
       "\"padding\" is missing or not a whole number"},
      {"wrong optional type", body.substr(0, body.size() - 1) + ",\"textSize\":\"big\"}",
       "\"textSize\" is not a whole number"},
      {"template without size", body.substr(0, body.size() - 1) + ",\"ratioTemplate\":{\"name\":\"x\",\"platform\":\"y\"}}",
       "\"ratioTemplate\" is not a ratio template"},
      {"not an object", "[1,2]", "it is not an object"},
  };
  for (const auto& c : cases) {
    // The good preset on either side of the bad one is read.
    const auto list = decodePresets("[" + body + "," + c.element + "," + body + "]");
    ASSERT_TRUE(list) << c.name;
    EXPECT_EQ(list->presets, (std::vector<EditorPreset>{sample("A"), sample("A")})) << c.name;
    ASSERT_EQ(list->unreadable.size(), 1u) << c.name;
    // The raw text is kept together with the reason, so it can be stored again without being
    // understood.
    EXPECT_EQ(list->unreadable[0], (UnreadablePreset{c.element, c.reason})) << c.name;
    // Written back after the presets, exactly as it was.
    EXPECT_EQ(encodePresets(list->presets, list->unreadable), "[" + body + "," + body + "," + c.element + "]");
  }
  // Data that is no JSON array gives no list at all, unlike an array with bad elements, which
  // gives a list and its unreadable parts.
  EXPECT_FALSE(decodePresets(body)) << "not an array";
  EXPECT_FALSE(decodePresets("[{")) << "not JSON";
  // Whole numbers written with a fraction, nulls for optional fields and unknown keys are fine.
  auto lenient = decodePresets("[" + std::string(body).replace(body.find("80"), 2, "80.0").substr(0, body.size() + 1) +
                               ",\"bgPlain\":null,\"extra\":1}]");
  // The replacement made the object two characters longer, so cutting it at body.size() + 1 took
  // off only its closing brace before the two extra keys were added.
  ASSERT_TRUE(lenient);
  ASSERT_EQ(lenient->presets.size(), 1u);
  EXPECT_EQ(lenient->presets.front().padding, 80);
  EXPECT_FALSE(lenient->presets.front().bgPlain);
}

TEST(EditorPresetManager, StoresListsInTheSettings) {
  testing::ScopedHome home;
  SettingsStore store(home.configHome() / "pictova" / "settings.json");
  EditorPresetManager presets(store);
  EXPECT_TRUE(presets.load().empty());

  // The preset is stored under the fixed name Your Preset, whatever name it comes with, and the
  // second call finds it there and adds nothing.
  presets.ensureYourPreset(sample(""));
  presets.ensureYourPreset(sample("ignored"));
  ASSERT_EQ(presets.load().size(), 1u);
  EXPECT_EQ(presets.load()[0].name, "Your Preset");

  // Adding does not look for duplicates, so two presets may share a name.
  presets.add(sample("Twice"));
  presets.add(sample("Twice"));
  EXPECT_EQ(presets.load().size(), 3u);

  EditorPreset changed = sample("Twice");
  changed.shadow = 90;
  changed.inset = 0;
  changed.borderRadius = 12;
  // With the keep flags set, the stored inset of 10 and radius of 8 stay, although the new preset
  // has 0 and 12; the shadow is taken over.
  presets.update(changed, /*keepInset=*/true, /*keepCornerRadius=*/true);
  auto list = presets.load();
  EXPECT_EQ(list[1].shadow, 90);
  EXPECT_EQ(list[1].inset, 10);
  EXPECT_EQ(list[1].borderRadius, 8);
  EXPECT_EQ(list[2].shadow, 40);  // only the first of that name
  // Updating an unknown name does not add a preset.
  presets.update(sample("Nobody"), false, false);
  EXPECT_EQ(presets.load().size(), 3u);

  // Removal takes every preset of that name, so three become one.
  presets.remove("Twice");
  ASSERT_EQ(presets.load().size(), 1u);
  EXPECT_EQ(presets.find("Your Preset")->padding, 80);

  // Data that does not decode, and a value of another type, read as no presets.
  const std::string broken = "[{\"name\":\"x\"}]";
  store.set(EditorPresetManager::kStorageKey, SettingsData{{broken.begin(), broken.end()}});
  EXPECT_TRUE(presets.load().empty());
  store.set(EditorPresetManager::kStorageKey, std::string("[]"));
  EXPECT_TRUE(presets.load().empty());
}

// Returns the stored bytes as text, or an empty string without data. Tests need it because load()
// leaves out presets it cannot read.
std::string storedText(const SettingsStore& store) {
  const auto data = store.readData(EditorPresetManager::kStorageKey);
  return data ? std::string(data->bytes.begin(), data->bytes.end()) : std::string();
}

TEST(EditorPresetManager, WhatCannotBeReadSurvivesASave) {
  testing::ScopedHome home;
  testing::LogCapture log;
  const auto settingsFile = home.configHome() / "pictova" / "settings.json";
  SettingsStore store(settingsFile);
  EditorPresetManager presets(store);

  // One preset written by a later version, or damaged by hand, among good ones.
  const std::string bad = "{\"name\":\"Old\",\"padding\":\"wide\"}";
  const std::string one = encodePresets({sample("One")});
  // Puts the bad preset first by cutting the opening bracket off the encoded list and writing a
  // new one before it.
  const std::string text = "[" + bad + "," + one.substr(1);
  store.set(EditorPresetManager::kStorageKey, SettingsData{{text.begin(), text.end()}});
  ASSERT_EQ(presets.load().size(), 1u);
  EXPECT_EQ(presets.load()[0].name, "One");
  presets.add(sample("Two"));
  const std::string two = encodePresets({sample("One"), sample("Two")});
  // The save moved the bad preset behind the readable ones, unchanged.
  EXPECT_EQ(storedText(store), two.substr(0, two.size() - 1) + "," + bad + "]");
  presets.remove("One");
  EXPECT_NE(storedText(store).find(bad), std::string::npos);
  ASSERT_EQ(presets.load().size(), 1u);
  // Reported once, however often the list is read.
  EXPECT_EQ(log.linesContaining("a saved preset cannot be read (\"padding\" is missing or not a whole number)").size(),
            1u);

  // A value that cannot be read at all is kept aside before a save replaces it.
  const std::string garbage = "[{\"name\": \"Mine\", truncated";
  store.set(EditorPresetManager::kStorageKey, SettingsData{{garbage.begin(), garbage.end()}});
  EXPECT_TRUE(presets.load().empty());
  // The first save over unreadable data is what copies the old bytes aside; load() alone returned
  // an empty list.
  presets.ensureYourPreset(sample(""));
  ASSERT_EQ(presets.load().size(), 1u);
  const auto aside = settingsFile.parent_path() / "presets.corrupt";
  std::ifstream in(aside);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), garbage);
  // Only the owner may read or write the copy.
  EXPECT_EQ(std::filesystem::status(aside).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(log.linesContaining("they were kept as " + aside.string()).size(), 1u);
}

TEST(EditorPresetManager, BuiltInDefaultPreset) {
  testing::ScopedHome home;
  SettingsStore store(home.configHome() / "pictova" / "settings.json");
  // Must be set before the manager is first asked, since the built-in preset takes the path from
  // this setting.
  store.set("settings.custom-background-path", std::string("/pictures/bg.png"));
  EditorPresetManager presets(store);
  const EditorPreset& builtIn = presets.builtInPreset();
  EXPECT_EQ(builtIn.name, "Default Preset");
  EXPECT_EQ(builtIn.backgroundID, "nice");
  EXPECT_EQ(builtIn.watermark, kDefaultWatermarkText);
  EXPECT_EQ(builtIn.customBackgroundPath, "/pictures/bg.png");
  EXPECT_EQ(builtIn.bgPlain, "#40a5d2");
  EXPECT_EQ(builtIn.textSize, 32);
  EXPECT_FALSE(builtIn.ratioTemplate);
  // Read once: later changes of the setting do not change it.
  store.set("settings.custom-background-path", std::string("/other.png"));
  EXPECT_EQ(presets.builtInPreset().customBackgroundPath, "/pictures/bg.png");

  // The comparison ignores the name, but an optional setting that is unset differs from one that
  // has a value.
  EditorPreset same = builtIn;
  same.name = "Copy";
  EXPECT_TRUE(same.hasSameSettings(builtIn));
  same.redactMode.reset();
  EXPECT_FALSE(same.hasSameSettings(builtIn));
}

TEST(RatioTemplates, TableAndValues) {
  const auto& platforms = ratioPlatforms();
  std::size_t count = 0;
  for (const auto& platform : platforms) {
    count += platform.templates.size();
    // Each template repeats the name of its platform, and the two must agree.
    for (const auto& t : platform.templates) EXPECT_EQ(t.platform, platform.name);
  }
  EXPECT_EQ(count, 31u);
  EXPECT_EQ(platforms.size(), 8u);
  const auto* twitter = ratioTemplatesFor("twitter");
  ASSERT_TRUE(twitter);
  // The size is not reduced to lowest terms: 1200 by 675 stays 1200:675. With true the text has an
  // x, the form that asks for an exact size instead of a ratio.
  EXPECT_EQ((*twitter)[0].ratioValue(), "1200:675");
  EXPECT_EQ((*twitter)[0].ratioValue(true), "1200x675");
  EXPECT_EQ(ratioTemplatesFor("youtube")->back().ratioValue(), "1:1");
  EXPECT_EQ((*ratioTemplatesFor("linkedin"))[2].name, "Company Life Tab \u2013 Main image");
  // An unknown platform gives a null pointer, so callers have to check before they use the list.
  EXPECT_FALSE(ratioTemplatesFor("myspace"));
}

}  // namespace
}  // namespace pictova
