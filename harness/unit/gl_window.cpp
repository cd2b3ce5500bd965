// The GL test binaries' window: a global test environment that starts the virtual display and
// opens the window before any test runs, only when tests run (listing them needs no X server); and
// its pictures, read once the X server shows every frame swapped.
#include <GL/freeglut.h>
#include <gtest/gtest.h>
// After GoogleTest, whose names Xlib's macros (None) would otherwise replace.
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "harness/display/virtual_display.h"
#include "harness/model/viewer_model.h"
#include "harness/picture/x_picture.h"
#include "harness/unit/gl_window.h"
#include "input/key_commands.h"
#include "scene/axes_scene.h"
#include "scene/view.h"

namespace {
int framesDrawn = 0;
void (*standIn)() = nullptr;

// Every buffer swap of the binary (glutSwapBuffers is wrapped at link time), and the frames the X
// server has shown: one Damage report each, as Mesa's software rasterisers and zink on lavapipe put
// each frame with one image (the end-to-end driver counts frames so too). They are watched on a
// connection of their own, whose events GLUT's loop does not take.
int framesSwapped = 0;
struct ShownFrames {
    Display* display = nullptr;
    int damageEventBase = 0;
    int count = 0;
} shown;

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
        ASSERT_NO_FATAL_FAILURE(watchFrames());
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
        if (shown.display != nullptr) {
            XCloseDisplay(shown.display);
        }
        stopVirtualDisplay(display_);
    }

private:
    // Before the window's first frame, once the server has mapped it. The server reports a viewable
    // window damaged whole as the Damage object is made; that report, the only event then on the
    // connection, is no frame and is dropped.
    void watchFrames() {
        XSync(glXGetCurrentDisplay(), False);
        shown.display = XOpenDisplay(display_.name.c_str());
        int damageError = 0;
        ASSERT_TRUE(shown.display != nullptr &&
                    XDamageQueryExtension(shown.display, &shown.damageEventBase, &damageError))
            << "no second connection with the DAMAGE extension to " << display_.name;
        XDamageCreate(shown.display, glXGetCurrentDrawable(), XDamageReportRawRectangles);
        XSync(shown.display, True);
    }

    VirtualDisplay display_;
};

// Registered as the binary loads, for the shared test main to run.
[[maybe_unused]] ::testing::Environment* const glWindow =
    ::testing::AddGlobalTestEnvironment(new GlWindowEnvironment);
}  // namespace

// NOLINTBEGIN(bugprone-reserved-identifier,readability-identifier-naming)
extern "C" void __real_glutSwapBuffers();
extern "C" void __wrap_glutSwapBuffers() {
    ++framesSwapped;
    __real_glutSwapBuffers();
}
// NOLINTEND(bugprone-reserved-identifier,readability-identifier-naming)

// The wait ends with the last frame's report; its bound, the end-to-end driver's for any frame
// (ViewerOptions::timeoutSeconds), only turns a frame that never comes into a failure.
Picture readWindow(int width, int height) {
    constexpr auto bound = std::chrono::seconds(20);
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (shown.count < framesSwapped && std::chrono::steady_clock::now() < deadline) {
        if (XPending(shown.display) == 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd fd{ConnectionNumber(shown.display), POLLIN, 0};
            poll(&fd, 1, static_cast<int>(left.count()) + 1);
        }
        while (XPending(shown.display) > 0) {
            XEvent event;
            XNextEvent(shown.display, &event);
            if (event.type == shown.damageEventBase + XDamageNotify &&
                reinterpret_cast<const XDamageNotifyEvent&>(event).more == False) {
                ++shown.count;
            }
        }
    }
    EXPECT_GE(shown.count, framesSwapped)
        << "the X server showed " << shown.count << " of the " << framesSwapped << " frames swapped, within "
        << bound.count() << " s";
    Display* display = glXGetCurrentDisplay();
    Picture picture = readDrawable(display, glXGetCurrentDrawable(), 0, 0, width, height);
    if (picture.pixels.empty()) {
        return Picture{width, height,
                       std::vector<Rgb>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height))};
    }
    return picture;
}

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
