// The end-to-end driver's view of the program's window: the parts the driver's others share.
// Private to the driver: callers include driver.h.
#pragma once

#include <X11/Xlib.h>

#include "harness/driver/connection.h"
#include "harness/driver/driver.h"

namespace driver {
// The window's place in root (screen) coordinates and its size; false when the server cannot say.
bool geometryOf(ViewerConnection& c, Window window, WindowGeometry& geometry);
// The part of the window on the screen, in the window's own coordinates.
DamagedArea onScreenPart(const Viewer& viewer, const WindowGeometry& g);
// The window-finding part of start-up: takes the viewable window of options.windowTitle (or, watched
// from its creation, the first top-level window once viewable) for the program's; fails at once when
// the program ends or shows its window under another title, setting viewer.failure.
bool findWindow(Viewer& viewer);
}  // namespace driver
