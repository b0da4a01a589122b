#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ui/BezelLayout.h"

typedef struct _GdkPixbuf GdkPixbuf;

namespace pictova {

enum class BezelLocation { normal };  // near the bottom middle of the primary monitor
enum class BezelSize { normal };      // 200 by 200 points

// How long a bezel stays before it fades out.
class BezelTimeToLive {
 public:
  static BezelTimeToLive shortTime() { return BezelTimeToLive(2.0); }
  static BezelTimeToLive longTime() { return BezelTimeToLive(6.0); }
  static BezelTimeToLive exactly(double seconds) { return BezelTimeToLive(seconds); }
  static BezelTimeToLive forever() { return BezelTimeToLive(std::nullopt); }
  // Nothing for a bezel that never hides by itself.
  std::optional<double> seconds() const { return seconds_; }

 private:
  explicit BezelTimeToLive(std::optional<double> seconds) : seconds_(seconds) {}
  std::optional<double> seconds_;
};

struct BezelColor {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;
};

struct BezelFont {
  std::string family;  // empty: the desktop's interface font
  double size = 18;    // points (logical pixels), the size the message starts at
};

// An icon drawn above the message: the picture, rendered for the monitor's scale, and its size
// in points.
struct BezelIcon {
  std::shared_ptr<GdkPixbuf> pixbuf;
  BezelExtent size;
};

struct BezelParameters {
  // Every field but the tint's alpha (always 0.15) and the message's bottom margin (always 20).
  BezelParameters(std::string messageText, std::optional<BezelIcon> icon, BezelLocation location, BezelSize size,
                  BezelTimeToLive timeToLive, double fadeInAnimationDuration, double fadeOutAnimationDuration,
                  double cornerRadius, BezelColor tint, BezelFont messageLabelFont, BezelColor messageLabelColor);

  // What showBezel uses: 2 seconds, no fade-in, a quarter-second fade-out, corner radius 18, a
  // black tint, the interface font at 18 points in white.
  static BezelParameters standard(std::string messageText, std::optional<BezelIcon> icon);

  std::string messageText;
  std::optional<BezelIcon> icon;
  BezelLocation location;
  BezelSize size;
  BezelTimeToLive timeToLive;
  double fadeInAnimationDuration;
  double fadeOutAnimationDuration;
  double cornerRadius;
  BezelColor backgroundTint;
  double messageLabelBaselineOffsetFromBottomOfBezel = 20;
  BezelFont messageLabelFont;
  BezelColor messageLabelColor;
};

}  // namespace pictova
