// Sounds through libcanberra on a machine whose sound system cannot play: the setting decides
// whether a play is tried, and a failed play leaves one debug line and nothing on stderr.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "foundation/SettingsStore.h"
#include "support/TestEnvironment.h"
#include "ui/CanberraSoundEffect.h"

namespace pictova::testing {
namespace {

// Everything written to standard error while it lives.
class StderrCapture {
 public:
  explicit StderrCapture(const std::filesystem::path& file) : file_(file) {
    fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDERR_FILENO);
    close(fd);
  }
  ~StderrCapture() { restore(); }
  std::string text() {
    restore();
    std::stringstream content;
    content << std::ifstream(file_).rdbuf();
    return content.str();
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }
  std::filesystem::path file_;
  int saved_ = -1;
};

TEST(SoundEffectTest, PlaysOnlyWhenSoundsAreOnAndFailsQuietlyWithoutADevice) {
  ScopedHome home;
  // ALSA with an empty configuration knows no device at all, wherever the test runs.
  const auto alsaConfig = home.home() / "alsa.conf";
  std::ofstream(alsaConfig) << "";
  setenv("CANBERRA_DRIVER", "alsa", 1);
  setenv("ALSA_CONFIG_PATH", alsaConfig.c_str(), 1);
  PrivateDisplay display(displayOptions(320, 240));
  ASSERT_TRUE(display.ready()) << display.error();

  SettingsStore settings(home.configHome() / "pictova" / "settings.json");
  CanberraSoundEffect sounds(settings);
  LogCapture log;
  StderrCapture errors(home.home() / "stderr.txt");

  settings.set("settings.sounds-on", false);
  sounds.play(SoundName::purr);
  EXPECT_TRUE(log.linesContaining("sound").empty());

  settings.set("settings.sounds-on", true);
  sounds.play(SoundName::purr);
  sounds.play(SoundName::screenCapture);
  const auto purr = log.linesContaining("sound \"complete\" not played");
  const auto capture = log.linesContaining("sound \"screen-capture\" not played");
  ASSERT_EQ(purr.size(), 1u);
  ASSERT_EQ(capture.size(), 1u);
  EXPECT_NE(purr.front().find("DEBUG"), std::string::npos);
  EXPECT_EQ(log.linesContaining("sound").size(), 2u);
  // Standard error holds the console copies of our two lines and nothing from the sound system.
  const std::string written = errors.text();
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 2) << written;
  EXPECT_EQ(written.find("ALSA"), std::string::npos) << written;
}

}  // namespace
}  // namespace pictova::testing
