#pragma once

namespace pictova {

// Told by a bezel window when its time to live has run out.
class BezelDelegate {
 public:
  virtual ~BezelDelegate() = default;
  virtual void timeToLiveEnded() = 0;
};

}  // namespace pictova
