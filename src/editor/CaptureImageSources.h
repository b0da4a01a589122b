#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Uuid.h"

namespace pictova {

// The capture images the editor page may fetch through the "pictova-capture" scheme, keyed by
// their full URL ("pictova-capture://capture/<generation>"). Registered from the main thread,
// read by the scheme's request handler; every access holds the lock.
class CaptureImageSources {
 public:
  using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;
  using Header = std::pair<std::string, std::string>;

  // Replaces any earlier bytes of the same URL.
  void registerSource(const std::string& url, Bytes pngBytes);
  void registerSource(const Uuid& generationID, Bytes pngBytes);
  void removeSource(const Uuid& generationID);
  void removeAllSources();
  // Exact URL match; null when nothing is registered under it.
  Bytes lookup(const std::string& url) const;
  std::size_t count() const;

  // The header fields of a successful answer, exactly these and in this order.
  static std::vector<Header> responseHeaders(std::size_t byteCount);

 private:
  mutable std::mutex lock_;
  std::map<std::string, Bytes> sources_;
};

}  // namespace pictova
