// The shapes swept from POV-Ray's splines: lathe and prism, and the surface
// of revolution with its own cubic.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "geometry/even_odd.h"
#include "geometry/sweep.h"
#include "geometry/tessellate.h"

namespace zem::geometry {

using detail::Chain;
using detail::CurvePoint;
using detail::finite;
using detail::Run;
using detail::working_error;

namespace {

// --- Splines --------------------------------------------------------------

// One segment of a spline: c(t) = c[0] + c[1] t + c[2] t² + c[3] t³ for t
// in [0, 1], running from the knot `start` to the knot `end`, which it
// takes bit for bit at its ends.
struct Piece {
    std::array<Vec2, 4> c;
    Vec2 start, end;

    Vec2 at(double t) const {
        if (t == 0) return start;
        if (t == 1) return end;
        return {c[0].x + t * (c[1].x + t * (c[2].x + t * c[3].x)), c[0].y + t * (c[1].y + t * (c[2].y + t * c[3].y))};
    }
    Vec2 tangent(double t) const {
        return {c[1].x + t * (2 * c[2].x + 3 * t * c[3].x), c[1].y + t * (2 * c[2].y + 3 * t * c[3].y)};
    }
    // The largest length of c'' over [t0, t1]: c'' is linear in t, so at an end.
    double max_bend(double t0, double t1) const {
        const auto bend = [&](double t) {
            return std::hypot(2 * c[2].x + 6 * c[3].x * t, 2 * c[2].y + 6 * c[3].y * t);
        };
        return std::max(bend(t0), bend(t1));
    }
};

Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 operator*(double s, Vec2 a) { return {s * a.x, s * a.y}; }

// The segments of POV-Ray's spline through q: linear, from each point to
// the next; quadratic, from q[i] to q[i+1] for i ≥ 1 along the parabola
// through q[i-1], q[i] and q[i+1] (so q[i-1] steers the slope at q[i]); cubic, Catmull-Rom from q[i] to q[i+1] for
// 1 ≤ i ≤ n-3, its slopes (q[i+1] - q[i-1]) / 2. Segments whose ends are
// the same point are left out.
std::vector<Piece> spline_pieces(Spline spline, std::span<const Vec2> q) {
    std::vector<Piece> pieces;
    const std::size_t n = q.size();
    const auto add = [&](Piece piece) {
        if (!(piece.start == piece.end)) pieces.push_back(piece);
    };
    switch (spline) {
    case Spline::linear:
        for (std::size_t i = 0; i + 1 < n; ++i) add({{q[i], q[i + 1] - q[i], {}, {}}, q[i], q[i + 1]});
        break;
    case Spline::quadratic:
        for (std::size_t i = 1; i + 1 < n; ++i) {
            // The parabola through q[i-1], q[i], q[i+1] at t = -1, 0, 1.
            const Vec2 slope = 0.5 * (q[i + 1] - q[i - 1]);
            add({{q[i], slope, q[i + 1] - q[i] - slope, {}}, q[i], q[i + 1]});
        }
        break;
    case Spline::cubic:
        for (std::size_t i = 1; i + 2 < n; ++i) {
            const Vec2 p0 = q[i - 1], p1 = q[i], p2 = q[i + 1], p3 = q[i + 2];
            add({{p1, 0.5 * (p2 - p0), p0 - 2.5 * p1 + 2 * p2 - 0.5 * p3, 0.5 * (p3 - p0) + 1.5 * (p1 - p2)}, p1, p2});
        }
        break;
    }
    return pieces;
}

bool known(Spline spline) { return spline == Spline::linear || spline == Spline::quadratic || spline == Spline::cubic; }

// The number of chords that keep a stretch [t0, t1] of a piece within
// `error` of its chords: a chord over Δt is within Δt² max|c''| / 8 of its
// arc, so ⌈Δt √(max|c''| / 8 error)⌉, at least 1 and at most `cap`.
int piece_chords(const Piece& piece, double t0, double t1, double error, int cap) {
    const double n = std::ceil((t1 - t0) * std::sqrt(piece.max_bend(t0, t1) / (8 * error)));
    if (!(n >= 1)) return 1;
    return n < cap ? static_cast<int>(n) : cap;
}

// The per-piece cap: a piece gets at most max_curve_segments chords, and
// fewer when there are so many pieces that the budget would not hold the
// chords, each swept at least three times.
int chord_cap(std::size_t pieces) {
    const std::size_t share = max_triangles / (6 * std::max<std::size_t>(pieces, 1));
    return static_cast<int>(std::clamp<std::size_t>(share, 1, max_curve_segments));
}

// Unit tangents that point the same way within rounding: the curve is smooth
// where two stretches meet with them.
bool same_direction(Vec2 a, Vec2 b) {
    const double la = std::hypot(a.x, a.y), lb = std::hypot(b.x, b.y);
    if (!(la > 0) || !(lb > 0)) return false;
    return (a.x * b.x + a.y * b.y) / (la * lb) > 1 - 1e-12;
}

// A point of a chain from a curve point and the curve's direction there;
// its normal is the direction turned clockwise.
CurvePoint chain_point(Vec2 p, Vec2 direction) {
    CurvePoint point{p.x + 0.0, p.y + 0.0, direction.y, -direction.x};
    detail::normalize2(point.na, point.nb);
    return point;
}

// Appends a point to a chain: to its last run where the curve is smooth
// there (`smooth`), averaging the normals of the point that both stretches
// share, else as the start of a new run at the same position.
void extend(Chain& chain, const CurvePoint& point, bool starts_stretch, bool smooth) {
    if (chain.empty()) {
        chain.push_back({point});
        return;
    }
    Run& last = chain.back();
    if (!starts_stretch) {
        last.push_back(point);
        return;
    }
    CurvePoint joint = last.back();  // the shared point, as the last stretch ended it
    if (smooth) {
        last.back().na += point.na;
        last.back().nb += point.nb;
        detail::normalize2(last.back().na, last.back().nb);
        return;
    }
    joint.na = point.na;
    joint.nb = point.nb;
    chain.push_back({joint});
}

// Fixes the normals of points that got none (a direction of zero length,
// where a spline stops and turns) from the chord between their neighbours.
void fill_missing_normals(Chain& chain) {
    for (Run& run : chain) {
        for (std::size_t i = 0; i < run.size(); ++i) {
            if (run[i].na != 0 || run[i].nb != 0) continue;
            const CurvePoint& p = run[i == 0 ? 0 : i - 1];
            const CurvePoint& q = run[i + 1 < run.size() ? i + 1 : i];
            run[i].na = q.b - p.b;
            run[i].nb = p.a - q.a;
            detail::normalize2(run[i].na, run[i].nb);
        }
    }
}

// Twice the signed area the chain encloses with the chord from its end
// back to its start, in (a, b).
double twice_area(const Chain& chain) {
    double sum = 0;
    const CurvePoint* previous = nullptr;
    const CurvePoint* first = nullptr;
    for (const Run& run : chain) {
        for (const CurvePoint& p : run) {
            if (previous != nullptr) sum += previous->a * p.b - p.a * previous->b;
            if (first == nullptr) first = &p;
            previous = &p;
        }
    }
    if (previous != nullptr) sum += previous->a * first->b - first->a * previous->b;
    return sum;
}

// The chain run backwards, its normals turned with it.
void reverse_chain(Chain& chain) {
    std::reverse(chain.begin(), chain.end());
    for (Run& run : chain) {
        std::reverse(run.begin(), run.end());
        for (CurvePoint& p : run) {
            p.na = -p.na;
            p.nb = -p.nb;
        }
    }
}

// Where a closed chain is smooth across its closing point, that point's two
// normals (at its end and at its start) become one.
void join_closure(Chain& chain, Vec2 first_direction, Vec2 last_direction) {
    if (chain.empty()) return;
    CurvePoint& first = chain.front().front();
    CurvePoint& last = chain.back().back();
    if (first.a != last.a || first.b != last.b || !same_direction(first_direction, last_direction)) return;
    double na = first.na + last.na, nb = first.nb + last.nb;
    detail::normalize2(na, nb);
    first.na = last.na = na;
    first.nb = last.nb = nb;
}

// --- Lathe ----------------------------------------------------------------

// A stretch of a lathe's piece on which its x keeps one sign: t from t0 to
// t1, x mirrored when `negative`; an end where x crosses 0 lies on the axis.
struct Stretch {
    const Piece* piece;
    double t0, t1;
    bool negative;
    bool axis0, axis1;
};

// The real roots of the polynomial c0 + c1 t + c2 t² + c3 t³ in (0, 1),
// ascending: the polynomial is monotone between the roots of its
// derivative, and bisected on each such interval where it changes sign.
std::vector<double> roots_in_unit(double c0, double c1, double c2, double c3) {
    const auto f = [&](double t) { return c0 + t * (c1 + t * (c2 + t * c3)); };
    std::vector<double> breaks{0};
    // The derivative c1 + 2 c2 t + 3 c3 t².
    const double a = 3 * c3, b = 2 * c2, c = c1;
    if (a != 0) {
        const double disc = b * b - 4 * a * c;
        if (disc >= 0) {
            const double s = std::sqrt(disc);
            for (const double t : {(-b - s) / (2 * a), (-b + s) / (2 * a)}) {
                if (t > 0 && t < 1) breaks.push_back(t);
            }
        }
    } else if (b != 0) {
        const double t = -c / b;
        if (t > 0 && t < 1) breaks.push_back(t);
    }
    breaks.push_back(1);
    std::sort(breaks.begin(), breaks.end());
    std::vector<double> roots;
    for (std::size_t i = 0; i + 1 < breaks.size(); ++i) {
        double lo = breaks[i], hi = breaks[i + 1];
        double flo = f(lo), fhi = f(hi);
        if (i > 0 && flo == 0) roots.push_back(lo);
        if (flo == 0 || fhi == 0 || (flo < 0) == (fhi < 0)) continue;
        for (int k = 0; k < 200 && hi - lo > 0; ++k) {
            const double mid = lo + (hi - lo) / 2;
            if (mid <= lo || mid >= hi) break;
            if ((f(mid) < 0) == (flo < 0)) {
                lo = mid;
            } else {
                hi = mid;
            }
        }
        roots.push_back(lo + (hi - lo) / 2);
    }
    std::sort(roots.begin(), roots.end());
    roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
    return roots;
}

std::vector<Stretch> lathe_stretches(const std::vector<Piece>& pieces) {
    std::vector<Stretch> stretches;
    for (const Piece& piece : pieces) {
        std::vector<double> cuts{0};
        for (const double t : roots_in_unit(piece.c[0].x, piece.c[1].x, piece.c[2].x, piece.c[3].x)) cuts.push_back(t);
        cuts.push_back(1);
        for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
            const double mid = piece.at((cuts[i] + cuts[i + 1]) / 2).x;
            stretches.push_back({&piece, cuts[i], cuts[i + 1], mid<0, i> 0, i + 2 < cuts.size()});
        }
    }
    return stretches;
}

// The largest |x| of a piece: at its ends or where x' = 0.
double max_radius(const Piece& piece) {
    double r = std::max(std::fabs(piece.start.x), std::fabs(piece.end.x));
    const double a = 3 * piece.c[3].x, b = 2 * piece.c[2].x, c = piece.c[1].x;
    const auto consider = [&](double t) {
        if (t > 0 && t < 1) r = std::max(r, std::fabs(piece.at(t).x));
    };
    if (a != 0) {
        const double disc = b * b - 4 * a * c;
        if (disc >= 0) {
            consider((-b - std::sqrt(disc)) / (2 * a));
            consider((-b + std::sqrt(disc)) / (2 * a));
        }
    } else if (b != 0) {
        consider(-c / b);
    }
    return r;
}

// The lathe's profile: the stretches cut within `error`, in (|x|, y).
Chain lathe_profile(const std::vector<Stretch>& stretches, double error, int cap) {
    Chain chain;
    Vec2 previous_direction{};
    for (const Stretch& s : stretches) {
        const int chords = piece_chords(*s.piece, s.t0, s.t1, error, cap);
        const double sign = s.negative ? -1 : 1;
        for (int i = 0; i <= chords; ++i) {
            const double t = i == chords ? s.t1 : s.t0 + (s.t1 - s.t0) * i / chords;
            Vec2 p = s.piece->at(t);
            p.x = std::fabs(p.x);
            if ((i == 0 && s.axis0) || (i == chords && s.axis1)) p.x = 0;
            Vec2 direction = s.piece->tangent(t);
            direction.x *= sign;
            if (i == 0) {
                extend(chain, chain_point(p, direction), true, same_direction(previous_direction, direction));
            } else {
                extend(chain, chain_point(p, direction), false, false);
            }
            previous_direction = direction;
        }
    }
    return chain;
}

}  // namespace

Mesh lathe(Spline spline, std::span<const Vec2> points, double max_error) {
    if (!known(spline)) return {};
    const std::size_t needed = spline == Spline::linear ? 2 : spline == Spline::quadratic ? 3 : 4;
    if (points.size() < needed) return {};
    double size = 0;
    for (const Vec2& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return {};
        size = std::max({size, std::fabs(p.x), std::fabs(p.y)});
    }
    const std::vector<Piece> pieces = spline_pieces(spline, points);
    if (pieces.empty()) return {};
    const std::vector<Stretch> stretches = lathe_stretches(pieces);
    double r_max = 0;
    for (const Piece& piece : pieces) r_max = std::max(r_max, max_radius(piece));
    if (!(r_max > 0) || !finite(r_max)) return {};
    const int cap = chord_cap(stretches.size());

    double error = working_error(max_error, size);
    for (;; error *= 2) {
        // Within error/2 along the curve and error/2 around.
        const int around = detail::circle_segments(r_max, error / 2);
        std::size_t chords = 0;
        for (const Stretch& s : stretches)
            chords += static_cast<std::size_t>(piece_chords(*s.piece, s.t0, s.t1, error / 2, cap));
        const bool coarsest = around == 3 && chords == stretches.size();
        if (2 * chords * static_cast<std::size_t>(around) > max_triangles && !coarsest) continue;

        Chain profile = lathe_profile(stretches, error / 2, cap);
        fill_missing_normals(profile);
        join_closure(profile, pieces.front().tangent(0), pieces.back().tangent(1));
        // Facing out of the region the curve bounds with its closing chord;
        // a curve that bounds none faces away from the axis.
        const double area = twice_area(profile);
        double mean_nr = 0;
        for (const Run& run : profile) {
            for (const CurvePoint& p : run) mean_nr += p.na;
        }
        if (area < 0 || (area == 0 && mean_nr < 0)) reverse_chain(profile);
        Mesh mesh;
        detail::append_product(mesh, profile, detail::circle_section(around));
        return mesh;
    }
}

// --- Surface of revolution ----------------------------------------------

namespace {

// One segment of a sor: r² = f(h) on [h0, h1], the cubic that takes the
// values f0, f1 and slopes m0, m1 (of r² over h) at the ends, written in
// u = (h - h0) / (h1 - h0).
struct SorSegment {
    double h0, h1;
    double r0, r1;  // the radii at the ends, as given
    double f0, f1, m0, m1;

    double width() const { return h1 - h0; }
    double f(double u) const {
        const double d = width();
        const double u2 = u * u, u3 = u2 * u;
        return (2 * u3 - 3 * u2 + 1) * f0 + (u3 - 2 * u2 + u) * d * m0 + (-2 * u3 + 3 * u2) * f1 + (u3 - u2) * d * m1;
    }
    // df/dh and d²f/dh².
    double slope(double u) const {
        const double d = width();
        const double u2 = u * u;
        return ((6 * u2 - 6 * u) * f0 + (3 * u2 - 4 * u + 1) * d * m0 + (-6 * u2 + 6 * u) * f1 +
                (3 * u2 - 2 * u) * d * m1) /
               d;
    }
    double bend(double u) const {
        const double d = width();
        return ((12 * u - 6) * f0 + (6 * u - 4) * d * m0 + (-12 * u + 6) * f1 + (6 * u - 2) * d * m1) / (d * d);
    }
    double radius(double u) const {
        if (u == 0) return std::fabs(r0);
        if (u == 1) return std::fabs(r1);
        return std::sqrt(std::max(f(u), 0.0));
    }
    double height(double u) const { return u == 0 ? h0 : u == 1 ? h1 : h0 + u * width(); }
};

// A bound on the distance between the surface's curve r = √f(h) and the
// chord from (r(u0), h(u0)) to (r(u1), h(u1)), measured across at each
// height. With g = chord_r² - f, a cubic that is 0 at both ends,
// |g| ≤ Δh² max|g''| / 8 (g'' is linear, so at an end), and the distance
// |chord_r - r| = |g| / (chord_r + r) is at most that over the smaller
// end radius, and at most √|g| in any case. An end where f < 0 (the curve
// has left the axis there) has no such bound: the stretch is cut further.
double sor_chord_error(const SorSegment& s, double u0, double u1) {
    const double f0 = s.f(u0), f1 = s.f(u1);
    if (f0 <= 0 && f1 <= 0) return 0;  // along the axis: no surface
    if (f0 < 0 || f1 < 0) return INFINITY;
    const double r0 = s.radius(u0), r1 = s.radius(u1);
    const double dh = (u1 - u0) * s.width();
    const double chord_slope = (r1 - r0) / dh;
    const double g_bend = std::max(std::fabs(2 * chord_slope * chord_slope - s.bend(u0)),
                                   std::fabs(2 * chord_slope * chord_slope - s.bend(u1)));
    const double g = dh * dh * g_bend / 8;
    const double smaller = std::min(r0, r1);
    return smaller > 0 ? std::min(g / smaller, std::sqrt(g)) : std::sqrt(g);
}

constexpr int max_sor_depth = 12;  // max_curve_segments chords a segment

// Appends the values of u after u0 up to u1 at which the segment is cut,
// bisecting until each chord is within `error`.
void cut_sor(const SorSegment& s, double u0, double u1, double error, int depth, int max_depth,
             std::vector<double>& cuts) {
    if (depth < max_depth && sor_chord_error(s, u0, u1) > error) {
        const double mid = (u0 + u1) / 2;
        cut_sor(s, u0, mid, error, depth + 1, max_depth, cuts);
        cut_sor(s, mid, u1, error, depth + 1, max_depth, cuts);
        return;
    }
    cuts.push_back(u1);
}

// The sor's profile point at u: (r, h), its normal along (2r, -f'(h)), the
// gradient of r² - f(h).
CurvePoint sor_point(const SorSegment& s, double u) {
    const double r = s.radius(u);
    double slope = s.slope(u);
    if (u == 0) slope = s.m0;
    if (u == 1) slope = s.m1;
    CurvePoint p{r, s.height(u), 2 * r, -slope};
    detail::normalize2(p.na, p.nb);
    return p;
}

}  // namespace

Mesh sor(std::span<const Vec2> points, bool open, double max_error) {
    const std::size_t n = points.size();
    if (n < 4) return {};
    double size = 0;
    for (const Vec2& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return {};
        size = std::max({size, std::fabs(p.x), std::fabs(p.y)});
    }
    // The heights rise from knot to knot, and each slope's steering
    // points lie at different heights.
    for (std::size_t i = 1; i + 2 < n; ++i) {
        if (!(points[i].y < points[i + 1].y)) return {};
        if (!(points[i - 1].y < points[i + 1].y) || !(points[i].y < points[i + 2].y)) return {};
    }
    std::vector<SorSegment> segments;
    double r_max = 0;
    for (std::size_t j = 1; j + 2 < n; ++j) {
        const Vec2 a = points[j - 1], p = points[j], q = points[j + 1], b = points[j + 2];
        SorSegment s{p.y,
                     q.y,
                     p.x,
                     q.x,
                     p.x * p.x,
                     q.x * q.x,
                     2 * p.x * (q.x - a.x) / (q.y - a.y),
                     2 * q.x * (b.x - p.x) / (b.y - p.y)};
        if (!finite(s.m0) || !finite(s.m1) || !finite(s.f0) || !finite(s.f1)) return {};
        segments.push_back(s);
        // The largest radius: at an end or where f' = 0, in u.
        r_max = std::max({r_max, std::fabs(p.x), std::fabs(q.x)});
        for (int k = 1; k < 64; ++k) r_max = std::max(r_max, s.radius(k / 64.0));
    }
    if (!(r_max > 0)) return {};
    // The samples miss at most the bulge between them, which the error of
    // the chords bounds.
    const int depth =
        std::clamp(static_cast<int>(std::log2(static_cast<double>(chord_cap(segments.size())))), 0, max_sor_depth);

    double error = working_error(max_error, size);
    for (;; error *= 2) {
        std::vector<std::vector<double>> cuts(segments.size());
        std::size_t chords = 0;
        for (std::size_t j = 0; j < segments.size(); ++j) {
            cut_sor(segments[j], 0, 1, error / 2, 0, depth, cuts[j]);
            chords += cuts[j].size();
        }
        const int around = detail::circle_segments(r_max + error / 2, error / 2);
        const bool coarsest = around == 3 && chords == segments.size();
        if ((2 * (chords + 2) * static_cast<std::size_t>(around) > max_triangles) && !coarsest) continue;

        // Up the bottom disc, up the side, in across the top disc.
        Chain profile;
        const SorSegment& bottom = segments.front();
        const SorSegment& top = segments.back();
        if (!open && bottom.radius(0) > 0)
            profile.push_back({{0, bottom.h0, 0, -1}, {bottom.radius(0), bottom.h0, 0, -1}});
        Run side{sor_point(bottom, 0)};
        for (std::size_t j = 0; j < segments.size(); ++j) {
            for (const double u : cuts[j]) side.push_back(sor_point(segments[j], u));
        }
        profile.push_back(std::move(side));
        if (!open && top.radius(1) > 0) profile.push_back({{top.radius(1), top.h1, 0, 1}, {0, top.h1, 0, 1}});
        fill_missing_normals(profile);
        Mesh mesh;
        detail::append_product(mesh, profile, detail::circle_section(around));
        return mesh;
    }
}

// --- Prism ----------------------------------------------------------------

namespace {

// A closed sub-shape of a prism: its spline pieces, end to end.
using Loop = std::vector<Piece>;

// POV-Ray's sub-shapes of a prism's points (see prism in tessellate.h).
std::vector<Loop> prism_loops(Spline spline, std::span<const Vec2> q) {
    std::vector<Loop> loops;
    const std::size_t n = q.size();
    const std::size_t lead = spline == Spline::linear ? 0 : 1;  // steering points before
    const std::size_t trail = spline == Spline::cubic ? 1 : 0;  // and after
    std::size_t i = 0;
    while (i + lead < n) {
        const std::size_t first = i + lead;
        std::size_t close = first + 1;
        while (close < n && !(q[close] == q[first])) ++close;
        if (close >= n) {
            // Not closed: a linear one closes by itself, the others are left out.
            if (spline == Spline::linear && n - first >= 3) {
                std::vector<Vec2> ring(q.begin() + static_cast<std::ptrdiff_t>(first), q.end());
                ring.push_back(q[first]);
                loops.push_back(spline_pieces(spline, ring));
            }
            break;
        }
        if (close + trail >= n) break;  // its closing steering point is missing
        loops.push_back(spline_pieces(spline, q.subspan(i, close + trail + 1 - i)));
        i = close + trail + 1;
    }
    return loops;
}

// A loop cut within `error`: its points (the last one repeating the first
// left off) and, for each, the normal of the curve just before it and
// just after it, the two being one where the curve is smooth.
struct CutLoop {
    std::vector<Vec2> points;
    std::vector<Vec2> before, after;
};

Vec2 turned_clockwise(Vec2 d) {
    double a = d.y, b = -d.x;
    detail::normalize2(a, b);
    return {a, b};
}

CutLoop cut_loop(const Loop& loop, double error, int cap) {
    CutLoop cut;
    for (std::size_t p = 0; p < loop.size(); ++p) {
        const Piece& piece = loop[p];
        const Vec2 end_before = loop[(p + loop.size() - 1) % loop.size()].tangent(1);
        const int chords = piece_chords(piece, 0, 1, error, cap);
        for (int i = 0; i < chords; ++i) {
            const double t = static_cast<double>(i) / chords;
            Vec2 after = turned_clockwise(piece.tangent(t));
            Vec2 before = after;
            if (i == 0) {
                // Where the piece meets its predecessor smoothly, the two
                // normals of the shared point become one.
                before = turned_clockwise(end_before);
                if (same_direction(end_before, piece.tangent(0))) {
                    const Vec2 mean = before + after;
                    after = before = turned_clockwise({-mean.y, mean.x});
                }
            }
            cut.points.push_back(piece.at(t));
            cut.before.push_back(before);
            cut.after.push_back(after);
        }
    }
    return cut;
}

}  // namespace

Mesh prism(Spline spline, Sweep sweep, double height1, double height2, std::span<const Vec2> points, bool open,
           double max_error) {
    if (!known(spline) || (sweep != Sweep::linear && sweep != Sweep::conic)) return {};
    if (!finite(height1) || !finite(height2)) return {};
    double size = 0;
    for (const Vec2& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return {};
        size = std::max({size, std::fabs(p.x), std::fabs(p.y)});
    }
    const double lo = std::min(height1, height2), hi = std::max(height1, height2);
    if (!(lo < hi)) return {};
    if (sweep == Sweep::conic && lo < 0 && hi > 0) return {};
    const std::vector<Loop> loops = prism_loops(spline, points);
    std::size_t piece_count = 0;
    for (const Loop& loop : loops) piece_count += loop.size();
    if (piece_count == 0) return {};
    const int cap = chord_cap(piece_count);
    // The curves' chords are scaled by |y| in a conic sweep.
    const double scale = sweep == Sweep::conic ? std::max(std::fabs(lo), std::fabs(hi)) : 1;

    double error = working_error(max_error, std::max(size * scale, hi - lo)) / scale;
    std::size_t chords = 0;
    for (;; error *= 2) {
        chords = 0;
        for (const Loop& loop : loops) {
            for (const Piece& piece : loop) chords += static_cast<std::size_t>(piece_chords(piece, 0, 1, error, cap));
        }
        // Walls of two triangles a chord, and the caps about as many.
        if (4 * chords <= max_triangles || chords == piece_count) break;
    }
    std::vector<CutLoop> cut;
    std::vector<std::vector<Vec2>> rings;
    for (const Loop& loop : loops) {
        if (loop.empty()) continue;
        cut.push_back(cut_loop(loop, error, cap));
        rings.push_back(cut.back().points);
    }
    const detail::EvenOddRegion region = detail::even_odd_region(rings);
    if (region.triangles.empty()) return {};
    // The normals of an input segment's ends, found by its index in the
    // rings laid end to end.
    std::vector<std::size_t> ring_start;
    std::size_t total = 0;
    for (const auto& ring : rings) {
        ring_start.push_back(total);
        total += ring.size();
    }
    const auto segment_normals = [&](std::int64_t segment, Vec2& from, Vec2& to) {
        const auto index = static_cast<std::size_t>(segment);
        const std::size_t r = static_cast<std::size_t>(std::upper_bound(ring_start.begin(), ring_start.end(), index) -
                                                       ring_start.begin() - 1);
        const std::size_t i = index - ring_start[r];
        const CutLoop& c = cut[r];
        from = c.after[i];
        to = c.before[(i + 1) % c.points.size()];
    };

    // A conic sweep below y = 0 is the curves turned half round (x, z) →
    // (-x, -z), scaled by |y|, which keeps them counter-clockwise.
    const bool below = sweep == Sweep::conic && hi <= 0;
    const double turn = below ? -1 : 1;
    const auto profile_point = [&](double y) -> CurvePoint {
        if (sweep == Sweep::linear) return {1, y, 1, 0};
        CurvePoint p{std::fabs(y), y, 1, below ? 1.0 : -1.0};
        detail::normalize2(p.na, p.nb);
        return p;
    };
    const CurvePoint bottom = profile_point(lo), top = profile_point(hi);
    const Chain profile = {{bottom, top}};

    Mesh mesh;
    // The walls: one for each edge of the region's boundary, which runs
    // counter-clockwise around the region.
    for (const auto& edge : region.boundary) {
        const Vec2 p = region.points[edge.from], q = region.points[edge.to];
        const Vec2 chord_normal = turned_clockwise(q - p);
        Vec2 np = chord_normal, nq = chord_normal;
        if (edge.segment >= 0) {
            Vec2 from, to;
            segment_normals(edge.segment, from, to);
            if (edge.forward) {
                np = from;
                nq = to;
            } else {
                np = -1 * to;
                nq = -1 * from;
            }
            // A spline that stops and turns has no direction there.
            if (np.x == 0 && np.y == 0) np = chord_normal;
            if (nq.x == 0 && nq.y == 0) nq = chord_normal;
        }
        const Chain section = {{{turn * p.x + 0.0, turn * p.y + 0.0, turn * np.x, turn * np.y},
                                {turn * q.x + 0.0, turn * q.y + 0.0, turn * nq.x, turn * nq.y}}};
        detail::append_product(mesh, profile, section);
    }
    // The caps: the region's triangles, counter-clockwise in (x, z), face
    // -y at the bottom and are turned over at the top.
    if (!open) {
        for (const bool at_top : {false, true}) {
            const CurvePoint& m = at_top ? top : bottom;
            const auto first = static_cast<std::uint32_t>(mesh.positions.size());
            for (const Vec2& p : region.points) {
                mesh.positions.push_back(detail::product_point(m, {turn * p.x + 0.0, turn * p.y + 0.0, 0, 0}));
                mesh.normals.push_back({0, at_top ? 1.0 : -1.0, 0});
            }
            for (const auto& t : region.triangles) {
                const std::uint32_t a = first + t[0], b = first + t[1], c = first + t[2];
                const Vec3 pa = mesh.positions[a], pb = mesh.positions[b], pc = mesh.positions[c];
                if (pa == pb || pb == pc || pc == pa) continue;
                if (at_top) {
                    mesh.indices.insert(mesh.indices.end(), {a, c, b});
                } else {
                    mesh.indices.insert(mesh.indices.end(), {a, b, c});
                }
            }
        }
    }
    if (mesh.indices.empty()) return {};
    return mesh;
}

}  // namespace zem::geometry
