// The functions outside its own code that the viewer calls, as its documentation names them: GLUT's
// for the window, the callbacks, the event loop, redisplay requests and the buffer swap; GL's
// fixed-function pipeline in immediate mode; GLU's projection and camera; and the C library's exit,
// which it hands to GLUT. Beside them, the calls of the Windows program's own error path. The
// contract tests hold the built executables' imports to these lists, so a new call of the program
// is made here too. Limit: names alone; which calls a frame makes, and in what order, is the GL
// trace's to check (harness/contract/gl_calls.h).
#pragma once

#include <array>
#include <string>

namespace model {

struct InterfaceCall {
    const char* name;
    const char* role;  // what the viewer calls it for
};

inline constexpr std::array<InterfaceCall, 34> interfaceCalls = {{
    {"glutInit", "start-up: GLUT takes its options from the command line"},
    {"__glutInitWithExit", "start-up: glutInit handed the C library's exit, where GLUT has it"},
    {"glutInitDisplayMode", "start-up: double-buffered RGB"},
    {"glutInitWindowSize", "start-up: the window's size"},
    {"glutCreateWindow", "start-up: the one window and its title"},
    {"__glutCreateWindowWithExit", "start-up: glutCreateWindow handed exit, where GLUT has it"},
    {"glutReshapeFunc", "start-up: the reshape callback"},
    {"glutDisplayFunc", "start-up: the display callback"},
    {"glutKeyboardFunc", "start-up: the character-key callback"},
    {"glutSpecialFunc", "start-up: the special-key callback"},
    {"glutMainLoop", "start-up: the event loop"},
    {"glutPostRedisplay", "every key: the redraw request"},
    {"glutSwapBuffers", "every frame: showing it"},
    {"glClearColor", "render state: the black background"},
    {"glShadeModel", "render state: flat shading"},
    {"glEnable", "render state: smoothed lines; every frame: the dotted halves' stipple"},
    {"glHint", "render state: the nicest line smoothing"},
    {"glDisable", "every frame: the stipple off after the dotted halves"},
    {"glLineStipple", "every frame: the dotted pattern"},
    {"glClear", "every frame: clearing the colour buffer"},
    {"glPushMatrix", "every frame: keeping the viewing transform"},
    {"glPopMatrix", "every frame: bringing the viewing transform back"},
    {"glRotatef", "every frame: the three turns"},
    {"glTranslatef", "every frame: the move"},
    {"glBegin", "every frame: a batch of lines"},
    {"glEnd", "every frame: a batch's end"},
    {"glColor3f", "every frame: a half-axis's colour"},
    {"glVertex3f", "every frame: a half-axis's ends"},
    {"glViewport", "reshape: the whole window"},
    {"glMatrixMode", "reshape and camera: the projection, then the modelview"},
    {"glLoadIdentity", "reshape and camera: starting a matrix afresh"},
    {"gluPerspective", "reshape: the projection"},
    {"gluLookAt", "camera: the eye towards the origin"},
    {"exit", "the C library's exit, handed to GLUT where it takes it"},
}};

// The Windows program's error path: it has no console, so GLUT's fatal errors come to a handler
// of its own, which formats the message, prints it to stderr and shows it in a message box before
// it exits.
inline constexpr std::array<InterfaceCall, 4> windowsErrorPathCalls = {{
    {"glutInitErrorFunc", "start-up: GLUT's fatal errors to the program's handler"},
    {"vsnprintf", "error path: GLUT's message formatted"},
    {"fprintf", "error path: the message printed to stderr"},
    {"MessageBoxA", "error path: the message shown in a box"},
}};

// Whether a function of that name is one the viewer calls: on Windows, its error path's too.
inline bool isInterfaceCall(const std::string& name, bool windows) {
    const auto named = [&](const auto& calls) {
        for (const InterfaceCall& call : calls) {
            if (name == call.name) {
                return true;
            }
        }
        return false;
    };
    return named(interfaceCalls) || (windows && named(windowsErrorPathCalls));
}

}  // namespace model
