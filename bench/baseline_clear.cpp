// Baseline A, the platform's floor: the viewer's window (600 × 600, double-buffered RGB) that
// only clears and swaps. Whatever the viewer costs beyond this is its own drawing and handling.
//
// The keys the benchmark presses change a count, shown as the clear colour so that every frame
// differs from the one before and the final frame of a flood shows whether a key went missing:
// "z" counts one, "m" counts 180 (as 90° is 180 of the viewer's 0.5° steps), "o" goes back to 0.
// Limits: the colour shows the count modulo 65536.
#include <GL/glut.h>

namespace {
unsigned int keyCount = 0;

void clearAndSwap() {
    glClearColor(static_cast<float>(keyCount & 0xffu) / 255.0f,
                 static_cast<float>((keyCount >> 8) & 0xffu) / 255.0f, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glutSwapBuffers();
}

void countKey(unsigned char key, int, int) {
    if (key == 'z') {
        keyCount += 1;
    } else if (key == 'm') {
        keyCount += 180;
    } else if (key == 'o') {
        keyCount = 0;
    }
    glutPostRedisplay();
}
}  // namespace

int main(int argc, char** argv) {
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
    glutInitWindowSize(600, 600);
    glutCreateWindow("Baseline A");
    glutDisplayFunc(clearAndSwap);
    glutKeyboardFunc(countKey);
    glutMainLoop();
    return 0;
}
