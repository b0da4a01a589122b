#pragma once

namespace pictova {

// How an editor controller was obtained for a capture.
enum class EditorAcquisitionPath { prewarmed, cold, legacy };

// "prewarmed", "cold", "legacy": the names the performance trace records.
constexpr const char* editorAcquisitionPathName(EditorAcquisitionPath path) {
  switch (path) {
    case EditorAcquisitionPath::prewarmed:
      return "prewarmed";
    case EditorAcquisitionPath::cold:
      return "cold";
    case EditorAcquisitionPath::legacy:
      return "legacy";
  }
  return "cold";
}

}  // namespace pictova
