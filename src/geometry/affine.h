// Affine transforms of space as POV-Ray writes them: a 4x4 matrix whose
// rows 0 to 2 hold the linear part and row 3 the translation, applied to a
// point as a row vector (p' = p * M), so that "first A, then B" is A * B.
#pragma once

#include <cmath>

#include "geometry/mesh.h"

namespace zem::geometry {

struct Affine {
    double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

inline constexpr Affine identity_affine{};

// The transform that does `first`, then `second`.
inline Affine then(const Affine& first, const Affine& second) {
    Affine product;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += first.m[r][k] * second.m[k][c];
            product.m[r][c] = sum;
        }
    }
    return product;
}

inline Vec3 apply(const Affine& a, Vec3 p) {
    return {p.x * a.m[0][0] + p.y * a.m[1][0] + p.z * a.m[2][0] + a.m[3][0],
            p.x * a.m[0][1] + p.y * a.m[1][1] + p.z * a.m[2][1] + a.m[3][1],
            p.x * a.m[0][2] + p.y * a.m[1][2] + p.z * a.m[2][2] + a.m[3][2]};
}

// A direction, which no translation moves.
inline Vec3 apply_to_direction(const Affine& a, Vec3 d) {
    return {d.x * a.m[0][0] + d.y * a.m[1][0] + d.z * a.m[2][0], d.x * a.m[0][1] + d.y * a.m[1][1] + d.z * a.m[2][1],
            d.x * a.m[0][2] + d.y * a.m[1][2] + d.z * a.m[2][2]};
}

// The determinant of the linear part: negative for a mirror, zero (or NaN)
// for a transform that flattens space.
inline double determinant(const Affine& a) {
    const auto& m = a.m;
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// The transform that undoes `a`; a transform whose determinant is 0 or not
// finite has none, and gives NaN everywhere.
Affine inverse(const Affine& a);

// The largest factor by which the transform stretches a length, the
// largest singular value of its linear part: what a distance in the
// object's own units becomes at most. NaN for a transform that is not
// finite.
double largest_stretch(const Affine& a);

// The mesh carried by the transform: its points, its normals by the
// inverse transpose, and its triangles turned where the transform mirrors,
// so that a closed mesh still faces outward. A transform that flattens
// space gives an empty mesh.
Mesh transformed(const Mesh& mesh, const Affine& a);

}  // namespace zem::geometry
