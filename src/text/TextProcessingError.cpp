/*
 * Builds the log text of an error from a fixed phrase chosen by its code, followed by the detail.
 */
#include "text/TextProcessingError.h"

namespace pictova {

std::string TextProcessingError::description() const {
  std::string text;
  switch (code) {
    case Code::superseded: text = "the text processing request was superseded"; break;
    case Code::invalidResults: text = "the text recogniser returned no usable results"; break;
    case Code::recognitionFailed: text = "text recognition failed"; break;
    case Code::imageUnavailable: text = "no image is available"; break;
    case Code::webContentTerminated: text = "the editor page is being recovered"; break;
  }
  // With detail "x", a recognition failure reads "text recognition failed: x"; without one, no
  // colon is added.
  if (!detail.empty()) text += ": " + detail;
  return text;
}

}  // namespace pictova
