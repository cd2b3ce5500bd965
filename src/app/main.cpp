// The entry point: opens the one window, sets the render state, registers the callbacks and
// hands the thread to GLUT, which ends the process when the window is closed.
#include <GL/glut.h>

#include "input/key_commands.h"
#include "scene/axes_scene.h"
#include "scene/view.h"

namespace {
constexpr const char* windowTitle = "Quorvane Program";
}  // namespace

#ifdef _WIN32
#include <GL/freeglut_ext.h>

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {
// On Windows the program has no console (it is a window program, so that a double-click opens
// none), so GLUT's fatal errors, which it would print to stderr, are shown in a message box too.
void showGlutError(const char* format, std::va_list arguments) {
    std::array<char, 512> message{};
    std::vsnprintf(message.data(), message.size(), format, arguments);
    std::fprintf(stderr, "quorvane: %s\n", message.data());
    MessageBoxA(nullptr, message.data(), windowTitle, MB_OK | MB_ICONERROR);
    std::exit(1);
}
}  // namespace
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
    glutInitErrorFunc(showGlutError);
#endif
    // Where GLUT's header has exit-taking entry points (freeglut's does on Windows), it routes
    // these two calls to them with the C library's exit; elsewhere the plain calls run.
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
    glutInitWindowSize(600, 600);
    glutCreateWindow(windowTitle);
    initRendering();
    glutReshapeFunc(reshapeWindow);
    glutDisplayFunc(drawScene);
    glutKeyboardFunc(handleKey);
    glutSpecialFunc(handleSpecialKey);
    glutMainLoop();
    return 0;
}
