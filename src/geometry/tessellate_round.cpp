// The shapes of revolution with closed forms (sphere, cone, cylinder,
// torus, disc) and the superellipsoid: each a profile swept around a
// section (sweep.h).
#include <algorithm>
#include <cmath>
#include <numbers>

#include "geometry/sweep.h"
#include "geometry/tessellate.h"

namespace zem::geometry {

using detail::Chain;
using detail::circle_segments;
using detail::CurvePoint;
using detail::finite;
using detail::Run;
using detail::working_error;

namespace {

constexpr double pi = std::numbers::pi;

// The triangles of a profile of `chords` chords revolved in k steps.
std::size_t revolved_triangles(std::size_t chords, int k) { return 2 * chords * static_cast<std::size_t>(k); }

// A straight profile run from (r0, y0) to (r1, y1), its normal the
// direction turned clockwise; empty when the two ends are one point.
Run segment_run(double r0, double y0, double r1, double y1) {
    if (r0 == r1 && y0 == y1) return {};
    double nr = y1 - y0, ny = r0 - r1;
    detail::normalize2(nr, ny);
    return {{r0, y0, nr, ny}, {r1, y1, nr, ny}};
}

void add_run(Chain& chain, Run run) {
    if (run.size() >= 2) chain.push_back(std::move(run));
}

// The profile of a circle of `radius` around (centre_r, 0), from angle
// `from` to `to` counter-clockwise in `chords` chords; points whose radius
// is to be exactly 0 (where the arc meets the axis) are given by
// `on_axis_from` and `on_axis_to`.
Run arc_run(double centre_r, double radius, double from, double to, int chords, bool on_axis_from, bool on_axis_to) {
    Run run(static_cast<std::size_t>(chords) + 1);
    for (int i = 0; i <= chords; ++i) {
        const double angle = i == chords ? to : from + (to - from) * i / chords;
        const double c = std::cos(angle), s = std::sin(angle);
        run[static_cast<std::size_t>(i)] = {centre_r + radius * c, radius * s, c, s};
    }
    if (on_axis_from) run.front().a = 0;
    if (on_axis_to) run.back().a = 0;
    return run;
}

}  // namespace

Mesh sphere(Vec3 centre, double radius, double max_error) {
    const double r = std::fabs(radius);
    if (!finite(centre) || !finite(r) || !(r > 0)) return {};
    double error = working_error(max_error, r);
    // Around in k chords, pole to pole in `half` chords: each within error/2.
    int k = 0, half = 0;
    for (;; error *= 2) {
        k = circle_segments(r, error / 2, 4);
        half = std::max(2, (circle_segments(r, error / 2, 4) + 1) / 2);
        if (revolved_triangles(static_cast<std::size_t>(half), k) <= max_triangles) break;
    }
    Chain profile = {arc_run(0, r, -pi / 2, pi / 2, half, true, true)};
    // The poles exactly on the axis, at ±r.
    profile[0].front().b = -r;
    profile[0].back().b = r;
    Mesh mesh;
    detail::append_product(mesh, profile, detail::circle_section(k));
    for (Vec3& p : mesh.positions) p = detail::unsigned_zero(p + centre);
    return mesh;
}

Mesh cone(Vec3 base, double base_radius, Vec3 cap, double cap_radius, bool open, double max_error) {
    if (!finite(base) || !finite(cap) || !finite(base_radius) || !finite(cap_radius)) return {};
    const double height = length(cap - base);
    if (!(height > 0) || !finite(height) || (base_radius == 0 && cap_radius == 0)) return {};
    const double r0 = std::fabs(base_radius), r1 = std::fabs(cap_radius);
    const double error = working_error(max_error, std::max({height, r0, r1}));

    // Up the profile: the base disc outward, the side, the cap disc inward.
    Chain profile;
    if (!open) add_run(profile, segment_run(0, 0, r0, 0));
    if ((base_radius < 0) != (cap_radius < 0) && base_radius != 0 && cap_radius != 0) {
        // The radius runs through 0: two cones meeting at their tips.
        const double tip = height * base_radius / (base_radius - cap_radius);
        add_run(profile, segment_run(r0, 0, 0, tip));
        add_run(profile, segment_run(0, tip, r1, height));
    } else {
        add_run(profile, segment_run(r0, 0, r1, height));
    }
    if (!open) add_run(profile, segment_run(r1, height, 0, height));

    Mesh mesh;
    detail::append_product(mesh, profile, detail::circle_section(circle_segments(std::max(r0, r1), error)));
    detail::Frame(base, cap - base).apply(mesh);
    return mesh;
}

Mesh cylinder(Vec3 base, Vec3 cap, double radius, bool open, double max_error) {
    if (!finite(radius)) return {};
    return cone(base, std::fabs(radius), cap, std::fabs(radius), open, max_error);
}

Mesh torus(double major, double minor, double max_error) {
    if (!finite(major) || !finite(minor) || !(major >= 0) || !(minor > 0)) return {};
    double error = working_error(max_error, major + minor);
    Chain profile;
    for (;; error *= 2) {
        const int around = circle_segments(major + minor, error / 2);
        const int small = circle_segments(minor, error / 2);
        profile.clear();
        if (minor <= major) {
            profile.push_back(arc_run(major, minor, -pi, pi, small, minor == major, minor == major));
            // The circle closes on its first point bit for bit.
            profile[0].back() = profile[0].front();
        } else {
            // A spindle torus: the outer arc, between the points where the
            // circle meets the axis.
            const double meet = std::acos(-major / minor);
            const int chords = std::max(2, static_cast<int>(std::ceil(small * meet / pi)));
            profile.push_back(arc_run(major, minor, -meet, meet, chords, true, true));
        }
        if (revolved_triangles(detail::chord_count(profile), around) <= max_triangles) {
            Mesh mesh;
            detail::append_product(mesh, profile, detail::circle_section(around));
            return mesh;
        }
    }
}

Mesh disc(Vec3 centre, Vec3 normal, double radius, double hole_radius, double max_error) {
    if (!finite(centre) || !finite(normal) || !finite(radius) || !finite(hole_radius)) return {};
    const double outer = std::fabs(radius), hole = std::fabs(hole_radius);
    if (!(outer > hole) || !(length(normal) > 0) || !finite(length(normal))) return {};
    const double error = working_error(max_error, outer);
    // Inward across the plane, so that the disc faces +y, then `normal`.
    const Chain profile = {segment_run(outer, 0, hole, 0)};
    Mesh mesh;
    detail::append_product(mesh, profile, detail::circle_section(circle_segments(outer, error)));
    detail::Frame(centre, normal).apply(mesh);
    return mesh;
}

// --- The superellipsoid -------------------------------------------------

namespace {

// A point of the quarter of the superellipse |x|^(2/e) + |y|^(2/e) = 1 in
// x, y ≥ 0, at the angle ψ of the parameterisation (cos^e ψ, sin^e ψ),
// with its unit normal, which runs along (cos^(2-e) ψ, sin^(2-e) ψ).
CurvePoint quadrant_point(double psi, double e) {
    const double c = std::cos(psi), s = std::sin(psi);
    CurvePoint p{std::pow(c, e), std::pow(s, e), 0, 0};
    if (e <= 2) {
        p.na = std::pow(c, 2 - e);
        p.nb = std::pow(s, 2 - e);
    } else {
        // The same direction, multiplied through by (cos sin)^(e-2) so that
        // nothing overflows near the axes, where the curve has its cusps.
        p.na = std::pow(s, e - 2);
        p.nb = std::pow(c, e - 2);
    }
    detail::normalize2(p.na, p.nb);
    return p;
}

// The quarter's ends, exactly on the axes.
CurvePoint quadrant_end(bool on_y, double e) {
    CurvePoint p = quadrant_point(on_y ? pi / 2 : 0, e);
    if (on_y) {
        p.a = 0;
        p.b = 1;
    } else {
        p.a = 1;
        p.b = 0;
    }
    return p;
}

// A bound on the distance between the chord from p to q and the arc
// between them: the height over the chord of the triangle the two end
// tangents make with it. A quarter of a superellipse turns one way and
// through at most a right angle, so the arc lies in that triangle.
double tangent_triangle_height(const CurvePoint& p, const CurvePoint& q) {
    double dx = q.a - p.a, dy = q.b - p.b;
    const double chord = std::hypot(dx, dy);
    if (!(chord > 0)) return 0;
    dx /= chord;
    dy /= chord;
    // The angles between the chord and the tangents (normals turned).
    const double sin_a = std::fabs(p.na * dx + p.nb * dy), cos_a = std::fabs(p.na * dy - p.nb * dx);
    const double sin_b = std::fabs(q.na * dx + q.nb * dy), cos_b = std::fabs(q.na * dy - q.nb * dx);
    const double sin_sum = sin_a * cos_b + cos_a * sin_b;
    if (!(sin_sum > 0)) return 0;
    return chord * sin_a * sin_b / sin_sum;
}

constexpr int max_quadrant_depth = 10;  // 1024 chords a quarter

// Appends to `angles` the angles after `psi0` up to `psi1` at which the
// quarter is cut so that every chord is within `error`, bisecting.
void cut_quadrant(double psi0, const CurvePoint& p0, double psi1, const CurvePoint& p1, double e, double error,
                  int depth, std::vector<double>& angles) {
    if (depth < max_quadrant_depth && tangent_triangle_height(p0, p1) > error) {
        const double mid = (psi0 + psi1) / 2;
        const CurvePoint pm = quadrant_point(mid, e);
        cut_quadrant(psi0, p0, mid, pm, e, error, depth + 1, angles);
        cut_quadrant(mid, pm, psi1, p1, e, error, depth + 1, angles);
        return;
    }
    angles.push_back(psi1);
}

// The quarter from (1, 0) to (0, 1), cut within `error`. A chord whose
// tangent triangle is within the error but whose ends are far apart around
// a strongly bending stretch is still cut once at least, so that the
// quarter has two chords or more.
Run quadrant(double e, double error) {
    std::vector<double> angles;
    const CurvePoint start = quadrant_end(false, e), end = quadrant_end(true, e);
    const CurvePoint mid = quadrant_point(pi / 4, e);
    cut_quadrant(0, start, pi / 4, mid, e, error, 1, angles);
    cut_quadrant(pi / 4, mid, pi / 2, end, e, error, 1, angles);
    Run run;
    run.push_back(start);
    for (std::size_t i = 0; i + 1 < angles.size(); ++i) run.push_back(quadrant_point(angles[i], e));
    run.push_back(end);
    return run;
}

// The quarter mirrored by the signs (sx, sy), and run backwards if `reverse`.
Run mirrored(const Run& quarter, double sx, double sy, bool reverse) {
    Run run;
    run.reserve(quarter.size());
    for (const CurvePoint& p : quarter) run.push_back({sx * p.a + 0.0, sy * p.b + 0.0, sx * p.na, sy * p.nb});
    if (reverse) std::reverse(run.begin(), run.end());
    return run;
}

// Joins runs end to end into one run (their shared points once).
Run joined(std::initializer_list<Run> runs) {
    Run all;
    for (const Run& run : runs) all.insert(all.end(), run.begin() + (all.empty() ? 0 : 1), run.end());
    return all;
}

}  // namespace

Mesh superellipsoid(double e, double n, double max_error) {
    if (!finite(e) || !finite(n) || !(e > 0) || !(n > 0)) return {};
    e = std::clamp(e, 1e-3, 1e3);
    n = std::clamp(n, 1e-3, 1e3);
    double error = working_error(max_error, 1);
    for (;; error *= 2) {
        // The section, within error/2, is counter-clockwise from (1, 0); the
        // meridian, within error/(2√2) since the section reaches out to √2,
        // runs from the south pole up to the north pole.
        const Run s = quadrant(e, error / 2);
        const Run& q1 = s;
        const Run q2 = mirrored(s, -1, 1, true), q3 = mirrored(s, -1, -1, false), q4 = mirrored(s, 1, -1, true);
        // The section is smooth where it crosses the axes when e < 2; else
        // it has corners (e = 2) or cusps there.
        Chain section = e < 2 ? Chain{joined({q1, q2, q3, q4})} : Chain{q1, q2, q3, q4};
        if (e < 2) section[0].back() = section[0].front();

        const Run m = quadrant(n, error / (2 * std::numbers::sqrt2));
        const Run south = mirrored(m, 1, -1, true);
        const Chain profile = n < 2 ? Chain{joined({south, m})} : Chain{south, m};

        if (detail::product_triangles(profile, section) > max_triangles) continue;
        // Made with the axis as y and the section in x-z, then turned into
        // POV-Ray's frame, whose axis is z, by swapping y and z: a
        // reflection, so the triangles are reversed as they are made.
        Mesh mesh;
        detail::append_product(mesh, profile, section, true);
        for (Vec3& p : mesh.positions) std::swap(p.y, p.z);
        for (Vec3& v : mesh.normals) std::swap(v.y, v.z);
        return mesh;
    }
}

}  // namespace zem::geometry
