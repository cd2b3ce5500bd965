// The window manager's doing that start-up uses. Private to the driver: callers include driver.h.
#pragma once

#include "harness/driver/driver.h"

namespace driver {
// Moves the window where it shows a part the screen had not shown, and waits for the frame the
// program draws for it: the one that covers the whole window on the screen.
bool moveWindow(Viewer& viewer, int x, int y);
}  // namespace driver
