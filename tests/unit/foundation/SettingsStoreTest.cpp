/*
 * Checks how settings live in memory and on disk: registering defaults, typed reads with
 * fallbacks, observers, damaged files and entries, and saving by several writers. A store made
 * with a path alone has each change in the file at once; one that is also given a queue and a
 * worker pool gathers changes and saves them after a delay, on flush() or when destroyed. Most
 * tests therefore change a store and then either open a second one on the same path or parse the
 * file itself, so that they see what was written and not just what is in memory. The fixture gives
 * each test a home folder of its own.
 */
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include "foundation/AnnotationDefaults.h"
#include "foundation/AppState.h"
#include "foundation/ManualMainQueue.h"
#include "foundation/SettingsDefaults.h"
#include "foundation/SettingsFile.h"
#include "foundation/SettingsStore.h"
#include "foundation/WorkerPool.h"
#include "support/TestEnvironment.h"

namespace pictova {
namespace {

// The order of the members matters: they are initialised as declared, and both the default file
// and the folders are to be worked out only once the scoped home is in place.
class SettingsStoreTest : public ::testing::Test {
 protected:
  testing::ScopedHome home;
  std::filesystem::path file = SettingsStore::defaultFile();
  DefaultFolders folders{home.home() / "Archives", home.home() / "Desktop"};

  std::string fileText() const {
    // A file that cannot be opened reads as empty text, with no error here.
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  SettingsContents contentsOnDisk() const {
    // Text that does not parse fails the test and is printed, and the empty contents returned then
    // let the caller's own comparison go on without touching a missing value.
    auto parsed = settings_file::parse(fileText());
    EXPECT_TRUE(parsed) << fileText();
    return parsed.value_or(SettingsContents{});
  }
  std::map<std::string, SettingsValue> onDisk() const { return contentsOnDisk().values; }
};

TEST_F(SettingsStoreTest, FirstRegistrationWritesExactlyTheRegisteredValues) {
  {
    SettingsStore store(file);
    registerDefaults(store, folders);
  }
  // The values are typed, and the comparison covers the type as well: text-size must be the
  // integer 32, while padding must be the double 100.0. As whole maps are compared, a key too many
  // fails just like a missing one.
  const std::map<std::string, SettingsValue> expected = {
      {"share-anonymous-reports", true},
      {"settings.padding", 100.0},
      {"settings.inset", 20.0},
      {"settings.border-radius", 20.0},
      {"settings.shadow", 25.0},
      {"settings.watermark-text", std::string(kDefaultWatermarkText)},
      {"settings.bg-color.plain", std::string("#40a5d2")},
      {"settings.bg-color.gradient-start", std::string("#c04180")},
      {"settings.bg-color.gradient-stop", std::string("#e55074")},
      {"settings.bg-color.option", std::string("plain")},
      {"settings.background-id", std::string("rain")},
      {"settings.screenshot-path", (home.home() / "Archives").string()},
      {"settings.save-path", (home.home() / "Desktop").string()},
      {"settings.save-screenshot", true},
      {"settings.hide-dock-icon", true},
      {"settings.tilt-x", 15.0},
      {"settings.tilt-y", 15.0},
      {"settings.hide-windows-when-screenshot", true},
      {"settings.auto-redact", true},
      {"settings.inset-balance", true},
      {"settings.close-after-copy", true},
      {"settings.sounds-on", true},
      {"settings.watermark-templates", std::vector<std::string>{kDefaultWatermarkText}},
      {"settings.show-watermark", true},
      {"settings.auto-redact.emails", true},
      {"settings.auto-redact.credit-cards", false},
      {"settings.auto-redact.ip-addresses", false},
      {"settings.auto-redact.api-keys", false},
      {"settings.default-file-name", std::string("Pictova-{datetime}")},
      {"settings.annotation.text-color", std::string("#ff0000")},
      {"settings.annotation.arrow-color", std::string("#ff0000")},
      {"settings.annotation.shape-color", std::string("#ff0000")},
      {"settings.annotation.redact-color", std::string("#000000")},
      {"settings.annotation.text-size", std::int64_t{32}},
      {"settings.annotation.redact-mode", std::string("pixelate")},
      {"settings.annotation.arrow-style", std::string("normal")},
      {"settings.annotation.arrow-weight", std::string("medium")},
  };
  EXPECT_EQ(onDisk(), expected);
  // Only the owner may read or write the file (mode 0600), whatever the umask of the process would
  // have allowed.
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(SettingsStoreTest, RestartKeepsValuesButResetsTiltsAndRepairsWrongTypes) {
  {
    SettingsStore store(file);
    registerDefaults(store, folders);
    store.set("settings.padding", 60.0);
    store.set("settings.tilt-x", 5.0);
    // The store accepts a value of any type under any key; it is the next registration that finds
    // text where a number belongs and puts 25 back.
    store.set("settings.shadow", std::string("lots"));
    // The templates still hold the default text, so a registration that rebuilt them from the
    // current watermark text would show up in the last check.
    store.set("settings.watermark-text", std::string("Mine"));
  }
  SettingsStore store(file);
  registerDefaults(store, folders);
  // Of the three numbers changed above, padding keeps its 60, tilt-x goes from 5 back to 15
  // although its type is right, and shadow is repaired to 25.
  EXPECT_EQ(store.readDouble("settings.padding", 0), 60.0);
  EXPECT_EQ(store.readDouble("settings.tilt-x", 0), 15.0);
  EXPECT_EQ(store.readDouble("settings.shadow", 0), 25.0);
  // The templates were registered on the first launch and are not rewritten.
  EXPECT_EQ(store.readStringArray("settings.watermark-templates", {}), std::vector<std::string>{kDefaultWatermarkText});
}

TEST_F(SettingsStoreTest, OlderColourKeysCarryOverAtRegistration) {
  SettingsStore store(file);
  // Stored before registration, as in a file that has only the older key. Registration must look
  // at it before it falls back to the built-in colours.
  store.set("settings.control-color", std::string("#123456"));
  registerDefaults(store, folders);
  AnnotationColorDefaults colors(store);
  // The one older control colour seeds text, arrow and shape. Redact does not take it and gets its
  // own default.
  EXPECT_EQ(colors.allColors(), (std::map<std::string, std::string>{
                                    {"text", "#123456"}, {"arrow", "#123456"}, {"shape", "#123456"}, {"redact", "#000000"}}));

  // Setting the redact colour also writes its older key, while setting the arrow colour leaves the
  // older control colour alone.
  colors.setColor("#abcdef", AnnotationColorType::Redact);
  EXPECT_EQ(store.readString("settings.redact-color", ""), "#abcdef");
  colors.setColor("#00ff00", AnnotationColorType::Arrow);
  EXPECT_EQ(store.readString("settings.control-color", ""), "#123456");
  EXPECT_EQ(colors.color(AnnotationColorType::Arrow), "#00ff00");
}

TEST_F(SettingsStoreTest, ColourReadsFallBackThroughOlderKeys) {
  SettingsStore store(file);
  AnnotationColorDefaults colors(store);
  // Nothing is registered here, so these reads end at the built-in colours. Once the older redact
  // key is set, the read finds it before it gets that far.
  EXPECT_EQ(colors.color(AnnotationColorType::Text), "#ff0000");
  EXPECT_EQ(colors.color(AnnotationColorType::Redact), "#000000");
  store.set("settings.redact-color", std::string("#222222"));
  EXPECT_EQ(colors.color(AnnotationColorType::Redact), "#222222");
  EXPECT_EQ(annotationColorTypeFromString("shape"), AnnotationColorType::Shape);
  // The names are matched by exact case.
  EXPECT_FALSE(annotationColorTypeFromString("Shape"));
}

TEST_F(SettingsStoreTest, EnumeratedSettersStoreOnlyAllowedValues) {
  SettingsStore store(file);
  AnnotationRedactDefaults redact(store);
  AnnotationArrowDefaults arrow(store);
  // Each row holds a setter, its getter, a value that is allowed but not the default, and the
  // default.
  const std::tuple<std::function<void(const std::string&)>, std::function<std::string()>, std::string, std::string> cases[] = {
      {[&](auto& v) { redact.setMode(v); }, [&] { return redact.mode(); }, "solid", "pixelate"},
      {[&](auto& v) { arrow.setStyle(v); }, [&] { return arrow.style(); }, "left", "normal"},
      {[&](auto& v) { arrow.setWeight(v); }, [&] { return arrow.weight(); }, "large", "medium"},
  };
  for (const auto& [set, get, allowed, fallback] : cases) {
    set(allowed);
    EXPECT_EQ(get(), allowed);
    // A value that is not allowed does not leave the old one in place. After "solid", setting
    // "blur" gives "pixelate", the default. Case and trailing spaces count.
    for (const char* bad : {"blur", "", "SOLID", "Large "}) {
      set(bad);
      EXPECT_EQ(get(), fallback) << bad;
    }
  }
  AnnotationTextDefaults text(store);
  EXPECT_EQ(text.size(), 32);
  text.setSize(48);
  EXPECT_EQ(text.size(), 48);
}

TEST_F(SettingsStoreTest, ReadsNeverFailAndKeyPathsReachTheSameValues) {
  SettingsStore store(file);
  store.set("settings.padding", std::string("wide"));
  // No read converts between types: text under a number's key gives the caller's fallback, here 7,
  // and the stored text stays as it was for readString().
  EXPECT_EQ(store.readDouble("settings.padding", 7), 7);
  EXPECT_EQ(store.readString("settings.padding", ""), "wide");
  EXPECT_EQ(store.readBool("missing", true), true);
  EXPECT_EQ(store.readInteger("settings.padding", -1), -1);
  EXPECT_EQ(store.readStringArray("settings.padding", {"x"}), std::vector<std::string>{"x"});
  EXPECT_FALSE(store.readDictionary("settings.padding"));

  // A key path is the key with "values." before it, so a write through one form is read through
  // the other.
  store.setValueForKeyPath("values.settings.inset", 12.5);
  EXPECT_EQ(store.readDouble("settings.inset", 0), 12.5);
  EXPECT_EQ(std::get<double>(*store.valueForKeyPath("values.settings.inset")), 12.5);

  // The bytes 0 and 255 would be lost or changed if the data were written to the file as plain
  // text.
  store.set("presetsStorageKey", SettingsData{{0, 1, 2, 255}});
  store.set("last-seen", SettingsDate{1.5e9});
  // A second store on the same file while the first is still open: the values can only have come
  // from disk.
  SettingsStore reopened(file);
  EXPECT_EQ(reopened.readData("presetsStorageKey")->bytes, (std::vector<std::uint8_t>{0, 1, 2, 255}));
  EXPECT_EQ(reopened.readDate("last-seen", {}).secondsSince1970, 1.5e9);
}

TEST_F(SettingsStoreTest, ObserversHearKeysAndKeyPathsUntilDisconnected) {
  SettingsStore store(file);
  std::vector<std::string> heard;
  std::vector<std::string> all;
  {
    // The returned handles keep the observers connected, so they must be held in variables. Both
    // end with this scope.
    auto byPath = store.observe("values.settings.padding", [&](const std::string& key) { heard.push_back(key); });
    auto everything = store.observe("", [&](const std::string& key) { all.push_back(key); });
    store.set("settings.padding", 10.0);
    store.setValueForKeyPath("values.settings.padding", 20.0);
    store.set("settings.inset", 1.0);
    // Observers hear of each key that is removed, which gives the third "settings.padding". The
    // removals come in key order, inset before padding, though padding was set first.
    store.removeAll();
    EXPECT_EQ(heard, (std::vector<std::string>{"settings.padding", "settings.padding", "settings.padding"}));
    EXPECT_EQ(all, (std::vector<std::string>{"settings.padding", "settings.padding", "settings.inset", "settings.inset",
                                             "settings.padding"}));
  }
  store.set("settings.padding", 30.0);
  EXPECT_EQ(heard.size(), 3u);
}

TEST_F(SettingsStoreTest, ShortcutsFallBackToTheDefaults) {
  SettingsStore store(file);
  // The same AppState is used throughout: it must look into the store at each call, or the changes
  // below would go unseen.
  AppState state(store);
  const KeyboardShortcut capture = state.captureShortcut();
  EXPECT_EQ(capture.accelerator(), "<Control><Alt><Super>4");
  EXPECT_EQ(state.copyShortcut().accelerator(), "<Control><Alt><Super>5");
  EXPECT_TRUE(state.captureShortcutEnabled());
  EXPECT_TRUE(state.showStatusIcon());

  store.set("global-hotkey", std::int64_t{42});
  EXPECT_EQ(state.captureShortcut(), capture);
  // The flags are a valid number here but the key code is text. One bad part makes the whole
  // shortcut fall back to the default; nothing is pieced together.
  store.set("global-hotkey", SettingsDictionary{{"keyCode", std::string("4")}, {"modifierFlags", std::int64_t{4}}});
  EXPECT_EQ(state.captureShortcut(), capture);

  KeyboardShortcut custom{0x23 /* P */, KeyboardShortcut::kShift | KeyboardShortcut::kSuper, "P", "p"};
  store.set("take-and-copy-to-clipboard-hotkey", custom.toDictionary());
  // Reads the shortcut through a new store, so that the dictionary form is checked after a trip
  // through the file.
  SettingsStore reopened(file);
  EXPECT_EQ(AppState(reopened).copyShortcut(), custom);
  EXPECT_EQ(custom.accelerator(), "<Shift><Super>p");
  store.set("global-hotkey-enabled", false);
  EXPECT_FALSE(state.captureShortcutEnabled());
}

TEST_F(SettingsStoreTest, FactoryResetRemovesEveryKey) {
  SettingsStore store(file);
  registerDefaults(store, folders);
  store.removeAll();
  EXPECT_TRUE(store.keys().empty());
  // The file is still there and still parses; it just holds no values.
  EXPECT_TRUE(onDisk().empty());
  // A reset store can be registered again without being reopened, and gets the defaults as on a
  // first launch.
  registerDefaults(store, folders);
  EXPECT_EQ(store.readDouble("settings.padding", 0), 100.0);
}

TEST_F(SettingsStoreTest, UnreadableFileIsSetAsideAndDefaultsAreUsed) {
  std::filesystem::create_directories(file.parent_path());
  std::string garbage(4096, '\0');
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (auto& c : garbage) c = static_cast<char>(random());
  const std::pair<const char*, std::string> cases[] = {
      {"random bytes", garbage}, {"truncated", "{\"format\":1,\"values\":{\"a\":"}, {"not an object", "[1,2]"}};
  for (const auto& [name, content] : cases) {
    // Frees the name that the round before used, since each round expects its content under
    // exactly this one.
    std::filesystem::remove(file.string() + ".corrupt");
    { std::ofstream(file, std::ios::binary) << content; }
    testing::LogCapture log;
    // Opening the store is what moves the bad file away. It must be gone from its place before
    // anything is registered, and be found unchanged under the new name.
    SettingsStore store(file);
    EXPECT_FALSE(std::filesystem::exists(file)) << name;
    std::ifstream aside(file.string() + ".corrupt", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(aside)), {}), content) << name;
    EXPECT_EQ(log.linesContaining(" ERROR SettingsPersistence.").size(), 1u) << name;
    registerDefaults(store, folders);
    EXPECT_EQ(store.readDouble("settings.padding", 0), 100.0) << name;
  }
  // A second bad file does not overwrite the first one set aside.
  { std::ofstream(file) << "again"; }
  SettingsStore store(file);
  int corrupt = 0;
  // The file set aside in the last round is still in the folder, so the second one needs another
  // name, which must also end in ".corrupt". That makes two.
  for (auto& entry : std::filesystem::directory_iterator(file.parent_path()))
    corrupt += entry.path().extension() == ".corrupt";
  EXPECT_EQ(corrupt, 2);
}

// An entry that cannot be read (malformed, or of a type a newer version wrote) is no value, but
// it stays in the file through every write, and is logged once.
TEST_F(SettingsStoreTest, EntriesThatCannotBeReadAreKeptInTheFile) {
  std::filesystem::create_directories(file.parent_path());
  // One entry for each way to be unreadable: a value that does not fit its type, an array with one
  // wrong element, text that is not base64, an unknown type, and a bare value without a type. The
  // raw text of each is compared later, so it must be kept character for character.
  const std::map<std::string, std::string> unreadable = {
      {"settings.inset", R"({"type":"double","value":"wide"})"},
      {"settings.watermark-templates", R"({"type":"string-array","value":["a",2]})"},
      {"presetsStorageKey", R"({"type":"data","value":"not base64!"})"},
      {"settings.future", R"({"type":"colour","value":{"red":1}})"},
      {"settings.bare", "42"},
  };
  std::string entries;
  // Every entry can end in a comma because two readable ones follow in the text below.
  for (const auto& [key, text] : unreadable) entries += "\"" + key + "\":" + text + ",";
  std::ofstream(file) << R"({"format":1,"values":{)" << entries
                      << R"("settings.padding":{"type":"double","value":60},"show-status-icon":{"type":"boolean","value":false}}})";
  testing::LogCapture log;
  {
    SettingsStore store(file);
    EXPECT_EQ(store.keys(), (std::vector<std::string>{"settings.padding", "show-status-icon"}));
    // To readers an unreadable entry is the same as a missing one: it is not among the keys and
    // gives the fallback.
    EXPECT_EQ(store.readDouble("settings.inset", 7), 7);
    store.set("settings.padding", 80.0);
    // Writing to an unreadable key replaces the kept text, so this key moves from the unreadable
    // entries to the values in what is expected below.
    store.set("settings.bare", std::string("now readable"));
    store.remove("show-status-icon");
  }
  SettingsContents expected;
  expected.values = {{"settings.padding", 80.0}, {"settings.bare", std::string("now readable")}};
  expected.unreadable = unreadable;
  expected.unreadable.erase("settings.bare");
  EXPECT_EQ(contentsOnDisk(), expected) << fileText();
  // The three changes above must not log the same entry again.
  for (const auto& [key, text] : unreadable)
    EXPECT_EQ(log.linesContaining("Settings entry \"" + key + "\" cannot be read").size(), 1u) << key;

  SettingsStore store(file);
  // Unlike the single changes, removing everything also drops the entries that were kept unread.
  store.removeAll();
  EXPECT_EQ(contentsOnDisk(), SettingsContents{});
}

// Counts the times a file is replaced in its folder (each save renames a new file over it).
class FileReplacements {
 public:
  // The folder must exist already, because the watch is set on it and not on the file: a rename
  // puts a new file in place, and a watch on the old one would not follow.
  explicit FileReplacements(const std::filesystem::path& file)
      : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), name_(file.filename()) {
    // The kernel merges an event into an unread one just like it; the creation of each save's
    // temporary file comes between two renames and keeps them apart.
    inotify_add_watch(fd_, file.parent_path().c_str(), IN_MOVED_TO | IN_CREATE);
  }
  ~FileReplacements() { close(fd_); }
  // The count so far, waiting up to ten seconds for it to reach atLeast.
  int count(int atLeast = 0) {
    // poll() with no descriptors is just a sleep of 10 ms, and 1000 of them make the ten seconds.
    // With atLeast 0 the loop ends after one read, so the call returns at once.
    for (int waited = 0; read() < atLeast && waited < 1000; ++waited) poll(nullptr, 0, 10);
    return count_;
  }

 private:
  int read() {
    // Aligned so that the bytes can be read as event structures.
    alignas(inotify_event) char buffer[4096];
    // The descriptor does not block: once no events are left, read() gives -1 and the loop ends.
    for (ssize_t length; (length = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (char* p = buffer; p < buffer + length;) {
        auto* event = reinterpret_cast<inotify_event*>(p);
        // Creations are read but not counted. The name is padded with null bytes, and the
        // comparison stops at the first.
        count_ += (event->mask & IN_MOVED_TO) && event->len > 0 && name_ == event->name;
        // Events differ in length: each is the fixed part followed by len bytes of name.
        p += sizeof(inotify_event) + event->len;
      }
    }
    return count_;
  }
  int fd_;
  std::string name_;
  int count_ = 0;
};

// A slider bound to a setting changes it many times a second: reads see each change at once,
// the file is written once a short time later, on a worker, and whatever is left at quit or at
// the store's end is written then.
TEST_F(SettingsStoreTest, ChangesAreWrittenTogetherAfterAShortDelayAndAtTheEnd) {
  // The watch needs the folder, and must be set before the store can save for the first time.
  std::filesystem::create_directories(file.parent_path());
  FileReplacements saves(file);
  ManualMainQueue queue;
  // Declared before the store, so that both the queue and the pool are still there when the
  // store's end writes the last change.
  WorkerPool workers(queue, 1);
  {
    SettingsStore store(file, queue, workers);
    registerDefaults(store, folders);
    for (int padding = 0; padding <= 100; ++padding) store.setValueForKeyPath("values.settings.padding", double(padding));
    EXPECT_EQ(store.readDouble("settings.padding", 0), 100.0);
    // At 0.9 of the delay nothing may be written yet; the next step brings it to 1.1 and the save
    // starts.
    queue.advance(SettingsStore::SAVE_DELAY_SECONDS * 0.9);
    EXPECT_EQ(saves.count(), 0);
    EXPECT_FALSE(std::filesystem::exists(file));

    queue.advance(SettingsStore::SAVE_DELAY_SECONDS * 0.2);
    // The save runs on the worker, so the test has to wait for it. One replacement covers the
    // registration and all 101 changes.
    EXPECT_EQ(saves.count(1), 1);
    auto values = onDisk();
    // The 37 registered keys: the changes to padding replaced a value and added none.
    EXPECT_EQ(values.size(), 37u);
    EXPECT_EQ(values["settings.padding"], SettingsValue(100.0));

    store.set("settings.inset", 5.0);
    store.flush();  // what the program does at quit
    // No waiting here or after the store's end: both must have written the file by the time they
    // return.
    EXPECT_EQ(saves.count(), 2);
    EXPECT_EQ(onDisk()["settings.inset"], SettingsValue(5.0));
    store.set("settings.shadow", 1.0);
  }
  EXPECT_EQ(saves.count(), 3);
  EXPECT_EQ(onDisk()["settings.shadow"], SettingsValue(1.0));
  EXPECT_EQ(queue.pendingTimers(), 0u);
}

TEST_F(SettingsStoreTest, TwoProcessesWritingAtOnceLoseNothing) {
  { SettingsStore store(file); }
  constexpr int kWrites = 60;
  std::vector<pid_t> children;
  for (int child = 0; child < 2; ++child) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // One writes each change at once, the other a batch now and then on a worker, the rest
      // when its store goes.
      ManualMainQueue queue;
      // Made after fork(), because a child gets only the thread that called it; a pool from the
      // parent would have no workers.
      WorkerPool workers(queue, 1);
      {
        auto store = child == 0 ? std::make_unique<SettingsStore>(file)
                                : std::make_unique<SettingsStore>(file, queue, workers);
        for (int i = 0; i < kWrites; ++i) {
          // The two children write different keys, so each save must keep what the other has put
          // in the file meanwhile. A writer that saved only its own view would lose some.
          store->set("child" + std::to_string(child) + "." + std::to_string(i), std::int64_t{i});
          // Time moves at i = 0, 7, ... 56, which starts a batch in the second child. The changes
          // 57 to 59 are left for the store's end. The first child's store does not use this
          // queue.
          if (i % 7 == 0) queue.advance(SettingsStore::SAVE_DELAY_SECONDS);
        }
      }
      // Leaves without running the exit handlers and buffers inherited from the test program. It
      // also skips destructors, which is why the store sits in an inner scope.
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const auto values = onDisk();
  // 2 * 60 = 120 keys; the store opened before the children added none.
  EXPECT_EQ(values.size(), 2u * kWrites);
  // No temporary files are left behind.
  int files = 0;
  // The lock file may stay, so it is left out of the count, and the settings file is the one that
  // remains.
  for (auto& entry : std::filesystem::directory_iterator(file.parent_path())) files += entry.path() != file.string() + ".lock";
  EXPECT_EQ(files, 1);
}

}  // namespace
}  // namespace pictova
