// The comparison with the reference drawing and its report.
#include "harness/reference/comparison.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {
bool samePixel(Rgb a, Rgb b) { return a == b; }

// A smoothed line of width w lights the pixels whose squares it passes within w / 2 of, so a pixel
// can differ where the line's centre passes within w / 2 of its square; w is the model's width.
constexpr double lineReach = static_cast<double>(model::lineWidth) / 2;

// Whether the segment from a to b passes through the rectangle [x0, x1] × [y0, y1] (Liang-Barsky).
bool crosses(WindowPoint a, WindowPoint b, double x0, double y0, double x1, double y1) {
    // The segment is a + t (b - a), with t from 0 to 1; enter and leave bound the part of it
    // inside the edges handled so far.
    double enter = 0, leave = 1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    // One entry for each edge: left, right, top, bottom. For a = (0, 5), b = (10, 5) and the
    // rectangle [2, 4] × [0, 10], p is -10, 10, 0, 0 and q is -2, 4, 5, 5, so enter becomes 0.2,
    // leave 0.4, and the segment crosses.
    const double p[] = {-dx, dx, -dy, dy};
    const double q[] = {a.x - x0, x1 - a.x, a.y - y0, y1 - a.y};
    for (int i = 0; i < 4; ++i) {
        // A segment parallel to this edge has no crossing to compute, and dividing by p would be a
        // division by zero. It is either wholly outside (q < 0) or not limited by this edge at
        // all.
        if (p[i] == 0) {
            if (q[i] < 0) {
                return false;
            }
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0) {
            enter = std::max(enter, t);
        } else {
            leave = std::min(leave, t);
        }
    }
    // Equality counts, so a segment that only touches a corner crosses. A segment of no length
    // crosses when its point lies in the rectangle.
    return enter <= leave;
}

std::uint8_t dim(std::uint8_t channel) { return static_cast<std::uint8_t>(channel / 4); }
}  // namespace

PictureDifference differenceBetween(const Picture& actual, const Picture& reference) {
    PictureDifference d;
    // Pixels of unequal pictures cannot be paired, so the larger area and the larger extents stand
    // in: 100 x 50 against 80 x 60 gives a count of 5000 and a box of 100 x 60.
    if (actual.width != reference.width || actual.height != reference.height) {
        d.sameSize = false;
        d.count = std::max(actual.width * actual.height, reference.width * reference.height);
        d.right = std::max(actual.width, reference.width);
        d.bottom = std::max(actual.height, reference.height);
        return d;
    }
    // Left and top start past the last pixel so that the first difference pulls them in. One
    // differing pixel at (3, 7) ends as left 3, top 7, right 4, bottom 8.
    d.left = actual.width;
    d.top = actual.height;
    for (int y = 0; y < actual.height; ++y) {
        for (int x = 0; x < actual.width; ++x) {
            if (!samePixel(actual.at(x, y), reference.at(x, y))) {
                ++d.count;
                d.left = std::min(d.left, x);
                d.top = std::min(d.top, y);
                d.right = std::max(d.right, x + 1);
                d.bottom = std::max(d.bottom, y + 1);
            }
        }
    }
    // Without a difference the starting values would remain and leave a box turned inside out.
    if (d.count == 0) {
        d.left = d.top = 0;
    }
    return d;
}

std::string firstHalfCrossing(const PictureDifference& difference, const model::Values& values, int width,
                              int height) {
    for (const model::ProjectedHalf& half : model::projectHalves(values, width, height)) {
        // Right and bottom are exclusive, so they already lie on the far edges of the last pixels'
        // squares; the box is widened by the same reach on all four sides.
        if (half.visible &&
            crosses(half.from, half.to, difference.left - lineReach, difference.top - lineReach,
                    difference.right + lineReach, difference.bottom + lineReach)) {
            return half.axis->name;
        }
    }
    return "";
}

Picture differencePicture(const Picture& actual, const Picture& reference) {
    Picture picture = reference;
    // Pictures of different sizes yield the reference as it is, undimmed; the loop below needs one
    // index to mean the same pixel in both.
    if (actual.width != reference.width || actual.height != reference.height) {
        return picture;
    }
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        const Rgb a = actual.pixels[i], r = reference.pixels[i];
        // Equality has to be tested first: a pixel that is background in both pictures would
        // otherwise be marked magenta.
        if (samePixel(a, r)) {
            picture.pixels[i] = {dim(r.red), dim(r.green), dim(r.blue)};
        } else if (isBackground(r)) {
            picture.pixels[i] = {255, 0, 255};
        } else if (isBackground(a)) {
            picture.pixels[i] = {0, 255, 255};
        } else {
            picture.pixels[i] = {255, 255, 0};
        }
    }
    return picture;
}

std::string reportDifference(const std::string& pathPrefix, const Picture& actual, const Picture& reference,
                             const model::Values& values) {
    const PictureDifference d = differenceBetween(actual, reference);
    if (d.none()) {
        return "";
    }
    // The name is appended directly, so pathPrefix must bring its own separator. A failed write
    // does not stop the report; the text says so in place of the path.
    const auto saved = [&](const std::string& name, const Picture& picture) {
        const std::string path = pathPrefix + name + ".png";
        return writePng(path, picture) ? path : "(could not be written to " + path + ")";
    };
    std::ostringstream text;
    if (!d.sameSize) {
        text << "the picture is " << actual.width << " x " << actual.height << ", the reference "
             << reference.width << " x " << reference.height;
    } else {
        // The model is consulted only when the sizes agree, since it projects for one width and
        // height. The box is printed with inclusive ends, hence the - 1.
        const std::string half = firstHalfCrossing(d, values, actual.width, actual.height);
        text << d.count << " pixels differ from the reference drawing, within x " << d.left << " to "
             << d.right - 1 << ", y " << d.top << " to " << d.bottom - 1 << " ("
             << (half.empty() ? "no half-axis of the model crosses it" : "first crossed by " + half) << ")";
    }
    text << "\n  actual picture: " << saved("actual", actual)
         << "\n  reference drawing: " << saved("reference", reference)
         << "\n  difference (only actual lit magenta, only reference cyan, "
         << "both yellow): " << saved("difference", differencePicture(actual, reference));
    return text.str();
}
