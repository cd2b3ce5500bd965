// Baseline B, the floor of the viewer's picture: the least program that draws the same six
// half-axes with the same render state (smoothed lines at the nicest hint, flat shading, stipple
// 0x0101 for the dotted halves, 75° perspective from (0, 0, 15)) in the same window.
//
// It turns the axes about z only, with the keys the benchmark presses: "z" by -0.5°, "m" by -90°,
// "o" back to 0. Limits: the projection is set once for the fixed 600 × 600 window; a resized
// window keeps GLUT's default reshape, which only sets the viewport.
#include <GL/glut.h>

namespace {
float angleZ = 0;

void setRenderState() {
    glClearColor(0, 0, 0, 0);
    glShadeModel(GL_FLAT);
    glEnable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glMatrixMode(GL_PROJECTION);
    gluPerspective(75.0, 1.0, 0.1, 100.0);
    glMatrixMode(GL_MODELVIEW);
    gluLookAt(0, 0, 15, 0, 0, 0, 0, 1, 0);
}

void drawAxes() {
    glClear(GL_COLOR_BUFFER_BIT);
    glPushMatrix();
    glRotatef(angleZ, 0, 0, 1);
    glBegin(GL_LINES);
    glColor3f(0, 1, 0);
    glVertex3f(0, 0, 0);
    glVertex3f(10, 0, 0);
    glColor3f(1, 0, 0);
    glVertex3f(0, 0, 0);
    glVertex3f(0, 10, 0);
    glColor3f(0, 0, 1);
    glVertex3f(0, 0, 0);
    glVertex3f(0, 0, 10);
    glEnd();
    glEnable(GL_LINE_STIPPLE);
    glLineStipple(1, 0x0101);
    glBegin(GL_LINES);
    glColor3f(0, 1, 0);
    glVertex3f(-10, 0, 0);
    glVertex3f(0, 0, 0);
    glColor3f(1, 0, 0);
    glVertex3f(0, 0, 0);
    glVertex3f(0, -10, 0);
    glColor3f(0, 0, 1);
    glVertex3f(0, 0, 0);
    glVertex3f(0, 0, -10);
    glEnd();
    glDisable(GL_LINE_STIPPLE);
    glPopMatrix();
    glutSwapBuffers();
}

void turnAxes(unsigned char key, int, int) {
    if (key == 'z') {
        angleZ -= 0.5f;
    } else if (key == 'm') {
        angleZ -= 90.0f;
    } else if (key == 'o') {
        angleZ = 0;
    }
    glutPostRedisplay();
}
}  // namespace

int main(int argc, char** argv) {
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
    glutInitWindowSize(600, 600);
    glutCreateWindow("Baseline B");
    setRenderState();
    glutDisplayFunc(drawAxes);
    glutKeyboardFunc(turnAxes);
    glutMainLoop();
    return 0;
}
