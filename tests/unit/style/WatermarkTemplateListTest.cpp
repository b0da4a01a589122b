// The template window's list: what is read, what each edit saves, and what it never loses.

#include <gtest/gtest.h>

#include "foundation/SettingsStore.h"
#include "style/WatermarkTemplateList.h"
#include "support/TestEnvironment.h"

namespace pictova {
namespace {

using Texts = std::vector<std::string>;

class WatermarkTemplateListTest : public ::testing::Test {
 protected:
  WatermarkTemplateListTest() { store.set("settings.watermark-templates", Texts{"By Ann", "", "{date:yyyy}"}); }
  Texts stored() const { return store.readStringArray("settings.watermark-templates", {"missing"}); }

  testing::ScopedHome home;
  SettingsStore store{home.configHome() / "pictova" / "settings.json"};
};

TEST_F(WatermarkTemplateListTest, AddedRowsLiveOnlyUntilTheirTextIsCommittedAndSavedTextsAreNeverCleared) {
  WatermarkTemplateList list(store);
  EXPECT_EQ(list.templates(), (Texts{"By Ann", "{date:yyyy}"})) << "empty texts are not listed";

  // Adding twice gives one empty row; leaving it empty drops it and saves nothing.
  EXPECT_EQ(list.add(), 2u);
  EXPECT_EQ(list.add(), std::nullopt);
  EXPECT_EQ(list.endEditing(2, ""), WatermarkTemplateList::EditEnd::dropped);
  EXPECT_EQ(list.templates().size(), 2u);
  EXPECT_EQ(stored(), (Texts{"By Ann", "", "{date:yyyy}"})) << "the store was not written";

  // Clearing a saved text puts it back; a new text replaces it and saves the list.
  EXPECT_EQ(list.endEditing(0, ""), WatermarkTemplateList::EditEnd::restored);
  EXPECT_EQ(list.templates()[0], "By Ann");
  EXPECT_EQ(list.endEditing(0, "By Bea"), WatermarkTemplateList::EditEnd::saved);
  EXPECT_EQ(stored(), (Texts{"By Bea", "{date:yyyy}"}));
  EXPECT_EQ(list.endEditing(7, "x"), WatermarkTemplateList::EditEnd::ignored);

  // A removal saves the rest, leaving out a row still being added.
  EXPECT_EQ(list.add(), 2u);
  EXPECT_FALSE(list.remove(std::nullopt));
  EXPECT_TRUE(list.remove(0));
  EXPECT_EQ(stored(), (Texts{"{date:yyyy}"}));
}

TEST_F(WatermarkTemplateListTest, ChoosingARowMakesItTheWatermarkText) {
  store.set("settings.watermark-text", std::string("before"));
  WatermarkTemplateList list(store);
  EXPECT_FALSE(list.choose(std::nullopt));
  EXPECT_FALSE(list.choose(5));
  EXPECT_EQ(store.readString("settings.watermark-text", ""), "before");
  EXPECT_TRUE(list.choose(1));
  EXPECT_EQ(store.readString("settings.watermark-text", ""), "{date:yyyy}") << "the raw text, variables kept";
}

}  // namespace
}  // namespace pictova
