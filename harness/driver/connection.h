// The end-to-end driver's own X connection and the bounded waits on it, which the driver's other
// parts (process, window, keys, readback) share. Private to the driver: callers include driver.h.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "harness/driver/driver.h"

// What one damage report covered, in the window's own coordinates.
struct DamagedArea {
    int x = 0, y = 0, width = 0, height = 0;
};

// A top-level window watched from its creation, and its frames so far.
struct WatchedWindow {
    Window window = 0;
    Damage damage = 0;
    std::vector<std::chrono::steady_clock::time_point> frames;
    std::vector<DamagedArea> areas;
};

struct ViewerConnection {
    Display* display = nullptr;
    bool lost = false;  // Xlib met a fatal I/O error: the server has gone
    int lastError = 0;  // the error code of the last X error on this connection; 0 when cleared
    int damageEventBase = 0;
    Damage damage = 0;                                          // the program's window's
    std::vector<std::chrono::steady_clock::time_point> frames;  // when each was taken in
    std::vector<DamagedArea> areas;                             // what each covered
    std::vector<WatchedWindow> created;  // every other top-level window, from its creation on
    ActionMark mark;
    // The KeyPress events the server sent to the program's window, once watched, and for each how many
    // frames had been seen before it.
    std::vector<std::size_t> framesBeforeKeyPress;
    Atom wmProtocols = 0;
    Atom wmDeleteWindow = 0;
};

namespace driver {
using Clock = std::chrono::steady_clock;

// Connects to the private server, checks its XTEST and DAMAGE extensions, notes this connection's X
// errors in c.lastError instead of ending the process, and watches every top-level window from its
// creation, so that the program's first frame is seen. Returns why it failed, or "".
std::string openConnection(ViewerConnection& c, const std::string& displayName);
// Takes `window`, found by its title, for the program's, with the frames it has shown so far.
void adoptWindow(Viewer& viewer, Window window);
void closeConnection(ViewerConnection& c);
bool usable(const ViewerConnection& c);

Clock::time_point deadlineAfter(double seconds);
double secondsUntil(Clock::time_point deadline);
std::string timedOut(double seconds);

// Handles the events queued on the connection, waiting up to `seconds` for one.
void pumpEvents(Viewer& viewer, double seconds);
// Starts counting frames afresh: what the program draws from now on answers the next action.
void mark(Viewer& viewer);
// Why nothing more can come from the program: the X server or the program has ended. Empty while
// both run.
std::string hopeless(Viewer& viewer);

// Pumps events until `condition` holds, the deadline passes or the program or the server ends;
// viewer.waitFailure says which of the last two ended it. Nothing the program showed counts once it
// or its server has ended.
template <typename Condition>
bool waitFor(Viewer& viewer, double seconds, Condition condition) {
    const auto deadline = deadlineAfter(seconds);
    for (;;) {
        viewer.waitFailure = hopeless(viewer);
        if (!viewer.waitFailure.empty()) {
            return false;
        }
        if (condition()) {
            return true;
        }
        if (Clock::now() >= deadline) {
            viewer.waitFailure = timedOut(seconds);
            return false;
        }
        pumpEvents(viewer, std::min(0.01, std::max(0.0, secondsUntil(deadline))));
    }
}
}  // namespace driver
