// The end-to-end driver's readback: the program's frames as the Damage extension reports them, the
// waits for them, and the window's pixels read over the X protocol.
#include <algorithm>

#include "harness/driver/connection.h"
#include "harness/driver/readback.h"
#include "harness/driver/window.h"
#include "harness/picture/x_picture.h"

using driver::Clock;

namespace driver {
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
}  // namespace driver

const std::vector<Clock::time_point>& frameTimes(const Viewer& viewer) { return viewer.connection->frames; }

ActionMark lastAction(const Viewer& viewer) { return viewer.connection->mark; }

bool waitForFrames(Viewer& viewer, std::size_t count, double timeoutSeconds) {
    const ViewerConnection& c = *viewer.connection;
    return driver::waitFor(viewer, timeoutSeconds, [&] { return c.frames.size() >= count; });
}

bool waitUntilDrawn(Viewer& viewer) {
    const ViewerConnection& c = *viewer.connection;
    const auto quiet = std::chrono::microseconds(static_cast<long long>(viewer.options.quietSeconds * 1e6));
    return driver::waitFor(viewer, viewer.options.timeoutSeconds, [&] {
        return c.frames.size() > c.mark.framesBefore && Clock::now() - c.frames.back() >= quiet;
    });
}

Picture readPicture(Viewer& viewer) {
    Display* display = viewer.connection->display;
    WindowGeometry g;
    if (!driver::usable(*viewer.connection) || viewer.window == 0 ||
        !driver::geometryOf(*viewer.connection, viewer.window, g)) {
        return {};
    }
    // Only the part on the screen can be read.
    const int screenWidth = DisplayWidth(display, DefaultScreen(display));
    const int screenHeight = DisplayHeight(display, DefaultScreen(display));
    const int left = std::max(0, -g.x);
    const int top = std::max(0, -g.y);
    const int right = std::min(g.width, screenWidth - g.x);
    const int bottom = std::min(g.height, screenHeight - g.y);
    if (right <= left || bottom <= top) {
        return {};
    }
    Picture onScreen = readDrawable(display, viewer.window, left, top, right - left, bottom - top);
    if (onScreen.pixels.empty() || (left == 0 && top == 0 && right == g.width && bottom == g.height)) {
        return onScreen;
    }
    Picture picture{
        g.width,
        g.height,
        std::vector<Rgb>(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height), Rgb{}),
        left,
        top,
        right,
        bottom};
    for (int row = top; row < bottom; ++row) {
        std::copy_n(&onScreen.pixels[onScreen.indexOf(0, row - top)], onScreen.width,
                    &picture.pixels[picture.indexOf(left, row)]);
    }
    return picture;
}

Picture readPictureWhenDrawn(Viewer& viewer) {
    waitUntilDrawn(viewer);
    return readPicture(viewer);
}

Picture waitForPicture(Viewer& viewer, const std::function<bool(const Picture&)>& acceptable) {
    const double seconds = viewer.options.timeoutSeconds;
    const auto deadline = driver::deadlineAfter(seconds);
    for (;;) {
        Picture picture = readPicture(viewer);
        if (acceptable(picture)) {
            viewer.waitFailure.clear();
            return picture;
        }
        if (Clock::now() >= deadline) {
            viewer.waitFailure = driver::timedOut(seconds);
            return picture;
        }
        const std::size_t seen = viewer.connection->frames.size();
        if (!waitForFrames(viewer, seen + 1, std::max(0.0, driver::secondsUntil(deadline)))) {
            return picture;
        }
    }
}

bool samePicture(const Picture& a, const Picture& b) { return differingPixels(a, b) == 0; }

int differingPixels(const Picture& a, const Picture& b) {
    if (a.width != b.width || a.height != b.height) {
        return std::max(a.width * a.height, b.width * b.height);
    }
    int differing = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        const Rgb p = a.pixels[i], q = b.pixels[i];
        differing += (p.red != q.red || p.green != q.green || p.blue != q.blue) ? 1 : 0;
    }
    return differing;
}

bool allBlack(const Picture& picture) {
    return std::all_of(picture.pixels.begin(), picture.pixels.end(), [](Rgb p) { return p.isBlack(); });
}
