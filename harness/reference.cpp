// The reference drawing run as a second client of the viewer's X server: its window is the first
// top-level window created after it starts, its first frame the first damage reported on it.
#include "harness/reference.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "harness/driver.h"
#include "harness/x_picture.h"

#ifndef QUORVANE_REFERENCE
// This name is used only when the build defines no QUORVANE_REFERENCE of its own.
#define QUORVANE_REFERENCE "quorvane_reference"
#endif

namespace {
using Clock = std::chrono::steady_clock;

// Hexadecimal floats lose no bits, so the strtof in the reference program reads back the very same
// float: 0.1f travels as 0x1.99999ap-4. A rounded decimal could shift a line enough to change
// pixels.
std::string exactly(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%a", static_cast<double>(value));
    return text;
}

// The values are joined in the order of model::valueFields, the same list by which the reference
// program parses them, so reordering that list keeps both sides in step.
std::vector<std::string> argumentsFor(const ReferenceRequest& r, int screenWidth) {
    std::string values;
    for (const model::ValueField& f : model::valueFields) {
        values += (values.empty() ? "" : ",") + exactly(r.values.*f.field);
    }
    // The window goes against the right edge of the screen: 500 wide on a 1280 screen gives x =
    // 780. A window wider than the screen gets 0, because the reference program ignores a negative
    // position.
    return {"--size",    std::to_string(r.width) + "x" + std::to_string(r.height),
            "--at",      std::to_string(std::max(0, screenWidth - r.width)) + ",0",
            "--values",  values,
            "--stipple", std::to_string(r.pattern) + "," + std::to_string(r.factor)};
}

struct ClosedDisplay {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
}  // namespace

Picture drawReference(const std::string& displayName, const ReferenceRequest& request, double timeoutSeconds,
                      std::string* failure) {
    std::string why;
    // Every failure goes through here: the caller gets a picture without pixels, and the reason
    // only if it passed somewhere to put it.
    const auto fail = [&](const std::string& reason) {
        if (failure != nullptr) {
            *failure = "the reference drawing: " + reason;
        }
        return Picture{};
    };
    const std::unique_ptr<Display, ClosedDisplay> display(XOpenDisplay(displayName.c_str()));
    if (!display) {
        return fail("cannot connect to " + displayName);
    }
    Display* d = display.get();
    int damageEvent = 0, damageError = 0;
    if (!XDamageQueryExtension(d, &damageEvent, &damageError)) {
        return fail("the X server lacks DAMAGE");
    }
    // Root window events are selected, and the request synced, before the program starts;
    // otherwise its window could be created unseen and the loop below would wait until the
    // deadline.
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XSync(d, False);

    ViewerOptions options;
    options.program = QUORVANE_REFERENCE;
    options.arguments = argumentsFor(request, DisplayWidth(d, DefaultScreen(d)));
    options.startDisplay = false;
    options.waitForWindow = false;
    options.setEnvironment = {{"DISPLAY", displayName}};
    Viewer reference(options);
    if (!reference.ok()) {
        return fail(reference.failure);
    }
    const auto deadline = Clock::now() + std::chrono::duration<double>(timeoutSeconds);
    Window window = 0;
    while (Clock::now() < deadline) {
        if (!isRunning(reference)) {
            return fail("ended: " + describe(reference.status) + "\n" + capturedStderr(reference));
        }
        // XPending also flushes queued requests, such as the XDamageCreate below. The wait is at
        // most 10 ms, so the deadline and the program's end are still noticed when no events come.
        if (XPending(d) == 0) {
            pollfd fd{ConnectionNumber(d), POLLIN, 0};
            poll(&fd, 1, 10);
            continue;
        }
        XEvent event;
        XNextEvent(d, &event);
        if (event.type == CreateNotify && window == 0 && event.xcreatewindow.parent == DefaultRootWindow(d)) {
            window = event.xcreatewindow.window;
            // Raw rectangles are reported for each drawing without the damage having to be
            // subtracted first, so a later frame is still announced if the first read yields
            // nothing.
            XDamageCreate(d, window, XDamageReportRawRectangles);
        } else if (window != 0 && event.type == damageEvent + XDamageNotify &&
                   reinterpret_cast<const XDamageNotifyEvent&>(event).drawable == window &&
                   !reinterpret_cast<const XDamageNotifyEvent&>(event).more) {
            // The last event of a report has `more` unset, so the window is read once per report,
            // and whole rather than by the damaged rectangle. An empty read is no failure: the
            // loop waits for the next damage.
            Picture picture = readDrawable(d, window, 0, 0, request.width, request.height);
            if (!picture.pixels.empty()) {
                return picture;
            }
        }
    }
    return fail("no frame within " + std::to_string(timeoutSeconds) + " s");
}
