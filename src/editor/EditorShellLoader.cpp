/*
 * Loads the editor page under a fresh identifier and waits for the page to send it back, which
 * tells the current load's answer from an older one's. An answer, a timeout, a takeover of the
 * view or tear-down ends the load through completeShellLoad, which empties the shared listener
 * list. A ready shell has no identifier set, and editorReady relies on that to notice a reload.
 */
#include "editor/EditorShellLoader.h"

#include <system_error>

#include "editor/EditorPageView.h"
#include "foundation/Log.h"

namespace pictova {

EditorShellLoader::EditorShellLoader(MainQueue& queue, EditorPageView& page, std::filesystem::path resourceDirectory)
    : queue_(queue), page_(page), resourceDirectory_(std::move(resourceDirectory)) {}

void EditorShellLoader::loadEditorShell(double timeout, bool skipTimeout, ReadyCallback completion) {
  const auto file = resourceDirectory_ / "viewer.html";
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) {
    PLOG_ERROR("editor page shell is missing: {}", file.string());
    if (completion) completion(false);
    // Listeners added earlier hear false too, as this call starts no load that could answer them.
    completeShellLoad(false);
    return;
  }
  shellReadyTimeout_.cancel();
  shellReady_ = false;
  const Uuid generation = Uuid::generate();
  shellLoadGenerationID_ = generation;
  // Listeners of a load that was still open stay in the list and now wait for this one.
  if (completion) shellReadyCallbacks_.push_back(std::move(completion));
  page_.loadShell(file, generation.string());
  if (skipTimeout) return;
  shellReadyTimeout_ = queue_.postAfter(timeout, guard_.wrap([this, generation] {
    // A newer load may have replaced this one, so the identifier is compared before anything is
    // failed.
    if (shellLoadGenerationID_ != generation || shellReady_) return;
    PLOG_ERROR("editor page shell did not report ready in time");
    shellLoadGenerationID_.reset();
    completeShellLoad(false);
  }));
}

EditorShellLoader::ReadyEvent EditorShellLoader::editorReady(const std::optional<Uuid>& shellGenerationID) {
  if (shellReady_ && !shellLoadGenerationID_) {
    // The page posts "editorReady" once each time its script starts: a ready shell that says it
    // again has been reloaded under us and knows nothing of what it showed.
    return ReadyEvent::reinitialized;
  }
  if (shellGenerationID != shellLoadGenerationID_) return ReadyEvent::ignored;
  completeShellLoad(true);
  return ReadyEvent::loaded;
}

void EditorShellLoader::markShellUnavailable() {
  shellReady_ = false;
  if (!shellLoadGenerationID_) return;
  // The view shows another document now; the shell's answer will never come.
  shellLoadGenerationID_.reset();
  completeShellLoad(false);
}

void EditorShellLoader::completeShellLoad(bool success) {
  shellReadyTimeout_.cancel();
  if (success) {
    shellReady_ = true;
    shellLoadGenerationID_.reset();
  }
  // The list is emptied before any listener runs, so a listener that starts another load adds to a
  // fresh list and does not disturb this loop.
  auto callbacks = std::move(shellReadyCallbacks_);
  shellReadyCallbacks_.clear();
  for (auto& callback : callbacks) callback(success);
}

void EditorShellLoader::tearDown() {
  shellLoadGenerationID_.reset();
  shellReady_ = false;
  completeShellLoad(false);
}

}  // namespace pictova
