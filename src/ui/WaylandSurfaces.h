#pragma once

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace pictova {

// Whether the widget's display (the default one without a widget) is a Wayland compositor,
// where a client cannot place its windows, grab input or make a toplevel transparent.
bool onWayland(GtkWidget* widget = nullptr);

// Makes a window that is not realised yet a notification surface of the compositor's overlay
// layer at a place of the desktop (points, the layout's own coordinates): above every window,
// without the keyboard, on the monitor holding that place. False where the compositor has no
// layer shell; the window is then left as it was.
bool placeAsOverlayNotification(GtkWindow* window, int x, int y);

}  // namespace pictova
