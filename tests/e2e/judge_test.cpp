// The picture judge catches the faults it is there for: a real start picture passes, and the same
// picture with one fault put in by hand, or held against other settings, fails.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "e2e/viewer_test.h"

namespace {
bool isGreen(Rgb p) { return p.green > 0 && p.red == 0 && p.blue == 0; }

struct Tampering {
    const char* name;
    std::function<void(Picture&, const WindowPoint& origin)> apply;
    model::Values judgedAgainst;
};

void setPixel(Picture& p, int x, int y, Rgb colour) { p.pixels[p.indexOf(x, y)] = colour; }

// The rows the horizontal x axis lights at the start: the two beside the origin's row boundary.
std::vector<int> xAxisRows(const WindowPoint& origin) {
    const int row = static_cast<int>(origin.y);
    return {row - 1, row};
}

const Tampering tamperings[] = {
    {"held against a quarter turn", [](Picture&, const WindowPoint&) {}, valuesAfter(parseKeys("N"))},
    {"red and green swapped",
     [](Picture& p, const WindowPoint&) {
         for (Rgb& px : p.pixels) {
             std::swap(px.red, px.green);
         }
     },
     model::Values{}},
    {"moved three pixels right",
     [](Picture& p, const WindowPoint&) {
         for (int y = 0; y < p.height; ++y) {
             for (int x = p.width - 1; x >= 0; --x) {
                 setPixel(p, x, y, x >= 3 ? p.at(x - 3, y) : Rgb{0, 0, 0});
             }
         }
     },
     model::Values{}},
    {"dotted green half drawn solid",
     [](Picture& p, const WindowPoint& origin) {
         for (const int y : xAxisRows(origin)) {
             for (int x = 50; x < static_cast<int>(origin.x) - 10; ++x) {
                 setPixel(p, x, y, {0, 255, 0});
             }
         }
     },
     model::Values{}},
    {"one dot of the green half missing",
     [](Picture& p, const WindowPoint& origin) {
         for (const int y : xAxisRows(origin)) {
             for (int x = 150; x < 158; ++x) {
                 setPixel(p, x, y, {0, 0, 0});
             }
         }
     },
     model::Values{}},
    {"green dots four pixels out of phase",
     [](Picture& p, const WindowPoint& origin) {
         for (const int y : xAxisRows(origin)) {
             std::vector<Rgb> row(static_cast<std::size_t>(p.width));
             for (int x = 0; x < p.width; ++x) {
                 row[static_cast<std::size_t>(x)] = p.at(x, y);
             }
             for (int x = 4; x < static_cast<int>(origin.x) - 6; ++x) {
                 setPixel(p, x, y,
                          isGreen(row[static_cast<std::size_t>(x - 4)]) ? Rgb{0, 255, 0} : Rgb{0, 0, 0});
             }
         }
     },
     model::Values{}},
    {"green dots two pixels long",
     [](Picture& p, const WindowPoint& origin) {
         for (const int y : xAxisRows(origin)) {
             for (int x = static_cast<int>(origin.x) - 10; x > 0; --x) {
                 setPixel(p, x, y, isGreen(p.at(x - 1, y)) ? p.at(x - 1, y) : p.at(x, y));
             }
         }
     },
     model::Values{}},
    {"green dots a pixel further on",
     [](Picture& p, const WindowPoint& origin) {
         for (const int y : xAxisRows(origin)) {
             for (int x = 200; x > 100; --x) {
                 setPixel(p, x, y, p.at(x - 1, y));
             }
         }
     },
     model::Values{}},
    {"green dots a pixel back",
     [](Picture& p, const WindowPoint& origin) {
         for (const int y : xAxisRows(origin)) {
             for (int x = 100; x < 200; ++x) {
                 setPixel(p, x, y, p.at(x + 1, y));
             }
         }
     },
     model::Values{}},
    {"a gap in the solid green half",
     [](Picture& p, const WindowPoint& origin) {
         for (int y = static_cast<int>(origin.y) - 3; y <= static_cast<int>(origin.y) + 3; ++y) {
             for (int x = 400; x < 406; ++x) {
                 setPixel(p, x, y, {0, 0, 0});
             }
         }
     },
     model::Values{}},
    {"a stray blue pixel",
     [](Picture& p, const WindowPoint&) {
         // in the background, far from every axis
         setPixel(p, 100, 100, {0, 0, 255});
     },
     model::Values{}},
    {"a yellow pixel on an axis",
     [](Picture& p, const WindowPoint& origin) {
         setPixel(p, 450, static_cast<int>(origin.y), {255, 255, 0});
     },
     model::Values{}},
};

TEST(PictureJudge, PassesTheRealStartPictureAndFailsEachFaultPutIntoIt) {
    Viewer viewer;
    ASSERT_TRUE(viewer.ok()) << viewer.failure;
    const Picture start = readPictureWhenDrawn(viewer);
    ASSERT_EQ(start.width, 600);
    EXPECT_EQ(judgeAndReport(currentTestName(), start, {}), "");
    const WindowPoint origin = model::projectPoint({}, 600, 600, {0, 0, 0}).at;

    for (const Tampering& t : tamperings) {
        SCOPED_TRACE(t.name);
        Picture picture = start;
        t.apply(picture, origin);
        EXPECT_FALSE(judgePicture(picture, t.judgedAgainst).ok());
    }
}

TEST(PictureJudge, NamesTheActualAndOverlayFilesItWritesOnFailure) {
    Picture black{600, 600, std::vector<Rgb>(std::size_t{600} * 600, Rgb{0, 0, 0})};
    const std::string report = judgeAndReport(currentTestName(), black, {});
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
