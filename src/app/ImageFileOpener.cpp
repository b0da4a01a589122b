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

struct Written {
  std::filesystem::path file;
};
struct Refused {
  std::string message;
};
using Outcome = std::variant<Written, Refused>;

bool hasPngSignature(const std::vector<std::uint8_t>& bytes) {
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  return bytes.size() >= sizeof kSignature && std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin());
}

// Worker thread: the file as a private PNG of ours, backed up raw.
Outcome prepareFile(const std::filesystem::path& file, const RawBackup::Plan& plan) {
  std::vector<std::uint8_t> bytes;
  const DecodeResult decoded = decodeImageFile(file, &bytes);
  if (!decoded) {
    PLOG_INFO("cannot open {} as an image: {}", file.string(), decoded.message);
    if (decoded.error == DecodeError::unreadable) return Refused{"cannot read the file (" + decoded.message + ")"};
    return Refused{ImageFileOpener::NOT_AN_IMAGE};
  }
  // A PNG we can decode is kept as it is (with its density); anything else becomes a PNG.
  if (!hasPngSignature(bytes)) {
    auto encoded = encodeInterlacedPNG(decoded.image->pixels);
    if (!encoded) {
      PLOG_ERROR("cannot encode {} as PNG", file.string());
      return Refused{ImageFileOpener::UNABLE_TO_OPEN};
    }
    bytes = std::move(*encoded);
  }
  const auto folder = PrivateFolder::path();
  if (folder.empty()) {
    PLOG_ERROR("no private folder for {}", file.string());
    return Refused{ImageFileOpener::UNABLE_TO_OPEN};
  }
  const auto temporary = folder / makeCaptureFileName();
  std::string error;
  if (!writeCapturePngFile(temporary, bytes, &error)) {
    PLOG_ERROR("cannot write {}: {}", temporary.string(), error);
    return Refused{ImageFileOpener::UNABLE_TO_OPEN};
  }
  RawBackup::makeRawBackup(temporary, plan);
  return Written{temporary};
}

}  // namespace

ImageFileOpener::ImageFileOpener(MainQueue& queue, WorkerPool& workers, RawBackup& rawBackup, OpenArtifact openArtifact)
    : queue_(queue), workers_(workers), rawBackup_(rawBackup), openArtifact_(std::move(openArtifact)) {}

ImageFileOpener::~ImageFileOpener() { guard_.invalidate(); }

void ImageFileOpener::openFile(const std::filesystem::path& file, Completion completion) {
  if (!file.is_absolute()) {
    completion("not an absolute path");
    return;
  }
  const RawBackup::Plan plan = rawBackup_.currentPlan();
  MainQueue* queue = &queue_;
  workers_.submit([file, plan] { return prepareFile(file, plan); },
                  [this, alive = guard_.token(), queue, completion](std::optional<Outcome> outcome) {
                    if (!outcome) {
                      completion(std::string(UNABLE_TO_OPEN));  // the job failed (out of memory, say)
                      return;
                    }
                    if (auto* refused = std::get_if<Refused>(&*outcome)) {
                      completion(refused->message);
                      return;
                    }
                    const auto& written = std::get<Written>(*outcome);
                    if (!WeakGuard::isAlive(alive)) {
                      completion(std::string(UNABLE_TO_OPEN));
                      return;
                    }
                    CaptureArtifact artifact;
                    artifact.id = Uuid::generate();
                    artifact.fileURL = written.file;
                    artifact.scale = 1;
                    artifact.trace = std::make_shared<EditorPerformanceTrace>(
                        artifact.id, [queue] { return queue->uptime(); });
                    openArtifact_(artifact);
                    completion(std::nullopt);
                  });
}

}  // namespace pictova
