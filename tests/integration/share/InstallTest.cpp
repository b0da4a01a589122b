// "cmake --install" into a private prefix: the programs, the desktop entries (valid, naming the
// programs where this install put them), the D-Bus service file, the icon and the resources.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>

#include "support/TestEnvironment.h"

namespace pictova {
namespace {

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::string run(const std::string& command, int* status) {
  std::string output;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, read);
  *status = ::pclose(pipe);
  return output;
}

// Lines of an entry's group that start with key=.
std::vector<std::string> values(const std::string& text, const std::string& key) {
  std::vector<std::string> found;
  std::size_t at = 0;
  while ((at = text.find("\n" + key + "=", at)) != std::string::npos) {
    at += key.size() + 2;
    found.push_back(text.substr(at, text.find('\n', at) - at));
  }
  return found;
}

TEST(Install, APrefixGetsTheProgramsTheEntriesAndTheServiceFile) {
  testing::ScopedHome home;
  const auto prefix = home.home() / "prefix with space";
  int status = 0;
  const std::string output = run(std::string("'") + PICTOVA_CMAKE + "' --install '" + PICTOVA_BUILD_DIR +
                                     "' --prefix '" + prefix.string() + "'",
                                 &status);
  ASSERT_EQ(status, 0) << output;

  const auto bin = prefix / "bin";
  const auto share = prefix / "share";
  for (const auto& file : {bin / "pictova", bin / "pictova-share"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
    EXPECT_EQ(::access(file.c_str(), X_OK), 0) << file;
  }
  const std::set<std::filesystem::path> expected = {
      share / "applications" / "app.pictova.Pictova.desktop",
      share / "applications" / "app.pictova.Pictova.Share.desktop",
      share / "dbus-1" / "services" / "app.pictova.Pictova.service",
      share / "icons" / "hicolor" / "scalable" / "apps" / "app.pictova.Pictova.svg",
      share / "pictova" / "editor" / "viewer.html",
      share / "pictova" / "icons" / "check.svg",
      share / "pictova" / "backgrounds" / "sky.jpg",
  };
  for (const auto& file : expected) EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;

  // The entries are valid, and name the programs under this prefix.
  const auto program = readFile(share / "applications" / "app.pictova.Pictova.desktop");
  const auto helper = readFile(share / "applications" / "app.pictova.Pictova.Share.desktop");
  for (const auto& entry : {"app.pictova.Pictova.desktop", "app.pictova.Pictova.Share.desktop"}) {
    const std::string validation =
        run("desktop-file-validate '" + (share / "applications" / entry).string() + "'", &status);
    EXPECT_EQ(status, 0) << entry << ": " << validation;
    EXPECT_EQ(validation.find("error"), std::string::npos) << entry << ": " << validation;
  }
  EXPECT_EQ(values(program, "Exec").front(), "\"" + (bin / "pictova").string() + "\" %U");
  EXPECT_EQ(values(helper, "Exec").front(), "\"" + (bin / "pictova-share").string() + "\" %U");
  EXPECT_EQ(values(helper, "NoDisplay"), std::vector<std::string>{"true"});
  EXPECT_EQ(values(helper, "MimeType"), std::vector<std::string>{"image/*;"});
  const std::string mimeTypes = values(program, "MimeType").front();
  for (const char* type : {"image/png;", "image/jpeg;", "image/gif;", "image/bmp;", "x-scheme-handler/pictova;"})
    EXPECT_NE(mimeTypes.find(type), std::string::npos) << type << " in " << mimeTypes;
  EXPECT_EQ(mimeTypes.find("text/"), std::string::npos) << mimeTypes;
  EXPECT_NE(program.find("Icon=app.pictova.Pictova\n"), std::string::npos);

  const auto service = readFile(share / "dbus-1" / "services" / "app.pictova.Pictova.service");
  EXPECT_EQ(service, "[D-BUS Service]\nName=app.pictova.Pictova\nExec=\"" + (bin / "pictova").string() + "\"\n");
}

}  // namespace
}  // namespace pictova
