// Global shortcuts as key bindings of a real sway: keys pressed on the X display sway is nested
// in reach its seat, and sway runs the bound command, here a recording script of the test's own
// (RecordingCommand) in a folder whose name holds spaces, quotes, ';', ',' and '$'.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <tuple>

#include "NestedSway.h"
#include "RecordingCommand.h"
#include "capture/wayland/SwayIpc.h"
#include "support/TestProcesses.h"
#include "ui/hotkeys/HotkeySession.h"
#include "ui/hotkeys/SwayBindingHotkeyBackend.h"
#include "ui/hotkeys/SwayKeyBinding.h"

namespace pictova::testing {
namespace {

KeyboardShortcut ctrlAltSuper(char digit) {
  return *KeyboardShortcut::fromKeysym(std::uint32_t(digit), KeyboardShortcut::kControl | KeyboardShortcut::kAlt |
                                                                 KeyboardShortcut::kSuper);
}

class SwayBindingHotkeyBackendTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(recording_.ready()); }

  DesktopCommand command() const { return recording_.command(); }

  // sway with its own bindings besides the test's: one of another program on Ctrl+Alt+Super+7,
  // and the line the preferences show for ours on Ctrl+Alt+Super+8.
  std::unique_ptr<NestedSway> startSway() {
    const SwayBindingHotkeyBackend lineMaker("", command());
    const std::string config = "bindsym Ctrl+Alt+Mod4+7 exec true\n" + lineMaker.configurationLine(ctrlAltSuper('8'), "copy");
    return std::make_unique<NestedSway>(640, 480, recording_.background(), 1, config);
  }

  void press(const NestedSway& sway, const std::string& keys) { ASSERT_TRUE(sway.pressKeys(keys)) << keys; }

  std::vector<std::string> presses() const { return recording_.lines(); }
  std::vector<std::string> waitForPresses(std::size_t count) const { return recording_.waitForLines(count); }

  RecordingCommand recording_;
};

TEST_F(SwayBindingHotkeyBackendTest, ABoundShortcutRunsTheCommandUntilItsRegistrationIsDropped) {
  auto sway = startSway();
  ASSERT_TRUE(sway->ready()) << sway->error();
  SwayBindingHotkeyBackend backend(sway->ipcSocket(), command());

  EXPECT_EQ(backend.registrationProblem(ctrlAltSuper('4')), std::nullopt);
  auto edit = backend.registerShortcut(ctrlAltSuper('4'), "edit", {});
  auto copy = backend.registerShortcut(ctrlAltSuper('5'), "copy", {});
  ASSERT_TRUE(edit->registered());
  ASSERT_TRUE(copy->registered());

  press(*sway, "ctrl+alt+super+4");
  EXPECT_EQ(waitForPresses(1), std::vector<std::string>({"from-test edit"}));
  press(*sway, "ctrl+alt+super+5");
  EXPECT_EQ(waitForPresses(2), std::vector<std::string>({"from-test edit", "from-test copy"}));

  // Dropped, the edit keys do nothing: the copy keys pressed after them are the only ones heard.
  edit.reset();
  press(*sway, "ctrl+alt+super+4");
  press(*sway, "ctrl+alt+super+5");
  waitForPresses(3);
  usleep(300 * 1000);  // a wrongly bound edit command would have written by now
  EXPECT_EQ(presses(), std::vector<std::string>({"from-test edit", "from-test copy", "from-test copy"}));

  // Bound again, as at the next start.
  edit = backend.registerShortcut(ctrlAltSuper('4'), "edit", {});
  ASSERT_TRUE(edit->registered());
  press(*sway, "ctrl+alt+super+4");
  EXPECT_EQ(waitForPresses(4).back(), "from-test edit");
}

TEST_F(SwayBindingHotkeyBackendTest, TheConfigurationLineBindsOurCommandAndIsLeftAlone) {
  auto sway = startSway();
  ASSERT_TRUE(sway->ready()) << sway->error();
  SwayBindingHotkeyBackend backend(sway->ipcSocket(), command());

  // The line from sway's configuration runs our command with its odd path as it is.
  press(*sway, "ctrl+alt+super+8");
  EXPECT_EQ(waitForPresses(1), std::vector<std::string>({"from-test copy"}));

  // Registering the same keys for the same command finds them held already; dropping that
  // registration leaves the user's line working.
  EXPECT_EQ(backend.registrationProblem(ctrlAltSuper('8')), std::nullopt);
  auto copy = backend.registerShortcut(ctrlAltSuper('8'), "copy", {});
  ASSERT_TRUE(copy->registered());
  EXPECT_EQ(dynamic_cast<SwayKeyBinding&>(*copy).state(), SwayKeyBinding::State::heldByConfiguration);
  copy.reset();
  press(*sway, "ctrl+alt+super+8");
  EXPECT_EQ(waitForPresses(2), std::vector<std::string>({"from-test copy", "from-test copy"}));
}

TEST_F(SwayBindingHotkeyBackendTest, KeysSwayHoldsForAnotherCommandOrASwayThatIsGoneAreRefused) {
  auto sway = startSway();
  ASSERT_TRUE(sway->ready()) << sway->error();
  SwayBindingHotkeyBackend backend(sway->ipcSocket(), command());

  // Another program's keys in sway's configuration: not taken over.
  const auto problem = backend.registrationProblem(ctrlAltSuper('7'));
  ASSERT_TRUE(problem);
  EXPECT_EQ(*problem, "Ctrl+Alt+Super+7 is already bound in sway's configuration (exec true).");
  auto taken = backend.registerShortcut(ctrlAltSuper('7'), "edit", {});
  EXPECT_FALSE(taken->registered());
  press(*sway, "ctrl+alt+super+7");
  press(*sway, "ctrl+alt+super+8");
  EXPECT_EQ(waitForPresses(1), std::vector<std::string>({"from-test copy"}));

  // sway gone: nothing registers, and the reason says so.
  // (sway closes the socket before it answers "exit".)
  std::string error;
  auto ipc = SwayIpc::connect(sway->ipcSocket(), &error);
  ASSERT_TRUE(ipc) << error;
  ipc->request(SwayIpc::MessageType::RunCommand, "exit", &error);
  ASSERT_TRUE(pollUntil([&] { return !SwayIpc::connect(sway->ipcSocket(), &error); }, 10.0));
  auto lost = backend.registerShortcut(ctrlAltSuper('4'), "edit", {});
  EXPECT_FALSE(lost->registered());
  const auto unreachable = backend.registrationProblem(ctrlAltSuper('4'));
  ASSERT_TRUE(unreachable);
  EXPECT_NE(unreachable->find("sway cannot be reached"), std::string::npos) << *unreachable;
  // Dropping registrations while sway is gone is quiet.
  lost.reset();
  taken.reset();
}

// Sets environment variables for the test's span (unset with nullptr), and puts them back.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name);
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      if (value) {
        setenv(name, value, 1);
      } else {
        unsetenv(name);
      }
    }
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(SwayBindingHotkeyBackendTest, AWaylandSessionWithAnsweringSwayGetsSwayBindingsOfThisProgram) {
  auto sway = startSway();
  ASSERT_TRUE(sway->ready()) << sway->error();
  {
    ScopedEnvironment environment{{"WAYLAND_DISPLAY", sway->socket().c_str()},
                                  {"SWAYSOCK", sway->ipcSocket().c_str()},
                                  {"XDG_CURRENT_DESKTOP", "sway"}};
    const HotkeySession session = HotkeySession::fromEnvironment();
    EXPECT_EQ(session.choice(), HotkeySession::Backend::swayBindings);
    EXPECT_EQ(session.swaySocket, sway->ipcSocket());
    auto backend = makeHotkeyBackendForSession(session);
    ASSERT_TRUE(dynamic_cast<SwayBindingHotkeyBackend*>(backend.get()));
    // The binding runs this very program.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(DesktopCommand::wordsOfSwayText(backend->configurationLine(ctrlAltSuper('4'), "edit").substr(
                  std::string("bindsym --no-repeat Ctrl+Alt+Mod4+4 exec ").size())),
              std::vector<std::string>({self, "edit"}));
  }
  // Where nothing answers on SWAYSOCK there is no sway, and an X11 session keeps its own grabs.
  const auto silent = (std::filesystem::temp_directory_path() / "pictova-no-sway.sock").string();
  for (const auto& [wayland, socket, choice] :
       {std::tuple{sway->socket().c_str(), silent.c_str(), HotkeySession::Backend::manual},
        std::tuple{static_cast<const char*>(nullptr), sway->ipcSocket().c_str(), HotkeySession::Backend::x11KeyGrabs}}) {
    ScopedEnvironment environment{
        {"WAYLAND_DISPLAY", wayland}, {"XDG_SESSION_TYPE", nullptr}, {"SWAYSOCK", socket}, {"XDG_CURRENT_DESKTOP", "sway"}};
    EXPECT_EQ(HotkeySession::fromEnvironment().choice(), choice) << socket;
  }
}

}  // namespace
}  // namespace pictova::testing
