#pragma once

namespace pictova {

// Told by the redaction settings popover what changed: the rules (true: automatic redaction
// must run again) or only the colour (false).
class RedactSettingsDelegate {
 public:
  virtual ~RedactSettingsDelegate() = default;
  virtual void onRedactSettingsChanged(bool rulesChanged) = 0;
};

}  // namespace pictova
