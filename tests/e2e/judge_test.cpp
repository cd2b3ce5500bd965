// The picture judge, and through it the reference drawing: the reference's start picture and two
// turned ones agree with the model's closed-form projection, and a reference picture (the start's,
// with the eye as far back as the dotted x half needs) with one fault put in by hand, or held
// against other settings, fails with that fault, for two patterns. The dotted faults are made from the dots
// the picture shows, so they follow the pattern.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/viewer_test.h"
#include "harness/display/virtual_display.h"
#include "harness/driver/reference_run.h"
#include "harness/judge/judge.h"

namespace {
// Where the faults go in the picture the self-test picks (see judgedValues): the axes' origin, the
// columns of the dotted x half that nothing else comes near, and a stretch of the solid x half.
struct Layout {
    WindowPoint origin{};
    int dottedLeft = 0, dottedRight = 0;  // [left, right) on the dotted x half
    int solidMiddle = 0;                  // a column half way along the solid x half
};
using Tamper = void (*)(Picture&, const Layout&, const Stipple&);

struct Tampering {
    const char* name = "";
    Tamper apply = nullptr;
    const char* fault = "";        // what the judge must say
    const char* judgedAfter = "";  // the picture is judged against the values after this action of the model
};

void setPixel(Picture& p, int x, int y, Rgb colour) { p.pixels[p.indexOf(x, y)] = colour; }

const model::HalfAxis& half(const std::string& name) {
    return *std::find_if(model::halfAxes.begin(), model::halfAxes.end(),
                         [&](const model::HalfAxis& h) { return h.name == name; });
}
// The colour the faults light and the one that tells the dotted x half's dots: its own.
Rgb dottedXColour() { return asPixel(half("dotted x").colour); }
bool isDottedXColour(Rgb p) { return p == dottedXColour(); }
// A colour of no half and not the background, of full channels.
Rgb colourOfNoHalf() {
    for (unsigned bits = 1; bits < 8; ++bits) {
        const std::array<float, 3> colour = {bits & 1U ? 1.0f : 0.0f, bits & 2U ? 1.0f : 0.0f,
                                             bits & 4U ? 1.0f : 0.0f};
        const bool ofAHalf = std::any_of(model::halfAxes.begin(), model::halfAxes.end(),
                                         [&](const model::HalfAxis& h) { return h.colour == colour; });
        if (!ofAHalf && asPixel(colour) != background()) {
            return asPixel(colour);
        }
    }
    return Rgb{};
}

// The rows the horizontal x axis lights at the start, along the origin's row boundary: those whose
// centres lie within half the line's width and half a pixel of it (for a width of 1, the two beside it).
std::vector<int> xAxisRows(const WindowPoint& origin) {
    const double reach = static_cast<double>(model::lineWidth) / 2 + 0.5;
    std::vector<int> rows;
    for (int row = static_cast<int>(std::floor(origin.y - reach)); row <= static_cast<int>(origin.y + reach);
         ++row) {
        if (std::fabs(row + 0.5 - origin.y) <= reach) {
            rows.push_back(row);
        }
    }
    return rows;
}

// The dotted x half's dots at the start, as runs of columns [first, end) on the row of the axis's
// rows that shows most of its colour (with smoothing off, or a wider line, not every row shows them).
struct Run {
    int first, end;
};
std::vector<Run> runsOnRow(const Picture& p, const Layout& at, int y) {
    std::vector<Run> runs;
    for (int x = at.dottedLeft; x < at.dottedRight; ++x) {
        if (isDottedXColour(p.at(x, y)) && (runs.empty() || runs.back().end != x)) {
            runs.push_back({x, x + 1});
        } else if (isDottedXColour(p.at(x, y))) {
            runs.back().end = x + 1;
        }
    }
    return runs;
}

std::vector<Run> dottedXRuns(const Picture& p, const Layout& at) {
    std::vector<Run> most;
    int mostLit = -1;
    for (const int y : xAxisRows(at.origin)) {
        const std::vector<Run> runs = runsOnRow(p, at, y);
        int lit = 0;
        for (const Run& r : runs) {
            lit += r.end - r.first;
        }
        if (lit > mostLit) {
            most = runs;
            mostLit = lit;
        }
    }
    return most;
}

// The run nearest the middle of the dotted half, with one whole run on each side of it (the case
// holds that there are three).
Run middleRun(const Picture& p, const Layout& at) {
    const std::vector<Run> runs = dottedXRuns(p, at);
    return runs[runs.size() / 2];
}

void lightColumn(Picture& p, const Layout& at, int x, Rgb colour) {
    for (const int y : xAxisRows(at.origin)) {
        setPixel(p, x, y, colour);
    }
}

// Moves the dotted x half's pixels along its rows by `by` columns.
void shiftDots(Picture& p, const Layout& at, int by) {
    for (const int y : xAxisRows(at.origin)) {
        std::vector<Rgb> row(static_cast<std::size_t>(p.width));
        for (int x = 0; x < p.width; ++x) {
            row[static_cast<std::size_t>(x)] = p.at(x, y);
        }
        for (int x = at.dottedLeft; x < at.dottedRight; ++x) {
            setPixel(p, x, y, row[static_cast<std::size_t>(x - by)]);
        }
    }
}

// The pattern's own repeat in pixels: the least shift that leaves it as it is.
int patternRepeat(const Stipple& stipple) {
    const unsigned pattern = stipple.pattern;
    for (unsigned shift = 1; shift < 16; ++shift) {
        if ((((pattern << shift) | (pattern >> (16 - shift))) & 0xFFFFU) == pattern) {
            return static_cast<int>(shift) * stipple.factor;
        }
    }
    return 16 * stipple.factor;
}

void noChange(Picture&, const Layout&, const Stipple&) {}

void swapRedAndGreen(Picture& p, const Layout&, const Stipple&) {
    for (Rgb& px : p.pixels) {
        std::swap(px.red, px.green);
    }
}

// Far enough that no pixel the moved line lights (within half its width and the smoothing ramp of
// its centre) lies within the judge's reach of where it should be.
void moveRightBeyondReach(Picture& p, const Layout&, const Stipple&) {
    const int by =
        static_cast<int>(std::ceil(reachOfALine() + static_cast<double>(model::lineWidth) / 2 + 1));
    for (int y = 0; y < p.height; ++y) {
        for (int x = p.width - 1; x >= 0; --x) {
            setPixel(p, x, y, x >= by ? p.at(x - by, y) : background());
        }
    }
}

void drawDottedSolid(Picture& p, const Layout& at, const Stipple&) {
    for (int x = at.dottedLeft; x < at.dottedRight; ++x) {
        lightColumn(p, at, x, dottedXColour());
    }
}

void removeOneDot(Picture& p, const Layout& at, const Stipple&) {
    const Run run = middleRun(p, at);
    for (int x = run.first; x < run.end; ++x) {
        lightColumn(p, at, x, background());
    }
}

// A dot of one pixel in the middle of the dark after the middle run.
void addOneDot(Picture& p, const Layout& at, const Stipple&) {
    const std::vector<Run> runs = dottedXRuns(p, at);
    const std::size_t middle = runs.size() / 2;
    lightColumn(p, at, (runs[middle].end + runs[middle + 1].first) / 2, dottedXColour());
}

void shiftDotsHalfTheRepeat(Picture& p, const Layout& at, const Stipple& stipple) {
    shiftDots(p, at, patternRepeat(stipple) / 2);
}

void cutSolidX(Picture& p, const Layout& at, const Stipple&) {
    for (int y = static_cast<int>(at.origin.y) - 3; y <= static_cast<int>(at.origin.y) + 3; ++y) {
        for (int x = at.solidMiddle; x < at.solidMiddle + 6; ++x) {
            setPixel(p, x, y, background());
        }
    }
}

// Half way from the window's corner to the origin, where the axes, along a row and a column
// through the origin, come nowhere near.
void addStrayOfAHalfsColour(Picture& p, const Layout& at, const Stipple&) {
    setPixel(p, static_cast<int>(at.origin.x / 2), static_cast<int>(at.origin.y / 2),
             asPixel(half("solid z").colour));
}
void addColourOfNoHalfOnAnAxis(Picture& p, const Layout& at, const Stipple&) {
    setPixel(p, at.solidMiddle, static_cast<int>(at.origin.y), colourOfNoHalf());
}

// The dotted faults are made from the dots the real picture shows, so they follow the pattern.
const Tampering tamperings[] = {
    {"held against a turn about y", noChange, "solid z: gap", "the coarse turn about y, forward"},
    {"the red and green channels swapped", swapRedAndGreen, "solid x: gap", ""},
    {"moved right beyond the judge's reach", moveRightBeyondReach, "solid y: gap", ""},
    {"dotted x half drawn solid", drawDottedSolid, "dotted x: lit between its runs", ""},
    {"one dot of the dotted x half missing", removeOneDot, "dotted x: missing run", ""},
    {"one dot of the dotted x half too many", addOneDot, "dotted x: lit between its runs", ""},
    {"the dotted x half's dots half the pattern's repeat out of phase", shiftDotsHalfTheRepeat,
     "dotted x: lit between its runs", ""},
    {"a gap in the solid x half", cutSolidX, "solid x: gap", ""},
    {"a stray pixel of the solid z half's colour", addStrayOfAHalfsColour, "lit pixel far from every half",
     ""},
    {"a pixel of no half's colour on an axis", addColourOfNoHalfOnAnAxis, "lit pixel far from every half",
     ""},
};

// Two patterns of their own, whatever the model's is, with dark runs long enough for the judge to
// resolve a lit pixel in them: lit runs of one pixel, and of eight.
const Stipple patterns[] = {{0x0101, 1}, {0x00FF, 1}};

std::string patternName(const Stipple& stipple) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%04X_by_%d", stipple.pattern, stipple.factor);
    return text;
}

// The reference drawing on a private X server of its own.
class ReferenceDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        display_ = startVirtualDisplay(1280, 1024);
        ASSERT_GT(display_.pid, 0) << "could not start Xvfb";
    }
    void TearDown() override { stopVirtualDisplay(display_); }

    Picture drawn(const model::Values& values, const Stipple& stipple) {
        ReferenceRequest request;
        request.values = values;
        request.pattern = stipple.pattern;
        request.factor = stipple.factor;
        std::string failure;
        Picture picture =
            drawReference(display_.name, 1280, 1024, request, ViewerOptions{}.timeoutSeconds, &failure);
        EXPECT_TRUE(failure.empty()) << failure;
        return picture;
    }

private:
    VirtualDisplay display_;
};

// Where the halves lie, their colours, and solid against dotted, against the closed-form projection,
// at the start and after two quarter turns that keep every half along a row or a column.
TEST_F(ReferenceDrawing, ShowsTheModelsProjectedHalvesAtTheStartAndTurned) {
    for (const char* action : {"", "the coarse turn about y, forward", "the coarse turn about z, forward"}) {
        SCOPED_TRACE(action);
        const ActionKeys keys =
            keysOfActions(*action == '\0' ? std::vector<ActionStep>{} : std::vector<ActionStep>{{action}});
        ASSERT_TRUE(keys.missing.empty()) << "no key of the model's rules does " << action;
        const model::Values values = valuesAfter(typedKeys(keys.words));
        const Picture picture = drawn(values, {});
        ASSERT_EQ(picture.width, model::windowWidth);
        const Judgement judgement = judgePicture(picture, values);
        EXPECT_TRUE(judgement.ok()) << reportFaults(
            failurePictures(currentTestName() + "-" + (keys.words.empty() ? "" : keys.words.front())),
            picture, values, judgement);
    }
}

const model::ProjectedHalf& projected(const std::array<model::ProjectedHalf, 6>& halves,
                                      const std::string& name) {
    return *std::find_if(halves.begin(), halves.end(),
                         [&](const model::ProjectedHalf& h) { return h.axis->name == name; });
}

// The picture the faults are put into: the start's, with the eye moved back along z by the model's
// key for that as often as it takes for the dotted x half's far end to lie in the window, since the
// dotted faults need its dots from their start.
model::Values judgedValues() {
    const auto back =
        std::find_if(model::keyRules.begin(), model::keyRules.end(),
                     [](const model::KeyRule& r) { return r.field == &model::Values::eyeZ && r.step > 0; });
    model::Values values;
    for (int presses = 0; back != model::keyRules.end() && presses < 10000; ++presses) {
        if (projected(model::projectHalves(values, model::windowWidth, model::windowHeight), "dotted x")
                .startsAtFirstVertex) {
            break;
        }
        values = model::apply(values, back->key);
    }
    return values;
}

// Where the faults go, from the model's projection of the judged values: the dotted x half from
// five pixels inside its far end (beyond the reach of its end's smoothing) to ten short of the
// origin, where the other halves meet; the solid x half's middle.
Layout layoutOf(const model::Values& values) {
    const auto halves = model::projectHalves(values, model::windowWidth, model::windowHeight);
    Layout at;
    at.origin = model::projectPoint(values, model::windowWidth, model::windowHeight, {0, 0, 0}).at;
    at.dottedLeft = static_cast<int>(std::ceil(projected(halves, "dotted x").from.x)) + 5;
    at.dottedRight = static_cast<int>(at.origin.x) - 10;
    at.solidMiddle = static_cast<int>((at.origin.x + projected(halves, "solid x").to.x) / 2);
    return at;
}

class ReferenceWithPattern : public ReferenceDrawing, public ::testing::WithParamInterface<Stipple> {};

TEST_P(ReferenceWithPattern, ItsPictureFailsTheJudgeWithEachFaultPutIntoIt) {
    const model::Values values = judgedValues();
    ASSERT_TRUE(projected(model::projectHalves(values, model::windowWidth, model::windowHeight), "dotted x")
                    .startsAtFirstVertex)
        << "no eye the model's keys reach shows the dotted x half from its far end";
    const Picture start = drawn(values, GetParam());
    ASSERT_EQ(start.width, model::windowWidth);
    const Judgement untouched = judgePicture(start, values, GetParam());
    EXPECT_TRUE(untouched.ok()) << untouched.summary();
    const Layout at = layoutOf(values);
    ASSERT_GE(dottedXRuns(start, at).size(), 3U)
        << "the dotted x half shows fewer than three dots to tamper with";
    for (const Tampering& t : tamperings) {
        SCOPED_TRACE(t.name);
        Picture picture = start;
        t.apply(picture, at, GetParam());
        const ActionKeys keys = keysOfActions({{t.judgedAfter, *t.judgedAfter == '\0' ? 0 : 1}});
        ASSERT_TRUE(*t.judgedAfter == '\0' || keys.missing.empty())
            << "no key of the model's rules does " << t.judgedAfter;
        const model::Values against = valuesAfter(typedKeys(keys.words), values);
        const std::string faults = judgePicture(picture, against, GetParam()).summary();
        EXPECT_NE(faults.find(t.fault), std::string::npos) << faults;
    }
}

INSTANTIATE_TEST_SUITE_P(Patterns, ReferenceWithPattern, ::testing::ValuesIn(patterns),
                         [](const auto& test) { return patternName(test.param); });

TEST(PictureJudge, NamesTheActualAndOverlayFilesItWritesOnFailure) {
    Picture empty{model::windowWidth, model::windowHeight,
                  std::vector<Rgb>(std::size_t{model::windowWidth} * model::windowHeight, background())};
    const std::string report =
        reportFaults(failurePictures(currentTestName()), empty, {}, judgePicture(empty, {}));
    EXPECT_NE(report.find("solid x: gap"), std::string::npos) << report;
    EXPECT_NE(report.find(currentTestName() + "-actual.png"), std::string::npos) << report;
    EXPECT_NE(report.find("-expected-overlay.png"), std::string::npos) << report;
}

TEST(PictureJudge, ClipsToTheViewVolume) {
    // The eye at its floor, nearer the origin than the z axis's solid half is long: the half reaches
    // behind the eye and is cut at the near plane.
    const auto close = model::projectHalves(
        valuesAfter(typedKeys(pressesUntil(model::eyeLoweringKey(), model::eyeBelowItsFloor))),
        model::windowWidth, model::windowHeight);
    EXPECT_TRUE(close[2].visible);
    EXPECT_FALSE(close[3].startsAtFirstVertex) << "the dotted x half begins outside the window";
    // Everything beyond the far plane: nothing visible.
    for (const model::ProjectedHalf& s : model::projectHalves(
             valuesAfter(typedKeys(pressesUntil(model::eyeRaisingKey(), model::axesBeyondTheFarPlane))),
             model::windowWidth, model::windowHeight)) {
        EXPECT_FALSE(s.visible) << s.axis->name;
    }
}
}  // namespace
