// The picture judge catches the faults it is there for: a real start picture passes, and the same
// picture with one fault put in by hand, or held against other settings, fails with that fault.
// The dotted faults are made from the dots the picture shows, so they follow the pattern in use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/viewer_test.h"
#include "harness/picture_judge.h"

namespace {
using Tamper = void (*)(Picture&, const WindowPoint& origin);

struct Tampering {
    const char* name = "";
    Tamper apply = nullptr;
    const char* fault = "";  // what the judge must say
    model::Values judgedAgainst;
};

void setPixel(Picture& p, int x, int y, Rgb colour) { p.pixels[p.indexOf(x, y)] = colour; }
bool isGreen(Rgb p) { return p.green > 0 && p.red == 0 && p.blue == 0; }

// The rows the horizontal x axis lights at the start: the two beside the origin's row boundary.
std::vector<int> xAxisRows(const WindowPoint& origin) {
    const int row = static_cast<int>(origin.y);
    return {row - 1, row};
}

// The columns of the dotted green half that nothing else comes near: from just inside the window's
// left edge to short of the origin.
int dottedLeft() { return 45; }
int dottedRight(const WindowPoint& origin) { return static_cast<int>(origin.x) - 10; }

// The dotted green half's dots at the start, as runs of columns [first, end) on its upper row.
struct Run {
    int first, end;
};
std::vector<Run> greenRuns(const Picture& p, const WindowPoint& origin) {
    const int y = xAxisRows(origin)[0];
    std::vector<Run> runs;
    for (int x = dottedLeft(); x < dottedRight(origin); ++x) {
        if (isGreen(p.at(x, y)) && (runs.empty() || runs.back().end != x)) {
            runs.push_back({x, x + 1});
        } else if (isGreen(p.at(x, y))) {
            runs.back().end = x + 1;
        }
    }
    return runs;
}

// The run nearest the middle of the dotted half, with one whole run on each side of it.
Run middleRun(const Picture& p, const WindowPoint& origin) {
    const std::vector<Run> runs = greenRuns(p, origin);
    return runs[runs.size() / 2];
}

void lightColumn(Picture& p, const WindowPoint& origin, int x, Rgb colour) {
    for (const int y : xAxisRows(origin)) {
        setPixel(p, x, y, colour);
    }
}

// Moves the dotted green half's pixels along its rows by `by` columns.
void shiftDots(Picture& p, const WindowPoint& origin, int by) {
    for (const int y : xAxisRows(origin)) {
        std::vector<Rgb> row(static_cast<std::size_t>(p.width));
        for (int x = 0; x < p.width; ++x) {
            row[static_cast<std::size_t>(x)] = p.at(x, y);
        }
        for (int x = dottedLeft(); x < dottedRight(origin); ++x) {
            setPixel(p, x, y, row[static_cast<std::size_t>(x - by)]);
        }
    }
}

// The pattern's own repeat in pixels: the least shift that leaves it as it is.
int patternRepeat() {
    const unsigned pattern = model::stipplePattern;
    for (unsigned shift = 1; shift < 16; ++shift) {
        if ((((pattern << shift) | (pattern >> (16 - shift))) & 0xFFFFU) == pattern) {
            return static_cast<int>(shift) * model::stippleFactor;
        }
    }
    return 16 * model::stippleFactor;
}

void noChange(Picture&, const WindowPoint&) {}

void swapRedAndGreen(Picture& p, const WindowPoint&) {
    for (Rgb& px : p.pixels) {
        std::swap(px.red, px.green);
    }
}

void moveThreePixelsRight(Picture& p, const WindowPoint&) {
    for (int y = 0; y < p.height; ++y) {
        for (int x = p.width - 1; x >= 0; --x) {
            setPixel(p, x, y, x >= 3 ? p.at(x - 3, y) : Rgb{0, 0, 0});
        }
    }
}

void drawDottedSolid(Picture& p, const WindowPoint& origin) {
    for (int x = dottedLeft(); x < dottedRight(origin); ++x) {
        lightColumn(p, origin, x, {0, 255, 0});
    }
}

void lengthenEachDot(Picture& p, const WindowPoint& origin) {
    for (const Run& run : greenRuns(p, origin)) {
        lightColumn(p, origin, run.end, {0, 255, 0});
    }
}

void shortenEachDot(Picture& p, const WindowPoint& origin) {
    for (const Run& run : greenRuns(p, origin)) {
        lightColumn(p, origin, run.end - 1, {0, 0, 0});
    }
}

void removeOneDot(Picture& p, const WindowPoint& origin) {
    const Run run = middleRun(p, origin);
    for (int x = run.first; x < run.end; ++x) {
        lightColumn(p, origin, x, {0, 0, 0});
    }
}

// A dot of one pixel in the middle of the dark after the middle run.
void addOneDot(Picture& p, const WindowPoint& origin) {
    const std::vector<Run> runs = greenRuns(p, origin);
    const std::size_t middle = runs.size() / 2;
    lightColumn(p, origin, (runs[middle].end + runs[middle + 1].first) / 2, {0, 255, 0});
}

void shiftDotsHalfTheRepeat(Picture& p, const WindowPoint& origin) {
    shiftDots(p, origin, patternRepeat() / 2);
}
void shiftDotsOnePixelOn(Picture& p, const WindowPoint& origin) { shiftDots(p, origin, 1); }
void shiftDotsOnePixelBack(Picture& p, const WindowPoint& origin) { shiftDots(p, origin, -1); }

void cutSolidGreen(Picture& p, const WindowPoint& origin) {
    for (int y = static_cast<int>(origin.y) - 3; y <= static_cast<int>(origin.y) + 3; ++y) {
        for (int x = 400; x < 406; ++x) {
            setPixel(p, x, y, {0, 0, 0});
        }
    }
}

void addStrayBlue(Picture& p, const WindowPoint&) { setPixel(p, 100, 100, {0, 0, 255}); }
void addYellowOnAnAxis(Picture& p, const WindowPoint& origin) {
    setPixel(p, 450, static_cast<int>(origin.y), {255, 255, 0});
}

// The dotted faults are made from the dots the real picture shows, so they follow the pattern.
const Tampering tamperings[] = {
    {"held against a quarter turn", noChange, "solid z: gap", valuesAfter(parseKeys("N"))},
    {"red and green swapped", swapRedAndGreen, "solid x: gap", {}},
    {"moved three pixels right", moveThreePixelsRight, "solid y: gap", {}},
    {"dotted green half drawn solid", drawDottedSolid, "dotted x: lit between its dots", {}},
    {"green dots a pixel too long", lengthenEachDot, "dotted x: dots longer", {}},
    {"green dots a pixel too short", shortenEachDot, "dotted x: dots shorter", {}},
    {"one green dot missing", removeOneDot, "dotted x: missing dot", {}},
    {"one green dot too many", addOneDot, "dotted x: lit between its dots", {}},
    {"green dots half the pattern's repeat out of phase",
     shiftDotsHalfTheRepeat,
     "dotted x: dots out of phase",
     {}},
    {"green dots a pixel further on", shiftDotsOnePixelOn, "dotted x: dots out of phase", {}},
    {"green dots a pixel back", shiftDotsOnePixelBack, "dotted x: dots out of phase", {}},
    {"a gap in the solid green half", cutSolidGreen, "solid x: gap", {}},
    {"a stray blue pixel", addStrayBlue, "lit pixel far from every segment", {}},
    {"a yellow pixel on an axis", addYellowOnAnAxis, "lit pixel far from every segment", {}},
};

TEST(PictureJudge, PassesTheRealStartPictureAndFailsEachFaultPutIntoIt) {
    Viewer viewer;
    ASSERT_TRUE(viewer.ok()) << viewer.failure;
    const Picture start = readPictureWhenDrawn(viewer);
    ASSERT_EQ(start.width, 600);
    EXPECT_TRUE(judgePicture(start, {}).ok()) << judgePicture(start, {}).summary();
    const WindowPoint origin = model::projectPoint({}, 600, 600, {0, 0, 0}).at;

    // Where the dotted half begins outside the window, the judge fits the phase to the dots
    // themselves, and a shift shows only as some fault of that half.
    const bool phaseKnown = model::projectHalves({}, 600, 600)[3].startsAtFirstVertex;
    for (const Tampering& t : tamperings) {
        SCOPED_TRACE(t.name);
        Picture picture = start;
        t.apply(picture, origin);
        const std::string faults = judgePicture(picture, t.judgedAgainst).summary();
        const std::string fault = t.fault;
        const bool ofPhase = fault.find("out of phase") != std::string::npos;
        EXPECT_NE(faults.find(ofPhase && !phaseKnown ? "dotted x:" : fault), std::string::npos) << faults;
    }
}

TEST(PictureJudge, NamesTheActualAndOverlayFilesItWritesOnFailure) {
    Picture black{600, 600, std::vector<Rgb>(std::size_t{600} * 600, Rgb{0, 0, 0})};
    const std::string report = reportFaults(currentTestName() + "-", black, {}, judgePicture(black, {}));
    EXPECT_NE(report.find("solid x: gap"), std::string::npos) << report;
    EXPECT_NE(report.find(currentTestName() + "-actual.png"), std::string::npos) << report;
    EXPECT_NE(report.find("-expected-overlay.png"), std::string::npos) << report;
}

TEST(PictureJudge, ClipsToTheViewVolume) {
    // Eye 0.8 from the origin: the z axis's solid half reaches behind the eye and is cut at the near plane.
    const auto close = model::projectHalves(valuesAfter(parseKeys("l*80")), 600, 600);
    EXPECT_TRUE(close[2].visible);
    EXPECT_FALSE(close[3].startsAtFirstVertex) << "the dotted x half begins outside the window";
    // Everything more than 100 from the eye: nothing visible.
    for (const model::ProjectedHalf& s : model::projectHalves(valuesAfter(parseKeys("L*500")), 600, 600)) {
        EXPECT_FALSE(s.visible) << s.axis->name;
    }
}
}  // namespace
