#pragma once

typedef struct _GApplication GApplication;

namespace pictova {

// Tells the user, once text has been found in a copied screenshot, that the text waits in the
// status menu: a desktop notification with a "Got it" button that activates
// "app.detected-text-hint-seen". A new hint replaces the one still shown. Main thread.
void showDetectedTextHint(GApplication* application);

}  // namespace pictova
