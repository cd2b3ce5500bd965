// The snapshot command's key words: the keysyms that names, characters and counts give, and the
// words refused, with what the refusal says.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <string>
#include <vector>

#include "tools/snapshot-tool/key_words.h"

namespace {
// A count repeats the whole word, not its last character: "xX*2" must give x, X, x, X. A count of
// zero is accepted and adds no key, so "space", "F1", "Escape*0" gives two keys and no error.
TEST(SnapshotKeyWords, GiveXsKeysymsForNamesAndOneKeyACharacterRepeatedByTheCount) {
    const struct {
        std::vector<std::string> words;
        std::vector<Keysym> keys;
    } cases[] = {
        {{"Nb"}, {'N', 'b'}},
        {{"Right*3"}, {XK_Right, XK_Right, XK_Right}},
        {{"PageUp", "Next", "xX*2"}, {XK_Page_Up, XK_Page_Down, 'x', 'X', 'x', 'X'}},
        {{"Page_Down", "Prior", "KP_Add"}, {XK_Page_Down, XK_Page_Up, XK_KP_Add}},
        {{"space", "F1", "Escape*0"}, {XK_space, XK_F1}},
        {{"a b"}, {'a', XK_space, 'b'}},
    };
    for (const auto& c : cases) {
        std::string error;
        // The failure messages here and below call front(), so every case needs at least one word.
        EXPECT_EQ(parseKeyWords(c.words, error), c.keys) << c.words.front();
        EXPECT_EQ(error, "") << c.words.front();
    }
}

TEST(SnapshotKeyWords, RefuseMisspeltNamesNamingXsSpellingAndBadCountsOrCharacters) {
    const struct {
        std::string word;
        std::string said;  // part of the error
    } cases[] = {
        {"left*20", "X spells it Left"},      {"pageup", "X spells it PageUp"},
        {"PAGEDOWN", "X spells it PageDown"}, {"ESCAPE", "X spells it Escape"},
        {"f12", "X spells it F12"},           {"kp_add", "X spells it KP_Add"},
        {"page_up", "X spells it Page_Up"},   {"N*x", "bad repeat count"},
        {"N*-1", "bad repeat count"},         {"\tN", "not a printable character"},
    };
    for (const auto& c : cases) {
        std::string error;
        // The valid "N" ahead of the bad word would give a key by itself; the empty result shows
        // that one refused word drops the keys of the whole call.
        EXPECT_TRUE(parseKeyWords({"N", c.word}, error).empty()) << c.word;
        // Only a part of the error is compared, so the text around it may change without breaking
        // a case.
        EXPECT_NE(error.find(c.said), std::string::npos) << c.word << ": " << error;
    }
}
}  // namespace
