#pragma once

#include "editor/CaptureImageSources.h"

typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;

namespace pictova {

// Serves the registered capture images to the editor page under "pictova-capture". A request
// for anything not registered fails; a served source stays registered until removed.
class CaptureImageSchemeHandler final : public CaptureImageSources {
 public:
  static constexpr const char* kScheme = "pictova-capture";

  // Answers the request completely before returning.
  void start(WebKitURISchemeRequest* request) const;
};

}  // namespace pictova
