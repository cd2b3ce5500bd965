// The picture judge: holds a picture of the axes against the six half-axes as the viewer model
// projects them in closed form, for the checks of the reference drawing: where each half lies, its
// colour, and solid against dotted. It needs neither a test framework nor a way of reading windows.
//
// Every reach it allows is derived from the model's line width, smoothing and stipple pattern, none
// measured: a smoothed line of width w lights the pixels whose squares come within a pixel of its
// w-wide rectangle (the smoothing ramp), and no pixel whose centre lies further than
// w / 2 + 1 + √2 / 2 from its centre line; an unsmoothed one, none further than w / 2 + √2 / 2 (for
// widths up to 3, beyond which a diagonal aliased line's width along its minor axis reaches further);
// the pixel its centre line passes through is lit. Pixels not read from the screen are not judged,
// and the background is the model's clear colour.
// The stipple counts whole pixels along a line from its first vertex, which may lie anywhere in
// its pixel, so a bit's pixel is known to within one.
//
// Limits: right for any pattern whose runs are at least one pixel, but a dark run resolves (a lit
// pixel in it is seen as a fault) only where it is longer than twice the reach plus the pixel of
// doubt; where a dotted half's first vertex lies outside the view, or a half is seen end-on
// (shorter than one run of the pattern), only the colour and reach rules judge it. The count along
// a slanted line differs between conformant rasterizers, so pictures whose dotted halves slant are
// judged only by the colour and reach rules too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "harness/model/viewer_model.h"
#include "harness/picture/picture.h"

struct Judgement {
    bool ok() const { return faults.empty(); }
    std::vector<std::string> faults;  // the first few, in words
    struct Spot {
        int x, y;
    };
    std::vector<Spot> spots;  // where the faults are, for the overlay
    std::string summary() const;
};

// A line stipple: bit i of the pattern lights the i-th run of `factor` pixels of every 16 × factor.
struct Stipple {
    std::uint16_t pattern = model::stipplePattern;
    int factor = model::stippleFactor;
};

// The furthest from a line's centre that a pixel it lights may have its centre, as above.
double reachOfALine();

// Solid halves: the pixel under every point of them is of their colour, or one within reach is,
// except where a later-drawn half crosses. Dotted halves, along a row or a column from a first
// vertex in view: each run of set bits has a pixel of its colour lit, and no pixel of its colour
// is lit beyond reach of the runs. Everywhere: every lit pixel is of exactly the channels of a
// half's colour and within reach of that half.
Judgement judgePicture(const Picture& actual, const model::Values& values, Stipple stipple = {});

// The actual picture dimmed, with the expected halves' centre lines and lit runs drawn over it and
// the faults marked in magenta.
Picture expectedOverlay(const Picture& actual, const model::Values& values, const Judgement& judgement,
                        Stipple stipple = {});

// For a picture the judge failed: writes it as <pathPrefix>actual.png and its overlay as
// <pathPrefix>expected-overlay.png, and returns the faults and both paths in words.
std::string reportFaults(const std::string& pathPrefix, const Picture& actual, const model::Values& values,
                         const Judgement& judgement, Stipple stipple = {});
