// The end-to-end driver's X connection: opening it, its own X errors, its events (the Damage
// reports that are the program's frames) and the bounded waits on them. Errors are kept per
// connection through an Xlib extension hook on that connection alone, so nothing process-wide holds
// them; a lost X server ends no more than the waits on it.
#include "harness/driver/connection.h"

// The standard headers come before Xlibint.h, which defines min and max as macros.
#include <algorithm>
#include <cstdlib>

#include <X11/Xlibint.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <sys/wait.h>

namespace driver {
namespace {
// The driver's X requests may fail harmlessly (a window that just went away, a read outside the
// screen): each error is noted on its connection, and Xlib's handler, which ends the process,
// never sees it.
int noteXError(Display* display, xError* error, XExtCodes* codes, int* returned) {
    XEDataObject object{};
    object.display = display;
    XExtData* data = XFindOnExtensionList(XEHeadOfExtensionList(object), codes->extension);
    if (data == nullptr) {
        return 0;
    }
    reinterpret_cast<ViewerConnection*>(data->private_data)->lastError = error->errorCode;
    *returned = 0;
    return 1;
}

// The connection is the caller's: Xlib must not free it with the display.
int keepConnection(XExtData*) { return 0; }

bool noteErrorsOnConnection(ViewerConnection& c) {
    XExtCodes* codes = XAddExtension(c.display);
    // Xlib frees the record itself, with free(), when the display closes.
    auto* data =
        static_cast<XExtData*>(std::calloc(1, sizeof(XExtData)));  // NOLINT(cppcoreguidelines-no-malloc)
    if (codes == nullptr || data == nullptr) {
        std::free(data);  // NOLINT(cppcoreguidelines-no-malloc)
        return false;
    }
    data->number = codes->extension;
    data->free_private = keepConnection;
    data->private_data = reinterpret_cast<XPointer>(&c);
    XEDataObject object{};
    object.display = c.display;
    XAddToExtensionList(XEHeadOfExtensionList(object), data);
    XESetError(c.display, codes->extension, noteXError);
    return true;
}

// Xlib's default ends the process when the server goes away; here the waits report it instead.
// Xlib then sends nothing more on that connection, and its calls fail.
int quietIoError(Display*) { return 0; }
void noteLostServer(Display*, void* connection) { static_cast<ViewerConnection*>(connection)->lost = true; }

bool serverEnded(Viewer& viewer) {
    if (viewer.connection->lost) {
        return true;
    }
    siginfo_t info{};
    return viewer.server.pid > 0 &&
           waitid(P_PID, static_cast<id_t>(viewer.server.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == viewer.server.pid;
}

// Every top-level window is watched from its creation. With watchFromCreation the first is the
// program's; otherwise the program's is the one its title names, once it is found.
void noteCreatedWindow(Viewer& viewer, const XCreateWindowEvent& created) {
    ViewerConnection& c = *viewer.connection;
    if (created.parent != DefaultRootWindow(c.display)) {
        return;
    }
    // The window may be gone already (a reference drawing's, ended). Xlib hands an error met while
    // it reads events to the process-wide handler, but one met in a round trip to the connection's
    // own: so the request is followed by one.
    const Damage damage = XDamageCreate(c.display, created.window, XDamageReportRawRectangles);
    XSync(c.display, False);
    if (viewer.window == 0 && viewer.options.watchFromCreation) {
        viewer.window = created.window;
        c.damage = damage;
    } else {
        c.created.push_back({created.window, damage, {}, {}});
    }
}

void noteFrame(ViewerConnection& c, const XDamageNotifyEvent& damaged) {
    const DamagedArea area{damaged.area.x, damaged.area.y, damaged.area.width, damaged.area.height};
    if (damaged.damage == c.damage) {
        c.frames.push_back(Clock::now());
        c.areas.push_back(area);
        return;
    }
    for (WatchedWindow& w : c.created) {
        if (damaged.damage == w.damage) {
            w.frames.push_back(Clock::now());
            w.areas.push_back(area);
        }
    }
}
}  // namespace

std::string openConnection(ViewerConnection& c, const std::string& displayName) {
    XSetIOErrorHandler(quietIoError);
    c.display = XOpenDisplay(displayName.c_str());
    if (c.display == nullptr) {
        return "could not connect to Xvfb on " + displayName;
    }
    XSetIOErrorExitHandler(c.display, noteLostServer, &c);
    if (!noteErrorsOnConnection(c)) {
        return "cannot note the X errors of the connection to " + displayName;
    }
    int xtestEvent = 0, xtestError = 0, major = 0, minor = 0, damageError = 0;
    if (!XTestQueryExtension(c.display, &xtestEvent, &xtestError, &major, &minor) ||
        !XDamageQueryExtension(c.display, &c.damageEventBase, &damageError)) {
        return "Xvfb lacks the XTEST or DAMAGE extension";
    }
    c.wmProtocols = XInternAtom(c.display, "WM_PROTOCOLS", False);
    c.wmDeleteWindow = XInternAtom(c.display, "WM_DELETE_WINDOW", False);
    XSelectInput(c.display, DefaultRootWindow(c.display), SubstructureNotifyMask);
    XSync(c.display, False);
    return {};
}

void adoptWindow(Viewer& viewer, Window window) {
    ViewerConnection& c = *viewer.connection;
    viewer.window = window;
    for (WatchedWindow& w : c.created) {
        if (w.window == window) {
            c.damage = w.damage;
            c.frames = w.frames;
            c.areas = w.areas;
            return;
        }
    }
    c.damage = XDamageCreate(c.display, window, XDamageReportRawRectangles);
}

void closeConnection(ViewerConnection& c) {
    if (c.display != nullptr) {
        XCloseDisplay(c.display);
        c.display = nullptr;
    }
}

bool usable(const ViewerConnection& c) { return c.display != nullptr && !c.lost; }

Clock::time_point deadlineAfter(double seconds) {
    return Clock::now() + std::chrono::microseconds(static_cast<long long>(seconds * 1e6));
}

double secondsUntil(Clock::time_point deadline) {
    return std::chrono::duration<double>(deadline - Clock::now()).count();
}

std::string timedOut(double seconds) {
    std::ostringstream text;
    text << "timed out after " << seconds << " s";
    return text.str();
}

// A frame is a whole damage report: the last of its rectangles.
void pumpEvents(Viewer& viewer, double seconds) {
    ViewerConnection& c = *viewer.connection;
    if (!usable(c)) {
        return;
    }
    if (XPending(c.display) == 0 && seconds > 0) {
        pollfd fd{ConnectionNumber(c.display), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(seconds * 1000) + 1);
    }
    while (usable(c) && XPending(c.display) > 0) {
        XEvent event;
        XNextEvent(c.display, &event);
        if (event.type == c.damageEventBase + XDamageNotify) {
            const auto& damaged = reinterpret_cast<const XDamageNotifyEvent&>(event);
            if (!damaged.more) {
                noteFrame(c, damaged);
            }
        } else if (event.type == CreateNotify) {
            noteCreatedWindow(viewer, event.xcreatewindow);
        } else if (event.type == KeyPress && event.xkey.window == viewer.window) {
            c.framesBeforeKeyPress.push_back(c.frames.size());
        }
    }
}

void mark(Viewer& viewer) {
    ViewerConnection& c = *viewer.connection;
    XSync(c.display, False);
    pumpEvents(viewer, 0);
    c.mark = {Clock::now(), c.frames.size()};
}

std::string hopeless(Viewer& viewer) {
    if (serverEnded(viewer)) {
        return "the X server ended";
    }
    if (!isRunning(viewer)) {
        return "the viewer ended: " + describe(viewer.status);
    }
    return {};
}
}  // namespace driver
