// The words the user's documents may use for the model's facts, for the tests that read the README
// and the manual page against the model: the names of colours, of the halves' line patterns, and of
// the kinds of key (what a key steps or resets). One table each, so that a new colour, pattern or
// kind of key is taught to the reader here, beside the model, and nowhere else.
// Limits: a word is matched as a lower-case substring of a row or a sentence, in the table's order,
// the first that matches winning; a document that uses a word no table has fails, naming it.
#pragma once

#include <array>
#include <cstdint>

#include "harness/model/viewer_model.h"

namespace words {

// The colours a half-axis or the background may be given, by the basic colours of HTML and X11
// (both greys spelt both ways, and a dark grey), full or part of each channel.
struct ColourWord {
    const char* name = "";
    std::array<float, 3> colour{};
};
inline constexpr ColourWord colours[] = {
    {"black", {0, 0, 0}},
    {"white", {1, 1, 1}},
    {"red", {1, 0, 0}},
    {"green", {0, 1, 0}},
    {"blue", {0, 0, 1}},
    {"yellow", {1, 1, 0}},
    {"cyan", {0, 1, 1}},
    {"magenta", {1, 0, 1}},
    {"grey", {0.5f, 0.5f, 0.5f}},
    {"gray", {0.5f, 0.5f, 0.5f}},
    {"dark grey", {0.25f, 0.25f, 0.25f}},
    {"orange", {1, 0.5f, 0}},
    {"purple", {0.5f, 0, 0.5f}},
    {"maroon", {0.5f, 0, 0}},
    {"olive", {0.5f, 0.5f, 0}},
    {"navy", {0, 0, 0.5f}},
    {"teal", {0, 0.5f, 0.5f}},
};

// What a half's line is called: solid, without a stipple; otherwise by the longest lit run of its
// stipple, in pixels (a run of the pattern's set bits times the factor): dotted up to two pixels,
// dashed from three.
struct PatternWord {
    const char* name = "";
    bool stippled = false;
    int shortestLitRun = 0, longestLitRun = 0;
};
inline constexpr PatternWord patterns[] = {
    {"solid", false, 0, 0},
    {"dotted", true, 1, 2},
    {"dashed", true, 3, 16 * 256},
};

// The longest run of lit pixels of a stipple, in pixels.
constexpr int longestLitRun(std::uint16_t pattern, int factor) {
    int longest = 0, run = 0;
    for (int i = 0; i < 32; ++i) {  // twice round, for a run that wraps
        run = ((static_cast<unsigned>(pattern) >> static_cast<unsigned>(i % 16)) & 1U) != 0 ? run + 1 : 0;
        longest = run > longest ? run : longest;
    }
    return (longest > 16 ? 16 : longest) * factor;
}

// The word for the halves the model draws dotted or solid.
constexpr const char* patternWordFor(bool stippled) {
    for (const PatternWord& word : patterns) {
        const int run = longestLitRun(model::stipplePattern, model::stippleFactor);
        if (word.stippled == stippled &&
            (!stippled || (run >= word.shortestLitRun && run <= word.longestLitRun))) {
            return word.name;
        }
    }
    return "";
}

// What a key row says it steps: the kind's values, each axis x, y, z the set's first, second and
// third (a kind of one value needs no axis). Tried in this order: "move the camera eye" is the eye's.
// Whether the kind's keys place the camera again, as the model's rules for them say.
struct KindWord {
    const char* word = "";
    model::FieldSet fields = 0;
    bool placesCamera = false;
};
inline constexpr KindWord stepKinds[] = {
    {"turn", model::angles},          {"rotate", model::angles},
    {"eye", model::eyeOffsets, true}, {"camera", model::eyeOffsets, true},
    {"move", model::translations},    {"shift", model::translations},
    {"slide", model::translations},
};

// The words that make a row a reset, and what a reset row may say it resets.
inline constexpr const char* resetWords[] = {"reset", "back to the start", "restore", "as at the start"};
inline constexpr KindWord resetKinds[] = {
    {"everything", model::allValues}, {"all values", model::allValues},  {"angle", model::angles},
    {"turn", model::angles},          {"rotation", model::angles},       {"eye", model::eyeOffsets},
    {"camera", model::eyeOffsets},    {"position", model::translations}, {"translation", model::translations},
};

}  // namespace words
