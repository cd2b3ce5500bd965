// The contract tests' readers on small fixtures: apitrace's dump of one frame as the program draws
// it, and with each kind of fault spliced in; strace's lines of reads, writes and connections.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "harness/contract/gl_calls.h"
#include "harness/contract/system_calls.h"

namespace {
// What apitrace 11 dumps for the start: the state set once, the camera, then one frame.
const std::string setUp = R"(18 glClearColor(red = 0, green = 0, blue = 0, alpha = 0)
19 glShadeModel(mode = GL_FLAT)
20 glEnable(cap = GL_LINE_SMOOTH)
21 glHint(target = GL_LINE_SMOOTH_HINT, mode = GL_NICEST)
22 glXMakeContextCurrent(dpy = 0x1, draw = 4194306, read = 4194306, ctx = 0x2) = True
23 glViewport(x = 0, y = 0, width = 600, height = 600)
24 glMatrixMode(mode = GL_PROJECTION)
25 glLoadIdentity()
26 glMultMatrixd(m = {1.3, 0, 0, 0, 0, 1.3, 0, 0, 0, 0, -1.002, -1, 0, 0, -0.2, 0})
27 glMatrixMode(mode = GL_MODELVIEW)
28 glLoadIdentity()
29 glViewport(x = 0, y = 0, width = 600, height = 600) // fake
)";
const std::string frame = R"(34 glClear(mask = GL_COLOR_BUFFER_BIT)
35 glPushMatrix()
36 glRotatef(angle = -0.5, x = 1, y = 0, z = 0)
37 glRotatef(angle = 90, x = 0, y = 1, z = 0)
38 glRotatef(angle = 0, x = 0, y = 0, z = 1)
39 glTranslatef(x = 0.1, y = 0, z = -0.2)
40 glBegin(mode = GL_LINES)
41 glColor3f(red = 0, green = 1, blue = 0)
42 glVertex3f(x = 0, y = 0, z = 0)
43 glVertex3f(x = 10, y = 0, z = 0)
44 glColor3f(red = 1, green = 0, blue = 0)
45 glVertex3f(x = 0, y = 0, z = 0)
46 glVertex3f(x = 0, y = 10, z = 0)
47 glColor3f(red = 0, green = 0, blue = 1)
48 glVertex3f(x = 0, y = 0, z = 0)
49 glVertex3f(x = 0, y = 0, z = 10)
50 glEnd()
51 glEnable(cap = GL_LINE_STIPPLE)
52 glLineStipple(factor = 1, pattern = 257)
53 glBegin(mode = GL_LINES)
54 glColor3f(red = 0, green = 1, blue = 0)
55 glVertex3f(x = -10, y = 0, z = 0)
56 glVertex3f(x = 0, y = 0, z = 0)
57 glColor3f(red = 1, green = 0, blue = 0)
58 glVertex3f(x = 0, y = 0, z = 0)
59 glVertex3f(x = 0, y = -10, z = 0)
60 glColor3f(red = 0, green = 0, blue = 1)
61 glVertex3f(x = 0, y = 0, z = 0)
62 glVertex3f(x = 0, y = 0, z = -10)
63 glEnd()
64 glDisable(cap = GL_LINE_STIPPLE)
65 glPopMatrix()
66 glFlush()
67 glXSwapBuffers(dpy = 0x1, drawable = 4194306)
)";

// The frame with `line` put in before the line that starts with `before` (a call number and name).
std::string with(const std::string& line, const std::string& before) {
    std::string text = frame;
    return text.insert(text.find(before), line + "\n");
}

// The frame without its line that starts with `start`.
std::string without(const std::string& start) {
    std::string text = frame;
    const std::size_t at = text.find(start);
    return text.erase(at, text.find('\n', at) + 1 - at);
}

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
    const std::vector<TracedFrame> frames = readFrames(parseGlCalls(setUp + frame + frame), outside);
    EXPECT_TRUE(outside.empty());
    ASSERT_EQ(frames.size(), 2u);
    for (const TracedFrame& f : frames) {
        EXPECT_TRUE(f.problems.empty()) << f.problems.front();
        ASSERT_EQ(f.transform.size(), 4u);
        EXPECT_TRUE(f.transform[0].turn && f.transform[0].values[0] == -0.5f &&
                    f.transform[0].values[1] == 1);
        EXPECT_TRUE(f.transform[1].turn && f.transform[1].values[0] == 90 && f.transform[1].values[2] == 1);
        EXPECT_TRUE(!f.transform[3].turn && f.transform[3].values[0] == 0.1f &&
                    f.transform[3].values[2] == -0.2f);
    }
}

struct FrameFault {
    const char* name;
    std::string dump;
};

TEST(GlCallReader, FindsEachFaultOfAFrame) {
    const FrameFault faults[] = {
        {"a wider line put back before the end",
         setUp + with("39 glLineWidth(width = 2)", "40 glBegin") + "68 glLineWidth(width = 1)\n"},
        {"blending on and off around the draw", setUp + with("39 glEnable(cap = GL_BLEND)", "40 glBegin")},
        {"the depth test", with("17 glEnable(cap = GL_DEPTH_TEST)", "34 glClear")},
        {"smooth shading", "19 glShadeModel(mode = GL_SMOOTH)\n" + frame},
        {"no smoothing", with("17 glDisable(cap = GL_LINE_SMOOTH)", "34 glClear")},
        {"another stipple factor", setUp + with("52 glLineStipple(factor = 2, pattern = 257)", "53 glBegin")},
        {"the stipple left on for the next frame", setUp + without("64 glDisable") + frame},
        {"a depth buffer cleared too", setUp + with("", "35 glPushMatrix")
                                                   .replace(frame.find("GL_COLOR_BUFFER_BIT"), 19,
                                                            "GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT")},
        {"a half drawn twice",
         setUp + with("49 glVertex3f(x = 0, y = 0, z = 0)\n49 glVertex3f(x = 0, y = 0, z = 10)", "50 glEnd")},
        {"a swap of its own", setUp + frame + "68 glXSwapBuffers(dpy = 0x1, drawable = 4194306)\n"},
        {"no pop",
         setUp + with("", "65 glPopMatrix").replace(frame.find("65 glPopMatrix()"), 16, "65 glFlush()")},
    };
    EXPECT_TRUE(problems(setUp + frame).empty());
    for (const FrameFault& f : faults) {
        EXPECT_FALSE(problems(f.dump).empty()) << f.name;
    }
}

TEST(SystemCallReader, FindsWritesMadeDirectoriesAndOtherConnections) {
    const std::string folder = makeScratchDirectory("strace-reader");
    ASSERT_FALSE(folder.empty());
    const auto forbidden = [&](const std::string& line) {
        std::ofstream(folder + "/calls.42") << line << "\n+++ exited with 0 +++\n";
        return forbiddenCalls(folder + "/calls", ":7");
    };
    EXPECT_TRUE(forbidden(R"(openat(AT_FDCWD, "/usr/lib/x.so", O_RDONLY|O_CLOEXEC) = 3)").empty());
    EXPECT_TRUE(
        forbidden(R"(connect(3, {sa_family=AF_UNIX, sun_path=@"/tmp/.X11-unix/X7"}, 20) = 0)").empty());
    EXPECT_TRUE(
        forbidden(R"(connect(3, {sa_family=AF_UNIX, sun_path="/tmp/.X11-unix/X7"}, 20) = 0)").empty());
    EXPECT_TRUE(
        forbidden(R"(openat(AT_FDCWD, "/dev/udmabuf", O_RDWR) = -1 ENOENT (No such file or directory))")
            .empty());
    EXPECT_TRUE(
        forbidden(R"(openat(AT_FDCWD, "/dev/dri/renderD128", O_RDWR|O_CLOEXEC) = 5</dev/dri/renderD128>)")
            .empty());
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
        EXPECT_EQ(forbidden(line).size(), 1u) << line;
    }
    removeScratchDirectory(folder);
}
}  // namespace
