// The entry point: opens the one window, sets the render state, registers the callbacks and
// hands the thread to GLUT, which ends the process when the window is closed.
#include <GL/glut.h>

#include "input/key_commands.h"
#include "scene/axes_scene.h"
#include "scene/view.h"

int main(int argc, char** argv) {
    // Where GLUT's header has exit-taking entry points (freeglut's does on Windows), it routes
    // these two calls to them with the C library's exit; elsewhere the plain calls run.
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
    glutInitWindowSize(600, 600);
    glutCreateWindow("Quorvane Program");
    initRendering();
    glutReshapeFunc(reshapeWindow);
    glutDisplayFunc(drawScene);
    glutKeyboardFunc(handleKey);
    glutSpecialFunc(handleSpecialKey);
    glutMainLoop();
    return 0;
}
