// Pixel-for-pixel comparison of a picture with its reference drawing, and the report of a
// difference: how many pixels differ, their bounding box, the first of the model's half-axes (in
// drawing order) that crosses the box, and the three pictures written beside each other.
#pragma once

#include <string>

#include "harness/model/viewer_model.h"
#include "harness/picture/picture.h"

struct PictureDifference {
    int count = 0;  // differing pixels; every pixel of the larger picture when the sizes differ
    int left = 0, top = 0, right = 0, bottom = 0;  // their bounding box, right and bottom exclusive
    bool sameSize = true;
    bool none() const { return count == 0; }
};

PictureDifference differenceBetween(const Picture& actual, const Picture& reference);

// The first visible half-axis of the model, in drawing order, whose line comes within a smoothed
// line's reach of the box, by name ("dotted x"); "" when none does.
std::string firstHalfCrossing(const PictureDifference& difference, const model::Values& values, int width,
                              int height);

// Where the two agree, a dim copy of the reference; where they differ, magenta where only the
// actual picture is lit (the reference shows the background), cyan where only the reference is,
// yellow where both are.
Picture differencePicture(const Picture& actual, const Picture& reference);

// Empty when the pictures are equal. Otherwise writes <pathPrefix>actual.png, reference.png and
// difference.png and returns the difference, the half that crosses it and the three paths in words.
std::string reportDifference(const std::string& pathPrefix, const Picture& actual, const Picture& reference,
                             const model::Values& values);
