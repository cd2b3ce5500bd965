// Projection and viewing transform: 75° perspective, camera aimed at the world origin with +y up.
#include "scene/view.h"

#include <GL/glut.h>

#include "scene/viewer_state.h"

namespace {
constexpr double fieldOfViewDegrees = 75.0;
constexpr double nearDistance = 0.1;
constexpr double farDistance = 100.0;
constexpr double eyeRestingZ = 15.0;

double aspectRatio(int width, int height) {
    // Converts before dividing, so 300 by 200 gives 1.5 and not the integer 1.
    return static_cast<double>(width) / static_cast<double>(height > 0 ? height : 1);
}
}  // namespace

void reshapeWindow(int width, int height) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(fieldOfViewDegrees, aspectRatio(width, height), nearDistance, farDistance);
    // Comes last because it switches back to GL_MODELVIEW; otherwise drawScene's rotations would
    // land on the projection matrix.
    applyView();
}

void applyView() {
    const ViewerState& s = viewerState();
    glMatrixMode(GL_MODELVIEW);
    // gluLookAt multiplies onto the current matrix, so without this reset each call would compound
    // the previous camera.
    glLoadIdentity();
    gluLookAt(static_cast<double>(s.eyeX), static_cast<double>(s.eyeY),
              static_cast<double>(s.eyeZ) + eyeRestingZ, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
}
