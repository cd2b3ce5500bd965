// Projection and camera matrices written out from their definitions, in double precision and
// column-major order, for comparison with what the GL context holds.
#pragma once

#include <array>

using Matrix4 = std::array<double, 16>;

Matrix4 perspective(double fieldOfViewDegrees, double aspect, double near, double far);
Matrix4 lookAt(double eyeX, double eyeY, double eyeZ, double centreX, double centreY, double centreZ,
               double upX, double upY, double upZ);

Matrix4 identity();
Matrix4 multiply(const Matrix4& a, const Matrix4& b);  // a · b
// A right-handed rotation by `degrees` about coordinate axis `axis` (0 x, 1 y, 2 z).
Matrix4 rotation(int axis, double degrees);
Matrix4 translation(double x, double y, double z);
// m · (x, y, z, w)
std::array<double, 4> transform(const Matrix4& m, const std::array<double, 4>& v);

struct WindowPoint {
    double x, y;  // pixels, from the window's top-left corner
};
