// Baseline B, the floor of the viewer's picture: the least program that draws the same six
// half-axes with the same render state (smoothed lines at the nicest hint, flat shading, the
// dotted halves stippled) in the same window. The scene, the stipple, the camera and the steps
// of its keys are the viewer model's, so that it draws the picture the tests expect of the viewer.
//
// It turns the axes about z only, with the keys the benchmark presses: "z" a fine step, "m" a
// coarse one, "o" back to the start. Limits: the projection is set once for the model's first
// window; a resized window keeps GLUT's default reshape, which only sets the viewport.
#include <GL/glut.h>

#include "harness/viewer_model.h"

namespace {
model::Values values;

void setRenderState() {
    glClearColor(0, 0, 0, 0);
    glShadeModel(GL_FLAT);
    glEnable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glMatrixMode(GL_PROJECTION);
    gluPerspective(model::fieldOfViewDegrees, model::aspectRatio(model::windowWidth, model::windowHeight),
                   model::nearDistance, model::farDistance);
    glMatrixMode(GL_MODELVIEW);
    gluLookAt(0, 0, model::restingEyeZ, 0, 0, 0, 0, 1, 0);
}

void drawHalves(bool dotted) {
    glBegin(GL_LINES);
    for (const model::HalfAxis& half : model::halfAxes) {
        if (half.dotted == dotted) {
            glColor3f(half.colour[0], half.colour[1], half.colour[2]);
            glVertex3d(half.from[0], half.from[1], half.from[2]);
            glVertex3d(half.to[0], half.to[1], half.to[2]);
        }
    }
    glEnd();
}

void drawAxes() {
    glClear(GL_COLOR_BUFFER_BIT);
    glPushMatrix();
    glRotatef(values.angleZ, 0, 0, 1);
    drawHalves(false);
    glEnable(GL_LINE_STIPPLE);
    glLineStipple(model::stippleFactor, model::stipplePattern);
    drawHalves(true);
    glDisable(GL_LINE_STIPPLE);
    glPopMatrix();
    glutSwapBuffers();
}

void turnAxes(unsigned char key, int, int) {
    if (key == 'z' || key == 'm' || key == 'o') {
        values = model::apply(values, model::character(key));
    }
    glutPostRedisplay();
}
}  // namespace

int main(int argc, char** argv) {
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
    glutInitWindowSize(model::windowWidth, model::windowHeight);
    glutCreateWindow("Baseline B");
    setRenderState();
    glutDisplayFunc(drawAxes);
    glutKeyboardFunc(turnAxes);
    glutMainLoop();
    return 0;
}
