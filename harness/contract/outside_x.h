// The contract tests' own X connection to a viewer's display, beside the driver's: a watch on the
// window's title, and a session that types every key the
// keyboard can give with every modifier. Limit: the session's remapped keycodes stay remapped on
// that (private) server.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <X11/Xlib.h>

#include "harness/driver/driver.h"

// A connection of the test's own, closed when it goes out of scope; null when the server is gone.
using OwnConnection = std::unique_ptr<Display, int (*)(Display*)>;
OwnConnection openOwnConnection(const Viewer& viewer);

// Watches the window's title properties (WM_NAME, _NET_WM_NAME) from its creation on: changes()
// tells how many times the program has set either since.
struct TitleWatch {
    explicit TitleWatch(const Viewer& viewer);
    int changes();
    OwnConnection connection;
    unsigned long window;
};

// Types every key a keyboard gives: each key of the server's keymap that holds a character
// (Latin-1, U+0080 to U+009F, and Return, Tab, BackSpace, Escape, Delete) or a GLUT special key
// (the function keys, the arrow, page, Home, End, Insert and Begin keys and their keypad twins,
// Delete, the Shift, Control, Alt and Super keys), the ones the keymap lacks on spare keycodes
// remapped to them, as xdotool does (XChangeKeyboardMapping, then XTest), and every other key of
// the keymap (the keypad's operators, Print, Pause, Menu, the XF86 media and power keys...) but
// those whose press changes the keyboard's state or acts on the server (the locks, the group
// keys, the pointer keys, the VT switches). Each key is pressed and
// released with no modifier, with Shift, Control, Alt, Caps Lock and Num Lock each alone, and with
// all five, so that Control's control characters and Shift's and Caps Lock's capitals come too: so
// GLUT reports all 256 characters and each of its special keys. Returns the number of presses, or
// 0 with viewer.waitFailure set. Waits until the program has drawn after each remapping's keys, so
// that no key is read with the next remapping.
std::size_t typeEveryKeyWithEveryModifier(Viewer& viewer);

// A key as the session types it: its keycode, and the keysym it sends unmodified.
struct TypedKey {
    KeyCode code;
    KeySym keysym;
};

// The same keys under each of the 32 combinations of Shift, Control and Alt held and Caps Lock and
// Num Lock on (bit 0 Shift, 1 Control, 2 Alt, 3 Caps Lock, 4 Num Lock, as glut_keys.h's Modifier),
// but for those that `leftOut` takes (the key's unmodified keysym, the combination), each round of
// keys under each combination followed by `afterRound` with the combination and the keys in the
// order typed, once the program has drawn after them, with the keymap still as they were typed;
// it stops the session by returning false. Returns the number of presses, or 0 (with
// viewer.waitFailure set, or after a false).
using LeftOut = std::function<bool(KeySym, unsigned)>;
using AfterRound = std::function<bool(unsigned, const std::vector<TypedKey>&)>;
std::size_t typeEveryKeyUnderEveryCombination(Viewer& viewer, const AfterRound& afterRound,
                                              const LeftOut& leftOut = {});

// Presses and releases each keycode under `combination` (bits as above), as the session types its
// keys, once the server has handled them; false, with viewer.waitFailure, when the keymap lacks a
// modifier.
bool typeUnder(Viewer& viewer, const std::vector<KeyCode>& codes, unsigned combination);
// Waits until the program has taken every key sent so far, as the session does after each round:
// for the frame of a key bound to nothing, typed last, after which the program stops drawing.
bool waitUntilTaken(Viewer& viewer);
