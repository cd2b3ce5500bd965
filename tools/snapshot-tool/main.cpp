// The snapshot command's program: starts the viewer on a private virtual display, types the given
// keys and writes the window as a PNG. Its usage is tools/snapshot's (tools/snapshot --help), which
// checks the options before it builds this; it never uses $DISPLAY. It writes the picture only as
// a regular file of its own user, and refuses anything else at the output path in one line.
// It runs the viewer through the tests' end-to-end driver (harness/driver), and that is right: a
// snapshot is the window as a person at a desktop sees it after typing the keys, which is what the
// driver gives the tests, so the README's pictures are made the way the tests see the program.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "harness/driver/driver.h"
#include "tools/snapshot-tool/key_words.h"

namespace {
// The largest window side that the virtual display's GL driver draws whole: Mesa's largest viewport
// side (GL_MAX_VIEWPORT_DIMS); past it the picture is drawn in a corner of the window only.
constexpr int largestSide = 16384;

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

const char* kindOfFile(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a directory";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    return S_ISFIFO(mode) ? "a FIFO" : "a socket";
}

// Why the picture may not be written at `path`, or empty when it may: it may replace only a regular
// file of this user that is writable, and never follows a symbolic link.
std::string refusalToWrite(const std::string& path) {
    if (path == "-") {
        return "-o -: the picture is written to a file only, not to the standard output; name a file";
    }
    struct stat status = {};
    if (lstat(path.c_str(), &status) != 0) {
        return errno == ENOENT ? std::string() : path + ": " + std::strerror(errno);
    }
    const std::string whatToDo = "; name a new file or a picture of your own with -o";
    if (S_ISLNK(status.st_mode)) {
        return path + " is a symbolic link, which is left as it is" + whatToDo;
    }
    if (!S_ISREG(status.st_mode)) {
        return path + " is " + kindOfFile(status.st_mode) + ", not a regular file" + whatToDo;
    }
    if (status.st_uid != geteuid()) {
        return path + " belongs to another user" + whatToDo;
    }
    if ((status.st_mode & S_IWUSR) == 0) {
        return path + " is read-only" + whatToDo;
    }
    return {};
}

// Renames `from` over `to` when `to` is still absent (or, where the file system cannot tell, by a
// plain rename), so that nothing that appeared at `to` since it was checked is replaced.
bool renameIntoNewPlace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    return errno == EINVAL && std::rename(from.c_str(), to.c_str()) == 0;
}

// Writes the picture to a new file beside PATH and renames it over PATH, so that a failed write
// leaves whatever PATH held. A new file gets the mode that the umask gives a new file; a replaced
// one keeps its mode.
bool replacePng(const std::string& path, const Picture& picture) {
    const std::size_t slash = path.rfind('/');
    std::string temporary = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "." +
                            path.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        return false;
    }
    struct stat old = {};
    const bool replacing = lstat(path.c_str(), &old) == 0;
    const mode_t mask = umask(0);
    umask(mask);
    const bool modeSet = fchmod(fd, replacing ? (old.st_mode & 0777) : (0666 & ~mask)) == 0;
    const bool closed = close(fd) == 0;
    const bool written =
        modeSet && closed && writePng(temporary, picture) && refusalToWrite(path).empty() &&
        (replacing ? std::rename(temporary.c_str(), path.c_str()) == 0 : renameIntoNewPlace(temporary, path));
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
                                  std::to_string(largestSide) + ", the largest the GL driver draws whole");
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
    const std::string refusal = refusalToWrite(output);
    if (!refusal.empty()) {
        return fail(refusal);
    }
    // A file-size limit (ulimit -f) makes the write fail instead of ending the program, which
    // then removes its part-written file.
    std::signal(SIGXFSZ, SIG_IGN);
    if (width > 0) {
        options.screenWidth = std::max(options.screenWidth, width);
        options.screenHeight = std::max(options.screenHeight, height);
    }

    Viewer viewer(options);
    if (!viewer.ok()) {
        return fail(viewer.failure);
    }
    // A resize to the window's own size brings no new frame: there is nothing to wait for.
    const WindowGeometry opened = windowGeometry(viewer);
    const bool resize = width > 0 && (width != opened.width || height != opened.height);
    if (resize && !resizeWindow(viewer, width, height)) {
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
