#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "app/EditorAcquisitionPath.h"
#include "app/EditorController.h"
#include "foundation/MainQueue.h"
#include "foundation/OnceCallback.h"
#include "foundation/WeakGuard.h"
#include "image/PreparedCaptureImage.h"

namespace pictova {

class EditorWindowProvider;

// Prepares a capture's image (on a worker) and obtains an editor controller for it at the same
// time, within ACQUISITION_TIMEOUT_SECONDS. Main thread only.
class EditorAcquirer {
 public:
  using ImagePreparer =
      std::function<void(const std::filesystem::path& file, std::function<void(std::optional<PreparedCaptureImage>)>)>;
  using Completion =
      OnceCallback<std::shared_ptr<EditorController>, EditorAcquisitionPath, std::optional<PreparedCaptureImage>>;

  static constexpr double ACQUISITION_TIMEOUT_SECONDS = 6.0;

  EditorAcquirer(MainQueue& queue, EditorWindowProvider& provider, ImagePreparer prepareImage);
  ~EditorAcquirer();
  EditorAcquirer(const EditorAcquirer&) = delete;
  EditorAcquirer& operator=(const EditorAcquirer&) = delete;

  // Calls completion exactly once: with the controller and the prepared image when both came in
  // time; after the time limit with whatever controller is known and no image. A controller that
  // comes after the completion is closed at once.
  void acquireEditorAndImage(const CaptureArtifact& artifact, Completion completion);

  std::size_t pendingCount() const { return acquisitions_.size(); }

 private:
  struct Acquisition;
  void controllerArrived(std::uint64_t id, std::shared_ptr<EditorController> controller, EditorAcquisitionPath path);
  void completeIfReady(std::uint64_t id);
  void complete(std::uint64_t id);

  MainQueue& queue_;
  EditorWindowProvider& provider_;
  ImagePreparer prepareImage_;
  std::map<std::uint64_t, std::unique_ptr<Acquisition>> acquisitions_;
  std::uint64_t nextID_ = 0;
  WeakGuard guard_;  // last: invalidated first
};

}  // namespace pictova
