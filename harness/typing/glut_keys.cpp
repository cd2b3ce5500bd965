// The keysym-to-GLUT-key table, the tests' key words, and the model's values after typed keys.
#include "harness/typing/glut_keys.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <utility>

namespace {
// The table built from these is searched both ways: by keysym in glutKeyFor and by key in
// keysymFor. The first match wins, so the main arrow and page keys must stand before their keypad
// twins for keysymFor to return them.
struct NamedKey {
    Keysym keysym = 0;
    model::Key key;
};

// Every key other than the printable characters that GLUT reports to the program.
const NamedKey namedKeys[] = {
    {XK_Left, model::specialKey(model::keyLeft)},
    {XK_Up, model::specialKey(model::keyUp)},
    {XK_Right, model::specialKey(model::keyRight)},
    {XK_Down, model::specialKey(model::keyDown)},
    {XK_Page_Up, model::specialKey(model::keyPageUp)},      // also XK_Prior
    {XK_Page_Down, model::specialKey(model::keyPageDown)},  // also XK_Next
    {XK_Home, model::specialKey(model::keyHome)},
    {XK_End, model::specialKey(model::keyEnd)},
    {XK_Insert, model::specialKey(model::keyInsert)},
    {XK_Escape, model::character(27)},
    {XK_Tab, model::character('\t')},
    {XK_Return, model::character('\r')},
    {XK_BackSpace, model::character('\b')},
    {XK_Delete, model::character(127)},
    {XK_KP_Add, model::character('+')},
    {XK_KP_Left, model::specialKey(model::keyLeft)},
    {XK_KP_Up, model::specialKey(model::keyUp)},
    {XK_KP_Right, model::specialKey(model::keyRight)},
    {XK_KP_Down, model::specialKey(model::keyDown)},
    {XK_KP_Prior, model::specialKey(model::keyPageUp)},
    {XK_KP_Next, model::specialKey(model::keyPageDown)},
    {XK_Shift_L, model::specialKey(model::keyShiftLeft)},
    {XK_Control_L, model::specialKey(model::keyControlLeft)},
    {XK_Alt_L, model::specialKey(model::keyAltLeft)},
    {XK_Num_Lock, model::specialKey(model::keyNumLock)},
};

// The digit on each keypad key whose first level is an arrow or page key.
const std::pair<Keysym, char> keypadDigits[] = {
    {XK_KP_Left, '4'}, {XK_KP_Up, '8'},    {XK_KP_Right, '6'},
    {XK_KP_Down, '2'}, {XK_KP_Prior, '9'}, {XK_KP_Next, '3'},
};

// Keysyms in this range equal the ASCII codes, which is why the functions below can cast between
// the two.
bool isPrintable(Keysym keysym) { return keysym >= XK_space && keysym <= XK_asciitilde; }

}  // namespace

std::vector<Keysym> typedKeys(const std::vector<std::string>& words) {
    std::vector<Keysym> keys;
    for (const std::string& word : words) {
        // The last star separates the count, so "**3" is the star key three times. A star at the
        // start or end of a word is typed as itself: "*" and "a*" carry no count.
        const std::size_t star = word.rfind('*');
        const bool counted = star != std::string::npos && star > 0 && star + 1 < word.size();
        const std::string body = counted ? word.substr(0, star) : word;
        // A longer word is first tried as an X keysym name: "Left" is one key. If X does not know
        // it, it is spelled out, so "xyz" becomes three keys. A single character always stands for
        // itself.
        const KeySym named = body.size() > 1 ? XStringToKeysym(body.c_str()) : NoSymbol;
        const std::vector<Keysym> once =
            named != NoSymbol ? std::vector<Keysym>{named} : std::vector<Keysym>(body.begin(), body.end());
        // The whole body is repeated, so "xyz*2" types x, y, z, x, y, z. A count of 0 adds
        // nothing.
        for (long i = counted ? std::atol(word.c_str() + star + 1) : 1; i > 0; --i) {
            keys.insert(keys.end(), once.begin(), once.end());
        }
    }
    return keys;
}

std::vector<Keysym> typedKeys(const std::string& word) { return typedKeys(std::vector<std::string>{word}); }

// Maps a key pressed without modifiers; nullopt means that GLUT reports nothing to the program for
// it.
std::optional<model::Key> glutKeyFor(Keysym keysym) {
    if (isPrintable(keysym)) {
        return model::character(static_cast<unsigned char>(keysym));
    }
    // The function keys are consecutive on both sides, so an offset replaces table rows: XK_F3
    // becomes keyF1 + 2.
    if (keysym >= XK_F1 && keysym <= XK_F12) {
        return model::specialKey(model::keyF1 + static_cast<int>(keysym - XK_F1));
    }
    const auto named = std::find_if(std::begin(namedKeys), std::end(namedKeys),
                                    [&](const NamedKey& k) { return k.keysym == keysym; });
    return named == std::end(namedKeys) ? std::nullopt : std::optional<model::Key>(named->key);
}

// The cases in which a modifier changes the result come first and return early; whatever is left
// falls through to the mapping without modifiers.
std::optional<model::Key> glutKeyFor(Keysym keysym, unsigned modifiers) {
    const bool shift = (modifiers & shiftHeld) != 0, control = (modifiers & controlHeld) != 0;
    if (keysym >= XK_a && keysym <= XK_z) {
        // Shift and Caps Lock cancel each other: either one alone gives 'A' for XK_a, both
        // together give 'a'.
        const bool capital = shift != ((modifiers & capsLockOn) != 0);
        const auto letter = static_cast<unsigned char>(capital ? keysym - XK_a + 'A' : keysym);
        // Control keeps the low five bits, so Control+C is 3 whether the letter is 'c' (99) or 'C'
        // (67).
        return model::character(control ? static_cast<unsigned char>(letter & 0x1f) : letter);
    }
    if (keysym == XK_space && control) {
        return model::character(0);
    }
    if (keysym == XK_Tab && shift) {
        return std::nullopt;
    }
    // Standard X keymaps give these combinations to switching consoles and video modes, so no key
    // reaches the program. With Shift also held they are mapped like the plain key.
    const bool controlAndAltAlone = control && (modifiers & altHeld) != 0 && !shift;
    if (controlAndAltAlone && ((keysym >= XK_F1 && keysym <= XK_F12) || keysym == XK_KP_Add)) {
        return std::nullopt;
    }
    const auto digit = std::find_if(std::begin(keypadDigits), std::end(keypadDigits),
                                    [&](const auto& d) { return d.first == keysym; });
    // Num Lock turns the keypad arrow into its digit and Shift turns it back: XK_KP_Left is '4'
    // with Num Lock alone, but the left arrow with both.
    if (digit != std::end(keypadDigits) && (modifiers & numLockOn) != 0 && !shift) {
        return model::character(static_cast<unsigned char>(digit->second));
    }
    return glutKeyFor(keysym);
}

Keysym keysymFor(model::Key key) {
    // The special flag must be checked along with the code, because the two ranges overlap: GLUT's
    // left arrow is 100, which is also 'd'.
    if (!key.special && isPrintable(static_cast<Keysym>(key.code))) {
        return static_cast<Keysym>(key.code);
    }
    if (key.special && key.code >= model::keyF1 && key.code <= model::keyF12) {
        return XK_F1 + static_cast<Keysym>(key.code - model::keyF1);
    }
    const auto named = std::find_if(std::begin(namedKeys), std::end(namedKeys),
                                    [&](const NamedKey& k) { return k.key == key; });
    // 0 is X's NoSymbol; keyWord relies on it to recognise a key that cannot be typed.
    return named == std::end(namedKeys) ? 0 : named->keysym;
}

bool answeredWithAFrame(Keysym keysym) { return glutKeyFor(keysym).has_value(); }

// Produces a word that typedKeys turns back into the same key. Printable keys are written as the
// character itself, others by their X name; "" means that no keysym exists.
std::string keyWord(model::Key key) {
    const Keysym keysym = keysymFor(key);
    if (keysym == 0) {
        return "";
    }
    if (isPrintable(keysym)) {
        return std::string(1, static_cast<char>(keysym));
    }
    const char* name = XKeysymToString(keysym);
    return name == nullptr ? "" : name;
}

// Plays the presses on the model from its default values. If 12 presses of the right arrow reach
// the goal and extra is 2, the result is "Right*14".
std::string pressesUntil(model::Key key, bool (*reached)(const model::Values&), int extra) {
    model::Values values;
    int presses = 0;
    // The cap ends the search for a key that never reaches the goal; the word then carries 100000
    // plus extra.
    for (; !reached(values) && presses < 100000; ++presses) {
        values = model::apply(values, key);
    }
    const std::string word = keyWord(key);
    return word.empty() ? "" : word + "*" + std::to_string(presses + extra);
}

// Keys are applied in order to the copy in start. Those that GLUT does not report leave the values
// unchanged, and no modifiers are taken into account.
model::Values valuesAfter(const std::vector<Keysym>& keys, model::Values start) {
    for (const Keysym keysym : keys) {
        if (const std::optional<model::Key> key = glutKeyFor(keysym)) {
            start = model::apply(start, *key);
        }
    }
    return start;
}
