#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Color.h"
#include "image/EdgeInsets.h"
#include "image/EditorInputSnapshot.h"
#include "image/ImageDecoder.h"
#include "image/PreparedCaptureImage.h"

namespace pictova {

inline constexpr int WINDOW_BORDER_RADIUS = 12;

// What the inset controls of the inspector show after an analysis was applied.
struct InsetControls {
  std::string statusLabel;                  // "(background color detected)", "(disabled)" or empty
  std::optional<int> sliderValue;           // set when the analysis moved the slider
  std::optional<Color> borderColorWell;     // the frame colour, opaque
};

// The editor's image state: the capture as decoded, what the analysis found, and the image the
// page shows. Main thread only; plain data so the editor, the inspector and tests share it.
struct EditorImageState {
  std::shared_ptr<const DecodedImage> originalImage;
  std::optional<std::shared_ptr<const std::vector<std::uint8_t>>> rawPNGData;
  std::optional<std::string> currentPath;
  double imageScale = 1.0;
  bool useWindowBorder = false;
  bool insetBackgroundDetected = false;
  std::optional<std::string> borderColor;   // #RRGGBB
  std::optional<EdgeInsets> edgeInsetsValue;
  bool insetEnabled = true;
  int insetValue = 20;
  bool insetBalanceValue = true;
  bool smartWrapTextEnabled = false;
  bool useYOffset = true;
  std::shared_ptr<const DecodedImage> currentImage;
  std::optional<ImageRect> resolvedCropPixelRect;
  std::optional<EditorInputSnapshot> activeEditorInputSnapshot;
  InsetControls insetControls;
};

// Copies a prepared image's analysis into the state and the inset controls (and logs it). What
// the analysis decides (insets, the inset switch, the inset controls) starts afresh each time.
void applyOriginalImageAnalysis(EditorImageState& state, const PreparedCaptureImage& prepared);

// Re-lays out text of an image (the smart wrap); sets currentImage and the snapshot, then calls
// done. Supplied by the text layer.
struct SmartWrapRequest {
  std::shared_ptr<const DecodedImage> image;
  bool useYOffset = true;
  double imageScale = 1;
  std::string borderColor;
};
using SmartWrapper = std::function<void(EditorImageState& state, const SmartWrapRequest& request,
                                        std::function<void()> done)>;

// The balance crop rectangle in points (origin bottom-left) for an image of W x H points.
ImageRect balanceCropRect(double W, double H, const EdgeInsets& insets, double scale);

// Derives currentImage from originalImage: the smart wrap when enabled (through `wrapper`), the
// balance crop when it is on and insets are known, else the original. Calls callback exactly
// once; synchronously except for the smart wrap.
void computeCurrentImage(EditorImageState& state, std::function<void()> callback, const SmartWrapper& wrapper = {});

}  // namespace pictova
