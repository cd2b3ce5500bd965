// Every key under every combination, held to the viewer model after each round; a wrong round's
// key found by typing its keys again from a reset, halving the keys until one is left.
#include "harness/contract/every_combination.h"

#include <X11/Xlib.h>

#include <iterator>
#include <string>
#include <vector>

#include "harness/typing/glut_keys.h"

namespace {
model::Values valuesAfter(model::Values values, const std::vector<TypedKey>& keys, std::size_t count,
                          unsigned combination) {
    for (std::size_t i = 0; i < count; ++i) {
        if (const auto reported = glutKeyFor(keys[i].keysym, combination)) {
            values = model::apply(values, *reported);
        }
    }
    return values;
}

// Whether the program shows the model's values, judged on its picture now and, while that differs,
// again on the picture after each later frame, until none has come for the driver's default quiet.
// The session's F1 ends its wait on any frame after F1 was sent that the session's short quiet
// follows; under load, Wine 8's and Wine 10's programs drew one for a round's first keys just after
// F1 was sent, and their last for the round more than that quiet after it, always before the first
// judgement had ended. Limit: a later frame that puts the picture right leaves the first judgement's
// pictures among the failure pictures.
::testing::AssertionResult showsOnceDrawn(Viewer& viewer, const ShowsValues& shows,
                                          const model::Values& values, const std::string& label) {
    const double quiet = ViewerOptions{}.quietSeconds;
    std::size_t seen = frameTimes(viewer).size();
    ::testing::AssertionResult shown = shows(values, label);
    while (!shown && waitForFrames(viewer, seen + 1, quiet)) {
        seen = frameTimes(viewer).size();
        shown = shows(values, label);
    }
    return shown;
}

std::string describeKey(const TypedKey& key, unsigned combination) {
    const char* name = XKeysymToString(key.keysym);
    const auto reported = glutKeyFor(key.keysym, combination);
    return std::string(name != nullptr ? name : "keysym " + std::to_string(key.keysym)) + " (keycode " +
           std::to_string(key.code) + ") under " + describeCombination(combination) +
           ", which GLUT reports as " + (reported ? model::describe(*reported) : "no key");
}

// Whether the program, reset by the model's reset key and then given the first `count` of the
// keys under the combination, shows the model's values after them.
bool showsAfterReset(Viewer& viewer, const ShowsValues& shows, const std::vector<TypedKey>& keys,
                     std::size_t count, unsigned combination, const std::string& label) {
    const model::KeyRule* reset = model::ruleResetting(model::allValues);
    const Keysym resetKey = reset == nullptr ? 0 : keysymFor(reset->key);
    std::vector<KeyCode> codes;
    for (std::size_t i = 0; i < count; ++i) {
        codes.push_back(keys[i].code);
    }
    return resetKey != 0 && pressKeys(viewer, {resetKey}) && waitUntilTaken(viewer) &&
           typeUnder(viewer, codes, combination) && waitUntilTaken(viewer) &&
           static_cast<bool>(
               showsOnceDrawn(viewer, shows, valuesAfter(model::Values{}, keys, count, combination),
                              label + ", its first " + std::to_string(count) + " keys after a reset"));
}

// The round's key after which the program, reset and given the round's keys again, first shows
// other values than the model's; in words.
std::string wrongKey(Viewer& viewer, const ShowsValues& shows, const std::vector<TypedKey>& keys,
                     unsigned combination, const std::string& label) {
    if (!showsAfterReset(viewer, shows, keys, 0, combination, label)) {
        return "the model's reset does not bring back the start picture";
    }
    if (showsAfterReset(viewer, shows, keys, keys.size(), combination, label)) {
        return "typed again after a reset, the round's keys show the model's picture: the fault needs the "
               "values the rounds before left";
    }
    std::size_t good = 0, wrong = keys.size();
    while (wrong - good > 1) {
        const std::size_t middle = good + (wrong - good) / 2;
        (showsAfterReset(viewer, shows, keys, middle, combination, label) ? good : wrong) = middle;
    }
    return "the wrong step is " + describeKey(keys[wrong - 1], combination);
}
}  // namespace

std::string describeCombination(unsigned combination) {
    static const char* const names[] = {"Shift", "Control", "Alt", "Caps Lock", "Num Lock"};
    std::string words;
    for (unsigned bit = 0; bit < std::size(names); ++bit) {
        if ((combination >> bit & 1U) != 0) {
            words += (words.empty() ? "" : "+") + std::string(names[bit]);
        }
    }
    return words.empty() ? "no modifier" : words;
}

std::size_t checkEveryKeyUnderEveryCombination(Viewer& viewer, const ShowsValues& shows,
                                               const LeftOut& leftOut) {
    // The server's first repeat after a minute.
    if (!setAutoRepeat(viewer, 60000, 25)) {
        ADD_FAILURE() << "auto-repeat could not be set";
        return 0;
    }
    TitleWatch title(viewer);
    model::Values values, checked;
    Picture last = readPicture(viewer);
    int rounds = 0, wrongRounds = 0;
    const std::size_t presses = typeEveryKeyUnderEveryCombination(
        viewer,
        [&](unsigned combination, const std::vector<TypedKey>& keys) {
            values = valuesAfter(values, keys, keys.size(), combination);
            const std::string label =
                "round " + std::to_string(++rounds) + ", " + describeCombination(combination);
            Picture now = readPicture(viewer);
            ::testing::AssertionResult drawn = ::testing::AssertionSuccess();
            // A picture other than the last round's, with the values the same, is judged against the
            // model's too: the last may have been read before a late part of its frame came.
            if (!model::sameValues(values, checked) || !samePicture(now, last)) {
                drawn = showsOnceDrawn(viewer, shows, values, label);
                now = readPicture(viewer);
            }
            EXPECT_EQ(title.changes(), 0) << label;
            if (!drawn) {
                ++wrongRounds;
                ADD_FAILURE() << label << " does not show the model's values (" << model::describe(values)
                              << "): " << drawn.message() << "\n"
                              << wrongKey(viewer, shows, keys, combination, label);
            }
            checked = values;
            last = now;
            return drawn;
        },
        leftOut);
    if (presses == 0 && wrongRounds == 0) {
        ADD_FAILURE() << "the session stopped after " << rounds << " rounds: " << viewer.waitFailure;
    }
    EXPECT_EQ(windowTitle(viewer), model::windowTitle);
    return presses;
}
