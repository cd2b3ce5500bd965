// The end-to-end driver over Xlib, XTest and the Damage extension. Damage tells the driver each
// time the program puts a frame on its window: that is how it knows when each frame became visible,
// that the program has drawn after a key and that it has then stopped drawing.
#include "harness/driver.h"

#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>
#include <utility>

#include "harness/x_picture.h"

struct ViewerConnection {
    Display* display = nullptr;
    bool lost = false;  // Xlib met a fatal I/O error: the server has gone
    int damageEventBase = 0;
    Damage damage = 0;
    std::vector<std::chrono::steady_clock::time_point> frames;  // when each was taken in
    ActionMark mark;
    Atom wmProtocols = 0;
    Atom wmDeleteWindow = 0;
};

namespace {
using Clock = std::chrono::steady_clock;

#ifndef QUORVANE_PROGRAM
#define QUORVANE_PROGRAM "quorvane"
#endif

double timeoutScale() {
    const char* scale = std::getenv("QUORVANE_E2E_TIMEOUT_SCALE");
    const double value = scale != nullptr ? std::atof(scale) : 1.0;
    return value > 0 ? value : 1.0;
}

// Xlib's default handler ends the process; the driver's X requests may fail harmlessly (a window
// that just went away, a read outside the screen), so errors are noted instead.
int lastXError = 0;
int noteXError(Display*, XErrorEvent* event) {
    lastXError = event->error_code;
    return 0;
}

// Xlib's default ends the process when the server goes away; here the waits report it instead.
// Xlib then sends nothing more on that connection, and its calls fail.
int quietIoError(Display*) { return 0; }
void noteLostServer(Display*, void* connection) { static_cast<ViewerConnection*>(connection)->lost = true; }

bool usable(const ViewerConnection& c) { return c.display != nullptr && !c.lost; }

Clock::time_point deadlineAfter(double seconds) {
    return Clock::now() + std::chrono::microseconds(static_cast<long long>(seconds * 1e6));
}

double secondsUntil(Clock::time_point deadline) {
    return std::chrono::duration<double>(deadline - Clock::now()).count();
}

std::string timedOut(double seconds) {
    std::ostringstream text;
    text << "timed out after " << seconds << " s";
    return text.str();
}

// Watched from its creation, the first top-level window is the program's; its frames count from now.
void noteCreatedWindow(Viewer& viewer, const XCreateWindowEvent& created) {
    ViewerConnection& c = *viewer.connection;
    if (viewer.window == 0 && created.parent == DefaultRootWindow(c.display)) {
        viewer.window = created.window;
        c.damage = XDamageCreate(c.display, created.window, XDamageReportRawRectangles);
        XFlush(c.display);
    }
}

// Handles the events queued on the driver's connection, waiting up to `seconds` for one. A frame is
// a whole damage report: the last of its rectangles.
void pumpEvents(Viewer& viewer, double seconds) {
    ViewerConnection& c = *viewer.connection;
    if (!usable(c)) {
        return;
    }
    if (XPending(c.display) == 0 && seconds > 0) {
        pollfd fd{ConnectionNumber(c.display), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(seconds * 1000) + 1);
    }
    while (usable(c) && XPending(c.display) > 0) {
        XEvent event;
        XNextEvent(c.display, &event);
        if (c.damage != 0 && event.type == c.damageEventBase + XDamageNotify) {
            const auto& damaged = reinterpret_cast<const XDamageNotifyEvent&>(event);
            if (damaged.damage == c.damage && !damaged.more) {
                c.frames.push_back(Clock::now());
            }
        } else if (event.type == CreateNotify) {
            noteCreatedWindow(viewer, event.xcreatewindow);
        }
    }
}

// Starts counting frames afresh: what the program draws from now on answers the next action.
void mark(Viewer& viewer) {
    ViewerConnection& c = *viewer.connection;
    XSync(c.display, False);
    pumpEvents(viewer, 0);
    c.mark = {Clock::now(), c.frames.size()};
}

std::string readAll(int fd) {
    std::string text;
    if (fd < 0) {
        return text;
    }
    char buffer[4096];
    off_t offset = 0;
    for (;;) {
        const ssize_t n = pread(fd, buffer, sizeof buffer, offset);
        if (n <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
        offset += n;
    }
    return text;
}

void noteExit(Viewer& viewer, int wstatus) {
    viewer.status.ended = true;
    viewer.status.exited = WIFEXITED(wstatus);
    viewer.status.code = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    viewer.status.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
}

// The child's environment: ours, less the names to unset and DISPLAY, then DISPLAY and the names to set.
std::vector<std::string> childEnvironment(const ViewerOptions& options, const std::string& display) {
    std::vector<std::pair<std::string, std::string>> set;
    if (options.startDisplay) {
        set.emplace_back("DISPLAY", display);
    }
    set.insert(set.end(), options.setEnvironment.begin(), options.setEnvironment.end());
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        const bool unset = std::find(options.unsetEnvironment.begin(), options.unsetEnvironment.end(),
                                     name) != options.unsetEnvironment.end();
        const bool replaced =
            std::any_of(set.begin(), set.end(), [&](const auto& p) { return p.first == name; });
        if (!unset && !replaced) {
            environment.push_back(text);
        }
    }
    for (const auto& [name, value] : set) {
        environment.push_back(name + "=" + value);
    }
    return environment;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (std::string& s : strings) {
        p.push_back(s.data());
    }
    p.push_back(nullptr);
    return p;
}

// Forks and execs the launch prefix and program; the child dies with the test process.
pid_t spawn(const ViewerOptions& options, const std::string& display, int stdoutFd, int stderrFd) {
    std::vector<std::string> arguments = options.launchPrefix;
    arguments.push_back(options.program);
    arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
    std::vector<std::string> environment = childEnvironment(options, display);
    std::vector<char*> argv = pointers(arguments);
    std::vector<char*> envp = pointers(environment);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) {
            _exit(127);  // the parent died before the line above
        }
        const int nothing = open("/dev/null", O_RDONLY);
        dup2(nothing, STDIN_FILENO);
        dup2(stdoutFd, STDOUT_FILENO);
        dup2(stderrFd, STDERR_FILENO);
        execvpe(argv[0], argv.data(), envp.data());
        const std::string message =
            std::string("e2e driver: cannot run ") + argv[0] + ": " + std::strerror(errno) + "\n";
        ssize_t ignored = write(STDERR_FILENO, message.data(), message.size());
        (void)ignored;
        _exit(127);
    }
    return pid;
}

std::string fetchName(Display* display, Window window) {
    char* name = nullptr;
    std::string title;
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
        title = name;
        XFree(name);
    }
    return title;
}

bool isViewable(Display* display, Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

// The viewable top-level window titled `title`, or 0. On the private server every top-level window
// is the program's, so another viewable one is the program's window under the wrong title, which
// `otherTitle` is then set to.
Window findViewableWindow(Display* display, const std::string& title, std::string& otherTitle) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count && found == 0; ++i) {
            if (!isViewable(display, children[i])) {
                continue;
            }
            const std::string name = fetchName(display, children[i]);
            if (name == title) {
                found = children[i];
            } else {
                otherTitle = name;
            }
        }
        if (children != nullptr) {
            XFree(children);
        }
    }
    return found;
}

bool geometryOf(Display* display, Window window, WindowGeometry& geometry) {
    Window root = 0, child = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    lastXError = 0;
    if (XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth) == 0) {
        return false;
    }
    if (XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child) == 0) {
        return false;
    }
    geometry = {x, y, static_cast<int>(width), static_cast<int>(height)};
    return lastXError == 0;
}

bool serverEnded(Viewer& viewer) {
    if (viewer.connection->lost) {
        return true;
    }
    siginfo_t info{};
    return viewer.server.pid > 0 &&
           waitid(P_PID, static_cast<id_t>(viewer.server.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == viewer.server.pid;
}

// Why nothing more can come from the program: the X server or the program has ended. Empty while
// both run.
std::string hopeless(Viewer& viewer) {
    if (serverEnded(viewer)) {
        return "the X server ended";
    }
    if (!isRunning(viewer)) {
        return "the viewer ended: " + describe(viewer.status);
    }
    return {};
}

// Pumps events until `condition` holds, the deadline passes or the program or the server ends;
// viewer.waitFailure says which of the last two ended it. Nothing the program showed counts once it
// or its server has ended.
template <typename Condition>
bool waitFor(Viewer& viewer, double seconds, Condition condition) {
    const auto deadline = deadlineAfter(seconds);
    for (;;) {
        viewer.waitFailure = hopeless(viewer);
        if (!viewer.waitFailure.empty()) {
            return false;
        }
        if (condition()) {
            return true;
        }
        if (Clock::now() >= deadline) {
            viewer.waitFailure = timedOut(seconds);
            return false;
        }
        pumpEvents(viewer, std::min(0.01, std::max(0.0, secondsUntil(deadline))));
    }
}

bool fullyOnScreen(const WindowGeometry& g, int screenWidth, int screenHeight) {
    return g.x >= 0 && g.y >= 0 && g.x + g.width <= screenWidth && g.y + g.height <= screenHeight;
}

// Waits until `condition` holds for the window's geometry.
template <typename Condition>
bool waitForGeometry(Viewer& viewer, Condition condition) {
    return waitFor(viewer, viewer.options.timeoutSeconds, [&] {
        WindowGeometry g;
        return geometryOf(viewer.connection->display, viewer.window, g) && condition(g);
    });
}

bool moveWindow(Viewer& viewer, int x, int y) {
    ViewerConnection& c = *viewer.connection;
    mark(viewer);
    XMoveWindow(c.display, viewer.window, x, y);
    XSync(c.display, False);
    return waitForGeometry(viewer, [&](const WindowGeometry& g) { return g.x == x && g.y == y; });
}

// Asks the program to draw its window again (an Expose, as uncovering it would send).
void requestRedraw(Viewer& viewer) {
    ViewerConnection& c = *viewer.connection;
    mark(viewer);
    XClearArea(c.display, viewer.window, 0, 0, 0, 0, True);
    XSync(c.display, False);
}

// X's name for a key (XStringToKeysym), PageUp / PageDown, or a single printable character; 0 if unknown.
Keysym keyNamed(const std::string& name) {
    if (name == "PageUp") {
        return XK_Page_Up;
    }
    if (name == "PageDown") {
        return XK_Page_Down;
    }
    if (name.size() == 1 && name[0] > ' ' && name[0] < 127) {
        return static_cast<unsigned char>(name[0]);
    }
    const KeySym key = XStringToKeysym(name.c_str());
    return key == NoSymbol ? 0 : key;
}

// The key name that NAME spells in another case (left: Left, pageup: PageUp), or "" if none: such
// a word is a misspelt key name, not characters to type. Looks through the named keysyms of the
// core ranges and XFree86's vendor range.
std::string keyNameInOtherCase(const std::string& name) {
    const auto sameIgnoringCase = [&](const char* known) {
        return known != nullptr && strcasecmp(known, name.c_str()) == 0;
    };
    for (const char* alias : {"PageUp", "PageDown"}) {
        if (sameIgnoringCase(alias)) {
            return alias;
        }
    }
    for (const auto& [first, last] : {std::pair<KeySym, KeySym>{0x20, 0xffff}, {0x1008ff00, 0x1008ffff}}) {
        for (KeySym key = first; key <= last; ++key) {
            if (sameIgnoringCase(XKeysymToString(key))) {
                return XKeysymToString(key);
            }
        }
    }
    return "";
}

// The window-finding part of start-up: fails at once when the program ends or shows its window
// under another title.
bool findWindow(Viewer& viewer) {
    ViewerConnection& c = *viewer.connection;
    const std::string& title = viewer.options.windowTitle;
    std::string otherTitle;
    const bool found = waitFor(viewer, viewer.options.timeoutSeconds, [&] {
        if (!viewer.options.watchFromCreation) {
            viewer.window = findViewableWindow(c.display, title, otherTitle);
            return viewer.window != 0 || !otherTitle.empty();
        }
        return viewer.window != 0 && isViewable(c.display, viewer.window);
    });
    if (found && viewer.options.watchFromCreation && fetchName(c.display, viewer.window) != title) {
        otherTitle = fetchName(c.display, viewer.window);
    }
    if (found && otherTitle.empty()) {
        return true;
    }
    viewer.failure = found ? "the program's window is titled \"" + otherTitle + "\", not \"" + title + "\""
                           : "no viewable window titled \"" + title + "\": " + viewer.waitFailure;
    viewer.window = 0;
    return false;
}

// The rest of start-up: the window found, focused, on the screen and drawn.
void meetWindow(Viewer& viewer) {
    ViewerConnection& c = *viewer.connection;
    const ViewerOptions& options = viewer.options;
    if (!findWindow(viewer)) {
        return;
    }
    geometryOf(c.display, viewer.window, viewer.openedAt);
    if (c.damage == 0) {
        c.damage = XDamageCreate(c.display, viewer.window, XDamageReportRawRectangles);
    }
    XSetInputFocus(c.display, viewer.window, RevertToPointerRoot, CurrentTime);
    const WindowGeometry& at = viewer.openedAt;
    if (!fullyOnScreen(at, options.screenWidth, options.screenHeight) &&
        !moveWindow(viewer, std::max(0, std::min(at.x, options.screenWidth - at.width)),
                    std::max(0, std::min(at.y, options.screenHeight - at.height)))) {
        viewer.failure = "the window could not be moved on-screen: " + viewer.waitFailure;
        return;
    }
    requestRedraw(viewer);
    if (!waitUntilDrawn(viewer)) {
        viewer.failure = "the program never drew its window: " + viewer.waitFailure;
    }
}
}  // namespace

ViewerOptions::ViewerOptions() {
    const char* chosen = std::getenv("QUORVANE_E2E_PROGRAM");
    program = chosen != nullptr && *chosen != '\0' ? chosen : QUORVANE_PROGRAM;
    timeoutSeconds *= timeoutScale();
    quietSeconds *= timeoutScale();
}

std::string describe(const ExitStatus& status) {
    if (!status.ended) {
        return "still running";
    }
    if (status.exited) {
        return "exit status " + std::to_string(status.code);
    }
    return "killed by signal " + std::to_string(status.signal) + " (" + strsignal(status.signal) + ")";
}

Viewer::Viewer(ViewerOptions chosen)
    : options(std::move(chosen)), endExpected(options.expectEnd), connection(new ViewerConnection) {
    XSetErrorHandler(noteXError);
    XSetIOErrorHandler(quietIoError);
    stdoutFd = memfd_create("quorvane-stdout", MFD_CLOEXEC);
    stderrFd = memfd_create("quorvane-stderr", MFD_CLOEXEC);
    if (stdoutFd < 0 || stderrFd < 0) {
        failure = "cannot make files for the program's output";
        return;
    }
    if (options.startDisplay) {
        server = startVirtualDisplay(options.screenWidth, options.screenHeight);
        if (server.pid <= 0) {
            failure = "could not start Xvfb";
            return;
        }
    }
    ViewerConnection& c = *connection;
    if (options.startDisplay) {
        c.display = XOpenDisplay(server.name.c_str());
        if (c.display == nullptr) {
            failure = "could not connect to Xvfb on " + server.name;
            return;
        }
        XSetIOErrorExitHandler(c.display, noteLostServer, &c);
        int xtestEvent = 0, xtestError = 0, major = 0, minor = 0, damageError = 0;
        if (!XTestQueryExtension(c.display, &xtestEvent, &xtestError, &major, &minor) ||
            !XDamageQueryExtension(c.display, &c.damageEventBase, &damageError)) {
            failure = "Xvfb lacks the XTEST or DAMAGE extension";
            return;
        }
        c.wmProtocols = XInternAtom(c.display, "WM_PROTOCOLS", False);
        c.wmDeleteWindow = XInternAtom(c.display, "WM_DELETE_WINDOW", False);
        if (options.watchFromCreation) {
            XSelectInput(c.display, DefaultRootWindow(c.display), SubstructureNotifyMask);
            XSync(c.display, False);
        }
    }
    startedAt = Clock::now();
    pid = spawn(options, server.name, stdoutFd, stderrFd);
    if (pid < 0) {
        failure = "could not fork";
        return;
    }
    if (options.startDisplay && options.waitForWindow) {
        meetWindow(*this);
    }
    if (!failure.empty()) {
        const std::string errors = capturedStderr(*this);
        if (!errors.empty()) {
            failure += "; the program wrote to stderr:\n" + errors;
        }
    }
}

Viewer::~Viewer() {
    if (pid > 0 && isRunning(*this)) {
        kill(pid, SIGKILL);
        int wstatus = 0;
        if (waitpid(pid, &wstatus, 0) == pid) {
            noteExit(*this, wstatus);
        }
    }
    if (connection && connection->display != nullptr) {
        XCloseDisplay(connection->display);
    }
    stopVirtualDisplay(server);
    if (stdoutFd >= 0) {
        close(stdoutFd);
    }
    if (stderrFd >= 0) {
        close(stderrFd);
    }
}

bool isRunning(Viewer& viewer) {
    if (viewer.pid <= 0 || viewer.status.ended) {
        return false;
    }
    int wstatus = 0;
    if (waitpid(viewer.pid, &wstatus, WNOHANG) == viewer.pid) {
        noteExit(viewer, wstatus);
        return false;
    }
    return true;
}

bool endedUnexpectedly(Viewer& viewer) { return viewer.pid > 0 && !isRunning(viewer) && !viewer.endExpected; }

ExitStatus waitForExit(Viewer& viewer, double timeoutSeconds) {
    const double seconds = timeoutSeconds < 0 ? viewer.options.timeoutSeconds : timeoutSeconds;
    const auto deadline = deadlineAfter(seconds);
    while (isRunning(viewer) && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return viewer.status;
}

std::string capturedStdout(const Viewer& viewer) { return readAll(viewer.stdoutFd); }
std::string capturedStderr(const Viewer& viewer) { return readAll(viewer.stderrFd); }

WindowGeometry windowGeometry(Viewer& viewer) {
    WindowGeometry geometry;
    if (usable(*viewer.connection) && viewer.window != 0) {
        geometryOf(viewer.connection->display, viewer.window, geometry);
    }
    return geometry;
}

WindowVisual windowVisual(Viewer& viewer) {
    WindowVisual v;
    Display* display = viewer.connection->display;
    XWindowAttributes attributes;
    if (!usable(*viewer.connection) || XGetWindowAttributes(display, viewer.window, &attributes) == 0) {
        return v;
    }
    XVisualInfo wanted{};
    wanted.visualid = XVisualIDFromVisual(attributes.visual);
    int count = 0;
    XVisualInfo* info = XGetVisualInfo(display, VisualIDMask, &wanted, &count);
    if (info == nullptr || count < 1) {
        return v;
    }
    v.visualId = info->visualid;
    v.depth = info->depth;
    v.trueColor = info->c_class == TrueColor;
    auto get = [&](int attribute) {
        int value = 0;
        return glXGetConfig(display, info, attribute, &value) == 0 ? value : 0;
    };
    v.glCapable = get(GLX_USE_GL) != 0;
    v.rgba = get(GLX_RGBA) != 0;
    v.doubleBuffered = get(GLX_DOUBLEBUFFER) != 0;
    v.stereo = get(GLX_STEREO) != 0;
    v.redBits = get(GLX_RED_SIZE);
    v.greenBits = get(GLX_GREEN_SIZE);
    v.blueBits = get(GLX_BLUE_SIZE);
    v.alphaBits = get(GLX_ALPHA_SIZE);
    v.depthBits = get(GLX_DEPTH_SIZE);
    v.stencilBits = get(GLX_STENCIL_SIZE);
    v.accumRedBits = get(GLX_ACCUM_RED_SIZE);
    v.auxBuffers = get(GLX_AUX_BUFFERS);
    XFree(info);
    return v;
}

std::string windowTitle(Viewer& viewer) {
    if (!usable(*viewer.connection) || viewer.window == 0) {
        return {};
    }
    return fetchName(viewer.connection->display, viewer.window);
}

std::vector<TopLevelWindow> topLevelWindows(Viewer& viewer) {
    std::vector<TopLevelWindow> windows;
    Display* display = viewer.connection->display;
    if (!usable(*viewer.connection)) {
        return windows;
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count; ++i) {
            windows.push_back(
                {children[i], fetchName(display, children[i]), isViewable(display, children[i])});
        }
        if (children != nullptr) {
            XFree(children);
        }
    }
    return windows;
}

bool resizeWindow(Viewer& viewer, int width, int height) {
    ViewerConnection& c = *viewer.connection;
    if (!usable(c) || viewer.window == 0 || width < 1 || height < 1) {
        return false;
    }
    mark(viewer);
    XResizeWindow(c.display, viewer.window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(c.display, False);
    return waitForGeometry(viewer,
                           [&](const WindowGeometry& g) { return g.width == width && g.height == height; }) &&
           waitUntilDrawn(viewer);
}

bool closeWindow(Viewer& viewer) {
    ViewerConnection& c = *viewer.connection;
    if (!usable(c) || viewer.window == 0) {
        return false;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = viewer.window;
    event.xclient.message_type = c.wmProtocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(c.wmDeleteWindow);
    event.xclient.data.l[1] = CurrentTime;
    lastXError = 0;
    viewer.endExpected = true;
    const Status sent = XSendEvent(c.display, viewer.window, False, NoEventMask, &event);
    XSync(c.display, False);
    return sent != 0 && lastXError == 0;
}

std::vector<Keysym> parseKeys(const std::vector<std::string>& words, std::string* error) {
    std::vector<Keysym> keys;
    for (const std::string& word : words) {
        std::string body = word;
        long count = 1;
        const std::size_t star = word.rfind('*');
        if (star != std::string::npos && star > 0 && star + 1 < word.size()) {
            char* end = nullptr;
            count = std::strtol(word.c_str() + star + 1, &end, 10);
            if (*end != '\0' || count < 0 || count > 1000000) {
                if (error != nullptr) {
                    *error = "bad repeat count in \"" + word + "\"";
                }
                return {};
            }
            body = word.substr(0, star);
        }
        const Keysym named = body.size() > 1 ? keyNamed(body) : 0;
        const std::string misspelt = body.size() > 1 && named == 0 ? keyNameInOtherCase(body) : "";
        std::vector<Keysym> once;
        if (named != 0) {
            once.push_back(named);
        } else if (!misspelt.empty()) {
            if (error != nullptr) {
                *error = "\"" + body + "\" is not a key name (X spells it " + misspelt +
                         "); the key names are Right Left Up Down PageUp PageDown Home End Insert Escape Tab "
                         "space F1 and X's other key names, spelt as X spells them";
            }
            return {};
        } else {
            for (const char ch : body) {
                if (ch < ' ' || ch >= 127) {
                    if (error != nullptr) {
                        *error = "not a printable character in \"" + word + "\"";
                    }
                    return {};
                }
                once.push_back(ch == ' ' ? XK_space : static_cast<unsigned char>(ch));
            }
        }
        if (once.empty()) {
            if (error != nullptr) {
                *error = "empty key word";
            }
            return {};
        }
        for (long i = 0; i < count; ++i) {
            keys.insert(keys.end(), once.begin(), once.end());
        }
    }
    return keys;
}

std::vector<Keysym> parseKeys(const std::string& word) { return parseKeys(std::vector<std::string>{word}); }

bool pressKeys(Viewer& viewer, const std::vector<Keysym>& keys) {
    ViewerConnection& c = *viewer.connection;
    if (!usable(c) || viewer.window == 0) {
        return false;
    }
    const KeyCode shift = XKeysymToKeycode(c.display, XK_Shift_L);
    // Resolve every key first, so that a key the keymap lacks sends nothing at all.
    struct Stroke {
        KeyCode code;
        bool shifted;
    };
    std::vector<Stroke> strokes;
    for (const Keysym key : keys) {
        const KeyCode code = XKeysymToKeycode(c.display, key);
        if (code == 0) {
            return false;
        }
        if (XkbKeycodeToKeysym(c.display, code, 0, 0) == key) {
            strokes.push_back({code, false});
        } else if (XkbKeycodeToKeysym(c.display, code, 0, 1) == key && shift != 0) {
            strokes.push_back({code, true});
        } else {
            return false;
        }
    }
    mark(viewer);
    XSetInputFocus(c.display, viewer.window, RevertToPointerRoot, CurrentTime);
    for (const Stroke& s : strokes) {
        if (s.shifted) {
            XTestFakeKeyEvent(c.display, shift, True, CurrentTime);
        }
        XTestFakeKeyEvent(c.display, s.code, True, CurrentTime);
        XTestFakeKeyEvent(c.display, s.code, False, CurrentTime);
        if (s.shifted) {
            XTestFakeKeyEvent(c.display, shift, False, CurrentTime);
        }
    }
    XSync(c.display, False);
    return usable(c);
}

const std::vector<Clock::time_point>& frameTimes(const Viewer& viewer) { return viewer.connection->frames; }

ActionMark lastAction(const Viewer& viewer) { return viewer.connection->mark; }

bool waitForFrames(Viewer& viewer, std::size_t count, double timeoutSeconds) {
    const ViewerConnection& c = *viewer.connection;
    return waitFor(viewer, timeoutSeconds, [&] { return c.frames.size() >= count; });
}

bool waitUntilDrawn(Viewer& viewer) {
    const ViewerConnection& c = *viewer.connection;
    const auto quiet = std::chrono::microseconds(static_cast<long long>(viewer.options.quietSeconds * 1e6));
    return waitFor(viewer, viewer.options.timeoutSeconds, [&] {
        return c.frames.size() > c.mark.framesBefore && Clock::now() - c.frames.back() >= quiet;
    });
}

Picture readPicture(Viewer& viewer) {
    Display* display = viewer.connection->display;
    WindowGeometry g;
    if (!usable(*viewer.connection) || viewer.window == 0 || !geometryOf(display, viewer.window, g)) {
        return {};
    }
    // Only the part on the screen can be read.
    const int screenWidth = DisplayWidth(display, DefaultScreen(display));
    const int screenHeight = DisplayHeight(display, DefaultScreen(display));
    const int left = std::max(0, -g.x);
    const int top = std::max(0, -g.y);
    const int right = std::min(g.width, screenWidth - g.x);
    const int bottom = std::min(g.height, screenHeight - g.y);
    if (right <= left || bottom <= top) {
        return {};
    }
    lastXError = 0;
    Picture onScreen = readDrawable(display, viewer.window, left, top, right - left, bottom - top);
    if (onScreen.pixels.empty() || (left == 0 && top == 0 && right == g.width && bottom == g.height)) {
        return onScreen;
    }
    Picture picture{
        g.width, g.height,
        std::vector<Rgb>(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height), Rgb{})};
    for (int row = top; row < bottom; ++row) {
        std::copy_n(&onScreen.pixels[onScreen.indexOf(0, row - top)], onScreen.width,
                    &picture.pixels[picture.indexOf(left, row)]);
    }
    return picture;
}

Picture readPictureWhenDrawn(Viewer& viewer) {
    waitUntilDrawn(viewer);
    return readPicture(viewer);
}

Picture waitForPicture(Viewer& viewer, const std::function<bool(const Picture&)>& acceptable) {
    waitUntilDrawn(viewer);
    const double seconds = viewer.options.timeoutSeconds;
    const auto deadline = deadlineAfter(seconds);
    for (;;) {
        Picture picture = readPicture(viewer);
        if (acceptable(picture)) {
            viewer.waitFailure.clear();
            return picture;
        }
        if (Clock::now() >= deadline) {
            viewer.waitFailure = timedOut(seconds);
            return picture;
        }
        const std::size_t seen = viewer.connection->frames.size();
        if (!waitForFrames(viewer, seen + 1, std::min(0.25, std::max(0.0, secondsUntil(deadline))))) {
            viewer.waitFailure = hopeless(viewer);
            if (!viewer.waitFailure.empty()) {
                return picture;
            }
        }
    }
}

bool samePicture(const Picture& a, const Picture& b) { return differingPixels(a, b) == 0; }

int differingPixels(const Picture& a, const Picture& b) {
    if (a.width != b.width || a.height != b.height) {
        return std::max(a.width * a.height, b.width * b.height);
    }
    int differing = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        const Rgb p = a.pixels[i], q = b.pixels[i];
        differing += (p.red != q.red || p.green != q.green || p.blue != q.blue) ? 1 : 0;
    }
    return differing;
}

bool allBlack(const Picture& picture) {
    return std::all_of(picture.pixels.begin(), picture.pixels.end(), [](Rgb p) { return p.isBlack(); });
}
