/*
 * Carries an image from a file or from memory to an editor in two halves. The worker half decodes
 * it, writes the private copy and makes the backup, and returns either the written file or a
 * message. The main-thread half, deliver, wraps the file in a CaptureArtifact, hands it to the
 * editor callback and then answers the caller. The worker half uses only values it was given, so
 * the opener may be destroyed meanwhile; the caller still gets an answer.
 */
#include "app/ImageFileOpener.h"

#include <variant>

#include "app/RawBackup.h"
#include "foundation/FileNames.h"
#include "foundation/Log.h"
#include "foundation/MainQueue.h"
#include "foundation/PrivateFolder.h"
#include "foundation/Uuid.h"
#include "foundation/WorkerPool.h"
#include "image/CapturePngEncoder.h"
#include "image/ImageDecoder.h"
#include "image/ImageEncoders.h"

namespace pictova {
namespace {

// Written and Refused are the two results a job brings back to the main thread. The message in
// Refused goes to the user unchanged, so details meant for the log stay out of it.
struct Written {
  std::filesystem::path file;
};
struct Refused {
  std::string message;
};
using Outcome = std::variant<Written, Refused>;

// The length is checked first because std::equal reads all eight bytes of the signature; shorter
// data is simply not a PNG.
bool hasPngSignature(const std::vector<std::uint8_t>& bytes) {
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  return bytes.size() >= sizeof kSignature && std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin());
}

// Worker thread: decoded image bytes as a private PNG of ours, backed up raw.
Outcome writePrivateCopy(std::vector<std::uint8_t> bytes, const DecodedImage& image, const std::string& label,
                         const RawBackup::Plan& plan) {
  // A PNG we can decode is kept as it is (with its density); anything else becomes a PNG.
  if (!hasPngSignature(bytes)) {
    auto encoded = encodeInterlacedPNG(image.pixels);
    if (!encoded) {
      PLOG_ERROR("cannot encode {} as PNG", label);
      return Refused{ImageFileOpener::UNABLE_TO_OPEN};
    }
    // From here on both cases share one path: bytes holds a PNG, either the user's own or the one
    // just encoded.
    bytes = std::move(*encoded);
  }
  const auto folder = PrivateFolder::path();
  if (folder.empty()) {
    PLOG_ERROR("no private folder for {}", label);
    return Refused{ImageFileOpener::UNABLE_TO_OPEN};
  }
  const auto temporary = folder / makeCaptureFileName();
  std::string error;
  if (!writeCapturePngFile(temporary, bytes, &error)) {
    PLOG_ERROR("cannot write {}: {}", temporary.string(), error);
    return Refused{ImageFileOpener::UNABLE_TO_OPEN};
  }
  // Made from the finished file, so it comes after the write. Its outcome is not looked at here:
  // the image opens either way.
  RawBackup::makeRawBackup(temporary, plan);
  return Written{temporary};
}

Outcome prepareFile(const std::filesystem::path& file, const RawBackup::Plan& plan) {
  std::vector<std::uint8_t> bytes;
  // The bytes read for decoding are kept, so the copy is written from the same data that was
  // decoded, without reading the file again.
  const DecodeResult decoded = decodeImageFile(file, &bytes);
  if (!decoded) {
    PLOG_INFO("cannot open {} as an image: {}", file.string(), decoded.message);
    // A file that cannot be read is told apart from one that is no image: with the reason
    // "Permission denied" the user sees "cannot read the file (Permission denied)".
    if (decoded.error == DecodeError::unreadable) return Refused{"cannot read the file (" + decoded.message + ")"};
    return Refused{ImageFileOpener::NOT_AN_IMAGE};
  }
  return writePrivateCopy(std::move(bytes), *decoded.image, file.string(), plan);
}

Outcome prepareBytes(std::vector<std::uint8_t> bytes, const std::string& label, const RawBackup::Plan& plan) {
  const DecodeResult decoded = decodeImage(bytes);
  if (!decoded) {
    PLOG_INFO("cannot open {} as an image: {}", label, decoded.message);
    return Refused{ImageFileOpener::NOT_AN_IMAGE};
  }
  return writePrivateCopy(std::move(bytes), *decoded.image, label, plan);
}

// Main thread: the written copy goes to an editor while the opener lives (queue and openArtifact
// are null once it is gone); the caller hears either way.
void deliver(std::optional<Outcome> outcome, MainQueue* queue, const ImageFileOpener::OpenArtifact* openArtifact,
             const ImageFileOpener::Completion& completion) {
  if (!outcome) {
    completion(std::string(ImageFileOpener::UNABLE_TO_OPEN));  // the job failed (out of memory, say)
    return;
  }
  if (auto* refused = std::get_if<Refused>(&*outcome)) {
    completion(refused->message);
    return;
  }
  const auto& written = std::get<Written>(*outcome);
  // The opener went away while the worker ran, so there is no editor callback left to use; the
  // caller hears of a failure although the copy was written.
  if (!queue || !openArtifact) {
    completion(std::string(ImageFileOpener::UNABLE_TO_OPEN));
    return;
  }
  CaptureArtifact artifact;
  artifact.id = Uuid::generate();
  artifact.fileURL = written.file;
  artifact.scale = 1;
  // The trace keeps the plain queue pointer for its clock, so the queue must outlive every holder
  // of the trace.
  artifact.trace = std::make_shared<EditorPerformanceTrace>(artifact.id, [queue] { return queue->uptime(); });
  (*openArtifact)(artifact);
  // Answered last, so that a caller told of success knows the artifact has already been handed
  // over.
  completion(std::nullopt);
}

}  // namespace

ImageFileOpener::ImageFileOpener(MainQueue& queue, WorkerPool& workers, RawBackup& rawBackup, OpenArtifact openArtifact)
    : queue_(queue), workers_(workers), rawBackup_(rawBackup), openArtifact_(std::move(openArtifact)) {}

ImageFileOpener::~ImageFileOpener() { guard_.invalidate(); }

void ImageFileOpener::openFile(const std::filesystem::path& file, Completion completion) {
  // Refused before any work is queued; the completion then runs inside this call and not later.
  if (!file.is_absolute()) {
    completion("not an absolute path");
    return;
  }
  // Taken here, on the calling thread, and copied into the job, so the worker never touches
  // rawBackup_.
  const RawBackup::Plan plan = rawBackup_.currentPlan();
  workers_.submit([file, plan] { return prepareFile(file, plan); },
                  [this, alive = guard_.token(), completion](std::optional<Outcome> outcome) {
                    // A token is tested instead of wrapping the callback in the guard, because the
                    // completion must run even when the opener is gone. The members are reached
                    // only when it is alive.
                    const bool live = WeakGuard::isAlive(alive);
                    deliver(std::move(outcome), live ? &queue_ : nullptr, live ? &openArtifact_ : nullptr, completion);
                  });
}

void ImageFileOpener::openImageData(std::vector<std::uint8_t> bytes, std::string label, Completion completion) {
  const RawBackup::Plan plan = rawBackup_.currentPlan();
  // The job is mutable so that the image data moves through to the writer without a copy, which
  // also means it can run only once.
  workers_.submit(
      [bytes = std::move(bytes), label = std::move(label), plan]() mutable {
        return prepareBytes(std::move(bytes), label, plan);
      },
      [this, alive = guard_.token(), completion](std::optional<Outcome> outcome) {
        const bool live = WeakGuard::isAlive(alive);
        deliver(std::move(outcome), live ? &queue_ : nullptr, live ? &openArtifact_ : nullptr, completion);
      });
}

}  // namespace pictova
