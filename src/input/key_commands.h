// The keyboard: each key is one step of change to the viewer state, then a redraw.
//
// Key bindings (case-sensitive; lower case decreases, upper case increases):
//
//   x / X        angleX  -0.5 / +0.5 degrees    turn about x
//   y / Y        angleY  -0.5 / +0.5 degrees    turn about y
//   z / Z        angleZ  -0.5 / +0.5 degrees    turn about z
//   b / B        angleX  -90  / +90  degrees
//   n / N        angleY  -90  / +90  degrees
//   m / M        angleZ  -90  / +90  degrees
//   j / J        eyeX    -0.2 / +0.2            camera rebuilt
//   k / K        eyeY    -0.2 / +0.2            camera rebuilt
//   l / L        eyeZ    -0.2 / +0.2            camera rebuilt; "l" only while eyeZ >= -14
//   o, O         reset all nine values to 0     camera rebuilt
//   Left / Right translateX -0.1 / +0.1
//   Down / Up    translateY -0.1 / +0.1
//   Page Up / Page Down  translateZ -0.1 / +0.1
//
// Every other key changes nothing; every key, bound or not, asks for exactly one redraw.
#pragma once

// Applies a character key to the viewer state; returns whether the camera must be placed again.
bool applyCharacterKey(unsigned char key);

// Applies one of GLUT's special-key codes to the viewer state; the camera never needs placing again.
void applySpecialKey(int key);

// GLUT's keyboard and special-key callbacks; the mouse position is ignored.
void handleKey(unsigned char key, int x, int y);
void handleSpecialKey(int key, int x, int y);
