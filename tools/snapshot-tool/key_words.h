// The snapshot command's key words, parsed into the X keysyms that the end-to-end driver types.
#pragma once

#include <string>
#include <vector>

#include "harness/driver/driver.h"

// Each word is a key name (X's, as XStringToKeysym takes them: Right, Left, Up, Down, Prior, Next,
// Page_Up, Page_Down, Home, End, Insert, Escape, Tab, space, F1, ...; or PageUp, PageDown) or else a
// string of characters typed one by one; either may end in *COUNT to repeat it ("Right*100",
// "xX*4"). A word that is a key name in another case ("left", "pageup") is a misspelling and an
// error, not characters to type. Returns the keys, or sets `error` and returns an empty list.
// Limit: a misspelling is found by asking X for the word's likely spellings (each part between
// underscores capitalised, in capitals or in small letters), so an unusual one ("xf86audioplay")
// is typed as characters.
std::vector<Keysym> parseKeyWords(const std::vector<std::string>& words, std::string& error);
