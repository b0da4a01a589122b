/*
 * Keeps encoded captures in a mutex-protected map and hands them out as shared pointers, so a
 * reader keeps its bytes even if the entry is replaced or removed meanwhile. The generation-ID
 * methods build the URL first and then work on the same string keys that lookup uses.
 */
#include "editor/CaptureImageSources.h"

#include "editor/EditorPageScripts.h"

namespace pictova {

void CaptureImageSources::registerSource(const std::string& url, Bytes pngBytes) {
  std::lock_guard guard(lock_);
  sources_[url] = std::move(pngBytes);
}

void CaptureImageSources::registerSource(const Uuid& generationID, Bytes pngBytes) {
  // Delegates without taking the lock itself: the string overload locks it, and std::mutex must
  // not be locked twice by one thread.
  registerSource(EditorPageScripts::captureImageURL(generationID), std::move(pngBytes));
}

void CaptureImageSources::removeSource(const Uuid& generationID) {
  const auto url = EditorPageScripts::captureImageURL(generationID);
  std::lock_guard guard(lock_);
  sources_.erase(url);
}

void CaptureImageSources::removeAllSources() {
  std::lock_guard guard(lock_);
  sources_.clear();
}

CaptureImageSources::Bytes CaptureImageSources::lookup(const std::string& url) const {
  std::lock_guard guard(lock_);
  auto found = sources_.find(url);
  return found == sources_.end() ? nullptr : found->second;
}

std::size_t CaptureImageSources::count() const {
  std::lock_guard guard(lock_);
  return sources_.size();
}

std::vector<CaptureImageSources::Header> CaptureImageSources::responseHeaders(std::size_t byteCount) {
  return {
      {"Access-Control-Allow-Origin", "*"},
      {"Cache-Control", "no-store"},
      {"Content-Length", std::to_string(byteCount)},
      {"Content-Type", "image/png"},
  };
}

}  // namespace pictova
