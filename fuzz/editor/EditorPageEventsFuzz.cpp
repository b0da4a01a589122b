// The page's events as they arrive on the "events" handler, decoded and routed through an
// editor session on a scripted page view with virtual time. Nothing may crash, and every waiting
// party (exports, flushes) is answered exactly once.
//
// Input: text, one step per line.
// - A JSON text: a message body as the page posts it ({"name": ..., "payload": ...}).
// - "!command [argument]": the editor or the page doing something (see step() below).
// In both, "$SHELL", "$GEN" and "$DOC" stand for the shell load's fragment, the capture
// generation the harness loads and the legacy document identifier handed out last.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "FuzzGeneration.h"
#include "editor/CaptureImageSources.h"
#include "editor/EditorPageScripts.h"
#include "editor/EditorSession.h"
#include "editor/ExportPolicy.h"
#include "editor/ExportWaiters.h"
#include "editor/UserEventMessage.h"
#include "foundation/Log.h"
#include "foundation/ManualMainQueue.h"
#include "unit/editor/FakePageView.h"

namespace pictova::fuzzing {
namespace {

// Bounds the work for one input: lines after the 400th are not run, and empty lines count too.
constexpr std::size_t kMaxSteps = 400;

// A private folder with a page shell file in it, removed when the process ends.
const std::filesystem::path& pageResources() {
  // Made once per process and shared by the runs. mkdtemp() writes the final name over the X's in
  // the pattern, so the string must be writable.
  static const std::filesystem::path* folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "pictova-fuzz-editor-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    std::ofstream(std::filesystem::path(pattern) / "viewer.html") << "<!doctype html>";
    return new std::filesystem::path(pattern);  // kept until exit, for the clean-up below
  }();
  // The handler can be a plain function because the folder pointer is static and needs no capture.
  // The error_code overload keeps a failed removal from throwing during exit.
  static const bool cleanUpRegistered = std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(*folder, ignored);
  }) == 0;
  (void)cleanUpRegistered;
  return *folder;
}

// Must stay a document that EditorDocumentState::fromJSON() accepts, since Host dereferences the
// result without a check.
nlohmann::json documentState(std::uint64_t serial) {
  return {{"version", 1},
          {"documentSerial", serial},
          {"canvasRect", {{"x", 0}, {"y", 0}, {"width", 100}, {"height", 80}}},
          {"imageRect", {{"x", 10}, {"y", 10}, {"width", 80}, {"height", 60}}},
          {"imageSize", {{"width", 80}, {"height", 60}}},
          {"annotations", nlohmann::json::array()}};
}

class NullNotifier final : public EditorNotifier {
 public:
  void showBezel(const std::string&, const std::string&) override {}
};

// The rest of the editor, doing what the real one does where it calls back into the session.
class Host final : public EditorSessionHost {
 public:
  std::optional<EditorRenderContextSnapshot> currentRenderContext() const override {
    return EditorRenderContextSnapshot{{{"raw", nlohmann::json::object()}}, {{"padding", 10}}, {}};
  }
  bool hasCurrentImage() const override { return true; }
  // The lambda holds its own copy of the generation, so the script names the capture that was
  // active at this call, whenever it is built.
  void resendStyleForced() override {
    if (!session || !session->activeCaptureGenerationID()) return;
    const Uuid generation = *session->activeCaptureGenerationID();
    session->dispatchRevision([generation](std::uint64_t revision) {
      return EditorPageScripts::updateStyle({{"generationID", generation.string()}, {"outputRevision", revision}});
    });
  }
  // Restores once for each "!restore" that armed it. The flag is cleared before the session is
  // called, so a nested call from there returns false instead of restoring again.
  bool restorePendingDocumentStateIfNeeded(const Uuid& generationID) override {
    if (!restoreNext || !session) return false;
    restoreNext = false;
    return session->beginRestoration(generationID, *EditorDocumentState::fromJSON(documentState(3)), {});
  }
  // Does nothing while a raw fallback is under way, so a failure during the fallback does not
  // start another one.
  void fallbackToRawAfterRestorationFailure() override {
    if (session && !session->rawFallbackInProgress()) session->resetCaptureSession(fuzzGeneration(), true);
  }

  // Filled in by Run's constructor, because the session needs the host to be built. Until then it
  // is null, which the callbacks above check for.
  EditorSession* session = nullptr;
  bool restoreNext = false;
};

// Counts the answers of each waiting party.
class Answers {
 public:
  // Hands out a callback with a counter of its own. It keeps an index, not a pointer, because the
  // vector may move its counters when it grows, and it keeps this object's address, so the object
  // must stay in place while callbacks can run. A second answer stops the run at once; a missing
  // one shows only in expectAllAnswered().
  template <typename... Args>
  std::function<void(Args...)> make() {
    const std::size_t index = counts_.size();
    counts_.push_back(0);
    return [this, index](Args...) {
      if (++counts_[index] > 1) brokenPromise();
    };
  }
  void expectAllAnswered() const {
    for (int count : counts_)
      if (count != 1) brokenPromise();
  }

 private:
  std::vector<int> counts_;
};

// Replaces the names one after the other, resuming behind each inserted value, so a value holding
// its own name cannot loop forever.
std::string substituted(std::string line, const std::string& shell, const std::string& document) {
  const std::pair<std::string, std::string> names[] = {
      {"$SHELL", shell}, {"$GEN", fuzzGeneration().string()}, {"$DOC", document}};
  for (const auto& [name, value] : names) {
    for (std::size_t at = line.find(name); at != std::string::npos; at = line.find(name, at + value.size())) {
      line.replace(at, name.size(), value);
    }
  }
  return line;
}

// One input's world: session, page, clock and answer counters are built anew for each input, so an
// input replays the same way alone. Only the resource folder and the fixed generation are shared
// between runs.
class Run {
 public:
  Run() { host_.session = &session_; }

  // Names are substituted before the kind of line is decided, so they work in commands and in JSON
  // alike. A line that is neither, or a body that does not decode, does nothing, but the
  // bookkeeping is checked all the same.
  void step(const std::string& line) {
    const std::string shell = page_.shellLoads.empty() ? std::string() : page_.shellLoads.back().second;
    const std::string text = substituted(line, shell, document_.string());
    if (text.starts_with('!')) {
      command(std::string_view(text).substr(1));
    } else if (const auto body = nlohmann::json::parse(text, nullptr, false); !body.is_discarded()) {
      if (auto message = UserEventMessage::decode(body)) session_.onWebViewUserEvents(message->name, message->payload);
    }
    checkBookkeeping();
  }

  // Lets every time limit pass, then the editor goes away: nobody may be left waiting.
  void finish() {
    // Sixty virtual seconds exceed the longest limit that command() passes, 8 seconds. The policy
    // goes before the session it was built on, and the second advance runs what the teardown
    // queued. Loads are held only to at most one answer: their counters are not checked here.
    queue_.advance(60);
    exports_.expectAllAnswered();
    flushes_.expectAllAnswered();
    policy_.reset();
    session_.tearDownEditorSession();
    queue_.advance(60);
    exports_.expectAllAnswered();
  }

 private:
  void command(std::string_view command) {
    // Splits at the first space, so an argument may hold spaces: "eval {"a": 1}" gives the name
    // "eval" and the argument "{"a": 1}". Without a space the whole text is the name. Unknown
    // names do nothing.
    const auto space = command.find(' ');
    const std::string_view name = command.substr(0, space);
    const std::string_view argument = space == std::string_view::npos ? std::string_view() : command.substr(space + 1);
    const Uuid& generation = fuzzGeneration();
    if (name == "shell") {
      session_.loadEditorShell(3.0, false);
    } else if (name == "load") {
      session_.beginCaptureLoad(generation, 5.0, loads_.make<std::optional<EditorCaptureLoadError>>());
    } else if (name == "rawfallback") {
      session_.resetCaptureSession(generation, true);
      session_.scheduleCaptureReadyTimeout(generation, 5.0);
    } else if (name == "loadfailed") {
      session_.failCaptureLoad(generation, EditorCaptureLoadError::imageEncodingFailed);
    } else if (name == "endroute") {
      session_.endPageShellRoute(generation);
    } else if (name == "legacy") {
      session_.beginLegacyLoad(8.0, loads_.make<std::optional<EditorCaptureLoadError>>());
      document_ = session_.legacyDocumentGenerationForReload();
    } else if (name == "ocrdoc") {
      document_ = session_.beginLegacyOCRDocument();
    } else if (name == "restore") {
      host_.restoreNext = true;
    } else if (name == "eval") {
      // An argument that is not JSON, or none at all, answers with a successful null result;
      // failures have their own command.
      const auto value = nlohmann::json::parse(argument, nullptr, false);
      page_.answer("", ScriptResult::success(value.is_discarded() ? nlohmann::json() : value));
    } else if (name == "evalfail") {
      page_.answer("", ScriptResult::failure(std::string(argument)));
    } else if (name == "shot") {
      // The argument's length, modulo 256, picks the image: "shot abc" passes 3.
      page_.answerScreenshot(testing::solidImage(static_cast<std::uint8_t>(argument.size())));
    } else if (name == "shotfail") {
      page_.answerScreenshot(nullptr, ScreenshotFailure{CustomWKWebViewError::snapshotFailed, "gone"});
    } else if (name == "advance") {
      double seconds = 0.1;
      // Text that is no number reads as 0 and is ignored, as are negative values, NaN and anything
      // from 30 up. "advance 2.5" moves the clock by 2.5 seconds.
      if (!argument.empty()) seconds = std::strtod(std::string(argument).c_str(), nullptr);
      if (seconds > 0 && seconds < 30) queue_.advance(seconds);
    } else if (name == "wait" || name == "waitredact") {
      session_.exportWaiters().waitForExport(name == "waitredact", 3.0, exports_.make<EditorExportResult>());
    } else if (name == "policy") {
      // Created at first use and kept until finish(), so later exports in the same input meet the
      // state earlier ones left in it.
      if (!policy_) policy_ = std::make_unique<ExportPolicy>(session_);
      policy_->exportWithFallback(!argument.empty(), 3.0, exports_.make<EditorExportResult>());
    } else if (name == "flush" || name == "flushpair") {
      session_.flushDocumentState(name == "flushpair", flushes_.make<bool>());
    } else if (name == "deliver") {
      // The builder reads the argument by reference, so it has to run before this command returns.
      // "deliver unbuildable" plays the case where no script can be made for the revision.
      session_.deliverRecognizedText(generation, [&](std::uint64_t revision) -> std::optional<std::string> {
        if (argument == "unbuildable") return std::nullopt;
        return EditorPageScripts::updateOCR({{"generationID", generation.string()}, {"outputRevision", revision}});
      });
    } else if (name == "redact") {
      session_.setAutoRedactEnabled(argument == "on");
    } else if (name == "recognitionfailed") {
      session_.textRecognitionFailed(argument.empty() ? std::nullopt : std::optional<Uuid>(generation));
    } else if (name == "nothingfound") {
      session_.legacyRecognitionFoundNothing();
    } else if (name == "rules") {
      session_.redactionRulesChanged();
    } else if (name == "style") {
      session_.dispatchRevision([&](std::uint64_t revision) {
        return EditorPageScripts::updateStyle({{"generationID", generation.string()}, {"outputRevision", revision}});
      });
    } else if (name == "retry") {
      session_.retryFailedRevisionIfPossible();
    } else if (name == "drag") {
      session_.dragOutputImage();
    } else if (name == "dragend") {
      session_.dragEnded(!argument.empty());
    } else if (name == "settle") {
      session_.settleHistoryOnAuthoritativeOutput();
    } else if (name == "teardown") {
      session_.tearDownEditorSession();
    } else if (name == "close") {
      session_.tearDownAfterWindowClose();
    }
  }

  // A rule of the revision bookkeeping that holds after every step: nothing is painted before it
  // was asked for.
  void checkBookkeeping() const {
    if (session_.latestReadyOutputRevision() > session_.latestRequestedOutputRevision()) brokenPromise();
  }

  ManualMainQueue queue_;
  testing::FakePageView page_;
  CaptureImageSources sources_;
  NullNotifier notifier_;
  Host host_;
  // Built from the members above, so they must stay declared before it; the policy, built on the
  // session, comes after.
  EditorSession session_{{queue_, page_, sources_, notifier_, host_, pageResources()}};
  std::unique_ptr<ExportPolicy> policy_;
  Answers exports_;
  Answers flushes_;
  Answers loads_;
  Uuid document_;
};

}  // namespace
}  // namespace pictova::fuzzing

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  pictova::log::setUp({{}, false});
  return 0;
}

// Cuts the input at newlines. In "!shell\n!load" the first line is 0 to 6 and the second 7 to 12,
// where the missing newline is replaced by the input's size; start then becomes 13 and the loop
// ends. An empty input takes no step but is still finished.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  pictova::fuzzing::Run run;
  std::size_t steps = 0;
  for (std::size_t start = 0; start < input.size() && steps < pictova::fuzzing::kMaxSteps; ++steps) {
    const std::size_t end = std::min(input.find('\n', start), input.size());
    run.step(std::string(input.substr(start, end - start)));
    start = end + 1;
  }
  run.finish();
  return 0;
}
