// The judge's three rules: solid halves covered, dotted halves dotted as the stipple pattern says
// and in phase, no stray pixel; and the overlay that shows a failing picture against the model.
#include "harness/picture_judge.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>

namespace {
// How close a lit pixel's centre must be to a segment of its colour.
constexpr double strayReach = 2.5;
// How close to a sample of a solid half a pixel of its colour must be.
constexpr double solidReach = 2.0;
// Around a segment drawn later, a solid half's coverage is not judged, nor dots around one drawn
// later or of the same colour.
constexpr double crossingReach = 3.0;
// How far a dot may lie beyond the pixels its bits light (smoothing moves it by about 0.1 here).
constexpr double dotTolerance = 0.5;
// How far beyond its dash a dot's first or last lit pixel may lie: smoothing lights about half a
// pixel more at each end, further on slanted lines.
constexpr double litEndReach = 0.25;
// How far apart two neighbouring dots may lie from where the pattern puts them relative to each
// other (they measure within 0.4 here; one pixel out is a fault).
constexpr double spacingTolerance = 0.75;
// How far the dots may lie from the pattern on average, where it starts at the first vertex: the
// pixel grid puts them within half a pixel (exactly half where the vertex lies on a pixel's
// edge); dots a pixel further on or back at the start lie 0.85 or more away.
constexpr double phaseTolerance = 0.7;
// How far a half's dots may measure from the pattern's dashes, on average, from their first lit
// pixel's centre to their last: a dash of n pixels measures n along a row or a column (smoothing
// lights half a pixel more at each end), so a pixel more or less is a fault.
constexpr double dotSpread = 0.6;
// How much further a dot may spread on a slanted line, per unit of slant (1 − the larger of the
// direction's components: 0 along a row or column, 0.29 at 45°; at 0.14, dots measured 0.5 more).
constexpr double slantSpread = 3.0;
constexpr std::size_t faultsKept = 12;
constexpr int faultsKeptOfEachKind = 2;

using Halves = std::array<model::ProjectedHalf, 6>;

struct Point {
    double x, y;
};

Point pointOf(const WindowPoint& p) { return {p.x, p.y}; }

// The run of pixels that consecutive set bits of the pattern light, along the line from its
// first vertex.
struct Dash {
    double centre, length;
};

// The model's stipple: every set bit lights `factor` pixels, the pattern repeats every 16 × factor.
// A dash that wraps round the end of the pattern counts as one, centred beyond its end.
struct Stipple {
    double period = 16.0 * model::stippleFactor;
    std::vector<Dash> dashes;
    double meanLength = 0;
    // Lit pixels closer than this along the line belong to one dot: smoothing narrows the darkness
    // between two dashes by about a pixel, so the gap must stay below the shortest dark run.
    double mergeGap = 2.5;
};

bool stippleBit(int bit) { return ((model::stipplePattern >> (bit % 16)) & 1U) != 0; }

Stipple modelStipple() {
    Stipple stipple;
    const double factor = model::stippleFactor;
    int shortestDark = 16;
    for (int bit = 0; bit < 16; ++bit) {
        const bool starts = stippleBit(bit) && !stippleBit(bit + 15);
        const bool darkStarts = !stippleBit(bit) && stippleBit(bit + 15);
        int end = bit;
        while (end < bit + 16 && stippleBit(end) == stippleBit(bit)) {
            ++end;
        }
        if (starts) {
            stipple.dashes.push_back({(bit + end) / 2.0 * factor, (end - bit) * factor});
            stipple.meanLength += (end - bit) * factor;
        } else if (darkStarts) {
            shortestDark = std::min(shortestDark, end - bit);
        }
    }
    stipple.meanLength /= static_cast<double>(std::max<std::size_t>(stipple.dashes.size(), 1));
    stipple.mergeGap = std::min(stipple.mergeGap, shortestDark * factor - 1.25);
    return stipple;
}

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

double distanceToSegment(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double lengthSquared = dx * dx + dy * dy;
    double t = lengthSquared > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared : 0;
    t = std::clamp(t, 0.0, 1.0);
    return distance(p, {a.x + t * dx, a.y + t * dy});
}

double distanceTo(Point p, const model::ProjectedHalf& s) {
    return distanceToSegment(p, pointOf(s.from), pointOf(s.to));
}

bool sameColour(const model::HalfAxis& a, const model::HalfAxis& b) { return a.colour == b.colour; }

// Lit pixels come out in exactly the channels of their half's colour, at some intensity.
bool ofColour(Rgb pixel, const std::array<float, 3>& colour) {
    return ((pixel.red > 0) == (colour[0] > 0)) && ((pixel.green > 0) == (colour[1] > 0)) &&
           ((pixel.blue > 0) == (colour[2] > 0)) && !pixel.isBlack();
}

Point centreOf(int x, int y) { return {x + 0.5, y + 0.5}; }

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
    text << "at (" << std::lround(p.x - 0.5) << ", " << std::lround(p.y - 0.5) << ")";
    return text.str();
}

bool insideWindow(const Picture& picture, Point p) {
    return p.x >= 0 && p.y >= 0 && p.x <= picture.width && p.y <= picture.height;
}

// Near a segment that covers this one where they cross: drawn later, or of the same colour.
bool nearCovering(const Halves& expected, const model::ProjectedHalf& self, Point p,
                  double reach = crossingReach) {
    return std::any_of(expected.begin(), expected.end(), [&](const model::ProjectedHalf& other) {
        const bool covers = other.drawOrder > self.drawOrder || sameColour(*other.axis, *self.axis);
        return other.visible && &other != &self && covers && distanceTo(p, other) <= reach;
    });
}

bool colourNear(const Picture& picture, Point p, const std::array<float, 3>& colour, double reach) {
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

// Where a segment drawn later crosses a solid half: a solid one covers it, a dotted one only where
// its dots are.
bool coveredLater(const Picture& picture, const Halves& expected, const model::ProjectedHalf& self, Point p) {
    return std::any_of(expected.begin(), expected.end(), [&](const model::ProjectedHalf& other) {
        return other.visible && other.drawOrder > self.drawOrder && distanceTo(p, other) <= crossingReach &&
               (!other.axis->dotted || colourNear(picture, p, other.axis->colour, crossingReach));
    });
}

void judgeSolid(const Picture& picture, const Halves& expected, const model::ProjectedHalf& s,
                Findings& findings) {
    const Point from = pointOf(s.from), to = pointOf(s.to);
    const double length = distance(from, to);
    for (double along = 1.5; along <= length - 1.5; along += 1.0) {
        const Point p{from.x + (to.x - from.x) * along / length, from.y + (to.y - from.y) * along / length};
        if (insideWindow(picture, p) && !coveredLater(picture, expected, s, p) &&
            !colourNear(picture, p, s.axis->colour, solidReach)) {
            findings.add(s.axis->name + std::string(": gap"), at(p), p);
        }
    }
}

// Folds `value` into [-period/2, period/2).
double wrapped(double value, double period) { return value - period * std::floor(value / period + 0.5); }

// How far a dot at `along` lies beyond the nearest dash of the pattern started at `phase`.
double offDash(const Stipple& stipple, double along, double phase) {
    double nearest = stipple.period;
    for (const Dash& dash : stipple.dashes) {
        const double off = std::fabs(wrapped(along - phase - dash.centre, stipple.period)) - dash.length / 2;
        nearest = std::min(nearest, std::max(off, 0.0));
    }
    return nearest;
}

// How far `next` lies from where the pattern puts a dot that follows one at `previous`.
double offSpacing(const Stipple& stipple, double previous, double next) {
    double nearest = stipple.period;
    for (const Dash& a : stipple.dashes) {
        for (const Dash& b : stipple.dashes) {
            nearest = std::min(nearest,
                               std::fabs(wrapped(next - previous - (b.centre - a.centre), stipple.period)));
        }
    }
    return nearest;
}

// How far a dot centred at `along` lies from the centre of the nearest dash of the pattern
// started at `phase`, signed.
double offCentre(const Stipple& stipple, double along, double phase) {
    double nearest = stipple.period;
    for (const Dash& dash : stipple.dashes) {
        const double off = wrapped(along - phase - dash.centre, stipple.period);
        nearest = std::fabs(off) < std::fabs(nearest) ? off : nearest;
    }
    return nearest;
}

// Where the pattern starts when the first vertex is outside the window: the best fit to the dots'
// centres.
double fittedPhase(const Stipple& stipple, const std::vector<double>& centres) {
    double best = 0, bestCost = 0;
    for (double phase = 0; phase < stipple.period; phase += 0.125) {
        double cost = 0;
        for (const double c : centres) {
            const double off = std::min(std::fabs(offCentre(stipple, c, phase)), 2 * dotTolerance);
            cost += off * off;
        }
        if (phase == 0 || cost < bestCost) {
            best = phase;
            bestCost = cost;
        }
    }
    return best;
}

// A lit pixel of a half's colour near its line: how far along the line, and how bright.
struct LitPixel {
    double along, brightness;
};

std::vector<LitPixel> litAlong(const Picture& picture, const Halves& expected,
                               const model::ProjectedHalf& s) {
    const Point from = pointOf(s.from), to = pointOf(s.to);
    const double length = distance(from, to);
    const double ux = (to.x - from.x) / length, uy = (to.y - from.y) / length;
    std::vector<LitPixel> lit;
    const int left = static_cast<int>(std::floor(std::min(from.x, to.x))) - 2;
    const int right = static_cast<int>(std::ceil(std::max(from.x, to.x))) + 2;
    const int top = static_cast<int>(std::floor(std::min(from.y, to.y))) - 2;
    const int bottom = static_cast<int>(std::ceil(std::max(from.y, to.y))) + 2;
    for (int y = std::max(0, top); y <= std::min(picture.height - 1, bottom); ++y) {
        for (int x = std::max(0, left); x <= std::min(picture.width - 1, right); ++x) {
            const Point c = centreOf(x, y);
            const double along = (c.x - from.x) * ux + (c.y - from.y) * uy;
            const double across = std::fabs(-(c.x - from.x) * uy + (c.y - from.y) * ux);
            const Rgb pixel = picture.at(x, y);
            if (across <= 1.6 && along >= -1.5 && along <= length + 1.5 && ofColour(pixel, s.axis->colour) &&
                !nearCovering(expected, s, c)) {
                lit.push_back({along, static_cast<double>(std::max({pixel.red, pixel.green, pixel.blue}))});
            }
        }
    }
    std::sort(lit.begin(), lit.end(), [](const LitPixel& a, const LitPixel& b) { return a.along < b.along; });
    return lit;
}

// A run of lit pixels along a dotted half: one dot, or the part of it that can be seen.
struct Dot {
    double first, last;  // along the line, the first and last lit pixel's centre
    double centre;       // weighted by brightness
    bool whole;          // neither end is cut by the line's ends or by a covering segment
};

std::vector<Dot> dotsAlong(const std::vector<LitPixel>& lit, const Stipple& stipple, double length,
                           bool startsAtFirstVertex, const std::function<bool(double)>& clear) {
    std::vector<Dot> dots;
    for (std::size_t i = 0; i < lit.size();) {
        std::size_t j = i;
        double weighted = lit[i].along * lit[i].brightness, brightness = lit[i].brightness;
        while (j + 1 < lit.size() && lit[j + 1].along - lit[j].along <= stipple.mergeGap) {
            ++j;
            weighted += lit[j].along * lit[j].brightness;
            brightness += lit[j].brightness;
        }
        const double first = lit[i].along, last = lit[j].along;
        const bool cutAtStart = !startsAtFirstVertex && first < 2.0;
        const bool cutAtEnd = last > length - 2.0;
        dots.push_back({first, last, weighted / brightness,
                        !cutAtStart && !cutAtEnd && clear(first - 1.0) && clear(last + 1.0)});
        i = j + 1;
    }
    return dots;
}

// The mean over the whole dots of how far each centre lies from its dash's centre, signed.
double meanPhaseError(const Stipple& stipple, const std::vector<Dot>& dots, double phase, int& counted) {
    double sum = 0;
    counted = 0;
    for (const Dot& dot : dots) {
        if (!dot.whole) {
            continue;
        }
        sum += offCentre(stipple, dot.centre, phase);
        ++counted;
    }
    return counted > 0 ? sum / counted : 0;
}

void judgeDotLengths(const Stipple& stipple, const std::vector<Dot>& dots, const model::ProjectedHalf& s,
                     double major, Findings& findings) {
    double extents = 0;
    int whole = 0;
    for (const Dot& dot : dots) {
        if (dot.whole) {
            extents += dot.last - dot.first;
            ++whole;
        }
    }
    if (whole < 4) {
        return;
    }
    // The stipple counts pixels along the line itself; smoothing lengthens a slanted dot a little.
    const double meanLength = extents / whole;
    const bool tooLong = meanLength > stipple.meanLength + dotSpread + slantSpread * (1 - major);
    if (tooLong || meanLength < stipple.meanLength - dotSpread) {
        std::ostringstream detail;
        detail << "(" << meanLength << " pixels on average along the line, where the pattern lights "
               << stipple.meanLength << ")";
        findings.add(s.axis->name + std::string(tooLong ? ": dots longer than the pattern's"
                                                        : ": dots shorter than the pattern's"),
                     detail.str(), pointOf(s.from));
    }
}

void judgeDotted(const Picture& picture, const Halves& expected, const model::ProjectedHalf& s,
                 Findings& findings) {
    static const Stipple stipple = modelStipple();
    const Point from = pointOf(s.from), to = pointOf(s.to);
    const double length = distance(from, to);
    if (length < stipple.period) {
        return;
    }
    const double ux = (to.x - from.x) / length, uy = (to.y - from.y) / length;
    auto pointAt = [&](double along) { return Point{from.x + ux * along, from.y + uy * along}; };
    // Where every pixel counts: not hidden near a crossing.
    const auto clear = [&](double along) {
        return !nearCovering(expected, s, pointAt(along), crossingReach + 2);
    };
    const std::vector<Dot> dots =
        dotsAlong(litAlong(picture, expected, s), stipple, length, s.startsAtFirstVertex, clear);
    judgeDotLengths(stipple, dots, s, std::max(std::fabs(ux), std::fabs(uy)), findings);
    // The pattern starts at the first vertex; elsewhere the phase is the dots' own.
    std::vector<double> centres;
    for (const Dot& dot : dots) {
        if (dot.whole) {
            centres.push_back(dot.centre);
        }
    }
    const double phase = s.startsAtFirstVertex || centres.empty() ? 0 : fittedPhase(stipple, centres);
    int counted = 0;
    const double phaseError = meanPhaseError(stipple, dots, phase, counted);
    if (s.startsAtFirstVertex && counted >= 4 && std::fabs(phaseError) > phaseTolerance) {
        std::ostringstream detail;
        detail << "(by " << phaseError << " pixels on average along the line)";
        findings.add(s.axis->name + std::string(": dots out of phase"), detail.str(), from);
    }
    for (std::size_t i = 0; i < dots.size(); ++i) {
        const Dot& dot = dots[i];
        for (const double end : {dot.first, dot.last}) {
            if (offDash(stipple, end, phase) > dotTolerance + litEndReach) {
                const Point p = pointAt(end);
                findings.add(s.axis->name + std::string(": lit between its dots"), at(p), p);
                break;
            }
        }
        if (i > 0 && dot.whole && dots[i - 1].whole &&
            offSpacing(stipple, dots[i - 1].centre, dot.centre) > spacingTolerance) {
            const Point p = pointAt(dot.centre);
            findings.add(s.axis->name + std::string(": dots unevenly spaced"), at(p), p);
        }
    }
    for (const Dash& dash : stipple.dashes) {
        const double first = phase + dash.centre;
        for (double along = first - stipple.period * std::floor(first / stipple.period);
             along <= length - 1.0; along += stipple.period) {
            const Point p = pointAt(along);
            if (along < 1.0 || !insideWindow(picture, p) || nearCovering(expected, s, p)) {
                continue;
            }
            const bool found = std::any_of(dots.begin(), dots.end(), [&](const Dot& d) {
                return d.first <= along + dash.length / 2 + dotTolerance &&
                       d.last >= along - dash.length / 2 - dotTolerance;
            });
            if (!found) {
                findings.add(s.axis->name + std::string(": missing dot"), at(p), p);
            }
        }
    }
}

void judgeStrays(const Picture& picture, const Halves& expected, Findings& findings) {
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const Rgb p = picture.at(x, y);
            if (p.isBlack()) {
                continue;
            }
            const Point c = centreOf(x, y);
            const bool explained =
                std::any_of(expected.begin(), expected.end(), [&](const model::ProjectedHalf& s) {
                    return s.visible && ofColour(p, s.axis->colour) && distanceTo(c, s) <= strayReach;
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
    if (x >= 0 && y >= 0 && x < picture.width && y < picture.height) {
        picture.pixels[picture.indexOf(x, y)] = colour;
    }
}

bool onDash(const Stipple& stipple, double along) {
    const double inPeriod = along - stipple.period * std::floor(along / stipple.period);
    return std::any_of(stipple.dashes.begin(), stipple.dashes.end(),
                       [&](const Dash& dash) { return std::fabs(inPeriod - dash.centre) < dash.length / 2; });
}

std::uint8_t pale(float channel) { return static_cast<std::uint8_t>(channel > 0 ? 255 : 128); }
}  // namespace

std::string Judgement::summary() const {
    std::string text;
    for (const std::string& fault : faults) {
        text += "  " + fault + "\n";
    }
    return text;
}

Judgement judgePicture(const Picture& actual, const model::Values& values) {
    Judgement judgement;
    Findings findings(judgement);
    if (actual.width <= 0 || actual.height <= 0) {
        findings.add("no picture", "could be read", {0, 0});
        findings.finish();
        return judgement;
    }
    const Halves expected = model::projectHalves(values, actual.width, actual.height);
    for (const model::ProjectedHalf& s : expected) {
        if (s.visible && s.axis->dotted) {
            judgeDotted(actual, expected, s, findings);
        } else if (s.visible) {
            judgeSolid(actual, expected, s, findings);
        }
    }
    judgeStrays(actual, expected, findings);
    findings.finish();
    return judgement;
}

Picture expectedOverlay(const Picture& actual, const model::Values& values, const Judgement& judgement) {
    static const Stipple stipple = modelStipple();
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
            const bool dot = s.axis->dotted && onDash(stipple, along);
            if (!s.axis->dotted || dot) {
                plot(overlay, static_cast<int>(s.from.x + t * (s.to.x - s.from.x)),
                     static_cast<int>(s.from.y + t * (s.to.y - s.from.y)),
                     dot ? Rgb{255, 255, 0} : paleColour);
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
                         const Judgement& judgement) {
    const auto saved = [&](const std::string& name, const Picture& picture) {
        const std::string path = pathPrefix + name + ".png";
        return writePng(path, picture) ? path : "(could not be written to " + path + ")";
    };
    return "the picture is not the expected one:\n" + judgement.summary() +
           "  actual picture: " + saved("actual", actual) +
           "\n  expected overlay (expected lines pale, expected dots yellow, faults magenta): " +
           saved("expected-overlay", expectedOverlay(actual, values, judgement));
}
