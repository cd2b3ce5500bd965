// The judge's rules: solid halves covered, dotted halves lit on their runs and dark beyond reach of
// them, no pixel of a wrong colour or far from its half; and the overlay of a failing picture.
#include "harness/judge/judge.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

namespace {
constexpr double lineWidth = static_cast<double>(model::lineWidth);
// No pixel is lit whose centre lies further than this from a line's centre: half the line, the
// smoothing ramp of one pixel where the model smooths lines, and half a pixel's diagonal from its
// centre to its farthest corner.
const double reach = lineWidth / 2 + (model::smoothLines ? 1 : 0) + std::sqrt(0.5);
constexpr std::size_t faultsKept = 12;
constexpr int faultsKeptOfEachKind = 2;

using Halves = std::array<model::ProjectedHalf, 6>;

struct Point {
    double x, y;
};

Point pointOf(const WindowPoint& p) { return {p.x, p.y}; }
Point centreOf(int x, int y) { return {x + 0.5, y + 0.5}; }
double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

double distanceTo(Point p, const model::ProjectedHalf& s) {
    const Point a = pointOf(s.from), b = pointOf(s.to);
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double lengthSquared = dx * dx + dy * dy;
    const double t =
        lengthSquared > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared, 0.0, 1.0) : 0;
    return distance(p, {a.x + t * dx, a.y + t * dy});
}

// A pixel is lit where it is not the background, and then comes out in exactly the channels of
// its half's colour, at some intensity.
bool ofColour(Rgb pixel, const std::array<float, 3>& colour) {
    return ((pixel.red > 0) == (colour[0] > 0)) && ((pixel.green > 0) == (colour[1] > 0)) &&
           ((pixel.blue > 0) == (colour[2] > 0)) && !isBackground(pixel);
}

bool sameColour(const model::ProjectedHalf& a, const model::ProjectedHalf& b) {
    return a.axis->colour == b.axis->colour;
}

// The runs of lit pixels of one repeat of the pattern, as [first, end) in pixels from its start.
struct Run {
    double first, end;
};

std::vector<Run> litRuns(const Stipple& stipple) {
    const auto bit = [&](int i) { return ((stipple.pattern >> (i % 16)) & 1U) != 0; };
    std::vector<Run> runs;
    for (int i = 0; i < 16; ++i) {
        if (bit(i) && (i == 0 || !bit(i - 1))) {
            int end = i;
            while (end < 16 && bit(end)) {
                ++end;
            }
            runs.push_back(
                {static_cast<double>(i * stipple.factor), static_cast<double>(end * stipple.factor)});
        }
    }
    return runs;
}

double period(const Stipple& stipple) { return 16.0 * stipple.factor; }

class Findings {
public:
    explicit Findings(Judgement& judgement) : judgement_(judgement) {}
    void add(const std::string& kind, Point where, const std::string& more = "") {
        int& number = counts_[kind];
        ++number;
        if (number <= faultsKeptOfEachKind && judgement_.faults.size() < faultsKept) {
            std::ostringstream text;
            text << kind << " at (" << static_cast<int>(std::floor(where.x)) << ", "
                 << static_cast<int>(std::floor(where.y)) << ")" << more;
            judgement_.faults.push_back(text.str());
        }
        judgement_.spots.push_back({static_cast<int>(where.x), static_cast<int>(where.y)});
    }
    void finish() {
        for (const auto& [kind, number] : counts_) {
            if (number > 1) {
                judgement_.faults.push_back(kind + ": " + std::to_string(number) + " in all");
            }
        }
    }

private:
    Judgement& judgement_;
    std::map<std::string, int> counts_;
};

// Where a later-drawn half passes within reach, this one's pixels may be covered.
bool nearLaterHalf(const Halves& halves, const model::ProjectedHalf& self, Point p) {
    return std::any_of(halves.begin(), halves.end(), [&](const model::ProjectedHalf& other) {
        return other.visible && other.drawOrder > self.drawOrder && distanceTo(p, other) <= reach;
    });
}

// Where another half of the same colour passes within reach, a lit pixel may be that one's.
bool nearSameColour(const Halves& halves, const model::ProjectedHalf& self, Point p) {
    return std::any_of(halves.begin(), halves.end(), [&](const model::ProjectedHalf& other) {
        return other.visible && &other != &self && sameColour(other, self) && distanceTo(p, other) <= reach;
    });
}

bool litInColourNear(const Picture& picture, Point p, const std::array<float, 3>& colour) {
    const int r = static_cast<int>(std::ceil(reach));
    for (int y = static_cast<int>(std::floor(p.y)) - r; y <= static_cast<int>(std::floor(p.y)) + r; ++y) {
        for (int x = static_cast<int>(std::floor(p.x)) - r; x <= static_cast<int>(std::floor(p.x)) + r; ++x) {
            if (x >= 0 && y >= 0 && x < picture.width && y < picture.height &&
                ofColour(picture.at(x, y), colour) && distance(centreOf(x, y), p) <= reach) {
                return true;
            }
        }
    }
    return false;
}

// On the picture, and in the part of it read from the screen.
bool inside(const Picture& picture, Point p) {
    return p.x >= 0 && p.y >= 0 && p.x < picture.width && p.y < picture.height &&
           picture.wasRead(static_cast<int>(p.x), static_cast<int>(p.y));
}

void judgeSolid(const Picture& picture, const Halves& halves, const model::ProjectedHalf& s,
                Findings& findings) {
    const Point from = pointOf(s.from), to = pointOf(s.to);
    const double length = distance(from, to);
    for (double along = 0.5; along <= length - 0.5; along += 1.0) {
        const Point p{from.x + (to.x - from.x) * along / length, from.y + (to.y - from.y) * along / length};
        if (inside(picture, p) && !nearLaterHalf(halves, s, p) &&
            !litInColourNear(picture, p, s.axis->colour)) {
            findings.add(s.axis->name + std::string(": gap"), p);
        }
    }
}

// How far `along` lies from the nearest lit run of the pattern started at the first vertex, which
// lies somewhere in its pixel: each run is known to within one pixel further on.
double offRuns(const std::vector<Run>& runs, double repeat, double along) {
    const double inRepeat = along - repeat * std::floor(along / repeat);
    double nearest = repeat;
    for (const Run& run : runs) {
        for (const double shift : {-repeat, 0.0, repeat}) {
            const double first = run.first + shift, end = run.end + 1 + shift;
            const double off = inRepeat < first ? first - inRepeat : (inRepeat > end ? inRepeat - end : 0);
            nearest = std::min(nearest, off);
        }
    }
    return nearest;
}

void judgeDotted(const Picture& picture, const Halves& halves, const model::ProjectedHalf& s,
                 const Stipple& stipple, Findings& findings) {
    const Point from = pointOf(s.from), to = pointOf(s.to);
    const double length = distance(from, to);
    const double ux = (to.x - from.x) / length, uy = (to.y - from.y) / length;
    // Along a row or a column only, from a first vertex in view, and longer than one repeat.
    const bool alongGrid = std::fabs(ux) < 1e-9 || std::fabs(uy) < 1e-9;
    const double repeat = period(stipple);
    if (!s.startsAtFirstVertex || !alongGrid || length < repeat) {
        return;
    }
    const std::vector<Run> runs = litRuns(stipple);
    const auto pointAt = [&](double along) { return Point{from.x + ux * along, from.y + uy * along}; };
    // No pixel of its colour lit beyond reach of its runs.
    const int left = static_cast<int>(std::floor(std::min(from.x, to.x) - reach));
    const int right = static_cast<int>(std::ceil(std::max(from.x, to.x) + reach));
    const int top = static_cast<int>(std::floor(std::min(from.y, to.y) - reach));
    const int bottom = static_cast<int>(std::ceil(std::max(from.y, to.y) + reach));
    for (int y = std::max(0, top); y <= std::min(picture.height - 1, bottom); ++y) {
        for (int x = std::max(0, left); x <= std::min(picture.width - 1, right); ++x) {
            const Point c = centreOf(x, y);
            const double along = (c.x - from.x) * ux + (c.y - from.y) * uy;
            if (distanceTo(c, s) <= reach && ofColour(picture.at(x, y), s.axis->colour) &&
                !nearSameColour(halves, s, c) && offRuns(runs, repeat, along) > reach) {
                findings.add(s.axis->name + std::string(": lit between its runs"), c);
            }
        }
    }
    // Each run lit, where no later half may cover it.
    for (double start = 0; start + repeat <= length + repeat; start += repeat) {
        for (const Run& run : runs) {
            const double first = start + run.first, end = start + run.end + 1;
            if (end > length || !inside(picture, pointAt(first)) || !inside(picture, pointAt(end))) {
                continue;
            }
            bool lit = false, covered = false;
            for (double along = first; along <= end; along += 0.5) {
                covered = covered || nearLaterHalf(halves, s, pointAt(along));
                lit = lit || litInColourNear(picture, pointAt(along), s.axis->colour);
            }
            // litInColourNear looks a reach around: the run's own pixels lie within its pixel of doubt.
            if (!lit && !covered) {
                findings.add(s.axis->name + std::string(": missing run"), pointAt((first + end) / 2));
            }
        }
    }
}

void judgeStrays(const Picture& picture, const Halves& halves, Findings& findings) {
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const Rgb p = picture.at(x, y);
            if (isBackground(p) || !picture.wasRead(x, y)) {
                continue;
            }
            const Point c = centreOf(x, y);
            const bool explained =
                std::any_of(halves.begin(), halves.end(), [&](const model::ProjectedHalf& s) {
                    return s.visible && ofColour(p, s.axis->colour) && distanceTo(c, s) <= reach;
                });
            if (!explained) {
                std::ostringstream colour;
                colour << " (" << int{p.red} << "," << int{p.green} << "," << int{p.blue} << ")";
                findings.add("lit pixel far from every half of its colour", c, colour.str());
            }
        }
    }
}

void plot(Picture& picture, int x, int y, Rgb colour) {
    if (x >= 0 && y >= 0 && x < picture.width && y < picture.height) {
        picture.pixels[picture.indexOf(x, y)] = colour;
    }
}

std::uint8_t pale(float channel) { return static_cast<std::uint8_t>(channel > 0 ? 255 : 128); }
}  // namespace

double reachOfALine() { return reach; }

std::string Judgement::summary() const {
    std::string text;
    for (const std::string& fault : faults) {
        text += "  " + fault + "\n";
    }
    return text;
}

Judgement judgePicture(const Picture& actual, const model::Values& values, Stipple stipple) {
    Judgement judgement;
    Findings findings(judgement);
    if (actual.width <= 0 || actual.height <= 0) {
        findings.add("no picture", {0, 0});
        findings.finish();
        return judgement;
    }
    const Halves halves = model::projectHalves(values, actual.width, actual.height);
    for (const model::ProjectedHalf& s : halves) {
        if (s.visible && s.axis->dotted) {
            judgeDotted(actual, halves, s, stipple, findings);
        } else if (s.visible) {
            judgeSolid(actual, halves, s, findings);
        }
    }
    judgeStrays(actual, halves, findings);
    findings.finish();
    return judgement;
}

Picture expectedOverlay(const Picture& actual, const model::Values& values, const Judgement& judgement,
                        Stipple stipple) {
    const std::vector<Run> runs = litRuns(stipple);
    const double repeat = period(stipple);
    Picture overlay = actual;
    for (Rgb& p : overlay.pixels) {
        p = {static_cast<std::uint8_t>(p.red / 2), static_cast<std::uint8_t>(p.green / 2),
             static_cast<std::uint8_t>(p.blue / 2)};
    }
    for (const model::ProjectedHalf& s : model::projectHalves(values, actual.width, actual.height)) {
        if (!s.visible) {
            continue;
        }
        const Rgb paleColour{pale(s.axis->colour[0]), pale(s.axis->colour[1]), pale(s.axis->colour[2])};
        const double length = std::hypot(s.to.x - s.from.x, s.to.y - s.from.y);
        for (double along = 0; along <= length; along += 0.25) {
            const double t = length > 0 ? along / length : 0;
            const bool onRun = s.axis->dotted && offRuns(runs, repeat, along) == 0;
            if (!s.axis->dotted || onRun) {
                plot(overlay, static_cast<int>(s.from.x + t * (s.to.x - s.from.x)),
                     static_cast<int>(s.from.y + t * (s.to.y - s.from.y)),
                     onRun ? Rgb{255, 255, 0} : paleColour);
            }
        }
    }
    for (const Judgement::Spot& spot : judgement.spots) {
        for (int d = -1; d <= 1; ++d) {
            plot(overlay, spot.x + d, spot.y, {255, 0, 255});
            plot(overlay, spot.x, spot.y + d, {255, 0, 255});
        }
    }
    return overlay;
}

std::string reportFaults(const std::string& pathPrefix, const Picture& actual, const model::Values& values,
                         const Judgement& judgement, Stipple stipple) {
    const auto saved = [&](const std::string& name, const Picture& picture) {
        const std::string path = pathPrefix + name + ".png";
        return writePng(path, picture) ? path : "(could not be written to " + path + ")";
    };
    return "the picture is not the expected one:\n" + judgement.summary() +
           "  actual picture: " + saved("actual", actual) +
           "\n  expected overlay (expected lines pale, expected lit runs yellow, faults magenta): " +
           saved("expected-overlay", expectedOverlay(actual, values, judgement, stipple));
}
