// Draws the six half-axes under the model rotation and translation of the viewer state.
#include "scene/axes_scene.h"

#include <GL/glut.h>

#include "scene/viewer_state.h"

namespace {
struct Segment {
    float red, green, blue;
    float fromX, fromY, fromZ;
    float toX, toY, toZ;
};

// Order matters: without a depth test a later line covers an earlier one, and the stipple
// pattern starts again at each segment's first vertex.
constexpr Segment solidHalves[] = {
    {0, 1, 0, 0, 0, 0, 10, 0, 0},  // x, green
    {1, 0, 0, 0, 0, 0, 0, 10, 0},  // y, red
    {0, 0, 1, 0, 0, 0, 0, 0, 10},  // z, blue
};
constexpr Segment dottedHalves[] = {
    {0, 1, 0, -10, 0, 0, 0, 0, 0},  // x, green, drawn from its far end inwards
    {1, 0, 0, 0, 0, 0, 0, -10, 0},  // y, red
    {0, 0, 1, 0, 0, 0, 0, 0, -10},  // z, blue
};

// One lit pixel in every eight: the 1st and 9th of each 16.
constexpr GLushort dotPattern = 0x0101;

void drawLines(const Segment (&segments)[3]) {
    glBegin(GL_LINES);
    for (const Segment& s : segments) {
        glColor3f(s.red, s.green, s.blue);
        glVertex3f(s.fromX, s.fromY, s.fromZ);
        glVertex3f(s.toX, s.toY, s.toZ);
    }
    glEnd();
}

void applyModelTransform(const ViewerState& s) {
    glRotatef(s.angleX, 1, 0, 0);
    glRotatef(s.angleY, 0, 1, 0);
    glRotatef(s.angleZ, 0, 0, 1);
    glTranslatef(s.translateX, s.translateY, s.translateZ);
}
}  // namespace

void initRendering() {
    glClearColor(0, 0, 0, 0);
    glShadeModel(GL_FLAT);
    glEnable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
}

void drawScene() {
    glClear(GL_COLOR_BUFFER_BIT);
    glPushMatrix();
    applyModelTransform(viewerState());
    drawLines(solidHalves);
    glEnable(GL_LINE_STIPPLE);
    glLineStipple(1, dotPattern);
    drawLines(dottedHalves);
    glDisable(GL_LINE_STIPPLE);
    glPopMatrix();
    glutSwapBuffers();
}
