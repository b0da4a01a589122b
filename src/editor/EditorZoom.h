#pragma once

#include <string>

namespace pictova {

// What the zoom commands need of the canvas's scroll view. Main thread.
class EditorZoomHost {
 public:
  virtual ~EditorZoomHost() = default;
  virtual double magnification() const = 0;
  virtual void setMagnification(double magnification) = 0;
  // The part of the window that shows the canvas, in points.
  virtual double visibleWidth() const = 0;
  virtual double visibleHeight() const = 0;
  // The canvas at 100%, in points.
  virtual double canvasWidth() const = 0;
  virtual double canvasHeight() const = 0;
  virtual void setZoomButtonTitle(const std::string& title) = 0;
};

// The zoom commands of the canvas and the title of the zoom button. Magnifications stay between
// kMinimumMagnification and kMaximumMagnification. Main thread.
class EditorZoom {
 public:
  static constexpr double kStep = 0.1;
  static constexpr double kMinimumMagnification = 0.1;
  static constexpr double kMaximumMagnification = 4.0;

  explicit EditorZoom(EditorZoomHost& host) : host_(host) {}

  void zoomIn();
  void zoomOut();
  void resetZoom();
  void zoom50();
  void zoom200();
  // Fits the whole canvas into the visible area; without allowScaleUp never above 100%.
  void zoomToFit(bool allowScaleUp);

  // "110%": the magnification in whole percent.
  static std::string title(double magnification);
  // The magnification that fits a canvas into an area (1 for an empty canvas or area).
  static double fittingMagnification(double canvasWidth, double canvasHeight, double visibleWidth,
                                     double visibleHeight, bool allowScaleUp);
  static double clamp(double magnification);

 private:
  void apply(double magnification);

  EditorZoomHost& host_;
};

}  // namespace pictova
