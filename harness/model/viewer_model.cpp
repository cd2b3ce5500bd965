// The key rules, camera and half-axes as the viewer's documentation gives them, and their
// projection into a window, clipped to the view volume in homogeneous coordinates (Liang-Barsky).
#include "harness/model/viewer_model.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace model {

// The order is tied to the FieldSet masks: apply reads bit i as entry i, so translations (0x007)
// are entries 0 to 2, angles (0x038) 3 to 5 and eyeOffsets (0x1c0) 6 to 8. Moving an entry without
// its mask would make a reset clear the wrong value.
const std::array<ValueField, 9> valueFields = {{
    {&Values::translateX, "translateX"},
    {&Values::translateY, "translateY"},
    {&Values::translateZ, "translateZ"},
    {&Values::angleX, "angleX"},
    {&Values::angleY, "angleY"},
    {&Values::angleZ, "angleZ"},
    {&Values::eyeX, "eyeX"},
    {&Values::eyeY, "eyeY"},
    {&Values::eyeZ, "eyeZ"},
}};

Values distinctValues() {
    Values values;
    float add = 1.25f;
    for (const ValueField& f : valueFields) {
        // Multiples of 1.25 are exact in single precision, so with zero starts the nine values run
        // from 1.25 to 11.25 without rounding.
        values.*f.field += add;
        add += 1.25f;
    }
    return values;
}

bool sameValues(const Values& a, const Values& b) {
    // Compares with no tolerance, so two states match only if their additions rounded alike. By
    // the float rules 0 equals -0, and a NaN differs even from itself.
    return std::all_of(valueFields.begin(), valueFields.end(),
                       [&](const ValueField& f) { return a.*f.field == b.*f.field; });
}

std::string describe(const Values& values) {
    std::ostringstream text;
    // Nine significant digits are enough to tell any two different floats apart, so values that
    // sameValues finds unequal also print differently.
    text.precision(9);
    for (const ValueField& f : valueFields) {
        // Comparing addresses picks out the first entry, which gets no space before it.
        text << (&f == valueFields.data() ? "" : " ") << f.name << "=" << values.*f.field;
    }
    return text.str();
}

bool operator==(Key a, Key b) { return a.special == b.special && a.code == b.code; }

std::string describe(Key key) {
    static const char* const specialNames[] = {"Left", "Up", "Right", "Down", "Page Up", "Page Down"};
    if (key.special) {
        std::string text = "special key " + std::to_string(key.code);
        // The range test also guards the array index: code 104 reads entry 4, "Page Up", while
        // code 106 prints its number only.
        if (key.code >= keyLeft && key.code <= keyPageDown) {
            text += std::string(" (") + specialNames[key.code - keyLeft] + ")";
        }
        return text;
    }
    // Quotes only the visible ASCII characters, 33 to 126. A space, a control character or a code
    // from 127 up is shown by number, so a space reads "character 32".
    if (key.code > ' ' && key.code < 127) {
        return std::string("character '") + static_cast<char>(key.code) + "'";
    }
    return "character " + std::to_string(key.code);
}

namespace {
constexpr float fine = 0.5f, coarse = 90.0f, eyeStep = 0.2f, translateStep = 0.1f;
}

// The lower-case letter decreases its value ("back"), the upper-case one increases it ("forward");
// "o" and "O" reset. Each rule names its action, which the end-to-end cases type by that name.
const std::array<KeyRule, 26> keyRules = {{
    {character('x'), "the fine turn about x, back", &Values::angleX, -fine, false, false},
    {character('X'), "the fine turn about x, forward", &Values::angleX, +fine, false, false},
    {character('y'), "the fine turn about y, back", &Values::angleY, -fine, false, false},
    {character('Y'), "the fine turn about y, forward", &Values::angleY, +fine, false, false},
    {character('z'), "the fine turn about z, back", &Values::angleZ, -fine, false, false},
    {character('Z'), "the fine turn about z, forward", &Values::angleZ, +fine, false, false},
    {character('b'), "the coarse turn about x, back", &Values::angleX, -coarse, false, false},
    {character('B'), "the coarse turn about x, forward", &Values::angleX, +coarse, false, false},
    {character('n'), "the coarse turn about y, back", &Values::angleY, -coarse, false, false},
    {character('N'), "the coarse turn about y, forward", &Values::angleY, +coarse, false, false},
    {character('m'), "the coarse turn about z, back", &Values::angleZ, -coarse, false, false},
    {character('M'), "the coarse turn about z, forward", &Values::angleZ, +coarse, false, false},
    {character('j'), "the eye's move along x, back", &Values::eyeX, -eyeStep, true, false},
    {character('J'), "the eye's move along x, forward", &Values::eyeX, +eyeStep, true, false},
    {character('k'), "the eye's move along y, back", &Values::eyeY, -eyeStep, true, false},
    {character('K'), "the eye's move along y, forward", &Values::eyeY, +eyeStep, true, false},
    {character('l'), "the eye's move along z, back", &Values::eyeZ, -eyeStep, true, true},
    {character('L'), "the eye's move along z, forward", &Values::eyeZ, +eyeStep, true, false},
    {character('o'), "the reset of everything", nullptr, 0, true, false, allValues},
    {character('O'), "the reset of everything", nullptr, 0, true, false, allValues},
    {specialKey(keyLeft), "the move along x, back", &Values::translateX, -translateStep, false, false},
    {specialKey(keyUp), "the move along y, forward", &Values::translateY, +translateStep, false, false},
    {specialKey(keyRight), "the move along x, forward", &Values::translateX, +translateStep, false, false},
    {specialKey(keyDown), "the move along y, back", &Values::translateY, -translateStep, false, false},
    {specialKey(keyPageUp), "the move along z, back", &Values::translateZ, -translateStep, false, false},
    {specialKey(keyPageDown), "the move along z, forward", &Values::translateZ, +translateStep, false, false},
}};

// The first matching rule wins, so a second rule for the same key would never be reached. The
// pointer leads into keyRules itself, so it outlives the call and is not the caller's to free.
const KeyRule* ruleFor(Key key) {
    const auto rule =
        std::find_if(keyRules.begin(), keyRules.end(), [&](const KeyRule& r) { return r.key == key; });
    return rule == keyRules.end() ? nullptr : &*rule;
}

// The action must match the rule's text exactly. Several keys may share one, as "o" and "O" do for
// the reset of everything; an unknown action gives an empty list.
std::vector<Key> keysFor(const std::string& action) {
    std::vector<Key> keys;
    for (const KeyRule& rule : keyRules) {
        if (action == rule.action) {
            keys.push_back(rule.key);
        }
    }
    return keys;
}

const KeyRule* ruleResetting(FieldSet fields) {
    const auto rule = std::find_if(keyRules.begin(), keyRules.end(), [&](const KeyRule& r) {
        // The set must match exactly, not merely be covered: asking for angles alone does not find
        // "o", which resets all nine values.
        return r.field == nullptr && r.resets == fields;
    });
    return rule == keyRules.end() ? nullptr : &*rule;
}

// Works on its own copy and returns it, so the caller's values stay as they were. An unbound key
// returns them unchanged.
Values apply(Values values, Key key) {
    const KeyRule* rule = ruleFor(key);
    if (rule == nullptr) {
        return values;
    }
    if (rule->field == nullptr) {
        for (std::size_t i = 0; i < valueFields.size(); ++i) {
            if ((static_cast<unsigned>(rule->resets) >> i & 1U) != 0) {
                // Takes the start from a fresh Values rather than writing 0, so a reset follows
                // the initialisers in the record if they change.
                values.*valueFields[i].field = Values{}.*valueFields[i].field;
            }
        }
        return values;
    }
    float& value = values.*rule->field;
    // Tests the value before the step, not after it. At exactly -14 the step is still taken, to
    // about -14.2, and the next one is refused. Keys pressed from the start therefore never bring
    // the eye to z = 0, since restingEyeZ adds 15.
    if (!rule->refusedBelowFloor || value >= eyeZFloor) {
        value = value + rule->step;  // one single-precision addition, rounded to single precision
    }
    return values;
}

// Order matters: a reset discards the steps before it, and the floor is tested against the value
// reached so far. Each step is also rounded separately, so ten steps of 0.1 need not equal one
// addition of 1.
Values applyAll(Values values, const std::vector<Key>& keys) {
    for (const Key key : keys) {
        values = apply(values, key);
    }
    return values;
}

bool placesCamera(Key key) {
    const KeyRule* rule = ruleFor(key);
    // Reads the rule alone, not the values, so the answer is true even for a step that apply
    // refuses at the floor.
    return rule != nullptr && rule->placesCamera;
}

Key eyeLoweringKey() {
    const auto rule =
        std::find_if(keyRules.begin(), keyRules.end(), [](const KeyRule& r) { return r.refusedBelowFloor; });
    return rule == keyRules.end() ? Key{} : rule->key;
}

Key eyeRaisingKey() {
    const KeyRule* lowering = ruleFor(eyeLoweringKey());
    const auto rule = std::find_if(keyRules.begin(), keyRules.end(), [&](const KeyRule& r) {
        // The raising key is found by the same field and the exactly negated step, so both rules
        // must use the same step constant. If there is no lowering key, Key{} has no rule either,
        // lowering is null and nothing matches.
        return lowering != nullptr && r.field == lowering->field && r.step == -lowering->step;
    });
    return rule == keyRules.end() ? Key{} : rule->key;
}

// The strict opposite of the test in apply: at exactly -14 this is false and the lowering key
// still works.
bool eyeBelowItsFloor(const Values& values) { return values.eyeZ < eyeZFloor; }

// Turns keep distances from the origin, so no vertex can be farther from it than reach plus moved.
// As the camera looks at that origin, the nearest possible depth is the eye's distance less both.
// At the start that is 15 - 10 - 0 = 5, well short of 100. The bound is cautious: false does not
// prove that a half is within the far plane.
bool axesBeyondTheFarPlane(const Values& values) {
    double reach = 0;
    for (const HalfAxis& half : halfAxes) {
        for (const auto& vertex : {half.from, half.to}) {
            reach = std::max(reach, std::hypot(vertex[0], vertex[1], vertex[2]));
        }
    }
    const auto length = [](float x, float y, double z) {
        return std::hypot(static_cast<double>(x), static_cast<double>(y), z);
    };
    const std::array<double, 3> at = eyeAt(values);
    const double eye = std::hypot(at[0], at[1], at[2]);
    const double moved = length(values.translateX, values.translateY, static_cast<double>(values.translateZ));
    return eye - reach - moved > farDistance;
}

std::vector<Key> everyKey() {
    std::vector<Key> keys;
    for (const bool special : {false, true}) {
        for (int code = 0; code < 256; ++code) {
            keys.push_back({special, code});
        }
    }
    return keys;
}

double aspectRatio(int width, int height) {
    // Raising a height of 0 to 1 avoids a division by zero: 600 by 0 gives 600. The cast comes
    // first because integer division would drop the fraction.
    return static_cast<double>(width) / static_cast<double>(std::max(height, 1));
}

Perspective perspectiveFor(const Values&, int width, int height) {
    return {fieldOfViewDegrees, aspectRatio(width, height), nearDistance, farDistance};
}

Matrix4 projectionFor(const Values& values, int width, int height) {
    const Perspective p = perspectiveFor(values, width, height);
    return perspective(p.fieldOfViewDegrees, p.aspect, p.near, p.far);
}

Matrix4 projectionFor(int width, int height) { return projectionFor(Values{}, width, height); }

std::array<double, 3> eyeAt(const Values& values) {
    // Widened to double before restingEyeZ is added, so the sum is not rounded to single precision
    // a second time.
    return {static_cast<double>(values.eyeX), static_cast<double>(values.eyeY),
            static_cast<double>(values.eyeZ) + restingEyeZ};
}

Matrix4 viewFor(const Values& values) {
    const std::array<double, 3> eye = eyeAt(values);
    return lookAt(eye[0], eye[1], eye[2], lookedAt[0], lookedAt[1], lookedAt[2], upDirection[0],
                  upDirection[1], upDirection[2]);
}

std::array<TransformStep, 4> modelTransformSteps(const Values& v) {
    return {{
        {true, {v.angleX, 1, 0, 0}},
        {true, {v.angleY, 0, 1, 0}},
        {true, {v.angleZ, 0, 0, 1}},
        {false, {v.translateX, v.translateY, v.translateZ, 0}},
    }};
}

Matrix4 modelTransformFor(const Values& v) {
    const auto d = [](float value) { return static_cast<double>(value); };
    Matrix4 m = identity();
    for (const TransformStep& step : modelTransformSteps(v)) {
        const auto& s = step.values;
        // For a turn, the axis is the one whose component is nonzero. For the move these slots
        // hold translations and the axis found is not used.
        const int axis = s[1] != 0 ? 0 : s[2] != 0 ? 1 : 2;
        // Each step is multiplied on the right, so the last one acts on a vertex first: it is
        // moved, then turned about z, y and x. Multiplying on the left would move it along the
        // unturned axes instead.
        m = multiply(m, step.turn ? rotation(axis, d(s[0])) : translation(d(s[0]), d(s[1]), d(s[2])));
    }
    return m;
}

// An entry's index becomes its drawOrder. The vertex order matters as well, since the stipple is
// counted from the first vertex: dotted x runs inwards from -10 to the origin, while dotted y and
// z run outwards from it.
const std::array<HalfAxis, 6> halfAxes = {{
    {"solid x", {0, 1, 0}, false, {0, 0, 0}, {10, 0, 0}},
    {"solid y", {1, 0, 0}, false, {0, 0, 0}, {0, 10, 0}},
    {"solid z", {0, 0, 1}, false, {0, 0, 0}, {0, 0, 10}},
    {"dotted x", {0, 1, 0}, true, {-10, 0, 0}, {0, 0, 0}},
    {"dotted y", {1, 0, 0}, true, {0, 0, 0}, {0, -10, 0}},
    {"dotted z", {0, 0, 1}, true, {0, 0, 0}, {0, 0, -10}},
}};

namespace {
using Clip = std::array<double, 4>;

Matrix4 axesToClip(const Values& values, int width, int height) {
    // Read from right to left: the model transform acts first, then the view, then the projection.
    return multiply(multiply(projectionFor(values, width, height), viewFor(values)),
                    modelTransformFor(values));
}

Clip toClip(const Matrix4& m, const std::array<double, 3>& p) {
    return transform(m, {p[0], p[1], p[2], 1.0});
}

// Signed distances to the six planes of the view volume; all >= 0 inside.
std::array<double, 6> planeDistances(const Clip& c) {
    // Measured before the divide by w, which also rejects points behind the eye: w + x and w - x
    // add up to 2w, so a negative w makes at least one of them negative.
    return {c[3] + c[0], c[3] - c[0], c[3] + c[1], c[3] - c[1], c[3] + c[2], c[3] - c[2]};
}

WindowPoint toWindow(const Clip& c, int width, int height) {
    // Maps -1..1 to pixels and turns y over, because window y counts down from the top: in a 600
    // by 600 window the centre goes to (300, 300) and y / w = 1 to row 0. Needs a nonzero w.
    return {(c[0] / c[3] + 1.0) * width / 2.0, (1.0 - c[1] / c[3]) * height / 2.0};
}

double depthOf(const Clip& c) { return (c[2] / c[3] + 1.0) / 2.0; }

// Interpolates before the divide by w, where the transformed half is still evenly spaced, so t is
// also the fraction along the half itself.
Clip between(const Clip& a, const Clip& b, double t) {
    Clip p{};
    for (std::size_t k = 0; k < 4; ++k) {
        p[k] = a[k] + t * (b[k] - a[k]);
    }
    return p;
}
}  // namespace

// Clips each half against the six planes by narrowing the range t0 to t1 of the part inside, then
// divides by w and converts only what is left. Clipping first keeps points behind the eye out of
// that division.
std::array<ProjectedHalf, 6> projectHalves(const Values& values, int width, int height) {
    const Matrix4 m = axesToClip(values, width, height);
    std::array<ProjectedHalf, 6> halves{};
    for (std::size_t i = 0; i < halfAxes.size(); ++i) {
        ProjectedHalf& h = halves[i];
        h.axis = &halfAxes[i];
        h.drawOrder = static_cast<int>(i);
        const Clip a = toClip(m, h.axis->from), b = toClip(m, h.axis->to);
        const auto da = planeDistances(a), db = planeDistances(b);
        double t0 = 0, t1 = 1;
        bool outside = false;
        for (std::size_t p = 0; p < da.size(); ++p) {
            // With both ends outside the same plane, the whole half is outside, whatever the other
            // planes say.
            if (da[p] < 0 && db[p] < 0) {
                outside = true;
            } else if (da[p] < 0) {
                // The distance changes linearly along the half, so it is zero at da / (da - db):
                // from -1 to 3 that is at 0.25. The signs differ here, so the divisor cannot be
                // zero. The latest entry counts, hence max.
                t0 = std::max(t0, da[p] / (da[p] - db[p]));
            } else if (db[p] < 0) {
                // The half leaves through this plane: from 3 to -1 the crossing is at 0.75. The
                // earliest exit counts, hence min.
                t1 = std::min(t1, da[p] / (da[p] - db[p]));
            }
        }
        // A half may cross several planes and still miss the view: if it enters one at 0.6 after
        // leaving another at 0.4, no part is inside all six. One that is not visible keeps the
        // default points, depths and fractions, so check visible before reading them.
        h.visible = !outside && t0 <= t1;
        if (h.visible) {
            const Clip p0 = between(a, b, t0), p1 = between(a, b, t1);
            h.from = toWindow(p0, width, height);
            h.to = toWindow(p1, width, height);
            h.fromDepth = depthOf(p0);
            h.toDepth = depthOf(p1);
            // The exact comparison works because t0 stays at its initial 0 unless the first vertex
            // is outside some plane. A vertex exactly on a plane counts as inside.
            h.startsAtFirstVertex = t0 == 0;
            h.fromAlong = t0;
            h.toAlong = t1;
        }
    }
    return halves;
}

WindowSpot projectPoint(const Values& values, int width, int height, const std::array<double, 3>& point) {
    const Clip c = toClip(axesToClip(values, width, height), point);
    const auto d = planeDistances(c);
    // The position is worked out even for a point outside the view, where a negative w would
    // mirror it, so read it together with inView.
    return {toWindow(c, width, height), std::all_of(d.begin(), d.end(), [](double v) { return v >= 0; })};
}

}  // namespace model
