/*
 * Builds a desktop notification with one button and sends it through the application.
 */
#include "ui/status/DetectedTextHint.h"

#include <gio/gio.h>

#include "foundation/Log.h"

namespace pictova {

void showDetectedTextHint(GApplication* application) {
  GNotification* notification = g_notification_new("Text found in your screenshot");
  g_notification_set_body(notification,
                          "The text is in Pictova's menu in the tray: pick it there to copy it to the clipboard.");
  // A notification button can only activate an application-wide action, hence the "app." prefix.
  g_notification_add_button(notification, "Got it", "app.detected-text-hint-seen");
  g_application_send_notification(application, "text-detected", notification);
  // Sending does not take over our reference, so it is dropped here.
  g_object_unref(notification);
  PLOG_INFO("Detected-text hint shown");
}

}  // namespace pictova
