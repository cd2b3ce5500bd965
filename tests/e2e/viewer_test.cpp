// The end-to-end fixture: start, typing, judged pictures, and the checks that close every case.
#include "e2e/viewer_test.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>

#include "harness/build_paths.h"
#include "harness/driver/reference_run.h"

// Runs the viewer under test, feeds it keys and pointer steps, and turns its pictures into test
// results by comparing them with a reference drawn on the same X server. start must come first,
// because the typing, mouse and picture methods dereference the viewer it creates. The free
// functions turn steps named by action into key words and build lists of pointer steps; type and
// useTheMouse send these to the viewer. showsAxes then reads the window and hands the picture to
// showedAxes, which has a reference drawn at the same size and compares the two. TearDown looks at
// the output and at how the process ended.
std::string currentTestName() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info == nullptr ? "e2e" : std::string(info->test_suite_name()) + "." + info->name();
}

void ViewerTest::start(const ViewerOptions& options) {
    // Room at the right of the screen for the reference drawing beside the widest judged window.
    ViewerOptions withRoom = options;
    // A wider screen asked for is kept: 1280 becomes 2048, while 2560 stays. referenceBeside
    // places its window from the right edge of this width.
    withRoom.screenWidth = std::max(options.screenWidth, 2048);
    viewer = std::make_unique<Viewer>(withRoom);
    // A failed ASSERT returns from start alone, so callers need ASSERT_NO_FATAL_FAILURE to stop
    // too. The viewer object exists even then, and TearDown still examines it.
    ASSERT_TRUE(viewer->ok()) << viewer->failure;
    // Judges the picture and position recorded at opening, not the window as it is now; the empty
    // braces are the model's start values.
    EXPECT_TRUE(showedAxes(viewer->firstFrame, viewer->openedAt, {}, "first-frame"));
}

ActionKeys keysOfActions(const std::vector<ActionStep>& steps, std::size_t choice) {
    ActionKeys keys;
    for (const ActionStep& step : steps) {
        const std::vector<model::Key> doing = model::keysFor(step.action);
        if (doing.empty()) {
            // The loop goes on, so a caller learns of each action without a key, not just the
            // first.
            keys.missing.emplace_back(step.action);
            continue;
        }
        // With two keys for an action, choice 0 takes the first and choice 1 or 5 the second. The
        // empty case has to be dealt with above, since size() - 1 would wrap round for an unsigned
        // zero.
        const model::Key key = doing[std::min(choice, doing.size() - 1)];
        // A plain step becomes one word, the key and its count, such as a key's word followed by
        // "*3". A step with a condition leaves the number of presses to pressesUntil.
        keys.words.push_back(step.until != nullptr ? pressesUntil(key, step.until, step.times)
                                                   : keyWord(key) + "*" + std::to_string(step.times));
    }
    return keys;
}

// All or nothing: one action without a key empties the whole list, so a case never types only part
// of its steps. Callers must therefore check for an empty result.
std::vector<std::string> wordsFor(const std::vector<ActionStep>& steps) {
    const ActionKeys keys = keysOfActions(steps);
    return keys.missing.empty() ? keys.words : std::vector<std::string>{};
}

std::size_t keyChoices(const std::vector<ActionStep>& steps) {
    // Starting from 1 lets a loop over the choices run at least once. For actions with two and
    // three keys the result is 3, and keysOfActions uses the last key of the shorter one at choice
    // 2.
    std::size_t most = 1;
    for (const ActionStep& step : steps) {
        most = std::max(most, model::keysFor(step.action).size());
    }
    return most;
}

std::vector<ActionStep> repeated(const std::vector<ActionStep>& steps, int times) {
    std::vector<ActionStep> all;
    // Whole rounds are appended in order, so A, B done twice is A, B, A, B; a count of zero or
    // less gives an empty list.
    for (int i = 0; i < times; ++i) {
        all.insert(all.end(), steps.begin(), steps.end());
    }
    return all;
}

// Each of the three fills only the fields that useTheMouse reads for its kind and leaves the
// others 0.
PointerStep moveTo(int x, int y) { return {PointerStep::move, x, y, 0}; }
PointerStep press(int button) { return {PointerStep::press, 0, 0, button}; }
PointerStep release(int button) { return {PointerStep::release, 0, 0, button}; }

std::vector<PointerStep> clicks(std::initializer_list<int> buttons) {
    std::vector<PointerStep> steps = {moveTo(300, 300)};
    for (const int b : buttons) {
        steps.push_back(press(b));
        steps.push_back(release(b));
    }
    return steps;
}

std::vector<PointerStep> everyMouseInput() {
    std::vector<PointerStep> steps = clicks({1, 2, 3, 4, 5, 6, 7, 8, 9});
    // In a 600 × 600 window, button 1 is dragged inside it, then button 3 is pressed at (450, 100)
    // and released outside at (800, 300). The pointer then comes back in, leaves past the bottom
    // edge and enters again at (20, 580). No button is left held at the end.
    const PointerStep more[] = {moveTo(100, 100), moveTo(550, 50),  press(1),         moveTo(350, 320),
                                moveTo(450, 100), release(1),       press(3),         moveTo(800, 300),
                                release(3),       moveTo(300, 300), moveTo(300, 800), moveTo(20, 580)};
    steps.insert(steps.end(), std::begin(more), std::end(more));
    return steps;
}

void ViewerTest::useTheMouse(const std::vector<PointerStep>& steps) {
    for (const PointerStep& s : steps) {
        // Whatever is not a move is a button step, and the last argument tells a press from a
        // release.
        const bool done = s.kind == PointerStep::move
                              ? movePointer(*viewer, s.x, s.y)
                              : sendButton(*viewer, s.button, s.kind == PointerStep::press);
        ASSERT_TRUE(done) << "the X server did not take the step";
    }
}

void ViewerTest::TearDown() {
    // There is no viewer when a case was skipped or failed before it called start.
    if (!viewer) {
        return;
    }
    EXPECT_EQ(capturedStdout(*viewer), "") << "the program wrote to stdout";
    EXPECT_EQ(capturedStderr(*viewer), "") << "the program wrote to stderr";
    EXPECT_FALSE(endedUnexpectedly(*viewer)) << "the program ended unasked: " << describe(viewer->status);
    // This concerns a program that did start and has since ended, as after its window was closed.
    // An end by a signal fails as well, because a normal exit is required besides status 0.
    if (!isRunning(*viewer) && viewer->pid > 0) {
        EXPECT_TRUE(viewer->status.exited && viewer->status.code == 0)
            << "the program ended: " << describe(viewer->status);
    }
}

std::unique_ptr<Viewer> ViewerTest::referenceBeside() {
    ViewerOptions options;
    options.program = build_paths::referenceProgram;
    // With a window 600 wide on a screen of 2048, the left edge is at 2048 - 600 - 1 = 1447.
    options.arguments = {"--at", std::to_string(viewer->options.screenWidth - model::windowWidth - 1) + ",0"};
    options.startDisplay = false;
    options.joinDisplay = viewer->server.name;
    options.screenWidth = viewer->options.screenWidth;
    options.screenHeight = viewer->options.screenHeight;
    options.watchFromCreation = true;
    options.waitForWindow = false;
    auto reference = std::make_unique<Viewer>(options);
    // The wait for a frame is skipped when the program did not start, so the message below joins
    // both failure texts, whichever was filled.
    if (!reference->ok() || !waitForFirstFrame(*reference)) {
        ADD_FAILURE() << "the reference drawing did not start: " << reference->failure
                      << reference->waitFailure;
        return nullptr;
    }
    return reference;
}

namespace {
double secondsSince(std::chrono::steady_clock::time_point then) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - then).count();
}
}  // namespace

void ViewerTest::type(const std::vector<std::string>& words) {
    const std::vector<Keysym> keys = typedKeys(words);
    // Up to 50 keys go without a measured bound, and an empty list sends nothing.
    if (keys.size() <= timedKeys) {
        ASSERT_TRUE(keys.empty() || typeKeys(*viewer, keys, answeredWithAFrame))
            << "the program did not answer every key with a frame: " << viewer->waitFailure;
        return;
    }
    // The reference's time for the first keys, typed in the same way; then the viewer's typing, in
    // parts of as many keys, is held to its share of the bound after each part.
    const std::vector<Keysym> part(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(timedKeys));
    double referenceSeconds = 0;
    {
        // The enclosing block destroys the reference's Viewer before the clock for the viewer's
        // own keys starts.
        const std::unique_ptr<Viewer> reference = referenceBeside();
        ASSERT_TRUE(reference);
        // Taken after the reference's first frame, so its start-up does not lengthen the measured
        // time.
        const auto sent = std::chrono::steady_clock::now();
        ASSERT_TRUE(typeKeys(*reference, part, answeredWithAFrame)) << reference->waitFailure;
        referenceSeconds = secondsSince(sent);
    }
    // If the reference needs 0.5 s for its 50 keys, this is 10 × 0.5 / 50 = 0.1 s a key.
    const double perKey = slowerThanTheReference * referenceSeconds / static_cast<double>(timedKeys);
    const auto sent = std::chrono::steady_clock::now();
    const auto count = static_cast<std::ptrdiff_t>(keys.size()),
               step = static_cast<std::ptrdiff_t>(timedKeys);
    for (std::ptrdiff_t first = 0; first < count; first += step) {
        // 120 keys go as 0 to 50, 50 to 100 and 100 to 120; the minimum keeps the last part inside
        // the list.
        const std::ptrdiff_t end = std::min(count, first + step);
        ASSERT_TRUE(typeKeys(*viewer, std::vector<Keysym>(keys.begin() + first, keys.begin() + end),
                             answeredWithAFrame))
            << "the program did not answer every key with a frame: " << viewer->waitFailure;
        // The bound covers the keys typed since the start, not this part alone, and the clock is
        // not restarted. At 0.1 s a key it is 12 s after 100 keys, before scaling, so time saved
        // early may be used later.
        const double bound = (perKey * static_cast<double>(end) + 2) * driver::timeoutScale();
        ASSERT_LE(secondsSince(sent), bound)
            << end << " keys took longer than " << slowerThanTheReference << " times the reference drawing's "
            << referenceSeconds << " s for " << timedKeys << ", and 2 s";
    }
}

namespace {
// The reference with the parts of the window that lie off the screen black, as they read.
Picture offScreenBlack(Picture picture, const WindowGeometry& at, int screenWidth, int screenHeight) {
    // The picture is a copy, so the caller's stays as it was. For a window at x = 1500 on a screen
    // 2048 wide, columns from 548 on turn black.
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const int onScreenX = at.x + x, onScreenY = at.y + y;
            if (onScreenX < 0 || onScreenY < 0 || onScreenX >= screenWidth || onScreenY >= screenHeight) {
                picture.pixels[picture.indexOf(x, y)] = Rgb{0, 0, 0};
            }
        }
    }
    return picture;
}
}  // namespace

Picture ViewerTest::reference(const model::Values& values, int width, int height) {
    ReferenceRequest request;
    request.values = values;
    request.width = width;
    request.height = height;
    std::string failure;
    Picture drawn =
        drawReference(viewer->server.name, viewer->options.screenWidth, viewer->options.screenHeight, request,
                      viewer->options.timeoutSeconds, &failure);
    // An EXPECT, because a fatal assertion cannot be used in a function that returns a value; the
    // caller still gets the picture.
    EXPECT_TRUE(failure.empty()) << failure;
    return drawn;
}

::testing::AssertionResult ViewerTest::showsAxes(const model::Values& values, const std::string& label) {
    // The geometry is read after the picture, so the window must not move in between, or the wrong
    // part would be blackened in the reference.
    shown = readPicture(*viewer);
    return showedAxes(shown, windowGeometry(*viewer), values, label);
}

::testing::AssertionResult ViewerTest::showedAxes(const Picture& picture, const WindowGeometry& at,
                                                  const model::Values& values, const std::string& label) {
    const std::string name = currentTestName() + (label.empty() ? "" : "-" + label);
    // The reference takes the picture's own size, so a window of the wrong size is not noticed
    // here; cases that care check the geometry themselves.
    const Picture expected = offScreenBlack(reference(values, picture.width, picture.height), at,
                                            viewer->options.screenWidth, viewer->options.screenHeight);
    if (std::getenv("QUORVANE_E2E_KEEP_PICTURES") != nullptr) {
        savePicture(name + "-actual", picture);
        savePicture(name + "-reference", expected);
    }
    const std::string report = compareWithReference(name, picture, expected, values);
    if (report.empty()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << report;
}
