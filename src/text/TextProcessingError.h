#pragma once

#include <string>

namespace pictova {

// Why recognition or text processing produced no result.
struct TextProcessingError {
  enum class Code {
    superseded,            // a newer request or another capture generation took over; ignored
    invalidResults,        // the recogniser returned no usable list
    recognitionFailed,     // the recogniser reported an error (description says which)
    imageUnavailable,      // there is no current image
    webContentTerminated,  // the editor page is being recovered
  };

  Code code = Code::invalidResults;
  std::string detail;

  static TextProcessingError superseded() { return {Code::superseded, {}}; }
  static TextProcessingError invalidResults() { return {Code::invalidResults, {}}; }
  static TextProcessingError recognitionFailed(std::string detail) { return {Code::recognitionFailed, std::move(detail)}; }

  // A short English description for logs.
  std::string description() const;
};

}  // namespace pictova
