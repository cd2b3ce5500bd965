// The contract tests' readers on small fixtures: apitrace's dump of one frame as the program draws
// it, and with each kind of fault spliced in; strace's lines of reads, writes and connections.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "harness/contract/gl_calls.h"
#include "harness/contract/system_calls.h"
#include "harness/model/viewer_model.h"

namespace {
// A number as apitrace writes it: the shortest form that reads back.
std::string number(double value) {
    // The stream's default format keeps six significant digits and drops trailing zeros, so 0.1f
    // widened to double (0.10000000149...) comes out as 0.1, and 1.0 as 1.
    std::ostringstream text;
    text << value;
    return text.str();
}

// The viewport of the model's window, as apitrace dumps it at line `call`, with its note (" // fake"
// for the calls apitrace adds of its own).
std::string viewport(int call, const std::string& note = "") {
    // The note goes between the closing bracket and the newline, so a noted call still takes one
    // line of the dump.
    return std::to_string(call) + " glViewport(x = 0, y = 0, width = " + std::to_string(model::windowWidth) +
           ", height = " + std::to_string(model::windowHeight) + ")" + note + "\n";
}

// What apitrace 11 dumps for the start: the state set once (the model's clear colour and render
// state; a line width only where the model's is not GL's 1), the camera, then one frame, with the
// model's half-axes and stipple.
std::string enabled(bool on, const std::string& cap) {
    // The text has neither call number nor newline, so that the set-up and the spliced faults can
    // each give it their own.
    return std::string(on ? "glEnable" : "glDisable") + "(cap = " + cap + ")";
}
std::string shading(bool flat) { return flat ? "GL_FLAT" : "GL_SMOOTH"; }

// Writes the matrix as one braced list in its stored order. The separator depends on the text so
// far being empty, so only the first value goes without a comma.
std::string projectionOfTheModel() {
    const Matrix4 m = model::projectionFor(model::windowWidth, model::windowHeight);
    std::string text;
    for (const double value : m) {
        text += (text.empty() ? "" : ", ") + number(value);
    }
    return "{" + text + "}";
}

std::string setUpOfTheModel() {
    const auto& c = model::clearColour;
    const std::string width =
        model::lineWidth == 1.0f
            ? ""
            : "17 glLineWidth(width = " + number(static_cast<double>(model::lineWidth)) + ")\n";
    return width + "18 glClearColor(red = " + number(static_cast<double>(c[0])) +
           ", green = " + number(static_cast<double>(c[1])) +
           ", blue = " + number(static_cast<double>(c[2])) + ", alpha = 0)\n" +
           "19 glShadeModel(mode = " + shading(model::flatShading) + ")\n" + "20 " +
           enabled(model::smoothLines, "GL_LINE_SMOOTH") + "\n" +
           "21 glHint(target = GL_LINE_SMOOTH_HINT, mode = " +
           (model::nicestSmoothing ? "GL_NICEST" : "GL_DONT_CARE") + ")\n" +
           R"(22 glXMakeContextCurrent(dpy = 0x1, draw = 4194306, read = 4194306, ctx = 0x2) = True
)" + viewport(23) +
           R"(24 glMatrixMode(mode = GL_PROJECTION)
25 glLoadIdentity()
)" +
           "26 glMultMatrixd(m = " + projectionOfTheModel() + ")\n" +
           R"(27 glMatrixMode(mode = GL_MODELVIEW)
28 glLoadIdentity()
)" + viewport(29, " // fake");
}

// One batch of the model's halves, solid or dotted, numbered from `call` on.
std::string batchOfTheModel(bool dotted, int& call) {
    // The counter is taken by reference, so numbering runs on through both batches and the calls
    // between them. A half takes three numbers, a colour and two vertices: from 40, glBegin is 40,
    // the first half 41 to 43, and with three solid halves glEnd is 50.
    std::string text = std::to_string(call++) + " glBegin(mode = GL_LINES)\n";
    for (const model::HalfAxis& half : model::halfAxes) {
        if (half.dotted != dotted) {
            continue;
        }
        text += std::to_string(call++) + " glColor3f(red = " + number(static_cast<double>(half.colour[0])) +
                ", green = " + number(static_cast<double>(half.colour[1])) +
                ", blue = " + number(static_cast<double>(half.colour[2])) + ")\n";
        // GL_LINES pairs successive vertices, so the two ends of a half must stay next to each
        // other.
        for (const auto& p : {half.from, half.to}) {
            text += std::to_string(call++) + " glVertex3f(x = " + number(p[0]) + ", y = " + number(p[1]) +
                    ", z = " + number(p[2]) + ")\n";
        }
    }
    return text + std::to_string(call++) + " glEnd()\n";
}

std::string frameOfTheModel() {
    // The calls written out below use 34 to 39, so counting starts at 40. The fault cases find
    // their places by the resulting numbers: 53 for the dotted glBegin, 64 for glDisable, 65 for
    // glPopMatrix. Adding a call or a half here moves them.
    int call = 40;
    std::string text = R"(34 glClear(mask = GL_COLOR_BUFFER_BIT)
35 glPushMatrix()
36 glRotatef(angle = -0.5, x = 1, y = 0, z = 0)
37 glRotatef(angle = 90, x = 0, y = 1, z = 0)
38 glRotatef(angle = 0, x = 0, y = 0, z = 1)
39 glTranslatef(x = 0.1, y = 0, z = -0.2)
)";
    text += batchOfTheModel(false, call);
    text += std::to_string(call++) + " glEnable(cap = GL_LINE_STIPPLE)\n";
    text += std::to_string(call++) + " glLineStipple(factor = " + std::to_string(model::stippleFactor) +
            ", pattern = " + std::to_string(model::stipplePattern) + ")\n";
    text += batchOfTheModel(true, call);
    text += std::to_string(call++) + " glDisable(cap = GL_LINE_STIPPLE)\n";
    text += std::to_string(call++) + " glPopMatrix()\n";
    text += std::to_string(call++) + " glFlush()\n";
    return text + std::to_string(call++) + " glXSwapBuffers(dpy = 0x1, drawable = 4194306)\n";
}

// Both texts are built before any test runs and stay constant; the helpers below edit copies, so
// one fault cannot leak into the next.
const std::string setUp = setUpOfTheModel();
const std::string frame = frameOfTheModel();

// The lines of the frame from the one that starts with `first` up to the one that starts with
// `end`, which is left out.
std::string linesOfTheFrame(const std::string& first, const std::string& end) {
    // If the first line is missing, substr throws instead of returning the wrong text. If only the
    // end is missing, the result runs to the end of the frame.
    const std::size_t from = frame.find(first);
    return frame.substr(from, frame.find(end, from) - from);
}

// The frame with `line` put in before the line that starts with `before` (a call number and name).
std::string with(const std::string& line, const std::string& before) {
    std::string text = frame;
    // Nothing is renumbered, so later places keep their numbers. An absent place makes insert
    // throw, so a fault that was never put in cannot count as found.
    return text.insert(text.find(before), line + "\n");
}

// The frame without its line that starts with `start`.
std::string without(const std::string& start) {
    std::string text = frame;
    const std::size_t at = text.find(start);
    // The length takes in the line's newline, so no blank line stays behind; an absent line makes
    // erase throw.
    return text.erase(at, text.find('\n', at) + 1 - at);
}

// Joins the faults of the frames with those reported outside any frame, so a case need not say
// where its fault is reported.
std::vector<std::string> problems(const std::string& dump) {
    std::vector<std::string> outside;
    std::vector<std::string> found;
    for (const TracedFrame& f : readFrames(parseGlCalls(dump), outside)) {
        found.insert(found.end(), f.problems.begin(), f.problems.end());
    }
    found.insert(found.end(), outside.begin(), outside.end());
    return found;
}

TEST(GlCallReader, TakesTheModelsFrameWithItsTransformInOrder) {
    std::vector<std::string> outside;
    // The frame comes twice so that the second is read after the state the first leaves behind.
    const std::vector<TracedFrame> frames = readFrames(parseGlCalls(setUp + frame + frame), outside);
    EXPECT_TRUE(outside.empty());
    ASSERT_EQ(frames.size(), 2u);
    for (const TracedFrame& f : frames) {
        EXPECT_TRUE(f.problems.empty()) << f.problems.front();
        // Stops before the indexing below if a call was lost. A turn holds its angle and then its
        // axis, so values[2] is y; a shift holds x, y, z.
        ASSERT_EQ(f.transform.size(), 4u);
        EXPECT_TRUE(f.transform[0].turn && f.transform[0].values[0] == -0.5f &&
                    f.transform[0].values[1] == 1);
        // The third turn, by 0 degrees, is held only by the count of four: a reader that dropped
        // it as having no effect would fail there.
        EXPECT_TRUE(f.transform[1].turn && f.transform[1].values[0] == 90 && f.transform[1].values[2] == 1);
        EXPECT_TRUE(!f.transform[3].turn && f.transform[3].values[0] == 0.1f &&
                    f.transform[3].values[2] == -0.2f);
    }
}

// The dump is the whole text given to the reader; the name appears only when the fault goes
// unfound.
struct FrameFault {
    const char* name;
    std::string dump;
};

TEST(GlCallReader, FindsEachFaultOfAFrame) {
    // Most cases splice one change into the model's frame. The opposite of a model setting is
    // used, so the cases stay faults if the model changes. In the depth buffer case the empty line
    // goes in after the mask, so the mask's offset in the frame still holds in the copy; 19 is the
    // length of GL_COLOR_BUFFER_BIT.
    const FrameFault faults[] = {
        {"a wider line put back before the end",
         setUp +
             with("39 glLineWidth(width = " + number(static_cast<double>(model::lineWidth) + 1) + ")",
                  "40 glBegin") +
             "68 glLineWidth(width = " + number(static_cast<double>(model::lineWidth)) + ")\n"},
        {"blending switched around the draw",
         setUp + with("39 " + enabled(!model::blending, "GL_BLEND"), "40 glBegin")},
        {"the depth test switched", with("17 " + enabled(!model::depthTest, "GL_DEPTH_TEST"), "34 glClear")},
        {"the other shading", "19 glShadeModel(mode = " + shading(!model::flatShading) + ")\n" + frame},
        {"the smoothing switched",
         with("17 " + enabled(!model::smoothLines, "GL_LINE_SMOOTH"), "34 glClear")},
        {"another stipple factor",
         setUp + with("52 glLineStipple(factor = " + std::to_string(model::stippleFactor + 1) +
                          ", pattern = " + std::to_string(model::stipplePattern) + ")",
                      "53 glBegin")},
        {"the stipple left on for the next frame", setUp + without("64 glDisable") + frame},
        {"a depth buffer cleared too", setUp + with("", "35 glPushMatrix")
                                                   .replace(frame.find("GL_COLOR_BUFFER_BIT"), 19,
                                                            "GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT")},
        {"a half drawn twice", setUp + with(linesOfTheFrame("48 glVertex3f", "50 glEnd"), "50 glEnd")},
        {"a swap of its own", setUp + frame + "68 glXSwapBuffers(dpy = 0x1, drawable = 4194306)\n"},
        {"no pop",
         setUp + with("", "65 glPopMatrix").replace(frame.find("65 glPopMatrix()"), 16, "65 glFlush()")},
    };
    // The unchanged dump must give no problem, or the cases below could succeed on a complaint
    // that has nothing to do with their fault.
    EXPECT_TRUE(problems(setUp + frame).empty());
    for (const FrameFault& f : faults) {
        // Any problem is enough; its wording is not checked.
        EXPECT_FALSE(problems(f.dump).empty()) << f.name;
    }
}

TEST(SystemCallReader, FindsWritesMadeDirectoriesAndOtherConnections) {
    const std::string folder = makeScratchDirectory("strace-reader");
    // With an empty name the fixture would be written to the root directory.
    ASSERT_FALSE(folder.empty());
    const auto forbidden = [&](const std::string& line) {
        // The suffix stands for a process number, as strace -ff names its files. The temporary
        // stream closes at the end of this statement, so the line is on disk before it is read,
        // and opening truncates, so earlier lines are gone.
        std::ofstream(folder + "/calls.42") << line << "\n+++ exited with 0 +++\n";
        return forbiddenCalls(folder + "/calls", ":7");
    };
    EXPECT_TRUE(forbidden(R"(openat(AT_FDCWD, "/usr/lib/x.so", O_RDONLY|O_CLOEXEC) = 3)").empty());
    // The @ marks an abstract socket; the next case is the same display's socket as a file.
    // Display :7 must match both.
    EXPECT_TRUE(
        forbidden(R"(connect(3, {sa_family=AF_UNIX, sun_path=@"/tmp/.X11-unix/X7"}, 20) = 0)").empty());
    EXPECT_TRUE(
        forbidden(R"(connect(3, {sa_family=AF_UNIX, sun_path="/tmp/.X11-unix/X7"}, 20) = 0)").empty());
    // Opening these devices for reading and writing is allowed, whether it fails, as here, or
    // succeeds, as in the next case.
    EXPECT_TRUE(
        forbidden(R"(openat(AT_FDCWD, "/dev/udmabuf", O_RDWR) = -1 ENOENT (No such file or directory))")
            .empty());
    EXPECT_TRUE(
        forbidden(R"(openat(AT_FDCWD, "/dev/dri/renderD128", O_RDWR|O_CLOEXEC) = 5</dev/dri/renderD128>)")
            .empty());
    // Resizing is allowed here because the descriptor's note names a memfd, which is memory and no
    // file on disk.
    EXPECT_TRUE(forbidden(R"(ftruncate(5</memfd:xshmfence (deleted)>, 4) = 0)").empty());
    for (
        const char* line : {
            R"(openat(AT_FDCWD, "quorvane.log", O_WRONLY|O_CREAT|O_TRUNC, 0666) = 3)",
            R"(openat(AT_FDCWD, "/home/u/.cache", O_RDWR) = -1 ENOENT (No such file or directory))",
            R"(open("/tmp/x", O_WRONLY|O_APPEND) = 3)",
            R"(mkdir("/home/u/.cache/mesa_shader_cache", 0755) = 0)",
            R"(unlink("/tmp/x") = 0)",
            R"(ftruncate(5</home/u/notes.txt>, 0) = 0)",
            R"(ftruncate(5, 0) = 0)",
            R"(openat(AT_FDCWD, "/dev/shm/quorvane", O_RDWR|O_CREAT, 0600) = 5</dev/shm/quorvane>)",
            R"(connect(3, {sa_family=AF_UNIX, sun_path=@"/tmp/.X11-unix/X70"}, 21) = 0)",
            R"(connect(4, {sa_family=AF_INET, sin_port=htons(6007), sin_addr=inet_addr("127.0.0.1")}, 16) = 0)",
        }) {
        // Each line must count exactly once. Near misses are among them: X70 begins like X7,
        // /dev/shm is under /dev but holds files, a failed open for writing still counts, and so
        // does an ftruncate whose descriptor has no name to excuse it.
        EXPECT_EQ(forbidden(line).size(), 1u) << line;
    }
    // The checks above do not end the test when they fail, so the folder is removed then too.
    removeScratchDirectory(folder);
}
}  // namespace
