// A window manager's doings with the program's window (move, resize, close, focus, unmap and map,
// expose), each waiting for what the server then reports and the frame that answers it.
#include <X11/Xlib.h>

#include "harness/driver/connection.h"
#include "harness/driver/readback.h"
#include "harness/driver/window.h"
#include "harness/driver/window_manager.h"

namespace driver {
namespace {
// Waits until `condition` holds for the window's geometry.
template <typename Condition>
bool waitForGeometry(Viewer& viewer, Condition condition) {
    return waitFor(viewer, viewer.options.timeoutSeconds, [&] {
        WindowGeometry g;
        return geometryOf(*viewer.connection, viewer.window, g) && condition(g);
    });
}
}  // namespace

// The server's copy of what was shown before also counts as damage, but covers less than the frame.
bool moveWindow(Viewer& viewer, int x, int y) {
    ViewerConnection& c = *viewer.connection;
    mark(viewer);
    XMoveWindow(c.display, viewer.window, x, y);
    XSync(c.display, False);
    WindowGeometry moved;
    return waitForGeometry(viewer,
                           [&](const WindowGeometry& g) {
                               moved = g;
                               return g.x == x && g.y == y;
                           }) &&
           waitFor(viewer, viewer.options.timeoutSeconds,
                   [&] { return framesCover(c, onScreenPart(viewer, moved)); });
}
}  // namespace driver

bool resizeWindow(Viewer& viewer, int width, int height) {
    ViewerConnection& c = *viewer.connection;
    if (!driver::usable(c) || viewer.window == 0 || width < 1 || height < 1) {
        return false;
    }
    driver::mark(viewer);
    XResizeWindow(c.display, viewer.window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(c.display, False);
    WindowGeometry resized;
    return driver::waitForGeometry(viewer,
                                   [&](const WindowGeometry& g) {
                                       resized = g;
                                       return g.width == width && g.height == height;
                                   }) &&
           driver::waitFor(viewer, viewer.options.timeoutSeconds,
                           [&] { return driver::framesCover(c, driver::onScreenPart(viewer, resized)); }) &&
           driver::settle(viewer);
}

bool closeWindow(Viewer& viewer) {
    ViewerConnection& c = *viewer.connection;
    if (!driver::usable(c) || viewer.window == 0) {
        return false;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = viewer.window;
    event.xclient.message_type = c.wmProtocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(c.wmDeleteWindow);
    event.xclient.data.l[1] = CurrentTime;
    c.lastError = 0;
    viewer.endExpected = true;
    const Status sent = XSendEvent(c.display, viewer.window, False, NoEventMask, &event);
    XSync(c.display, False);
    return sent != 0 && c.lastError == 0;
}

bool moveFocus(Viewer& viewer, bool toTheWindow) {
    ViewerConnection& c = *viewer.connection;
    if (!driver::usable(c) || viewer.window == 0) {
        return false;
    }
    const Window target = toTheWindow ? viewer.window : DefaultRootWindow(c.display);
    XSetInputFocus(c.display, target, RevertToPointerRoot, CurrentTime);
    XSync(c.display, False);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(c.display, &focus, &revert);
    return focus == target;
}

// Unmapped, the window goes as a window manager's iconify takes it; mapped again, it is exposed whole
// and the program draws it.
bool unmapAndMap(Viewer& viewer) {
    ViewerConnection& c = *viewer.connection;
    if (!driver::usable(c) || viewer.window == 0) {
        return false;
    }
    const auto mapState = [&] {
        XWindowAttributes attributes;
        return XGetWindowAttributes(c.display, viewer.window, &attributes) != 0 ? attributes.map_state : -1;
    };
    XUnmapWindow(c.display, viewer.window);
    XSync(c.display, False);
    if (!driver::waitFor(viewer, viewer.options.timeoutSeconds, [&] { return mapState() == IsUnmapped; })) {
        return false;
    }
    driver::mark(viewer);
    XMapWindow(c.display, viewer.window);
    XSync(c.display, False);
    WindowGeometry g;
    return driver::waitFor(
               viewer, viewer.options.timeoutSeconds,
               [&] { return mapState() == IsViewable && driver::geometryOf(c, viewer.window, g); }) &&
           driver::waitFor(viewer, viewer.options.timeoutSeconds,
                           [&] { return driver::framesCover(c, driver::onScreenPart(viewer, g)); }) &&
           driver::settle(viewer) && moveFocus(viewer, true);
}

// An Expose of the whole window, as the server sends when a window that covered it goes away.
bool exposeWindow(Viewer& viewer) {
    ViewerConnection& c = *viewer.connection;
    WindowGeometry g;
    if (!driver::usable(c) || viewer.window == 0 || !driver::geometryOf(c, viewer.window, g)) {
        return false;
    }
    driver::mark(viewer);
    XClearArea(c.display, viewer.window, 0, 0, 0, 0, True);
    XSync(c.display, False);
    return driver::waitFor(viewer, viewer.options.timeoutSeconds,
                           [&] { return driver::framesCover(c, driver::onScreenPart(viewer, g)); }) &&
           driver::settle(viewer);
}
