/*
 * Keeps the text of each message, replacing the previous one, and logs it.
 */
#include "capture/UserNotifier.h"

#include "foundation/Log.h"

namespace pictova {

void LoggingUserNotifier::showBezel(const std::string& text, const std::string& iconName) {
  lastText_ = text;
  PLOG_INFO("bezel: {} ({})", text, iconName);
}

}  // namespace pictova
