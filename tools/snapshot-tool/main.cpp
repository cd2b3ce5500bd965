// The snapshot command's program: starts the viewer on a private virtual display, types the given
// keys and writes the window as a PNG. Its usage is tools/snapshot's (tools/snapshot --help), which
// checks the options before it builds this; it never uses $DISPLAY.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness/driver.h"
#include "tools/snapshot-tool/key_words.h"

namespace {
// The largest window side that X takes (its coordinates are signed 16-bit numbers).
constexpr int largestSide = 32767;

bool parseSize(const std::string& text, int& width, int& height) {
    int length = 0;
    return std::sscanf(text.c_str(), "%dx%d%n", &width, &height, &length) == 2 &&
           static_cast<std::size_t>(length) == text.size() && width > 0 && height > 0;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "snapshot: %s\n", message.c_str());
    return 1;
}

int usageError(const std::string& message) {
    std::fprintf(stderr, "snapshot: %s (tools/snapshot --help lists the options)\n", message.c_str());
    return 2;
}

// Writes the picture to a new file beside PATH and renames it over PATH, so that a failed write
// leaves whatever PATH held; the new file gets the mode that the umask gives a new file.
bool replacePng(const std::string& path, const Picture& picture) {
    const std::size_t slash = path.rfind('/');
    std::string temporary = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "." +
                            path.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        return false;
    }
    const mode_t mask = umask(0);
    umask(mask);
    const bool written = fchmod(fd, 0666 & ~mask) == 0 && close(fd) == 0 && writePng(temporary, picture) &&
                         std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!written) {
        std::remove(temporary.c_str());
    }
    return written;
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
        // After "--" every word is keys, even one that looks like an option.
        if (onlyKeys) {  // NOLINT(bugprone-branch-clone)
            words.push_back(argument);
        } else if (argument == "--") {
            onlyKeys = true;
        } else if (argument == "-o" && hasValue) {
            output = argv[++i];
        } else if (argument == "--size" && hasValue) {
            if (!parseSize(argv[++i], width, height)) {
                return usageError("--size takes WIDTHxHEIGHT, e.g. 900x600");
            }
            if (width > largestSide || height > largestSide) {
                return usageError("--size " + std::string(argv[i]) + ": each side must be 1 to " +
                                  std::to_string(largestSide) + ", X's limit");
            }
        } else if (argument == "--program" && hasValue) {
            options.program = argv[++i];
        } else if (argument == "-o" || argument == "--size" || argument == "--program") {
            return usageError(argument + " needs a value");
        } else {
            words.push_back(argument);
        }
    }
    std::string error;
    const std::vector<Keysym> keys = parseKeyWords(words, error);
    if (!error.empty()) {
        return usageError(error);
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
    if (picture.pixels.empty() || !replacePng(output, picture)) {
        return fail("could not write " + output + "; any picture that was there is as it was");
    }
    const std::string errors = capturedStderr(viewer) + capturedStdout(viewer);
    if (!errors.empty()) {
        std::fprintf(stderr, "snapshot: the viewer wrote:\n%s", errors.c_str());
    }
    std::printf("%s: %d x %d\n", output.c_str(), picture.width, picture.height);
    return 0;
}
