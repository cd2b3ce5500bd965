// The keysym-to-GLUT-key table, the tests' key words, and the failure report's files in the build
// tree, which each test case clears of its own from the last run as it starts.
#include "harness/expected.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include "harness/build_paths.h"
#include "harness/picture_compare.h"

namespace {
// Translates X keysyms into the keys GLUT reports and back, over one shared table for the keys
// that are neither printable nor function keys. Test words become keysyms in typedKeys, and
// valuesAfter turns each into a GLUT key and folds it through the model. Pictures are compared
// pixel by pixel, and failure files are written only on a difference. A listener registered during
// static initialisation deletes a case's old pictures as that case starts, matching them by the
// sanitised name used when saving.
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

// Printable keysyms equal their ASCII codes, so keysymFor can pass a character code here too.
bool isPrintable(Keysym keysym) { return keysym >= XK_space && keysym <= XK_asciitilde; }

std::string fileName(const std::string& name) {
    std::string safe;
    for (const char c : name) {
        // The cast matters: isalnum is undefined for a negative char. A name such as
        // "Suite/Case.Name/0" becomes "Suite_Case.Name_0".
        safe += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' ? c : '_';
    }
    return safe;
}

// Removes the pictures that a case of this name left in an earlier run: every file of the pictures
// folder named for it ("NAME-actual.png", "NAME-LABEL-expected-overlay.png", ...), so that what the
// folder holds after a run is this run's failures (and kept pictures) alone.
void removePicturesOf(const std::string& testName) {
    // The closing hyphen keeps case "A.b" from deleting "A.bc-actual.png".
    const std::string prefix = fileName(testName) + "-";
    std::error_code error;
    // With the error code, a folder that does not exist yet gives an empty loop instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(build_paths::failedPictures, error)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file(error) && name.rfind(prefix, 0) == 0 &&
            entry.path().extension() == ".png") {
            std::filesystem::remove(entry.path(), error);
        }
    }
}

class PicturesOfTheLastRun : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& test) override {
        removePicturesOf(std::string(test.test_suite_name()) + "." + test.name());
    }
};

// Every binary that can write these pictures links this file, and so clears them case by case.
const bool clearsPicturesOfTheLastRun = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new PicturesOfTheLastRun);
    // Initialising the constant is what runs the lambda; its value carries nothing. Append hands
    // the listener to GoogleTest, which deletes it.
    return true;
}();
}  // namespace

std::vector<Keysym> typedKeys(const std::vector<std::string>& words) {
    std::vector<Keysym> keys;
    for (const std::string& word : words) {
        // The last star is the one that counts, so "**3" types three stars.
        const std::size_t star = word.rfind('*');
        // A star at either end is an ordinary character: "*3" types '*' and then '3'.
        const bool counted = star != std::string::npos && star > 0 && star + 1 < word.size();
        const std::string body = counted ? word.substr(0, star) : word;
        // A longer word that is no X key name gives NoSymbol and is spelled out, so "NBl" becomes
        // N, B, l.
        const KeySym named = body.size() > 1 ? XStringToKeysym(body.c_str()) : NoSymbol;
        const std::vector<Keysym> once =
            named != NoSymbol ? std::vector<Keysym>{named} : std::vector<Keysym>(body.begin(), body.end());
        // atol gives 0 for text that is no number, so such a count, like zero or a negative one,
        // adds no keys.
        for (long i = counted ? std::atol(word.c_str() + star + 1) : 1; i > 0; --i) {
            keys.insert(keys.end(), once.begin(), once.end());
        }
    }
    return keys;
}

std::vector<Keysym> typedKeys(const std::string& word) { return typedKeys(std::vector<std::string>{word}); }

std::optional<model::Key> glutKeyFor(Keysym keysym) {
    if (isPrintable(keysym)) {
        return model::character(static_cast<unsigned char>(keysym));
    }
    // The function keysyms are consecutive, so F3 maps to keyF1 + 2.
    if (keysym >= XK_F1 && keysym <= XK_F12) {
        return model::specialKey(model::keyF1 + static_cast<int>(keysym - XK_F1));
    }
    const auto named = std::find_if(std::begin(namedKeys), std::end(namedKeys),
                                    [&](const NamedKey& k) { return k.keysym == keysym; });
    return named == std::end(namedKeys) ? std::nullopt : std::optional<model::Key>(named->key);
}

// Settles the cases where a held modifier changes the key, then leaves the rest to the plain
// overload.
std::optional<model::Key> glutKeyFor(Keysym keysym, unsigned modifiers) {
    const bool shift = (modifiers & shiftHeld) != 0, control = (modifiers & controlHeld) != 0;
    if (keysym >= XK_a && keysym <= XK_z) {
        // Shift and Caps Lock cancel each other: both together give a small letter.
        const bool capital = shift != ((modifiers & capsLockOn) != 0);
        const auto letter = static_cast<unsigned char>(capital ? keysym - XK_a + 'A' : keysym);
        // Control keeps the low five bits, so 'c' (0x63) and 'C' (0x43) both give 3.
        return model::character(control ? static_cast<unsigned char>(letter & 0x1f) : letter);
    }
    // Character 0 is still a reported key, unlike the empty results below.
    if (keysym == XK_space && control) {
        return model::character(0);
    }
    if (keysym == XK_Tab && shift) {
        return std::nullopt;
    }
    const bool controlAndAltAlone = control && (modifiers & altHeld) != 0 && !shift;
    if (controlAndAltAlone && ((keysym >= XK_F1 && keysym <= XK_F12) || keysym == XK_KP_Add)) {
        return std::nullopt;
    }
    const auto digit = std::find_if(std::begin(keypadDigits), std::end(keypadDigits),
                                    [&](const auto& d) { return d.first == keysym; });
    // Num Lock turns XK_KP_Left into '4'; with Shift held as well it falls through to the table
    // and stays an arrow.
    if (digit != std::end(keypadDigits) && (modifiers & numLockOn) != 0 && !shift) {
        return model::character(static_cast<unsigned char>(digit->second));
    }
    return glutKeyFor(keysym);
}

Keysym keysymFor(model::Key key) {
    // The special flag has to be tested first, since GLUT's special codes overlap characters: its
    // left arrow is 100, also 'd'.
    if (!key.special && isPrintable(static_cast<Keysym>(key.code))) {
        return static_cast<Keysym>(key.code);
    }
    if (key.special && key.code >= model::keyF1 && key.code <= model::keyF12) {
        return XK_F1 + static_cast<Keysym>(key.code - model::keyF1);
    }
    // The first matching row wins, so the left arrow gives XK_Left and not XK_KP_Left; keep the
    // main keys above the keypad's.
    const auto named = std::find_if(std::begin(namedKeys), std::end(namedKeys),
                                    [&](const NamedKey& k) { return k.key == key; });
    return named == std::end(namedKeys) ? 0 : named->keysym;
}

// Judges the keysym without modifiers, so a press of the left Shift key itself counts as answered.
bool answeredWithAFrame(Keysym keysym) { return glutKeyFor(keysym).has_value(); }

model::Values valuesAfter(const std::vector<Keysym>& keys, model::Values start) {
    for (const Keysym keysym : keys) {
        // Keysyms without a GLUT key leave the values as they are. A Shift in the list does not
        // alter the keys after it.
        if (const std::optional<model::Key> key = glutKeyFor(keysym)) {
            start = model::apply(start, *key);
        }
    }
    return start;
}

std::string savePicture(const std::string& name, const Picture& picture) {
    const std::string directory = build_paths::failedPictures;
    // The result is ignored because the folder usually exists; if it cannot be made, writePng
    // fails and the path comes back empty.
    mkdir(directory.c_str(), 0755);
    const std::string path = directory + "/" + fileName(name) + ".png";
    return writePng(path, picture) ? path : "";
}

std::string compareWithReference(const std::string& name, const Picture& actual, const Picture& reference,
                                 const model::Values& values) {
    // Equal pictures return before failurePictures is called, so a passing comparison touches no
    // files.
    if (differenceBetween(actual, reference).none()) {
        return "";
    }
    return reportDifference(failurePictures(name), actual, reference, values);
}

std::string failurePictures(const std::string& name) {
    const std::string directory = build_paths::failedPictures;
    mkdir(directory.c_str(), 0755);
    // The hyphen matches the prefix removePicturesOf looks for, so a name must begin with the
    // test's full name, then end or go on with a hyphen, to be cleared next time.
    return directory + "/" + fileName(name) + "-";
}
