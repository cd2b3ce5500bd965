// Keys typed as X keysyms, as the program meets them: each keysym as GLUT reports it to the program,
// the tests' key words, and the viewer model's values after the keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "harness/driver/driver.h"
#include "harness/model/viewer_model.h"

// The key GLUT hands the program for an X keysym: printable ASCII as that character, Escape, Tab,
// Return, BackSpace and Delete as their control characters, the arrow, page, Home, End, Insert and
// function keys (the keypad's arrow and page keys among them, as they are with Num Lock off), the
// left Shift, Control and Alt keys and Num Lock as GLUT's special-key codes, the keypad's + as '+';
// no key for any other keysym (Caps Lock among them).
std::optional<model::Key> glutKeyFor(Keysym keysym);
// The modifiers held (Shift, Control, Alt) or locked on (Caps Lock, Num Lock) around a key.
enum Modifier : std::uint8_t { shiftHeld = 1, controlHeld = 2, altHeld = 4, capsLockOn = 8, numLockOn = 16 };
// The key GLUT reports for a press of the key whose unmodified keysym is `keysym` (a lower-case
// letter, or a keypad key as it is with Num Lock off), with `modifiers`, as X's default keymap turns
// the key into a character: a letter is its capital with Shift or Caps Lock but not both, and its
// control character (code & 0x1f) with Control, whatever its case; space with Control is character
// 0; a keypad arrow or page key is its digit with Num Lock on and Shift not held, and otherwise the
// special key of the arrow or page key; Tab with Shift is no key (X's ISO_Left_Tab has no character),
// nor is a function key or the keypad's + with Control and Alt but not Shift (X's switch to a
// virtual terminal, and to the next video mode).
// Alt changes nothing, and every other key is what it is without modifiers: a special key is the same
// special key whatever is held.
std::optional<model::Key> glutKeyFor(Keysym keysym, unsigned modifiers);
// The keysym that types `key`; 0 when no keysym does.
Keysym keysymFor(model::Key key);
// Whether the program answers a press of the keysym with a frame: it posts a redisplay from every
// key GLUT reports to it, bound or not (typeKeys' `answered`).
bool answeredWithAFrame(Keysym keysym);

// Key words as the tests write them: an X key name as XStringToKeysym takes it ("Right", "Page_Up",
// "F1") or else characters typed one by one, either ending in *COUNT to repeat it ("Right*20",
// "NBl*3"). Nothing is checked: the words are the tests' own (the snapshot command checks a user's).
std::vector<Keysym> typedKeys(const std::vector<std::string>& words);
std::vector<Keysym> typedKeys(const std::string& word);

// The key word that types `key` once ("Right", "b"); "" when no keysym types it.
std::string keyWord(model::Key key);

// The key word that types `key` from the start until `reached` holds for the model's values, and
// `extra` times more ("l*81"); at most 100000 times before the extra ones.
std::string pressesUntil(model::Key key, bool (*reached)(const model::Values&), int extra = 0);

// The model's values after the keys, from `start`.
model::Values valuesAfter(const std::vector<Keysym>& keys, model::Values start = model::Values{});
