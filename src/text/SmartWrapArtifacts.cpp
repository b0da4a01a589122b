/*
 * Smart-wraps an image away from the main thread and delivers the result with its size in points
 * and, where possible, a PNG copy on disk. The worker job hands the bitmap to the wrapper, whose
 * callback fills in the outcome, writes the file and posts the outcome to the main queue. A failed
 * write costs only the artifact: the image is still delivered.
 */
#include "text/SmartWrapArtifacts.h"

#include <system_error>

#include "foundation/AtomicFile.h"
#include "foundation/Log.h"
#include "foundation/MainQueue.h"
#include "foundation/PrivateFolder.h"
#include "foundation/Uuid.h"
#include "foundation/WorkerPool.h"
#include "image/PngWriter.h"
#include "text/TextWrapper.h"

namespace pictova {

std::filesystem::path reopenArtifactsFolder() {
  return PrivateFolder::subfolder("PictovaReopenArtifacts");
}

std::optional<std::filesystem::path> materialize(const PixelBuffer& image, double scale) {
  std::filesystem::path folder = reopenArtifactsFolder();
  // An empty folder joined with the file name would give a relative path, so the PNG would land in
  // the current directory.
  if (folder.empty()) {
    PLOG_ERROR("unable to store smart-wrap reopen artifact: no private folder");
    return std::nullopt;
  }
  // A fresh name per call keeps an earlier artifact from being overwritten.
  std::filesystem::path file = folder / (Uuid::generate().string() + ".png");
  std::vector<std::uint8_t> data = encodeCapturePNG(image, scale);
  if (data.empty()) return std::nullopt;
  std::string error;
  if (!writeFileAtomically(file, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), 0600,
                           &error)) {
    PLOG_ERROR("unable to store smart-wrap reopen artifact: {}", error);
    return std::nullopt;
  }
  return file;
}

void computeSmartWrappedImage(WorkerPool& workers, MainQueue& mainQueue, std::shared_ptr<const PixelBuffer> original,
                              bool useYOffset, double imageScale, std::string borderColor,
                              std::shared_ptr<TextObservationProvider> provider,
                              std::function<void(SmartWrapOutcome)> done) {
  // Written as a negation so that NaN is replaced as well as zero and negative scales; both paths
  // below divide by it.
  if (!(imageScale > 0)) imageScale = 1;
  // Without a result (the job threw) the editor keeps the original image.
  auto failed = [original, imageScale, mainQueue = &mainQueue, done](const std::string&) {
    SmartWrapOutcome outcome;
    outcome.image = original;
    if (original) {
      outcome.pointWidth = original->width() / imageScale;
      outcome.pointHeight = original->height() / imageScale;
    }
    mainQueue->post([done, outcome] { done(outcome); });
  };
  // The failure handler above holds its own copies of original and done, so it must be built
  // before they are moved here.
  workers.run([original = std::move(original), useYOffset, imageScale, borderColor = std::move(borderColor),
               provider = std::move(provider), mainQueue = &mainQueue, done = std::move(done)]() mutable {
    TextWrapper::wrapIt(original, useYOffset, imageScale, borderColor, *provider,
                        [provider, imageScale, mainQueue, done](std::shared_ptr<const PixelBuffer> wrapped) {
                          SmartWrapOutcome outcome;
                          outcome.image = wrapped;
                          // A bitmap 800 pixels wide at scale 2 is 400 points wide; a null or
                          // empty one keeps zero sizes and gets no artifact.
                          if (wrapped && !wrapped->empty()) {
                            outcome.pointWidth = wrapped->width() / imageScale;
                            outcome.pointHeight = wrapped->height() / imageScale;
                            outcome.artifact = materialize(*wrapped, imageScale);
                          }
                          mainQueue->post([done, outcome = std::move(outcome)]() mutable { done(std::move(outcome)); });
                        });
  }, failed);
}

}  // namespace pictova
