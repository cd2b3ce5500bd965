// The pictures a failing end-to-end case leaves behind in the build tree, and the comparison with
// the reference drawing that writes them. Every binary that links this clears, case by case, the
// pictures that a case of the same name left in an earlier run.
#pragma once

#include <string>

#include "harness/model/viewer_model.h"
#include "harness/picture/picture.h"

// Writes `picture` as <build tree>/e2e-pictures/<name>.png and returns the path ("" on failure).
std::string savePicture(const std::string& name, const Picture& picture);
// Where the pictures of a failure named `name` go: "<build tree>/e2e-pictures/<name>-", made ready.
std::string failurePictures(const std::string& name);

// Holds the picture pixel for pixel against the reference drawing of the same values; on a
// difference saves the actual, reference and difference pictures under `name` and returns the
// difference and the three files in words. Empty when the two are equal.
std::string compareWithReference(const std::string& name, const Picture& actual, const Picture& reference,
                                 const model::Values& values);
