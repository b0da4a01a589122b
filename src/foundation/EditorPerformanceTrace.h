#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/Uuid.h"

namespace pictova {

// Named moments and facts of one capture's journey, written to the log as one JSON line
// ("editor-performance {...}") when finished. Safe to use from any thread.
class EditorPerformanceTrace {
 public:
  using UptimeSource = std::function<double()>;

  explicit EditorPerformanceTrace(Uuid captureID, UptimeSource uptime = {});

  const Uuid& captureID() const { return captureID_; }
  double startedAt() const { return startedAt_; }

  // Sets the event to the time elapsed since the start, replacing an earlier time.
  void recordEvent(const std::string& name);
  // Sets the event only when it has no time yet.
  void recordEventOnce(const std::string& name);
  void setMetadata(const std::string& key, const std::string& value);
  // Records "traceCompleted" and logs the JSON line; may be called more than once.
  // Returns the JSON text.
  std::string finish();

  std::optional<double> event(const std::string& name) const;
  std::optional<std::string> metadata(const std::string& key) const;

 private:
  const Uuid captureID_;
  const UptimeSource uptime_;
  const double startedAt_;
  mutable std::mutex lock_;
  std::map<std::string, double> events_;
  std::map<std::string, std::string> metadata_;
};

}  // namespace pictova
