// The picture judge: holds a picture read from a window against the six half-axes as the viewer
// model projects them for the picture's size. It allows a pixel or two, since smoothed lines come
// out about two pixels wide, and it needs neither a test framework nor a way of reading windows.
//
// Everything it knows of the dots comes from the model's stipple pattern and factor.
//
// Limits: where a dotted half's first vertex lies outside the view, the phase of its dots is not
// predicted (it depends on where the renderer clips), only their spacing is checked; halves that
// project shorter than a few pixels (seen end-on) are checked only by the stray-pixel rule. Dots
// a pixel out of phase are told from the pixel grid's own half pixel only where the grid is kind
// (as at the start); a pattern whose dark runs are shorter than 3 pixels cannot be resolved into
// its dots under smoothing.
#pragma once

#include <string>
#include <vector>

#include "harness/picture.h"
#include "harness/viewer_model.h"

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
// where a later-drawn solid segment crosses, or a later-drawn dotted one has a dot. Dotted halves:
// lit where the set bits of the model's stipple pattern fall, `factor` pixels for each bit in
// every 16 × factor counted from the first vertex, and dark between: no dot missing, none too
// many, none longer or shorter than its dash, none out of phase or unevenly spaced. Everywhere:
// every lit pixel is pure green, red or blue and lies near a half-axis of its colour.
Judgement judgePicture(const Picture& actual, const model::Values& values);

// The actual picture dimmed, with the expected halves' centre lines and dot positions drawn over
// it and the faults marked in magenta.
Picture expectedOverlay(const Picture& actual, const model::Values& values, const Judgement& judgement);

// For a picture the judge failed: writes it as <pathPrefix>actual.png and its overlay as
// <pathPrefix>expected-overlay.png, and returns the faults and both paths in words.
std::string reportFaults(const std::string& pathPrefix, const Picture& actual, const model::Values& values,
                         const Judgement& judgement);
