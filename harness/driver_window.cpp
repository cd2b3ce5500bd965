// The end-to-end driver's window side: finding the program's window on the private server, reading
// its geometry, visual and title, and a window manager's doings (move, resize, close, expose).
#include "harness/driver_window.h"

#include <GL/glx.h>
#include <X11/Xutil.h>

#include <algorithm>

#include "harness/driver_connection.h"
#include "harness/reference.h"

namespace driver {
namespace {
std::string fetchName(Display* display, Window window) {
    char* name = nullptr;
    std::string title;
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
        title = name;
        XFree(name);
    }
    return title;
}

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
        for (unsigned int i = 0; i < count && found == 0; ++i) {
            if (!isViewable(display, children[i])) {
                continue;
            }
            const std::string name = fetchName(display, children[i]);
            if (name == title) {
                found = children[i];
            } else {
                otherTitle = name;
            }
        }
        if (children != nullptr) {
            XFree(children);
        }
    }
    return found;
}

bool fullyOnScreen(const WindowGeometry& g, int screenWidth, int screenHeight) {
    return g.x >= 0 && g.y >= 0 && g.x + g.width <= screenWidth && g.y + g.height <= screenHeight;
}

// Waits until `condition` holds for the window's geometry.
template <typename Condition>
bool waitForGeometry(Viewer& viewer, Condition condition) {
    return waitFor(viewer, viewer.options.timeoutSeconds, [&] {
        WindowGeometry g;
        return geometryOf(*viewer.connection, viewer.window, g) && condition(g);
    });
}

// The part of the window on the screen, in the window's own coordinates.
DamagedArea onScreenPart(const Viewer& viewer, const WindowGeometry& g) {
    const int left = std::max(0, -g.x), top = std::max(0, -g.y);
    const int right = std::min(g.width, viewer.options.screenWidth - g.x);
    const int bottom = std::min(g.height, viewer.options.screenHeight - g.y);
    return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

// Whether the frames since the last action, those that lie within `part`, together reach all of it:
// a frame drawn at the window's new size (which Xlib may put in bands).
bool framesCover(const ViewerConnection& c, const DamagedArea& part) {
    int left = part.x + part.width, top = part.y + part.height, right = part.x, bottom = part.y;
    for (std::size_t i = c.mark.framesBefore; i < c.areas.size(); ++i) {
        const DamagedArea& a = c.areas[i];
        if (a.x >= part.x && a.y >= part.y && a.x + a.width <= part.x + part.width &&
            a.y + a.height <= part.y + part.height) {
            left = std::min(left, a.x);
            top = std::min(top, a.y);
            right = std::max(right, a.x + a.width);
            bottom = std::max(bottom, a.y + a.height);
        }
    }
    return left == part.x && top == part.y && right == part.x + part.width && bottom == part.y + part.height;
}

// Moves the window where it shows a part the screen had not shown, and waits for the frame the
// program draws for it: the one that covers the whole window on the screen (the server's copy of
// what was shown before also counts as damage, but covers less).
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

// The window-finding part of start-up: fails at once when the program ends or shows its window
// under another title.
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
            return window != 0 || !otherTitle.empty();
        }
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
    viewer.window = 0;
    return false;
}

// GLUT may draw a new or resized window once or twice (for the ConfigureNotify, and again for an
// Expose that comes apart from it); how often is GLUT's, not the program's. So after the frame
// the driver waits for, it waits until no frame has come for options.quietSeconds, lest a late one
// be taken for the answer to the next key. The same wait follows a passing and a failing program.
bool settle(Viewer& viewer) {
    const ViewerConnection& c = *viewer.connection;
    const auto quiet = std::chrono::microseconds(static_cast<long long>(viewer.options.quietSeconds * 1e6));
    return waitFor(viewer, viewer.options.timeoutSeconds,
                   [&] { return c.frames.empty() || Clock::now() - c.frames.back() >= quiet; });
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

namespace driver {

bool geometryOf(ViewerConnection& c, Window window, WindowGeometry& geometry) {
    Window root = 0, child = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    c.lastError = 0;
    if (XGetGeometry(c.display, window, &root, &x, &y, &width, &height, &border, &depth) == 0) {
        return false;
    }
    if (XTranslateCoordinates(c.display, window, root, 0, 0, &x, &y, &child) == 0) {
        return false;
    }
    geometry = {x, y, static_cast<int>(width), static_cast<int>(height)};
    return c.lastError == 0;
}

bool waitForAnswer(Viewer& viewer) {
    ViewerConnection& c = *viewer.connection;
    if (!waitForFrames(viewer, c.mark.framesBefore + 1, viewer.options.timeoutSeconds)) {
        return false;
    }
    WindowGeometry g;
    if (!geometryOf(c, viewer.window, g)) {
        return true;
    }
    const DamagedArea part = onScreenPart(viewer, g);
    constexpr long longestImage = 4L << 20;  // pixels of 4 bytes in Xlib's 16 MiB request
    if (static_cast<long>(part.width) * part.height <= longestImage) {
        return true;
    }
    return waitFor(viewer, viewer.options.timeoutSeconds, [&] { return framesCover(c, part); });
}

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
}  // namespace driver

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
    XFree(info);
    return v;
}

std::string windowTitle(Viewer& viewer) {
    if (!driver::usable(*viewer.connection) || viewer.window == 0) {
        return {};
    }
    return driver::fetchName(viewer.connection->display, viewer.window);
}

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
