// The benchmark's own X connection: it sees the program's window from its creation on, learns of
// each frame as the server puts it on screen (DAMAGE), reads pixels, types (XTest) and asks the
// window to close. (The end-to-end driver meets the window only once drawn, and keeps frame times.)
// Limits: expects one program on the server, whose window is the first top-level window created
// after the watch opened; counts one damage report per frame, as a single image put per swap gives.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "support/picture.h"

struct _XDisplay;  // NOLINT(bugprone-reserved-identifier): Xlib's name for Display

using Clock = std::chrono::steady_clock;

struct WindowWatch {
    _XDisplay* display = nullptr;
    unsigned long root = 0;
    int screenWidth = 0, screenHeight = 0;
    int damageEventBase = 0;

    unsigned long window = 0;  // the program's window, once created
    unsigned long damage = 0;
    int x = 0, y = 0, width = 0, height = 0;  // in root coordinates, as last configured
    bool mapped = false;
    bool destroyed = false;

    std::uint64_t framesSeen = 0;  // damage reports completed since the window was created
    Clock::time_point lastFrameAt;
};

// Connects and starts listening for new top-level windows; false with `error` set on failure.
bool openWatch(WindowWatch& watch, const std::string& displayName, std::string& error);
void closeWatch(WindowWatch& watch);

// Handles everything the server has sent; if nothing has arrived, waits for it until `until`.
void handleEvents(WindowWatch& watch, Clock::time_point until);

// The window's title (WM_NAME), empty when unset.
std::string windowTitle(WindowWatch& watch);

// Gives the window the keyboard focus, as there is no window manager to do it.
void focusWindow(WindowWatch& watch);

// The window as the server shows it. Pixels off the screen read as black; an empty picture when
// the window cannot be read (not mapped, gone).
Picture readWindow(WindowWatch& watch);

// Queues a press and a release of the key for a printable ASCII character; flushWatch sends them.
void queueKey(WindowWatch& watch, char key);
void flushWatch(WindowWatch& watch);

// Sends the window manager's close request (WM_DELETE_WINDOW).
void askWindowToClose(WindowWatch& watch);
