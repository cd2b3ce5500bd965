// The entry point: opens the one window, sets the render state, registers the callbacks and
// hands the thread to GLUT, which ends the process when the window is closed.
#include <GL/glut.h>

#include "input/key_commands.h"
#include "scene/axes_scene.h"
#include "scene/view.h"

int main(int argc, char** argv) {
    // GLUT's header routes these two to its exit-taking entry points where it has them.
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
