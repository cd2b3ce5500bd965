// The end-to-end driver's window: finding the program's window on the private server, and reading
// its geometry, visual and title, the server's other top-level windows and the screen's density.
#include "harness/driver/window.h"

#include <GL/glx.h>
#include <X11/Xutil.h>

#include <algorithm>

#include "harness/driver/connection.h"

namespace driver {
namespace {
// Returns an empty string both for a window with no name set and for one whose name is empty. The
// name is copied because Xlib allocates the buffer, which has to go back through XFree.
std::string fetchName(Display* display, Window window) {
    char* name = nullptr;
    std::string title;
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
        title = name;
        XFree(name);
    }
    return title;
}

// A window that is mapped but has an unmapped ancestor does not count, and neither does one whose
// attributes cannot be read.
bool isViewable(Display* display, Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

// The viewable top-level window titled `title`, or 0. On the private server every top-level window
// is the program's, so another viewable one is the program's window under the wrong title, which
// `otherTitle` is then set to.
Window findViewableWindow(Display* display, const std::string& title, std::string& otherTitle) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
        // XQueryTree lists children from the bottom of the stacking order up, so the lowest
        // viewable match wins and ends the scan.
        for (unsigned int i = 0; i < count && found == 0; ++i) {
            if (!isViewable(display, children[i])) {
                continue;
            }
            const std::string name = fetchName(display, children[i]);
            if (name == title) {
                found = children[i];
            } else {
                // A viewable window with no name leaves this empty, which findWindow takes as
                // nothing seen yet and goes on waiting.
                otherTitle = name;
            }
        }
        // With no children the list may come back null, even though the query succeeded.
        if (children != nullptr) {
            XFree(children);
        }
    }
    return found;
}
}  // namespace

bool geometryOf(ViewerConnection& c, Window window, WindowGeometry& geometry) {
    Window root = 0, child = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    // Cleared so that the check at the end concerns just the requests made here.
    c.lastError = 0;
    if (XGetGeometry(c.display, window, &root, &x, &y, &width, &height, &border, &depth) == 0) {
        return false;
    }
    // XGetGeometry gives the position relative to the parent, which need not be the root.
    // Translating the window's own origin replaces x and y with root coordinates, inside any
    // border.
    if (XTranslateCoordinates(c.display, window, root, 0, 0, &x, &y, &child) == 0) {
        return false;
    }
    geometry = {x, y, static_cast<int>(width), static_cast<int>(height)};
    return c.lastError == 0;
}

// Example: a 300x200 window at (-50, 700) on a 1024x768 screen gives left 50, top 0, right
// min(300, 1074) = 300 and bottom min(200, 68) = 68, so {50, 0, 250, 68}. A window wholly off the
// screen gets a zero width or height, not a negative one.
DamagedArea onScreenPart(const Viewer& viewer, const WindowGeometry& g) {
    const int left = std::max(0, -g.x), top = std::max(0, -g.y);
    const int right = std::min(g.width, viewer.options.screenWidth - g.x);
    const int bottom = std::min(g.height, viewer.options.screenHeight - g.y);
    return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

bool findWindow(Viewer& viewer) {
    ViewerConnection& c = *viewer.connection;
    const std::string& title = viewer.options.windowTitle;
    std::string otherTitle;
    const bool found = waitFor(viewer, viewer.options.timeoutSeconds, [&] {
        if (!viewer.options.watchFromCreation) {
            const Window window = findViewableWindow(c.display, title, otherTitle);
            if (window != 0) {
                adoptWindow(viewer, window);
            }
            // A wrong title ends the wait too, so that the failure is reported without sitting out
            // the timeout.
            return window != 0 || !otherTitle.empty();
        }
        // Here the window is already recorded in viewer.window, and the wait looks at its map
        // state alone; the title is compared afterwards.
        return viewer.window != 0 && isViewable(c.display, viewer.window);
    });
    if (found && viewer.options.watchFromCreation && fetchName(c.display, viewer.window) != title) {
        otherTitle = fetchName(c.display, viewer.window);
    }
    if (found && otherTitle.empty()) {
        return true;
    }
    viewer.failure = found ? "the program's window is titled \"" + otherTitle + "\", not \"" + title + "\""
                           : "no viewable window titled \"" + title + "\": " + viewer.waitFailure;
    // Zero is what windowGeometry and windowTitle test for, so after a failure they return their
    // empty results.
    viewer.window = 0;
    return false;
}
}  // namespace driver

// Without a usable connection or a window, the result is a default-constructed WindowGeometry.
WindowGeometry windowGeometry(Viewer& viewer) {
    WindowGeometry geometry;
    if (driver::usable(*viewer.connection) && viewer.window != 0) {
        driver::geometryOf(*viewer.connection, viewer.window, geometry);
    }
    return geometry;
}

WindowVisual windowVisual(Viewer& viewer) {
    WindowVisual v;
    Display* display = viewer.connection->display;
    XWindowAttributes attributes;
    if (!driver::usable(*viewer.connection) ||
        XGetWindowAttributes(display, viewer.window, &attributes) == 0) {
        return v;
    }
    // glXGetConfig needs an XVisualInfo, but the attributes hold just a Visual pointer, so the
    // visual is looked up again by its ID, the one field VisualIDMask makes the search compare.
    XVisualInfo wanted{};
    wanted.visualid = XVisualIDFromVisual(attributes.visual);
    int count = 0;
    XVisualInfo* info = XGetVisualInfo(display, VisualIDMask, &wanted, &count);
    if (info == nullptr || count < 1) {
        return v;
    }
    v.visualId = info->visualid;
    v.depth = info->depth;
    v.trueColor = info->c_class == TrueColor;
    // glXGetConfig returns 0 for success. A visual without GL support answers GLX_USE_GL but fails
    // the other attributes, which therefore read as 0 or false.
    auto get = [&](int attribute) {
        int value = 0;
        return glXGetConfig(display, info, attribute, &value) == 0 ? value : 0;
    };
    v.glCapable = get(GLX_USE_GL) != 0;
    v.rgba = get(GLX_RGBA) != 0;
    v.doubleBuffered = get(GLX_DOUBLEBUFFER) != 0;
    v.stereo = get(GLX_STEREO) != 0;
    v.redBits = get(GLX_RED_SIZE);
    v.greenBits = get(GLX_GREEN_SIZE);
    v.blueBits = get(GLX_BLUE_SIZE);
    v.alphaBits = get(GLX_ALPHA_SIZE);
    v.depthBits = get(GLX_DEPTH_SIZE);
    v.stencilBits = get(GLX_STENCIL_SIZE);
    v.accumRedBits = get(GLX_ACCUM_RED_SIZE);
    v.accumGreenBits = get(GLX_ACCUM_GREEN_SIZE);
    v.accumBlueBits = get(GLX_ACCUM_BLUE_SIZE);
    v.accumAlphaBits = get(GLX_ACCUM_ALPHA_SIZE);
    v.auxBuffers = get(GLX_AUX_BUFFERS);
    // Freed last, because each get call above still reads info.
    XFree(info);
    return v;
}

std::string windowTitle(Viewer& viewer) {
    if (!driver::usable(*viewer.connection) || viewer.window == 0) {
        return {};
    }
    return driver::fetchName(viewer.connection->display, viewer.window);
}

// Horizontal density only: 1920 pixels over 508 mm gives 1920 * 25.4 / 508 = 96. A screen that
// reports no physical width gives 0, which also avoids dividing by zero.
double screenDpi(Viewer& viewer) {
    if (!driver::usable(*viewer.connection)) {
        return 0;
    }
    Display* display = viewer.connection->display;
    const int screen = DefaultScreen(display);
    const int millimetres = DisplayWidthMM(display, screen);
    return millimetres > 0 ? DisplayWidth(display, screen) * 25.4 / millimetres : 0;
}

// Unlike findViewableWindow, this keeps unmapped windows and records for each whether it is
// viewable. The order is the server's stacking order, bottom first.
std::vector<TopLevelWindow> topLevelWindows(Viewer& viewer) {
    std::vector<TopLevelWindow> windows;
    Display* display = viewer.connection->display;
    if (!driver::usable(*viewer.connection)) {
        return windows;
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count; ++i) {
            windows.push_back({children[i], driver::fetchName(display, children[i]),
                               driver::isViewable(display, children[i])});
        }
        if (children != nullptr) {
            XFree(children);
        }
    }
    return windows;
}
