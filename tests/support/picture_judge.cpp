// The judge's three rules: solid halves covered, dotted halves dotted as the stipple pattern says
// and in phase, no stray pixel; and the overlay that shows a failing picture against the model.
#include "support/picture_judge.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {
// How close a lit pixel's centre must be to a segment of its colour.
constexpr double strayReach = 2.5;
// How close to a sample of a solid half a pixel of its colour must be.
constexpr double solidReach = 2.0;
// Around a segment drawn later (or of the same colour), coverage and dots are not judged.
constexpr double crossingReach = 3.0;
// How far a dot's centre may lie beyond the pixels its bits light (smoothing moves it by about 0.1
// here; a dot one pixel out of place lies a pixel beyond them).
constexpr double dotTolerance = 0.5;
// How far apart two neighbouring dots may lie from where the pattern puts them relative to each
// other (they measure within 0.4 here; one pixel out is a fault).
constexpr double spacingTolerance = 0.75;
// How much smoothing spreads a dot along the line's major axis, on average over a half's dots
// (one-pixel dots measure 1 to 1.4 here, two-pixel dashes 1.7 and more).
constexpr double dotSpread = 0.6;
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
struct Stipple {
    double period = 16.0 * model::stippleFactor;
    std::vector<Dash> dashes;
    double meanLength = 0;
};

Stipple modelStipple() {
    Stipple stipple;
    const double factor = model::stippleFactor;
    const auto set = [](int bit) { return ((model::stipplePattern >> bit) & 1U) != 0; };
    for (int bit = 0; bit < 16; ++bit) {
        if (set(bit) && (bit == 0 || !set(bit - 1))) {
            int end = bit;
            while (end < 16 && set(end)) {
                ++end;
            }
            stipple.dashes.push_back({(bit + end) / 2.0 * factor, (end - bit) * factor});
            stipple.meanLength += (end - bit) * factor;
        }
    }
    stipple.meanLength /= static_cast<double>(std::max<std::size_t>(stipple.dashes.size(), 1));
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

void judgeSolid(const Picture& picture, const Halves& expected, const model::ProjectedHalf& s,
                Findings& findings) {
    const Point from = pointOf(s.from), to = pointOf(s.to);
    const double length = distance(from, to);
    for (double along = 1.5; along <= length - 1.5; along += 1.0) {
        const Point p{from.x + (to.x - from.x) * along / length, from.y + (to.y - from.y) * along / length};
        if (insideWindow(picture, p) && !nearCovering(expected, s, p) &&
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

// Where the pattern starts when the first vertex is outside the window: the best fit to the dots.
double fittedPhase(const Stipple& stipple, const std::vector<double>& dots) {
    double best = 0, bestCost = 0;
    for (double phase = 0; phase < stipple.period; phase += 0.125) {
        double cost = 0;
        for (const double d : dots) {
            const double off = std::min(offDash(stipple, d, phase), 2 * dotTolerance);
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

void judgeDotted(const Picture& picture, const Halves& expected, const model::ProjectedHalf& s,
                 Findings& findings) {
    static const Stipple stipple = modelStipple();
    const Point from = pointOf(s.from), to = pointOf(s.to);
    const double length = distance(from, to);
    if (length < stipple.period) {
        return;
    }
    const double ux = (to.x - from.x) / length, uy = (to.y - from.y) / length;
    const std::vector<LitPixel> lit = litAlong(picture, expected, s);
    std::vector<double> dots;  // the centre of each run of lit pixels, weighted by their brightness
    double extents = 0;        // added up over the runs
    for (std::size_t i = 0; i < lit.size();) {
        std::size_t j = i;
        double weighted = lit[i].along * lit[i].brightness, brightness = lit[i].brightness;
        while (j + 1 < lit.size() && lit[j + 1].along - lit[j].along <= 2.5) {
            ++j;
            weighted += lit[j].along * lit[j].brightness;
            brightness += lit[j].brightness;
        }
        dots.push_back(weighted / brightness);
        extents += lit[j].along - lit[i].along;
        i = j + 1;
    }
    // Smoothing spreads a dot by about a pixel along the line; a longer dash spreads further.
    const double meanLength =
        dots.empty() ? 0
                     : extents / static_cast<double>(dots.size()) * std::max(std::fabs(ux), std::fabs(uy));
    if (dots.size() >= 4 && meanLength > stipple.meanLength + dotSpread) {
        std::ostringstream detail;
        detail << "(" << meanLength << " pixels on average along the line, where the pattern lights "
               << stipple.meanLength << ")";
        findings.add(s.axis->name + std::string(": dots longer than the pattern's"), detail.str(), from);
    }
    // The pattern starts at the first vertex; elsewhere the phase is the dots' own.
    const double phase = s.startsAtFirstVertex || dots.empty() ? 0 : fittedPhase(stipple, dots);
    auto pointAt = [&](double along) { return Point{from.x + ux * along, from.y + uy * along}; };
    for (std::size_t i = 0; i < dots.size(); ++i) {
        const Point p = pointAt(dots[i]);
        if (offDash(stipple, dots[i], phase) > dotTolerance) {
            findings.add(s.axis->name + std::string(": lit between its dots"), at(p), p);
        }
        // Neighbours whose pixels all count: none hidden near a crossing.
        const auto clear = [&](double d) {
            return !nearCovering(expected, s, pointAt(d), crossingReach + 2);
        };
        if (i > 0 && clear(dots[i - 1]) && clear(dots[i]) &&
            offSpacing(stipple, dots[i - 1], dots[i]) > spacingTolerance) {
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
            const bool found = std::any_of(dots.begin(), dots.end(), [&](double d) {
                return std::fabs(d - along) <= dash.length / 2 + dotTolerance;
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
