// The end-to-end driver's Viewer: one run of the program, put together from the driver's parts in
// the order a person meets it: a private X server, the driver's connection to it, the process, its
// window, its first frame, and the window moved on-screen. Keys and readback work on the result.
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <utility>

#include "harness/build_paths.h"
#include "harness/driver/connection.h"
#include "harness/driver/driver.h"
#include "harness/driver/process.h"
#include "harness/driver/readback.h"
#include "harness/driver/reference_run.h"
#include "harness/driver/window.h"
#include "harness/driver/window_manager.h"

namespace driver {
namespace {
bool fullyOnScreen(const WindowGeometry& g, int screenWidth, int screenHeight) {
    return g.x >= 0 && g.y >= 0 && g.x + g.width <= screenWidth && g.y + g.height <= screenHeight;
}

// Start-up: finds the program's window, focuses it, waits for its first frame, moves it fully
// on-screen and waits until it is drawn; sets viewer.failure when one of these does not happen.
void meetWindow(Viewer& viewer) {
    ViewerConnection& c = *viewer.connection;
    const ViewerOptions& options = viewer.options;
    if (!findWindow(viewer)) {
        return;
    }
    geometryOf(c, viewer.window, viewer.openedAt);
    XSetInputFocus(c.display, viewer.window, RevertToPointerRoot, CurrentTime);
    if (!waitForFirstFrame(viewer)) {
        viewer.failure = viewer.waitFailure;
        return;
    }
    const WindowGeometry& at = viewer.openedAt;
    if (!fullyOnScreen(at, options.screenWidth, options.screenHeight) &&
        !moveWindow(viewer, std::max(0, std::min(at.x, options.screenWidth - at.width)),
                    std::max(0, std::min(at.y, options.screenHeight - at.height)))) {
        viewer.failure = "the window was not moved on-screen and drawn there: " + viewer.waitFailure;
        return;
    }
    if (!settle(viewer)) {
        viewer.failure = "the program did not stop drawing its new window: " + viewer.waitFailure;
    }
}
}  // namespace
}  // namespace driver

// The first frame the program draws by itself, before the driver touches the window. The server's
// own showing of the new window may come first as damage too, black, and nothing the driver can read
// tells it from a frame drawn black. So a black first report is given a bounded wait for the next:
// as long as the program took from its start to that report, plus twice what the reference drawing
// (a GLUT program as small as the viewer, the model's frame) takes on the same server from its start
// to its frame. Only what is left of a start, one frame, can still be due; a program whose first
// frame stays black fails then, not at the end of a timeout. The reference is run only then.

bool waitForFirstFrame(Viewer& viewer) {
    using driver::Clock;
    const double seconds = viewer.options.timeoutSeconds;
    if (!waitForFrames(viewer, 1, seconds)) {
        viewer.waitFailure = "the program never drew its window: " + viewer.waitFailure;
        return false;
    }
    viewer.firstFrame = readPicture(viewer);
    if (!viewer.firstFrame.pixels.empty() && !allBlack(viewer.firstFrame)) {
        return true;
    }
    const double sinceStart = std::chrono::duration<double>(Clock::now() - viewer.startedAt).count();
    const std::size_t seen = frameTimes(viewer).size();
    const auto referenceStarted = Clock::now();
    std::string failure;
    const WindowGeometry g = windowGeometry(viewer);
    ReferenceRequest request;
    request.width = std::max(1, g.width);
    request.height = std::max(1, g.height);
    request.drawnNow = true;  // its time bounds the wait
    const Picture reference =
        drawReference(viewer.server.name.empty() ? viewer.options.joinDisplay : viewer.server.name,
                      viewer.options.screenWidth, viewer.options.screenHeight, request, seconds, &failure);
    // A reference that cannot draw on this server (it has happened beside Wine's message box under
    // heavy load) bounds nothing: the usual timeout is left for the program's next frame.
    const double referenceSeconds = std::chrono::duration<double>(Clock::now() - referenceStarted).count();
    const double bound =
        reference.pixels.empty() ? seconds : sinceStart + 2 * referenceSeconds * driver::timeoutScale();
    if (!waitForFrames(viewer, seen + 1, bound)) {
        std::ostringstream text;
        text << "the program's first frame is black, and no other came within " << bound << " s ("
             << (reference.pixels.empty()
                     ? "the usual timeout, as the reference drawing drew nothing: " + failure
                     : std::string("its own time to that frame and twice the reference "
                                   "drawing's to its own"))
             << "): " << viewer.waitFailure;
        viewer.waitFailure = text.str();
        return false;
    }
    viewer.firstFrame = readPicture(viewer);
    if (viewer.firstFrame.pixels.empty() || allBlack(viewer.firstFrame)) {
        viewer.waitFailure = "the program's first two frames are black";
        return false;
    }
    return true;
}

double driver::timeoutScale() {
    const char* scale = std::getenv("QUORVANE_E2E_TIMEOUT_SCALE");
    const double value = scale != nullptr ? std::atof(scale) : 1.0;
    return value > 0 ? value : 1.0;
}

ViewerOptions::ViewerOptions() {
    const char* chosen = std::getenv("QUORVANE_E2E_PROGRAM");
    program = chosen != nullptr && *chosen != '\0' ? chosen : build_paths::viewerProgram;
    timeoutSeconds *= driver::timeoutScale();
    quietSeconds *= driver::timeoutScale();
}

Viewer::Viewer(ViewerOptions chosen)
    : options(std::move(chosen)), endExpected(options.expectEnd), connection(new ViewerConnection) {
    failure = driver::makeOutputFiles(*this);
    if (!failure.empty()) {
        return;
    }
    if (options.startDisplay) {
        server = startVirtualDisplay(options.screenWidth, options.screenHeight, options.screenDpi);
        if (server.pid <= 0) {
            failure = "could not start Xvfb";
            return;
        }
    }
    const std::string display = options.startDisplay ? server.name : options.joinDisplay;
    if (!display.empty()) {
        failure = driver::openConnection(*connection, display);
        if (!failure.empty()) {
            return;
        }
    }
    if (!driver::startProcess(*this, display)) {
        failure = "could not fork";
        return;
    }
    if (!display.empty() && options.waitForWindow) {
        driver::meetWindow(*this);
    }
    if (!failure.empty()) {
        const std::string errors = capturedStderr(*this);
        if (!errors.empty()) {
            failure += "; the program wrote to stderr:\n" + errors;
        }
    }
}

Viewer::~Viewer() {
    driver::endProcess(*this);
    if (connection) {
        driver::closeConnection(*connection);
    }
    stopVirtualDisplay(server);
}
