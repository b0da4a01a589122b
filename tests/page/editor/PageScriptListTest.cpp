#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "PageHarness.h"
#include "style/LegacyDocument.h"

namespace pictova::testing {
namespace {

std::vector<std::string> scriptsLoadedBy(const std::string& html) {
  static const std::regex script(R"re(<script src="([^"]+)"></script>)re");
  std::vector<std::string> names;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), script); it != std::sregex_iterator(); ++it)
    names.push_back((*it)[1]);
  return names;
}

// Both kinds of page load the editor's scripts from their own list: the shell from viewer.html,
// the generated document from the page builder. They must name every script of the editor
// folder (the injected ones live apart, in inject/), each once, in the same order, with the
// start-up last.
TEST(PageScriptList, ShellAndGeneratedDocumentLoadEveryModuleInTheSameOrder) {
  const std::filesystem::path folder = PageHarness::resourceDirectory();
  std::ifstream file(folder / "viewer.html");
  ASSERT_TRUE(file) << "cannot read viewer.html";
  std::stringstream shell;
  shell << file.rdbuf();
  const auto shellScripts = scriptsLoadedBy(shell.str());
  const auto documentScripts = scriptsLoadedBy(buildLegacyDocument("", LegacyDocumentInputs{}));

  std::vector<std::string> modules;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().extension() == ".js") modules.push_back(entry.path().filename());
  std::sort(modules.begin(), modules.end());

  EXPECT_EQ(documentScripts, shellScripts);
  auto sorted = shellScripts;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, modules) << "every script of the folder, each once";
  ASSERT_FALSE(shellScripts.empty());
  EXPECT_EQ(shellScripts.back(), "draw.js");
}

}  // namespace
}  // namespace pictova::testing
