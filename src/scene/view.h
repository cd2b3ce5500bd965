// The viewport, the perspective projection and the camera placement.
#pragma once

// GLUT's reshape callback: viewport and projection follow the window, then the camera is placed again.
// A height of 0 (a minimised window) is taken as 1 so the projection stays finite.
void reshapeWindow(int width, int height);

// Replaces the modelview matrix with the camera at the viewer state's eye, looking at the origin.
// Leaves GL_MODELVIEW current.
void applyView();
