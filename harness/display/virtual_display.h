// Starts a private Xvfb server on a display number of its own choosing, so that test processes
// never use the caller's display and never collide with each other.
#pragma once

#include <sys/types.h>
#include <string>

struct VirtualDisplay {
    pid_t pid = -1;
    std::string name;  // for DISPLAY, e.g. ":3"
};

// Starts Xvfb with a screen of the given size and waits until it accepts clients. A dpi above 0 is
// the screen's density in dots per inch (Xvfb's -dpi, which sets the size in millimetres it
// reports to clients); 0 leaves Xvfb's own (100). Returns a display with pid -1 when the server
// could not be started.
VirtualDisplay startVirtualDisplay(int screenWidth = 1280, int screenHeight = 1024, int dpi = 0);

// Ends the server and waits for it.
void stopVirtualDisplay(VirtualDisplay& display);
