// The contract tests' own X connection: title watch, every key typed.
#include "harness/contract/outside_x.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <vector>

OwnConnection openOwnConnection(const Viewer& viewer) {
    return {XOpenDisplay(viewer.server.name.c_str()), XCloseDisplay};
}

TitleWatch::TitleWatch(const Viewer& viewer) : connection(openOwnConnection(viewer)), window(viewer.window) {
    if (connection) {
        XSelectInput(connection.get(), window, PropertyChangeMask);
        XSync(connection.get(), False);
    }
}

int TitleWatch::changes() {
    Display* d = connection.get();
    if (d == nullptr) {
        return -1;
    }
    const Atom titles[] = {XA_WM_NAME, XInternAtom(d, "_NET_WM_NAME", False)};
    XSync(d, False);
    int count = 0;
    XEvent event;
    while (XCheckTypedWindowEvent(d, window, PropertyNotify, &event)) {
        count += std::count(std::begin(titles), std::end(titles), event.xproperty.atom) > 0 ? 1 : 0;
    }
    return count;
}

namespace {
// Every keysym whose key GLUT reports: the characters and the special keys.
std::vector<KeySym> everyKeysym() {
    std::vector<KeySym> keys;
    for (KeySym k = 0x20; k <= 0x7e; ++k) {
        keys.push_back(k);
    }
    for (KeySym k = 0x1000080; k <= 0x100009f; ++k) {  // U+0080 to U+009F: no Latin-1 keysym has them
        keys.push_back(k);
    }
    for (KeySym k = 0xa0; k <= 0xff; ++k) {
        keys.push_back(k);
    }
    for (KeySym k = XK_F1; k <= XK_F12; ++k) {
        keys.push_back(k);
    }
    const KeySym more[] = {XK_Return,   XK_Tab,       XK_BackSpace, XK_Escape,  XK_Delete,    XK_Left,
                           XK_Up,       XK_Right,     XK_Down,      XK_Prior,   XK_Next,      XK_Home,
                           XK_End,      XK_Insert,    XK_Begin,     XK_KP_Left, XK_KP_Up,     XK_KP_Right,
                           XK_KP_Down,  XK_KP_Prior,  XK_KP_Next,   XK_KP_Home, XK_KP_End,    XK_KP_Insert,
                           XK_KP_Begin, XK_KP_Delete, XK_Shift_L,   XK_Shift_R, XK_Control_L, XK_Control_R,
                           XK_Alt_L,    XK_Alt_R,     XK_Super_L,   XK_Super_R};
    keys.insert(keys.end(), std::begin(more), std::end(more));
    return keys;
}

// Keys whose press changes the keyboard's own state for the keys after it, or acts on the server:
// the locks, the group and level latches and locks, the pointer and AccessX keys, the server's
// own (Terminate_Server, the VT switches, the grab breakers). A round leaves them out, so that each
// key of a round is typed under the combination it names.
bool changesTheKeyboardOrTheServer(KeySym k) {
    const KeySym locks[] = {XK_Caps_Lock, XK_Shift_Lock, XK_Num_Lock, XK_Scroll_Lock, XK_Mode_switch};
    return std::find(std::begin(locks), std::end(locks), k) != std::end(locks) ||
           (k >= 0xfe01 && k <= 0xfe1f) ||        // ISO_Lock to ISO_Last_Group_Lock and the latches
           (k >= 0xfed0 && k <= 0xfeff) ||        // First_Virtual_Screen to Pointer_* and AccessX
           (k >= 0x1008fe01 && k <= 0x1008fe2f);  // XF86Switch_VT_1 to XF86LogGrabInfo
}

// The keycodes of the server's keymap whose keysyms (every level) `wanted` takes.
std::vector<KeyCode> keycodesWhere(Display* d, const std::function<bool(const KeySym*, int)>& wanted) {
    int low = 0, high = 0, perCode = 0;
    XDisplayKeycodes(d, &low, &high);
    KeySym* map = XGetKeyboardMapping(d, static_cast<KeyCode>(low), high - low + 1, &perCode);
    std::vector<KeyCode> codes;
    for (int code = low; code <= high && map != nullptr; ++code) {
        if (wanted(map + static_cast<std::ptrdiff_t>(code - low) * perCode, perCode)) {
            codes.push_back(static_cast<KeyCode>(code));
        }
    }
    if (map != nullptr) {
        XFree(map);
    }
    return codes;
}

// Every keycode of the keymap that sends a keysym unshifted but for those that change the
// keyboard or the server: the keys a keyboard gives besides those GLUT reports.
std::vector<KeyCode> everyOtherKeycode(Display* d) {
    return keycodesWhere(d, [](const KeySym* syms, int) {
        return syms[0] != NoSymbol && !changesTheKeyboardOrTheServer(syms[0]);
    });
}

std::vector<KeyCode> spareKeycodes(Display* d) {
    return keycodesWhere(d, [](const KeySym* syms, int perCode) {
        return std::all_of(syms, syms + perCode, [](KeySym s) { return s == NoSymbol; });
    });
}

// A modifier as a person uses it: held (Shift, Control, Alt) or locked by one press (the locks).
struct ModifierKey {
    KeyCode code;
    bool lock;
};

void key(Display* d, KeyCode code) {
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
}

void setModifiers(Display* d, const std::vector<ModifierKey>& modifiers, bool on) {
    for (const ModifierKey& m : modifiers) {
        if (m.lock) {
            key(d, m.code);
        } else {
            XTestFakeKeyEvent(d, m.code, on ? True : False, CurrentTime);
        }
    }
}

// Shift, Control, Alt, Caps Lock and Num Lock, in the order of the combinations' bits; empty, with
// viewer.waitFailure, when the keymap lacks one.
std::vector<ModifierKey> modifierKeys(Display* d, Viewer& viewer) {
    std::vector<ModifierKey> all;
    for (const KeySym m : {KeySym{XK_Shift_L}, KeySym{XK_Control_L}, KeySym{XK_Alt_L}, KeySym{XK_Caps_Lock},
                           KeySym{XK_Num_Lock}}) {
        const KeyCode code = XKeysymToKeycode(d, m);
        if (code == 0) {
            viewer.waitFailure = std::string("no ") + XKeysymToString(m) + " in the keymap";
            return {};
        }
        all.push_back({code, m == XK_Caps_Lock || m == XK_Num_Lock});
    }
    return all;
}

std::vector<ModifierKey> modifiersOf(const std::vector<ModifierKey>& all, unsigned combination) {
    std::vector<ModifierKey> held;
    for (std::size_t m = 0; m < all.size(); ++m) {
        if ((combination >> m & 1U) != 0) {
            held.push_back(all[m]);
        }
    }
    return held;
}

OwnConnection xtestConnection(Viewer& viewer) {
    OwnConnection connection = openOwnConnection(viewer);
    int event = 0, error = 0, major = 0, minor = 0;
    if (!connection || !XTestQueryExtension(connection.get(), &event, &error, &major, &minor)) {
        viewer.waitFailure = "no X connection with XTest";
        return {nullptr, XCloseDisplay};
    }
    return connection;
}
}  // namespace

namespace {
// Types the keys in rounds of the keymap's keycodes (the keys the keymap lacks remapped onto the
// spare ones), each round under each of the combinations (bit i for modifierKeys' i-th) but the
// keys `leftOut` takes under it, then lets the program take them all and calls `afterRound` with
// the combination and the keys in the order typed; stops when it returns false. Without
// `afterRound`, the program takes a round's keys once, after all its combinations.
std::size_t typeRounds(Viewer& viewer, const std::vector<unsigned>& combinations,
                       const AfterRound& afterRound, const LeftOut& leftOut) {
    const OwnConnection connection = xtestConnection(viewer);
    Display* d = connection.get();
    const std::vector<ModifierKey> all = d == nullptr ? std::vector<ModifierKey>{} : modifierKeys(d, viewer);
    if (all.empty()) {
        return 0;
    }

    // The keycodes the keymap has for the keys and every other key it sends, then the keys it lacks
    // in rounds of the spare keycodes.
    std::set<KeyCode> mapped;
    std::vector<KeySym> missing;
    for (const KeySym k : everyKeysym()) {
        const KeyCode code = XKeysymToKeycode(d, k);
        // A key typed plain or with Shift (not one only AltGr's third level gives).
        if (code != 0 && (XkbKeycodeToKeysym(d, code, 0, 0) == k || XkbKeycodeToKeysym(d, code, 0, 1) == k)) {
            mapped.insert(code);
        } else {
            missing.push_back(k);
        }
    }
    for (const KeyCode code : everyOtherKeycode(d)) {
        mapped.insert(code);
    }
    const std::vector<KeyCode> spare = spareKeycodes(d);
    if (!missing.empty() && spare.empty()) {
        viewer.waitFailure = "no spare keycode to remap";
        return 0;
    }
    std::vector<std::vector<KeyCode>> rounds = {{mapped.begin(), mapped.end()}};
    std::vector<std::vector<KeySym>> roundKeysyms(1);
    for (const KeyCode code : mapped) {
        roundKeysyms[0].push_back(XkbKeycodeToKeysym(d, code, 0, 0));
    }
    for (std::size_t first = 0; first < missing.size(); first += spare.size()) {
        const std::size_t count = std::min(spare.size(), missing.size() - first);
        rounds.emplace_back(spare.begin(), spare.begin() + static_cast<std::ptrdiff_t>(count));
        const auto from = missing.begin() + static_cast<std::ptrdiff_t>(first);
        roundKeysyms.emplace_back(from, from + static_cast<std::ptrdiff_t>(count));
    }
    std::size_t presses = 0;
    for (std::size_t r = 0; r < rounds.size(); ++r) {
        for (std::size_t i = 0; r > 0 && i < rounds[r].size(); ++i) {
            KeySym sym = missing[(r - 1) * spare.size() + i];
            XChangeKeyboardMapping(d, rounds[r][i], 1, &sym, 1);
        }
        for (const unsigned combination : combinations) {
            const std::vector<ModifierKey> held = modifiersOf(all, combination);
            setModifiers(d, held, true);
            std::vector<TypedKey> typed;
            for (std::size_t i = 0; i < rounds[r].size(); ++i) {
                const KeyCode code = rounds[r][i];
                // A modifier's own key, pressed and released, would let go of it for the keys after.
                if (std::none_of(held.begin(), held.end(),
                                 [&](const ModifierKey& m) { return m.code == code; }) &&
                    !(leftOut && leftOut(roundKeysyms[r][i], combination))) {
                    key(d, code);
                    typed.push_back({code, roundKeysyms[r][i]});
                    ++presses;
                }
            }
            setModifiers(d, held, false);
            if (afterRound) {
                XSync(d, False);
                if (!waitUntilTaken(viewer) || !afterRound(combination, typed)) {
                    return 0;
                }
            }
        }
        XSync(d, False);
        if (!afterRound && !waitUntilTaken(viewer)) {
            return 0;
        }
    }
    return presses;
}
}  // namespace

std::size_t typeEveryKeyWithEveryModifier(Viewer& viewer) {
    // None, each alone, all five.
    return typeRounds(viewer, {0, 1, 2, 4, 8, 16, 31}, {}, {});
}

std::size_t typeEveryKeyUnderEveryCombination(Viewer& viewer, const AfterRound& afterRound,
                                              const LeftOut& leftOut) {
    std::vector<unsigned> combinations;
    for (unsigned c = 0; c < 32; ++c) {
        combinations.push_back(c);
    }
    return typeRounds(viewer, combinations, afterRound, leftOut);
}

bool typeUnder(Viewer& viewer, const std::vector<KeyCode>& codes, unsigned combination) {
    const OwnConnection connection = xtestConnection(viewer);
    Display* d = connection.get();
    const std::vector<ModifierKey> all = d == nullptr ? std::vector<ModifierKey>{} : modifierKeys(d, viewer);
    if (all.empty()) {
        return false;
    }
    const std::vector<ModifierKey> held = modifiersOf(all, combination);
    setModifiers(d, held, true);
    for (const KeyCode code : codes) {
        key(d, code);
    }
    setModifiers(d, held, false);
    XSync(d, False);
    return true;
}

bool waitUntilTaken(Viewer& viewer) { return pressKeys(viewer, {XK_F1}) && waitUntilDrawn(viewer); }
