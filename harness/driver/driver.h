// The end-to-end driver: runs a built program (by default `quorvane`) as a black box on a private
// Xvfb and meets it the way a person at a desktop does, over the X protocol only.
//
//     Viewer viewer;                                   // Xvfb, the program, its window found, its
//     ASSERT_TRUE(viewer.ok()) << viewer.failure;      // first frame read, then moved on-screen
//     typeKeys(viewer, {XK_N, XK_B}, answered);        // XTest, Shift for capitals, each key's frame
//     Picture picture = readPicture(viewer);           // XGetImage of the frame after the keys
//     closeWindow(viewer);                             // WM_DELETE_WINDOW, as a window manager does
//     ExitStatus status = waitForExit(viewer);
//
// Every wait is bounded (ViewerOptions::timeoutSeconds) and ends as soon as its outcome is known:
// when its condition holds, or at once when the program or the X server has ended, and
// Viewer::waitFailure says why it gave up. Only closing the window (or ViewerOptions::expectEnd)
// lets the program end; endedUnexpectedly tells the rest. Nothing here asserts on timing. The Viewer
// ends whatever it started when it goes out of scope, so a failing test leaves no process or X
// server behind. Only the thread that made a Viewer may use it. Xlib stays out of this header:
// windows are plain X ids. Each Viewer's X connection notes its own X errors instead of ending the
// process, and a lost X server ends no more than the waits on it. The parts, one file each:
// start (the Viewer put together), process (the child and its output), connection (the X
// connection, its errors, events and waits), window, window_manager, keys, readback and
// reference_run (reference_run.h).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "harness/display/virtual_display.h"
#include "harness/model/viewer_model.h"
#include "harness/picture/picture.h"

struct ViewerOptions {
    // The program is $QUORVANE_E2E_PROGRAM if set, else the `quorvane` of this build tree; the
    // timeouts are multiplied by $QUORVANE_E2E_TIMEOUT_SCALE (default 1), for slow launch prefixes.
    ViewerOptions();

    std::string program;
    std::vector<std::string> arguments;  // after argv[0]
    std::vector<std::string>
        launchPrefix;  // put before the program, e.g. {"valgrind", "--error-exitcode=99"}
    std::vector<std::string> unsetEnvironment;                        // removed from the child's environment
    std::vector<std::pair<std::string, std::string>> setEnvironment;  // then set, overriding DISPLAY too

    // With startDisplay the child gets DISPLAY of a fresh private Xvfb of this screen size; without
    // it no server is started and DISPLAY is whatever the environment above leaves, unless
    // joinDisplay names a running server (another Viewer's, of the same screen size) to use as
    // though it were this one's own; it is not stopped. With displayOnCommandLine the child gets
    // the server as GLUT's option "-display NAME" before its other arguments, and no DISPLAY. A
    // screenDpi above 0 is the fresh server's density (Xvfb's -dpi); 0 leaves Xvfb's own.
    bool startDisplay = true;
    std::string joinDisplay;
    bool displayOnCommandLine = false;
    int screenWidth = 1280;
    int screenHeight = 1024;
    int screenDpi = 0;

    // With waitForWindow the constructor waits for a viewable top-level window of this title (and
    // gives up at once when the program's window has another title), gives it the input focus,
    // waits for the first frame the program draws by itself and reads it (Viewer::firstFrame), then
    // moves the window fully on-screen when part of it is not (freeglut under a bare X server puts
    // it at -1,-1), waits for the frame the program draws for the part newly shown, and then until
    // it has not drawn for quietSeconds (GLUT may draw a new window twice).
    bool waitForWindow = true;
    std::string windowTitle = model::windowTitle;

    // With watchFromCreation the driver watches the screen from before the program starts and takes
    // the first top-level window created on it for the program's, so that no frame goes unseen:
    // with waitForWindow off, a caller can time the start-up from frameTimes (the benchmark does).
    bool watchFromCreation = false;
    // The program is meant to end by itself (a start-up error); otherwise only closeWindow lets it.
    bool expectEnd = false;

    double timeoutSeconds = 20;  // for each bounded wait
    double quietSeconds = 0.15;  // "has stopped drawing": no new frame for this long
};

namespace driver {
// $QUORVANE_E2E_TIMEOUT_SCALE (default 1), by which every bound on the program's time is widened.
double timeoutScale();
}  // namespace driver

// How the process ended, from waitpid.
struct ExitStatus {
    bool ended = false;   // false: still running (or never started)
    bool exited = false;  // ended by exit(); the status is in `code`
    int code = -1;
    int signal = 0;  // the signal that ended it, when it did not exit
};
std::string describe(const ExitStatus& status);  // "exit status 0", "killed by signal 11", "still running"

struct WindowGeometry {
    int x = 0, y = 0;  // top-left corner in root (screen) coordinates
    int width = 0, height = 0;
};

// The window's X visual and the GLX attributes of that visual (glXGetConfig).
struct WindowVisual {
    unsigned long visualId = 0;
    int depth = 0;           // bits per pixel of the X visual
    bool trueColor = false;  // the X visual class
    bool glCapable = false;  // GLX_USE_GL
    bool rgba = false;       // GLX_RGBA (else colour index)
    bool doubleBuffered = false;
    bool stereo = false;
    int redBits = 0, greenBits = 0, blueBits = 0, alphaBits = 0;
    int depthBits = 0, stencilBits = 0, auxBuffers = 0;
    int accumRedBits = 0, accumGreenBits = 0, accumBlueBits = 0, accumAlphaBits = 0;
};

struct TopLevelWindow {
    unsigned long id = 0;
    std::string title;  // WM_NAME, empty when unset
    bool viewable = false;
};

struct ViewerConnection;  // the driver's own X connection (connection.h)

// One run of the program: its private X server, the process and its window. Check ok() first.
struct Viewer {
    explicit Viewer(ViewerOptions chosen = ViewerOptions{});
    ~Viewer();  // kills the process if it still runs, then stops the X server
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;

    bool ok() const { return failure.empty(); }

    ViewerOptions options;
    std::string failure;      // why starting failed, with the program's stderr; empty when it did not
    std::string waitFailure;  // why the last wait that gave up did: "the viewer ended: exit status 0",
                              // "the X server ended", "timed out after 20 s"; empty after one that held
    VirtualDisplay server;    // pid -1 without startDisplay
    pid_t pid = -1;           // the process started (the launch prefix's, when there is one)
    std::chrono::steady_clock::time_point startedAt;  // just before the process was started
    bool endExpected = false;          // options.expectEnd, or closeWindow has asked the program to end
    ExitStatus status;                 // filled in once the process is seen to end
    unsigned long window = 0;          // the program's window, once found
    WindowGeometry openedAt;           // the window as the program opened it, before any move
    Picture firstFrame;                // the first frame it drew (not black), read there (see readPicture)
    int stdoutFd = -1, stderrFd = -1;  // memory files the child writes its output to, bounded
    std::unique_ptr<ViewerConnection> connection;
};

// The process: whether it still runs (reaps it if not), whether it ended unasked (neither
// closeWindow nor options.expectEnd allowed it to), and bounded waiting for its end.
bool isRunning(Viewer& viewer);
bool endedUnexpectedly(Viewer& viewer);
ExitStatus waitForExit(Viewer& viewer, double timeoutSeconds = -1);  // -1: options.timeoutSeconds
// What the program has written so far to each stream, up to capturedOutputBound bytes: the driver
// keeps the first MiB of each (less under a smaller file-size limit) and no more, and the program's writes
// past it fail (EPERM, as on a full file), so a program that stops on a failed write ends ("the viewer ended:
// exit status 1") instead of filling the machine's memory. A capture of exactly the bound may have been cut.
constexpr std::size_t capturedOutputBound = std::size_t{1} << 20;
std::string capturedStdout(const Viewer& viewer);
std::string capturedStderr(const Viewer& viewer);

// The window, read from the X server.
WindowGeometry windowGeometry(Viewer& viewer);
// The screen's density across, in dots per inch, as the server tells its clients: its width in
// pixels over its width in millimetres, which the server keeps whole (so on a screen of 2048
// pixels it is within 0.2 of the -dpi Xvfb was given); 0 when it cannot be read.
double screenDpi(Viewer& viewer);
WindowVisual windowVisual(Viewer& viewer);
std::string windowTitle(Viewer& viewer);
std::vector<TopLevelWindow> topLevelWindows(Viewer& viewer);  // the root window's children

// A window manager's doings. Resizing waits (bounded) until the server reports the new size and
// a frame at that size has come; false if that did not happen.
bool resizeWindow(Viewer& viewer, int width, int height);
// Sends WM_DELETE_WINDOW, from then on expecting the program to end; does not wait for the exit.
bool closeWindow(Viewer& viewer);

// Keys are X keysyms: a printable ASCII character is its own keysym ('N' == XK_N), the others
// are X's (XK_Right, ...).
using Keysym = unsigned long;
// Presses and releases each key in turn through XTest, as fast as the server takes them, holding
// Shift around the keys that need it in the server's keymap. Returns once the server has handled
// every event (XSync); the program may still be working through them: wait before reading.
bool pressKeys(Viewer& viewer, const std::vector<Keysym>& keys);
// Types the keys one at a time, the same way, and after each press that `answered` says the
// program answers with a frame (Shift's own press among them), waits for that frame: at the end the
// last frame is the one that follows every key. False, with viewer.waitFailure, when a frame did
// not come or a key is not in the keymap.
bool typeKeys(Viewer& viewer, const std::vector<Keysym>& keys, const std::function<bool(Keysym)>& answered);

// Input as a person gives it, beyond typing: one key's press or release alone (by the keycode whose
// first level is the keysym, no Shift added), the mouse, and the keyboard's auto-repeat. sendKey waits
// for the frame after a press that `answered` says the program answers; the others do not wait for
// frames (the program is to answer none): each returns once the server has handled its events.
bool sendKey(Viewer& viewer, Keysym key, bool press, bool answered);
// Moves the pointer to (x, y) in the window's own coordinates (outside it when negative or beyond).
bool movePointer(Viewer& viewer, int x, int y);
bool sendButton(Viewer& viewer, int button, bool press);  // buttons 1-9; 4-7 are the wheel's
// Sets the server's auto-repeat rate (XKB: the delay before the first repeat and the interval
// between repeats, in milliseconds), as a desktop's keyboard settings do; false also when
// auto-repeat is off, as a program may switch it for the whole server (the server starts with it on).
bool setAutoRepeat(Viewer& viewer, int delayMilliseconds, int intervalMilliseconds);
// Presses the key, holds it until the server has delivered `repeats` repeated presses of it to the
// program's window (counted from the KeyPress events the server sends there), then releases it.
// Returns the presses delivered in all, the first among them, once the release is handled: each is
// one key callback; 0 when the repeats did not come (viewer.waitFailure says why).
int holdKeyForRepeats(Viewer& viewer, Keysym key, int repeats);

// A window manager's doings that must leave the program's state alone. Each waits for what the
// server then reports: the focus where it was sent; after unmap-and-map, the window viewable again
// and drawn whole; after an expose, the frame that answers it.
bool moveFocus(Viewer& viewer, bool toTheWindow);  // else to the root window
bool unmapAndMap(Viewer& viewer);
bool exposeWindow(Viewer& viewer);

// Frames. A frame is one damage report from the X server on the program's window (the last
// rectangle of a run), which is one buffer swap: Mesa's software rasteriser puts each frame with one
// image. Each frame's time is when the driver took in the report. Limits: watched from its creation,
// a window may also report the server's first showing of it (black) before any swap; and Xlib
// splits an image over its request size (16 MiB), so a window of more than 4 Mi pixels can report
// more than once per swap (typeKeys, sendKey and the window manager's doings then wait until the
// reports cover the window; waitForFrames counts reports).
// The times of the frames since the window was found, or created when watched from its creation.
const std::vector<std::chrono::steady_clock::time_point>& frameTimes(const Viewer& viewer);
// The last key, resize, move or redraw request: when the driver sent it, and how many frames had
// been seen by then.
struct ActionMark {
    std::chrono::steady_clock::time_point sentAt;
    std::size_t framesBefore = 0;
};
ActionMark lastAction(const Viewer& viewer);
// Waits for the first frame the program draws by itself and reads it into viewer.firstFrame (the
// constructor does, with waitForWindow; with watchFromCreation alone, a caller may). A first report
// that is black is the server's own showing of the window or a black frame, which nothing read
// tells apart: the next one then has a bound of the program's own time so far and twice the
// reference drawing's time to its first frame on the same server (see start.cpp). False,
// with viewer.waitFailure, when no frame that is not black came.
bool waitForFirstFrame(Viewer& viewer);
// Waits until `count` frames in all have been seen; false if they were not.
bool waitForFrames(Viewer& viewer, std::size_t count, double timeoutSeconds);
// Waits until the program has drawn at least once since the last action and then has not drawn for
// options.quietSeconds; false if it did not. For callers that cannot know how many frames an action
// brings (the snapshot command); the tests wait for the frames they expect instead.
bool waitUntilDrawn(Viewer& viewer);

// The window's pixels over the X protocol, the whole window, its parts off the screen black; an
// empty picture when it cannot be read (not viewable, gone).
Picture readPicture(Viewer& viewer);
// waitUntilDrawn, then readPicture.
Picture readPictureWhenDrawn(Viewer& viewer);
// Reads the picture until `acceptable` holds for it, re-reading each time the program draws again,
// until options.timeoutSeconds; returns the last picture read.
Picture waitForPicture(Viewer& viewer, const std::function<bool(const Picture&)>& acceptable);

// Picture helpers.
bool samePicture(const Picture& a, const Picture& b);
int differingPixels(const Picture& a, const Picture& b);  // all of them when the sizes differ
bool allBlack(const Picture& picture);
