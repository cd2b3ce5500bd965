// The tests' oracle: the viewer as its documentation describes it (the values and the key
// rules, the camera and projection, the six half-axes and their dotted pattern), written without
// any of the program's code so that every test holds the program against one independent reading.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "harness/model/closed_form.h"

namespace model {

// The window as the program opens it: its title, its size, and its display mode: two colour
// buffers, RGB colour of at least 8 bits a channel, and no depth, stencil, accumulation or
// destination-alpha buffer.
constexpr const char* windowTitle = "Quorvane Program";
constexpr int windowWidth = 600, windowHeight = 600;
constexpr bool doubleBuffered = true;
constexpr int leastColourBits = 8;
constexpr int depthBits = 0, stencilBits = 0, accumulationBits = 0, alphaBits = 0;

// The values the keys change, in single precision, each at its start value here (all zero today);
// valueFields lists them, and the program's state holds the same fields in the same order.
struct Values {
    float translateX = 0, translateY = 0, translateZ = 0;  // along the axes' own turned axes
    float angleX = 0, angleY = 0, angleZ = 0;              // degrees
    float eyeX = 0, eyeY = 0, eyeZ = 0;                    // the eye is at (eyeX, eyeY, eyeZ + restingEyeZ)
};

// One of the values, as a member of the record.
using StateField = float Values::*;

// Each field with its name, in the record's order.
struct ValueField {
    StateField field;
    const char* name;
};
extern const std::array<ValueField, 9> valueFields;

bool sameValues(const Values& a, const Values& b);  // every field exactly equal
// Values none of which is its start or another's: the start plus 1.25, 2.5, 3.75 and so on, in the
// order of valueFields, for the tests that must tell each field from the others and from a reset.
Values distinctValues();
std::string describe(const Values& values);  // "translateX=0 ... eyeZ=-0.2"

// A key as GLUT reports it: a character 0-255 or one of GLUT's special-key codes.
struct Key {
    bool special = false;
    int code = 0;
};
constexpr Key character(unsigned char c) { return {false, c}; }
constexpr Key specialKey(int code) { return {true, code}; }
bool operator==(Key a, Key b);
std::string describe(Key key);  // "character 'x'", "special key 100 (Left)"

// GLUT's codes for the special keys that matter here.
constexpr int keyF1 = 1, keyF12 = 12;
constexpr int keyLeft = 100, keyUp = 101, keyRight = 102, keyDown = 103, keyPageUp = 104, keyPageDown = 105;
constexpr int keyHome = 106, keyEnd = 107, keyInsert = 108;
// GLUT (freeglut) reports the left Shift key itself as a special key, which the driver holds for
// capitals; the program binds nothing to it.
constexpr int keyShiftLeft = 112;
// The other modifier keys that freeglut reports as special keys when they are pressed: Num Lock, the
// left Control and the left Alt (Caps Lock it does not report).
constexpr int keyNumLock = 109, keyControlLeft = 114, keyAltLeft = 116;

// A set of the values: bit i stands for valueFields[i].
using FieldSet = std::uint16_t;
constexpr FieldSet allValues = 0x1ff;
constexpr FieldSet translations = 0x007, angles = 0x038, eyeOffsets = 0x1c0;

// One key's rule, of one of two kinds: a step of one value by a fixed amount, or a reset of a set
// of values to their start (a rule with no field); whether the camera is placed again, and for the one key
// that has it, the floor below which its step is refused (the camera is placed all the same).
struct KeyRule {
    Key key;
    const char* action = "";  // what it does, in words: "the coarse turn about x, forward"
    StateField field = nullptr;
    float step = 0;
    bool placesCamera = false;
    bool refusedBelowFloor = false;
    FieldSet resets = 0;
};
constexpr float eyeZFloor = -14.0f;  // "l" lowers eyeZ only while eyeZ >= this

extern const std::array<KeyRule, 26> keyRules;  // every bound key, characters first

const KeyRule* ruleFor(Key key);  // nullptr for a key with no binding
const KeyRule* ruleResetting(FieldSet fields);
std::vector<Key> keysFor(const std::string& action);  // the keys whose rules do it, in the rules' order  //
                                                      // the first key that resets just these; nullptr if none
Values apply(Values values, Key key);
Values applyAll(Values values, const std::vector<Key>& keys);
bool placesCamera(Key key);  // whether the key makes the program place the camera again
// The key that lowers the eye (the one that stops below the floor) and the key that undoes its step;
// Key{}, bound to nothing, where the model has none.
Key eyeLoweringKey();
Key eyeRaisingKey();
// Whether the eye is below its floor, where the lowering key stops.
bool eyeBelowItsFloor(const Values& values);
// Whether every half lies beyond the far plane: the eye's distance from the axes' origin, less the
// farthest vertex's and the axes' move, is more than the far distance.
bool axesBeyondTheFarPlane(const Values& values);

// Every key code the program can be given: all 256 characters and special codes 0-255.
std::vector<Key> everyKey();

// The camera and projection.
constexpr double fieldOfViewDegrees = 75.0;
constexpr double nearDistance = 0.1;
constexpr double farDistance = 100.0;
constexpr double restingEyeZ = 15.0;
// The eye looks at the world's origin, +y up.
constexpr std::array<double, 3> lookedAt = {0, 0, 0};
constexpr std::array<double, 3> upDirection = {0, 1, 0};
std::array<double, 3> eyeAt(const Values& values);  // (eyeX, eyeY, eyeZ + restingEyeZ)
double aspectRatio(int width, int height);          // a height of 0 is taken as 1
// The perspective the values and the window's size give: today the same for all values.
struct Perspective {
    double fieldOfViewDegrees, aspect, near, far;
};
Perspective perspectiveFor(const Values& values, int width, int height);
Matrix4 projectionFor(const Values& values, int width, int height);
Matrix4 projectionFor(int width, int height);     // at the start's values
Matrix4 viewFor(const Values& values);            // from eyeAt towards lookedAt, upDirection up
Matrix4 modelTransformFor(const Values& values);  // Rx(angleX) · Ry(angleY) · Rz(angleZ) · T(translate)

// The model transform as the program applies it, one step at a time in this order: the turns by
// angleX about x, angleY about y and angleZ about z (degrees, then the axis), then the move by the
// three translations (the fourth value 0). modelTransformFor is their product.
struct TransformStep {
    bool turn = false;  // else the move
    std::array<float, 4> values{};
};
std::array<TransformStep, 4> modelTransformSteps(const Values& values);

// The six half-axes in drawing order: solid x, y, z, then dotted x, y, z. Colours are (r, g, b).
struct HalfAxis {
    const char* name;  // "solid x", "dotted z", ...
    std::array<float, 3> colour;
    bool dotted;
    std::array<double, 3> from, to;  // first and second vertex, in the axes' own space
};
extern const std::array<HalfAxis, 6> halfAxes;

// The dotted halves' line stipple: bit i of the pattern lights the i-th pixel of every run of
// 16 × factor, counted from each segment's first vertex.
constexpr std::uint16_t stipplePattern = 0x0101;
constexpr int stippleFactor = 1;

// The render state every half-axis is drawn with, set once and never changed: smoothed lines with
// the nicest smoothing, of width 1, flat shading, no blending and no depth test; the dotted halves
// with the stipple above, the solid ones without. Each frame starts by clearing to clearColour
// (red, green, blue; its alpha is 0), the background of every picture.
constexpr bool smoothLines = true;
constexpr bool nicestSmoothing = true;
constexpr float lineWidth = 1.0f;
constexpr bool flatShading = true;
constexpr bool blending = false;
constexpr bool depthTest = false;
constexpr std::array<float, 3> clearColour = {0, 0, 0};

// A half-axis as it lands in a window: the part that survives clipping to the view volume, in
// window coordinates with y from the top (pixel (i, j) covers [i, i+1] × [j, j+1]) and window depth
// in [0, 1], in drawing direction.
struct ProjectedHalf {
    const HalfAxis* axis = nullptr;
    int drawOrder = 0;  // later halves cover earlier ones
    bool visible = false;
    WindowPoint from{}, to{};
    double fromDepth = 0, toDepth = 0;
    bool startsAtFirstVertex = false;   // the first vertex itself is inside the view
    double fromAlong = 0, toAlong = 1;  // where the part begins and ends, as fractions of the half
};
std::array<ProjectedHalf, 6> projectHalves(const Values& values, int width, int height);

// Where a point of the axes' own space lands; `inView` false when it is outside the view volume.
struct WindowSpot {
    WindowPoint at{};
    bool inView = false;
};
WindowSpot projectPoint(const Values& values, int width, int height, const std::array<double, 3>& point);

}  // namespace model
