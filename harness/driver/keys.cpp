// The end-to-end driver's keyboard and mouse: keys pressed through XTest as a person would, with
// Shift where the server's keymap needs it, all at once or one at a time with the frame that answers
// each; one key's press or release alone, a key held while the server repeats it, and the pointer
// and its buttons.
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <vector>

#include "harness/driver/connection.h"
#include "harness/driver/readback.h"
#include "harness/driver/window.h"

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
    return !answered || driver::waitForAnswer(viewer);
}

bool ready(Viewer& viewer) { return driver::usable(*viewer.connection) && viewer.window != 0; }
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

bool sendKey(Viewer& viewer, Keysym key, bool press, bool answered) {
    ViewerConnection& c = *viewer.connection;
    if (!ready(viewer)) {
        viewer.waitFailure = "no window to type into";
        return false;
    }
    const KeyCode code = XKeysymToKeycode(c.display, key);
    if (code == 0 || XkbKeycodeToKeysym(c.display, code, 0, 0) != key) {
        viewer.waitFailure = "the key is not on the first level of the X server's keymap";
        return false;
    }
    XSetInputFocus(c.display, viewer.window, RevertToPointerRoot, CurrentTime);
    driver::mark(viewer);
    XTestFakeKeyEvent(c.display, code, press ? True : False, CurrentTime);
    XSync(c.display, False);
    return (!press || !answered || driver::waitForAnswer(viewer)) && driver::usable(c);
}

bool movePointer(Viewer& viewer, int x, int y) {
    ViewerConnection& c = *viewer.connection;
    WindowGeometry g;
    if (!ready(viewer) || !driver::geometryOf(c, viewer.window, g)) {
        return false;
    }
    XTestFakeMotionEvent(c.display, DefaultScreen(c.display), g.x + x, g.y + y, CurrentTime);
    XSync(c.display, False);
    return driver::usable(c);
}

bool sendButton(Viewer& viewer, int button, bool press) {
    ViewerConnection& c = *viewer.connection;
    if (!ready(viewer) || button < 1) {
        return false;
    }
    c.lastError = 0;
    XTestFakeButtonEvent(c.display, static_cast<unsigned>(button), press ? True : False, CurrentTime);
    XSync(c.display, False);
    return driver::usable(c) && c.lastError == 0;
}

bool setAutoRepeat(Viewer& viewer, int delayMilliseconds, int intervalMilliseconds) {
    ViewerConnection& c = *viewer.connection;
    if (!driver::usable(c) || delayMilliseconds < 1 || intervalMilliseconds < 1) {
        return false;
    }
    const Bool set = XkbSetAutoRepeatRate(c.display, XkbUseCoreKbd, static_cast<unsigned>(delayMilliseconds),
                                          static_cast<unsigned>(intervalMilliseconds));
    XSync(c.display, False);
    unsigned int delay = 0, interval = 0;
    XKeyboardState keyboard{};
    XGetKeyboardControl(c.display, &keyboard);
    return set && XkbGetAutoRepeatRate(c.display, XkbUseCoreKbd, &delay, &interval) &&
           delay == static_cast<unsigned>(delayMilliseconds) &&
           interval == static_cast<unsigned>(intervalMilliseconds) &&
           keyboard.global_auto_repeat == AutoRepeatModeOn;
}

// The driver's connection hears the key events sent to the program's window beside the program
// (any number of clients may select them), so it counts what the server delivered, repeats included.
// The key stays down until a frame has come after the repeats waited for, so that the program is seen
// to take repeats while the key is held (freeglut tells repeats apart only then); a program that
// answers none of them is given up on once the server has repeated the key five times as often again.
int holdKeyForRepeats(Viewer& viewer, Keysym key, int repeats) {
    ViewerConnection& c = *viewer.connection;
    if (!ready(viewer) || repeats < 1) {
        viewer.waitFailure = "no window to type into";
        return 0;
    }
    XSelectInput(c.display, viewer.window, KeyPressMask);
    driver::mark(viewer);
    const std::size_t before = c.framesBeforeKeyPress.size(), wanted = static_cast<std::size_t>(repeats) + 1;
    const auto delivered = [&] { return c.framesBeforeKeyPress.size() - before; };
    const auto answered = [&] {
        return delivered() >= wanted && c.frames.size() > c.framesBeforeKeyPress[before + wanted - 1];
    };
    const bool pressed = sendKey(viewer, key, true, false);
    const bool held = pressed &&
                      driver::waitFor(viewer, viewer.options.timeoutSeconds,
                                      [&] { return answered() || delivered() >= 6 * wanted; }) &&
                      answered();
    std::string why = viewer.waitFailure;
    if (why.empty()) {
        why = "the program drew no frame for the repeats: " + std::to_string(delivered()) +
              " presses delivered";
    }
    const bool released = sendKey(viewer, key, false, false);
    driver::pumpEvents(viewer, 0);
    XSelectInput(c.display, viewer.window, NoEventMask);
    XSync(c.display, False);
    viewer.waitFailure = held ? viewer.waitFailure : "the key was not repeated and answered: " + why;
    return held && released ? static_cast<int>(delivered()) : 0;
}
