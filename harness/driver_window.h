// The end-to-end driver's view of the program's window: the parts the driver's others share.
// Private to the driver: callers include driver.h.
#pragma once

#include <X11/Xlib.h>

#include <string>

#include "harness/driver.h"

namespace driver {
// The window's place in root (screen) coordinates and its size; false when the server cannot say.
bool geometryOf(ViewerConnection& c, Window window, WindowGeometry& geometry);
// Waits for the frame that answers the last action: the next damage report, and where the window
// is larger than one image request carries (Xlib splits an image of more than 4 Mi pixels into
// bands, one report each), until the reports since the action cover all of its part on the screen.
bool waitForAnswer(Viewer& viewer);
// Start-up: finds the program's window, focuses it, moves it fully on-screen and waits until it is
// drawn; sets viewer.failure when one of these does not happen.
void meetWindow(Viewer& viewer);
}  // namespace driver
