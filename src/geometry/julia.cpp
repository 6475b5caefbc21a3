#include "geometry/julia.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zem::geometry {

namespace {

// POV-Ray's bounds on the slice's normal.
constexpr double slice_epsilon = 1e-10;
// R of the quaternions: 1 + |c| and a hair, at most 2; of the hypercomplex
// numbers: 4.
constexpr double bound_tolerance = 1e-7;
constexpr double largest_quaternion_bound = 2;
constexpr double hypercomplex_bound = 4;
// An iterate past this |q| is followed no further: its terms only shrink,
// and the functions stay finite below it.
constexpr double followed_norm = 64;
// The smallest magnitude the field takes, so that its sign never fails.
constexpr double least_field = 1e-300;

// --- Complex numbers, as the fractal's functions compute them ------------

struct Cx {
    double re = 0, im = 0;
};

Cx operator+(Cx a, Cx b) { return {a.re + b.re, a.im + b.im}; }
Cx operator-(Cx a, Cx b) { return {a.re - b.re, a.im - b.im}; }
Cx operator*(Cx a, Cx b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
Cx operator*(double s, Cx a) { return {s * a.re, s * a.im}; }
Cx times_i(Cx a) { return {-a.im, a.re}; }
Cx times_minus_i(Cx a) { return {a.im, -a.re}; }
Cx inverse(Cx a) {
    const double m = a.re * a.re + a.im * a.im;
    if (m == 0) return {std::numeric_limits<double>::infinity(), 0};
    return {a.re / m, -a.im / m};
}
Cx operator/(Cx a, Cx b) { return a * inverse(b); }
double norm2(Cx a) { return a.re * a.re + a.im * a.im; }

// The principal square root and logarithm, their cuts along the negative
// real axis.
Cx sqrt_of(Cx z) {
    if (z.re == 0 && z.im == 0) return {};
    const double magnitude = std::sqrt(std::hypot(z.re, z.im));
    const double angle = std::atan2(z.im, z.re) / 2;
    return {magnitude * std::cos(angle), magnitude * std::sin(angle)};
}
Cx ln_of(Cx z) { return {std::log(std::hypot(z.re, z.im)), std::atan2(z.im, z.re)}; }
Cx exp_of(Cx z) {
    const double e = std::exp(z.re);
    return {e * std::cos(z.im), e * std::sin(z.im)};
}

// f(z) and, in `slope`, f'(z), of one of the complex functions.
Cx apply(JuliaFunction f, Cx z, Cx exponent, Cx& slope) {
    const Cx one{1, 0};
    switch (f) {
    case JuliaFunction::sqr: slope = 2 * z; return z * z;
    case JuliaFunction::cube: slope = 3 * (z * z); return z * z * z;
    case JuliaFunction::reciprocal: {
        const Cx w = inverse(z);
        slope = -1 * (w * w);
        return w;
    }
    case JuliaFunction::exp: slope = exp_of(z); return slope;
    case JuliaFunction::ln: slope = inverse(z); return ln_of(z);
    case JuliaFunction::sin:
        slope = {std::cos(z.re) * std::cosh(z.im), -std::sin(z.re) * std::sinh(z.im)};
        return {std::sin(z.re) * std::cosh(z.im), std::cos(z.re) * std::sinh(z.im)};
    case JuliaFunction::cos:
        slope = {-std::sin(z.re) * std::cosh(z.im), -std::cos(z.re) * std::sinh(z.im)};
        return {std::cos(z.re) * std::cosh(z.im), -std::sin(z.re) * std::sinh(z.im)};
    case JuliaFunction::sinh:
        slope = {std::cosh(z.re) * std::cos(z.im), std::sinh(z.re) * std::sin(z.im)};
        return {std::sinh(z.re) * std::cos(z.im), std::cosh(z.re) * std::sin(z.im)};
    case JuliaFunction::cosh:
        slope = {std::sinh(z.re) * std::cos(z.im), std::cosh(z.re) * std::sin(z.im)};
        return {std::cosh(z.re) * std::cos(z.im), std::sinh(z.re) * std::sin(z.im)};
    case JuliaFunction::tan: {
        // sin 2x / (cos 2x + cosh 2y) + i sinh 2y / (cos 2x + cosh 2y)
        const double d = std::cos(2 * z.re) + std::cosh(2 * z.im);
        const double inf = std::numeric_limits<double>::infinity();
        const Cx w = d == 0 ? Cx{inf, 0} : Cx{std::sin(2 * z.re) / d, std::sinh(2 * z.im) / d};
        slope = one + w * w;
        return w;
    }
    case JuliaFunction::tanh: {
        const double d = std::cosh(2 * z.re) + std::cos(2 * z.im);
        const double inf = std::numeric_limits<double>::infinity();
        const Cx w = d == 0 ? Cx{inf, 0} : Cx{std::sinh(2 * z.re) / d, std::sin(2 * z.im) / d};
        slope = one - w * w;
        return w;
    }
    case JuliaFunction::asin: {
        // -i ln(iz + sqrt(1 - z²))
        const Cx s = sqrt_of(one - z * z);
        slope = inverse(s);
        return times_minus_i(ln_of(times_i(z) + s));
    }
    case JuliaFunction::acos: {
        // -i ln(z + sqrt(z² - 1))
        const Cx s = sqrt_of(z * z - one);
        slope = times_minus_i(inverse(s));
        return times_minus_i(ln_of(z + s));
    }
    case JuliaFunction::asinh: {
        const Cx s = sqrt_of(z * z + one);
        slope = inverse(s);
        return ln_of(z + s);
    }
    case JuliaFunction::acosh: {
        const Cx s = sqrt_of(z * z - one);
        slope = inverse(s);
        return ln_of(z + s);
    }
    case JuliaFunction::atan: {
        // i/2 ln((1 - iz) / (1 + iz))
        slope = inverse(one + z * z);
        return 0.5 * times_i(ln_of((one - times_i(z)) / (one + times_i(z))));
    }
    case JuliaFunction::atanh: {
        // 1/2 ln((1 + z) / (1 - z))
        slope = inverse(one - z * z);
        return 0.5 * ln_of((one + z) / (one - z));
    }
    case JuliaFunction::pwr: {
        // exp(e ln z), 0 at 0; e^x taken as 0 below x = -690.
        if (z.re == 0 && z.im == 0) {
            slope = {};
            return {};
        }
        const Cx t = exponent * ln_of(z);
        const double e = t.re < -690 ? 0 : std::exp(t.re);
        const Cx w{e * std::cos(t.im), e * std::sin(t.im)};
        slope = exponent * w / z;
        return w;
    }
    }
    slope = {};
    return z;
}

// --- Quaternions ---------------------------------------------------------

Vec4 operator+(Vec4 a, Vec4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.t + b.t}; }
Vec4 times(Vec4 a, Vec4 b) {
    return {a.x * b.x - a.y * b.y - a.z * b.z - a.t * b.t, a.x * b.y + a.y * b.x + a.z * b.t - a.t * b.z,
            a.x * b.z - a.y * b.t + a.z * b.x + a.t * b.y, a.x * b.t + a.y * b.z - a.z * b.y + a.t * b.x};
}
double dot4(Vec4 a, Vec4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.t * b.t; }

// --- Hypercomplex numbers as pairs of complex numbers ------------------

struct Duplex {
    Cx a, b;
};
Duplex duplex_of(Vec4 q) { return {{q.x - q.t, q.y + q.z}, {q.x + q.t, q.y - q.z}}; }

// A point of the iteration with its derivatives along x, y and z, in the
// algebra's own form, and the steps on it.
struct Tracked {
    Vec4 q, dq[3];    // quaternion
    Duplex h, dh[3];  // hypercomplex
};

bool all_finite(const double* values, int count) {
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(values[i])) return false;
    return true;
}

}  // namespace

std::string_view julia_status_text(JuliaStatus status) {
    switch (status) {
    case JuliaStatus::drawn: return "";
    case JuliaStatus::not_as_fractal:
        return "not drawn by POV-Ray 3.7 as the fractal: it iterates this hypercomplex function from (x, y, y, 0), "
               "whatever z and the slice";
    case JuliaStatus::not_in_algebra: return "not drawn by POV-Ray 3.7: quaternion takes only sqr and cube";
    case JuliaStatus::zero_slice: return "not drawn by POV-Ray 3.7: the slice's normal is zero";
    case JuliaStatus::slice_without_t: return "not drawn by POV-Ray 3.7: the slice's normal has no fourth component";
    case JuliaStatus::not_finite: return "not drawn by POV-Ray 3.7: a value is not a finite number";
    case JuliaStatus::empty:
        return "not drawn by POV-Ray 3.7: with one iteration or none a quaternion set fills its bounding sphere";
    }
    return "not drawn by POV-Ray 3.7";
}

JuliaSetup prepare_julia(const JuliaParameters& p) {
    JuliaSetup setup;
    const auto refuse = [&](JuliaStatus status) {
        setup.status = status;
        return setup;
    };
    if (!all_finite(p.c, 4) || !all_finite(p.exponent, 2) || !all_finite(p.slice_normal, 4) ||
        !std::isfinite(p.slice_distance) || !std::isfinite(p.precision)) {
        return refuse(JuliaStatus::not_finite);
    }
    if (p.algebra == JuliaAlgebra::quaternion && p.function != JuliaFunction::sqr &&
        p.function != JuliaFunction::cube) {
        return refuse(JuliaStatus::not_in_algebra);
    }
    const double* n = p.slice_normal;
    const double n2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2] + n[3] * n[3];
    if (!(n2 >= slice_epsilon)) return refuse(JuliaStatus::zero_slice);
    if (!(std::fabs(n[3]) >= slice_epsilon)) return refuse(JuliaStatus::slice_without_t);
    const bool hyper = p.algebra == JuliaAlgebra::hypercomplex;
    if (!hyper && p.max_iteration <= 1) return refuse(JuliaStatus::empty);

    Julia& j = setup.julia;
    j.algebra = p.algebra;
    // POV-Ray 3.7 iterates the hypercomplex cube as the square.
    j.function = hyper && p.function == JuliaFunction::cube ? JuliaFunction::sqr : p.function;
    j.c = {p.c[0], p.c[1], p.c[2], p.c[3]};
    j.exponent[0] = p.exponent[0];
    j.exponent[1] = p.exponent[1];
    // The bailout is checked once however few the iterations.
    j.iterations = std::clamp(p.max_iteration, 1, julia_iteration_cap);
    // On n·q = d with n of length 1: t = (d - n.x x - n.y y - n.z z) / n.t;
    // the normal is scaled, the distance is not. The normal is first
    // divided by its largest component, so that its length cannot overflow.
    const double largest = std::max({std::fabs(n[0]), std::fabs(n[1]), std::fabs(n[2]), std::fabs(n[3])});
    const double m[4] = {n[0] / largest, n[1] / largest, n[2] / largest, n[3] / largest};
    const double length = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2] + m[3] * m[3]);
    const double nt = m[3] / length;
    j.t_of = {-(m[0] / length) / nt, -(m[1] / length) / nt, -(m[2] / length) / nt, p.slice_distance / nt};
    const double c_length = std::sqrt(dot4(j.c, j.c));
    j.radius = hyper ? hypercomplex_bound : std::min(1 + c_length + bound_tolerance, largest_quaternion_bound);
    if (!std::isfinite(j.t_of.x) || !std::isfinite(j.t_of.y) || !std::isfinite(j.t_of.z) || !std::isfinite(j.t_of.t)) {
        return refuse(JuliaStatus::not_finite);
    }
    if (hyper && j.function != JuliaFunction::sqr && j.function != JuliaFunction::reciprocal)
        setup.status = JuliaStatus::not_as_fractal;
    return setup;
}

Vec4 julia_point(const Julia& j, Vec3 p) {
    return {p.x, p.y, p.z, j.t_of.t + j.t_of.x * p.x + j.t_of.y * p.y + j.t_of.z * p.z};
}

bool julia_inside(const Julia& j, Vec3 p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    const Vec4 q0 = julia_point(j, p);
    const double bailout = j.radius * j.radius;
    if (j.algebra == JuliaAlgebra::quaternion) {
        Vec4 q = q0;
        for (int i = 0; i < j.iterations; ++i) {
            if (!(dot4(q, q) <= bailout)) return false;
            q = (j.function == JuliaFunction::cube ? times(times(q, q), q) : times(q, q)) + j.c;
        }
        return true;
    }
    Duplex h = duplex_of(q0);
    const Duplex c = duplex_of(j.c);
    const Cx e{j.exponent[0], j.exponent[1]};
    Cx slope;
    for (int i = 0; i < j.iterations; ++i) {
        if (!((norm2(h.a) + norm2(h.b)) / 2 <= bailout)) return false;
        h = {apply(j.function, h.a, e, slope) + c.a, apply(j.function, h.b, e, slope) + c.b};
    }
    return true;
}

double julia_field(const Julia& j, Vec3 p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return 1;
    const double huge = std::numeric_limits<double>::max();
    const Vec4 q0 = julia_point(j, p);
    const Vec4 dq0[3] = {{1, 0, 0, j.t_of.x}, {0, 1, 0, j.t_of.y}, {0, 0, 1, j.t_of.z}};
    Tracked s;
    s.q = q0;
    for (int k = 0; k < 3; ++k) s.dq[k] = dq0[k];
    const bool hyper = j.algebra == JuliaAlgebra::hypercomplex;
    if (hyper) {
        s.h = duplex_of(q0);
        for (int k = 0; k < 3; ++k) s.dh[k] = duplex_of(dq0[k]);
    }
    const Duplex c = duplex_of(j.c);
    const Cx e{j.exponent[0], j.exponent[1]};
    const double bailout = j.radius * j.radius;
    double best = -huge;
    bool escaped = false;
    for (int i = 0; i < j.iterations; ++i) {
        // |q|² and its gradient along x, y, z: 2 q·dq, which in the
        // hypercomplex pairs is Re(ā da) + Re(b̄ db) (the pairs are √2 times
        // an isometry of 4-D space).
        double q2, g[3];
        if (hyper) {
            q2 = (norm2(s.h.a) + norm2(s.h.b)) / 2;
            for (int k = 0; k < 3; ++k) {
                g[k] = s.h.a.re * s.dh[k].a.re + s.h.a.im * s.dh[k].a.im + s.h.b.re * s.dh[k].b.re +
                       s.h.b.im * s.dh[k].b.im;
            }
        } else {
            q2 = dot4(s.q, s.q);
            for (int k = 0; k < 3; ++k) g[k] = 2 * dot4(s.q, s.dq[k]);
        }
        if (!(q2 <= bailout)) escaped = true;
        if (std::isnan(q2)) break;
        // log(|q| / R) / |∇ log|q||, with ∇ log|q| = ∇|q|² / (2|q|²): the
        // logarithm grows more nearly linearly than |q| itself, so the
        // zero of a line through two values lies nearer the surface.
        const double norm = std::sqrt(q2);
        const double slope = std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
        const double r = j.radius;
        const double term = slope > 0 ? std::log(norm / r) * 2 * q2 / slope : (norm > r ? huge : norm < r ? -huge : 0);
        if (term > best) best = term;
        if (!(norm <= followed_norm)) break;
        if (i + 1 == j.iterations) break;
        if (hyper) {
            Cx fa, fb;
            const Cx a = apply(j.function, s.h.a, e, fa) + c.a;
            const Cx b = apply(j.function, s.h.b, e, fb) + c.b;
            for (int k = 0; k < 3; ++k) s.dh[k] = {fa * s.dh[k].a, fb * s.dh[k].b};
            s.h = {a, b};
        } else if (j.function == JuliaFunction::cube) {
            // d(q³) = dq q² + q dq q + q² dq
            const Vec4 q2v = times(s.q, s.q);
            for (int k = 0; k < 3; ++k) {
                const Vec4 d = s.dq[k];
                s.dq[k] = times(d, q2v) + times(times(s.q, d), s.q) + times(q2v, d);
            }
            s.q = times(q2v, s.q) + j.c;
        } else {
            // d(q²) = q dq + dq q
            for (int k = 0; k < 3; ++k) s.dq[k] = times(s.q, s.dq[k]) + times(s.dq[k], s.q);
            s.q = times(s.q, s.q) + j.c;
        }
    }
    if (escaped) return std::max(best, least_field);
    return std::min(best, -least_field);
}

}  // namespace zem::geometry
