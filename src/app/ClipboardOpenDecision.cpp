/*
 * Tests the clipboard content in order of preference and returns at the first match.
 */
#include "app/ClipboardOpenDecision.h"

namespace pictova {

ClipboardOpenDecision ClipboardOpenDecision::decide(const ClipboardOpenContent& content) {
  if (content.imageFile) return {Kind::openFile, *content.imageFile};
  // An image without bytes counts as absent.
  if (content.image && !content.image->bytes.empty()) return {Kind::openImage, {}};
  if (!content.copiedFiles.empty()) return {Kind::notAnImage, content.copiedFiles.front()};
  return {Kind::noImage, {}};
}

}  // namespace pictova
