#pragma once

#include <optional>

#include "capture/CaptureContext.h"
#include "capture/CapturedImage.h"
#include "image/CapturePngEncoder.h"
#include "image/PixelBuffer.h"

namespace pictova {

// Writes a captured image to a new "Pictova-….png" in the private folder with the DPI of its
// scale, records "pngEncodingCompleted" on the trace and logs the time it took. None (logged)
// when the file cannot be written. Any thread.
std::optional<CapturedImage> writeCapturePNG(const PixelBuffer& image, double scale, const Rect& rectInDisplaySpace,
                                             const CaptureContext& context);
// The same for screen pixels, encoded with the caller's encoder (its work memory ready or not).
std::optional<CapturedImage> writeCapturePNG(CapturePngEncoder& encoder, const BGRXPixels& pixels, double scale,
                                             const Rect& rectInDisplaySpace, const CaptureContext& context);

}  // namespace pictova
