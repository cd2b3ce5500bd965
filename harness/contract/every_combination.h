// The session of every key under every combination (outside_x.h), held to the viewer model after
// each round, for the program's Linux build and for its Windows build under Wine alike. Limits: a
// round is judged by its picture alone, so a round whose wrong steps cancel out passes; a wrong
// key is named only where its round, typed again from a reset, goes wrong again.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>

#include "harness/contract/outside_x.h"
#include "harness/driver/driver.h"
#include "harness/model/viewer_model.h"

// Holds the window's picture against the reference drawing of the values (the end-to-end fixture's
// showsAxes), naming the round in `label`.
using ShowsValues = std::function<::testing::AssertionResult(const model::Values&, const std::string& label)>;

// Types every key under every combination but those `leftOut` takes, no key repeated while it is
// down, and after each round holds the program to the model, as gtest failures: the picture shows
// the model's values after the keys GLUT reports for the round's keys under its combination
// (glutKeyFor), and a round that leaves the values as they were and changes the picture shows them
// still; the title is never set again, and at the end it is the model's. A picture that differs is
// judged again after each later frame, until the program has stopped drawing by the driver's default
// quiet. After the first wrong picture it stops, and names the key of the round that goes wrong: from
// the model's reset, it types the round's keys again, under the same combination, as many as still
// show the model's picture.
// Returns the presses, 0 when the session did not end (a failure then says why).
std::size_t checkEveryKeyUnderEveryCombination(Viewer& viewer, const ShowsValues& shows,
                                               const LeftOut& leftOut = {});

// The combination of outside_x.h's bits in words: "Shift+Alt+Num Lock", "no modifier".
std::string describeCombination(unsigned combination);
