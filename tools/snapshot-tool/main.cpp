// The snapshot command: starts the viewer on a private virtual display, types the given keys and
// writes the window as a PNG. Usage is in usage() below and in the README; it never uses $DISPLAY.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/driver.h"

namespace {
const char* const usageText =
    "usage: tools/snapshot [-o PICTURE.png] [--size WIDTHxHEIGHT] [--program PATH] [--] [KEYS...]\n"
    "\n"
    "Starts the viewer on a private virtual X server, types KEYS into its window as a keyboard\n"
    "would, waits until it has drawn, and writes the window as a PNG (default: snapshot.png).\n"
    "\n"
    "Each KEYS word is either a key name or a string of characters typed one by one:\n"
    "  NBM            the keys N, B and M (Shift is held for capitals)\n"
    "  Right Left Up Down PageUp PageDown   the arrow and page keys\n"
    "  F1 Home End Insert Escape Tab space  and any other X key name (Prior, Next, KP_Add, ...)\n"
    "Either kind may end in *COUNT to repeat it: Right*100, xX*4, l*80.\n"
    "\n"
    "  --size WxH     resize the window to W x H (as a window manager would) before typing\n"
    "  --program P    run P instead of the viewer of this build tree\n"
    "\n"
    "Example: tools/snapshot N Right*20 -o after-n.png\n";

bool parseSize(const std::string& text, int& width, int& height) {
    return std::sscanf(text.c_str(), "%dx%d", &width, &height) == 2 && width > 0 && height > 0;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "snapshot: %s\n", message.c_str());
    return 1;
}
}  // namespace

int main(int argc, char** argv) {
    std::string output = "snapshot.png";
    int width = 0, height = 0;
    ViewerOptions options;
    std::vector<std::string> words;
    bool onlyKeys = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (onlyKeys) {
            words.push_back(argument);
        } else if (argument == "-h" || argument == "--help") {
            std::fputs(usageText, stdout);
            return 0;
        } else if (argument == "--") {
            onlyKeys = true;
        } else if (argument == "-o" && hasValue) {
            output = argv[++i];
        } else if (argument == "--size" && hasValue) {
            if (!parseSize(argv[++i], width, height)) {
                return fail("--size takes WIDTHxHEIGHT, e.g. 900x600");
            }
        } else if (argument == "--program" && hasValue) {
            options.program = argv[++i];
        } else if (argument == "-o" || argument == "--size" || argument == "--program") {
            return fail(argument + " needs a value\n\n" + usageText);
        } else {
            words.push_back(argument);
        }
    }
    std::string error;
    const std::vector<Keysym> keys = parseKeys(words, &error);
    if (!error.empty()) {
        return fail(error);
    }
    if (width > 0) {
        options.screenWidth = std::max(options.screenWidth, width);
        options.screenHeight = std::max(options.screenHeight, height);
    }

    Viewer viewer(options);
    if (!viewer.ok()) {
        return fail(viewer.failure);
    }
    if (width > 0 && !resizeWindow(viewer, width, height)) {
        return fail("the window could not be resized to " + std::to_string(width) + "x" +
                    std::to_string(height));
    }
    if (!keys.empty() && !pressKeys(viewer, keys)) {
        return fail("a key could not be typed (not in the virtual display's keymap)");
    }
    const Picture picture = readPictureWhenDrawn(viewer);
    if (!isRunning(viewer)) {
        return fail("the viewer ended (" + describe(viewer.status) + ")");
    }
    if (picture.pixels.empty() || !writePng(output, picture)) {
        return fail("could not write " + output);
    }
    const std::string errors = capturedStderr(viewer) + capturedStdout(viewer);
    if (!errors.empty()) {
        std::fprintf(stderr, "snapshot: the viewer wrote:\n%s", errors.c_str());
    }
    std::printf("%s: %d x %d\n", output.c_str(), picture.width, picture.height);
    return 0;
}
