/*
 * Fills an editor's state from a prepared capture, then picks the image to show. The analysis has
 * to come first, as it stores the scale, border color and insets that computeCurrentImage reads.
 * That function hands over to the smart wrapper, crops to even margins or falls back to the
 * original; in the last two cases it updates the image, the crop rectangle and the input snapshot
 * together.
 */
#include "image/EditorImageState.h"

#include <cmath>

#include "foundation/Log.h"
#include "foundation/NumberText.h"
#include "image/ImageCrop.h"

namespace pictova {

void applyOriginalImageAnalysis(EditorImageState& state, const PreparedCaptureImage& prepared) {
  // A state may be reused for the next capture (a prewarmed editor): what the last analysis
  // decided must not carry over to an image it never saw.
  state.edgeInsetsValue.reset();
  state.insetEnabled = true;
  state.insetControls = InsetControls{};

  state.imageScale = prepared.scale;
  state.useWindowBorder = prepared.isWindowCapture;
  state.insetBackgroundDetected = prepared.hasPrimaryBorder;
  // Keeps the "#" and six digits, dropping any alpha digits: "#ff8800cc" becomes "#ff8800".
  state.borderColor = prepared.borderColor.substr(0, 7);
  if (auto color = parseHexColor(*state.borderColor)) {
    color->alpha = 1;
    state.insetControls.borderColorWell = *color;
  }
  if (state.insetBackgroundDetected) {
    state.insetControls.statusLabel = "(background color detected)";
    PLOG_INFO("border color: {}", *state.borderColor);
    state.edgeInsetsValue = prepared.edgeInsets;
  } else {
    state.insetEnabled = false;
    state.insetControls.sliderValue = 0;
    state.insetControls.statusLabel = "(disabled)";
    PLOG_INFO("no primary border color: {}", prepared.borderColor);
  }
}

// Leaves a margin of up to 10 points around the content. Insets are in pixels and W and H in
// points, hence the division by s. With W = 800, s = 2, left = 40 and right = 100, x is 20 - 10 =
// 10 and the width 800 - 70 + 20 = 750. The limits keep a side with a thin inset from starting
// below 0 or growing past the image.
ImageRect balanceCropRect(double W, double H, const EdgeInsets& insets, double s) {
  ImageRect rect;
  rect.x = std::floor(std::max(insets.left / s - 10, 0.0));
  rect.y = std::floor(std::max(insets.bottom / s - 10, 0.0));
  rect.width = std::floor(std::min(W - (insets.left + insets.right) / s + 20, W));
  rect.height = std::floor(std::min(H - (insets.top + insets.bottom) / s + 20, H));
  return rect;
}

namespace {

void useOriginal(EditorImageState& state) {
  state.resolvedCropPixelRect.reset();
  state.currentImage = state.originalImage;
  state.activeEditorInputSnapshot = EditorInputSnapshot::raw();
}

}  // namespace

void computeCurrentImage(EditorImageState& state, std::function<void()> callback, const SmartWrapper& wrapper) {
  if (!state.originalImage) {
    PLOG_ERROR("computeCurrentImage should only be called when the original image is available");
    callback();
    return;
  }
  if (state.smartWrapTextEnabled && wrapper) {
    state.resolvedCropPixelRect.reset();
    SmartWrapRequest request{state.originalImage, state.useYOffset, state.imageScale,
                             state.borderColor.value_or("#ffffff")};
    // The wrapper takes over the callback and the choice of the current image; on the other paths
    // the callback runs before this function returns.
    wrapper(state, request, std::move(callback));
    return;
  }
  if (state.smartWrapTextEnabled) PLOG_WARNING("smart wrap is not available; showing the image as it is");
  if (!state.smartWrapTextEnabled && state.insetBalanceValue && state.edgeInsetsValue) {
    const double s = state.imageScale;
    const DecodedImage& original = *state.originalImage;
    const ImageRect rect = balanceCropRect(original.pointWidth, original.pointHeight, *state.edgeInsetsValue, s);
    if (auto cropped = cropImage(original, rect)) {
      state.currentImage = std::move(cropped);
      // The crop was made in points, but the state records pixels: at scale 2, an x of 10 becomes
      // 20.
      const ImageRect pixelRect{rect.x * s, rect.y * s, rect.width * s, rect.height * s};
      state.resolvedCropPixelRect = pixelRect;
      state.activeEditorInputSnapshot = EditorInputSnapshot::crop(pixelRect);
      PLOG_DEBUG("croppingRect ({}, {}, {}, {})", formatDouble(rect.x), formatDouble(rect.y), formatDouble(rect.width),
                 formatDouble(rect.height));
      callback();
      return;
    }
    PLOG_WARNING("balance crop left nothing of the image; showing it as it is");
  }
  useOriginal(state);
  callback();
}

}  // namespace pictova
