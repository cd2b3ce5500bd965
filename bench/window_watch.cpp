// Xlib, DAMAGE and XTest behind the watch. X errors (a window that went away, an unmapped window
// read) are never fatal, so a misbehaving program cannot end the benchmark.
#include "window_watch.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <algorithm>

#include "support/x_picture.h"

namespace {
// One WindowWatch holds all the state of one Xlib connection. openWatch has to come first, because
// it sets the display, the DAMAGE event base and the root selection the rest depends on.
// handleEvents then passes queued events to handleEvent, which updates the window id, geometry,
// flags and frame count. The other functions use that state as of the last call to handleEvents,
// so a caller must keep calling it to see what a key, a move or a close request brought about.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

// Raw rectangles are reported as damage happens; the other report levels stay quiet about damage
// already recorded until it is subtracted, which nothing here does.
void startWatchingWindow(WindowWatch& watch, const XCreateWindowEvent& created) {
    watch.window = created.window;
    watch.x = created.x;
    watch.y = created.y;
    watch.width = created.width;
    watch.height = created.height;
    watch.damage = XDamageCreate(watch.display, created.window, XDamageReportRawRectangles);
    // Frames drawn before the server has the damage request go uncounted, so it is sent at once.
    XFlush(watch.display);
}

void handleEvent(WindowWatch& watch, const XEvent& event, Clock::time_point at) {
    // Extension event numbers start at a base learned at run time, so this one cannot be a case
    // label below.
    if (event.type == watch.damageEventBase + XDamageNotify) {
        const auto& damaged = reinterpret_cast<const XDamageNotifyEvent&>(event);
        // `more` is set while further rectangles of the same run follow: a run of three arrives as
        // 1, 1, 0 and counts as one frame.
        if (damaged.damage == watch.damage && !damaged.more) {
            ++watch.framesSeen;
            watch.lastFrameAt = at;
        }
        return;
    }
    switch (event.type) {
        case CreateNotify:
            // The first top-level window wins. The id is kept even after its destruction, so later
            // windows never replace it.
            if (watch.window == 0 && event.xcreatewindow.parent == watch.root) {
                startWatchingWindow(watch, event.xcreatewindow);
            }
            break;
        case MapNotify:
            // Latched, so that an event for another window cannot clear it; `destroyed` works the
            // same way.
            watch.mapped = watch.mapped || event.xmap.window == watch.window;
            break;
        case ConfigureNotify:
            if (event.xconfigure.window == watch.window) {
                watch.x = event.xconfigure.x;
                watch.y = event.xconfigure.y;
                watch.width = event.xconfigure.width;
                watch.height = event.xconfigure.height;
            }
            break;
        case DestroyNotify:
            watch.destroyed = watch.destroyed || event.xdestroywindow.window == watch.window;
            break;
        default:
            break;
    }
}

// The cast drops fractions, so the added 1 turns 0.4 ms left into a 1 ms wait instead of a busy
// loop. Clamping at 0 matters because poll takes a negative timeout as endless: 5 ms late gives
// -4, then 0.
int millisecondsUntil(Clock::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left + 1, 0, 1000000));
}
}  // namespace

bool openWatch(WindowWatch& watch, const std::string& displayName, std::string& error) {
    // The handler is process-wide and replaces Xlib's default, which prints the error and exits.
    XSetErrorHandler(ignoreXError);
    watch.display = XOpenDisplay(displayName.c_str());
    if (watch.display == nullptr) {
        error = "cannot open display " + displayName;
        return false;
    }
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(watch.display, &eventBase, &errorBase, &major, &minor)) {
        error = "the X server has no XTEST";
        return false;
    }
    if (!XDamageQueryExtension(watch.display, &watch.damageEventBase, &errorBase)) {
        error = "the X server has no DAMAGE";
        return false;
    }
    watch.root = DefaultRootWindow(watch.display);
    watch.screenWidth = DisplayWidth(watch.display, DefaultScreen(watch.display));
    watch.screenHeight = DisplayHeight(watch.display, DefaultScreen(watch.display));
    XSelectInput(watch.display, watch.root, SubstructureNotifyMask);
    // The round trip ensures the root selection is in force on return, so a program started
    // afterwards cannot create its window unseen.
    XSync(watch.display, False);
    return true;
}

// Also serves after a failed openWatch, which leaves the display null or, when an extension was
// missing, still open.
void closeWatch(WindowWatch& watch) {
    if (watch.display != nullptr) {
        XCloseDisplay(watch.display);
    }
    watch = {};
}

void handleEvents(WindowWatch& watch, Clock::time_point until) {
    // Events may already sit in Xlib's own queue, where poll on the socket would not notice them.
    // There is one wait at most, so the call can return well before `until`.
    if (XPending(watch.display) == 0) {
        pollfd connection{ConnectionNumber(watch.display), POLLIN, 0};
        poll(&connection, 1, millisecondsUntil(until));
    }
    while (XPending(watch.display) > 0) {
        XEvent event;
        XNextEvent(watch.display, &event);
        handleEvent(watch, event, Clock::now());
    }
}

std::string windowTitle(WindowWatch& watch) {
    char* name = nullptr;
    if (watch.window == 0 || XFetchName(watch.display, watch.window, &name) == 0 || name == nullptr) {
        return {};
    }
    std::string title = name;
    XFree(name);
    return title;
}

void focusWindow(WindowWatch& watch) {
    // The server refuses focus to a window that is not viewable, and the error is swallowed, so
    // call this once the window is mapped.
    XSetInputFocus(watch.display, watch.window, RevertToPointerRoot, CurrentTime);
    XFlush(watch.display);
}

Picture readWindow(WindowWatch& watch) {
    // Only the part of the window that lies on the screen can be read.
    const int left = std::max(0, -watch.x), top = std::max(0, -watch.y);
    // On a 1280-pixel screen, a 200-pixel window at x = 1200 gives right = 80, and one at x = -1
    // gives left = 1 and right = 200.
    const int right = std::min(watch.width, watch.screenWidth - watch.x);
    const int bottom = std::min(watch.height, watch.screenHeight - watch.y);
    if (!watch.mapped || watch.destroyed || right <= left || bottom <= top) {
        return {};
    }
    const Picture onScreen = readDrawable(watch.display, watch.window, left, top, right - left, bottom - top);
    if (onScreen.pixels.empty()) {
        return {};
    }
    Picture picture{watch.width, watch.height,
                    std::vector<Rgb>(static_cast<std::size_t>(watch.width) * watch.height, Rgb{0, 0, 0})};
    for (int row = top; row < bottom; ++row) {
        // Source rows count from the visible part, target rows from the whole window: with left
        // and top 1, source row 0 lands in row 1 from column 1.
        std::copy_n(&onScreen.pixels[static_cast<std::size_t>(row - top) * onScreen.width], onScreen.width,
                    &picture.pixels[static_cast<std::size_t>(row) * watch.width + left]);
    }
    return picture;
}

void queueKey(WindowWatch& watch, char key) {
    // No Shift is held, so a capital is typed as its unshifted key.
    const KeyCode code = XKeysymToKeycode(watch.display, static_cast<KeySym>(key));
    XTestFakeKeyEvent(watch.display, code, True, CurrentTime);
    XTestFakeKeyEvent(watch.display, code, False, CurrentTime);
}

void flushWatch(WindowWatch& watch) { XFlush(watch.display); }

void askWindowToClose(WindowWatch& watch) {
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = watch.window;
    message.xclient.message_type = XInternAtom(watch.display, "WM_PROTOCOLS", False);
    message.xclient.format = 32;
    // Format 32 data is passed as longs, whatever the size of a long.
    message.xclient.data.l[0] = static_cast<long>(XInternAtom(watch.display, "WM_DELETE_WINDOW", False));
    message.xclient.data.l[1] = CurrentTime;
    XSendEvent(watch.display, watch.window, False, NoEventMask, &message);
    XFlush(watch.display);
}
