#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "foundation/MainQueue.h"
#include "foundation/Uuid.h"
#include "foundation/WeakGuard.h"

namespace pictova {

class EditorPageView;

// The page shell's loads: each load names itself with a new identifier in the URL fragment, the
// page answers "editorReady" with it, and the load's listeners hear the outcome once. A load
// that does not answer in time fails. Main thread.
class EditorShellLoader {
 public:
  using ReadyCallback = std::function<void(bool)>;
  // What an "editorReady" turned out to be.
  enum class ReadyEvent {
    ignored,        // for no load of ours (an older or expired load)
    loaded,         // the answer of the load in progress
    reinitialized,  // the ready shell started again by itself (the page reloaded)
  };

  EditorShellLoader(MainQueue& queue, EditorPageView& page, std::filesystem::path resourceDirectory);
  EditorShellLoader(const EditorShellLoader&) = delete;
  EditorShellLoader& operator=(const EditorShellLoader&) = delete;

  void loadEditorShell(double timeout, bool skipTimeout, ReadyCallback completion);
  // A listener of the load in progress (or of the next one).
  void addShellReadyCallback(ReadyCallback callback) { shellReadyCallbacks_.push_back(std::move(callback)); }
  // "editorReady" with the identifier the page read from its fragment (absent when it does not
  // parse, which matches only when no load is in progress).
  ReadyEvent editorReady(const std::optional<Uuid>& shellGenerationID);
  // The legacy route takes the view over: the shell is not ready until it is loaded again, and a
  // shell load still in progress is given up (its listeners hear false at once).
  void markShellUnavailable();
  // The editor goes away: no load in progress, not ready, every listener hears false.
  void tearDown();

  bool shellReady() const { return shellReady_; }
  const std::optional<Uuid>& shellLoadGenerationID() const { return shellLoadGenerationID_; }
  std::size_t pendingShellReadyCallbackCount() const { return shellReadyCallbacks_.size(); }

 private:
  void completeShellLoad(bool success);

  MainQueue& queue_;
  EditorPageView& page_;
  const std::filesystem::path resourceDirectory_;
  bool shellReady_ = false;
  std::vector<ReadyCallback> shellReadyCallbacks_;
  std::optional<Uuid> shellLoadGenerationID_;
  TimerHandle shellReadyTimeout_;
  WeakGuard guard_;
};

}  // namespace pictova
