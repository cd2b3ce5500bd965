// The Windows zip's quorvane.exe, unpacked into a fresh directory with a fresh Wine prefix, run
// under Wine on a private Xvfb and driven as the Linux viewer is: its window, its pictures after
// keys (judged against the viewer model, and pixel for pixel against the Linux viewer of this
// build tree beside it), a held key's repeats and the mouse, which it ignores, and its end; all of it also
// with the display at 144 DPI (150 % scaling), where the program, being DPI aware, keeps its size in device
// pixels. And a start that fails: the message box that says why. Limits: Wine's opengl32 draws with the same
// Mesa llvmpipe as the Linux viewer, so this shows the program right, not that a Windows GPU driver draws it
// the same (smoothed and dotted lines may differ there). And the pixel format it asks Windows for.
// And every key under every combination of the modifiers, the Linux build's session and checks
// (contract/every_combination.h), in one run of the program. Where Windows and Wine differ from X's
// GLUT, as a freeglut program that wrote out every key its callbacks got showed under Wine 8, the
// keys are bound to nothing and change nothing either way: Wine gives no Windows key to a key that
// it cannot place on its keyboard layout once its spare virtual keys have run out (its
// WINEDEBUG=+keyboard trace says "No more vkeys available!"), on Xvfb's keymap parenleft and parenright
// (keycodes 187 and 188), Redo (190), XF86BrightnessAuto (252) and XF86DisplayOff (253), and the keys
// remapped onto the 12 spare keycodes from 154 on; Control with a digit or most punctuation gives no
// character, nor does Control with Alt (Windows' AltGr) give any but Delete's; Control with Return gives a
// line feed, Shift with Tab a tab, the keypad's Delete character 127, the keypad's Begin nothing, and U+0080
// to U+009F come as '?'. Alt or F10 pressed alone, as the session presses them, takes no key from the
// program: under Wine 8 and Wine 10 alike, WINEDEBUG=+menu traces no keyboard menu tracking in the whole
// session. Alt+F4 (Alt without Control) is Windows' own: the session leaves it out, then presses it last,
// when Windows closes the window and so ends the program; it leaves out no other key. Under load, a
// round's picture was read before the program's last frame for it, under Wine 8 and 10 alike, with and
// without Alt held (each time the session named another key as the wrong step): the session judges a
// wrong picture again after each later frame.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "harness/build_paths.h"
#include "harness/contract/every_combination.h"
#include "harness/contract/outside_x.h"
#include "tests/e2e/viewer_test.h"

namespace {
// The zip's program under Wine, in the prefix made beside it; Wine's own first-run installers of
// .NET and of the HTML engine are turned off, and Wine's debug channels (not the program's
// output) are quiet, which also keeps Debian's wine launcher from advising the 32-bit Wine. It
// runs without TMPDIR, which Debian 13's Wine 10 aborts on.
ViewerOptions underWine(const char* prefix = build_paths::winePrefix) {
    ViewerOptions options;
    options.launchPrefix = {"wine"};
    options.program = build_paths::windowsProgram;
    options.setEnvironment = {
        {"WINEPREFIX", prefix},
        {"WINEDLLOVERRIDES", "mscoree,mshtml="},
        {"WINEDEBUG", "-all"},
    };
    options.unsetEnvironment = {"TMPDIR"};
    // Each wait still ends at its event; Wine's start on a busy machine has taken over 20 s.
    options.timeoutSeconds = 60;
    return options;
}

// Wine hands the Unix environment, DISPLAY too, to Windows programs, and freeglut on Windows takes
// DISPLAY as the name of a Windows display device (its -display option) to measure the screen by;
// CreateDC knows no device of that name, and freeglut says so. On Windows DISPLAY is not set. The
// C runtime ends each line of a text stream with CR LF.
const std::regex createDcWarning(
    "freeglut \\([^\r\n]*quorvane\\.exe\\): fgPlatformInitialize: CreateDC failed, Screen size info may be "
    "incorrect\r\nThis is quite likely caused by a bad '-display' parameter\r\n");

// Ends the Wine server of the prefix and waits until it has ended, so that each case starts with a
// server of its own and no two prefixes' servers run at once: a server still alive from the case
// before now and then left the next program's window undrawn.
void endWineServer(const char* prefix) {
    const std::string settings = std::string("WINEPREFIX='") + prefix + "' ";
    const std::string command = settings + "wineserver -k 2>/dev/null; " + settings + "wineserver -w";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

class WineViewer : public ViewerTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start(underWine(prefix()))); }
    virtual const char* prefix() const { return build_paths::winePrefix; }

    // ViewerTest's closing checks, but for freeglut's warning under Wine on stderr; then the program
    // and its Wine server are ended.
    void TearDown() override {
        if (viewer) {
            closingChecks();
        }
        viewer.reset();
        endWineServer(prefix());
    }

    void closingChecks() {
        EXPECT_EQ(capturedStdout(*viewer), "") << "the program wrote to stdout";
        const std::string errors = capturedStderr(*viewer);
        EXPECT_TRUE(std::regex_match(errors, createDcWarning)) << "the program's stderr:\n" << errors;
        EXPECT_FALSE(endedUnexpectedly(*viewer)) << "the program ended unasked: " << describe(viewer->status);
        if (!isRunning(*viewer) && viewer->pid > 0) {
            EXPECT_TRUE(viewer->status.exited && viewer->status.code == 0)
                << "the program ended: " << describe(viewer->status);
        }
    }
};

TEST_F(WineViewer, OpensTheModelsWindowShowingTheStartPicture) {
    EXPECT_EQ(windowTitle(*viewer), model::windowTitle);
    EXPECT_EQ(viewer->openedAt.width, model::windowWidth);
    EXPECT_EQ(viewer->openedAt.height, model::windowHeight);
    EXPECT_TRUE(showsAxes({}, "start"));
}

// Windows closes the window on Alt+F4 when Control is not held too: freeglut hands every system key
// to Windows' default window procedure, which closes the window on that one.
bool closesTheWindow(KeySym keysym, unsigned modifiers) {
    return keysym == XK_F4 && (modifiers & altHeld) != 0 && (modifiers & controlHeld) == 0;
}

// One long session: the program takes each round's keys before the next (an unbound key's frame,
// after which it stops drawing), and no frame is held back for more than this.
class WineEveryCombination : public WineViewer {
protected:
    void SetUp() override {
        ViewerOptions options = underWine(prefix());
        options.quietSeconds = 0.02;
        ASSERT_NO_FATAL_FAILURE(start(options));
    }
};

TEST_F(WineEveryCombination, EachKeyUnderEachOfTheThirtyTwoDoesWhatTheKeyGlutReportsDoesAndAltF4Closes) {
    const std::size_t presses = checkEveryKeyUnderEveryCombination(
        *viewer,
        [&](const model::Values& values, const std::string& label) { return showsAxes(values, label); },
        closesTheWindow);
    if (presses == 0) {
        return;  // the session has said why
    }

    const OwnConnection connection = openOwnConnection(*viewer);
    ASSERT_TRUE(connection);
    const KeyCode f4 = XKeysymToKeycode(connection.get(), XK_F4);
    viewer->endExpected = true;
    ASSERT_TRUE(typeUnder(*viewer, {f4}, altHeld)) << viewer->waitFailure;
    const ExitStatus status = waitForExit(*viewer);
    ASSERT_TRUE(status.ended) << "the program did not end after Alt+F4";
    EXPECT_TRUE(status.exited && status.code == 0) << describe(status);
}

// Wine 10 stretches the window of a program that is not DPI aware by 144 / 96 (by half again, and
// more with its frame); Wine 8 stretches none, so under it these cases hold either way and the
// manifest is shown DPI aware by check_resources.sh alone.
class WineViewerAt144Dpi : public WineViewer {
protected:
    const char* prefix() const override { return build_paths::winePrefix144Dpi; }
};

TEST_F(WineViewerAt144Dpi, OpensItsWindowAtTheModelsSizeInDevicePixelsShowingTheStartPicture) {
    EXPECT_EQ(viewer->openedAt.width, model::windowWidth);
    EXPECT_EQ(viewer->openedAt.height, model::windowHeight);
    EXPECT_TRUE(showsAxes({}, "start"));
}

TEST_F(WineViewer, ClosingTheWindowEndsTheProgramSuccessfully) {
    ASSERT_NO_FATAL_FAILURE(type({"NJ*3", "Left"}));
    ASSERT_TRUE(closeWindow(*viewer));
    const ExitStatus status = waitForExit(*viewer);
    ASSERT_TRUE(status.ended) << "the program did not end after WM_DELETE_WINDOW";
    EXPECT_TRUE(status.exited && status.code == 0) << describe(status);
}

// As on Linux: the mouse, every button, motion and the pointer's coming and going, changes nothing,
// as the key after it shows.
TEST_F(WineViewer, IgnoresTheMouse) {
    const std::vector<std::string> away = {"NX*5", "Right*3"}, last = {"Y"};
    ASSERT_NO_FATAL_FAILURE(type(away));
    const Picture before = picture();
    ASSERT_NO_FATAL_FAILURE(useTheMouse(everyMouseInput()));
    EXPECT_EQ(differingPixels(picture(), before), 0) << "the mouse changed the picture";
    ASSERT_NO_FATAL_FAILURE(type(last));
    // Wine may still repaint the window for the pointer's coming and going, which the driver takes
    // for the key's frame: the picture is read once nothing has been drawn for a while.
    ASSERT_TRUE(waitUntilDrawn(*viewer)) << viewer->waitFailure;
    std::vector<std::string> all = away;
    all.insert(all.end(), last.begin(), last.end());
    EXPECT_TRUE(showsAxes(valuesAfter(typedKeys(all))));
}

// As on Linux: a key held down is repeated by the X server, and each press it delivers, which Wine
// hands to the program as a repeated key, is one step. The picture after them all is the one drawn
// for a key bound to nothing, typed after the release, which the program takes in after every press;
// as the program may draw once for several of the presses still queued, the first frame after that
// key can be one of theirs, so the picture is read once the program has stopped drawing. (A resize
// does not tell it: Wine 10 shows the window at its new size before the program's frame for it.)
TEST_F(WineViewer, RepeatsAHeldKeyAndEachRepeatMakesOneStep) {
    constexpr int delayMilliseconds = 150, intervalMilliseconds = 25, repeats = 8;
    ASSERT_EQ(model::ruleFor(model::specialKey(model::keyF1)), nullptr)
        << "the case's last key, F1, is bound";
    ASSERT_TRUE(setAutoRepeat(*viewer, delayMilliseconds, intervalMilliseconds)) << "auto-repeat is off";
    const int presses = holdKeyForRepeats(*viewer, XK_Right, repeats);
    ASSERT_GT(presses, repeats) << viewer->waitFailure;
    ASSERT_TRUE(typeKeys(*viewer, {XK_F1}, answeredWithAFrame)) << viewer->waitFailure;
    ASSERT_TRUE(waitUntilDrawn(*viewer)) << viewer->waitFailure;
    std::vector<Keysym> keys(static_cast<std::size_t>(presses), XK_Right);
    keys.push_back(XK_F1);
    EXPECT_TRUE(showsAxes(valuesAfter(keys))) << presses << " presses delivered";
}

struct KeyCase {
    const char* name;
    std::vector<std::string> keys;
    bool backAtTheStart;  // the start picture, pixel for pixel, where the model's values are the start's
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

const KeyCase keyCases[] = {
    {"CoarseTurnsAboutYAndX", {"NB"}, false},
    {"FineTurnsAboutAllThree", {"X*10", "y*6", "Z*4"}, false},
    {"MovesAlongTheAxes", {"Left*10", "Up*5", "Page_Up*5"}, false},
    {"EyeToTheRightAndUp", {"J*10", "K*5"}, false},
    {"ResetAfterTurnsMovesAndEye", {"NB", "X*10", "Left*10", "Page_Down*4", "J*10", "l*3", "o"}, true},
};

// The display's scaling: the Wine prefix set to its DPI.
struct Scaling {
    const char* name;
    const char* prefix;
};
void PrintTo(const Scaling& s, std::ostream* os) { *os << s.name; }
const Scaling scalings[] = {{"At96Dpi", build_paths::winePrefix},
                            {"At144Dpi", build_paths::winePrefix144Dpi}};

class WineKeySequence : public WineViewer,
                        public ::testing::WithParamInterface<std::tuple<KeyCase, Scaling>> {
protected:
    const char* prefix() const override { return std::get<1>(GetParam()).prefix; }
};

TEST_P(WineKeySequence, ShowsTheAxesWhereTheKeysPutThemAsTheLinuxViewerDoes) {
    const KeyCase& c = std::get<0>(GetParam());
    const Picture start = picture();
    ASSERT_NO_FATAL_FAILURE(type(c.keys));
    EXPECT_TRUE(showsAxes(valuesAfter(typedKeys(c.keys))));
    if (c.backAtTheStart && model::sameValues(valuesAfter(typedKeys(c.keys)), model::Values{})) {
        EXPECT_EQ(differingPixels(shown, start), 0) << savePicture(currentTestName() + "-actual", shown);
    }

    Viewer linuxViewer;
    ASSERT_TRUE(linuxViewer.ok()) << linuxViewer.failure;
    ASSERT_TRUE(pressKeys(linuxViewer, typedKeys(c.keys)));
    const Picture linuxPicture =
        waitForPicture(linuxViewer, [&](const Picture& p) { return samePicture(p, shown); });
    EXPECT_EQ(differingPixels(shown, linuxPicture), 0)
        << "under Wine: " << savePicture(currentTestName() + "-wine", shown)
        << "; the Linux viewer: " << savePicture(currentTestName() + "-linux", linuxPicture);
}

INSTANTIATE_TEST_SUITE_P(Keys, WineKeySequence,
                         ::testing::Combine(::testing::ValuesIn(keyCases), ::testing::ValuesIn(scalings)),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param).name) + std::get<1>(test.param).name;
                         });

// GLUT's fatal error at start ("-display" without a name, as good as any): the window program
// shows it in a message box, titled as its window would be, writes it to stderr too, and ends with
// status 1 once the box is closed. In a prefix of its own: after it, the next program in the same
// prefix is now and then never drawn, even with a fresh Wine server.
TEST(WineViewerStart, ThatFailsShowsWhyInAMessageBoxAndEndsWithStatusOne) {
    ViewerOptions options = underWine(build_paths::winePrefixFailingStart);
    options.arguments = {"-display"};
    Viewer viewer(options);
    ASSERT_TRUE(viewer.ok()) << viewer.failure;
    EXPECT_EQ(windowTitle(viewer), model::windowTitle);
    EXPECT_TRUE(isRunning(viewer)) << "it ended without waiting for the box to be closed";
    ASSERT_TRUE(closeWindow(viewer));
    const ExitStatus status = waitForExit(viewer);
    ASSERT_TRUE(status.ended) << "the program did not end after its message box was closed";
    EXPECT_TRUE(status.exited && status.code == 1) << describe(status);
    EXPECT_EQ(capturedStderr(viewer), "quorvane: -display parameter must be followed by display name\r\n");
    EXPECT_EQ(capturedStdout(viewer), "");
    endWineServer(build_paths::winePrefixFailingStart);
}
// The pixel format the program asks Windows for, read from Wine's trace of wglChoosePixelFormat
// (WINEDEBUG=+opengl), since the format Wine hands back may have more than was asked: double
// buffering as the model says, RGBA of at least the model's colour bits, and no alpha,
// accumulation, depth or stencil bits, nor auxiliary buffers.
TEST(WinePixelFormat, TheProgramAsksForTheModelsBuffersAndNoMore) {
    ViewerOptions options = underWine();
    for (auto& [name, value] : options.setEnvironment) {
        if (name == "WINEDEBUG") {
            value = "-all,+opengl";
        }
    }
    Viewer viewer(options);
    ASSERT_TRUE(viewer.ok()) << viewer.failure;
    ASSERT_TRUE(closeWindow(viewer));
    EXPECT_TRUE(waitForExit(viewer).ended);
    endWineServer(build_paths::winePrefix);
    // "trace:opengl:wglChoosePixelFormat HDC PFD: size 40 version 1 flags 37 type 0 color 24 0,0,0,0
    // accum 0 depth 0 stencil 0 aux 0": the colour bits, then red, green, blue and alpha.
    static const std::regex request(
        "wglChoosePixelFormat [0-9A-Fa-f]+ [0-9A-Fa-f]+: size [0-9]+ version [0-9]+ flags ([0-9]+) type "
        "([0-9]+) "
        "color ([0-9]+) ([0-9]+),([0-9]+),([0-9]+),([0-9]+) accum ([0-9]+) depth ([0-9]+) stencil ([0-9]+) "
        "aux ([0-9]+)");
    const std::string trace = capturedStderr(viewer);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(trace, m, request)) << "no wglChoosePixelFormat in Wine's trace";
    const auto field = [&](std::size_t i) { return std::stoul(m[i].str()); };
    constexpr unsigned long doubleBuffer = 0x1, drawToWindow = 0x4, supportOpenGl = 0x20, typeRgba = 0;
    EXPECT_EQ((field(1) & doubleBuffer) != 0, model::doubleBuffered) << m[0];
    EXPECT_EQ(field(1) & (drawToWindow | supportOpenGl), drawToWindow | supportOpenGl) << m[0];
    EXPECT_EQ(field(2), typeRgba) << m[0];
    EXPECT_GE(field(3), 3UL * model::leastColourBits) << m[0];
    EXPECT_EQ(field(7), static_cast<unsigned long>(model::alphaBits)) << "alpha: " << m[0];
    EXPECT_EQ(field(8), static_cast<unsigned long>(model::accumulationBits)) << "accumulation: " << m[0];
    EXPECT_EQ(field(9), static_cast<unsigned long>(model::depthBits)) << "depth: " << m[0];
    EXPECT_EQ(field(10), static_cast<unsigned long>(model::stencilBits)) << "stencil: " << m[0];
    EXPECT_EQ(field(11), 0UL) << "auxiliary buffers: " << m[0];
}
}  // namespace
