// The nine values the keys change and every frame is computed from: one record for the whole process.
#pragma once

// Every field is single precision and changes only by a reset or by one fixed step, so rounding
// accumulates exactly as float arithmetic does (ten steps of 0.1 give 1.0000001).
struct ViewerState {
    float translateX;  // along the axes' own x, world units
    float translateY;
    float translateZ;
    float angleX;  // degrees, neither wrapped nor clamped
    float angleY;
    float angleZ;
    float eyeX;  // camera eye, world units
    float eyeY;
    float eyeZ;  // offset from the eye's resting z of 15
};

// The one instance; all zero before the first callback.
ViewerState& viewerState();

// Sets all nine values to 0; the caller rebuilds the camera and asks for a redraw.
void resetViewer();
