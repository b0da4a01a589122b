/*
 * Fills in the settings that describe one bezel, either from values the caller chooses or from the
 * standard set, which goes through the same constructor so that both follow the same rule for the
 * tint.
 */
#include "ui/BezelParameters.h"

#include <utility>

namespace pictova {

// The caller's tint gives only its red, green and blue: the opaque black {0, 0, 0, 1} that
// standard() passes is stored as {0, 0, 0, 0.15}. In the initialisers, the name in parentheses is
// the parameter, not the field.
BezelParameters::BezelParameters(std::string messageText, std::optional<BezelIcon> icon, BezelLocation location,
                                 BezelSize size, BezelTimeToLive timeToLive, double fadeInAnimationDuration,
                                 double fadeOutAnimationDuration, double cornerRadius, BezelColor tint,
                                 BezelFont messageLabelFont, BezelColor messageLabelColor)
    : messageText(std::move(messageText)),
      icon(std::move(icon)),
      location(location),
      size(size),
      timeToLive(timeToLive),
      fadeInAnimationDuration(fadeInAnimationDuration),
      fadeOutAnimationDuration(fadeOutAnimationDuration),
      cornerRadius(cornerRadius),
      backgroundTint{tint.red, tint.green, tint.blue, 0.15},
      messageLabelFont(std::move(messageLabelFont)),
      messageLabelColor(messageLabelColor) {}

BezelParameters BezelParameters::standard(std::string messageText, std::optional<BezelIcon> icon) {
  return BezelParameters(std::move(messageText), std::move(icon), BezelLocation::normal, BezelSize::normal,
                         BezelTimeToLive::shortTime(), 0.0, 0.25, 18, BezelColor{0, 0, 0, 1}, BezelFont{"", 18},
                         BezelColor{1, 1, 1, 1});
}

}  // namespace pictova
