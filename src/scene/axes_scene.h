// The one-time render state and the frame: the three axes, positive halves solid, negative dotted.
#pragma once

// Sets the render state once, with the window's context current: black background, flat shading,
// smoothed lines. Nothing else is ever enabled.
void initRendering();

// GLUT's display callback. Draws on top of the viewing transform that applyView left on the
// modelview matrix and leaves that matrix exactly as it found it.
void drawScene();
