// The reference drawing: a GLUT program that draws, from the viewer model alone, what the model says
// one frame of the viewer is (the half-axes in their order, from their first vertices, with their
// colours, the stipple, smoothing, the projection and the camera) for given values and window size.
// Drawn on the same X server and GL driver as the viewer, its picture is what the viewer's must be
// pixel for pixel; the end-to-end tests hold each of the viewer's pictures against it.
//
//     quorvane_reference [--size WxH] [--at X,Y] [--values V1,...,V9] [--stipple PATTERN,FACTOR]
//                        [--keep-drawing]
//
// The values are the model's nine in the record's order (C's hexadecimal floats keep them exact);
// --stipple draws another dotted pattern, for the tests of the picture judge; --keep-drawing draws
// the same frame again every tenth of a second until the program is ended, so that a watcher that
// starts watching the window late, after the first frames, still sees frames of it, and the
// second damage report it sees is always a whole frame, whether or not the server reported its
// own showing of the new window first. Its keys are the
// model's rules, so that the benchmark can also run it as its baseline B, the floor of the
// picture. Limits: it prints nothing on a bad argument beyond one line, and exits with status 2.
#include <GL/glut.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "harness/model/viewer_model.h"

namespace {
struct Drawing {
    model::Values values;
    int width = model::windowWidth, height = model::windowHeight;
    int x = -1, y = -1;  // -1: the window system chooses, as for the viewer
    GLushort pattern = model::stipplePattern;
    GLint factor = model::stippleFactor;
    bool keepDrawing = false;
};

Drawing drawing;

bool parsePair(const char* text, const char* separator, int& first, int& second) {
    char* end = nullptr;
    first = static_cast<int>(std::strtol(text, &end, 0));
    if (end == text || std::strncmp(end, separator, 1) != 0) {
        return false;
    }
    const char* rest = end + 1;
    second = static_cast<int>(std::strtol(rest, &end, 0));
    return end != rest && *end == '\0';
}

bool parseValues(const char* text) {
    for (std::size_t i = 0; i < model::valueFields.size(); ++i) {
        char* end = nullptr;
        drawing.values.*model::valueFields[i].field = std::strtof(text, &end);
        const bool last = i + 1 == model::valueFields.size();
        if (end == text || *end != (last ? '\0' : ',')) {
            return false;
        }
        text = end + 1;
    }
    return true;
}

bool parseArguments(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[argc - 1], "--keep-drawing") == 0) {
        drawing.keepDrawing = true;
        --argc;
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        const char* option = argv[i];
        const char* value = argv[i + 1];
        int first = 0, second = 0;
        if (std::strcmp(option, "--size") == 0 && parsePair(value, "x", first, second) && first > 0 &&
            second > 0) {
            drawing.width = first;
            drawing.height = second;
        } else if (std::strcmp(option, "--at") == 0 && parsePair(value, ",", first, second)) {
            drawing.x = first;
            drawing.y = second;
        } else if (std::strcmp(option, "--stipple") == 0 && parsePair(value, ",", first, second)) {
            drawing.pattern = static_cast<GLushort>(first);
            drawing.factor = second;
        } else if (std::strcmp(option, "--values") != 0 || !parseValues(value)) {
            return false;
        }
    }
    return argc % 2 == 1;
}

void placeCamera(int width, int height) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(model::fieldOfViewDegrees, model::aspectRatio(width, height), model::nearDistance,
                   model::farDistance);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const model::Values& v = drawing.values;
    gluLookAt(static_cast<double>(v.eyeX), static_cast<double>(v.eyeY),
              static_cast<double>(v.eyeZ) + model::restingEyeZ, 0, 0, 0, 0, 1, 0);
}

void drawHalves(bool dotted) {
    glBegin(GL_LINES);
    for (const model::HalfAxis& half : model::halfAxes) {
        if (half.dotted == dotted) {
            glColor3f(half.colour[0], half.colour[1], half.colour[2]);
            glVertex3f(static_cast<float>(half.from[0]), static_cast<float>(half.from[1]),
                       static_cast<float>(half.from[2]));
            glVertex3f(static_cast<float>(half.to[0]), static_cast<float>(half.to[1]),
                       static_cast<float>(half.to[2]));
        }
    }
    glEnd();
}

// How often --keep-drawing draws the frame again.
constexpr unsigned int redrawMilliseconds = 100;

void drawAgain(int) { glutPostRedisplay(); }

// The model's transform, Rx · Ry · Rz · T, as GL's own rotations and translation build it.
void drawFrame() {
    const model::Values& v = drawing.values;
    glClear(GL_COLOR_BUFFER_BIT);
    glPushMatrix();
    glRotatef(v.angleX, 1, 0, 0);
    glRotatef(v.angleY, 0, 1, 0);
    glRotatef(v.angleZ, 0, 0, 1);
    glTranslatef(v.translateX, v.translateY, v.translateZ);
    drawHalves(false);
    glEnable(GL_LINE_STIPPLE);
    glLineStipple(drawing.factor, drawing.pattern);
    drawHalves(true);
    glDisable(GL_LINE_STIPPLE);
    glPopMatrix();
    glutSwapBuffers();
    if (drawing.keepDrawing) {
        glutTimerFunc(redrawMilliseconds, drawAgain, 0);
    }
}

void reshape(int width, int height) {
    drawing.width = width;
    drawing.height = height;
    placeCamera(width, height);
}

void applyKey(model::Key key) {
    drawing.values = model::apply(drawing.values, key);
    placeCamera(drawing.width, drawing.height);
    glutPostRedisplay();
}

void characterKey(unsigned char key, int, int) { applyKey(model::character(key)); }
void specialKey(int key, int, int) { applyKey(model::specialKey(key)); }
}  // namespace

int main(int argc, char** argv) {
    glutInit(&argc, argv);
    if (!parseArguments(argc, argv)) {
        std::fputs(
            "usage: quorvane_reference [--size WxH] [--at X,Y] [--values V1,...,V9] "
            "[--stipple PATTERN,FACTOR] [--keep-drawing]\n",
            stderr);
        return 2;
    }
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
    glutInitWindowSize(drawing.width, drawing.height);
    if (drawing.x >= 0 && drawing.y >= 0) {
        glutInitWindowPosition(drawing.x, drawing.y);
    }
    glutCreateWindow("Quorvane Reference");
    glClearColor(0, 0, 0, 0);
    glShadeModel(GL_FLAT);
    glEnable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glutReshapeFunc(reshape);
    glutDisplayFunc(drawFrame);
    glutKeyboardFunc(characterKey);
    glutSpecialFunc(specialKey);
    glutMainLoop();
    return 0;
}
