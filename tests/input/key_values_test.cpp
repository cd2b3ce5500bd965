// Every value each key can reach, in-process: each stepping key pressed from the start until its
// value stops changing under its step (single-precision rounding swallows the step there), then the
// key that undoes it pressed from there until that stops too, the program held against the model
// after every press. Some 6 × 10^8 presses in all, so the g++ tree alone runs them (the arithmetic is
// the same on every compiler here, as for the key fuzz); the states beyond, up to ±FLT_MAX, are
// key_commands_test.cpp's, set directly. Limit: one key after presses of one other.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "harness/model/viewer_model.h"
#include "harness/unit/state_check.h"
#include "input/key_commands.h"
#include "scene/viewer_state.h"

namespace {
void press(model::Key key) {
    if (key.special) {
        applySpecialKey(key.code);
    } else {
        applyCharacterKey(static_cast<unsigned char>(key.code));
    }
}

// The key whose rule steps the same field by the opposite step; Key{} where there is none.
model::Key reverseOf(const model::KeyRule& rule) {
    for (const model::KeyRule& other : model::keyRules) {
        if (other.field == rule.field && other.step == -rule.step) {
            return other.key;
        }
    }
    return model::Key{};
}

// The model's value of the rule's field after one more press. The hot loop takes it from the
// model's rule (its field, step and floor) instead of model::apply, which looks the rule up again
// for every one of some 6 × 10^8 presses and would be most of the case's time; model::apply is
// asked as well at every 4096th press and wherever the value stops, and the two must agree.
float nextValue(const model::KeyRule& rule, float value) {
    const bool refused = rule.refusedBelowFloor && value < model::eyeZFloor;
    return refused ? value : value + rule.step;
}

// The program's member that holds the model's field of the rule, found by the field's name once, so
// that the hot loop reads the one value instead of converting the whole state by names at each press.
ProgramMember programMemberOf(const model::KeyRule& rule) {
    for (const model::ValueField& f : model::valueFields) {
        if (f.field == rule.field) {
            const ProgramField* p = programField(f.name);
            return p == nullptr ? nullptr : p->field;
        }
    }
    return nullptr;
}

// Presses the key until the model's value of its field stops changing (or the limit of presses):
// the program's value of that field held against the model's after every press, its whole state
// at every 4096th press and at the end (the other fields never change, so a press that changed one
// is seen then). Returns the presses made, the last of which changed nothing.
std::int64_t pressUntilFixed(const model::KeyRule& rule, model::Values& expected, std::int64_t limit) {
    const ProgramMember member = programMemberOf(rule);
    if (member == nullptr) {
        ADD_FAILURE() << "the program holds no field for " << model::describe(rule.key);
        return 0;
    }
    std::int64_t presses = 0;
    while (presses < limit) {
        const float before = expected.*rule.field;
        const float after = nextValue(rule, before);
        press(rule.key);
        ++presses;
        expected.*rule.field = after;
        const bool stopped = after == before;
        if (stopped || presses % 4096 == 0) {
            model::Values byTheModel = expected;
            byTheModel.*rule.field = before;
            EXPECT_TRUE(model::sameValues(model::apply(byTheModel, rule.key), expected))
                << "the model's rule and model::apply disagree at " << before;
            if (!model::sameValues(valuesOf(viewerState()), expected)) {
                ADD_FAILURE() << "press " << presses << " of " << model::describe(rule.key) << ": "
                              << stateIs(expected).message();
                return presses;
            }
        } else if (!(viewerState().*member == after)) {
            ADD_FAILURE() << "press " << presses << " of " << model::describe(rule.key) << ": "
                          << stateIs(expected).message();
            return presses;
        }
        if (stopped) {
            break;
        }
    }
    return presses;
}

// A rule whose key increases a value and has a key that undoes it: each pair once.
struct IncreasingRule {
    const model::KeyRule* rule;
};
void PrintTo(const IncreasingRule& r, std::ostream* os) { *os << model::describe(r.rule->key); }

std::vector<IncreasingRule> increasingRules() {
    std::vector<IncreasingRule> rules;
    for (const model::KeyRule& rule : model::keyRules) {
        if (rule.field != nullptr && rule.step > 0 && !(reverseOf(rule) == model::Key{})) {
            rules.push_back({&rule});
        }
    }
    return rules;
}

class EveryValue : public ::testing::TestWithParam<IncreasingRule> {};

// The increasing key from the start to where its step no longer changes its value, then its
// reverse key from there to where that one stops: every value the two keys reach, in both
// directions. A step of 0.1 stops at 2^21 after some 1.8 × 10^7 presses, 90 at 2^31 after
// 2.2 × 10^7; the reverse then crosses the whole range back and out to the other end, or to its
// floor. No key of the model's needs 10^8 presses to stop; a key that never stops fails there.
TEST_P(EveryValue, AKeyThenItsReverseFromWhereItStopsAgreeWithTheModelAtEveryPress) {
    constexpr std::int64_t mostPresses = 100000000;
    const model::KeyRule& rule = *GetParam().rule;
    const model::KeyRule* back = model::ruleFor(reverseOf(rule));
    ASSERT_NE(back, nullptr);
    resetViewer();
    model::Values expected;
    EXPECT_LT(pressUntilFixed(rule, expected, mostPresses), mostPresses) << "the value never stopped";
    const float top = expected.*rule.field;
    EXPECT_TRUE(std::isfinite(top) && top > 0) << top;
    EXPECT_LT(pressUntilFixed(*back, expected, mostPresses), mostPresses)
        << "the value never stopped under " << model::describe(back->key);
    const float bottom = expected.*rule.field;
    EXPECT_TRUE(std::isfinite(bottom) && bottom < top) << bottom;
}

INSTANTIATE_TEST_SUITE_P(Keys, EveryValue, ::testing::ValuesIn(increasingRules()), [](const auto& test) {
    const model::Key key = test.param.rule->key;
    return std::string(key.special ? "Special" : "Character") + std::to_string(key.code);
});
}  // namespace
