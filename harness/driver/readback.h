// The waits on the program's frames that the driver's other parts share. Private to the driver:
// callers include driver.h.
#pragma once

#include "harness/driver/connection.h"
#include "harness/driver/driver.h"

namespace driver {
// Whether the frames since the last action, those that lie within `part`, together reach all of it:
// a frame drawn at the window's new size (which Xlib may put in bands).
bool framesCover(const ViewerConnection& c, const DamagedArea& part);
// Waits for the frame that answers the last action: the next damage report, and where the window
// is larger than one image request carries (Xlib splits an image of more than 4 Mi pixels into
// bands, one report each), until the reports since the action cover all of its part on the screen.
bool waitForAnswer(Viewer& viewer);
// Waits until no frame has come for options.quietSeconds (see readback.cpp).
bool settle(Viewer& viewer);
}  // namespace driver
