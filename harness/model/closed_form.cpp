// The perspective frustum and the look-at camera from their textbook definitions.
#include "harness/model/closed_form.h"

#include <cmath>

Matrix4 perspective(double fieldOfViewDegrees, double aspect, double near, double far) {
    const double pi = 3.14159265358979323846;
    // The tangent is of half the field of view, hence 360 rather than 180: 90 degrees gives tan
    // 45° = 1, so f = 1.
    const double f = 1.0 / std::tan(fieldOfViewDegrees * pi / 360.0);
    Matrix4 m{};
    m[0] = f / aspect;
    m[5] = f;
    m[10] = (far + near) / (near - far);
    // Puts -z into w, so the later divide by w shrinks distant points. With near 1 and far 3,
    // m[10] is -2 and m[14] is -3: z = -1 lands at depth -1, and z = -3 at 3 / 3 = 1.
    m[11] = -1.0;
    m[14] = 2.0 * far * near / (near - far);
    return m;
}

namespace {
struct Vec3 {
    double x, y, z;
};
Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// A zero-length vector divides by zero and gives no usable direction, so callers must pass a
// nonzero one.
Vec3 normalised(Vec3 v) {
    const double length = std::sqrt(dot(v, v));
    return {v.x / length, v.y / length, v.z / length};
}
}  // namespace

Matrix4 lookAt(double eyeX, double eyeY, double eyeZ, double centreX, double centreY, double centreZ,
               double upX, double upY, double upZ) {
    const Vec3 eye{eyeX, eyeY, eyeZ};
    const Vec3 forward = normalised({centreX - eyeX, centreY - eyeY, centreZ - eyeZ});
    // Needs an up direction that is not parallel to forward; otherwise the cross product is zero
    // and has no direction to normalise.
    const Vec3 side = normalised(cross(forward, {upX, upY, upZ}));
    // Needs no normalising, since side and forward are already perpendicular unit vectors.
    const Vec3 up = cross(side, forward);
    // Rows side, up, -forward; translation moves the eye to the origin. Laid out column by column.
    // clang-format off
    return {side.x,          up.x,          -forward.x,       0,
            side.y,          up.y,          -forward.y,       0,
            side.z,          up.z,          -forward.z,       0,
            -dot(side, eye), -dot(up, eye), dot(forward, eye), 1};
    // clang-format on
}

Matrix4 identity() {
    Matrix4 m{};
    m[0] = m[5] = m[10] = m[15] = 1;
    return m;
}

Matrix4 multiply(const Matrix4& a, const Matrix4& b) {
    Matrix4 m{};
    for (std::size_t col = 0; col < 4; ++col) {
        for (std::size_t row = 0; row < 4; ++row) {
            for (std::size_t k = 0; k < 4; ++k) {
                // Element (row, col) is at col * 4 + row. The sum builds on the zeros m starts
                // with, and b acts on a vector before a does.
                m[col * 4 + row] += a[k * 4 + row] * b[col * 4 + k];
            }
        }
    }
    return m;
}

Matrix4 rotation(int axis, double degrees) {
    const double pi = 3.14159265358979323846;
    const double c = std::cos(degrees * pi / 180.0), s = std::sin(degrees * pi / 180.0);
    // The two axes that turn into each other, in cyclic order: axis 0 gives 1 and 2, axis 1 gives
    // 2 and 0, axis 2 gives 0 and 1. This order keeps the turn right-handed about each axis.
    const auto i = static_cast<std::size_t>((axis + 1) % 3), j = static_cast<std::size_t>((axis + 2) % 3);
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

std::array<double, 4> transform(const Matrix4& m, const std::array<double, 4>& v) {
    std::array<double, 4> r{};
    for (std::size_t row = 0; row < 4; ++row) {
        for (std::size_t col = 0; col < 4; ++col) {
            r[row] += m[col * 4 + row] * v[col];
        }
    }
    return r;
}
