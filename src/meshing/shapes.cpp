/*
 * Turns one shape of the scene model into a triangle mesh in its own frame, and answers questions
 * about its kind that need no mesh. Both the size and the mesh come from visiting the shape's
 * variant: one visitor measures a bounding diagonal, and its result times the caller's tolerance
 * becomes the absolute error handed to the second visitor, which calls the matching geometry
 * tessellator. Kinds without an overload fall through to a template that reports size 0 or no
 * mesh. Nothing is kept between calls.
 */
#include "meshing/shapes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

#include "geometry/tessellate.h"

namespace zem::meshing {

namespace {

using geometry::Vec2;
using geometry::Vec3;

// The diagonal of the box around these points.
struct Bounds {
    // Starts inside out, low at plus infinity and high at minus infinity, so that the first point
    // added replaces both corners.
    Vec3 low{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
             std::numeric_limits<double>::infinity()};
    Vec3 high{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
              -std::numeric_limits<double>::infinity()};

    void add(Vec3 p) {
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    // A ball of this radius around the point.
    void add(Vec3 p, double radius) {
        const double r = std::abs(radius);
        add(p - Vec3{r, r, r});
        add(p + Vec3{r, r, r});
    }
    // With no point added, high.x is still below low.x, and the test gives 0 where the subtraction
    // would give an infinite length.
    double diagonal() const { return high.x >= low.x ? geometry::length(high - low) : 0; }
};

std::vector<Vec2> points_of(const std::vector<model::Point2>& points) {
    std::vector<Vec2> result;
    result.reserve(points.size());
    for (const model::Point2& p : points) result.push_back({p.x, p.y});
    return result;
}

// The measure for each kind, in closed form where the box is simple and through Bounds elsewhere.
// It sets the scale of the meshing error, so a larger result means a coarser mesh.
struct SizeOf {
    double operator()(const model::Sphere& s) const { return 2 * std::sqrt(3.0) * std::abs(s.radius); }
    double operator()(const model::Box& b) const { return geometry::length(b.corner2 - b.corner1); }
    // Each end disc is covered by a ball of its radius, which holds it whatever the axis
    // direction, so the box may be larger than the tightest one. Radius 1 at both ends and an axis
    // from (0,0,0) to (0,2,0) gives a 2 by 4 by 2 box and a diagonal of about 4.9.
    double operator()(const model::Cone& c) const {
        Bounds bounds;
        bounds.add(c.base, c.base_radius);
        bounds.add(c.cap, c.cap_radius);
        return bounds.diagonal();
    }
    double operator()(const model::Cylinder& c) const {
        Bounds bounds;
        bounds.add(c.base, c.radius);
        bounds.add(c.cap, c.radius);
        return bounds.diagonal();
    }
    // The ring lies flat: its box is `across` wide in two directions and twice the minor radius in
    // the third. Major 3 and minor 1 give across 8 and sqrt(128 + 4), about 11.5.
    double operator()(const model::Torus& t) const {
        const double across = 2 * (std::abs(t.major) + std::abs(t.minor));
        return std::sqrt(2 * across * across + 4 * t.minor * t.minor);
    }
    // Holds for every normal: the box's sides change as the disc tilts, but their squares always
    // sum to 8 times the squared radius. The hole does not change the outer extent.
    double operator()(const model::Disc& d) const { return 2 * std::sqrt(2.0) * std::abs(d.radius); }
    double operator()(const model::Triangle& t) const {
        Bounds bounds;
        for (const Vec3& c : t.corners) bounds.add(c);
        return bounds.diagonal();
    }
    double operator()(const model::SmoothTriangle& t) const {
        Bounds bounds;
        for (const Vec3& c : t.corners) bounds.add(c);
        return bounds.diagonal();
    }
    // The box is the cube from -1 to 1 on each axis, whatever the two exponents are.
    double operator()(const model::Superellipsoid&) const { return 2 * std::sqrt(3.0); }
    double operator()(const model::Lathe& l) const { return revolved(l.points); }
    double operator()(const model::Sor& s) const { return revolved(s.points); }
    double operator()(const model::Prism& p) const {
        Bounds bounds;
        const double scale = std::max(std::abs(p.height1), std::abs(p.height2));
        for (const model::Point2& q : p.points) {
            // A conic sweep's outline grows with the height, to its highest.
            const double grow = p.sweep == 1 ? scale : 1;
            // The larger growth is applied at both heights, so the box is never too small. With
            // heights 1 and 3, an outline x of 2 counts as 6 at both.
            bounds.add({q.x * grow, p.height1, q.y * grow});
            bounds.add({q.x * grow, p.height2, q.y * grow});
        }
        return bounds.diagonal();
    }
    double operator()(const model::BicubicPatch& b) const {
        // The surface lies within the hull of its control points.
        Bounds bounds;
        for (const Vec3& p : b.points) bounds.add(p);
        return bounds.diagonal();
    }
    double operator()(const model::Polygon& p) const {
        Bounds bounds;
        for (const model::Point2& q : p.points) bounds.add({q.x, q.y, 0});
        return bounds.diagonal();
    }
    // A plain overload wins over a template on an equal match, so this takes only the kinds not
    // listed above. A new kind without an overload still compiles and measures 0.
    template <class Other>
    double operator()(const Other&) const {
        return 0;
    }

    // The box of a curve (radius, height) turned about the y axis.
    static double revolved(const std::vector<model::Point2>& points) {
        Bounds bounds;
        for (const model::Point2& q : points) bounds.add({0, q.y, 0}, q.x);
        return bounds.diagonal();
    }
};

// The mesh for each kind. `error` is an absolute distance in the shape's own units, already scaled
// by its size; `open` reaches only the kinds that takes_open names, and the two lists must agree.
struct Tessellate {
    bool open;
    double error;

    std::optional<geometry::Mesh> operator()(const model::Sphere& s) const {
        return geometry::sphere(s.centre, s.radius, error);
    }
    std::optional<geometry::Mesh> operator()(const model::Box& b) const {
        return geometry::box(b.corner1, b.corner2, error);
    }
    std::optional<geometry::Mesh> operator()(const model::Cone& c) const {
        return geometry::cone(c.base, c.base_radius, c.cap, c.cap_radius, open, error);
    }
    std::optional<geometry::Mesh> operator()(const model::Cylinder& c) const {
        return geometry::cylinder(c.base, c.cap, c.radius, open, error);
    }
    std::optional<geometry::Mesh> operator()(const model::Torus& t) const {
        return geometry::torus(t.major, t.minor, error);
    }
    std::optional<geometry::Mesh> operator()(const model::Disc& d) const {
        return geometry::disc(d.centre, d.normal, d.radius, d.hole_radius, error);
    }
    std::optional<geometry::Mesh> operator()(const model::Triangle& t) const {
        return geometry::triangle(t.corners[0], t.corners[1], t.corners[2], error);
    }
    std::optional<geometry::Mesh> operator()(const model::SmoothTriangle& t) const {
        return geometry::smooth_triangle(t.corners[0], t.normals[0], t.corners[1], t.normals[1], t.corners[2],
                                         t.normals[2], error);
    }
    std::optional<geometry::Mesh> operator()(const model::Superellipsoid& s) const {
        return geometry::superellipsoid(s.east_west, s.north_south, error);
    }
    std::optional<geometry::Mesh> operator()(const model::Lathe& l) const {
        // A negative spline has no counterpart to cast to, so the result is an empty mesh, which
        // is distinct from nullopt: the kind is handled, but has no surface. The cast relies on
        // the model's numbers matching the order of geometry::Spline.
        if (l.spline < 0) return geometry::Mesh{};
        const std::vector<Vec2> points = points_of(l.points);
        return geometry::lathe(static_cast<geometry::Spline>(l.spline), points, error);
    }
    std::optional<geometry::Mesh> operator()(const model::Sor& s) const {
        const std::vector<Vec2> points = points_of(s.points);
        return geometry::sor(points, open, error);
    }
    std::optional<geometry::Mesh> operator()(const model::Prism& p) const {
        if (p.spline < 0 || p.sweep < 0) return geometry::Mesh{};
        const std::vector<Vec2> points = points_of(p.points);
        return geometry::prism(static_cast<geometry::Spline>(p.spline), static_cast<geometry::Sweep>(p.sweep),
                               p.height1, p.height2, points, open, error);
    }
    std::optional<geometry::Mesh> operator()(const model::BicubicPatch& b) const {
        // The patch's own step counts set its fineness, so the tolerance has no effect here.
        return geometry::bicubic_patch(b.points, b.u_steps, b.v_steps);
    }
    std::optional<geometry::Mesh> operator()(const model::Polygon& p) const {
        const std::vector<Vec2> points = points_of(p.points);
        return geometry::polygon(points, error);
    }
    template <class Other>
    std::optional<geometry::Mesh> operator()(const Other&) const {
        return std::nullopt;
    }
};

// A blob's component has no surface of its own: the blob's field is made
// of them all (iso_shapes.h).
template <class Kind>
constexpr bool is_part_of_a_field =
    std::is_same_v<Kind, model::BlobSphere> || std::is_same_v<Kind, model::BlobCylinder>;

}  // namespace

bool is_meshed(const model::Shape& shape) {
    // Decided by the type alone, never by the values. True does not promise a mesh from
    // tessellate, which returns nullopt for kinds it has no overload for.
    return std::visit([](const auto& kind) { return !is_part_of_a_field<std::decay_t<decltype(kind)>>; }, shape);
}

double size_of(const model::Shape& shape) { return std::visit(SizeOf{}, shape); }

std::optional<geometry::Mesh> tessellate(const model::Shape& shape, bool open, double tolerance) {
    // A sphere of radius 1 measures about 3.46, so a tolerance of 0.01 allows an error of about
    // 0.035; scaling the sphere scales the error alike.
    const double size = size_of(shape);
    // A size that is not finite leaves the tessellator its own guard, which
    // gives no surface.
    const double error = std::isfinite(size) && size > 0 ? tolerance * size : 0;
    return std::visit(Tessellate{open, error}, shape);
}

bool is_solid(const model::Shape& shape, bool open) {
    if (std::holds_alternative<model::Disc>(shape) || std::holds_alternative<model::Triangle>(shape) ||
        std::holds_alternative<model::SmoothTriangle>(shape) || std::holds_alternative<model::Polygon>(shape) ||
        std::holds_alternative<model::BicubicPatch>(shape)) {
        return false;
    }
    // `open` matters only to kinds that have ends to leave off: an open cylinder is no solid,
    // while a sphere stays one. Kinds not listed above count as solid, so a new surface kind
    // without an inside must be added there.
    return !(open && takes_open(shape));
}

bool takes_open(const model::Shape& shape) {
    return std::holds_alternative<model::Cone>(shape) || std::holds_alternative<model::Cylinder>(shape) ||
           std::holds_alternative<model::Sor>(shape) || std::holds_alternative<model::Prism>(shape);
}

}  // namespace zem::meshing
