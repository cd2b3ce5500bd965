// What the window should show after keys typed as X keysyms: each keysym as GLUT reports it to the
// program, the viewer model's values after them, and the pictures a failing case leaves behind.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "harness/driver.h"
#include "harness/viewer_model.h"

// The key GLUT hands the program for an X keysym: printable ASCII as that character, Escape, Tab,
// Return, BackSpace and Delete as their control characters, the arrow, page, Home, End, Insert and
// function keys and the left Shift key as GLUT's special-key codes, the keypad's + as '+'; no key
// for any other keysym.
std::optional<model::Key> glutKeyFor(Keysym keysym);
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

// The model's values after the keys, from `start`.
model::Values valuesAfter(const std::vector<Keysym>& keys, model::Values start = model::Values{});

// Writes `picture` as <build tree>/e2e-pictures/<name>.png and returns the path ("" on failure).
std::string savePicture(const std::string& name, const Picture& picture);
// Where the pictures of a failure named `name` go: "<build tree>/e2e-pictures/<name>-", made ready.
std::string failurePictures(const std::string& name);

// Holds the picture pixel for pixel against the reference drawing of the same values; on a
// difference saves the actual, reference and difference pictures under `name` and returns the
// difference and the three files in words. Empty when the two are equal.
std::string compareWithReference(const std::string& name, const Picture& actual, const Picture& reference,
                                 const model::Values& values);
