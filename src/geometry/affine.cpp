#include "geometry/affine.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace zem::geometry {

double largest_stretch(const Affine& a) {
    // The largest eigenvalue of the symmetric MᵀM, by power iteration from a
    // start that no axis-aligned transform leaves orthogonal to its largest
    // direction; its square root.
    double s[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) s[r][c] = a.m[r][0] * a.m[c][0] + a.m[r][1] * a.m[c][1] + a.m[r][2] * a.m[c][2];
    Vec3 v{0.577350269189626, 0.577350269189626, 0.577350269189626};
    double eigenvalue = 0;
    for (int step = 0; step < 64; ++step) {
        const Vec3 w{s[0][0] * v.x + s[0][1] * v.y + s[0][2] * v.z, s[1][0] * v.x + s[1][1] * v.y + s[1][2] * v.z,
                     s[2][0] * v.x + s[2][1] * v.y + s[2][2] * v.z};
        const double l = length(w);
        if (!(l > 0)) return l == 0 ? 0 : l;  // flat, or NaN
        const double change = std::abs(l - eigenvalue);
        eigenvalue = l;
        v = w / l;
        if (change <= 1e-12 * l) break;
    }
    return std::sqrt(eigenvalue);
}

Affine inverse(const Affine& a) {
    const auto& m = a.m;
    const double det = determinant(a);
    Affine result;
    if (!(std::abs(det) > 0) || !std::isfinite(det)) {
        for (auto& row : result.m) std::fill(std::begin(row), std::end(row), std::nan(""));
        return result;
    }
    // The linear part's inverse is its adjugate over the determinant; the
    // translation is carried back through it.
    const double inv[3][3] = {
        {(m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det, (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det,
         (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det},
        {(m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det, (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det,
         (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det},
        {(m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det, (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det,
         (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det},
    };
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) result.m[r][c] = inv[r][c];
        result.m[r][3] = 0;
    }
    for (int c = 0; c < 3; ++c) result.m[3][c] = -(m[3][0] * inv[0][c] + m[3][1] * inv[1][c] + m[3][2] * inv[2][c]);
    result.m[3][3] = 1;
    return result;
}

Mesh transformed(const Mesh& mesh, const Affine& a) {
    const double det = determinant(a);
    if (!(std::abs(det) > 0) || !std::isfinite(det)) return {};
    // The inverse transpose of the linear part, up to the determinant's
    // factor, which normalizing takes away: the cofactors.
    const auto& m = a.m;
    const double cofactor[3][3] = {
        {m[1][1] * m[2][2] - m[1][2] * m[2][1], m[1][2] * m[2][0] - m[1][0] * m[2][2],
         m[1][0] * m[2][1] - m[1][1] * m[2][0]},
        {m[0][2] * m[2][1] - m[0][1] * m[2][2], m[0][0] * m[2][2] - m[0][2] * m[2][0],
         m[0][1] * m[2][0] - m[0][0] * m[2][1]},
        {m[0][1] * m[1][2] - m[0][2] * m[1][1], m[0][2] * m[1][0] - m[0][0] * m[1][2],
         m[0][0] * m[1][1] - m[0][1] * m[1][0]},
    };
    Mesh out = mesh;
    for (Vec3& p : out.positions) p = apply(a, p);
    const double sign = det > 0 ? 1 : -1;
    for (Vec3& n : out.normals) {
        // As a row vector, n' = n * cofactor, which is n * (M⁻¹)ᵀ up to the
        // determinant: the normal of the carried surface.
        const Vec3 carried{n.x * cofactor[0][0] + n.y * cofactor[1][0] + n.z * cofactor[2][0],
                           n.x * cofactor[0][1] + n.y * cofactor[1][1] + n.z * cofactor[2][1],
                           n.x * cofactor[0][2] + n.y * cofactor[1][2] + n.z * cofactor[2][2]};
        n = normalized(carried * sign);
    }
    if (det < 0) {
        for (std::size_t t = 0; t + 2 < out.indices.size(); t += 3) std::swap(out.indices[t + 1], out.indices[t + 2]);
    }
    return out;
}

}  // namespace zem::geometry
