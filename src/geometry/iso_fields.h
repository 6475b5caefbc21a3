// The fields of POV-Ray 3.7's shapes that are given by a function of space,
// for the iso-surface mesher (iso_surface.h): negative inside, as the
// mesher takes them. Each function allocates what its field holds and
// keeps no other state; the fields may be called from many threads.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "geometry/affine.h"
#include "geometry/csg.h"
#include "geometry/iso_surface.h"

namespace zem::geometry {

// POV-Ray's quadric A x² + B y² + C z² + D xy + E xz + F yz + G x + H y +
// I z + J (squared <A, B, C>, mixed <D, E, F>, linear <G, H, I>,
// constant J), inside where negative; its exact gradient.
IsoField quadric_field(Vec3 squared, Vec3 mixed, Vec3 linear, double constant);

// The box around the quadric's solid where that solid is bounded (an
// ellipsoid: the quadratic part positive definite and some point inside);
// nothing for an unbounded or empty one.
std::optional<Box> quadric_bounds(Vec3 squared, Vec3 mixed, Vec3 linear, double constant);

// POV-Ray's poly of order n: Σ c · x^i y^j z^k over i + j + k <= n, its
// coefficients in POV-Ray's order, the exponents (i, j, k) in descending
// lexicographic order from (n, 0, 0) to (0, 0, 0); inside where negative.
// The order must be from 2 to most_poly_order and the coefficients
// (n + 1)(n + 2)(n + 3)/6; poly_refusal tells why not.
inline constexpr int most_poly_order = 35;
std::size_t poly_term_count(int order);
// Why a poly cannot be made a field: an order out of range, a count of
// coefficients that does not match it; empty when it can.
std::string poly_refusal(int order, std::size_t coefficients);
IsoField poly_field(int order, std::span<const double> coefficients);

// A blob's component: a sphere (first == second) or a cylinder with
// hemispherical ends from `first` to `second`, of `radius` and `strength`,
// in its own frame, which `transform` takes into the blob's.
struct BlobComponent {
    Vec3 first, second;
    double radius = 0, strength = 0;
    Affine transform;
};

// POV-Ray's blob: threshold - Σ strength (1 - (d/r)²)² over the components
// whose d < r, d the distance (in the component's frame) to its centre or
// its axis segment; inside where the sum passes the threshold. The field
// looks at the components near a point alone, through a grid of their
// boxes, so that a blob of many components costs what its neighbourhoods
// cost. Components of radius not above 0, or of values that are not
// finite, are left out, and so are those whose transform cannot be undone.
IsoField blob_field(std::span<const BlobComponent> components, double threshold);

// The box around the blob's solid: the union of the boxes of the positive
// components' spheres (or capsules) of influence; empty for none.
Box blob_bounds(std::span<const BlobComponent> components);

}  // namespace zem::geometry
