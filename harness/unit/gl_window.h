// The GL test binaries' shared setting: a private X server and one GLUT window opened as the
// program opens its own (the model's size and title, double-buffered RGB, render state set,
// callbacks registered).
#pragma once

#include <gtest/gtest.h>

#include <array>

#include "harness/model/closed_form.h"
#include "harness/picture/picture.h"

// The window's pixels as the X server shows them, once it shows every frame swapped so far: a driver
// may present a swap later, on a thread of its own (zink does). Assumes a 24-bit TrueColor visual,
// as the virtual display has.
Picture readWindow(int width, int height);

// Handles the events GLUT has queued (expose, reshape, posted redisplays) and returns how many
// frames were drawn meanwhile.
int processWindowEvents();

// Until it is called again with nullptr, the frames are drawn by `display` instead of the program's
// drawScene, and processWindowEvents counts them alike: a baseline to time the program against.
void drawFramesWith(void (*display)());

// The 4 × 4 matrices of the current context, column-major as GL keeps them.
std::array<float, 16> currentMatrix(unsigned int whichMatrix);

// Element by element within single-precision rounding of the expected value.
::testing::AssertionResult matrixNear(const std::array<float, 16>& actual, const Matrix4& expected);

// The current matrix mode is GL_MODELVIEW and GL has no error pending.
::testing::AssertionResult modelviewCurrentWithoutError();

// The viewport is (0, 0, width, height).
::testing::AssertionResult viewportIs(int width, int height);
