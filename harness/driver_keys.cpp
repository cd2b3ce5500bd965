// The end-to-end driver's keyboard: keys pressed through XTest as a person would, with Shift where
// the server's keymap needs it.
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <vector>

#include "harness/driver_connection.h"

bool pressKeys(Viewer& viewer, const std::vector<Keysym>& keys) {
    ViewerConnection& c = *viewer.connection;
    if (!driver::usable(c) || viewer.window == 0) {
        return false;
    }
    const KeyCode shift = XKeysymToKeycode(c.display, XK_Shift_L);
    // Resolve every key first, so that a key the keymap lacks sends nothing at all.
    struct Stroke {
        KeyCode code;
        bool shifted;
    };
    std::vector<Stroke> strokes;
    for (const Keysym key : keys) {
        const KeyCode code = XKeysymToKeycode(c.display, key);
        if (code == 0) {
            return false;
        }
        if (XkbKeycodeToKeysym(c.display, code, 0, 0) == key) {
            strokes.push_back({code, false});
        } else if (XkbKeycodeToKeysym(c.display, code, 0, 1) == key && shift != 0) {
            strokes.push_back({code, true});
        } else {
            return false;
        }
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
