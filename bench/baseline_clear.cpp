// Baseline A, the platform's floor: the viewer's window (the model's size, double-buffered RGB) that
// only clears and swaps. Whatever the viewer costs beyond this is its own drawing and handling.
//
// The keys the benchmark presses turn the axes about z as the viewer model says ("z" a fine step,
// "m" a coarse one, "o" back to 0); the angle, counted in fine steps, is shown as the clear colour
// so that every frame differs from the one before and the final frame of a flood shows whether a
// key went missing. Limits: the colour shows the count modulo 65536.
#include <GL/glut.h>

#include <cmath>

#include "harness/model/viewer_model.h"

namespace {
model::Values values;

void clearAndSwap() {
    const float fineStep = model::ruleFor(model::character('z'))->step;
    const auto keyCount = static_cast<unsigned int>(std::lround(values.angleZ / fineStep));
    glClearColor(static_cast<float>(keyCount & 0xffu) / 255.0f,
                 static_cast<float>((keyCount >> 8) & 0xffu) / 255.0f, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glutSwapBuffers();
}

void countKey(unsigned char key, int, int) {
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
    glutCreateWindow("Baseline A");
    glutDisplayFunc(clearAndSwap);
    glutKeyboardFunc(countKey);
    glutMainLoop();
    return 0;
}
