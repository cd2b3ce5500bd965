// Expected pictures of the axes, computed independently of the program, and the judge that holds a
// picture read from the window against them. The six half-axes are projected through closed-form
// look-at and perspective matrices and clipped to the view volume; the judge then allows a pixel or
// two, since smoothed lines come out about two pixels wide.
//
// Limits: where a dotted half's first vertex lies outside the view, the phase of its dots is not
// predicted (it depends on where the renderer clips), only their spacing is checked; halves that
// project shorter than a few pixels (seen end-on) are checked only by the stray-pixel rule.
#pragma once

#include <string>
#include <vector>

#include "e2e/driver.h"
#include "support/picture.h"

// The nine values the keys change, as the README's key table describes them, in single precision.
struct ViewSettings {
    float translateX = 0, translateY = 0, translateZ = 0;
    float angleX = 0, angleY = 0, angleZ = 0;  // degrees
    float eyeX = 0, eyeY = 0, eyeZ = 0;        // offsets from the resting eye (0, 0, 15)
};

// What the keys should do, step by step in single precision: the test's own reading of the key
// table, not the program's code. Keys without a binding change nothing.
ViewSettings settingsAfter(const std::vector<Keysym>& keys, ViewSettings settings = ViewSettings{});

// One half-axis as it should appear: its visible part in window coordinates (pixels from the
// window's top-left corner; pixel (i, j) covers [i, i+1] × [j, j+1]).
struct ExpectedSegment {
    std::string name;  // "solid x", "dotted z", ...
    Rgb colour;
    bool dotted = false;
    int drawOrder = 0;                              // later segments cover earlier ones
    bool visible = false;                           // some of it survives clipping
    double fromX = 0, fromY = 0, toX = 0, toY = 0;  // the visible part, in drawing direction
    bool startsAtFirstVertex = false;               // the first vertex itself is inside the view
};

// The six half-axes, in drawing order, for a window of the given size.
std::vector<ExpectedSegment> expectedSegments(const ViewSettings& settings, int width, int height);

// Where a point of the axes' own space lands in the window (for checks such as "the origin is at
// the centre"); `inView` is false when it lies outside the view volume.
struct WindowSpot {
    double x = 0, y = 0;
    bool inView = false;
};
WindowSpot projectPoint(const ViewSettings& settings, int width, int height, double x, double y, double z);

struct Judgement {
    bool ok() const { return faults.empty(); }
    std::vector<std::string> faults;  // the first few, in words
    struct Spot {
        int x, y;
    };
    std::vector<Spot> spots;  // where the faults are, for the overlay
    std::string summary() const;
};

// Solid halves: every sample along them has a pixel of their colour within two pixels, except
// where a later-drawn segment crosses. Dotted halves: lit once every eight pixels, starting at the
// first vertex, and dark between. Everywhere: every lit pixel is pure green, red or blue and lies
// near an expected segment of its colour.
Judgement judgePicture(const Picture& actual, const std::vector<ExpectedSegment>& expected);

// The actual picture dimmed, with the expected segments' centre lines and dot positions drawn
// over it and the faults marked in magenta.
Picture expectedOverlay(const Picture& actual, const std::vector<ExpectedSegment>& expected,
                        const Judgement& judgement);

// Writes `picture` as <build tree>/e2e-pictures/<name>.png and returns the path ("" on failure).
std::string savePicture(const std::string& name, const Picture& picture);

// Judges the picture; on failure saves it and its overlay under `name` and names both files in
// the returned message. Empty when the picture is right.
std::string judgeAndReport(const std::string& name, const Picture& actual,
                           const std::vector<ExpectedSegment>& expected);
