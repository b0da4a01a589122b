/*
 * Runs image preparation and the search for an editor side by side, and joins their results in one
 * numbered map entry. Whichever part answers second finishes the entry, unless the time limit does
 * so first. Callbacks carry the number, not a pointer, so one that comes late simply finds no
 * entry.
 */
#include "app/EditorAcquirer.h"

#include "app/EditorWindowProvider.h"
#include "foundation/Log.h"

namespace pictova {

struct EditorAcquirer::Acquisition {
  // Kept apart from preparedImage because a finished preparation may deliver no image: empty there
  // does not mean still waiting.
  bool imageReady = false;
  bool controllerReady = false;
  std::shared_ptr<EditorController> controller;
  EditorAcquisitionPath path = EditorAcquisitionPath::cold;
  std::optional<PreparedCaptureImage> preparedImage;
  TimerHandle timeout;
  Completion completion;
};

namespace {

void discard(const std::shared_ptr<EditorController>& controller) {
  if (!controller) return;
  controller->tearDown();
  controller->closeEditor();
}

}  // namespace

EditorAcquirer::EditorAcquirer(MainQueue& queue, EditorWindowProvider& provider, ImagePreparer prepareImage)
    : queue_(queue), provider_(provider), prepareImage_(std::move(prepareImage)) {}

EditorAcquirer::~EditorAcquirer() {
  // Comes before the loop, so that a callback set off by a teardown cannot change the map being
  // walked.
  guard_.invalidate();
  for (auto& [id, acquisition] : acquisitions_) discard(acquisition->controller);
}

void EditorAcquirer::acquireEditorAndImage(const CaptureArtifact& artifact, Completion completion) {
  const std::uint64_t id = nextID_++;
  auto acquisition = std::make_unique<Acquisition>();
  acquisition->completion = std::move(completion);
  Acquisition& state = *acquisition;
  acquisitions_.emplace(id, std::move(acquisition));

  // The time limit is set first, so that a part that answers at once finds it to cancel.
  state.timeout = queue_.postAfter(ACQUISITION_TIMEOUT_SECONDS, guard_.wrap([this, id] {
    if (!acquisitions_.count(id)) return;
    PLOG_ERROR("editor acquisition/image preparation timed out");
    // An image without its controller is dropped too: image at 1 s, no controller by 6 s, and the
    // completion gets a null controller, the path cold and no image.
    acquisitions_.at(id)->preparedImage.reset();
    complete(id);
  }));

  prepareImage_(artifact.fileURL, guard_.wrap([this, id](std::optional<PreparedCaptureImage> image) {
    auto found = acquisitions_.find(id);
    if (found == acquisitions_.end()) return;  // completed already: the image is dropped
    found->second->imageReady = true;
    found->second->preparedImage = std::move(image);
    completeIfReady(id);
  }));
  if (!acquisitions_.count(id)) return;

  if (auto warm = provider_.takeWarmController()) {
    controllerArrived(id, std::move(warm), EditorAcquisitionPath::prewarmed);
    return;
  }
  provider_.createCold(guard_.wrap([this, id](std::shared_ptr<EditorController> controller, EditorAcquisitionPath path) {
    controllerArrived(id, std::move(controller), path);
  }));
}

void EditorAcquirer::controllerArrived(std::uint64_t id, std::shared_ptr<EditorController> controller,
                                       EditorAcquisitionPath path) {
  auto found = acquisitions_.find(id);
  if (found == acquisitions_.end()) {
    // Too late: the capture has gone on without it.
    discard(controller);
    return;
  }
  found->second->controller = std::move(controller);
  found->second->path = path;
  found->second->controllerReady = true;
  completeIfReady(id);
}

void EditorAcquirer::completeIfReady(std::uint64_t id) {
  // at() throws for an unknown id, so callers look the entry up first.
  const auto& state = *acquisitions_.at(id);
  if (state.imageReady && state.controllerReady) complete(id);
}

void EditorAcquirer::complete(std::uint64_t id) {
  // The entry leaves the map before the completion runs, so a second finish gets an empty node and
  // stops; node keeps the state alive until the completion returns.
  auto node = acquisitions_.extract(id);
  if (node.empty()) return;
  Acquisition& state = *node.mapped();
  state.timeout.cancel();
  state.completion(std::move(state.controller), state.path, std::move(state.preparedImage));
}

}  // namespace pictova
