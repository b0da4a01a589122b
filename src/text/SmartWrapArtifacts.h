#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "image/PixelBuffer.h"
#include "text/TextObservationProvider.h"

namespace pictova {

class MainQueue;
class WorkerPool;

// The reopen-artifact folder inside the private folder: "PictovaReopenArtifacts".
std::filesystem::path reopenArtifactsFolder();

// Stores a smart-wrapped image as a reopen artifact: "<UUID>.png" in the reopen-artifact folder,
// mode 0600, written atomically. Nothing (logged) when it cannot be encoded or written.
std::optional<std::filesystem::path> materialize(const PixelBuffer& image, double scale);

// The smart-wrap branch of deriving an editor's current image, as the editor applies it.
struct SmartWrapOutcome {
  std::shared_ptr<const PixelBuffer> image;  // wrapped, or the original when nothing could be wrapped
  double pointWidth = 0;                     // pixel size / imageScale
  double pointHeight = 0;
  std::optional<std::filesystem::path> artifact;  // owned by the editor from now on
};

// Wraps the original bitmap on a worker (recognition through the provider), stores the result
// as a reopen artifact there too, and hands the outcome to done on the main queue. The editor
// keeps the artifact among its owned input artifacts and uses smartWrapArtifact(url, pixel size)
// as its input; without an artifact it has no input snapshot.
void computeSmartWrappedImage(WorkerPool& workers, MainQueue& mainQueue, std::shared_ptr<const PixelBuffer> original,
                              bool useYOffset, double imageScale, std::string borderColor,
                              std::shared_ptr<TextObservationProvider> provider,
                              std::function<void(SmartWrapOutcome)> done);

}  // namespace pictova
