/*
 * Turns quadrics, polynomials and blobs into fields that are evaluated point by point, and
 * computes boxes for the quadric and the blob. The builders do their preparation once and leave
 * the results in closures that own what they read, so the caller's spans may go away afterwards.
 * Quadrics and polynomials supply a value and a gradient, while blobs supply a value alone. For a
 * blob, unusable components are dropped first, the rest are sorted into a grid of cells, and a
 * query then reads the list of the single cell that holds its point.
 */
#include "geometry/iso_fields.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace zem::geometry {

namespace {

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The inverse of a symmetric 3x3 matrix, false where it has none.
bool inverted(const double m[3][3], double out[3][3]) {
    // Expanded along the first row. The negated test below also turns away a determinant that is
    // not a number, and out is left unwritten on failure.
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (!(std::abs(det) > 0) || !std::isfinite(det)) return false;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // Taking the indices cyclically gives each cofactor its sign without a separate factor
            // of -1, and swapping r and c here makes the transpose that the inverse needs.
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            out[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
        }
    return true;
}

}  // namespace

// Squares take their factors from s, the products xy, xz and yz from m.x, m.y and m.z, and the
// linear terms from l. The gradient must keep the same pairing: m.y, for instance, belongs to x
// and z.
IsoField quadric_field(Vec3 s, Vec3 m, Vec3 l, double j) {
    IsoField field;
    field.value = [=](Vec3 p) {
        return s.x * p.x * p.x + s.y * p.y * p.y + s.z * p.z * p.z + m.x * p.x * p.y + m.y * p.x * p.z +
               m.z * p.y * p.z + l.x * p.x + l.y * p.y + l.z * p.z + j;
    };
    field.gradient = [=](Vec3 p) {
        return Vec3{2 * s.x * p.x + m.x * p.y + m.y * p.z + l.x, 2 * s.y * p.y + m.x * p.x + m.z * p.z + l.y,
                    2 * s.z * p.z + m.y * p.x + m.z * p.y + l.z};
    };
    return field;
}

// The box of the ellipsoid where the quadric is at most 0, or nullopt where that set is no
// ellipsoid with an inside. For s = (4, 1, 1), l = (-8, 0, 0) and m and j zero, the centre is (1,
// 0, 0) and the value there -4, so the half sizes are 1, 2 and 2 and x runs from 0 to 2.
std::optional<Box> quadric_bounds(Vec3 s, Vec3 m, Vec3 l, double j) {
    if (!finite(s) || !finite(m) || !finite(l) || !std::isfinite(j)) return std::nullopt;
    // Mixed factors are halved because each appears twice in the product p·q·p, once on either
    // side of the diagonal.
    const double q[3][3] = {{s.x, m.x / 2, m.y / 2}, {m.x / 2, s.y, m.z / 2}, {m.y / 2, m.z / 2, s.z}};
    // Positive definite: the leading minors above 0 (Sylvester).
    const double minor2 = q[0][0] * q[1][1] - q[0][1] * q[1][0];
    double inv[3][3];
    // The third minor is the determinant. With minor2 above 0, inv[2][2] = minor2 / det is
    // positive just when the determinant is. The order matters too: inv is read only after
    // inverted has filled it.
    if (!(q[0][0] > 0 && minor2 > 0) || !inverted(q, inv) || !(inv[0][0] > 0 && inv[1][1] > 0 && inv[2][2] > 0))
        return std::nullopt;
    const double lv[3] = {l.x, l.y, l.z};
    double centre[3], k = j;
    for (int r = 0; r < 3; ++r) {
        // The gradient 2qp + l vanishes at the centre, which gives centre = -inv·l / 2.
        centre[r] = 0;
        for (int c = 0; c < 3; ++c) centre[r] -= inv[r][c] * lv[c] / 2;
    }
    for (int r = 0; r < 3; ++r) k += lv[r] * centre[r] / 2;  // the value at the centre
    // The centre holds the smallest value. At 0 the surface shrinks to a point and above 0 there
    // is none, and the roots below need -k positive.
    if (!(k < 0)) return std::nullopt;
    const Vec3 c{centre[0], centre[1], centre[2]};
    // Along an axis the ellipsoid reaches sqrt(-k · inv[a][a]) from its centre, tilted or not, so
    // mixed terms need no rotation into principal axes.
    const Vec3 half{std::sqrt(-k * inv[0][0]), std::sqrt(-k * inv[1][1]), std::sqrt(-k * inv[2][2])};
    if (!finite(c) || !finite(half)) return std::nullopt;
    return Box{c - half, c + half};
}

// The number of products of powers of x, y and z with total degree up to the order: 3·4·5 / 6 = 10
// for order 2. A negative order counts as 0, which has the constant alone.
std::size_t poly_term_count(int order) {
    const auto n = static_cast<std::size_t>(std::max(order, 0));
    return (n + 1) * (n + 2) * (n + 3) / 6;
}

// An empty result means the polynomial is accepted. The order is checked first, so the count is
// compared only for an order in range.
std::string poly_refusal(int order, std::size_t coefficients) {
    if (order < 2 || order > most_poly_order)
        return "order " + std::to_string(order) + ", where POV-Ray takes 2 to " + std::to_string(most_poly_order);
    if (coefficients != poly_term_count(order))
        return std::to_string(coefficients) + " coefficients, where order " + std::to_string(order) + " has " +
               std::to_string(poly_term_count(order));
    return {};
}

// Coefficients come with the power of x falling slowest, then y, then z. Order 2 reads x², xy, xz,
// x, y², yz, y, z², z, 1. Missing coefficients count as zero and surplus ones are ignored.
IsoField poly_field(int order, std::span<const double> coefficients) {
    struct Term {
        double c;
        int i, j, k;
    };
    auto terms = std::make_shared<std::vector<Term>>();
    // The clamp keeps exponents within the fixed arrays of powers, whatever order is passed.
    const int n = std::clamp(order, 0, most_poly_order);
    std::size_t at = 0;
    // The position advances for zero coefficients too, since it alone ties a coefficient to its
    // exponents. Zero terms are left out to spare work in each evaluation.
    for (int i = n; i >= 0; --i)
        for (int j = n - i; j >= 0; --j)
            for (int k = n - i - j; k >= 0; --k, ++at)
                if (at < coefficients.size() && coefficients[at] != 0) terms->push_back({coefficients[at], i, j, k});
    IsoField field;
    // Powers from 0 to n of each coordinate, then the terms.
    const auto powers = [n](Vec3 p, double(&px)[most_poly_order + 1], double(&py)[most_poly_order + 1],
                            double(&pz)[most_poly_order + 1]) {
        px[0] = py[0] = pz[0] = 1;
        for (int e = 1; e <= n; ++e) {
            px[e] = px[e - 1] * p.x;
            py[e] = py[e - 1] * p.y;
            pz[e] = pz[e - 1] * p.z;
        }
    };
    field.value = [terms, powers](Vec3 p) {
        double px[most_poly_order + 1], py[most_poly_order + 1], pz[most_poly_order + 1];
        powers(p, px, py, pz);
        double sum = 0;
        for (const Term& t : *terms) sum += t.c * px[t.i] * py[t.j] * pz[t.k];
        return sum;
    };
    field.gradient = [terms, powers](Vec3 p) {
        double px[most_poly_order + 1], py[most_poly_order + 1], pz[most_poly_order + 1];
        powers(p, px, py, pz);
        Vec3 g;
        for (const Term& t : *terms) {
            // A term without x has no derivative in x, and the test also keeps the index t.i - 1
            // from going below 0. The same holds for y and z.
            if (t.i > 0) g.x += t.c * t.i * px[t.i - 1] * py[t.j] * pz[t.k];
            if (t.j > 0) g.y += t.c * t.j * px[t.i] * py[t.j - 1] * pz[t.k];
            if (t.k > 0) g.z += t.c * t.k * px[t.i] * py[t.j] * pz[t.k - 1];
        }
        return g;
    };
    // Grows with the terms kept, not with the order: ten nonzero terms give 3.5.
    field.cost = 1 + static_cast<double>(terms->size()) / 4;
    return field;
}

namespace {

// A component made ready for evaluation: a segment from first along axis, with squares computed
// ahead. An axis_squared of 0 stands for a sphere about first.
struct Element {
    Affine to_own;  // the blob's frame into the component's
    Vec3 first, axis;
    double axis_squared = 0, radius_squared = 0, strength = 0;
};

// The determinant matters because blob_field inverts the transform.
bool is_finite_nonsingular(const Affine& a) {
    for (const auto& row : a.m)
        for (const double v : row)
            if (!std::isfinite(v)) return false;
    const double d = determinant(a);
    return std::isfinite(d) && d != 0;
}

// The box of a component's capsule of influence, in the blob's frame.
Box component_box(const BlobComponent& c) {
    const Vec3 r{c.radius, c.radius, c.radius};
    const Vec3 lo{std::min(c.first.x, c.second.x), std::min(c.first.y, c.second.y), std::min(c.first.z, c.second.z)};
    const Vec3 hi{std::max(c.first.x, c.second.x), std::max(c.first.y, c.second.y), std::max(c.first.z, c.second.z)};
    Box box;
    // Bits 0, 1 and 2 of corner choose the high side in x, y and z. An affine map keeps the
    // capsule within the hull of the eight mapped corners, so their box holds it even when rotated
    // or sheared.
    for (int corner = 0; corner < 8; ++corner) {
        const Vec3 p{corner & 1 ? hi.x + r.x : lo.x - r.x, corner & 2 ? hi.y + r.y : lo.y - r.y,
                     corner & 4 ? hi.z + r.z : lo.z - r.z};
        const Vec3 q = apply(c.transform, p);
        box.min = {std::min(box.min.x, q.x), std::min(box.min.y, q.y), std::min(box.min.z, q.z)};
        box.max = {std::max(box.max.x, q.x), std::max(box.max.y, q.y), std::max(box.max.z, q.z)};
    }
    return box;
}

// Negative strengths pass, as they carve into the blob. A strength of 0 would only fill the lists
// without changing the density.
bool usable(const BlobComponent& c) {
    return finite(c.first) && finite(c.second) && std::isfinite(c.radius) && c.radius > 0 &&
           std::isfinite(c.strength) && c.strength != 0 && is_finite_nonsingular(c.transform);
}

}  // namespace

// Negative components are left out because they only lower the density: with a threshold above 0,
// it can be reached only within reach of a positive one.
Box blob_bounds(std::span<const BlobComponent> components) {
    Box box;
    for (const BlobComponent& c : components)
        if (usable(c) && c.strength > 0) box = united(box, component_box(c));
    return box;
}

IsoField blob_field(std::span<const BlobComponent> components, double threshold) {
    // The components, and a grid over their boxes: each cell lists those
    // whose box meets it.
    struct Index {
        // Members are indices into elements. Those of cell c stand from starts[c] up to, but not
        // including, starts[c + 1].
        std::vector<Element> elements;
        Box box;
        int cells[3] = {1, 1, 1};
        Vec3 cell{1, 1, 1};
        std::vector<std::uint32_t> starts, members;
    };
    auto index = std::make_shared<Index>();
    std::vector<Box> boxes;
    for (const BlobComponent& c : components) {
        if (!usable(c)) continue;
        Element e;
        e.to_own = inverse(c.transform);
        e.first = c.first;
        e.axis = c.second - c.first;
        e.axis_squared = dot(e.axis, e.axis);
        e.radius_squared = c.radius * c.radius;
        e.strength = c.strength;
        // Finite inputs can still overflow when squared, and a tiny radius can square to 0, by
        // which the evaluation would divide.
        if (!std::isfinite(e.axis_squared) || !std::isfinite(e.radius_squared) || !(e.radius_squared > 0)) continue;
        const Box b = component_box(c);
        if (!finite(b.min) || !finite(b.max)) continue;
        // Elements and boxes must grow together, since the lists below use one index for both.
        index->elements.push_back(e);
        boxes.push_back(b);
        // Negative components widen this box as well, unlike in blob_bounds, since the field must
        // count them wherever they reach.
        index->box = united(index->box, b);
    }
    const std::size_t count = index->elements.size();
    if (count > 0) {
        // About one cell a component, fewer while the lists would pass
        // most_entries (components that each span much of the blob).
        constexpr double most_entries = 1 << 24;
        const Vec3 extent = index->box.max - index->box.min;
        // Cells along the longest side, with the other sides in proportion. Ten components over an
        // extent of 6 by 4 by 2 give about 2.15, hence 3, 2 and 1 cells, each 2 wide.
        double across = std::cbrt(static_cast<double>(count));
        for (;;) {
            const double largest = std::max({extent.x, extent.y, extent.z});
            double entries = 0;
            for (int a = 0; a < 3; ++a) {
                const double e = a == 0 ? extent.x : a == 1 ? extent.y : extent.z;
                index->cells[a] =
                    largest > 0 ? std::clamp(static_cast<int>(std::ceil(across * e / largest)), 1, 1024) : 1;
            }
            index->cell = {extent.x / index->cells[0], extent.y / index->cells[1], extent.z / index->cells[2]};
            for (const Box& b : boxes) {
                double span = 1;
                for (int a = 0; a < 3; ++a) {
                    const double lo = a == 0   ? b.min.x - index->box.min.x
                                      : a == 1 ? b.min.y - index->box.min.y
                                               : b.min.z - index->box.min.z;
                    const double hi = a == 0   ? b.max.x - index->box.min.x
                                      : a == 1 ? b.max.y - index->box.min.y
                                               : b.max.z - index->box.min.z;
                    const double size = a == 0 ? index->cell.x : a == 1 ? index->cell.y : index->cell.z;
                    // The count errs high: a box ending on the grid's upper face is charged one
                    // cell beyond it, while cell_of clamps it back. A flat side has cells of size
                    // 0 and counts as one.
                    span *= size > 0 ? std::floor(hi / size) - std::floor(lo / size) + 1 : 1;
                }
                entries += span;
            }
            if (entries <= most_entries || across <= 1) break;
            // Halving ends at 1 at the latest, where the grid is a single cell listing each
            // element once.
            across = std::max(1.0, across / 2);
        }
        // The clamp puts a point on the upper face into the last cell rather than one past it.
        const auto cell_of = [&](double v, double low, double size, int n) {
            if (!(size > 0)) return 0;
            return static_cast<int>(std::clamp(std::floor((v - low) / size), 0.0, static_cast<double>(n - 1)));
        };
        const std::size_t cells = std::size_t(index->cells[0]) * index->cells[1] * index->cells[2];
        std::vector<std::uint32_t> counts(cells + 1, 0);
        const auto each_cell = [&](const Box& b, auto&& visit) {
            const int x0 = cell_of(b.min.x, index->box.min.x, index->cell.x, index->cells[0]);
            const int x1 = cell_of(b.max.x, index->box.min.x, index->cell.x, index->cells[0]);
            const int y0 = cell_of(b.min.y, index->box.min.y, index->cell.y, index->cells[1]);
            const int y1 = cell_of(b.max.y, index->box.min.y, index->cell.y, index->cells[1]);
            const int z0 = cell_of(b.min.z, index->box.min.z, index->cell.z, index->cells[2]);
            const int z1 = cell_of(b.max.z, index->box.min.z, index->cell.z, index->cells[2]);
            for (int z = z0; z <= z1; ++z)
                for (int y = y0; y <= y1; ++y)
                    for (int x = x0; x <= x1; ++x) visit((std::size_t(z) * index->cells[1] + y) * index->cells[0] + x);
        };
        // Counts are stored one place up so that the running sum turns them into starts: cells
        // with 2, 0 and 1 members give 0, 2, 0, 1 and then 0, 2, 2, 3.
        for (const Box& b : boxes) each_cell(b, [&](std::size_t c) { ++counts[c + 1]; });
        for (std::size_t c = 0; c < cells; ++c) counts[c + 1] += counts[c];
        // Copied before the filling below, which uses counts as write positions and moves each
        // start to the end of its list.
        index->starts = counts;
        index->members.resize(counts[cells]);
        for (std::uint32_t e = 0; e < count; ++e)
            each_cell(boxes[e], [&](std::size_t c) { index->members[counts[c]++] = e; });
    }
    IsoField field;
    field.value = [index, threshold](Vec3 p) {
        const Index& ix = *index;
        // Outside the common box no component reaches, so the density is 0. An empty index leaves
        // here too, before starts is read.
        if (ix.elements.empty() || p.x < ix.box.min.x || p.y < ix.box.min.y || p.z < ix.box.min.z ||
            p.x > ix.box.max.x || p.y > ix.box.max.y || p.z > ix.box.max.z)
            return threshold;
        // Must round and clamp just as cell_of does. A point inside a component's box then lands
        // in a cell that lists the component.
        const auto at = [](double v, double low, double size, int n) {
            if (!(size > 0)) return 0;
            return static_cast<int>(std::clamp(std::floor((v - low) / size), 0.0, static_cast<double>(n - 1)));
        };
        const std::size_t c = (std::size_t(at(p.z, ix.box.min.z, ix.cell.z, ix.cells[2])) * ix.cells[1] +
                               at(p.y, ix.box.min.y, ix.cell.y, ix.cells[1])) *
                                  ix.cells[0] +
                              at(p.x, ix.box.min.x, ix.cell.x, ix.cells[0]);
        double density = 0;
        for (std::uint32_t m = ix.starts[c]; m < ix.starts[c + 1]; ++m) {
            const Element& e = ix.elements[ix.members[m]];
            const Vec3 q = apply(e.to_own, p) - e.first;
            // The nearest point of the segment, as a fraction of the axis from first. Clamping
            // rounds the ends of the capsule.
            double t = e.axis_squared > 0 ? std::clamp(dot(q, e.axis) / e.axis_squared, 0.0, 1.0) : 0;
            const Vec3 d = q - e.axis * t;
            const double s = dot(d, d) / e.radius_squared;
            // Distance is measured in the component's own frame, so a scaled transform stretches
            // its reach. At half the radius s is 0.25 and the share 0.75² = 0.5625 of the
            // strength. Value and slope both fall to 0 at the radius, so leaving the sum makes no
            // step.
            if (s < 1) density += e.strength * (1 - s) * (1 - s);
        }
        return threshold - density;
    };
    const std::size_t cells = index->starts.empty() ? 1 : index->starts.size() - 1;
    // Four for each member of an average cell: 12 entries over 6 cells give 9. Without elements
    // the cell count is taken as 1, which avoids dividing by 0 and gives a cost of 1.
    field.cost = 1 + 4 * static_cast<double>(index->members.size()) / static_cast<double>(cells);
    return field;
}

}  // namespace zem::geometry
