// The reference drawing: a GLUT program that draws, from the viewer model alone, what the model says
// one frame of the viewer is for given values and window size: the clear colour, the render state
// (smoothing and its hint, line width, shading, blending, depth test), the half-axes in their order,
// from their first vertices, with their colours, the stipple pattern and factor, the model transform
// in the model's steps, the projection and the camera. It holds no value of its own but its window's
// title and place and how often --keep-drawing draws.
// Drawn on the same X server and GL driver as the viewer, its picture is what the viewer's must be
// pixel for pixel; the end-to-end tests hold each of the viewer's pictures against it.
//
//     quorvane_reference [--size WxH] [--at X,Y] [--values V1,...,V9] [--stipple PATTERN,FACTOR]
//                        [--keep-drawing]
//
// The values are the model's fields in the order of its list of fields (C's hexadecimal floats keep them
// exact);
// --stipple draws another dotted pattern, for the tests of the picture judge; --keep-drawing draws
// the same frame again every tenth of a second until the program is ended, so that a watcher that
// starts watching the window late, after the first frames, still sees frames of it, and the
// second damage report it sees is always a whole frame, whether or not the server reported its
// own showing of the new window first. Its keys are the
// model's rules, so that the benchmark can also run it as its baseline B, the floor of the
// picture. Limits: it prints nothing on a bad argument beyond one line, and exits with status 2.
#include <GL/glut.h>

#include <array>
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
    const model::Perspective p = model::perspectiveFor(drawing.values, width, height);
    gluPerspective(p.fieldOfViewDegrees, p.aspect, p.near, p.far);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const std::array<double, 3> eye = model::eyeAt(drawing.values);
    const auto& at = model::lookedAt;
    const auto& up = model::upDirection;
    gluLookAt(eye[0], eye[1], eye[2], at[0], at[1], at[2], up[0], up[1], up[2]);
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

// The model's transform in its steps, as GL's own rotations and translation build it.
void applyModelTransform() {
    for (const model::TransformStep& step : model::modelTransformSteps(drawing.values)) {
        const auto& s = step.values;
        if (step.turn) {
            glRotatef(s[0], s[1], s[2], s[3]);
        } else {
            glTranslatef(s[0], s[1], s[2]);
        }
    }
}

void drawFrame() {
    glClear(GL_COLOR_BUFFER_BIT);
    glPushMatrix();
    applyModelTransform();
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

void enableIf(GLenum capability, bool on) {
    if (on) {
        glEnable(capability);
    }
}

// The model's render state, set once.
void setRenderState() {
    const auto& c = model::clearColour;
    glClearColor(c[0], c[1], c[2], 0);
    glShadeModel(model::flatShading ? GL_FLAT : GL_SMOOTH);
    enableIf(GL_LINE_SMOOTH, model::smoothLines);
    if (model::nicestSmoothing) {
        glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    }
    if (model::lineWidth != 1.0f) {
        glLineWidth(model::lineWidth);
    }
    enableIf(GL_BLEND, model::blending);
    enableIf(GL_DEPTH_TEST, model::depthTest);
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
    setRenderState();
    glutReshapeFunc(reshape);
    glutDisplayFunc(drawFrame);
    glutKeyboardFunc(characterKey);
    glutSpecialFunc(specialKey);
    glutMainLoop();
    return 0;
}
