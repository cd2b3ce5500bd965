// A program's GL calls as `apitrace dump` writes them, and the frames they make, each read against
// the viewer model: what the frame's calls must be and the render state at each line drawn.
// Limits: the dump is read as apitrace 11 writes it, one call a line; only the calls GLUT, GLU and
// the viewer make are known (any other one is reported, not guessed at).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "harness/model/viewer_model.h"

struct GlCall {
    long number = 0;
    std::string name;                                            // "glRotatef"
    std::vector<std::pair<std::string, std::string>> arguments;  // ("angle", "0.5"), in order
    std::string text;                                            // the line as dumped
};
// The calls of a dump, apitrace's own made-up ones ("// fake") left out.
std::vector<GlCall> parseGlCalls(const std::string& dump);

// One frame: the calls from a clear of the colour buffer to the buffer swap that shows it.
struct TracedFrame {
    long swapCall = 0;
    std::vector<model::TransformStep> transform;  // the turns and moves between push and first line
    std::vector<std::string> problems;            // each with the call it is about
};

// Every frame of the stream, held against the model as it goes: each frame clears the colour
// buffer (to the model's colour) and only it, pushes the model-view matrix, applies the turns and
// the move (kept in `transform` for the caller to check), draws the six half-axes in the model's
// order, each a GL_LINES pair of its colour and vertices under the model's render state (smoothing
// and its hint, stipple on for the dotted ones with the model's pattern and factor, line width,
// shading, no blending, no depth test), pops the matrix and swaps. No call changes any other GL
// state, in the frame or between frames (the viewport and the camera's matrices aside). Problems
// of the stream outside any frame (a swap without a frame, a state change) go to `outside`.
std::vector<TracedFrame> readFrames(const std::vector<GlCall>& calls, std::vector<std::string>& outside);
