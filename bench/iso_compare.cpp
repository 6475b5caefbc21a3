// The iso-surface mesher (geometry/iso_surface.h) against CGAL's surface
// mesher (make_surface_mesh over an Implicit_surface_3, Delaunay
// refinement) on the same fields at the same distance bound: the time,
// the triangles, whether the mesh is closed, the largest distance from the
// middle of a face to the surface (|f| / |∇f|, sampled), and, for a
// surface cut by a box, how far its crease lies from the faces.
//
//   zem_iso_compare [TOLERANCE]   default 0.01 of each region's diagonal
#include <CGAL/Complex_2_in_triangulation_3.h>
#include <CGAL/IO/facets_in_complex_2_to_triangle_mesh.h>
#include <CGAL/Implicit_surface_3.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/Surface_mesh_default_triangulation_3.h>
#include <CGAL/make_surface_mesh.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "geometry/iso_fields.h"
#include "geometry/iso_surface.h"

namespace {

namespace g = zem::geometry;
using Tr = CGAL::Surface_mesh_default_triangulation_3;
using C2t3 = CGAL::Complex_2_in_triangulation_3<Tr>;
using GT = Tr::Geom_traits;
using Point = GT::Point_3;

// One field and the region to mesh it in. The box both clips the solid and, by its diagonal, sets
// the scale of the error bound.
struct Case {
    const char* name;
    g::IsoField field;
    g::Box box;
};

// The solid cut by the box: what both mesh.
double solid_at(const Case& c, g::Vec3 p) {
    // The largest signed offset from the box's six planes: negative inside, positive outside. In a
    // box from -1 to 1, the point (0.5, 0, 0) gives -0.5.
    const double d = std::max({c.box.min.x - p.x, p.x - c.box.max.x, c.box.min.y - p.y, p.y - c.box.max.y,
                               c.box.min.z - p.z, p.z - c.box.max.z});
    const double f = c.field.value(p);
    // With negative meaning inside, the maximum is the intersection of field and box. A NaN counts
    // as far outside; passed on as it is, it would come out of std::max as the result.
    return std::max(std::isnan(f) ? HUGE_VAL : f, d);
}

// The largest |solid| / |∇solid| over the faces' middles.
double farthest(const Case& c, const g::Mesh& mesh) {
    double worst = 0;
    // The step follows the region's size: a diagonal of 2 gives 2e-6.
    const double h = 1e-6 * g::length(c.box.max - c.box.min);
    for (std::size_t t = 0; t < mesh.triangle_count(); ++t) {
        const g::Vec3 m = (mesh.positions[mesh.indices[3 * t]] + mesh.positions[mesh.indices[3 * t + 1]] +
                           mesh.positions[mesh.indices[3 * t + 2]]) /
                          3;
        const g::Vec3 grad{solid_at(c, m + g::Vec3{h, 0, 0}) - solid_at(c, m - g::Vec3{h, 0, 0}),
                           solid_at(c, m + g::Vec3{0, h, 0}) - solid_at(c, m - g::Vec3{0, h, 0}),
                           solid_at(c, m + g::Vec3{0, 0, h}) - solid_at(c, m - g::Vec3{0, 0, h})};
        // grad holds undivided central differences, hence the 2h here. A value of 0.01 where the
        // differences have length 4h means a slope of 2 and a distance of 0.005, a first-order
        // estimate.
        worst = std::max(worst, std::abs(solid_at(c, m)) / (g::length(grad) / (2 * h)));
    }
    return worst;
}

// CGAL gets the clipped solid as one implicit function, refines a triangulation of it, and the
// result is copied into the program's mesh type so that the same checks can measure both meshers.
// The complex refers to `tr`, which must outlive it.
g::Mesh cgal_mesh(const Case& c, double error) {
    Tr tr;
    C2t3 complex(tr);
    const std::function<GT::FT(Point)> f = [&](Point p) { return solid_at(c, {p.x(), p.y(), p.z()}); };
    const g::Vec3 centre = (c.box.min + c.box.max) / 2;
    // The box's corners lie at half the diagonal from its centre, so 0.55 encloses them with a
    // tenth to spare. Sphere_3 takes the squared radius.
    const double radius = 0.55 * g::length(c.box.max - c.box.min);
    CGAL::Implicit_surface_3<GT, std::function<GT::FT(Point)>> surface(
        f, GT::Sphere_3(Point(centre.x, centre.y, centre.z), radius * radius), 1e-6);
    // Angle 30 degrees, faces' circumradii at most 4 errors, their
    // circumcentres within the error of the surface.
    const CGAL::Surface_mesh_default_criteria_3<Tr> criteria(30., 4 * error, error);
    // The manifold tag asks for a surface without boundary, which the table's closed column then
    // checks.
    CGAL::make_surface_mesh(complex, surface, criteria, CGAL::Manifold_tag());
    CGAL::Surface_mesh<Point> sm;
    CGAL::facets_in_complex_2_to_triangle_mesh(complex, sm);
    g::Mesh mesh;
    for (const auto v : sm.vertices()) {
        const Point& p = sm.point(v);
        mesh.positions.push_back({p.x(), p.y(), p.z()});
    }
    // idx() serves as the position index because the points were pushed in vertex order from a
    // freshly built mesh, with no removed vertices to leave gaps.
    for (const auto face : sm.faces())
        for (const auto v : CGAL::vertices_around_face(sm.halfedge(face), sm))
            mesh.indices.push_back(static_cast<std::uint32_t>(v.idx()));
    // One fixed direction fills the normals to the points' count; it says nothing of the surface,
    // and the distance measure does not read it.
    mesh.normals.assign(mesh.positions.size(), {0, 1, 0});
    return mesh;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// Meshes each case three times, with the program's mesher on one thread and on all cores, then
// with CGAL, and prints a row for each run.
int main(int argc, char** argv) {
    const double tolerance = argc > 1 ? std::atof(argv[1]) : 0.01;
    static const std::vector<g::BlobComponent> blob{{{-0.5, 0, 0}, {-0.5, 0, 0}, 1, 1, {}},
                                                    {{0.6, 0.2, 0}, {0.6, 0.2, 0}, 0.9, 1, {}},
                                                    {{-1, -0.5, 0}, {1, -0.2, 0.6}, 0.5, 1.5, {}}};
    std::vector<double> torus;
    // Visits the 35 monomials x^i y^j z^k of total degree at most 4, with i, then j, then k
    // falling, so the pushes start with x^4, x^3 y, x^3 z, x^3. The coefficient list has no other
    // labels than this order.
    for (int i = 4; i >= 0; --i)
        for (int j = 4 - i; j >= 0; --j)
            for (int k = 4 - i - j; k >= 0; --k) {
                const auto is = [&](int a, int b, int cc) { return i == a && j == b && k == cc; };
                // The expansion of (x² + y² + z² + q)² - 4(x² + z²), a torus about the y axis with
                // radii 1 and 0.3, where q = 1 - 0.3² = 0.91. At x = 1.3 on the axis: (1.69 +
                // 0.91)² - 4 · 1.69 = 6.76 - 6.76 = 0.
                const double q = 1 - 0.09;
                torus.push_back(is(4, 0, 0) || is(0, 4, 0) || is(0, 0, 4)   ? 1
                                : is(2, 2, 0) || is(2, 0, 2) || is(0, 2, 2) ? 2
                                : is(2, 0, 0) || is(0, 0, 2)                ? 2 * q - 4
                                : is(0, 2, 0)                               ? 2 * q
                                : is(0, 0, 0)                               ? q * q
                                                                            : 0);
            }
    // The torus reaches 1.3 from its axis and 0.3 in y, so its box leaves 0.1 around it and cuts
    // nothing; the hyperboloid is unbounded and is closed only by the box's faces.
    const std::vector<Case> cases = {
        {"blob", g::blob_field(blob, 0.5), g::blob_bounds(blob)},
        {"quartic torus", g::poly_field(4, torus), {{-1.4, -0.4, -1.4}, {1.4, 0.4, 1.4}}},
        {"hyperboloid cut by a box",
         g::quadric_field({1, -1, 1}, {0, 0.5, 0}, {0, 0, 0}, -0.2),
         {{-1, -0.8, -1}, {1, 1, 1}}},
    };
    // hardware_concurrency may return 0 when the count is unknown.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::printf("tolerance %g of the region's diagonal; %u cores\n", tolerance, cores);
    std::printf("%-26s %-12s %8s %10s %7s %12s\n", "field", "mesher", "s", "triangles", "closed", "far / error");
    for (const Case& c : cases) {
        // The tolerance becomes an absolute length, the same for both meshers: the torus box has a
        // diagonal of about 4.04, so 0.01 gives about 0.04.
        const double error = tolerance * g::length(c.box.max - c.box.min);
        for (const unsigned threads : {1u, cores}) {
            const auto start = std::chrono::steady_clock::now();
            const g::IsoMesh ours = g::iso_surface(c.field, c.box, error, threads);
            // Taken before the row is printed, so the closedness and distance checks stay out of
            // the time.
            const double s = seconds_since(start);
            // The last column is the distance over the bound: up to 1.00 means that the sampled
            // middles keep within it.
            std::printf("%-26s %-12s %8.3f %10zu %7s %12.2f\n", c.name,
                        (std::string("ours, ") + std::to_string(threads) + "t").c_str(), s, ours.mesh.triangle_count(),
                        g::is_closed(ours.mesh) ? "yes" : "no", farthest(c, ours.mesh) / error);
        }
        // This time includes the copy out of CGAL's structures into the program's mesh.
        const auto start = std::chrono::steady_clock::now();
        const g::Mesh theirs = cgal_mesh(c, error);
        const double s = seconds_since(start);
        std::printf("%-26s %-12s %8.3f %10zu %7s %12.2f\n", c.name, "CGAL, 1t", s, theirs.triangle_count(),
                    g::is_closed(theirs) ? "yes" : "no", farthest(c, theirs) / error);
    }
    return 0;
}
