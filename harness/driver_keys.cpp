// The end-to-end driver's keyboard: key words parsed into X keysyms, and keys pressed through XTest
// as a person would, with Shift where the server's keymap needs it.
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <strings.h>

#include <cstdlib>
#include <utility>

#include "harness/driver_connection.h"

namespace {
// X's name for a key (XStringToKeysym), PageUp / PageDown, or a single printable character; 0 if unknown.
Keysym keyNamed(const std::string& name) {
    if (name == "PageUp") {
        return XK_Page_Up;
    }
    if (name == "PageDown") {
        return XK_Page_Down;
    }
    if (name.size() == 1 && name[0] > ' ' && name[0] < 127) {
        return static_cast<unsigned char>(name[0]);
    }
    const KeySym key = XStringToKeysym(name.c_str());
    return key == NoSymbol ? 0 : key;
}

// The key name that NAME spells in another case (left: Left, pageup: PageUp), or "" if none: such
// a word is a misspelt key name, not characters to type. Looks through the named keysyms of the
// core ranges and XFree86's vendor range.
std::string keyNameInOtherCase(const std::string& name) {
    const auto sameIgnoringCase = [&](const char* known) {
        return known != nullptr && strcasecmp(known, name.c_str()) == 0;
    };
    for (const char* alias : {"PageUp", "PageDown"}) {
        if (sameIgnoringCase(alias)) {
            return alias;
        }
    }
    for (const auto& [first, last] : {std::pair<KeySym, KeySym>{0x20, 0xffff}, {0x1008ff00, 0x1008ffff}}) {
        for (KeySym key = first; key <= last; ++key) {
            if (sameIgnoringCase(XKeysymToString(key))) {
                return XKeysymToString(key);
            }
        }
    }
    return "";
}

}  // namespace

std::vector<Keysym> parseKeys(const std::vector<std::string>& words, std::string* error) {
    std::vector<Keysym> keys;
    for (const std::string& word : words) {
        std::string body = word;
        long count = 1;
        const std::size_t star = word.rfind('*');
        if (star != std::string::npos && star > 0 && star + 1 < word.size()) {
            char* end = nullptr;
            count = std::strtol(word.c_str() + star + 1, &end, 10);
            if (*end != '\0' || count < 0 || count > 1000000) {
                if (error != nullptr) {
                    *error = "bad repeat count in \"" + word + "\"";
                }
                return {};
            }
            body = word.substr(0, star);
        }
        const Keysym named = body.size() > 1 ? keyNamed(body) : 0;
        const std::string misspelt = body.size() > 1 && named == 0 ? keyNameInOtherCase(body) : "";
        std::vector<Keysym> once;
        if (named != 0) {
            once.push_back(named);
        } else if (!misspelt.empty()) {
            if (error != nullptr) {
                *error = "\"" + body + "\" is not a key name (X spells it " + misspelt +
                         "); the key names are Right Left Up Down PageUp PageDown Home End Insert Escape Tab "
                         "space F1 and X's other key names, spelt as X spells them";
            }
            return {};
        } else {
            for (const char ch : body) {
                if (ch < ' ' || ch >= 127) {
                    if (error != nullptr) {
                        *error = "not a printable character in \"" + word + "\"";
                    }
                    return {};
                }
                once.push_back(ch == ' ' ? XK_space : static_cast<unsigned char>(ch));
            }
        }
        if (once.empty()) {
            if (error != nullptr) {
                *error = "empty key word";
            }
            return {};
        }
        for (long i = 0; i < count; ++i) {
            keys.insert(keys.end(), once.begin(), once.end());
        }
    }
    return keys;
}

std::vector<Keysym> parseKeys(const std::string& word) { return parseKeys(std::vector<std::string>{word}); }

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
