// The GL test binaries' window: a global test environment that starts the virtual display and
// opens the window before any test runs, only when tests run (listing them needs no X server).
#include <GL/freeglut.h>
#include <gtest/gtest.h>
// After GoogleTest, whose names Xlib's macros (None) would otherwise replace.
#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "harness/display/virtual_display.h"
#include "harness/model/viewer_model.h"
#include "harness/unit/gl_window.h"
#include "input/key_commands.h"
#include "scene/axes_scene.h"
#include "scene/view.h"

namespace {
int framesDrawn = 0;
void (*standIn)() = nullptr;

int ignoreXError(Display*, XErrorEvent*) { return 0; }

void countedDrawScene() {
    ++framesDrawn;
    if (standIn != nullptr) {
        standIn();
    } else {
        drawScene();
    }
}

class GlWindowEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        display_ = startVirtualDisplay();
        ASSERT_GT(display_.pid, 0) << "could not start Xvfb";
        setenv("DISPLAY", display_.name.c_str(), 1);
        int argc = 1;
        char name[] = "quorvane-tests";
        char* argv[] = {name, nullptr};
        glutInit(&argc, argv);
        glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
        glutInitWindowSize(model::windowWidth, model::windowHeight);
        // On-screen, so that its front buffer can be read back in full.
        glutInitWindowPosition(0, 0);
        glutCreateWindow(model::windowTitle);
        initRendering();
        glutReshapeFunc(reshapeWindow);
        glutDisplayFunc(countedDrawScene);
        glutKeyboardFunc(handleKey);
        glutSpecialFunc(handleSpecialKey);
        for (int attempt = 0; attempt < 200 && framesDrawn == 0; ++attempt) {
            processWindowEvents();
        }
        ASSERT_GT(framesDrawn, 0) << "the window was never drawn";
    }

    // GLUT lets go of the display first: Xlib ends the process if its server goes away under it.
    // A driver may still present a frame to the window as it goes (zink does), and the server's
    // error for it, once every test has run, must not end the process as Xlib's default would.
    void TearDown() override {
        glFinish();
        XSetErrorHandler(ignoreXError);
        glutExit();
        stopVirtualDisplay(display_);
    }

private:
    VirtualDisplay display_;
};

// Registered as the binary loads, for the shared test main to run.
[[maybe_unused]] ::testing::Environment* const glWindow =
    ::testing::AddGlobalTestEnvironment(new GlWindowEnvironment);
}  // namespace

int processWindowEvents() {
    const int before = framesDrawn;
    glutMainLoopEvent();
    return framesDrawn - before;
}

void drawFramesWith(void (*display)()) { standIn = display; }

std::array<float, 16> currentMatrix(unsigned int whichMatrix) {
    std::array<float, 16> m{};
    glGetFloatv(whichMatrix, m.data());
    return m;
}

::testing::AssertionResult matrixNear(const std::array<float, 16>& actual, const Matrix4& expected) {
    for (std::size_t i = 0; i < 16; ++i) {
        const double tolerance = 4e-7 * std::max(1.0, std::fabs(expected[i]));
        if (!(std::fabs(static_cast<double>(actual[i]) - expected[i]) <= tolerance)) {
            return ::testing::AssertionFailure()
                   << "element " << i << " is " << actual[i] << ", expected " << expected[i];
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult modelviewCurrentWithoutError() {
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    const GLenum error = glGetError();
    if (mode != GL_MODELVIEW || error != GL_NO_ERROR) {
        return ::testing::AssertionFailure()
               << "matrix mode 0x" << std::hex << mode << ", GL error 0x" << error;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult viewportIs(int width, int height) {
    GLint viewport[4] = {-1, -1, -1, -1};
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (viewport[0] != 0 || viewport[1] != 0 || viewport[2] != width || viewport[3] != height) {
        return ::testing::AssertionFailure() << "viewport is " << viewport[0] << ", " << viewport[1] << ", "
                                             << viewport[2] << " x " << viewport[3];
    }
    return ::testing::AssertionSuccess();
}
