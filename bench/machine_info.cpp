// The machine description; the GL strings come from a small context of the runner's own on a
// private Xvfb, with the same software-rendering settings the measured programs get.
#include "machine_info.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "harness/display/virtual_display.h"

namespace {
// Returns the text after the colon on the first "model name" line, so a machine with many cores is
// named once; "unknown" when /proc/cpuinfo cannot be opened or has no such line. The test
// rfind(..., 0) == 0 means "starts with".
std::string cpuModel() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("model name", 0) == 0) {
            return line.substr(line.find(':') + 2);
        }
    }
    return "unknown";
}

std::string kernel() {
    utsname name{};
    uname(&name);
    return std::string(name.sysname) + " " + name.release + " " + name.machine;
}

// X.Org encodes its release as major * 10^7 + minor * 10^5 + patch * 10^3 + snapshot.
std::string serverVersion(Display* display) {
    const int release = XVendorRelease(display);
    return std::string(ServerVendor(display)) + " " + std::to_string(release / 10000000) + "." +
           std::to_string(release / 100000 % 100) + "." + std::to_string(release / 1000 % 100) + "." +
           std::to_string(release % 1000) + " (Xvfb)";
}

struct ServerStrings {
    std::string renderer = "unknown", glVersion = "unknown", xServer = "unknown";
};

// Each string keeps its "unknown" until the step that yields it succeeds, so a server without a
// usable GL visual still reports its own version.
ServerStrings serverStrings() {
    ServerStrings strings;
    VirtualDisplay server = startVirtualDisplay(64, 64);
    Display* display = server.pid > 0 ? XOpenDisplay(server.name.c_str()) : nullptr;
    if (display != nullptr) {
        strings.xServer = serverVersion(display);
        int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, None};
        XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), attributes);
        if (visual != nullptr) {
            const Window root = DefaultRootWindow(display);
            XSetWindowAttributes windowAttributes{};
            // A window whose visual differs from the root's cannot inherit the root's colormap; X
            // would refuse it with BadMatch, so it gets one made for this visual.
            windowAttributes.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
            const Window window = XCreateWindow(display, root, 0, 0, 16, 16, 0, visual->depth, InputOutput,
                                                visual->visual, CWColormap, &windowAttributes);
            GLXContext context = glXCreateContext(display, visual, nullptr, True);
            if (context != nullptr && glXMakeCurrent(display, window, context)) {
                // glGetString answers only while a context is current, and its text belongs to GL,
                // so both strings are copied before the context is released.
                strings.renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
                strings.glVersion = reinterpret_cast<const char*>(glGetString(GL_VERSION));
                glXMakeCurrent(display, None, nullptr);
            }
            if (context != nullptr) {
                glXDestroyContext(display, context);
            }
            XDestroyWindow(display, window);
            XFree(visual);
        }
        XCloseDisplay(display);
    }
    // Reached on every path, including a server that did not start or a display that did not open.
    stopVirtualDisplay(server);
    return strings;
}
}  // namespace

std::vector<std::pair<std::string, std::string>> describeMachine() {
    // Set before serverStrings() so that both the server it starts and the GL library in this
    // process can see them. They replace existing values and stay in the benchmark's environment
    // afterwards.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    const ServerStrings server = serverStrings();
    return {
        {"cpu", cpuModel()},
        {"cores", std::to_string(sysconf(_SC_NPROCESSORS_ONLN))},
        {"kernel", kernel()},
        {"gl_renderer", server.renderer},
        {"gl_version", server.glVersion},
        {"x_server", server.xServer},
    };
}
