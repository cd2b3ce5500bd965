// The end-to-end driver's keyboard: keys pressed through XTest as a person would, with Shift where
// the server's keymap needs it, all at once or one at a time with the frame that answers each.
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <vector>

#include "harness/driver_connection.h"

namespace {
struct Stroke {
    Keysym key;
    KeyCode code;
    bool shifted;
};

// Every key resolved first, so that a key the keymap lacks sends nothing at all; empty then.
std::vector<Stroke> strokesFor(Display* display, const std::vector<Keysym>& keys, KeyCode shift) {
    std::vector<Stroke> strokes;
    for (const Keysym key : keys) {
        const KeyCode code = XKeysymToKeycode(display, key);
        if (code == 0) {
            return {};
        }
        if (XkbKeycodeToKeysym(display, code, 0, 0) == key) {
            strokes.push_back({key, code, false});
        } else if (XkbKeycodeToKeysym(display, code, 0, 1) == key && shift != 0) {
            strokes.push_back({key, code, true});
        } else {
            return {};
        }
    }
    return strokes;
}

// One press (and release), then the frame that answers it when one is to come.
bool strike(Viewer& viewer, KeyCode code, bool release, bool answered) {
    ViewerConnection& c = *viewer.connection;
    driver::mark(viewer);
    XTestFakeKeyEvent(c.display, code, True, CurrentTime);
    if (release) {
        XTestFakeKeyEvent(c.display, code, False, CurrentTime);
    }
    XSync(c.display, False);
    return !answered || waitForFrames(viewer, c.mark.framesBefore + 1, viewer.options.timeoutSeconds);
}
}  // namespace

bool pressKeys(Viewer& viewer, const std::vector<Keysym>& keys) {
    ViewerConnection& c = *viewer.connection;
    if (!driver::usable(c) || viewer.window == 0) {
        return false;
    }
    const KeyCode shift = XKeysymToKeycode(c.display, XK_Shift_L);
    const std::vector<Stroke> strokes = strokesFor(c.display, keys, shift);
    if (strokes.size() != keys.size()) {
        return false;
    }
    driver::mark(viewer);
    XSetInputFocus(c.display, viewer.window, RevertToPointerRoot, CurrentTime);
    for (const Stroke& s : strokes) {
        if (s.shifted) {
            XTestFakeKeyEvent(c.display, shift, True, CurrentTime);
        }
        XTestFakeKeyEvent(c.display, s.code, True, CurrentTime);
        XTestFakeKeyEvent(c.display, s.code, False, CurrentTime);
        if (s.shifted) {
            XTestFakeKeyEvent(c.display, shift, False, CurrentTime);
        }
    }
    XSync(c.display, False);
    return driver::usable(c);
}

bool typeKeys(Viewer& viewer, const std::vector<Keysym>& keys, const std::function<bool(Keysym)>& answered) {
    ViewerConnection& c = *viewer.connection;
    if (!driver::usable(c) || viewer.window == 0) {
        viewer.waitFailure = "no window to type into";
        return false;
    }
    const KeyCode shift = XKeysymToKeycode(c.display, XK_Shift_L);
    const std::vector<Stroke> strokes = strokesFor(c.display, keys, shift);
    if (strokes.size() != keys.size()) {
        viewer.waitFailure = "a key is missing from the X server's keymap";
        return false;
    }
    XSetInputFocus(c.display, viewer.window, RevertToPointerRoot, CurrentTime);
    for (const Stroke& s : strokes) {
        if (s.shifted && !strike(viewer, shift, false, answered(XK_Shift_L))) {
            return false;
        }
        if (!strike(viewer, s.code, true, answered(s.key))) {
            return false;
        }
        if (s.shifted) {
            XTestFakeKeyEvent(c.display, shift, False, CurrentTime);
        }
    }
    XSync(c.display, False);
    return driver::usable(c);
}
