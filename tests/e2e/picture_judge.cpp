// The expected axes from closed-form matrices, clipped in homogeneous coordinates (Liang-Barsky),
// and the judge's three rules: solid halves covered, dotted halves dotted in phase, no stray pixel.
#include "e2e/picture_judge.h"

#include <X11/keysym.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "support/closed_form.h"

namespace {
constexpr double pi = 3.14159265358979323846;
// These numbers stand for the program's camera. A change to its field of view, clip planes or
// resting eye must be repeated here, or the expected lines are projected to other places than the
// drawn ones.
constexpr double fieldOfViewDegrees = 75.0;
constexpr double nearDistance = 0.1;
constexpr double farDistance = 100.0;
constexpr double restingEyeZ = 15.0;

// How close a lit pixel's centre must be to a segment of its colour.
constexpr double strayReach = 2.5;
// How close to a sample of a solid half a pixel of its colour must be.
constexpr double solidReach = 2.0;
// Around a segment drawn later (or of the same colour), coverage and dots are not judged.
constexpr double crossingReach = 3.0;
// Dots: one pixel lit in every eight along the line, a pixel or two of tolerance in their position.
constexpr double dotPeriod = 8.0;
// A dot may lie this far to either side of its place, so 3.5 pixels of each eight are accepted and
// the 4.5 between must stay dark.
constexpr double dotTolerance = 1.75;
// The most a one-pixel dot may spread along the line's major axis, on average over a half's dots
// (smoothed dots measure 1 to 1.4 here, two-pixel dashes 1.7 and more).
constexpr double longestDot = 1.6;
// Limits on the wording only: every fault still gets a spot for the overlay, and the totals that
// finish() appends may take the list past twelve.
constexpr std::size_t faultsKept = 12;
constexpr int faultsKeptOfEachKind = 2;

const Rgb green{0, 255, 0};
const Rgb red{255, 0, 0};
const Rgb blue{0, 0, 255};

// The order of `from` and `to` matters, because dots are counted from the first vertex. "dotted x"
// therefore runs from -10 in to the origin, while the dotted y and z halves run outward from it.
struct Segment3 {
    const char* name;
    Rgb colour;
    bool dotted;
    std::array<double, 3> from, to;
};

// The six half-axes in drawing order.
const Segment3 axes[] = {
    {"solid x", green, false, {0, 0, 0}, {10, 0, 0}}, {"solid y", red, false, {0, 0, 0}, {0, 10, 0}},
    {"solid z", blue, false, {0, 0, 0}, {0, 0, 10}},  {"dotted x", green, true, {-10, 0, 0}, {0, 0, 0}},
    {"dotted y", red, true, {0, 0, 0}, {0, -10, 0}},  {"dotted z", blue, true, {0, 0, 0}, {0, 0, -10}},
};

// Returns a · b with elements stored column by column, row r of column c at index c * 4 + r.
// Applied to a point, b acts first and a second.
Matrix4 multiply(const Matrix4& a, const Matrix4& b) {
    Matrix4 m{};
    for (int col = 0; col < 4; ++col) {
        for (int row = 0; row < 4; ++row) {
            for (int k = 0; k < 4; ++k) {
                m[col * 4 + row] += a[k * 4 + row] * b[col * 4 + k];
            }
        }
    }
    return m;
}

Matrix4 identity() {
    Matrix4 m{};
    m[0] = m[5] = m[10] = m[15] = 1;
    return m;
}

// A right-handed rotation by `degrees` about coordinate axis `axis` (0 x, 1 y, 2 z).
Matrix4 rotation(int axis, double degrees) {
    const double c = std::cos(degrees * pi / 180.0), s = std::sin(degrees * pi / 180.0);
    // The two axes that turn into each other, taken cyclically. For axis 1 (y) they are i = 2 and
    // j = 0, so 90 degrees carries z onto x and x onto -z.
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    Matrix4 m = identity();
    m[i * 4 + i] = c;
    m[i * 4 + j] = s;
    m[j * 4 + i] = -s;
    m[j * 4 + j] = c;
    return m;
}

Matrix4 translation(double x, double y, double z) {
    Matrix4 m = identity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

// projection · view · Rx · Ry · Rz · T: from the axes' own space to clip coordinates.
Matrix4 axesToClip(const ViewSettings& s, int width, int height) {
    // A height of 0 is taken as 1 so that the aspect ratio never divides by zero.
    const Matrix4 projection = perspective(fieldOfViewDegrees, double(width) / double(std::max(height, 1)),
                                           nearDistance, farDistance);
    const Matrix4 view = lookAt(s.eyeX, s.eyeY, double{s.eyeZ} + restingEyeZ, 0, 0, 0, 0, 1, 0);
    // The rightmost factor acts first: the axes are moved in their own space and then turned about
    // z, y and x. With angleY at 90, a step in translateX therefore moves them along world -z.
    // Another order of these products would agree only while most values are zero.
    Matrix4 m = multiply(projection, view);
    m = multiply(m, rotation(0, s.angleX));
    m = multiply(m, rotation(1, s.angleY));
    m = multiply(m, rotation(2, s.angleZ));
    return multiply(m, translation(s.translateX, s.translateY, s.translateZ));
}

std::array<double, 4> toClip(const Matrix4& m, const std::array<double, 3>& p) {
    std::array<double, 4> r{};
    for (int row = 0; row < 4; ++row) {
        r[row] = m[row] * p[0] + m[4 + row] * p[1] + m[8 + row] * p[2] + m[12 + row];
    }
    return r;
}

// Signed distances to the six planes of the view volume; all >= 0 inside.
std::array<double, 6> planeDistances(const std::array<double, 4>& c) {
    // In order left, right, bottom, top, near, far. The values are not scaled to true lengths, but
    // each is linear along a segment, and that is all the clipping needs to find where it reaches
    // zero.
    return {c[3] + c[0], c[3] - c[0], c[3] + c[1], c[3] - c[1], c[3] + c[2], c[3] - c[2]};
}

struct Point {
    double x, y;
};

// Divides by w and turns y over, since clip space counts upward and the window downward. With a
// width of 200, x / w = 0.5 lands at 1.5 * 200 / 2 = 150. The result is meaningful only for points
// in front of the eye, so segments are clipped before they come here.
Point toWindow(const std::array<double, 4>& c, int width, int height) {
    return {(c[0] / c[3] + 1.0) * width / 2.0, (1.0 - c[1] / c[3]) * height / 2.0};
}

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

double distanceToSegment(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double lengthSquared = dx * dx + dy * dy;
    // A segment seen exactly end-on has no length; t = 0 then measures the distance to its single
    // point instead of dividing by zero.
    double t = lengthSquared > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared : 0;
    t = std::clamp(t, 0.0, 1.0);
    return distance(p, {a.x + t * dx, a.y + t * dy});
}

double distanceTo(Point p, const ExpectedSegment& s) {
    return distanceToSegment(p, {s.fromX, s.fromY}, {s.toX, s.toY});
}

bool sameColour(Rgb a, Rgb b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

// Lit pixels come out in exactly one of the three colours, at some intensity.
bool ofColour(Rgb pixel, Rgb colour) {
    // Only which channels are lit counts, not how strongly: (0, 90, 0) passes as green, (0, 90, 3)
    // does not. This lets the dimmer edges of smoothed lines through and still rejects mixed
    // colours.
    return ((pixel.red > 0) == (colour.red > 0)) && ((pixel.green > 0) == (colour.green > 0)) &&
           ((pixel.blue > 0) == (colour.blue > 0)) && !pixel.isBlack();
}

Point centreOf(int x, int y) { return {x + 0.5, y + 0.5}; }

// Collects the faults of one judgement under their kinds, writing straight into the Judgement it
// was given, which must outlive it. finish() is to be called once, after the last add(), because
// it appends the totals. The first fault reported always gets into the list, so Judgement::ok()
// turns false with it.
class Findings {
public:
    explicit Findings(Judgement& judgement) : judgement_(judgement) {}
    void add(const std::string& kind, const std::string& detail, Point where) {
        Count& c = count(kind);
        ++c.number;
        if (c.number <= faultsKeptOfEachKind && judgement_.faults.size() < faultsKept) {
            judgement_.faults.push_back(kind + " " + detail);
        }
        judgement_.spots.push_back({static_cast<int>(where.x), static_cast<int>(where.y)});
    }
    void finish() {
        for (const Count& c : counts_) {
            if (c.number > 1) {
                judgement_.faults.push_back(c.kind + ": " + std::to_string(c.number) + " in all");
            }
        }
    }

private:
    struct Count {
        std::string kind;
        int number;
    };
    // Finds the counter of a kind or starts one at zero. The reference lasts only until the next
    // new kind is added, as the vector may then move its elements.
    Count& count(const std::string& kind) {
        for (Count& c : counts_) {
            if (c.kind == kind) {
                return c;
            }
        }
        counts_.push_back({kind, 0});
        return counts_.back();
    }
    Judgement& judgement_;
    std::vector<Count> counts_;
};

std::string at(Point p) {
    std::ostringstream text;
    // Undoes the half pixel of centreOf(), so that the centre (3.5, 4.5) is reported as pixel (3,
    // 4).
    text << "at (" << std::lround(p.x - 0.5) << ", " << std::lround(p.y - 0.5) << ")";
    return text.str();
}

bool insideWindow(const Picture& picture, Point p) {
    return p.x >= 0 && p.y >= 0 && p.x <= picture.width && p.y <= picture.height;
}

// Near a segment that covers this one where they cross: drawn later, or of the same colour.
bool nearCovering(const std::vector<ExpectedSegment>& expected, const ExpectedSegment& self, Point p) {
    for (const ExpectedSegment& other : expected) {
        // The segment itself is recognised by its address, so `self` must be an element of
        // `expected`. A copy would count as another segment of the same colour at distance zero,
        // and nothing along it would be judged.
        if (!other.visible || &other == &self) {
            continue;
        }
        const bool covers = other.drawOrder > self.drawOrder || sameColour(other.colour, self.colour);
        if (covers && distanceTo(p, other) <= crossingReach) {
            return true;
        }
    }
    return false;
}

bool colourNear(const Picture& picture, Point p, Rgb colour, double reach) {
    // The square of whole pixels is only a first choice, large enough to hold the circle; the
    // distance test below cuts off its corners.
    const int r = static_cast<int>(std::ceil(reach));
    for (int y = static_cast<int>(p.y) - r; y <= static_cast<int>(p.y) + r; ++y) {
        for (int x = static_cast<int>(p.x) - r; x <= static_cast<int>(p.x) + r; ++x) {
            if (x >= 0 && y >= 0 && x < picture.width && y < picture.height &&
                ofColour(picture.at(x, y), colour) && distance(centreOf(x, y), p) <= reach) {
                return true;
            }
        }
    }
    return false;
}

void judgeSolid(const Picture& picture, const std::vector<ExpectedSegment>& expected,
                const ExpectedSegment& s, Findings& findings) {
    const Point from{s.fromX, s.fromY}, to{s.toX, s.toY};
    const double length = distance(from, to);
    // One sample per pixel of length, leaving out 1.5 pixels at each end where the line may begin
    // or stop a little early. A length of 10 gives the eight samples 1.5 to 8.5; below 3 there are
    // none, so a zero length is never divided by.
    for (double along = 1.5; along <= length - 1.5; along += 1.0) {
        const Point p{from.x + (to.x - from.x) * along / length, from.y + (to.y - from.y) * along / length};
        if (insideWindow(picture, p) && !nearCovering(expected, s, p) &&
            !colourNear(picture, p, s.colour, solidReach)) {
            findings.add(s.name + std::string(": gap"), at(p), p);
        }
    }
}

// Folds `value` into [-period/2, period/2).
double wrapped(double value, double period) { return value - period * std::floor(value / period + 0.5); }

// Reduces the half to one dimension: lit pixels become distances along the line, close ones are
// joined into dots, and the dots are compared with a grid of period eight in both directions, for
// dots off the grid and for grid places without a dot.
void judgeDotted(const Picture& picture, const std::vector<ExpectedSegment>& expected,
                 const ExpectedSegment& s, Findings& findings) {
    const Point from{s.fromX, s.fromY}, to{s.toX, s.toY};
    const double length = distance(from, to);
    // With fewer than two full periods there is too little to tell a spacing from, so such a half
    // is left to the stray-pixel rule.
    if (length < 2 * dotPeriod) {
        return;
    }
    const double ux = (to.x - from.x) / length, uy = (to.y - from.y) / length;
    // Lit pixels of its colour along the line, as distances from its first visible point.
    std::vector<double> lit;
    const int left = static_cast<int>(std::floor(std::min(from.x, to.x))) - 2;
    const int right = static_cast<int>(std::ceil(std::max(from.x, to.x))) + 2;
    const int top = static_cast<int>(std::floor(std::min(from.y, to.y))) - 2;
    const int bottom = static_cast<int>(std::ceil(std::max(from.y, to.y))) + 2;
    for (int y = std::max(0, top); y <= std::min(picture.height - 1, bottom); ++y) {
        for (int x = std::max(0, left); x <= std::min(picture.width - 1, right); ++x) {
            const Point c = centreOf(x, y);
            // The pixel centre in the line's own coordinates: its projection on the unit direction
            // and its distance to the side. Distances along the line stay comparable for every
            // slope.
            const double along = (c.x - from.x) * ux + (c.y - from.y) * uy;
            const double across = std::fabs(-(c.x - from.x) * uy + (c.y - from.y) * ux);
            if (across <= 1.6 && along >= -1.5 && along <= length + 1.5 &&
                ofColour(picture.at(x, y), s.colour) && !nearCovering(expected, s, c)) {
                lit.push_back(along);
            }
        }
    }
    std::sort(lit.begin(), lit.end());
    std::vector<double> dots;  // the centre of each run of lit pixels
    double extents = 0;        // added up over the runs
    for (std::size_t i = 0; i < lit.size();) {
        std::size_t j = i;
        // Pixels up to 2.5 apart belong to one dot, which holds a smoothed dot together yet stays
        // well below the period. Lit distances 0.5, 1.5 and 8.5 give two dots, with centres 1.0
        // and 8.5 and extents 1 and 0. This relies on the sorting above.
        while (j + 1 < lit.size() && lit[j + 1] - lit[j] <= 2.5) {
            ++j;
        }
        dots.push_back((lit[i] + lit[j]) / 2);
        extents += lit[j] - lit[i];
        i = j + 1;
    }
    // Smoothing spreads a one-pixel dot over about two pixels; a longer dash spreads further.
    const double meanLength =
        dots.empty() ? 0 : extents / dots.size() * std::max(std::fabs(ux), std::fabs(uy));
    // An average over fewer than four dots would let one oddly smoothed dot decide.
    if (dots.size() >= 4 && meanLength > longestDot) {
        std::ostringstream detail;
        detail << "(" << meanLength << " pixels on average along the line)";
        findings.add(s.name + ": dots longer than a pixel", detail.str(), from);
    }
    // A dot covers the first pixel of each eight from the first vertex; elsewhere the phase is the data's.
    double phase = 0.5;
    // The phase is averaged as an angle because it wraps around. Dots at 7.9 and 16.1 lie at 7.9
    // and 0.1 within their periods; a plain mean would say 4, the opposite phase, while the mean
    // of the directions says 0. The result lies between -4 and 4.
    if (!s.startsAtFirstVertex && !dots.empty()) {
        double sumCos = 0, sumSin = 0;
        for (const double d : dots) {
            sumCos += std::cos(2 * pi * d / dotPeriod);
            sumSin += std::sin(2 * pi * d / dotPeriod);
        }
        phase = std::atan2(sumSin, sumCos) * dotPeriod / (2 * pi);
    }
    auto pointAt = [&](double along) { return Point{from.x + ux * along, from.y + uy * along}; };
    for (const double d : dots) {
        // With phase 0.5, a dot at 9.0 is 0.5 from its place and passes; one at 4.5 is 4 away,
        // halfway between two places, and is reported.
        if (std::fabs(wrapped(d - phase, dotPeriod)) > dotTolerance) {
            findings.add(s.name + ": lit between its dots", at(pointAt(d)), pointAt(d));
        }
    }
    // Starts at the first place that is not negative: a phase of -3 begins at 5. Places within a
    // pixel of either end are not required, since clipping or a rounded end may swallow the dot
    // there.
    for (double along = phase - dotPeriod * std::floor(phase / dotPeriod); along <= length - 1.0;
         along += dotPeriod) {
        const Point p = pointAt(along);
        if (along < 1.0 || !insideWindow(picture, p) || nearCovering(expected, s, p)) {
            continue;
        }
        const bool found = std::any_of(dots.begin(), dots.end(),
                                       [&](double d) { return std::fabs(d - along) <= dotTolerance; });
        if (!found) {
            findings.add(s.name + ": missing dot", at(p), p);
        }
    }
}

// Looks from the pixels to the segments, where the other rules look from the segments to the
// pixels. Dotted halves explain pixels along their whole length here; light between their dots is
// judgeDotted()'s concern.
void judgeStrays(const Picture& picture, const std::vector<ExpectedSegment>& expected, Findings& findings) {
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const Rgb p = picture.at(x, y);
            if (p.isBlack()) {
                continue;
            }
            const Point c = centreOf(x, y);
            const bool explained =
                std::any_of(expected.begin(), expected.end(), [&](const ExpectedSegment& s) {
                    return s.visible && ofColour(p, s.colour) && distanceTo(c, s) <= strayReach;
                });
            if (!explained) {
                std::ostringstream colour;
                colour << " (" << int{p.red} << "," << int{p.green} << "," << int{p.blue} << ")";
                findings.add("lit pixel far from every segment of its colour", at(c) + colour.str(), c);
            }
        }
    }
}

void plot(Picture& picture, int x, int y, Rgb colour) {
    // Lines may end exactly on the right or bottom border and fault crosses reach one pixel
    // further, so points outside the picture are dropped here.
    if (x >= 0 && y >= 0 && x < picture.width && y < picture.height) {
        picture.pixels[static_cast<std::size_t>(y) * picture.width + x] = colour;
    }
}

// Replaces everything but letters, digits, '-' and '.', so that a slash in a test's name does not
// become a directory. Different names can end up the same: "a/b" and "a_b" share one file.
std::string fileName(const std::string& name) {
    std::string safe;
    for (const char c : name) {
        safe += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' ? c : '_';
    }
    return safe;
}

#ifndef QUORVANE_E2E_PICTURES
// Used when the build does not define the directory; being relative, it then depends on where the
// test is run.
#define QUORVANE_E2E_PICTURES "e2e-pictures"
#endif
}  // namespace

ViewSettings settingsAfter(const std::vector<Keysym>& keys, ViewSettings s) {
    struct Step {
        Keysym key;
        // A pointer to the member to change, so that one loop serves every key. Printable keys can
        // be written as characters because their keysyms equal the Latin-1 codes.
        float ViewSettings::*value;
        float step;
    };
    static const Step steps[] = {
        {'x', &ViewSettings::angleX, -0.5f},
        {'X', &ViewSettings::angleX, 0.5f},
        {'y', &ViewSettings::angleY, -0.5f},
        {'Y', &ViewSettings::angleY, 0.5f},
        {'z', &ViewSettings::angleZ, -0.5f},
        {'Z', &ViewSettings::angleZ, 0.5f},
        {'b', &ViewSettings::angleX, -90.0f},
        {'B', &ViewSettings::angleX, 90.0f},
        {'n', &ViewSettings::angleY, -90.0f},
        {'N', &ViewSettings::angleY, 90.0f},
        {'m', &ViewSettings::angleZ, -90.0f},
        {'M', &ViewSettings::angleZ, 90.0f},
        {'j', &ViewSettings::eyeX, -0.2f},
        {'J', &ViewSettings::eyeX, 0.2f},
        {'k', &ViewSettings::eyeY, -0.2f},
        {'K', &ViewSettings::eyeY, 0.2f},
        {'l', &ViewSettings::eyeZ, -0.2f},
        {'L', &ViewSettings::eyeZ, 0.2f},
        {XK_Left, &ViewSettings::translateX, -0.1f},
        {XK_Right, &ViewSettings::translateX, 0.1f},
        {XK_Down, &ViewSettings::translateY, -0.1f},
        {XK_Up, &ViewSettings::translateY, 0.1f},
        {XK_Page_Up, &ViewSettings::translateZ, -0.1f},
        {XK_Page_Down, &ViewSettings::translateZ, 0.1f},
    };
    for (const Keysym key : keys) {
        if (key == 'o' || key == 'O') {
            // Resets to the defaults, not to the settings the caller passed in.
            s = ViewSettings{};
            continue;
        }
        // Each press is added on its own, so rounding builds up as it does over single steps; a
        // product of count and step could differ in the last digits. The limit on "l" is tested
        // before the step, so the offset can end up to one step below -14.
        for (const Step& step : steps) {
            // "l" brings the eye no closer once its offset is below -14.
            if (step.key == key && !(key == 'l' && s.eyeZ < -14.0f)) {
                s.*step.value += step.step;
            }
        }
    }
    return s;
}

std::vector<ExpectedSegment> expectedSegments(const ViewSettings& settings, int width, int height) {
    const Matrix4 m = axesToClip(settings, width, height);
    std::vector<ExpectedSegment> segments;
    int order = 0;
    for (const Segment3& axis : axes) {
        ExpectedSegment s;
        s.name = axis.name;
        s.colour = axis.colour;
        s.dotted = axis.dotted;
        s.drawOrder = order++;
        const auto a = toClip(m, axis.from), b = toClip(m, axis.to);
        const auto da = planeDistances(a), db = planeDistances(b);
        double t0 = 0, t1 = 1;
        bool outside = false;
        // Narrows the visible part [t0, t1] plane by plane. If the distances at the two ends are
        // -2 and 6, the line enters at -2 / (-2 - 6) = 0.25. Both ends outside one plane rule the
        // segment out; a line that passes a corner of the view shows up as t0 > t1.
        for (int i = 0; i < 6; ++i) {
            if (da[i] < 0 && db[i] < 0) {
                outside = true;
            } else if (da[i] < 0) {
                t0 = std::max(t0, da[i] / (da[i] - db[i]));
            } else if (db[i] < 0) {
                t1 = std::min(t1, da[i] / (da[i] - db[i]));
            }
        }
        s.visible = !outside && t0 <= t1;
        if (s.visible) {
            // The ends are interpolated before the division by w, where the segment is still
            // linear in t. Both then lie between the near and far planes, so w is positive.
            std::array<double, 4> p0{}, p1{};
            for (int k = 0; k < 4; ++k) {
                p0[k] = a[k] + t0 * (b[k] - a[k]);
                p1[k] = a[k] + t1 * (b[k] - a[k]);
            }
            const Point w0 = toWindow(p0, width, height), w1 = toWindow(p1, width, height);
            s.fromX = w0.x;
            s.fromY = w0.y;
            s.toX = w1.x;
            s.toY = w1.y;
            // The exact comparison holds: t0 leaves 0 only when the first vertex is outside some
            // plane, and then by a positive amount.
            s.startsAtFirstVertex = t0 == 0;
        }
        // Hidden halves are kept, with their coordinates at zero, so that the list always has one
        // entry per axis; users must test `visible` first.
        segments.push_back(s);
    }
    return segments;
}

WindowSpot projectPoint(const ViewSettings& settings, int width, int height, double x, double y, double z) {
    const auto c = toClip(axesToClip(settings, width, height), {x, y, z});
    const auto d = planeDistances(c);
    const Point p = toWindow(c, width, height);
    // The coordinates are computed even for a point outside the view, where they may mean nothing;
    // callers should look at `inView` before using them.
    return {p.x, p.y, std::all_of(d.begin(), d.end(), [](double v) { return v >= 0; })};
}

std::string Judgement::summary() const {
    std::string text;
    for (const std::string& fault : faults) {
        text += "  " + fault + "\n";
    }
    return text;
}

Judgement judgePicture(const Picture& actual, const std::vector<ExpectedSegment>& expected) {
    Judgement judgement;
    Findings findings(judgement);
    if (actual.width <= 0 || actual.height <= 0) {
        // Reported as a fault of its own, since a picture without pixels has no stray ones and its
        // samples fall outside the window, so it could otherwise pass.
        findings.add("no picture", "could be read", {0, 0});
    }
    for (const ExpectedSegment& s : expected) {
        if (s.visible && s.dotted) {
            judgeDotted(actual, expected, s, findings);
        } else if (s.visible) {
            judgeSolid(actual, expected, s, findings);
        }
    }
    judgeStrays(actual, expected, findings);
    findings.finish();
    return judgement;
}

Picture expectedOverlay(const Picture& actual, const std::vector<ExpectedSegment>& expected,
                        const Judgement& judgement) {
    Picture overlay = actual;
    for (Rgb& p : overlay.pixels) {
        p = {static_cast<std::uint8_t>(p.red / 2), static_cast<std::uint8_t>(p.green / 2),
             static_cast<std::uint8_t>(p.blue / 2)};
    }
    for (const ExpectedSegment& s : expected) {
        if (!s.visible) {
            continue;
        }
        // Halfway to white: green becomes (128, 255, 128), which stands out against the dimmed
        // picture, where no channel exceeds 127.
        const Rgb pale{static_cast<std::uint8_t>(128 + s.colour.red / 2),
                       static_cast<std::uint8_t>(128 + s.colour.green / 2),
                       static_cast<std::uint8_t>(128 + s.colour.blue / 2)};
        const double length = std::hypot(s.toX - s.fromX, s.toY - s.fromY);
        for (double along = 0; along <= length; along += 0.25) {
            const double t = length > 0 ? along / length : 0;
            // The marks count from the start of the visible part. Where the first vertex is
            // clipped away, the judge takes the phase from the picture instead, so yellow marks
            // and judged places may differ there.
            const bool dot = s.dotted && std::fmod(along, dotPeriod) < 1.0;
            if (!s.dotted || dot) {
                plot(overlay, static_cast<int>(s.fromX + t * (s.toX - s.fromX)),
                     static_cast<int>(s.fromY + t * (s.toY - s.fromY)), dot ? Rgb{255, 255, 0} : pale);
            }
        }
    }
    // Drawn last, so that no expected line hides a fault.
    for (const Judgement::Spot& spot : judgement.spots) {
        for (int d = -1; d <= 1; ++d) {
            plot(overlay, spot.x + d, spot.y, {255, 0, 255});
            plot(overlay, spot.x, spot.y + d, {255, 0, 255});
        }
    }
    return overlay;
}

std::string savePicture(const std::string& name, const Picture& picture) {
    const std::string directory = QUORVANE_E2E_PICTURES;
    // The result is not looked at: the directory usually exists already, and if it cannot be made,
    // writing the file fails and the empty path tells the caller.
    mkdir(directory.c_str(), 0755);
    const std::string path = directory + "/" + fileName(name) + ".png";
    return writePng(path, picture) ? path : "";
}

std::string judgeAndReport(const std::string& name, const Picture& actual,
                           const std::vector<ExpectedSegment>& expected) {
    const Judgement judgement = judgePicture(actual, expected);
    if (judgement.ok()) {
        return "";
    }
    // Files are written for a failed picture only. If saving fails, the message has an empty path
    // but the verdict stays the same.
    const std::string actualPath = savePicture(name + "-actual", actual);
    const std::string overlayPath =
        savePicture(name + "-expected-overlay", expectedOverlay(actual, expected, judgement));
    return "the picture is not the expected one:\n" + judgement.summary() +
           "  actual picture: " + actualPath +
           "\n  expected overlay (expected lines pale, expected dots yellow, faults magenta): " + overlayPath;
}
