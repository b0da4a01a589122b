/*
 * Collects elapsed times and metadata for one capture under a single mutex and turns them into a
 * JSON log line. Times are seconds since construction, taken from an injectable clock. Finishing
 * adds a last event, copies both maps and serialises the copies, so the trace stays usable
 * afterwards.
 */
#include "foundation/EditorPerformanceTrace.h"

#include <nlohmann/json.hpp>

#include "foundation/GLibMainQueue.h"
#include "foundation/Log.h"

namespace pictova {

// startedAt_ calls uptime_, so uptime_ must stay declared before it in the class. An empty clock
// function is replaced by monotonicUptime.
EditorPerformanceTrace::EditorPerformanceTrace(Uuid captureID, UptimeSource uptime)
    : captureID_(captureID),
      uptime_(uptime ? std::move(uptime) : UptimeSource(monotonicUptime)),
      startedAt_(uptime_()) {
  recordEvent("captureStarted");
}

void EditorPerformanceTrace::recordEvent(const std::string& name) {
  // The clock is read before taking the lock, so waiting for another thread does not lengthen the
  // measured time.
  const double elapsed = uptime_() - startedAt_;
  std::lock_guard lock(lock_);
  events_[name] = elapsed;
}

void EditorPerformanceTrace::recordEventOnce(const std::string& name) {
  const double elapsed = uptime_() - startedAt_;
  std::lock_guard lock(lock_);
  // try_emplace leaves an existing entry untouched, so the first time recorded stays.
  events_.try_emplace(name, elapsed);
}

void EditorPerformanceTrace::setMetadata(const std::string& key, const std::string& value) {
  std::lock_guard lock(lock_);
  metadata_[key] = value;
}

std::string EditorPerformanceTrace::finish() {
  // Must run outside the locked block below, because recordEvent takes the same non-recursive
  // mutex. A second finish replaces this time with a later one.
  recordEvent("traceCompleted");
  std::map<std::string, double> events;
  std::map<std::string, std::string> metadata;
  {
    // Copying under the lock keeps the slower serialising and logging from holding up other
    // threads.
    std::lock_guard lock(lock_);
    events = events_;
    metadata = metadata_;
  }
  // nlohmann's object keeps its keys sorted.
  nlohmann::json object = {
      {"captureID", captureID_.string()},
      {"events", events},
      {"metadata", metadata},
  };
  std::string text;
  try {
    text = object.dump();
  } catch (const nlohmann::json::exception& error) {
    // Metadata that is not valid UTF-8 cannot be serialised; the line is left out.
    PLOG_WARNING("Performance trace could not be serialised: {}", error.what());
    return {};
  }
  PLOG_INFO("editor-performance {}", text);
  return text;
}

std::optional<double> EditorPerformanceTrace::event(const std::string& name) const {
  std::lock_guard lock(lock_);
  auto it = events_.find(name);
  if (it == events_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> EditorPerformanceTrace::metadata(const std::string& key) const {
  std::lock_guard lock(lock_);
  auto it = metadata_.find(key);
  if (it == metadata_.end()) return std::nullopt;
  return it->second;
}

}  // namespace pictova
