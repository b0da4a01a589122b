// "cmake --install" into a private prefix: the programs, the desktop entries (valid, naming the
// programs where this install put them), the D-Bus service file, the icon and the resources.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fstream>
#include <set>
#include <thread>

#include "support/TestEnvironment.h"

namespace pictova {
namespace {

// Installs the build into a prefix under a temporary home and checks the result twice: as files on
// disk, and in use. The first test reads the entries and the service file and compares the program
// paths in them with the prefix. The second points a PrivateBus at the installed service folder,
// calls the share helper and waits until the program started by the bus has left one raw copy.
// Both build on install, and run passes back what the commands print, errors included.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The status is the one pclose returns, not the exit code: on Linux a command that exits with 1
// gives 256. Compare it only with 0, which means a normal exit with code 0.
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
  // The leading newline ties the match to the start of a line, so asking for "Exec" does not find
  // "TryExec". A key on the very first line of the text is not found.
  while ((at = text.find("\n" + key + "=", at)) != std::string::npos) {
    // Steps over the newline, the key and the equals sign: 6 characters for "Exec".
    at += key.size() + 2;
    // On a last line without a newline find gives npos, and substr then cuts the oversized length
    // down to the end of the text.
    found.push_back(text.substr(at, text.find('\n', at) - at));
  }
  return found;
}

bool install(const std::filesystem::path& prefix) {
  int status = 0;
  // The quotes keep a prefix with spaces in one argument.
  const std::string output = run(std::string("'") + PICTOVA_CMAKE + "' --install '" + PICTOVA_BUILD_DIR +
                                     "' --prefix '" + prefix.string() + "'",
                                 &status);
  EXPECT_EQ(status, 0) << output;
  // Returned besides the expectation so that a test can stop when there is nothing installed to
  // look at.
  return status == 0;
}

bool waitFor(const std::function<bool()>& condition, double seconds = 60) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // The condition is tested before the clock, so it runs at least once, and once more after the
  // last sleep even when the deadline has passed by then.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// A session bus of its own whose only services are those of one install; stopped at the end.
class PrivateBus {
 public:
  explicit PrivateBus(const std::filesystem::path& folder, const std::filesystem::path& services) {
    const auto config = folder / "bus.conf";
    // The temporary stream closes the file at the end of this statement, before the fork, so the
    // daemon finds it complete. The single servicedir keeps services of the machine out of this
    // bus.
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n  <type>session</type>\n"
                             "  <listen>unix:dir=" << folder.string() << "</listen>\n"
                             "  <servicedir>" << services.string() << "</servicedir>\n"
                             "  <policy context=\"default\">\n    <allow send_destination=\"*\"/>\n"
                             "    <allow receive_sender=\"*\"/>\n    <allow own=\"*\"/>\n"
                             "  </policy>\n</busconfig>\n";
    // The daemon reports its address through this pipe. If no pipe can be made, pid_ stays -1 and
    // the address stays empty, which the test checks.
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(pipeFds[0]);
      // The write end stays open across exec, and the daemon is told its number, for example
      // --print-address=5. With --nofork the daemon keeps the pid of this child, so the destructor
      // can stop it.
      const std::string configArgument = "--config-file=" + config.string();
      const std::string addressArgument = "--print-address=" + std::to_string(pipeFds[1]);
      ::execlp("dbus-daemon", "dbus-daemon", "--nofork", configArgument.c_str(), addressArgument.c_str(), nullptr);
      ::_exit(127);
    }
    ::close(pipeFds[1]);
    char buffer[512] = {};
    std::size_t length = 0;
    // The address may arrive in pieces, so reading goes on until the newline. The parent has
    // closed its own write end, so a daemon that fails to start ends the loop with an empty
    // address instead of blocking it.
    while (length + 1 < sizeof buffer) {
      const ssize_t got = ::read(pipeFds[0], buffer + length, sizeof buffer - 1 - length);
      if (got <= 0) break;
      length += static_cast<std::size_t>(got);
      if (std::memchr(buffer, '\n', length)) break;
    }
    ::close(pipeFds[0]);
    address_ = std::string(buffer, length);
    if (!address_.empty() && address_.back() == '\n') address_.pop_back();
  }
  ~PrivateBus() {
    // A pid of -1 must not reach kill, which would then signal every process this user may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  // A copy would stop and wait for the same process a second time.
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

TEST(Install, APrefixGetsTheProgramsTheEntriesAndTheServiceFile) {
  testing::ScopedHome home;
  // The space makes the checks below cover the quoting of paths in the entries and in the service
  // file.
  const auto prefix = home.home() / "prefix with space";
  ASSERT_TRUE(install(prefix));
  int status = 0;

  const auto bin = prefix / "bin";
  const auto share = prefix / "share";
  for (const auto& file : {bin / "pictova", bin / "pictova-share"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
    // Being present is not enough: the programs need their execute permission after the install.
    EXPECT_EQ(::access(file.c_str(), X_OK), 0) << file;
  }
  // These files must exist; others may be there too. The editor, icons and backgrounds folders are
  // each represented by one file.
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
  // The path is quoted because of its space, while %U stays outside the quotes, where the launcher
  // replaces it with the list of addresses.
  EXPECT_EQ(values(program, "Exec").front(), "\"" + (bin / "pictova").string() + "\" %U");
  EXPECT_EQ(values(helper, "Exec").front(), "\"" + (bin / "pictova-share").string() + "\" %U");
  EXPECT_EQ(values(helper, "NoDisplay"), std::vector<std::string>{"true"});
  EXPECT_EQ(values(helper, "MimeType"), std::vector<std::string>{"image/*;"});
  // The types are searched with their closing semicolon, so a longer type name that merely starts
  // the same does not count.
  const std::string mimeTypes = values(program, "MimeType").front();
  for (const char* type : {"image/png;", "image/jpeg;", "image/gif;", "image/bmp;", "x-scheme-handler/pictova;"})
    EXPECT_NE(mimeTypes.find(type), std::string::npos) << type << " in " << mimeTypes;
  EXPECT_EQ(mimeTypes.find("text/"), std::string::npos) << mimeTypes;
  EXPECT_NE(program.find("Icon=app.pictova.Pictova\n"), std::string::npos);

  const auto service = readFile(share / "dbus-1" / "services" / "app.pictova.Pictova.service");
  // Compared as a whole, so any added line fails. The --gapplication-service option starts the
  // program as a service, without activating it as a user's launch would.
  EXPECT_EQ(service, "[D-BUS Service]\nName=app.pictova.Pictova\nExec=\"" + (bin / "pictova").string() +
                         "\" --gapplication-service\n");
}

// With the program not running, the share helper reaches it over the bus all the same: the bus
// starts the installed program through its service file, and the file opens in an editor.
TEST(Install, TheBusStartsTheInstalledProgramForTheShareHelper) {
  testing::ScopedHome home;
  const auto prefix = home.home() / "prefix with space";
  ASSERT_TRUE(install(prefix));
  // Made after home, so the daemon and what it starts inherit the environment of that moment.
  // Being declared later, it is also destroyed first, while the home still exists.
  const PrivateBus bus(home.home(), prefix / "share" / "dbus-1" / "services");
  ASSERT_FALSE(bus.address().empty());
  const auto picture = home.home() / "pictures" / "bild ä.png";
  std::filesystem::create_directories(picture.parent_path());
  // An installed picture serves as the input, under a name with a non-ASCII letter.
  std::filesystem::copy_file(prefix / "share" / "pictova" / "backgrounds" / "sky-thumb.png", picture);
  // Assignments placed before a command hold for that command alone, so the test's own bus address
  // is left as it was. NO_AT_BRIDGE keeps GTK's accessibility bridge out.
  const std::string withBus = "DBUS_SESSION_BUS_ADDRESS='" + bus.address() + "' NO_AT_BRIDGE=1 ";

  int status = -1;
  const std::string output =
      run(withBus + "'" + (prefix / "bin" / "pictova-share").string() + "' '" + picture.string() + "'", &status);
  EXPECT_EQ(status, 0) << output;
  const auto raw = home.home() / ".local" / "share" / "pictova" / "Archives" / "raw";
  std::vector<std::filesystem::path> copies;
  EXPECT_TRUE(waitFor([&] {
    // Each poll lists the folder anew; without the clear one copy would be counted again on every
    // round.
    copies.clear();
    std::error_code ec;
    if (!std::filesystem::is_directory(raw, ec)) return false;
    for (const auto& entry : std::filesystem::directory_iterator(raw, ec))
      if (entry.path().filename().string()[0] != '.') copies.push_back(entry.path());
    return copies.size() == 1;
  })) << readFile(home.cacheHome() / "pictova" / "pictova.log");
  if (copies.size() == 1) {
    EXPECT_EQ(readFile(copies[0]), readFile(picture));
  }

  // Started by the bus for an action, not by the user: no preferences window.
  EXPECT_EQ(run("xdotool search --onlyvisible --name '^Pictova Preferences$' 2>/dev/null", &status), "");

  run(withBus + "'" + (prefix / "bin" / "pictova").string() + "' quit", &status);
  EXPECT_EQ(status, 0);
  // The program is a child of the bus daemon, not of the test, so its end cannot be waited for
  // directly and is read from its log.
  EXPECT_TRUE(waitFor([&] { return readFile(home.cacheHome() / "pictova" / "pictova.log").find("Pictova quits") !=
                                   std::string::npos; }));
}

}  // namespace
}  // namespace pictova
